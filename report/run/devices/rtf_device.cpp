#include "report/run/devices/rtf_device.h"

#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <utility>

#include "lib/files.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "output/pdf/pdf_types.h"
#include "platform/nocase.h"
#include "platform/text.h"
#include "platform/utf8.h"
#include "report/model/document.h"
#include "report/model/report_block.h"
#include "report/model/report_border.h"
#include "report/model/report_field.h"
#include "report/model/report_field_kinds.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"

namespace qy {
namespace {

constexpr std::size_t kRtfFlushSize = 1 << 16;
// The paragraph that ends each page's table (exactly 1 pt high): a page's
// rows stop that much above the page's bottom margin.
constexpr std::int32_t kPageEndHeight = 20;
// Cells show their text from their edges, as a frame does.
constexpr const char* kCellPadding =
    "\\trpaddl0\\trpaddr0\\trpaddt0\\trpaddb0\\trpaddfl3\\trpaddfr3\\trpaddft3\\trpaddfb3";
// How far a field may reach over its right neighbour and still share its row.
constexpr std::int32_t kEdgeSlack = 60;
// The one cell of the row that leads down to a page's first row.
constexpr std::int32_t kSpacerWidth = 100;

// Rounded to the nearest integer, a half going to the even neighbour.
std::int32_t TwipRound(long double v) { return std::int32_t(std::nearbyintl(v)); }

void AppendUnicodeEscape(std::string& out, char32_t cp) {
  // "\uN" takes a signed 16-bit number; beyond the first plane a
  // surrogate pair. "?" is what readers without Unicode show.
  auto unit = [&out](unsigned u) {
    out += "\\u" + std::to_string(std::int16_t(std::uint16_t(u))) + "?";
  };
  if (cp > 0xFFFF) {
    cp -= 0x10000;
    unit(0xD800 + (cp >> 10));
    unit(0xDC00 + (cp & 0x3FF));
  } else {
    unit(cp);
  }
}

}  // namespace

// ----- TVisualExportDevice -----------------------------------------------------

TVisualExportDevice::TVisualExportDevice(TQuillory& report) : TExportDevice(report) {}

TVisualExportDevice::~TVisualExportDevice() = default;

void TVisualExportDevice::CheckPrintable(TReportBlock& block) {
  if (block.Kind != bkGraphic) return;
  block.Cancel();
  SetPrintStatus(psOk);
}

void TVisualExportDevice::CreateOutputFile() {
  FileName = ValueOf(Report().ChannelParams, "FileName");
  CheckFileName();
  if (FileName.empty()) RaiseError(Msg::BadFilePath, "");
  // Written to a temporary that takes the file's place when the export ends well.
  const std::string temp = OpenOutputFile(FileName);
  file_.Reset(::open(temp.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  if (!file_.IsOpen()) RaiseError(Msg::FileLocked, FileName);
}

void TVisualExportDevice::WriteOut(std::string_view text) {
  pending_ += text;
  if (pending_.size() >= kRtfFlushSize) FlushOut();
}

void TVisualExportDevice::FlushOut() {
  if (pending_.empty()) return;
  if (!file_.IsOpen() || !WriteAll(file_.Get(), pending_)) RaiseError(Msg::DiskFull, FileName);
  pending_.clear();
}

void TVisualExportDevice::CloseOutputFile() {
  if (!file_.IsOpen()) return;
  FlushOut();
  if (!file_.Close()) RaiseError(Msg::DiskFull, FileName);
}

void TVisualExportDevice::CloseDevice(bool print) {
  try {
    if (Failed) {
      pending_.clear();
      file_.Reset();
    }
    CloseOutputFile();
  } catch (...) {
    file_.Reset();
    Failed = true;
    TExportDevice::CloseDevice(false);
    throw;
  }
  TExportDevice::CloseDevice(print);
}

int TVisualExportDevice::FontIndex(const std::string& name) const {
  for (std::size_t i = 0; i < fonts_.size(); ++i)
    if (fonts_[i] == name) return int(i);
  return -1;
}

int TVisualExportDevice::AddFont(const std::string& name, bool* added) {
  int index = FontIndex(name);
  if (added) *added = index < 0;
  if (index < 0) {
    index = int(fonts_.size());
    fonts_.push_back(name);
  }
  return index;
}

// ----- TRtfDevice --------------------------------------------------------------

// Laid out at the PDF device's 72 dots per inch: the pages break where the
// PDF's do, and a pixel is 20 twips exactly.
TRtfDevice::TRtfDevice(TQuillory& report) : TVisualExportDevice(report) {
  PixelsPerInchX = PixelsPerInchY = 72;
}

std::int32_t TRtfDevice::PixelToTwip(std::int32_t pixels) const {
  return TwipRound(1440.0L / PixelsPerInchX * pixels);
}

std::int32_t TRtfDevice::TenMilToTwip(long double tenthsOfMm) {
  return TwipRound(tenthsOfMm * 1440 / 254);
}

std::int32_t TRtfDevice::UnitToTwip(long double units) const {
  const TDocument* doc = ReportDocument();
  const bool inches = doc ? doc->LengthUnit() == utInch : Document().InchesPerUnit() == 1;
  return TwipRound(inches ? units * 1440 : units * 1440 / 2.54L);
}

std::string TRtfDevice::RtfText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = utf8::Next(text, i);
    if (cp == '\\' || cp == '{' || cp == '}') {
      out += '\\';
      out += char(cp);
    } else if (cp == '\n') {
      out += "\\line ";
    } else if (cp == '\t') {
      out += "\\tab ";
    } else if (cp < 0x20) {
      // Other control characters (the "\r" of a line end) show nothing.
    } else if (cp < 0x80) {
      out += char(cp);
    } else if (const unsigned char b = utf8::ToWindows1252(cp)) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\'";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      AppendUnicodeEscape(out, cp);
    }
  }
  return out;
}

