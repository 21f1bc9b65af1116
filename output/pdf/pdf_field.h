// Interactive form fields of the PDF writer: the field base class with its
// widget annotation, the seven kinds a program defines, the radio group
// that holds radio buttons, and the actions a field starts on its events.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "output/pdf/pdf_types.h"

namespace qy {

class TPdfCanvas;
class TPdfField;
class TRadioGroupField;

enum TPdfFieldType {
  ftPushButton,
  ftEditBox,
  ftMemoBox,
  ftListBox,
  ftComboBox,
  ftCheckBox,
  ftRadioButton,
  ftRadioGroup
};

enum TPdfFieldProp {
  fpVisible,
  fpReadOnly,
  fpRequired,
  fpPassword,
  fpCanExport,
  fpCanPrint,
  fpAllowOutOfList,
  fpMaxLength,
  fpAlignment,
  fpBorderStyle,
  fpBorderColor,
  fpBorderWidth,
  fpCheckMark,
  fpLabelFontName,
  fpLabelFontSize,
  fpLabelFontColor,
  fpLabelFontBold,
  fpLabelFontItalic,
  fpLabelFontCharset,
  fpItems,
  fpDefault,
  kPdfFieldPropCount
};

enum TPdfFieldBorderStyle { boSolid, boDashed, boBeveled, boInset, boUnderline };

enum TPdfActionType {
  acLink,
  acHide,
  acShow,
  acSubmitForm,
  acResetForm,
  acImportData,
  acJavaScript
};

enum TPdfActionEvent {
  evOnChange,
  evOnMouseMove,
  evOnMouseExit,
  evOnFormatting,
  evOnGotFocus,
  evOnKeyPress,
  evOnLostFocus,
  evOnMouseDown,
  evOnMouseUp
};

// A property's value as a program gives it: nothing, a flag, a number or a
// text. Read back through the field's typed readers.
using TPdfFieldValue = std::variant<std::monostate, bool, int, std::string>;

// What a field does on one of its events: its own object, named in the
// field's additional actions.
struct TPdfAction {
  TPdfActionEvent Event = evOnChange;
  TPdfActionType Type = acLink;
  std::string Argument;  // a link, a field name, a URL, a file name or a script
  int ObjectNumber = 0;  // given when written
  void Write(TPdfCanvas& canvas);
  // The key of the event in a field's additional actions ("V", "Fo"...).
  static const char* TriggerKey(TPdfActionEvent event);
};

class TPdfField {
 public:
  TPdfField(TPdfCanvas& canvas, std::string name);
  virtual ~TPdfField();
  TPdfField(const TPdfField&) = delete;
  TPdfField& operator=(const TPdfField&) = delete;

  const std::string& Name() const { return name_; }
  std::string Caption, Tooltip;
  // Converts the value to the property's type; a value that does not
  // convert, or is out of range, raises "Invalid value for property" with
  // the property's style parameter name.
  void SetProp(TPdfFieldProp prop, TPdfFieldValue value);
  // Makes the style current on the canvas and hands each field parameter it
  // defines to SetProp. An empty name changes nothing.
  void SetStyleName(const std::string& styleName);
  // The style parameter that sets `prop` ("" for items and value).
  static const char* PropName(TPdfFieldProp prop);
  const TPdfFieldValue& Prop(TPdfFieldProp prop) const { return props_[prop]; }
  bool BoolProp(TPdfFieldProp prop) const;
  int IntProp(TPdfFieldProp prop) const;
  std::string StrProp(TPdfFieldProp prop) const;
  // A colour property: a number as it is, a text through PdfStrToColor.
  TPdfColor ColorProp(TPdfFieldProp prop) const;
  void SetAction(TPdfActionEvent event, TPdfActionType type, std::string argument);
  const std::vector<TPdfAction>& Actions() const { return actions_; }

  // The group of a radio button; none for every other field.
  TRadioGroupField* Group() const { return group_; }
  bool Put() const { return put_; }
  int ObjectNumber() const { return objectNumber_; }
  int AppearanceObject() const { return appearanceObject_; }
  int FieldFlags() const { return fieldFlags_; }

  // Puts the field on the current page at (x, y), its size `width` x
  // `height` (0 takes the kind's default), in the box's length unit. Once
  // only: a second time raises "Field already put on form".
  virtual void Write(int x, int y, int width, int height);

 protected:
  virtual void CompleteAppearanceDictionary() {}
  // The keys of the field's kind, before the field flags.
  virtual void CompleteAnnotationDictionary() = 0;
  // The default appearance text and the appearance-characteristics object.
  virtual void WriteAppearance();
  virtual void WriteLabel(int /*x*/, int /*y*/, int /*width*/) {}
  virtual int DefaultHeight() { return 0; }
  virtual int DefaultWidth() { return 0; }
  void WriteAnnotationDic(int x, int y, int width, int height);
  // Sizes of the kinds' defaults, in the canvas's unit.
  int CmToUnit(double cm) const;
  // The caption in the label font (or the canvas's), at (x, y).
  void WriteCaptionAt(int x, int y, bool labelFont);

