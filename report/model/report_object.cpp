/*
 * Holds what report objects have in common: size, font, pen, brush and an optional model that
 * supplies these looks. Statements read from a script set a look and, while a model is attached,
 * clear its bit in modelDriven_, so that a later SetModel copies only what the object has not set
 * for itself. Writing goes the other way and saves only the looks that differ from the model or,
 * without one, from a default passed by the caller. The model therefore has to be known before the
 * looks are read. Sizes are kept in pixels and converted to and from script units through the
 * device.
 */
#include "report/model/report_object.h"

#include <algorithm>

#include "lib/messages.h"
#include "platform/nocase.h"

namespace qy {

const std::vector<std::string>& PenStyleWords() {
  static const std::vector<std::string> words{"Solid",      "Dash",  "Dot",        "DashDot",
                                              "DashDotdot", "Clear", "InsideFrame"};
  return words;
}

const std::vector<std::string>& BrushStyleWords() {
  static const std::vector<std::string> words{"Solid",     "Clear",     "Horizontal", "Vertical",
                                              "FDiagonal", "BDiagonal", "Cross",      "DiagCross"};
  return words;
}

namespace {

const std::vector<std::string>& FontStyleWords() {
  static const std::vector<std::string> words{"Bold", "Italic", "Underline", "StrikeOut"};
  return words;
}

// Style words from segment `first` on: "FIXED" sets the fixed pitch, any
// other word is a style (18 when it is none); the styles are emptied first.
void ReadFontWords(page::TFont& font, const TScript& script, int first) {
  font.Style = 0;
  for (int i = first; i < int(script.Segments.size()); ++i) {
    if (nocase::Equal(script.Segments[i], "FIXED")) {
      font.Pitch = page::TFontPitch::fpFixed;
      continue;
    }
    // Each word adds the bit of its position: "Bold" and "Underline" give 1 + 4 = 5. "Fixed" is
    // tested first because it is not in the list.
    font.Style |= page::TFontStyles(1u << script.SegmentItemIndex(i, FontStyleWords()));
  }
}

// The trailing words of a "Font" or "FontStyle" statement.
void AppendFontWords(TScript& script, const page::TFont& font, bool withPitch) {
  // Pitch belongs to the font face. A "FontStyle" statement is written only when the faces agree,
  // pitch included, so it has no need to repeat it.
  if (withPitch && font.Pitch == page::TFontPitch::fpFixed) script.WriteString("", "Fixed");
  for (int i = 0; i < 4; ++i)
    if (font.Style & (1u << i)) script.WriteString("", FontStyleWords()[i]);
}

}  // namespace

TReportObject::TReportObject(TModelDevice* device) : device_(device) {
  // With the bits set from the start, the first model attached supplies all the looks. The
  // qualified call runs this class's own version, as derived parts do not exist yet.
  TReportObject::ResetModelDrivenProperties();
}

void TReportObject::ExcludeModelDrivenProperty(unsigned property) {
  // Shifting a 32-bit value by 32 or more is undefined in C++, so a larger property number is
  // ignored.
  if (property < 32) modelDriven_ &= ~(1u << property);
}

bool TReportObject::AnalyseScriptParam(TScript& script) {
  return script.RecordingErrors([&] { return ReadStatement(script); }, [] { return true; });
}

TColor TReportObject::ColorOfName(const std::string& name) const {
  const std::optional<TColor> color = device_->ColorByName(name);
  if (!color) RaiseError(Msg::BadName, name);
  return *color;
}

std::string TReportObject::NameOfColor(TColor color) const {
  // A color the device has no name for is written as "Black", so saving does not fail where
  // ColorOfName would raise an error.
  return device_->ColorName(color).value_or("Black");
}

bool TReportObject::ReportVersionBelow4() const { return device_->ReportVersion() < "4"; }

bool TReportObject::ReadStatement(TScript& script) {
  const std::string& key = script.ParamName;
  if (nocase::Equal(key, "Width")) {
    // A negative size is read as 0 rather than refused.
    SetWidth(std::max<long double>(0, script.SegmentAsFloat(0)));
  } else if (nocase::Equal(key, "Height")) {
    SetHeight(std::max<long double>(0, script.SegmentAsFloat(0)));
  } else if (nocase::Equal(key, "Font")) {
    AssignFontFromScript(Font, script);
    // The bits are cleared only while a model is attached. A font read before the model arrives
    // stays model driven, and SetModel then replaces it.
    if (model_) ExcludeModelDrivenProperty(mdFontFace), ExcludeModelDrivenProperty(mdFontStyle);
  } else if (nocase::Equal(key, "FontStyle")) {
    AssignFontStyleFromScript(Font, script);
    if (model_) ExcludeModelDrivenProperty(mdFontStyle);
  } else if (nocase::Equal(key, "Pen") || nocase::Equal(key, "Brush")) {
    if (script.Segments.size() != 2) RaiseError(Msg::InvalidSyntax, key + "=" + script.ParamValue);
    // Color and style are both resolved before the pen or brush is assigned, so a bad word raises
    // its error and leaves the old value whole.
    const TColor color = ColorOfName(script.SegmentAsString(0));
    if (nocase::Equal(key, "Pen")) {
      const auto style = page::TPenStyle(script.SegmentItemIndex(1, PenStyleWords()));
      Pen = {color, 1, style};
      if (model_) ExcludeModelDrivenProperty(mdPen);
    } else {
      const auto style = page::TBrushStyle(script.SegmentItemIndex(1, BrushStyleWords()));
      Brush = {color, style};
      if (model_) ExcludeModelDrivenProperty(mdBrush);
    }
  } else if (nocase::Equal(key, "Model")) {
    SetModelName(script.SegmentAsString(0));
  } else {
    return false;
  }
  return true;
}

void TReportObject::AssignFontFromScript(page::TFont& font, const TScript& script) const {
  if (script.Segments.size() < 3)
    RaiseError(Msg::InvalidSyntax, script.ParamName + "=" + script.ParamValue);
  // What a failing statement set before its error stays set.
  font.Name = script.SegmentAsString(0);
  font.Size = script.SegmentAsInteger(1);
  font.Color = ColorOfName(script.SegmentAsString(2));
  ReadFontWords(font, script, 3);
}

void TReportObject::AssignFontStyleFromScript(page::TFont& font, const TScript& script) {
  ReadFontWords(font, script, 0);
}

void TReportObject::ChangeColors(TColor oldColor, TColor newColor) {
  for (TColor* c : {&Brush.Color, &Font.Color, &Pen.Color})
    if (*c == oldColor) *c = newColor;
}

long double TReportObject::GetHeight() const { return height_.Y(*device_, GetPHeight()); }

long double TReportObject::GetWidth() const {
  // On a character device the stored width is one cell more than the width in units. SetWidth adds
  // it and this takes it off: a width that converts to 10 is stored as 11 and read back as 10.
  return width_.X(*device_, GetPWidth() - (device_->IsCharDevice() ? 1 : 0));
}

void TReportObject::ResetModelDrivenProperties() {
  modelDriven_ = ModelBit(mdBrush) | ModelBit(mdFontFace) | ModelBit(mdFontStyle) | ModelBit(mdPen);
}

void TReportObject::SetHeight(long double units) { SetPHeight(height_.GiveY(*device_, units)); }

void TReportObject::SetWidth(long double units) {
  SetPWidth(width_.GiveX(*device_, units) + (device_->IsCharDevice() ? 1 : 0));
}

void TReportObject::SetPHeight(std::int32_t pixels) { pHeight_ = std::max(0, pixels); }

void TReportObject::SetPWidth(std::int32_t pixels) { pWidth_ = std::max(0, pixels); }

void TReportObject::SetModel(TReportObject* model) {
  // Looks are copied at this moment, so later changes to the model need another call. Null
  // detaches the model and keeps the present looks. The pointer is used again when saving, so the
  // model must live as long as it is attached.
  model_ = model;
  if (!model) return;
  if (IsModelDriven(mdBrush)) Brush = model->Brush;
  // A font statement clears both bits and a style statement only the second. In that second case
  // name, size and color still come from the model, while style and pitch, which the style words
  // can set, remain the object's own.
  if (IsModelDriven(mdFontFace) && IsModelDriven(mdFontStyle)) {
    Font = model->Font;
  } else if (IsModelDriven(mdFontFace)) {
    Font.Name = model->Font.Name;
    Font.Size = model->Font.Size;
    Font.Color = model->Font.Color;
  }
  if (IsModelDriven(mdPen)) Pen = model->Pen;
}

void TReportObject::TranscribeColors(const TNamedColors& source, const TNamedColors& target) {
  // Colors are carried over by name: if "Title" is 5 in the source and 9 in the target, a pen of
  // color 5 becomes 9. A color without a name in the source, or whose name the target lacks, is
  // left alone. Where two names share a value, the first in the source counts.
  for (TColor* c : {&Brush.Color, &Font.Color, &Pen.Color}) {
    const auto from = std::find_if(source.begin(), source.end(),
                                   [c](const auto& entry) { return entry.second == *c; });
    if (from == source.end()) continue;
    const auto to = std::find_if(target.begin(), target.end(), [&](const auto& entry) {
      return nocase::Equal(entry.first, from->first);
    });
    if (to != target.end()) *c = to->second;
  }
}

std::int32_t TReportObject::DefaultPHeight() {
  page::TCanvas* canvas = device_->GetCanvas();
  if (!canvas) return 0;
  // The object's font has to be on the canvas before measuring. A text height of 13 with a margin
  // of 2 gives 13 + 2 * 2 = 17.
  device_->AssignCanvasProps(*this);
  return canvas->TextHeight("A") + 2 * device_->DefaultTopFieldMarginPx();
}

void TReportObject::CheckMinimumHeight() {
  const std::int32_t minimum = DefaultPHeight();
  // Without a canvas the minimum is 0 and no height is raised. The document is marked as modified
  // only when the height really changes.
  if (GetPHeight() < minimum) {
    SetPHeight(minimum);
    device_->SetModified(true);
  }
  if (GetPWidth() <= 0) SetPWidth(1);
}

bool TReportObject::HasSameBrushThan(const TReportObject& other) const {
  return Brush.Color == other.Brush.Color && Brush.Style == other.Brush.Style;
}

bool TReportObject::HasSamePenThan(const TReportObject& other) const {
  // Width is not compared: a "Pen" statement carries only color and style, and reading one sets
  // the width to 1.
  return Pen.Color == other.Pen.Color && Pen.Style == other.Pen.Style;
}

bool TReportObject::HasSameFontThan(const TReportObject& other) const {
  return HasSameFontFaceThan(other) && Font.Style == other.Font.Style;
}

bool TReportObject::HasSameFontFaceThan(const TReportObject& other) const {
  const bool face = Font.Name == other.Font.Name && Font.Size == other.Font.Size &&
                    Font.Color == other.Font.Color && Font.Pitch == other.Font.Pitch;
  // Older scripts know no "FontStyle" statement: a style change is a font change.
  if (ReportVersionBelow4()) return face && Font.Style == other.Font.Style;
  return face;
}

void TReportObject::SavePropsToScript(TScript& script, const TReportObject* defaultModel,
                                      bool saveWidth, bool saveHeight) const {
  // The object's own model outranks the caller's default. With neither, font, pen and brush are
  // all written.
  const TReportObject* r = model_ ? model_ : defaultModel;
  if (!r || !HasSameFontFaceThan(*r)) {
    script.WriteString("", Font.Name);
    script.WriteInteger("", Font.Size);
    script.WriteString("", NameOfColor(Font.Color));
    AppendFontWords(script, Font, true);
    script.WriteParam("Font");
  } else if (!HasSameFontThan(*r)) {
    AppendFontWords(script, Font, false);
    script.WriteParam("FontStyle");
  }
  if (!r || !HasSamePenThan(*r)) {
    script.WriteString("", NameOfColor(Pen.Color));
    script.WriteString("Pen", PenStyleWords()[unsigned(Pen.Style)]);
  }
  if (!r || !HasSameBrushThan(*r)) {
    script.WriteString("", NameOfColor(Brush.Color));
    script.WriteString("Brush", BrushStyleWords()[unsigned(Brush.Style)]);
  }
  if (saveWidth) script.WriteInLengthUnits("Width", NominalWidth());
  if (saveHeight) script.WriteInLengthUnits("Height", GetHeight());
}

}  // namespace qy