void TRtfDevice::OpenDevice() {
  HourGlass();
  CreateOutputFile();
  WriteRtfHeader();
  TExportDevice::OpenDevice();
}

int TRtfDevice::ColorIndex(TColor color) const {
  for (std::size_t i = 0; i < colors_.size(); ++i)
    if (colors_[i] == color) return int(i);
  return -1;
}

int TRtfDevice::AddColor(TColor color, bool* added) {
  int index = ColorIndex(color);
  *added = index < 0;
  if (index < 0) {
    index = int(colors_.size());
    colors_.push_back(color);
  }
  return index;
}

// The font and colour tables, in the order the document, its blocks and
// their fields meet them.
void TRtfDevice::CollectTables() {
  std::string fonts = "{\\fonttbl", colors = "{\\colortbl";
  auto font = [&](const TReportObject& object) {
    bool added = false;
    const int index = AddFont(object.Font.Name, &added);
    if (!added) return;
    // A ";" ends the name in the table: it is written as its code.
    std::string name = RtfText(object.Font.Name);
    for (std::size_t at; (at = name.find(';')) != std::string::npos;) name.replace(at, 1, "\\'3b");
    fonts += "{\\f" + std::to_string(index) + "\\fnil " + name + ";}";
  };
  auto color = [&](TColor value) {
    bool added = false;
    AddColor(value, &added);
    if (!added) return;
    const TColor rgb = TColor(ColorToRGB(TPdfColor(value)));
    colors += "\\red" + std::to_string(rgb & 0xFF) + "\\green" + std::to_string((rgb >> 8) & 0xFF) +
              "\\blue" + std::to_string((rgb >> 16) & 0xFF) + ";";
  };
  auto colorsOf = [&](const TReportObject& object) {
    color(object.Font.Color);
    color(object.Brush.Color);
    color(object.Pen.Color);
  };
  if (const TDocument* doc = ReportDocument()) {
    font(*doc);
    colorsOf(*doc);
  }
  if (LoadedReport) {
    const TReportBlockList& blocks = LoadedReport->BlockList();
    for (int b = 0; b < blocks.BlockCount(); ++b) {
      const TReportBlock& block = blocks.Blocks(b);
      font(block);
      for (int f = 0; f < block.FieldCount(); ++f) font(block.Fields(f));
    }
    for (int b = 0; b < blocks.BlockCount(); ++b) {
      const TReportBlock& block = blocks.Blocks(b);
      colorsOf(block);
      for (int f = 0; f < block.FieldCount(); ++f) colorsOf(block.Fields(f));
    }
  }
  if (FontTable().empty()) {
    const std::string name = page::TFont().Name;
    AddFont(name);
    fonts += "{\\f0\\fnil " + name + ";}";
  }
  header_ = fonts + "}" + colors + "}";
}

