/*
 * Turns a rectangle of the page into the text of one table cell. A maker fills in the rectangle,
 * element, borders and background and hands the cell to Register, which computes Content, then the
 * first Def, and gives the cell to the device. Def then holds just the tail of the tag; once the
 * device has settled its rows, CompleteDef puts background, borders, sizes and spans in front.
 * Content is fixed at registration, so the element's value, link and picture file must be ready by
 * then, while spans, borders and background may change until CompleteDef.
 */
#include "report/run/devices/html_cell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "lib/messages.h"
#include "output/pdf/pdf_types.h"
#include "platform/nocase.h"
#include "platform/utf8.h"
#include "report/model/report_field_kinds.h"
#include "report/run/devices/html_device.h"

namespace qy {
namespace {

// Rounded to the nearest integer, a half to the even neighbour.
std::int32_t HtmlRoundEven(double value) { return std::int32_t(std::nearbyint(value)); }

std::int32_t HtmlCheckedSum(std::int32_t a, std::int32_t b, const char* what) {
  std::int32_t sum;
  if (__builtin_add_overflow(a, b, &sum)) RaiseError(Msg::RangeError, what);
  return sum;
}

bool IsHtmlImageField(const TReportElement* element) {
  return dynamic_cast<const TReportImageField*>(element) != nullptr;
}

// A null element is allowed: dynamic_cast of a null pointer gives null, so cells of empty space
// answer false here and in IsHtmlImageField.
bool IsHtmlGraphicBlock(const TReportElement* element) {
  const auto* block = dynamic_cast<const TReportBlock*>(element);
  return block && block->Kind == bkGraphic;
}

// Half-way to white, each part rounded half to even: 255, 0, 0 gives
// 255, 128, 128.
TColor HtmlLightened(TColor color) {
  TColor result = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    // Each byte is averaged with 255 by itself and stays within 255, so nothing carries into its
    // neighbour. The rounding is done by hand: 0 gives 127.5, and as 127 is odd it becomes 128; 2
    // gives 128.5 and stays 128.
    const std::uint32_t sum = ((color >> shift) & 0xFF) + 255;
    std::uint32_t half = sum / 2;
    if (sum % 2 && half % 2) ++half;
    result |= half << shift;
  }
  return result;
}

const char* HtmlLineWord(page::TPenStyle style) {
  switch (style) {
    case page::TPenStyle::psSolid:
    case page::TPenStyle::psInsideFrame: return "solid";
    case page::TPenStyle::psDash:
    case page::TPenStyle::psDashDot: return "medium dashed";
    case page::TPenStyle::psDot: return "dotted";
    case page::TPenStyle::psDashDotDot: return "DashDotDot";
    case page::TPenStyle::psClear: break;
  }
  return "";
}

bool UrlUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

// utf8::Next moves `i` past the character it reads, so the loop has no step of its own. The single
// quote passes unchanged, so an attribute value made here must stand between double quotes.
std::string HtmlEscape(const std::string& text, bool lineBreaks) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = utf8::Next(text, i);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\r':
      case '\n':
        // Without line breaks CR and LF each become a blank, so CR LF gives two; with them, the LF
        // after a CR is skipped and the pair gives one break.
        if (!lineBreaks) {
          out += ' ';
          break;
        }
        if (c == '\r' && i < text.size() && text[i] == '\n') ++i;
        out += "<br>";
        break;
      case '\t': out += ' '; break;
      default:
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xFFFE || c == 0xFFFF ||
            (c >= 0xD800 && c < 0xE000))
          utf8::Append(out, 0xFFFD);
        else utf8::Append(out, c);
    }
  }
  return out;
}

