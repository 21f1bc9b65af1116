/*
 * Writes interactive form fields into a PDF. A field collects typed settings, from single calls or
 * from a style, and goes onto the page once, through Write. That writes the appearance dictionary,
 * the actions, the annotation and the caption in this order, so that an object has its number
 * before another refers to it. The kinds of field add their own entries and flags through hooks
 * called while those dictionaries are open. Radio buttons share their group's appearance and are
 * written before the group, whose object numbers are reserved when the first button registers.
 */
#include "output/pdf/pdf_field.h"

#include <cctype>
#include <charconv>
#include <cstdlib>

#include "output/pdf/pdf_box.h"
#include "output/pdf/pdf_canvas.h"
#include "output/pdf/pdf_font.h"
#include "output/pdf/pdf_style.h"
#include "platform/nocase.h"

namespace qy {

// ---------------------------------------------------------------------------
// TPdfAction

const char* TPdfAction::TriggerKey(TPdfActionEvent event) {
  // Indexed by the value of the event, so the table must keep the order of TPdfActionEvent.
  static const char* const kKeys[] = {"V", "E", "X", "F", "Fo", "K", "Bl", "D", "U"};
  return kKeys[event];
}

void TPdfAction::Write(TPdfCanvas& canvas) {
  // The number is kept in ObjectNumber because the field's annotation refers to the action by it;
  // strings are encoded with the number of the object they stand in.
  const int n = ObjectNumber = canvas.BeginDic();
  auto line = [&](const std::string& text) { canvas.WriteFile(text); };
  auto text = [&](const std::string& t) { return canvas.EncodeDocText(t, n); };
  switch (Type) {
    case acLink:
      for (const std::string& l : canvas.EncodeLinkAction(Argument, n)) line(l);
      break;
    case acHide:
    case acShow:
      // PDF has one action for both cases: /H true hides the field named by /T and /H false shows
      // it.
      line("/S/Hide");
      line("/T " + text(Argument));
      line(Type == acHide ? "/H true" : "/H false");
      break;
    case acSubmitForm:
      line("/S/SubmitForm");
      line("/F " + text(Argument));
      break;
    case acResetForm: line("/S/ResetForm"); break;
    case acImportData:
      line("/S/ImportData");
      line("/F " + text(Argument));
      break;
    case acJavaScript:
      line("/S/JavaScript");
      line("/JS " + text(Argument));
      break;
  }
  canvas.EndDic();
}

// ---------------------------------------------------------------------------
// TPdfField

TPdfField::TPdfField(TPdfCanvas& canvas, std::string name)
    : canvas_(canvas), name_(std::move(name)) {
  // Sets the defaults in the type SetProp would store them in. fpDefault is missing here because
  // its type depends on the kind of field; the constructors of the edit, choice, check box and
  // radio button kinds set it.
  props_[fpVisible] = true;
  props_[fpReadOnly] = false;
  props_[fpRequired] = false;
  props_[fpPassword] = false;
  props_[fpCanExport] = true;
  props_[fpCanPrint] = true;
  props_[fpAllowOutOfList] = false;
  props_[fpMaxLength] = 0;
  props_[fpAlignment] = 0;
  props_[fpBorderStyle] = static_cast<int>(boSolid);
  props_[fpBorderColor] = 0;
  props_[fpBorderWidth] = 1;
  props_[fpCheckMark] = std::string("4");  // the check of the dingbat font
  props_[fpLabelFontName] = std::string("Arial");
  props_[fpLabelFontSize] = 10;
  props_[fpLabelFontColor] = 0;
  props_[fpLabelFontBold] = false;
  props_[fpLabelFontItalic] = false;
  props_[fpLabelFontCharset] = std::string();
  props_[fpItems] = std::string();
}

TPdfField::~TPdfField() = default;

// The readers convert whatever type the property holds and report no error: a text other than "1"
// or "TRUE" is simply false. Checking is done when a value is set.
bool TPdfField::BoolProp(TPdfFieldProp prop) const {
  const TPdfFieldValue& v = props_[prop];
  if (const bool* b = std::get_if<bool>(&v)) return *b;
  if (const int* i = std::get_if<int>(&v)) return *i != 0;
  if (const std::string* s = std::get_if<std::string>(&v))
    return *s == "1" || nocase::Equal(*s, "TRUE");
  return false;
}

int TPdfField::IntProp(TPdfFieldProp prop) const {
  const TPdfFieldValue& v = props_[prop];
  if (const int* i = std::get_if<int>(&v)) return *i;
  if (const bool* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
  // A text is read as far as it is a number, so "12pt" gives 12; one that does not start with a
  // number, or overflows, leaves the 0.
  int n = 0;
  if (const std::string* s = std::get_if<std::string>(&v))
    std::from_chars(s->data(), s->data() + s->size(), n);
  return n;
}

// A switch reads as "1" or "0" here, while ToFieldText, used when a text property is set, gives
// "True" or "False".
std::string TPdfField::StrProp(TPdfFieldProp prop) const {
  const TPdfFieldValue& v = props_[prop];
  if (const std::string* s = std::get_if<std::string>(&v)) return *s;
  if (const int* i = std::get_if<int>(&v)) return std::to_string(*i);
  if (const bool* b = std::get_if<bool>(&v)) return *b ? "1" : "0";
  return {};
}

TPdfColor TPdfField::ColorProp(TPdfFieldProp prop) const {
  const TPdfFieldValue& v = props_[prop];
  if (const int* i = std::get_if<int>(&v)) return *i;
  if (const std::string* s = std::get_if<std::string>(&v)) return PdfStrToColor(*s);
  return 0;
}

// The names double as the keys of style parameters and must stay in the order of TPdfFieldProp.
// The last two properties have no name and cannot come from a style.
const char* TPdfField::PropName(TPdfFieldProp prop) {
  static const char* const kNames[] = {"Visible",
                                       "ReadOnly",
                                       "Required",
                                       "Password",
                                       "CanExport",
                                       "CanPrint",
                                       "AllowOutOfList",
                                       "MaxLength",
                                       "Alignment",
                                       "BorderStyle",
                                       "BorderColor",
                                       "BorderWidth",
                                       "CheckMark",
                                       "LabelFontName",
                                       "LabelFontSize",
                                       "LabelFontColor",
                                       "LabelFontBold",
                                       "LabelFontItalic",
                                       "LabelFontCharset",
                                       "",
                                       ""};
  return kNames[prop];
}

namespace {

// Stricter than BoolProp: a text that is neither a form of true nor of false gives a false result
// and leaves `out` as it was. An empty text counts as false.
bool ToFieldBool(const TPdfFieldValue& v, bool& out) {
  if (const bool* b = std::get_if<bool>(&v)) out = *b;
  else if (const int* i = std::get_if<int>(&v)) out = *i != 0;
  else if (const std::string* s = std::get_if<std::string>(&v)) {
    if (*s == "1" || nocase::Equal(*s, "TRUE")) out = true;
    else if (s->empty() || *s == "0" || nocase::Equal(*s, "FALSE")) out = false;
    else return false;
  } else return false;
  return true;
}

bool ToFieldInt(const TPdfFieldValue& v, int& out) {
  if (const int* i = std::get_if<int>(&v)) out = *i;
  else if (const bool* b = std::get_if<bool>(&v)) out = *b ? 1 : 0;
  else if (const std::string* s = std::get_if<std::string>(&v)) {
    // The whole text must be a number: "12" passes, while "12pt", an empty text and an overflow
    // are refused.
    const auto [end, ec] = std::from_chars(s->data(), s->data() + s->size(), out);
    return !s->empty() && ec == std::errc() && end == s->data() + s->size();
  } else return false;
  return true;
}

std::string ToFieldText(const TPdfFieldValue& v) {
  if (const std::string* s = std::get_if<std::string>(&v)) return *s;
  if (const int* i = std::get_if<int>(&v)) return std::to_string(*i);
  if (const bool* b = std::get_if<bool>(&v)) return *b ? "True" : "False";
  return {};
}

}  // namespace

// Brings each value to the type its property is kept in, or raises an error that names the
// property. The lines after invalid() count on RaiseError not returning.
void TPdfField::SetProp(TPdfFieldProp prop, TPdfFieldValue value) {
  auto invalid = [&]() { canvas_.Box().RaiseError("Invalid value for property", PropName(prop)); };
  const std::string* text = std::get_if<std::string>(&value);
  const int* number = std::get_if<int>(&value);
  switch (prop) {
    case fpVisible:
    case fpReadOnly:
    case fpRequired:
    case fpPassword:
    case fpCanExport:
    case fpCanPrint:
    case fpAllowOutOfList:
    case fpLabelFontBold:
    case fpLabelFontItalic: {
      bool b = false;
      if (!ToFieldBool(value, b)) invalid();
      props_[prop] = b;
      return;
    }
    case fpMaxLength:
    case fpBorderWidth:
    case fpLabelFontSize: {
      int n = 0;
      if (!ToFieldInt(value, n)) invalid();
      if (prop == fpMaxLength && n < 0) invalid();
      // The border width goes from 0 to 5; a maximum length must not be negative, and 0 there
      // means no limit.
      if (prop == fpBorderWidth && (n < 0 || n > 5)) invalid();
      props_[prop] = n;
      return;
    }
    case fpAlignment:
      // A number is kept by its low byte without a check. A text is CENTER for 2, RIGHT for 1, and
      // any other gives left, 0, with no error.
      if (number) props_[prop] = *number & 0xFF;
      else if (text)
        props_[prop] = nocase::Equal(*text, "CENTER") ? 2 : nocase::Equal(*text, "RIGHT") ? 1 : 0;
      else invalid();
      return;
    case fpBorderStyle: {
      if (number) {
        props_[prop] = *number & 0xFF;
        return;
      }
      // The first letter alone decides, in either case: "dashed" finds D at position 1. The
      // position is the style number, and WriteAnnotationDic turns it back into the letter with
      // the same string.
      const std::size_t at = text && !text->empty()
                                 ? std::string_view("SDBIU").find(static_cast<char>(
                                       std::toupper(static_cast<unsigned char>(text->front()))))
                                 : std::string_view::npos;
      if (at == std::string_view::npos) invalid();
      props_[prop] = static_cast<int>(at);
      return;
    }
    case fpBorderColor:
    case fpLabelFontColor:
      if (number) props_[prop] = *number;
      else if (text) {
        // The text is turned into a number now, so a bad colour is reported where it is set, with
        // the offending text, and not while the field is written.
        try {
          props_[prop] = static_cast<int>(PdfStrToColor(*text));
        } catch (const EPdfError&) {
          canvas_.Box().RaiseError("Invalid color value", *text);
        }
      } else invalid();
      return;
    // Only the first byte is kept, as the mark is a single character code.
    case fpCheckMark: props_[prop] = ToFieldText(value).substr(0, 1); return;
    case fpLabelFontName:
    case fpLabelFontCharset:
    case fpItems: props_[prop] = ToFieldText(value); return;
    // fpDefault comes here and keeps the type it was given; the kind of field reads it as text,
    // number or switch.
    default: props_[prop] = std::move(value);
  }
}

// Makes the style current on the canvas, then copies the parameters it has into the field.
// Properties the style does not name keep their values, and a SetProp made after this call
// replaces what the style gave.
void TPdfField::SetStyleName(const std::string& styleName) {
  if (styleName.empty()) return;
  canvas_.AssignStyle(styleName, true, false);
  const TPdfStyle* style = canvas_.CurrentStyle();
  if (!style) return;
  static constexpr TPdfFieldProp kOrder[] = {
      fpVisible,        fpReadOnly,       fpRequired,        fpPassword,        fpCanExport,
      fpCanPrint,       fpAllowOutOfList, fpMaxLength,       fpAlignment,       fpBorderColor,
      fpBorderStyle,    fpBorderWidth,    fpCheckMark,       fpLabelFontName,   fpLabelFontSize,
      fpLabelFontColor, fpLabelFontBold,  fpLabelFontItalic, fpLabelFontCharset};
  for (TPdfFieldProp prop : kOrder) {
    const char* key = PropName(prop);
    if (!style->ParamExists(key)) continue;
    switch (prop) {
      case fpMaxLength:
      case fpBorderWidth:
      case fpLabelFontSize: SetProp(prop, style->IntParamValue(key, 0)); break;
      case fpVisible:
      case fpReadOnly:
      case fpRequired:
      case fpPassword:
      case fpCanExport:
      case fpCanPrint:
      case fpAllowOutOfList:
      case fpLabelFontBold:
      // From a style a switch is on only when its parameter is exactly "1".
      case fpLabelFontItalic: SetProp(prop, style->FindParamValue(key) == "1"); break;
      default: SetProp(prop, style->FindParamValue(key));
    }
  }
}

// A centimetre is 72 / 2.54 points: 0.4 cm is about 11.34 points, which makes 40 units where the
// unit is a tenth of a millimetre.
int TPdfField::CmToUnit(double cm) const { return canvas_.PointToUnit(cm * 72 / 2.54); }

// With `labelFont` the canvas font is copied and the label properties are put over it; otherwise
// the caption takes the font the canvas has. Write restores the canvas afterwards, so the change
// does not last.
void TPdfField::WriteCaptionAt(int x, int y, bool labelFont) {
  if (labelFont) {
    TPdfCanvasFont font = canvas_.Font();
    font.Name = StrProp(fpLabelFontName);
    font.Size = IntProp(fpLabelFontSize);
    font.Color = ColorProp(fpLabelFontColor);
    font.Bold = BoolProp(fpLabelFontBold);
    font.Italic = BoolProp(fpLabelFontItalic);
    canvas_.SetFont(font);
  }
  canvas_.TextOut(x, y, Caption);
}

// The action is only collected here; Write gives it an object when the field is put on the page.
void TPdfField::SetAction(TPdfActionEvent event, TPdfActionType type, std::string argument) {
  actions_.push_back(TPdfAction{event, type, std::move(argument)});
}

void TPdfField::Line(const std::string& line) { canvas_.WriteFile(line); }

// Strings are encoded for the object being written, so writtenObject_ must be set before the first
// string of each dictionary.
std::string TPdfField::Text(const std::string& text) {
  return canvas_.EncodeDocText(text, writtenObject_);
}

void TPdfField::Write(int x, int y, int width, int height) {
  // A field has one set of objects, so a second call is refused rather than writing them twice.
  if (put_) canvas_.Box().RaiseError("Field already put on form", name_);
  put_ = true;
  canvas_.SaveCanvasProps();
  // Noted before WriteAnnotationDic, which gives every field a number. A number present already
  // was reserved for a radio group, whose object is the parent of its buttons and is not listed
  // among the annotations.
  const bool reserved = objectNumber_ != 0;
  if (width == 0) width = DefaultWidth();
  if (height == 0) height = DefaultHeight();
  // The appearance and the actions come before the annotation because it refers to them by number,
  // and a dictionary cannot be opened inside another one being written.
  WriteAppearance();
  for (TPdfAction& action : actions_) action.Write(canvas_);
  WriteAnnotationDic(x, y, width, height);
  WriteLabel(x, y, width);
  if (!reserved) canvas_.AddAnnotation(objectNumber_);
  canvas_.RestoreCanvasProps();
}

void TPdfField::WriteAppearance() {
  // The font resource is found (and written when new) before the object.
  const std::string& font = canvas_.PdfFont().ResourceName();
  // Kept for the /DA entry of the annotation. The font size may be negative on the canvas; only
  // its amount goes into the PDF.
  defaultAppearance_ = font + " " + std::to_string(std::abs(canvas_.Font().Size)) + " Tf " +
                       TPdfCanvas::ColorDef(canvas_.Font().Color) + "rg";
  // A radio button writes no appearance dictionary of its own: it points to the one reserved by
  // its group, which is filled in when the group is written.
  if (group_) {
    appearanceObject_ = group_->AppearanceObject();
    return;
  }
  // Only a number reserved earlier, as for a radio group, is nonzero here; every other field gets
  // a new object.
  if (appearanceObject_ != 0) canvas_.BeginReservedDic(appearanceObject_);
  else appearanceObject_ = canvas_.BeginDic();
  // Must come before CompleteAppearanceDictionary, whose strings are encoded with this number.
  writtenObject_ = appearanceObject_;
  Line("/BC [" + TPdfCanvas::ColorDef(ColorProp(fpBorderColor)) + "]");
  Line("/BG [" + TPdfCanvas::ColorDef(canvas_.GetBrush().Color) + "]");
  CompleteAppearanceDictionary();
  canvas_.EndDic();
}

void TPdfField::WriteAnnotationDic(int x, int y, int width, int height) {
  // The flags start from nothing and are added to by CompleteAnnotationDictionary, so /Ff can be
  // written only after that call. A read-only memo box ends with 1 + 4096 = 4097.
  fieldFlags_ = 0;
  // A radio button's flags are its group's.
  if (!group_) {
    if (BoolProp(fpReadOnly)) fieldFlags_ |= 1;
    if (BoolProp(fpRequired)) fieldFlags_ |= 2;
    if (!BoolProp(fpCanExport)) fieldFlags_ |= 4;
  }
  // A reserved object is a radio group: it has no place on the page, so the widget entries with
  // the rectangle are left to its buttons.
  if (objectNumber_ != 0) {
    canvas_.BeginReservedDic(objectNumber_);
  } else {
    objectNumber_ = canvas_.BeginDic();
    Line("/Type/Annot");
    Line("/Subtype/Widget");
    Line("/Rect[" + TPdfCanvas::PdfFloatToStr(canvas_.UnitToPoint(x)) + " " +
         TPdfCanvas::PdfFloatToStr(canvas_.YToPoint(y)) + " " +
         TPdfCanvas::PdfFloatToStr(canvas_.UnitToPoint(x + width)) + " " +
         TPdfCanvas::PdfFloatToStr(canvas_.YToPoint(y + height)) + "]");
    Line("/MK " + TPdfCanvas::Ref(appearanceObject_));
  }
  writtenObject_ = objectNumber_;
  // Hidden is 2 and print is 4: a visible, printable field gets 4, an invisible one that does not
  // print gets 2, and a visible one that does not print has no /F at all.
  const int annotationFlags = (BoolProp(fpVisible) ? 0 : 2) + (BoolProp(fpCanPrint) ? 4 : 0);
  if (annotationFlags != 0) Line("/F " + std::to_string(annotationFlags));
  // A radio button goes by the name of its group, which it reaches through /Parent.
  if (!group_) {
    Line("/T " + Text(name_));
    if (!Tooltip.empty()) Line("/TU " + Text(Tooltip));
  }
  const int borderWidth = IntProp(fpBorderWidth);
  std::string border = "/W 0";
  if (borderWidth != 0) {
    const int style = IntProp(fpBorderStyle);
    // A width of 1 is PDF's default and is left out. Width 3 with style 1 gives "/W 3 /S/D"; a
    // style number outside 0 to 4 is written as solid.
    border = (borderWidth != 1 ? "/W " + std::to_string(borderWidth) + " " : std::string()) +
             "/S/" + std::string(1, "SDBIU"[style >= 0 && style < 5 ? style : 0]);
  }
  Line("/BS <<" + border + ">>");
  Line("/DA " + Text(defaultAppearance_));
  // The object numbers come from TPdfAction::Write, which must have run for each action.
  if (!actions_.empty()) {
    Line("/AA<<");
    for (const TPdfAction& action : actions_)
      Line(std::string("/") + TPdfAction::TriggerKey(action.Event) + " " +
           TPdfCanvas::Ref(action.ObjectNumber));
    Line(">>");
  }
  CompleteAnnotationDictionary();
  if (fieldFlags_ != 0) Line("/Ff " + std::to_string(fieldFlags_));
  canvas_.EndDic();
}

// ---------------------------------------------------------------------------
// The kinds

void TPushButtonField::CompleteAppearanceDictionary() { Line("/CA " + Text(Caption)); }

// The height follows the current font: one line of text and 0.4 cm around it.
int TPushButtonField::DefaultHeight() { return CmToUnit(0.4) + canvas_.TextHeight("A"); }

void TPushButtonField::CompleteAnnotationDictionary() {
  Line("/FT/Btn");
  // Field flag 17 tells a push button from a check box, which has the same /FT.
  AddFieldFlags(65536);
}

TCustomEditBoxField::TCustomEditBoxField(TPdfCanvas& canvas, std::string name)
    : TPdfField(canvas, std::move(name)) {
  // The default of an edit box is its text; empty means no value is written.
  SetProp(fpDefault, std::string());
}

void TCustomEditBoxField::CompleteAnnotationDictionary() {
  Line("/FT/Tx");
  const std::string value = StrProp(fpDefault);
  if (!value.empty()) {
    // /V is the value shown at first and /DV the one a form reset goes back to.
    Line("/V " + Text(value));
    Line("/DV " + Text(value));
  }
  // Alignment 1 is right (quadding 2), 2 centre (quadding 1).
  const int alignment = IntProp(fpAlignment);
  if (alignment == 1) Line("/Q 2");
  if (alignment == 2) Line("/Q 1");
  if (IntProp(fpMaxLength) > 0) Line("/MaxLen " + std::to_string(IntProp(fpMaxLength)));
  // Field flag 14 makes the reader hide what is typed.
  if (BoolProp(fpPassword)) AddFieldFlags(8192);
}

// Edit, memo, list and combo boxes show their caption above them.
void TCustomEditBoxField::WriteLabel(int x, int y, int /*width*/) {
  if (Caption.empty() || !BoolProp(fpVisible)) return;
  const int top = y - canvas_.TextHeight("A");
  // A field so near the top of the page that the caption would start above it gets no caption.
  if (top >= 0) WriteCaptionAt(x, top, true);
}

int TCustomEditBoxField::DefaultHeight() { return CmToUnit(0.3) + canvas_.TextHeight("A"); }

void TMemoBoxField::CompleteAnnotationDictionary() {
  TCustomEditBoxField::CompleteAnnotationDictionary();
  // Field flag 13 allows several lines; all the rest is as for an edit box.
  AddFieldFlags(4096);
}

TCustomChoiceBoxField::TCustomChoiceBoxField(TPdfCanvas& canvas, std::string name)
    : TPdfField(canvas, std::move(name)) {
  // The default is the index of an item, counted from 0; -1 means none is chosen.
  SetProp(fpDefault, -1);
}

void TCustomChoiceBoxField::CompleteAnnotationDictionary() {
  std::vector<std::string> items;
  const std::string all = StrProp(fpItems);
  // Splits at each bar and keeps empty items: "a|b|" gives "a", "b" and an empty one, because the
  // loop still runs when `start` equals the size. An empty text gives no items.
  for (std::size_t start = 0; !all.empty() && start <= all.size();) {
    const std::size_t bar = std::min(all.find('|', start), all.size());
    items.push_back(all.substr(start, bar - start));
    start = bar + 1;
  }
  Line("/FT/Ch");
  const int chosen = IntProp(fpDefault);
  // An index outside the list leaves the field without a value.
  if (chosen >= 0 && chosen < static_cast<int>(items.size())) {
    Line("/V " + Text(items[static_cast<std::size_t>(chosen)]));
    Line("/DV " + Text(items[static_cast<std::size_t>(chosen)]));
  }
  std::string options = "/Opt [";
  for (const std::string& item : items) options += Text(item);
  Line(options + "]");
}

void TCustomChoiceBoxField::WriteLabel(int x, int y, int /*width*/) {
  if (Caption.empty() || !BoolProp(fpVisible)) return;
  const int top = y - canvas_.TextHeight("A");
  // Unlike the edit boxes, the list and combo boxes draw the caption in the current canvas font.
  if (top >= 0) WriteCaptionAt(x, top, false);
}

int TComboBoxField::DefaultHeight() { return CmToUnit(0.3) + canvas_.TextHeight("A"); }

void TComboBoxField::CompleteAnnotationDictionary() {
  TCustomChoiceBoxField::CompleteAnnotationDictionary();
  AddFieldFlags(131072);
  // Flag 18 turns the list into a drop-down; flag 19 lets the user type a text that is not in it,
  // and has a meaning only together with 18.
  if (BoolProp(fpAllowOutOfList)) AddFieldFlags(262144);
}

TCheckBoxField::TCheckBoxField(TPdfCanvas& canvas, std::string name)
    : TPdfField(canvas, std::move(name)) {
  SetProp(fpDefault, false);
}

void TCheckBoxField::CompleteAppearanceDictionary() {
  // The character that marks the box when it is on.
  Line("/CA " + Text(StrProp(fpCheckMark).substr(0, 1)));
}

void TCheckBoxField::CompleteAnnotationDictionary() {
  Line("/FT/Btn");
  // The same name must stand in /V, /DV and /AS, and "Yes" must match the state listed under /AP;
  // "Off" is PDF's fixed name for the unmarked state.
  const char* state = BoolProp(fpDefault) ? "Yes" : "Off";
  Line(std::string("/V /") + state);
  Line(std::string("/DV /") + state);
  Line("/AP << /N << /Yes /null >> >>");
  // Readers want the state shown beside an appearance dictionary of states.
  Line(std::string("/AS /") + state);
}

// Check boxes and radio buttons show their caption to their right.
void TCheckBoxField::WriteLabel(int x, int y, int width) {
  // The caption starts 0.2 cm to the right of the box and level with its top.
  if (!Caption.empty() && BoolProp(fpVisible)) WriteCaptionAt(x + width + CmToUnit(0.2), y, true);
}

// Taken from a text width, so that the box grows with the font.
int TCheckBoxField::DefaultHeight() { return canvas_.TextWidth("aa"); }

void TRadioButtonField::WriteLabel(int x, int y, int width) {
  if (!Caption.empty() && BoolProp(fpVisible)) WriteCaptionAt(x + width + CmToUnit(0.2), y, true);
}

int TRadioButtonField::DefaultHeight() { return canvas_.TextWidth("aa"); }

TRadioButtonField::TRadioButtonField(TPdfCanvas& canvas, std::string name, TRadioGroupField& group)
    : TPdfField(canvas, std::move(name)) {
  // The button keeps the address of its group, and the group keeps that of the button, so both
  // must live until the group has been written.
  group_ = &group;
  SetProp(fpDefault, false);
}

void TRadioButtonField::Write(int x, int y, int width, int height) {
  // Registering comes first because the first button makes the group reserve the numbers that the
  // button refers to while it is written.
  group_->RegisterButton(*this);
  TPdfField::Write(x, y, width, height);
}

void TRadioButtonField::CompleteAnnotationDictionary() {
  // The caption is also the name of the button's "on" state. The group writes the same encoded
  // name as its value, so the buttons of a group need different captions to be told apart.
  Line("/AP << /N << /" + TPdfCanvas::EncodeName(Caption) + " /null >> >>");
  Line("/AS /" + (BoolProp(fpDefault) ? TPdfCanvas::EncodeName(Caption) : std::string("Off")));
  Line("/Parent " + TPdfCanvas::Ref(group_->ObjectNumber()));
}

// ---------------------------------------------------------------------------
// TRadioGroupField

void TRadioGroupField::RegisterButton(TRadioButtonField& button) {
  // The numbers are reserved once, with the first button; the nonzero object number is also what
  // later marks the group as reserved in Write.
  if (buttons_.empty()) {
    objectNumber_ = canvas_.ReserveObject();
    appearanceObject_ = canvas_.ReserveObject();
  }
  buttons_.push_back(&button);
  // The group's background is the one its buttons were drawn with.
  savedBrush_ = canvas_.GetBrush();
}

void TRadioGroupField::Write(int x, int y, int width, int height) {
  // The group is written last, when its buttons are known; fewer than two are refused.
  if (buttons_.size() < 2)
    canvas_.Box().RaiseError("Radio groups must be defined after their radio buttons", name_);
  // Set before the base method runs, because WriteAppearance takes the background colour from the
  // canvas brush.
  canvas_.GetBrush() = savedBrush_;
  TPdfField::Write(x, y, width, height);
}

void TRadioGroupField::CompleteAppearanceDictionary() { Line("/CA " + Text("l")); }

void TRadioGroupField::CompleteAnnotationDictionary() {
  std::string value;
  // When several buttons are on by default, the last one registered gives the value.
  for (const TRadioButtonField* button : buttons_)
    if (button->BoolProp(fpDefault)) value = TPdfCanvas::EncodeName(button->Caption);
  Line("/FT/Btn");
  if (!value.empty()) {
    Line("/V /" + value);
    Line("/DV /" + value);
  }
  Line("/Kids [");
  // The object numbers exist because each button has been written by now.
  for (const TRadioButtonField* button : buttons_) Line(TPdfCanvas::Ref(button->ObjectNumber()));
  Line("]");
  // Field flag 16 makes the buttons radio buttons, of which one at a time is on.
  AddFieldFlags(32768);
}

}  // namespace qy