void TRtfDevice::WriteRtfHeader() {
  CollectTables();
  std::string head = "{\\rtf1\\ansi\\ansicpg1252\\deff0" + header_;
  const TDocument* doc = ReportDocument();
  head += "{\\info{\\title " + RtfText(doc ? doc->GetTitle() : Document().Title()) + "}}";
  if (doc) {
    const std::int32_t height = UnitToTwip(PYToY(doc->GetPHeight()));
    head += "\\paperw" + std::to_string(UnitToTwip(PXToX(doc->GetPWidth()))) + " ";
    head += "\\paperh" + std::to_string(height) + " ";
    head += "\\margl" + std::to_string(UnitToTwip(PXToX(doc->PLeftMargin))) + " ";
    head += "\\margr" + std::to_string(UnitToTwip(PXToX(doc->PRightMargin))) + " ";
    head += "\\margt" + std::to_string(UnitToTwip(PYToY(doc->PTopMargin))) + " ";
    head += "\\margb" + std::to_string(UnitToTwip(PYToY(doc->PBottomMargin))) + " ";
    left_ = UnitToTwip(PXToX(doc->PLeftMargin));
    top_ = UnitToTwip(PYToY(doc->PTopMargin));
    bottom_ = height - UnitToTwip(PYToY(doc->PBottomMargin));
    // Without its page size a reader takes its own margins: only frames
    // then stand where they should.
    rows_ = bottom_ - top_ > 2 * kPageEndHeight;
  }
  if (Document().Landscape()) head += "\\landscape ";
  WriteOut(head);
}

void TRtfDevice::NewPage() {
  TQuillory& report = Report();
  WritePage();
  pageOpen_ = PrintEnabled;
  pageBreak_ = !FirstPagePending && PrintEnabled && report.PassState > 0;
  const bool analysing = PagesStarted < report.StartPage();
  ShowProgress(" " + LangStr(Msg::PageText) + " " + std::to_string(PagesStarted),
               LangStr(analysing ? Msg::AnalysingCaption : Msg::ExportingRtf));
  TExportDevice::NewPage();
}

void TRtfDevice::CloseDevice(bool print) {
  if (!Failed) {
    try {
      WritePage();
      WriteOut("}");
    } catch (...) {
      Failed = true;
      TVisualExportDevice::CloseDevice(false);
      throw;
    }
  }
  TVisualExportDevice::CloseDevice(print);
}

std::string TRtfDevice::FieldText(TReportElement& element) const {
  auto* field = element.AsField();
  if (!field) return {};
  if (field->PrintedLines.empty()) return field->GetAsFormatted();
  std::string text;
  for (std::size_t i = 0; i < field->PrintedLines.size(); ++i)
    text += (i ? "\n" : "") + field->PrintedLines[i];
  return text;
}