  // Writes one line of the dictionary being written.
  void Line(const std::string& line);
  // A text of the dictionary being written, encrypted with its object's key.
  std::string Text(const std::string& text);
  void AddFieldFlags(int flags) { fieldFlags_ |= flags; }

  TPdfCanvas& canvas_;
  std::string name_;
  TRadioGroupField* group_ = nullptr;
  // Either number may be reserved before the field is written (a radio
  // group's are, when its first button registers).
  int objectNumber_ = 0, appearanceObject_ = 0;

 private:
  std::array<TPdfFieldValue, kPdfFieldPropCount> props_;
  std::vector<TPdfAction> actions_;
  std::string defaultAppearance_;
  int fieldFlags_ = 0;
  int writtenObject_ = 0;  // the object whose dictionary is being written
  bool put_ = false;
};

class TPushButtonField : public TPdfField {
 public:
  using TPdfField::TPdfField;

 protected:
  void CompleteAppearanceDictionary() override;
  void CompleteAnnotationDictionary() override;
  int DefaultHeight() override;
  int DefaultWidth() override { return CmToUnit(3); }
};

// Edit and memo boxes: a text value.
class TCustomEditBoxField : public TPdfField {
 public:
  TCustomEditBoxField(TPdfCanvas& canvas, std::string name);

 protected:
  void CompleteAnnotationDictionary() override;
  void WriteLabel(int x, int y, int width) override;
  int DefaultHeight() override;
  int DefaultWidth() override { return CmToUnit(5); }
};

class TEditBoxField : public TCustomEditBoxField {
 public:
  using TCustomEditBoxField::TCustomEditBoxField;
};

class TMemoBoxField : public TCustomEditBoxField {
 public:
  using TCustomEditBoxField::TCustomEditBoxField;

 protected:
  void CompleteAnnotationDictionary() override;
  int DefaultHeight() override { return CmToUnit(4); }
};

// List and combo boxes: the items ("a|b|c") and the index of the chosen one.
class TCustomChoiceBoxField : public TPdfField {
 public:
  TCustomChoiceBoxField(TPdfCanvas& canvas, std::string name);

 protected:
  void CompleteAnnotationDictionary() override;
  void WriteLabel(int x, int y, int width) override;
  int DefaultWidth() override { return CmToUnit(5); }
};

class TListBoxField : public TCustomChoiceBoxField {
 public:
  using TCustomChoiceBoxField::TCustomChoiceBoxField;

 protected:
  int DefaultHeight() override { return CmToUnit(4); }
};

class TComboBoxField : public TCustomChoiceBoxField {
 public:
  using TCustomChoiceBoxField::TCustomChoiceBoxField;

 protected:
  void CompleteAnnotationDictionary() override;
  int DefaultHeight() override;
};

class TCheckBoxField : public TPdfField {
 public:
  TCheckBoxField(TPdfCanvas& canvas, std::string name);

 protected:
  void CompleteAppearanceDictionary() override;
  void CompleteAnnotationDictionary() override;
  void WriteLabel(int x, int y, int width) override;
  int DefaultHeight() override;
  int DefaultWidth() override { return DefaultHeight(); }
};

// One choice of a radio group; its caption names its state.
class TRadioButtonField : public TPdfField {
 public:
  TRadioButtonField(TPdfCanvas& canvas, std::string name, TRadioGroupField& group);
  void Write(int x, int y, int width, int height) override;

 protected:
  void CompleteAnnotationDictionary() override;
  void WriteLabel(int x, int y, int width) override;
  int DefaultHeight() override;
  int DefaultWidth() override { return DefaultHeight(); }
};

// The field that holds radio buttons: not a widget of its own. Its numbers
// are reserved when its first button registers, and it is written after
// them, at the latest when their page ends.
class TRadioGroupField : public TPdfField {
 public:
  using TPdfField::TPdfField;
  void RegisterButton(TRadioButtonField& button);
  const std::vector<TRadioButtonField*>& Buttons() const { return buttons_; }
  // Raises "Radio groups must be defined after their radio buttons" with
  // fewer than two buttons.
  void Write(int x, int y, int width, int height) override;

 protected:
  void CompleteAppearanceDictionary() override;
  void CompleteAnnotationDictionary() override;

 private:
  std::vector<TRadioButtonField*> buttons_;
  TPdfBrush savedBrush_;
};

}  // namespace qy
