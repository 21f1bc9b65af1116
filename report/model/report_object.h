// The base of every object a report is made of (document, blocks, fields):
// font, pen, brush, size in device pixels, and an optional model object whose
// model-driven properties it follows. Statements are read in
// AnalyseScriptParam (each subclass reads its own keywords in ReadStatement
// and hands the others to its parent) and written in SavePropsToScript.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lib/persistent.h"
#include "lib/script.h"
#include "report/model/model_device.h"

namespace qy {

// The properties an object may still take from its model, bit n for member n.
enum TModelDrivenProperty : std::uint8_t {
  mdBrush,
  mdFontFace,
  mdFontStyle,
  mdPen,
  mdBorder,
  mdFitFieldsToBottom,
  mdColorGradientMode,
  mdCompactable,
  mdExtendable,
  mdWantDistinctValues,
  mdVisible,
  mdDisplayMode,
  mdHiddenAtDesignTime,
  mdLeftSpacing,
  mdTopSpacing,
  mdRightSpacing,
  mdBottomSpacing,
  mdGraphicParams,
  mdGraphicType,
  mdAlignment,
  mdVertAlignment,
  mdFormat,
  mdFontAngle
};
using TModelDrivenProperties = std::uint32_t;
constexpr TModelDrivenProperties ModelBit(TModelDrivenProperty p) { return 1u << p; }

// Colour names with their colours, as colour tables list them.
using TNamedColors = std::vector<std::pair<std::string, TColor>>;

class TReportObject : public TQyPersistent {
 public:
  // Brush black and clear, font and pen black.
  explicit TReportObject(TModelDevice* device);
  TReportObject(const TReportObject&) = delete;
  TReportObject& operator=(const TReportObject&) = delete;

  page::TBrush Brush{0, page::TBrushStyle::bsClear};
  page::TFont Font;
  page::TPen Pen{0, 1, page::TPenStyle::psSolid};

  TModelDevice* Device() const { return device_; }
  TReportObject* Model() const { return model_; }
  const std::string& ModelName() const { return modelName_; }
  TModelDrivenProperties ModelDrivenProperties() const { return modelDriven_; }
  bool IsModelDriven(TModelDrivenProperty p) const { return modelDriven_ & ModelBit(p); }
  // Members numbered 32 or more are ignored.
  void ExcludeModelDrivenProperty(unsigned property);

  // Catches the errors of the statement: recorded in the script's error
  // list when it has one (the statement then counts as read), else raised.
  bool AnalyseScriptParam(TScript& script) final;

  virtual void ChangeColors(TColor oldColor, TColor newColor);
  virtual void CopyFontToFields() {}
  virtual long double GetHeight() const;
  virtual std::int32_t GetPHeight() const { return pHeight_; }
  virtual std::int32_t GetPWidth() const { return pWidth_; }
  virtual long double GetWidth() const;
  virtual long double NominalWidth() const { return GetWidth(); }
  virtual void ResetModelDrivenProperties();
  virtual void SetHeight(long double units);
  virtual void SetModel(TReportObject* model);
  virtual void SetModelName(const std::string& name) { modelName_ = name; }
  virtual void SetPHeight(std::int32_t pixels);
  virtual void SetPWidth(std::int32_t pixels);
  virtual void SetWidth(long double units);
  virtual void TranscribeColors(const TNamedColors& source, const TNamedColors& target);
  virtual void CheckMinimumHeight();
  virtual void CheckMinimumWidth() = 0;
  virtual std::int32_t DefaultPHeight();
  virtual bool FindDynamicFormatColor(TColor&) const { return false; }

  // The "Font" and "FontStyle" statements read into a font.
  void AssignFontFromScript(page::TFont& font, const TScript& script) const;
  static void AssignFontStyleFromScript(page::TFont& font, const TScript& script);

  // ----- Font and brush, value by value (for programs that reach objects
  // through a plain interface); setting a style member keeps the others.
  bool GetFontBold() const { return Font.Style & page::fsBold; }
  void SetFontBold(bool on) { SetFontStyleMember(page::fsBold, on); }
  bool GetFontItalic() const { return Font.Style & page::fsItalic; }
  void SetFontItalic(bool on) { SetFontStyleMember(page::fsItalic, on); }
  bool GetFontUnderline() const { return Font.Style & page::fsUnderline; }
  void SetFontUnderline(bool on) { SetFontStyleMember(page::fsUnderline, on); }
  bool GetFontStrikeOut() const { return Font.Style & page::fsStrikeOut; }
  void SetFontStrikeOut(bool on) { SetFontStyleMember(page::fsStrikeOut, on); }
  TColor GetFontColor() const { return Font.Color; }
  void SetFontColor(TColor color) { Font.Color = color; }
  const std::string& GetFontName() const { return Font.Name; }
  void SetFontName(const std::string& name) { Font.Name = name; }
  std::int32_t GetFontSize() const { return Font.Size; }
  void SetFontSize(std::int32_t points) { Font.Size = points; }
  void SetBrushColor(TColor color) { Brush.Color = color; }
  void SetBrushStyle(page::TBrushStyle style) { Brush.Style = style; }

  bool HasSameBrushThan(const TReportObject& other) const;
  bool HasSamePenThan(const TReportObject& other) const;
  bool HasSameFontThan(const TReportObject& other) const;
  bool HasSameFontFaceThan(const TReportObject& other) const;

  // Writes the statements that differ from the model, or from
  // `defaultModel` for an object without one.
  virtual void SavePropsToScript(TScript& script, const TReportObject* defaultModel, bool saveWidth,
                                 bool saveHeight) const;

 protected:
  // Reads one statement of this class; false for a keyword it does not know.
  virtual bool ReadStatement(TScript& script);
  // The colour of a name of the document (33 for an unknown one), and the
  // name of a colour ("Black" when it has none).
  TColor ColorOfName(const std::string& name) const;
  std::string NameOfColor(TColor color) const;
  bool ReportVersionBelow4() const;

  TModelDrivenProperties modelDriven_ = 0;

 private:
  void SetFontStyleMember(page::TFontStyle member, bool on) {
    Font.Style =
        on ? page::TFontStyles(Font.Style | member) : page::TFontStyles(Font.Style & ~member);
  }
  TModelDevice* device_;
  TReportObject* model_ = nullptr;
  std::string modelName_;
  std::int32_t pWidth_ = 0, pHeight_ = 0;
  TGivenLength width_, height_;
};

// Script words of pen and brush styles and font styles.
const std::vector<std::string>& PenStyleWords();
const std::vector<std::string>& BrushStyleWords();

}  // namespace qy