void TRtfDevice::ExportElement(TReportElement& element) {
  TReportField* field = element.AsField();
  if (!field || !PrintEnabled) return;
  // A picture comes with its own box (PrintElementImage, before the field's
  // export for a barcode, after it for an image field); its field keeps
  // only its lines and shading.
  const bool picture = dynamic_cast<TReportImageField*>(field) != nullptr ||
                       std::exchange(pictured_, nullptr) == field;
  TBox box = BoxOf(element);
  if (picture && box.brush.Style == page::TBrushStyle::bsClear &&
      std::none_of(box.lines + 1, box.lines + 5, [](std::int32_t w) { return w > 0; }))
    return;
  if (!picture) {
    if (field->Alignment() == faRight) box.align = "\\qr";
    else if (field->Alignment() == faCenter) box.align = "\\qc";
    box.text = RtfText(FieldText(element));
  }
  boxes_.push_back(std::move(box));
}

void TRtfDevice::PrintElementImage(TReportElement& element) {
  if (!PrintEnabled || !element.Image() || element.Image()->Empty() || !element.AsField()) return;
  const page::TRect& r = element.ImageRect;
  TBox box;
  box.x = PixelToTwip(r.Left);
  box.y = PixelToTwip(r.Top);
  box.w = PixelToTwip(r.Width());
  box.h = PixelToTwip(r.Height());
  if (box.w <= 0 || box.h <= 0) return;
  box.picture = PictureText(*element.Image(), box.w, box.h);
  box.brush.Style = page::TBrushStyle::bsClear;
  box.placed = true;
  pictured_ = &element;
  // An image field draws its picture both as its text and as itself.
  const TBox* last = boxes_.empty() ? nullptr : &boxes_.back();
  if (last && last->picture == box.picture && last->x == box.x && last->y == box.y &&
      last->w == box.w && last->h == box.h)
    return;
  boxes_.push_back(std::move(box));
}

std::string TRtfDevice::PictureText(const Picture& picture, std::int32_t w, std::int32_t h) {
  auto it = pictures_.find(picture.Handle());
  if (it == pictures_.end()) {
    std::string png;
    try {
      png = picture.EncodePng();
    } catch (const std::runtime_error&) {
      return {};
    }
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(png.size() * 2 + png.size() / 64);
    for (std::size_t i = 0; i < png.size(); ++i) {
      if (i % 64 == 0) hex += "\r\n";
      const auto b = static_cast<unsigned char>(png[i]);
      hex += kHex[b >> 4];
      hex += kHex[b & 15];
    }
    it = pictures_.emplace(picture.Handle(), std::move(hex)).first;
  }
  return "{\\pict\\pngblip\\picw" + std::to_string(picture.Width()) + "\\pich" +
         std::to_string(picture.Height()) + "\\picwgoal" + std::to_string(w) + "\\pichgoal" +
         std::to_string(h) + it->second + "}";
}

void TRtfDevice::InsertSubReport(const std::string& name, TReportBlock*) {
  RaiseError(Msg::RtfNoSubReports, name);
}

void TRtfDevice::PrintBorder(TReportElement& element, std::int32_t left, std::int32_t top,
                             std::int32_t right, std::int32_t bottom) {
  if (!PrintEnabled || left || top || right || bottom) return;
  if (dynamic_cast<TReportBlock*>(&element) && element.Border().Exists()) {
    TBox box = BoxOf(element);
    box.placed = true;
    boxes_.push_back(std::move(box));
  }
}

std::int32_t TRtfDevice::TextHeight() const {
  if (!Canvas) return 0;
  return std::int32_t(
      std::lround(page::MeasureText(page::SpecOf(Canvas->Font(), PixelsPerInchY), "A").Height));
}

std::int32_t TRtfDevice::TextWidth(const std::string& text) const {
  if (!Canvas) return 0;
  return std::int32_t(
      std::lround(page::MeasureText(page::SpecOf(Canvas->Font(), PixelsPerInchX), text).Width()));
}

void TRtfDevice::WriteParam(const std::string& word, const std::string& value) {
  const std::string v = value.empty() ? "\\" : value;
  auto it = written_.find(word);
  if (it != written_.end() && it->second == v) return;
  written_[word] = v;
  WriteOut(word + value);
}

