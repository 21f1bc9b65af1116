// The data objects a formula knows by itself: query parameters of its
// report and global parameters of the environment.
#include "env/environment.h"
#include "env/formula/custom_formula.h"
#include "lib/conversions.h"
#include "lib/msgbox.h"
#include "lib/process_state.h"

namespace qy {

namespace {

// Dates count as numbers here, so DataObjectAsFloat accepts a dtDateTime object. Booleans and
// texts are refused.
bool IsNumericParamType(TDataType t) { return t == dtInteger || t == dtFloat || t == dtDateTime; }

// A global parameter of the environment as a formula reads it.
class TGlobalParamObject : public TDataObject {
 public:
  explicit TGlobalParamObject(const TGlobalParam& param) : param_(param) {}
  TDataType DataType() const override { return param_.DataType; }
  TValue Value() const override {
    // The null test comes before the typed getters, so a null parameter yields a null that still
    // carries its data type.
    if (param_.IsNull()) return TValue::Null(param_.DataType);
    switch (param_.DataType) {
      case dtInteger: return TValue::Integer(param_.GetAsInteger());
      case dtFloat: return TValue::Float(param_.GetAsFloat());
      case dtDateTime: return TValue::DateTime(param_.GetAsDateTime());
      case dtBoolean: return TValue::Boolean(param_.GetAsBoolean());
      // Every type without a case of its own is read as text, dtUnknown included.
      default: return TValue::Text(param_.GetAsString());
    }
  }
  bool IsNull() const override { return param_.IsNull(); }
  std::string Name() const override { return param_.Name(); }
  std::string Description() const override { return param_.GetDescription(); }
  bool IsParameter() const override { return true; }

