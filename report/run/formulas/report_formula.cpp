/*
 * Connects the formula language to a running report: it resolves field names, creates common
 * parameters and evaluates the script texts of blocks. A name is looked for in the formula's
 * block, then in the rows being printed, then by the base formula class. The data objects found
 * are kept in objects_ for reuse, while DataObjects lists those the current analysis refers to. At
 * the end, the device's Evaluate methods decide whether a script is a formula or plain text and
 * pass formulas to the loaded report.
 */
#include "report/run/report_formula.h"

#include <algorithm>
#include <optional>

#include "env/data_params.h"
#include "env/environment.h"
#include "env/formula/function_list.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/strings.h"
#include "report/model/field_files.h"
#include "report/model/report_field.h"
#include "report/model/report_field_kinds.h"
#include "report/run/device_report.h"
#include "report/run/formulas/report_functions.h"
#include "report/run/formulas/report_queries.h"
#include "report/run/quillory.h"
#include "report/run/report_device.h"

namespace qy {

namespace {

// A field of the formula's block. Numbers, dates and yes/no values are read
// typed: the field's text is in the user's format (a decimal comma, a date
// in the user's order), which the internal format does not read back.
class TReportFieldObject final : public TDataObject {
 public:
  // Keeps a reference, so the field must outlive the formula's data objects.
  explicit TReportFieldObject(const TReportField& field) : field_(field) {}
  TDataType DataType() const override { return field_.GetDataType(); }
  TValue Value() const override {
    if (const auto typed = TypedValue()) return *typed;
    const std::string text = field_.GetAsString();
    // Empty text means null except for a string field, where it is an ordinary value.
    if (text.empty() && DataType() != dtString) return TValue::Null(DataType());
    return TValue::FromInternal(text, DataType());
  }
  std::string Name() const override { return field_.Name(); }

 private:
  std::optional<TValue> TypedValue() const {
    // Null is tested before the value is read, here and for numbers, so an empty field does not
    // pass for false or 0.
    if (const auto* flag = dynamic_cast<const TReportBooleanField*>(&field_))
      return flag->GetIsNull() ? TValue::Null(dtBoolean) : TValue::Boolean(flag->GetAsBoolean());
    const auto* number = dynamic_cast<const TReportNumField*>(&field_);
    if (!number) return std::nullopt;
    if (number->GetIsNull()) return TValue::Null(DataType());
    // Date-time fields are reached through the number class, so they must be singled out before
    // the float return below, or a date would come back as a plain number.
    if (const auto* date = dynamic_cast<const TReportDateTimeField*>(number))
      return TValue::DateTime(date->GetAsDateTime());
    return TValue::Float(number->GetAsFloat());
  }

  const TReportField& field_;
};

// A data field of the rows the report prints, read in the values shown.
class TCursorFieldObject final : public TDataObject {
 public:
  TCursorFieldObject(TReportDevice& device, std::string name, TDataType type)
      : device_(device), name_(std::move(name)), type_(type) {}
  TDataType DataType() const override { return type_; }
  TValue Value() const override {
    // The value is fetched by name at each reading and so follows the current row; only the type
    // was fixed at creation.
    return device_.Data ? device_.Data->FieldValue(name_) : TValue::Null(type_);
  }
  std::string Name() const override { return name_; }