TRtfDevice::TBox TRtfDevice::BoxOf(TReportElement& element) {
  TBox box;
  const TReportBorder& border = element.Border();
  const TDocument* doc = ReportDocument();
  const long double fieldLeft = doc ? PXToX(doc->PDefaultFieldLeftMargin()) : 0;
  // Canvas positions already count from the page's edge, margins included.
  box.x = PixelToTwip(element.CanvasPX());
  box.w = UnitToTwip(element.GetWidth() - 2 * fieldLeft);
  box.y = PixelToTwip(element.CanvasPY());
  box.h = PixelToTwip(element.PrintHeight);
  box.font = element.Font;
  if (border.Exists())
    for (int side = 1; side <= 4; ++side)
      if (border.GetPWidths(side) > 0) box.lines[side] = TenMilToTwip(border.GetWidths(side));
  box.pen = std::max(0, ColorIndex(element.Pen.Color));
  box.penRgb = TColor(ColorToRGB(TPdfColor(element.Pen.Color)));
  box.brush = element.Brush;
  box.brushColor = std::max(0, ColorIndex(element.Brush.Color));
  box.brushRgb = TColor(ColorToRGB(TPdfColor(element.Brush.Color)));
  return box;
}

void TRtfDevice::SetFont(const page::TFont& font) {
  WriteParam("\\f", std::to_string(std::max(0, FontIndex(font.Name))));
  WriteParam("\\fs", std::to_string(2 * font.Size));
  WriteParam("\\cf", std::to_string(std::max(0, ColorIndex(font.Color))));
  WriteParam("\\b", font.Style & page::fsBold ? "" : "0");
  WriteParam("\\i", font.Style & page::fsItalic ? "" : "0");
  WriteParam("\\ul", font.Style & page::fsUnderline ? "" : "0");
  WriteParam("\\strike", font.Style & page::fsStrikeOut ? "" : "0");
}

// A cell's lines and shading, written before its right edge.
std::string TRtfDevice::CellLook(const TBox& box) const {
  static const char* const kSides[5] = {"", "\\clbrdrl", "\\clbrdrt", "\\clbrdrr", "\\clbrdrb"};
  std::string look;
  for (int side = 1; side <= 4; ++side) {
    if (box.lines[side] <= 0) continue;
    look += std::string(kSides[side]) + "\\brdrs\\brdrw" + std::to_string(box.lines[side]);
    if (box.pen > 0) look += "\\brdrcf" + std::to_string(box.pen);
  }
  using page::TBrushStyle;
  const char* pattern = nullptr;
  switch (box.brush.Style) {
    case TBrushStyle::bsClear: return look;
    case TBrushStyle::bsSolid:
      return look + "\\clcbpat" + std::to_string(box.brushColor) + "\\clshdng10000";
    case TBrushStyle::bsHorizontal: pattern = "\\clbghoriz"; break;
    case TBrushStyle::bsVertical: pattern = "\\clbgvert"; break;
    case TBrushStyle::bsFDiagonal: pattern = "\\clbgfdiag"; break;
    case TBrushStyle::bsBDiagonal: pattern = "\\clbgbdiag"; break;
    case TBrushStyle::bsCross: pattern = "\\clbgcross"; break;
    case TBrushStyle::bsDiagCross: pattern = "\\clbgdcross"; break;
  }
  return look + pattern + "\\clcfpat" + std::to_string(box.brushColor);
}

namespace {

std::string ShapeProperty(const char* name, const std::string& value) {
  return std::string("{\\sp{\\sn ") + name + "}{\\sv " + value + "}}";
}

// A shape placed on the page, in front of the text, which flows as if it
// were not there.
std::string Shape(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                  int type, const std::string& properties, const std::string& content = {},
                  const std::string& fallback = {}) {
  return "{\\shp{\\*\\shpinst\\shpleft" + std::to_string(left) + "\\shptop" + std::to_string(top) +
         "\\shpright" + std::to_string(right) + "\\shpbottom" + std::to_string(bottom) +
         "\\shpfhdr0\\shpbxpage\\shpbxignore\\shpbypage\\shpbyignore\\shpwr3\\shpwrk0"
         "\\shpfblwtxt0\\shpz0" +
         ShapeProperty("shapeType", std::to_string(type)) + properties + content + "}" + fallback +
         "}";
}

// A shape's colour: one number, red in its low byte.
std::string ShapeColor(TColor rgb) { return std::to_string(rgb & 0xFFFFFF); }

}  // namespace