 private:
  // Held by reference, not copied: each call reads the parameter as it is at that moment, and the
  // parameter must outlive this object.
  const TGlobalParam& param_;
};

// Gives nullptr without an environment as well as for a name it does not know, so callers need a
// single test.
TGlobalParam* EnvironmentGlobalParam(const std::string& name) {
  return Process().Env ? Process().Env->FindGlobalParam(name) : nullptr;
}

}  // namespace

// ----- Data objects -----

bool TCustomFormula::DataObjectAsBoolean(TDataObject& obj) {
  // The type must match exactly, as nothing is converted: an integer object raises the mismatch
  // error instead of being read as true or false.
  if (obj.DataType() != dtBoolean) RaiseError(Msg::FormulaTypeMismatch, obj.Name());
  return obj.Value().AsBoolean();
}

long double TCustomFormula::DataObjectAsFloat(TDataObject& obj) {
  if (!IsNumericParamType(obj.DataType())) RaiseError(Msg::FormulaTypeMismatch, obj.Name());
  return obj.Value().AsFloat();
}

std::string TCustomFormula::DataObjectAsString(TDataObject& obj) {
  if (obj.DataType() != dtString) RaiseError(Msg::FormulaTypeMismatch, obj.Name());
  return obj.Value().AsText();
}

bool TCustomFormula::DataObjectIsNull(TDataObject& obj) { return obj.IsNull(); }

TDataObject* TCustomFormula::FindField(const std::string& name, TDataType& type,
                                       std::string& realName) {
  // A formula without a field source simply has no fields. The caller sees the same nullptr as for
  // an unknown name.
  return Fields ? Fields->FindDataObject(name, type, realName) : nullptr;
}

std::string TCustomFormula::DataObjectDescription(TDataObject& obj) {
  const std::string description = obj.Description();
  return description.empty() ? DataObjectName(obj) : description;
}

std::string TCustomFormula::DataObjectName(TDataObject& obj) { return obj.Name(); }

std::string TCustomFormula::DataObjectNewName(TDataObject& obj) { return obj.NewName(); }

void TCustomFormula::DisplayFields(std::uint8_t, TFormulaList&, bool) {}

// ----- Parameters -----

void TCustomFormula::DisplayParams(std::uint8_t kind, TFormulaList& list, bool descriptive) {
  // Kind 1 lists the report's parameters and kind 2 the environment's. Any other kind, or a
  // missing report or environment, leaves the list as it was.
  if (kind == 1 && Report) {
    for (TDataObject* param : Report->Params(true)) {
      const std::string description = param->Description();
      // Each entry pairs the text to show with the real name. An empty description falls back to
      // the name, so no entry is shown blank for lack of one.
      list.push_back(
          {descriptive && !description.empty() ? description : param->Name(), param->Name()});
    }
  } else if (kind == 2 && Process().Env) {
    for (int i = 0; i < Process().Env->GlobalParamCount(); ++i) {
      const TGlobalParam& param = *Process().Env->GetGlobalParams(i);
      list.push_back({param.Identifier(descriptive), param.Name()});
    }
  }
}

TDataObject* TCustomFormula::FindLocalParam(const std::string& name, TDataType& type) {
  TDataObject* param = Report ? Report->FindParam(name) : nullptr;
  // A parameter whose type is still unknown counts as not found, and `type` is then left
  // untouched.
  if (!param || param->DataType() == dtUnknown) return nullptr;
  type = param->DataType();
  return param;
}

TDataObject* TCustomFormula::FindCommonParam(const std::string& name, TDataType& type) {
  TDataObject* param = Report ? Report->FindCommonParam(name) : nullptr;
  if (!param || param->DataType() == dtUnknown) return nullptr;
  type = param->DataType();
  return param;
}

TDataObject* TCustomFormula::FindGlobalParam(const std::string& name, TDataType& type,
                                             std::unique_ptr<TDataObject>& holder) {
  const TGlobalParam* param = EnvironmentGlobalParam(name);
  if (!param) return nullptr;
  // The environment's parameter is wrapped to be used as a TDataObject. The caller's holder owns
  // the wrapper, so the returned pointer is valid only until the holder is reset or destroyed.
  holder = std::make_unique<TGlobalParamObject>(*param);
  type = param->DataType;
  return holder.get();
}

TValue TCustomFormula::ParamValue(const std::string& name) {
  // The report is required even for a global parameter, because the search always starts there.
  if (!Report) RaiseError(Msg::UnknownParameter, name);
  TDataObject* param = Report->FindParam(name);
  // The first match wins: the report's own parameter, then a common one, then a global one. A
  // report parameter therefore hides a global parameter of the same name.
  if (!param) param = Report->FindCommonParam(name);
  if (param) return param->Value();
  if (const TGlobalParam* global = EnvironmentGlobalParam(name))
    return TGlobalParamObject(*global).Value();
  // Reached when all three searches failed. The warning is left out in live view; otherwise it is
  // given whether or not ParamByName returned an object. Without an object the result is a default
  // TValue.
  param = Report->ParamByName(name);
  if (!Report->LiveView()) MsgWarning(Msg::UnknownParameter, name);
  return param ? param->Value() : TValue();
}

bool TCustomFormula::ParamAsBoolean(const std::string& name) {
  const TValue v = ParamValue(name);
  if (const std::string* text = v.TextPtr()) return QyStrToBool(*text, true, false);
  return v.AsBoolean();
}

long double TCustomFormula::ParamAsFloat(const std::string& name) {
  const TValue v = ParamValue(name);
  // An empty text counts as 0 and never reaches the number parser. Values that are not text use
  // their own conversion.
  if (const std::string* text = v.TextPtr()) return text->empty() ? 0 : QyStrToFloat(*text, true);
  return v.AsFloat();
}

std::string TCustomFormula::ParamAsString(const std::string& name,
                                          const TFormatSettings* settings) {
  const TValue v = ParamValue(name);
  // Text is returned unchanged; format settings matter only for the other types. ParamValuesOf
  // relies on this to show booleans in its own words.
  if (const std::string* text = v.TextPtr()) return *text;
  return v.Format(settings ? *settings : FormatSettings());
}

std::string TCustomFormula::ParamDescription(const std::string& name) {
  TDataObject* param = Report ? Report->FindParam(name) : nullptr;
  if (param) {
    const std::string description = param->Description();
    return description.empty() ? param->Name() : description;
  }
  if (Report && (param = Report->FindCommonParam(name))) return param->Description();
  if (const TGlobalParam* global = EnvironmentGlobalParam(name)) return global->GetDescription();
  // In live view an unknown name gives an empty description, while elsewhere it raises the error
  // below.
  if (Report && Report->LiveView()) return {};
  RaiseError(Msg::UnknownParameter, name);
}

}  // namespace qy
