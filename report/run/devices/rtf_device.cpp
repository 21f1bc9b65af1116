#include "report/run/devices/rtf_device.h"

#include <fcntl.h>

#include <cmath>
#include <filesystem>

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
#include "report/run/device_report.h"
#include "report/run/quillory.h"

namespace qy {
namespace {

constexpr std::size_t kRtfFlushSize = 1 << 16;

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
    head += "\\paperw" + std::to_string(UnitToTwip(PXToX(doc->GetPWidth()))) + " ";
    head += "\\paperh" + std::to_string(UnitToTwip(PYToY(doc->GetPHeight()))) + " ";
    head += "\\margl" + std::to_string(UnitToTwip(PXToX(doc->PLeftMargin))) + " ";
    head += "\\margr" + std::to_string(UnitToTwip(PXToX(doc->PRightMargin))) + " ";
    head += "\\margt" + std::to_string(UnitToTwip(PYToY(doc->PTopMargin))) + " ";
    head += "\\margb" + std::to_string(UnitToTwip(PYToY(doc->PBottomMargin))) + " ";
  }
  if (Document().Landscape()) head += "\\landscape ";
  WriteOut(head);
}

void TRtfDevice::NewPage() {
  TQuillory& report = Report();
  if (!FirstPagePending && PrintEnabled && report.PassState > 0) WriteOut("\\par\\pard\\page");
  const bool analysing = PagesStarted < report.StartPage();
  ShowProgress(" " + LangStr(Msg::PageText) + " " + std::to_string(PagesStarted),
               LangStr(analysing ? Msg::AnalysingCaption : Msg::ExportingRtf));
  TExportDevice::NewPage();
}

void TRtfDevice::CloseDevice(bool print) {
  if (!Failed) {
    try {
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
  WriteBorder(element);
  if (field->Alignment() == faRight) WriteOut("\\qr");
  else if (field->Alignment() == faCenter) WriteOut("\\qc");
  WriteOut(" " + RtfText(FieldText(element)));
}

void TRtfDevice::InsertSubReport(const std::string& name, TReportBlock*) {
  RaiseError(Msg::RtfNoSubReports, name);
}

void TRtfDevice::PrintBorder(TReportElement& element, std::int32_t left, std::int32_t top,
                             std::int32_t right, std::int32_t bottom) {
  if (!PrintEnabled || left || top || right || bottom) return;
  if (dynamic_cast<TReportBlock*>(&element) && element.Border().Exists()) WriteBorder(element);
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

void TRtfDevice::WriteBorder(TReportElement& element) {
  const TReportBorder& border = element.Border();
  const TDocument* doc = ReportDocument();
  const long double fieldLeft = doc ? PXToX(doc->PDefaultFieldLeftMargin()) : 0;
  const long double fieldTop = doc ? PYToY(doc->PDefaultFieldTopMargin()) : 0;
  for (auto& s : spacing_) s = 0;
  // Canvas positions already count from the page's edge, margins included.
  std::int32_t x = PixelToTwip(element.CanvasPX());
  std::int32_t w = UnitToTwip(element.GetWidth() - 2 * fieldLeft);
  auto half = [&border](int side) {
    return TenMilToTwip(TwipRound(border.GetWidths(side) / 2.0L));
  };
  if (border.GetPWidths(1) > 0) {
    spacing_[1] = UnitToTwip(fieldLeft) - (half(1) + 18);
    if (spacing_[1] < 0) {
      x -= spacing_[1];
      w -= spacing_[1];
      spacing_[1] = 0;
    }
  }
  if (border.GetPWidths(3) > 0) spacing_[3] = std::max(0, UnitToTwip(fieldLeft) - half(3) - 18);
  const std::int32_t y = PixelToTwip(element.CanvasPY());
  if (border.GetPWidths(2) > 0) spacing_[2] = std::max(0, UnitToTwip(fieldTop) - half(2));
  if (border.GetPWidths(4) > 0) spacing_[4] = std::max(0, UnitToTwip(fieldTop) - half(4));
  const std::int32_t h = PixelToTwip(element.PrintHeight);
  WriteOut("\\par\\pard\\pvpara\\pvpg\\phpg\\nowrap\\posx" + std::to_string(x) + "\\posy" +
           std::to_string(y) + "\\absw" + std::to_string(w) + "\\absh" + std::to_string(-h));
  SetFont(element);
  SetBrush(element);
  if (!border.Exists()) return;
  WriteBorderLine(element, "\\brdrl", 1);
  WriteBorderLine(element, "\\brdrt", 2);
  WriteBorderLine(element, "\\brdrr", 3);
  WriteBorderLine(element, "\\brdrb", 4);
}

void TRtfDevice::WriteBorderLine(const TReportElement& element, const char* word, int side) {
  const TReportBorder& border = element.Border();
  if (border.GetPWidths(side) <= 0) return;
  std::string line = std::string(word) + "\\brdrs\\brdrw" +
                     std::to_string(TenMilToTwip(border.GetWidths(side))) + "\\brsp" +
                     std::to_string(spacing_[side]);
  const int pen = ColorIndex(element.Pen.Color);
  if (pen > 0) line += "\\brdrcf" + std::to_string(pen);
  WriteOut(line);
}

void TRtfDevice::SetFont(const TReportElement& element) {
  const page::TFont& font = element.Font;
  WriteParam("\\f", std::to_string(std::max(0, FontIndex(font.Name))));
  WriteParam("\\fs", std::to_string(2 * font.Size));
  WriteParam("\\cf", std::to_string(std::max(0, ColorIndex(font.Color))));
  WriteParam("\\b", font.Style & page::fsBold ? "" : "0");
  WriteParam("\\i", font.Style & page::fsItalic ? "" : "0");
  WriteParam("\\ul", font.Style & page::fsUnderline ? "" : "0");
  WriteParam("\\strike", font.Style & page::fsStrikeOut ? "" : "0");
}

void TRtfDevice::SetBrush(const TReportElement& element) {
  using page::TBrushStyle;
  const TBrushStyle style = element.Brush.Style;
  const char* pattern = nullptr;
  switch (style) {
    case TBrushStyle::bsClear: return;
    case TBrushStyle::bsSolid: pattern = "\\shading100"; break;
    case TBrushStyle::bsHorizontal: pattern = "\\bghoriz"; break;
    case TBrushStyle::bsVertical: pattern = "\\bgvert"; break;
    case TBrushStyle::bsFDiagonal: pattern = "\\bgfdiag"; break;
    case TBrushStyle::bsBDiagonal: pattern = "\\bgbdiag"; break;
    case TBrushStyle::bsCross: pattern = "\\bgcross"; break;
    case TBrushStyle::bsDiagCross: pattern = "\\bgdcross"; break;
  }
  const int color = std::max(0, ColorIndex(element.Brush.Color));
  WriteOut(std::string(pattern) + (style == TBrushStyle::bsSolid ? "\\cbpat" : "\\cfpat") +
           std::to_string(color));
}

}  // namespace qy