void TRtfDevice::WriteShapes(const TBox& box) {
  const std::int32_t right = box.x + box.w, bottom = box.y + box.h;
  if (box.brush.Style != page::TBrushStyle::bsClear)
    WriteOut(Shape(box.x, box.y, right, bottom, 1,
                   ShapeProperty("fLine", "0") + ShapeProperty("fFilled", "1") +
                       ShapeProperty("fillColor", ShapeColor(box.brushRgb))));
  // One line a side: a band's lines are often its top or bottom alone.
  const std::int32_t ends[5][4] = {{0, 0, 0, 0},
                                   {box.x, box.y, box.x, bottom},
                                   {box.x, box.y, right, box.y},
                                   {right, box.y, right, bottom},
                                   {box.x, bottom, right, bottom}};
  for (int side = 1; side <= 4; ++side)
    if (box.lines[side] > 0)
      WriteOut(Shape(ends[side][0], ends[side][1], ends[side][2], ends[side][3], 20,
                     ShapeProperty("lineWidth", std::to_string(box.lines[side] * 635)) +
                         ShapeProperty("lineColor", ShapeColor(box.penRgb))));
  if (!box.picture.empty())
    WriteOut(Shape(box.x, box.y, right, bottom, 75,
                   ShapeProperty("fLine", "0") + ShapeProperty("pib", box.picture)));
  if (box.text.empty()) return;
  // A text box without margins, its text as a cell would show it; its
  // group keeps what it sets to itself.
  const page::TFont& font = box.font;
  const std::string look = "\\f" + std::to_string(std::max(0, FontIndex(font.Name))) + "\\fs" +
                           std::to_string(2 * font.Size) + "\\cf" +
                           std::to_string(std::max(0, ColorIndex(font.Color))) +
                           (font.Style & page::fsBold ? "\\b" : "\\b0") +
                           (font.Style & page::fsItalic ? "\\i" : "\\i0") +
                           (font.Style & page::fsUnderline ? "\\ul" : "\\ul0") +
                           (font.Style & page::fsStrikeOut ? "\\strike" : "\\strike0");
  // Readers without shapes read the text from a frame at the same place.
  const std::string frame = "{\\shprslt\\pard\\pvpara\\pvpg\\phpg\\nowrap\\posx" +
                            std::to_string(box.x) + "\\posy" + std::to_string(box.y) + "\\absw" +
                            std::to_string(box.w) + "\\absh" + std::to_string(-box.h) + box.align +
                            look + " " + box.text + "\\par}";
  WriteOut(Shape(box.x, box.y, right, bottom, 202,
                 ShapeProperty("fLine", "0") + ShapeProperty("fFilled", "0") +
                     ShapeProperty("dxTextLeft", "0") + ShapeProperty("dyTextTop", "0") +
                     ShapeProperty("dxTextRight", "0") + ShapeProperty("dyTextBottom", "0"),
                 "{\\shptxt\\pard" + box.align + look + " " + box.text + "\\par}", frame));
}