 private:
  TReportDevice& device_;
  std::string name_;
  TDataType type_;
};

}  // namespace

TQyFormula::TQyFormula(const TReportBlock* block, TReportDevice& device)
    : Block(block), device_(device), report_(device) {
  Report = &report_;
  Settings = &device.UserFormat();
  // The inherited list must be read before FunctionList is redirected on the next line. The
  // extended list belongs to functions_, which has to live as long as the formula uses it.
  functions_ = ReportFunctionList(*FunctionList);
  FunctionList = functions_.get();
}

TQyFormula::~TQyFormula() = default;

TReportLookup& TQyFormula::Lookup() {
  // One lookup per formula, made on first use, so its open connection and last result carry over
  // between calls.
  if (!lookup_) lookup_ = std::make_unique<TReportLookup>();
  return *lookup_;
}

TDataParam& TQyFormula::FindOrCreateCommonParam(const std::string& name, TDataType type) {
  TDataParams& common = device_.Report().CommonParams();
  // An existing common parameter is returned as it is, even when its type differs from the one
  // asked for.
  if (TDataParam* param = common.FindParam(name)) return *param;
  // A new common parameter may not share its name with a report parameter or a global one.
  if (report_.FindParam(name) || (Process().Env && Process().Env->FindGlobalParam(name)))
    RaiseError(Msg::LocalParamRedefinition, name);
  // Made for the run: never saved, never asked for.
  return *new TDataParam(name, type, &common, dpTemp);
}

std::string TQyFormula::ReadableFile(const std::string& name) const {
  // The name is checked as given; unlike WriteTextFile, no report folder is put in front.
  return ConfineFieldFile(name, name, device_.FileRules());
}

void TQyFormula::Evaluate() {
  // A new analysis fills the list again through FindField. The objects themselves stay in
  // objects_, so earlier ones are found and reused.
  if (!Analysed()) DataObjects.clear();
  TCustomFormula::Evaluate();
}

TDataObject* TQyFormula::FindField(const std::string& name, TDataType& type,
                                   std::string& realName) {
  // Upper-casing the key makes "Total" and "TOTAL" share one object.
  const std::string key = AsciiUpperCase(name);
  auto it = objects_.find(key);
  if (it == objects_.end()) {
    std::unique_ptr<TDataObject> object;
    if (Block)
      if (const auto* field = dynamic_cast<const TReportField*>(Block->FindField(name)))
        object = std::make_unique<TReportFieldObject>(*field);
    // Reached when the block has no report field of that name, so a block's field hides a data
    // field with the same name.
    if (!object && device_.Data)
      if (const auto dataType = device_.Data->FieldType(name))
        object = std::make_unique<TCursorFieldObject>(device_, name, *dataType);
    // What the base class finds is not entered in objects_, so it is asked again each time.
    if (!object) return TCustomFormula::FindField(name, type, realName);
    it = objects_.emplace(key, std::move(object)).first;
  }
  TDataObject* object = it->second.get();
  type = object->DataType();
  realName = object->Name();
  // A cached object must be listed again after Evaluate has cleared the list, but only once
  // however often the formula names it.
  if (std::find(DataObjects.begin(), DataObjects.end(), object) == DataObjects.end())
    DataObjects.push_back(object);
  return object;
}

void TQyFormula::DisplayFields(std::uint8_t kind, TFormulaList& list, bool) {
  if (kind != 2 || !Block) return;
  for (int i = 0; i < Block->FieldCount(); ++i) {
    const auto* field = dynamic_cast<const TReportField*>(&Block->Fields(i));
    if (!field) continue;
    // A field is left out when its data field is already listed: with DbFieldName "city" and an
    // entry "CITY", nothing is added. A field without a DbFieldName is always added.
    const bool shown = std::any_of(list.begin(), list.end(), [&](const TFormulaListEntry& e) {
      return !field->DbFieldName.empty() &&
             AsciiUpperCase(e.Name) == AsciiUpperCase(field->DbFieldName);
    });
    if (!shown) list.push_back({field->Name(), field->Name()});
  }
}

}  // namespace qy

// ----- The device's formulas: script texts of the blocks ----------------------------

namespace qy {

namespace {

// Only the very first character counts: "(1+2)" is a formula, while " (1+2)" with a leading blank
// is plain text.
bool IsFormulaScript(const std::string& script) { return !script.empty() && script.front() == '('; }

}  // namespace

std::string TReportDevice::EvaluateText(const TReportBlock& block, const std::string& script) {
  // Without a loaded report even a formula comes back as its own text.
  if (!IsFormulaScript(script) || !LoadedReport) return script;
  return LoadedReport->Formula(&block, script).AsString();
}

long double TReportDevice::EvaluateNumber(const TReportBlock& block, const std::string& script) {
  // Plain text that does not read as a number gives 0.
  if (!IsFormulaScript(script) || !LoadedReport) return TryQyStrToFloat(script).value_or(0);
  return LoadedReport->Formula(&block, script).AsFloat();
}

bool TReportDevice::EvaluateBoolean(const TReportBlock& block, const std::string& script) {
  // An empty script is true, but text that does not read as a yes/no value is false.
  if (script.empty()) return true;
  if (!IsFormulaScript(script) || !LoadedReport) return TryQyStrToBool(script).value_or(false);
  return LoadedReport->Formula(&block, script).AsBoolean();
}

void TReportDevice::ExecFormula(const TReportBlock& block, const std::string& script) {
  // Plain text is ignored here, as there is nothing to execute.
  if (IsFormulaScript(script) && LoadedReport) LoadedReport->Formula(&block, script).Exec();
}

}  // namespace qy