std::string PercentEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The bytes are read unsigned because kHex needs an index from 0 to 15: byte 0xE9 gives 14 and
  // 9, so "%E9". A slash is encoded too, which is why paths go through PercentEncodePath.
  for (unsigned char c : text) {
    if (UrlUnreserved(c)) {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string PercentEncodePath(const std::string& path) {
  std::string out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t slash = path.find('/', at);
    out +=
        PercentEncode(path.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
    if (slash == std::string::npos) return out;
    out += '/';
    at = slash + 1;
  }
}

bool IsSafeLinkTarget(const std::string& target) {
  // Browsers drop blanks and controls around a target and tabs and line
  // ends inside it before they read its scheme: a target holding any of
  // them is no link.
  if (target.empty()) return false;
  for (unsigned char c : target)
    if (c <= 0x20 || c == 0x7F) return false;
  // A colon ends a scheme only if it comes before the first slash, question mark, hash or
  // backslash: "a/b:c" is relative, while "mailto:x" has a scheme to check. The backslash counts
  // because browsers read it as a slash.
  const std::size_t colon = target.find(':');
  const std::size_t end = target.find_first_of("/?#\\");
  if (colon == std::string::npos || (end != std::string::npos && end < colon))
    return true;  // relative
  const std::string scheme = target.substr(0, colon);
  for (const char* allowed : {"http", "https", "ftp", "mailto"})
    if (nocase::Equal(scheme, allowed)) return true;
  return false;
}

// ----- Makers

THtmlCell& THtmlCell::Register(std::unique_ptr<THtmlCell> cell) {
  // Def copies Content, so the content comes first. The reference stays good after the move, since
  // moving the pointer leaves the cell where it is on the heap. Element and Index must be set
  // before this call, as the content depends on them; ColSpan and RowSpan can follow, as
  // CompleteDef reads them later.
  cell->InitContentDef();
  cell->InitDef();
  THtmlCell& self = *cell;
  cell->Device->AddCell(std::move(cell));
  return self;
}

THtmlCell& THtmlCell::Space(THtmlDevice& device, std::int32_t left, std::int32_t top,
                            std::int32_t width, std::int32_t height) {
  std::unique_ptr<THtmlCell> cell(new THtmlCell(device));
  cell->PX = left, cell->PY = top, cell->PWidth = width, cell->PHeight = height;
  return Register(std::move(cell));
}

THtmlCell& THtmlCell::Piece(TReportBlock& block, std::int32_t left, std::int32_t top,
                            std::int32_t width, std::int32_t height) {
  auto* device = dynamic_cast<THtmlDevice*>(block.Device());
  if (!device) RaiseError(Msg::InternalError, "THtmlCell.Create");
  std::unique_ptr<THtmlCell> cell(new THtmlCell(*device));
  cell->Element = &block;
  cell->AssignBrush(&block);
  cell->BorderColor = block.Pen.Color;
  const TReportBorder& border = block.Border();
  if (border.Exists()) {
    // A difference below 2 pixels still counts as touching: in a block 500 wide, a piece at 300
    // with width 199 ends at 499 and takes the right border. The sums are made in 64 bits so that
    // they cannot overflow before the comparison.
    const bool touches[5] = {false, left == 0, top == 0,
                             std::abs(std::int64_t(left) + width - block.GetPWidth()) < 2,
                             std::abs(std::int64_t(top) + height - block.GetPHeight()) < 2};
    for (int side = 1; side <= 4; ++side)
      cell->Borders[side] = touches[side] ? border.GetPWidths(side) : 0;
  }
  cell->PHeight = height, cell->PWidth = width;
  cell->PX = HtmlCheckedSum(left, block.PX, "THtmlCell.PX");
  cell->PY = HtmlCheckedSum(top, block.PY(), "THtmlCell.PY");
  return Register(std::move(cell));
}

THtmlCell& THtmlCell::OfField(THtmlDevice& device, TReportField& field, std::int32_t index) {
  std::unique_ptr<THtmlCell> cell(new THtmlCell(device));
  cell->Element = &field;
  cell->Index = index;
  TReportBlock& block = field.Block();
  // A crosstab value lands in the column of its key value.
  const std::int32_t px = field.GetIsCollective() ? field.CollectivePX(index) : field.PX;
  if (field.Border().Exists()) {
    cell->BorderColor = field.Pen.Color;
    const TReportBorder& own = field.Border();
    const TReportBorder& outer = block.Border();
    const bool onEdge[5] = {
        false, px == 0, field.PY() == 0,
        std::abs(std::int64_t(field.GetPWidth()) + px - block.GetPWidth()) <
            2 * std::int64_t(field.GetIndex()),
        std::abs(std::int64_t(field.GetPHeight()) + field.PY() - block.GetPHeight()) < 2};
    for (int side = 1; side <= 4; ++side) {
      // Where the field meets an edge of the block that has a line, the block's line wins. The
      // cell has one BorderColor for its four sides, so a single such side gives them all the
      // block's pen colour.
      if (onEdge[side] && outer.GetWidths(side) > 0) {
        cell->Borders[side] = outer.GetPWidths(side);
        cell->BorderColor = block.Pen.Color;
      } else {
        cell->Borders[side] = own.GetPWidths(side);
      }
    }
  }
  // A field with a clear brush takes the block's, because the table cell has nothing lying behind
  // it that could show through.
  cell->AssignBrush(field.Brush.Style == page::TBrushStyle::bsClear
                        ? static_cast<TReportElement*>(&block)
                        : &field);
  cell->PHeight = field.GetPHeight(), cell->PWidth = field.GetPWidth();
  cell->PX = HtmlCheckedSum(block.PX, px, "THtmlCell.PX");
  cell->PY = field.AbsPY();
  cell->ColSpan = 0;
  if (field.PosMode == pmSlave && field.Master1 && field.Master2) {
    // In mode 0 the span counts the block's visible fields from the first master's index to the
    // second's: 2 to 4 with field 3 hidden gives 2. In modes 1 and 3, from a repeated field to a
    // single one, it is the number of key values plus one, so 4 values give 5. Otherwise ColSpan
    // stays 0 until AccountCell raises it to 1.
    const int mode = device.CrosstabMode();
    if (mode == 0 && field.Master1 != field.Master2) {
      const int from = field.Master1->GetIndex(), to = field.Master2->GetIndex();
      for (int i = 0; i < block.FieldCount(); ++i)
        if (i >= from && i <= to && block.Fields(i).GetVisible()) ++cell->ColSpan;
    } else if ((mode == 1 || mode == 3) && field.Master1->GetIsCollective() &&
               !field.Master2->GetIsCollective()) {
      cell->ColSpan = device.CrosstabValueCount() + 1;
    } else if (mode == 2 && field.Master1 != field.Master2) {
      cell->ColSpan = device.CollectiveFieldsPerColumn();
    }
  }
  return Register(std::move(cell));
}

// The picture must have been saved before this call, as the content reads ExportedPictureFile. No
// brush is taken, so the cell stays transparent.
THtmlCell& THtmlCell::OfGraphic(THtmlDevice& device, TReportBlock& block) {
  std::unique_ptr<THtmlCell> cell(new THtmlCell(device));
  cell->Element = &block;
  cell->BorderColor = block.Pen.Color;
  if (block.Border().Exists())
    for (int side = 1; side <= 4; ++side) cell->Borders[side] = block.Border().GetPWidths(side);
  cell->PX = block.PX, cell->PY = block.PY();
  cell->PWidth = block.GetPWidth(), cell->PHeight = block.GetPHeight();
  return Register(std::move(cell));
}

// ----- Parts of the mark-up

TReportField* THtmlCell::Field() const { return Element ? Element->AsField() : nullptr; }

void THtmlCell::AssignBrush(const TReportElement* element) {
  Transparent = !element || element->Brush.Style == page::TBrushStyle::bsClear;
  if (Transparent) return;
  const TColor color = ColorToRGB(TPdfColor(element->Brush.Color));
  // A cell can show one flat colour, so a pattern or gradient appears as the brush colour half-way
  // to white. With a clear brush Color keeps its old value, which BrushDef then ignores.
  const bool light =
      element->Brush.Style != page::TBrushStyle::bsSolid || element->ColorGradientMode() != grNone;
  Color = light ? HtmlLightened(color) : color;
}

void THtmlCell::AssignBrushAndBorder(const THtmlCell& other) {
  Element = other.Element;
  Transparent = other.Transparent;
  Color = other.Color;
  Borders = other.Borders;
  BorderColor = other.BorderColor;
  // The alignment in Def follows the element, so Def is built anew around the Content the cell
  // already had. This discards what CompleteDef adds and so has to happen before it.
  InitDef();
}

std::string THtmlCell::AlignDef() const {
  if (!Element) return {};
  if (IsHtmlGraphicBlock(Element) || IsHtmlImageField(Element))
    return R"( align="center" valign="middle")";
  const TReportField* field = Field();
  if (!field) return {};
  static const char* const kAlign[] = {"Left", "Right", "Center"};
  static const char* const kVAlign[] = {"top", "bottom", "middle"};
  return std::string(" align=\"") + kAlign[field->Alignment()] + "\" valign=\"" +
         kVAlign[field->VertAlignment()] + "\"";
}

std::int32_t THtmlCell::SizeStep() const {
  if (!Element || Element->Font.Size == Device->BaseFont.Size) return 0;
  return Device->RelativeFontSize(Element->Font);
}

namespace {

TColor HtmlFontColor(const TReportElement& element) {
  TColor color;
  if (!element.FindDynamicFormatColor(color)) color = element.Font.Color;
  return color;
}

}  // namespace

bool THtmlCell::WantsFontTag() const {
  // Element must not be null; BeginOfFont and EndOfFont check that first. Colours are compared as
  // written text, so two values that come out as the same RGB need no tag.
  return !nocase::Equal(Element->Font.Name, Device->BaseFont.Name) ||
         THtmlDevice::ColorDef(HtmlFontColor(*Element)) !=
             THtmlDevice::ColorDef(Device->BaseFont.Color);
}

std::string THtmlCell::BeginOfFont() const {
  if (!Element) return {};
  std::string out;
  // The step is written as that many nested tags: 2 gives two big tags, -1 one small tag.
  // EndOfFont repeats the tests made here, so a changed condition has to be changed there too, or
  // tags stay open.
  const std::int32_t step = SizeStep();
  for (std::int32_t i = 0; i < std::abs(step); ++i) out += step > 0 ? "<big>" : "<small>";
  const page::TFont& font = Element->Font;
  if (WantsFontTag()) {
    out += "<font";
    if (!nocase::Equal(font.Name, Device->BaseFont.Name))
      out += " face=\"" + HtmlEscape(font.Name) + "\"";
    const std::string color = THtmlDevice::ColorDef(HtmlFontColor(*Element));
    if (color != THtmlDevice::ColorDef(Device->BaseFont.Color)) out += " color=\"" + color + "\"";
    out += ">";
  }
  if (font.Style != Device->BaseFont.Style) {
    if (font.Style & page::fsBold) out += "<b>";
    if (font.Style & page::fsItalic) out += "<i>";
    if (font.Style & page::fsUnderline) out += "<u>";
    if (font.Style & page::fsStrikeOut) out += "<s>";
  }
  return out;
}

std::string THtmlCell::EndOfFont() const {
  if (!Element) return {};
  std::string out;
  const page::TFont& font = Element->Font;
  if (font.Style != Device->BaseFont.Style) {
    if (font.Style & page::fsBold) out += "</b>";
    if (font.Style & page::fsItalic) out += "</i>";
    if (font.Style & page::fsUnderline) out += "</u>";
    if (font.Style & page::fsStrikeOut) out += "</s>";
  }
  if (WantsFontTag()) out += "</font>";
  const std::int32_t step = SizeStep();
  for (std::int32_t i = 0; i < std::abs(step); ++i) out += step > 0 ? "</big>" : "</small>";
  return out;
}

std::string THtmlCell::LinkTarget() const {
  TReportField* field = Field();
  if (!field || !field->IsInteractive()) return {};
  const std::string link = field->GetHyperlink();
  if (!link.empty() && link[0] == '/') {
    // A link of the web report server: the subtitle and the context go as
    // the query of the address.
    const std::string target = link.substr(1);
    if (!IsSafeLinkTarget(target) && !target.empty()) return {};
    std::string query;
    if (!field->HyperlinkSubTitle.empty()) {
      // The subtitle is a formula, evaluated for this field. Double quotes in its result turn into
      // bars before encoding, so a"b gives "?a%7Cb".
      std::string subtitle = Device->EvaluateFormula(*field, field->HyperlinkSubTitle).AsText();
      for (char& c : subtitle)
        if (c == '"') c = '|';
      if (!subtitle.empty()) query = "?" + PercentEncode(subtitle);
    }
    return HtmlEscape(target + query) +
           "&amp;context=" + HtmlEscape(PercentEncode(Device->ContextId));
  }
  if (field->HyperlinkKind != lkInternet || !IsSafeLinkTarget(link)) return {};
  return HtmlEscape(link);
}

std::string THtmlCell::BeginOfLink() const {
  const std::string target = LinkTarget();
  return target.empty() ? std::string() : "<a href=\"" + target + "\">";
}

std::string THtmlCell::EndOfLink() const { return LinkTarget().empty() ? std::string() : "</a>"; }

std::string THtmlCell::FormattedValue() const {
  TReportField* field = Field();
  if (!field) return {};
  std::string value;
  if (Index < 0 || field->SourceKind() == srConst) {
    value = field->PlainAnsiText();
  } else {
    // The value of the crosstab column the cell shows.
    const std::int32_t column = Device->CrosstabColumn;
    Device->SetCrosstabColumn(Index);
    try {
      field->ResetEvaluated();
      value = field->GetAsFormatted();
    } catch (...) {
      Device->SetCrosstabColumn(column);
      throw;
    }
    Device->SetCrosstabColumn(column);
    field->ResetEvaluated();
  }
  if (value == " ") return "&nbsp;";
  return HtmlEscape(value, true);
}

std::string THtmlCell::ImageDef() const {
  if (!Element || Element->ExportedPictureFile.empty()) return {};
  // Just the file name is used, since the stored path leads to the hidden folder the picture was
  // saved in; the address has to name the final folder.
  const std::string file = std::filesystem::path(Element->ExportedPictureFile).filename().string();
  // A web server's run names its pictures through the server, which finds
  // them in the page's picture folder of the context's output.
  const std::string src =
      Device->ContextId.empty()
          ? PercentEncodePath(THtmlDevice::ImageDir(Device->FileName, Device->CurrentPage(), false,
                                                    Device->MultiPage) +
                              file)
          : "image?name=" + PercentEncode(file) + "&page=" + std::to_string(Device->CurrentPage()) +
                "&context=" + PercentEncode(Device->ContextId);
  // The picture is scaled by the full page width over the width in use. With margins that is 1; if
  // leaving them out takes 100 from 800, it is 800 / 700, and a picture 100 wide is written as
  // 114.
  const double scale = double(Device->Document().PageWidthPx()) / std::max(1, Device->PageWidth);
  const page::TRect& r = Element->ImageRect;
  const TReportField* field = Field();
  std::string out = "<img src=\"" + HtmlEscape(src) + "\" width=\"" +
                    std::to_string(HtmlRoundEven((double(r.Right) - r.Left) * scale)) +
                    "\" height=\"" +
                    std::to_string(HtmlRoundEven((double(r.Bottom) - r.Top) * scale)) + "\"";
  if (field && field->IsInteractive() && !field->Border().Exists()) out += " border=\"0\"";
  out += ">";
  return out;
}

void THtmlCell::InitContentDef() {
  Content.clear();
  if (TReportField* field = Field()) {
    if (IsHtmlImageField(field) || field->DisplayMode() != dmStandard) {
      Content = BeginOfLink() + ImageDef() + EndOfLink();
      // Without a picture the link tags alone would make the cell look filled, so they are
      // dropped.
      if (ImageDef().empty()) Content.clear();
    } else if (field->GetVisible() &&
               (!field->WantDistinctValues() || Device->FieldPrinted(*field))) {
      const std::string value = FormattedValue();
      if (!value.empty())
        Content = BeginOfFont() + BeginOfLink() + value + EndOfLink() + EndOfFont();
    }
  } else if (IsHtmlGraphicBlock(Element)) {
    Content = ImageDef();
  }
  // Empty is settled before the placeholder goes in: the device asks Empty when it aligns rows,
  // while older browsers need something inside a cell to draw its background and borders.
  Empty = Content.empty();
  if (Empty) Content = "&nbsp;";
}

void THtmlCell::InitDef() { Def = AlignDef() + ">" + Content + "</td>"; }

std::string THtmlCell::BrushDef() const {
  return Transparent ? std::string() : " bgcolor=\"" + THtmlDevice::ColorDef(Color) + "\"";
}

// A side is drawn if the caller allows it and its width is not 0: widths 1, 0, 2, 0 with all sides
// allowed give a left line of 1 pixel and a right one of 2.
std::string THtmlCell::BorderDef(bool left, bool top, bool right, bool bottom) const {
  if (!Element || !Element->Border().Exists()) return {};
  static const char* const kSides[] = {"", "left", "top", "right", "bottom"};
  const bool allowed[5] = {false, left, top, right, bottom};
  std::string sides;
  for (int side = 1; side <= 4; ++side)
    if (allowed[side] && Borders[side] != 0)
      sides += std::string(" border-") + kSides[side] + ": " + std::to_string(Borders[side]) +
               "px " + HtmlLineWord(Element->Pen.Style) + ";";
  if (sides.empty()) return {};
  return " style=\"" + sides + "\" bordercolor=\"" + THtmlDevice::ColorDef(BorderColor) + "\"";
}

// Must run once per cell, since each step puts more text in front of Def. Neighbours share a line:
// the right one is left out if the next cell draws its left line, the bottom one if the cell below
// draws its top line. Rows and Borders therefore have to be final.
void THtmlCell::CompleteDef(std::size_t row, std::size_t col) {
  Def = BrushDef() + Def;
  const THtmlCell* next = Device->Cell(row, col + 1);
  const bool right = !next || next->Borders[1] == 0;
  bool bottom = true;
  if (row + 1 < Device->Rows.size()) {
    const auto& below = Device->Rows[row + 1];
    const auto& mine = Device->Rows[row];
    // The row below is asked only if it has the same column widths and starts within 2 pixels of
    // this cell's bottom; otherwise its column numbers need not match, and the bottom line is
    // kept.
    if (below.Signature == mine.Signature && !below.Cells.empty() &&
        std::abs(std::int64_t(below.Cells.front()->PY) - PBottom()) < 2) {
      const THtmlCell* under = Device->Cell(row + 1, col);
      if (under && under->Borders[2] != 0) bottom = false;
    }
  }
  Def = BorderDef(true, true, right, bottom) + Def;
  // Widths are shares of the page width: 200 of 800 gives 25%, and 100 of 800, which is 12.5,
  // rounds to the even 12.
  const double width = double(PWidth) * 100 / std::max(1, Device->PageWidth);
  std::string attributes = " width=\"" + std::to_string(HtmlRoundEven(width)) + "%\"";
  if (ColSpan > 1) attributes += " colspan=\"" + std::to_string(ColSpan) + "\"";
  attributes += " height=\"" + std::to_string(PHeight) + "\"";
  if (RowSpan > 1) attributes += " rowspan=\"" + std::to_string(RowSpan) + "\"";
  Def = "    <td " + attributes + Def;
}

std::string THtmlCell::SortKey() const {
  // Two 32-bit numbers of up to 11 characters, the separator and the final zero need 24 bytes, so
  // the key is not cut.
  char key[32];
  std::snprintf(key, sizeof key, "%05d;%05d", int(PY), int(PX));
  return key;
}

std::int32_t THtmlCell::PBottom() const { return HtmlCheckedSum(PY, PHeight, "THtmlCell.PBottom"); }

std::int32_t THtmlCell::PRight() const { return HtmlCheckedSum(PX, PWidth, "THtmlCell.PRight"); }

// The device frees the cell here, so the caller must not touch it afterwards.
void THtmlCell::Delete() { Device->DeleteCell(*this); }

}  // namespace qy