void TRtfDevice::WritePage() {
  if (!pageOpen_) return;
  pageOpen_ = false;
  std::vector<TBox> boxes = std::exchange(boxes_, {});
  // A box that shows nothing goes; a picture, a band's lines or a box
  // outside the text area is placed on the page; the others make rows.
  std::vector<const TBox*> flow, placed;
  for (const TBox& box : boxes) {
    const bool shows =
        !box.text.empty() || !box.picture.empty() ||
        box.brush.Style != page::TBrushStyle::bsClear ||
        std::any_of(box.lines + 1, box.lines + 5, [](std::int32_t w) { return w > 0; });
    if (!shows) continue;
    const bool inside = rows_ && !box.placed && box.x >= 0 && box.w > 0 && box.h > 0 &&
                        box.y >= top_ && box.y + box.h <= bottom_ - kPageEndHeight;
    (inside ? flow : placed).push_back(&box);
  }
  std::stable_sort(flow.begin(), flow.end(), [](const TBox* a, const TBox* b) {
    return a->y != b->y ? a->y < b->y : a->x < b->x;
  });
  // A row runs from its boxes' top to the next row's: a box taller than its
  // row, or one over its left neighbour, is placed. Taking boxes away only
  // makes rows taller, so the boxes left still fit.
  struct TRow {
    std::int32_t y, h;
    std::vector<const TBox*> cells;
  };
  const auto rowsOf = [](const std::vector<const TBox*>& sorted) {
    std::vector<TRow> rows;
    for (const TBox* box : sorted) {
      if (rows.empty() || rows.back().y != box->y) rows.push_back({box->y, 0, {}});
      rows.back().cells.push_back(box);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::int32_t h = 0;
      for (const TBox* box : rows[i].cells) h = std::max(h, box->h);
      rows[i].h = i + 1 < rows.size() ? rows[i + 1].y - rows[i].y : h;
    }
    return rows;
  };
  std::vector<const TBox*> kept;
  for (const TRow& row : rowsOf(flow)) {
    std::int32_t end = INT32_MIN / 2;
    for (const TBox* box : row.cells) {
      // Fields placed edge to edge may overlap by a rounding: the cell on
      // the left then ends where the next one starts.
      if (box->h > row.h || box->x < end - kEdgeSlack) {
        placed.push_back(box);
        continue;
      }
      kept.push_back(box);
      end = box->x + box->w;
    }
  }
  const std::vector<TRow> rows = rowsOf(kept);
  // A page opens with a page break unless it is the first one.
  std::string opening = pageBreak_ ? "\\pagebb" : "";
  std::int32_t at = top_;
  for (const TRow& row : rows) {
    if (row.y > at) {
      WriteOut("\\trowd\\trgaph0\\trleft0\\trrh-" + std::to_string(row.y - at) + "\\cellx" +
               std::to_string(kSpacerWidth) + "\\pard\\intbl" + opening + "\\cell\\row");
      opening.clear();
    }
    const std::int32_t trleft = std::min(0, row.cells.front()->x - left_);
    std::string cells = "\\trowd\\trgaph0\\trleft" + std::to_string(trleft) + "\\trrh-" +
                        std::to_string(row.h) + kCellPadding;
    // The cells, a box's or the empty one of a gap before it.
    std::vector<const TBox*> contents;
    std::int32_t end = trleft;
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
      const TBox* box = row.cells[i];
      const std::int32_t x = std::max(end, box->x - left_);
      if (x > end) {
        cells += "\\cellx" + std::to_string(x);
        contents.push_back(nullptr);
      }
      end = x + box->w;
      if (i + 1 < row.cells.size()) end = std::min(end, row.cells[i + 1]->x - left_);
      end = std::max(end, x + 1);
      cells += CellLook(*box) + "\\cellx" + std::to_string(end);
      contents.push_back(box);
    }
    WriteOut(cells);
    for (const TBox* box : contents) {
      WriteOut("\\pard\\intbl" + opening);
      opening.clear();
      if (box) {
        WriteOut(box->align);
        SetFont(box->font);
        WriteOut(" " + box->text);
      }
      WriteOut("\\cell");
    }
    WriteOut("\\row");
    at = row.y + row.h;
  }
  // The paragraph that ends the page's table holds the placed boxes: it
  // stands on their page, and they leave the rows where they are.
  WriteOut("\\pard" + opening + "\\sl-" + std::to_string(kPageEndHeight) + "\\slmult0");
  for (const TBox* box : placed) WriteShapes(*box);
  WriteOut("\\par");
}

}  // namespace qy
