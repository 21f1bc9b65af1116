#include "env/data_params.h"

#include <algorithm>
#include <optional>

#include "connectors/framework/line_lists.h"
#include "env/data_engine_link.h"
#include "env/environment.h"
#include "env/global_params.h"
#include "env/real_dataset.h"
#include "lib/conversions.h"
#include "lib/language.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "lib/script.h"

namespace qy {

namespace {

constexpr std::array<std::string_view, 7> kDataTypeNames = {
    "String", "Integer", "Float", "DateTime", "Boolean", "Memo", "Image"};

// The text of an "Entry" value as the script holds it. The reader takes a
// segment that begins with a double quote to the end of the line without
// its first and last characters, then undoes one level of quoting with
// doubled inner quotes; so a value that itself begins with a double quote
// must be quoted twice over, or it would come back without its own quotes.
std::string EntryValueSegment(const std::string& value) {
  if (!value.empty() && value.front() == '"') return "\"\"" + Replace("\"", "\"\"", value) + "\"\"";
  const std::string p = ProtectedString(value, "\"", false);
  // A quoted segment is read back undoubled only when it began with a quote.
  return p == value ? value : "\"" + value + "\"";
}

}  // namespace

std::string DataTypeName(TDataType type) {
  return type < kDataTypeNames.size() ? std::string(kDataTypeNames[type]) : std::string("None");
}

TLangManager* EnvironmentLanguages() {
  return Process().Env ? &Process().Env->LangManager : nullptr;
}

TFormatSettings EnvironmentFormats() {
  return Process().Env ? Process().Env->UserFormat : TFormatSettings::French();
}

// ----------------------------------------------------------------- parameter

TDataParam::TDataParam(const std::string& name, TDataType type, TDataParams* params,
                       TDataParamStatus status)
    : Status(status), name_(name), dataType_(type), params_(params) {
  SearchGlobalParam();
  if (params_) params_->items_.push_back(this);
}

TDataParam::~TDataParam() {
  if (params_) std::erase(params_->items_, this);
}

void TDataParam::Changed() {
  if (params_) params_->ValuesChanged = true;
}

// A parameter outside any list shows its values in the internal format.
const TFormatSettings& TDataParam::Formats() const {
  return params_ ? params_->Formats : InternalFormat();
}

std::string TDataParam::ValueText() const {
  return value_.IsNull() ? std::string() : value_.AsText();
}

std::string TDataParam::GetAsString() const {
  if (global_) return global_->GetAsString();
  if (value_.IsNull()) return {};
  switch (dataType_) {
    case dtFloat: return FloatToStrGeneral(GetAsFloat(), Formats());
    case dtDateTime: return DateTimeToStr(GetAsDateTime(), Formats());
    case dtBoolean: return BoolToStr(GetAsBoolean(), Formats());
    default: return ValueText();
  }
}

std::int32_t TDataParam::GetAsInteger() const {
  if (global_) return global_->GetAsInteger();
  return value_.IsNull() ? 0 : QyStrToInt(ValueText(), true);
}

long double TDataParam::GetAsFloat() const {
  if (global_) return global_->GetAsFloat();
  if (value_.IsNull()) return 0;
  if (dataType_ == dtDateTime) return GetAsDateTime();
  return QyStrToFloat(ValueText(), true);
}

TDateTime TDataParam::GetAsDateTime() const {
  if (global_) return global_->GetAsDateTime();
  return value_.IsNull() ? 0 : QyStrToDateTime(ValueText(), true);
}

bool TDataParam::GetAsBoolean() const {
  if (global_) return global_->GetAsBoolean();
  return value_.IsNull() ? false : QyStrToBool(ValueText(), true, false);
}

bool TDataParam::GetIsNull() const { return value_.IsNull() && !global_; }

TValue TDataParam::GetValue() const {
  if (GetIsNull()) return TValue::Null(dataType_);
  switch (dataType_) {
    case dtInteger: return TValue::Integer(GetAsInteger());
    case dtFloat: return TValue::Float(GetAsFloat());
    case dtDateTime: return TValue::DateTime(GetAsDateTime());
    case dtBoolean: return TValue::Boolean(GetAsBoolean());
    case dtMemo:
    case dtImage: return TValue::Text(global_ ? global_->GetAsString() : ValueText(), dataType_);
    default: return TValue::Text(global_ ? global_->GetAsString() : ValueText());
  }
}

void TDataParam::SetAsString(const std::string& text) {
  value_ = TValue::Text(text);
  dataType_ = dtString;
  Changed();
}

void TDataParam::SetAsInteger(std::int32_t v) {
  value_ = TValue::Integer(v);
  dataType_ = dtInteger;
  Changed();
}

void TDataParam::SetAsFloat(long double v) {
  // Stored as its internal text, eight decimals at most.
  value_ = TValue::Text(QyFloatToStr(v));
  dataType_ = dtFloat;
  Changed();
}

void TDataParam::SetAsDateTime(TDateTime v) {
  value_ = TValue::Text(QyDateTimeToStr(v));
  dataType_ = dtDateTime;
  Changed();
}

void TDataParam::SetAsBoolean(bool v) {
  value_ = TValue::Boolean(v);
  dataType_ = dtBoolean;
  Changed();
}

void TDataParam::SetValue(const std::string& text) {
  if (dataType_ == dtUnknown && !text.empty()) dataType_ = FindType(text, Formats());
  switch (dataType_) {
    case dtInteger:
      value_ = TValue::Integer(text.empty() ? 0 : QyStrToInt(text, true, Formats()));
      break;
    case dtFloat: {
      long double x = 0;
      if (!text.empty()) {
        // Typed in the user's settings, or written by a program in the internal ones.
        auto v = TryNewStrToFloat(text, Formats());
        if (!v) v = TryQyStrToFloat(text);
        if (!v) RaiseError(Msg::BadNumericValue, text);
        x = *v;
      }
      value_ = TValue::Text(QyFloatToStr(x));
      break;
    }
    case dtDateTime:
      value_ = TValue::Text(QyDateTimeToStr(text.empty() ? 0 : NewStrToDateTime(text, Formats())));
      break;
    case dtBoolean: value_ = TValue::Boolean(StrToBool(text, Formats())); break;
    default: value_ = TValue::Text(text); break;
  }
  global_ = nullptr;
  Changed();
}

void TDataParam::Clear() {
  value_ = TValue();
  Changed();
}

void TDataParam::AssignValue(const TDataParam& other) {
  dataType_ = other.DataType();
  value_ = other.global_ ? TValue::Text(other.global_->GetAsString()) : other.value_;
  Changed();
}

void TDataParam::SetDataType(TDataType type) {
  dataType_ = type;
  SearchGlobalParam();
}

void TDataParam::SetName(const std::string& name) {
  name_ = name;
  SearchGlobalParam();
}

void TDataParam::SetDescription(const std::string& text) {
  if (Description.Manager()) Description.SetValue(text);
}

void TDataParam::SearchGlobalParam() {
  global_ = nullptr;
  if (!Process().Env) return;
  TGlobalParam* g = Process().Env->FindGlobalParam(name_);
  if (!g) return;
  if (dataType_ == dtUnknown) dataType_ = g->DataType;
  if (dataType_ != g->DataType) return;
  global_ = g;
  Description.Clear();
  if (Description.Manager() && !Description.Manager()->CurrentLanguage.empty())
    Description.SetValue(g->GetDescription());
  Props.clear();
}

std::string TDataParam::GetDescription() const {
  // Described in another language only: the current language shows nothing.
  if (!Description.IsNull()) return Description.Manager() ? Description.GetValue() : std::string();
  return name_;
}

std::string TDataParam::Identifier(bool withDescription) const {
  if (withDescription) {
    const std::string d = Description.Manager() ? Description.GetValue() : std::string();
    if (!d.empty()) return d;
  }
  return name_;
}

std::string TDataParam::DescriptionAndValue() const {
  const std::string language = Description.Manager() ? Description.Manager()->CurrentLanguage : "";
  std::string value;
  if (dataType_ == dtBoolean) {
    TFormatSettings fs = Formats();
    // The language's yes and no words, when a language is bound.
    if (const std::string words = LangStr(Msg::YesNoWords); !words.empty())
      fs.DefaultFormats[dtBoolean] = words;
    value = BoolToStr(GetAsBoolean(), fs);
  } else {
    value = GetAsString();
  }
  return GetDescription() + LangSeparator(language) + value;
}

std::string TDataParam::StrProp(const std::string& key, const std::string& defaultValue) const {
  const std::string v = ValueOf(Props, key);
  return v.empty() ? defaultValue : v;
}

std::int32_t TDataParam::IntProp(const std::string& key, std::int32_t defaultValue) const {
  const std::string v = ValueOf(Props, key);
  return v.empty() ? defaultValue : QyStrToInt(v, false);
}

long double TDataParam::FloatProp(const std::string& key, long double defaultValue) const {
  const std::string v = ValueOf(Props, key);
  return v.empty() ? defaultValue : QyStrToFloat(v, false);
}

bool TDataParam::BoolProp(const std::string& key, bool defaultValue) const {
  const std::string v = ValueOf(Props, key);
  return v.empty() ? defaultValue : QyStrToBool(v, false, defaultValue);
}

TParamEntryKind TDataParam::GetEntryKind() const {
  const std::string kind = ValueOf(Props, "Kind");
  for (std::size_t i = 0; i < qyParamEntryKinds.size(); ++i)
    if (!kind.empty() && SameTextAscii(kind, qyParamEntryKinds[i]))
      return static_cast<TParamEntryKind>(i);
  switch (dataType_) {
    case dtInteger: return peSpinEdit;
    case dtDateTime: return pePeriodEdit;
    case dtBoolean: return peCheck;
    default: return peEdit;
  }
}

bool TDataParam::AnalyseScriptParam(TScript& script) {
  if (SameTextAscii(script.ParamName, "Description")) {
    Description.SetTranslation(script.SegmentAsString(0), script.SegmentAsPossibleString(1));
  } else if (SameTextAscii(script.ParamName, "Entry")) {
    Props.push_back(script.SegmentAsString(0) + "=" +
                    UnProtectedString(script.SegmentAsPossibleString(1)));
  } else {
    return false;
  }
  return true;
}

void TDataParam::SaveToScript(TScript& script) const {
  const int level = script.GetLevel();
  std::vector<std::string> head = {name_};
  if (dataType_ < kDataTypeNames.size()) head.push_back(DataTypeName(dataType_));
  script.WriteStrings("Parameter", head);
  script.SetLevel(level + 1);
  script.WriteLangString("Description", Description);
  for (const auto& line : Props)
    script.WriteStrings("Entry", {NameOfLine(line), EntryValueSegment(ValueOfLine(line))});
  script.SetLevel(level);
}

// ----------------------------------------------------------------- list

TDataParams::~TDataParams() { Clear(); }

TDataParam* TDataParams::GetParam(int index) const {
  return index >= 0 && index < Count() ? items_[index] : nullptr;
}

TDataParam* TDataParams::FindParam(const std::string& name) const {
  for (TDataParam* p : items_)
    if (SameTextAscii(p->Name(), name)) return p;
  return nullptr;
}

TDataParam& TDataParams::ParamByName(const std::string& name) {
  if (TDataParam* p = FindParam(name)) return *p;
  return *new TDataParam(name, dtUnknown, this, dpUser);
}

void TDataParams::Delete(int index) { delete GetParam(index); }

void TDataParams::Clear() {
  while (!items_.empty()) delete items_.back();
}

std::string TDataParams::GetDescription() const {
  return Description.Manager() ? Description.GetValue() : std::string();
}

void TDataParams::SetDescription(const std::string& text) {
  if (Description.Manager()) Description.SetValue(text);
}

TRealDataset* TDataParams::GetDataset() const {
  if (ownerDataset_) return ownerDataset_;
  if (ownerEngine_) return ownerEngine_->FinalDataset();
  return nullptr;
}

void TDataParams::AppropriateParams(TDataParams& other) {
  if (&other == this) return;
  for (TDataParam* p : std::vector<TDataParam*>(other.items_)) {
    if (FindParam(p->Name())) continue;
    std::erase(other.items_, p);
    p->params_ = this;
    items_.push_back(p);
  }
}

// An engine's list reaches the report through the engine itself: its final
// dataset may be the memory table, which belongs to no engine and so knows
// no report.
TDataParams* TDataParams::GetCommonParams() const {
  if (ownerEngine_) return ownerEngine_->CommonParams();
  return ownerDataset_ ? ownerDataset_->GetCommonParams() : nullptr;
}

void TDataParams::UpdateFromCommonParams() {
  TDataParams* common = GetCommonParams();
  if (!common || common == this) return;
  for (TDataParam* p : items_) {
    if (p->GlobalParam()) continue;
    if (const TDataParam* c = common->FindParam(p->Name()); c && c != p) p->AssignValue(*c);
  }
}

void TDataParams::Enter(bool canCancel) {
  UpdateFromCommonParams();
  if (!Entry) return EnterMissingValues();
  Entry->Enter(*this, canCancel);
  CanCancel = true;
}

// A value left empty would reach the connector as an empty text (a filter
// on it would then let every row through): each parameter of the statement
// without one takes its "Default" entry property, else is asked for through
// the UI service. A mute run shows no prompt, so there a missing value stops
// the run. Parameters the statement does not use are left as they are.
// When every parameter is asked again (new parameter values for open data),
// those with a value are asked too, their value proposed; a mute run keeps
// them as they are.
void TDataParams::EnterMissingValues() {
  for (TDataParam* param : std::vector<TDataParam*>(items_)) {
    if (param->SqlIndex < 0) continue;
    const bool again = AskAllParams && !param->GetIsNull();
    if (!again && !param->GetIsNull()) continue;
    if (again && CurrentRun().qyMuteMode) continue;
    if (const std::string byDefault = param->StrProp("Default", ""); !again && !byDefault.empty()) {
      param->SetValue(byDefault);
      continue;
    }
    std::optional<std::string> typed;
    if (!CurrentRun().qyMuteMode)
      typed = UI().EnterValue({GetDescription(), param->Identifier(true),
                               again ? param->GetAsString() : "", 0, MessageText(Msg::OkButton),
                               MessageText(Msg::CancelButton)});
    if (!typed) RaiseError(Msg::ProcessAborted, param->Name());
    param->SetValue(*typed);
    // The report's parameter of that name says what was typed (its
    // formulas show the value the rows were read with); one it did not
    // hold is added, so that the report's next run (an export of what the
    // preview shows) reads the same rows without asking again.
    if (TDataParams* common = GetCommonParams(); common && common != this) {
      TDataParam* shared = common->FindParam(param->Name());
      if (!shared) shared = &common->ParamByName(param->Name());
      if (shared != param && !shared->GlobalParam()) shared->AssignValue(*param);
    }
  }
}

TQyPersistent* TDataParams::InitChild(TScript& script) {
  if (!SameTextAscii(script.ParamName, "Parameter")) return nullptr;
  TDataParam& p = ParamByName(script.SegmentAsString(0));
  if (script.Segments.size() > 1) {
    const std::vector<std::string> names(kDataTypeNames.begin(), kDataTypeNames.end());
    p.SetDataType(static_cast<TDataType>(script.SegmentItemIndex(1, names)));
  }
  p.Props.clear();
  return &p;
}

void TDataParams::SaveToScript(TScript& script) const {
  const int level = script.GetLevel();
  script.SetLevel(level + 1);
  for (const TDataParam* p : items_)
    if (p->Status != dpTemp) p->SaveToScript(script);
  script.SetLevel(level);
}

}  // namespace qy
