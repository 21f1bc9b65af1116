/*
 * Keeps paragraph styles as pairs of key and text, resolves a key through the chain of base
 * styles, and applies the result to the canvas's font and brush. The typed readers go through
 * FindParamValue, so an inherited value counts like an own one and an empty one counts as absent.
 * Rich-text attributes are turned into the same textual parameters, which UpdateCanvas reads back
 * later.
 */
#include "output/pdf/pdf_style.h"

#include <cctype>
#include <charconv>
#include <set>

#include "lib/conversions.h"
#include "output/pdf/pdf_box.h"
#include "output/pdf/pdf_canvas.h"
#include "platform/nocase.h"
#include "platform/text.h"

namespace qy {

namespace {

// A whole text read as an integer (an optional sign, then digits).
bool ReadStyleInteger(std::string_view text, int& out) {
  // from_chars takes a minus sign but not a plus, so the plus is dropped first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The whole text must be used up: "12pt" is refused, and so is a number too large for int.
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// The character sets a style names, by their upper-case names.
constexpr std::pair<std::string_view, int> kStyleCharsets[] = {
    {"ANSI", 0},    {"ARABIC", 178}, {"BALTIC", 186},  {"EASTEUROPE", 238},
    {"GREEK", 161}, {"HEBREW", 177}, {"RUSSIAN", 204}, {"TURKISH", 162},
};

}  // namespace

TPdfColor PdfStrToColor(std::string_view spec) {
  if (spec.empty()) return 0;
  if (std::toupper(static_cast<unsigned char>(spec.front())) < 'A') {
    // Each component is cut at its comma; the error shows what is left from
    // the failing one on.
    std::string rest = std::string(spec) + ",";
    int rgb[3];
    for (int& component : rgb) {
      const std::size_t comma = rest.find(',');
      const std::string_view part = TrimView(
          std::string_view(rest).substr(0, comma == std::string::npos ? rest.size() : comma));
      // For "255,300,0" the second component fails with "300,0," left, the added comma included;
      // for "255,0" the third finds nothing and fails too.
      if (!ReadStyleInteger(part, component) || component < 0 || component > 255)
        throw EPdfError("Invalid color value:" + rest);
      rest.erase(0, comma == std::string::npos ? rest.size() : comma + 1);
    }
    return PdfRGB(rgb[0], rgb[1], rgb[2]);
  }
  TColor color = 0;
  if (!IdentToColor("cl" + std::string(spec), color))
    throw EPdfError("Invalid color value:" + std::string(spec));
  // A system colour keeps its index in the low byte, as the writer numbers
  // them.
  if (color & 0x80000000u) return kPdfSystemColor | static_cast<TPdfColor>(color & 0xFF);
  return static_cast<TPdfColor>(color);
}

// ---------------------------------------------------------------------------
// TPdfStyle

void TPdfStyle::SetParam(std::string_view key, std::string_view value) {
  for (auto it = params_.begin(); it != params_.end(); ++it)
    if (nocase::Equal(it->first, key)) {
      // Keys stay unique because an existing entry is changed in place; returning at once also
      // keeps the erased iterator from being used.
      if (value.empty()) params_.erase(it);
      else it->second = value;
      return;
    }
  if (!value.empty()) params_.emplace_back(key, value);
}

std::string TPdfStyle::OwnParam(std::string_view key) const {
  for (const auto& [name, value] : params_)
    if (nocase::Equal(name, key)) return Trim(value);
  return {};
}

std::string TPdfStyle::FindParamValue(std::string_view key) const {
  std::set<const TPdfStyle*> passed;
  for (const TPdfStyle* style = this;; style = style->base_) {
    // A loop is noticed only once the search comes round to a style again, so a key found before
    // that is returned normally.
    if (!passed.insert(style).second)
      canvas_.Box().RaiseError("Circular reference in style sheet", style->name_);
    std::string value = style->OwnParam(key);
    if (!value.empty() || !style->base_) return value;
  }
}

std::string TPdfStyle::StrParamValue(std::string_view key, const std::string& def) const {
  std::string value = FindParamValue(key);
  return value.empty() ? def : value;
}

int TPdfStyle::IntParamValue(std::string_view key, int def) const {
  const std::string value = FindParamValue(key);
  if (value.empty()) return def;
  int n = 0;
  if (!ReadStyleInteger(value, n))
    canvas_.Box().RaiseError("Numeric value expected for style parameter",
                             std::string(key) + " = " + value);
  return n;
}

int TPdfStyle::FullLeftMargin() const {
  // LeftIndent wins over Indent: 50 and 30 with a LeftMargin of 20 give 70. Indent is read first
  // in any case, so a value there that is not an integer raises even when LeftIndent is set.
  return IntParamValue("LeftIndent", IntParamValue("Indent", 0)) + LeftMargin();
}

int TPdfStyle::FullRightMargin() const {
  return IntParamValue("RightIndent", 0) + IntParamValue("RightMargin", 0);
}

int TPdfStyle::Alignment() const {
  const std::string value = nocase::Upper(FindParamValue("Alignment"));
  // Left is also the answer for an absent or unknown value.
  return value == "RIGHT" ? 1 : value == "CENTER" ? 2 : 0;
}

bool TPdfStyle::BoolParamValue(std::string_view key, bool def) const {
  const std::string value = FindParamValue(key);
  return value.empty() ? def : value == "1";
}

void TPdfStyle::AssignFromRichTextAttributes(const rich::TRichFont& font,
                                             const rich::TRichParagraphFormat& format,
                                             bool bullet) {
  auto flag = [](bool on) { return on ? "1" : "0"; };
  // Values go through SetParam, so an empty font name removes the key and lets the base style's
  // name apply.
  SetParam("FontName", font.Face);
  SetParam("FontSize", std::to_string(font.Size));
  const TColor c = font.Color;
  // The colour is taken apart from the low byte up, as red, green and blue, into the text form
  // PdfStrToColor reads: 0x0080FF becomes "255,128,0".
  SetParam("FontColor", std::to_string(c & 0xFF) + "," + std::to_string((c >> 8) & 0xFF) + "," +
                            std::to_string((c >> 16) & 0xFF));
  SetParam("FontBold", flag(font.Bold));
  SetParam("FontItalic", flag(font.Italic));
  SetParam("FontUnderline", flag(font.Underline));
  SetParam("FontStrikeOut", flag(font.StrikeOut));
  using rich::TRichAlignment;
  SetParam("Alignment", format.Alignment == TRichAlignment::raRight    ? "Right"
                        : format.Alignment == TRichAlignment::raCenter ? "Center"
                                                                       : "Left");
  // Indents come in twips: the first line's offset from the others, the
  // others' indent, the right indent.
  auto units = [&](std::int32_t twips) {
    // A twip is a twentieth of a point, so 720 twips are 36 points before the change to canvas
    // units.
    return std::to_string(canvas_.PointToUnit(twips / 20.0));
  };
  SetParam("FirstIndent", units(format.FirstIndent));
  SetParam("LeftIndent", units(format.LeftIndent));
  SetParam("RightIndent", units(format.RightIndent));
  if (!bullet) {
    SetParam("BulletStyle", "");
    bullet_ = nullptr;
  } else {
    // The bullet is U+2022 in the run's own font: texts are UTF-8 here, and
    // a symbol font may be missing from the system.
    TPdfStyle* b = canvas_.FindStyle("$Bullet", true);
    b->SetParam("Bullet", "\u2022");
    b->SetParam("FontName", font.Face);
    b->SetParam("FirstIndent", units(format.FirstIndent));
    b->SetParam("LeftIndent", units(format.LeftIndent));
    b->SetParam("RightIndent", units(format.RightIndent));
    // The margin is resolved through this style's base chain and copied as a number, since the
    // bullet style is not linked to this one here.
    b->SetParam("LeftMargin", std::to_string(LeftMargin()));
    SetParam("BulletStyle", "$Bullet");
    bullet_ = b;
  }
  std::size_t n = 0;
  for (; n < format.TabStops.size(); ++n)
    SetParam("Tab" + std::to_string(n + 1), units(format.TabStops[n]));
  // Two stops set Tab1 and Tab2 and remove this style's own Tab3, so a longer list from an earlier
  // call does not run on.
  SetParam("Tab" + std::to_string(n + 1), "");
}

void TPdfStyle::UpdateCanvas(bool withBrush) const {
  // Name, size and colour start from the canvas's current font and stay so when the style chain
  // lacks them.
  TPdfCanvasFont font = canvas_.Font();
  if (ParamExists("FontName")) font.Name = FindParamValue("FontName");
  if (ParamExists("FontSize")) font.Size = IntParamValue("FontSize", font.Size);
  if (ParamExists("FontColor")) font.Color = PdfStrToColor(FindParamValue("FontColor"));
  // A style is on only for the value 1: absent, 0 or 2 clear it.
  font.Bold = IntParamValue("FontBold", 0) == 1;
  font.Italic = IntParamValue("FontItalic", 0) == 1;
  font.Underline = IntParamValue("FontUnderline", 0) == 1;
  font.StrikeOut = IntParamValue("FontStrikeOut", 0) == 1;
  const std::string charset = nocase::Upper(FindParamValue("FontCharset"));
  // No character set means the default one, while a name that is not in the table keeps the canvas
  // font's present one.
  if (charset.empty()) font.Charset = kDefaultCharset;
  for (const auto& [name, set] : kStyleCharsets)
    if (charset == name) font.Charset = set;
  canvas_.SetFont(font);
  if (withBrush && ParamExists("BrushColor"))
    canvas_.GetBrush().Color = PdfStrToColor(FindParamValue("BrushColor"));
}

// ---------------------------------------------------------------------------
// TName

void TName::Write(TPdfCanvas& canvas) {
  ObjectNumber = canvas.BeginDic();
  // The null in place of a zoom factor leaves the viewer's zoom as it is.
  canvas.WriteFile("/D [" + TPdfCanvas::Ref(canvas.PageObject(Page)) + " /XYZ " +
                   TPdfCanvas::PdfFloatToStr(canvas.UnitToPoint(X)) + " " +
                   TPdfCanvas::PdfFloatToStr(canvas.YToPoint(Y)) + " null ]");
  canvas.EndDic();
}

}  // namespace qy
