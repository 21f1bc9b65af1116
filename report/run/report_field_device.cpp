// The run device's services to the report fields: the page and block state
// they lay out with, the run's values, the current row's data, formulas
// evaluated in the field's block, and where the files their values name are
// read from.
#include <filesystem>

#include "env/data_params.h"
#include "env/environment.h"
#include "env/formula/segment.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "report/model/float_block.h"
#include "report/model/report_field.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"
#include "report/run/report_formula.h"

namespace qy {
namespace {

// The value of an evaluated formula's first segment, in the segment's type.
TValue FieldFormulaResult(TSegment& result) {
  switch (result.Type) {
    case dtBoolean: return TValue::Boolean(result.GetAsBoolean());
    case dtDateTime: return TValue::DateTime(static_cast<TDateTime>(result.GetAsFloat()));
    case dtInteger:
    case dtFloat: return TValue::Float(result.GetAsFloat());
    default: return TValue::Text(result.GetAsString());
  }
}

}  // namespace

std::int32_t TReportDevice::FieldMaxCurrentPy() const {
  // Placing the page-skip block to find the lowest row moves only that block.
  return const_cast<TReportDevice*>(this)->MaxCurrentPy();
}

std::int32_t TReportDevice::PageTopMargin() const { return document_ ? document_->TopMarginPx() : 0; }

TFieldBlockFlow TReportDevice::BlockFlow(const TReportBlock& block) const {
  TFieldBlockFlow flow;
  if (const auto* floating = dynamic_cast<const TFloatBlock*>(&block)) {
    flow.Floating = floating->Floating();
    flow.Upstream = floating->Upstream();
    flow.FitFieldsToBlock = floating->FitFieldsToBlock;
    flow.BottomSpacing = floating->BottomSpacing;
    flow.FreeSpaceAfter = floating->FreeSpaceAfter;
  }
  return flow;
}

const TFormatSettings& TReportDevice::UserFormat() const {
  if (!userFormat_) userFormat_ = EnvironmentFormats();
  return *userFormat_;
}

std::string TReportDevice::LanguageText(std::uint16_t number) const { return LangStr(number); }

std::optional<TValue> TReportDevice::DataValue(const TReportField& field) {
  if (field.SourceKind() != srData || field.DbFieldName.empty() || !Data || !Data->Active()) return std::nullopt;
  return Data->FindFieldValue(DataFieldName(field));
}

TValue TReportDevice::EvaluateFormula(TReportField& field, const std::string& script) {
  if (script.empty() || script.front() != '(' || !LoadedReport) return TValue::Text(script);
  TQyFormula& formula = LoadedReport->Formula(&field.Block(), script);
  formula.Evaluate();
  try {
    TValue value = FieldFormulaResult(formula.GetSegments(0));
    formula.DisableCircRef();
    return value;
  } catch (...) {
    formula.DisableCircRef();
    throw;
  }
}

std::string TReportDevice::ExpandPortableFileName(const std::string& name,
                                                  const std::string& defaultExtension) const {
  if (Process().Env) return Environment().ExpandPortableFileName(name, report_.ReportDir, defaultExtension);
  if (std::filesystem::path(name).has_extension()) return name;
  return name + defaultExtension;
}

TFieldFileRules TReportDevice::FileRules() const {
  TFieldFileRules rules;
  rules.Confined = !Process().qyWebsiteRootPath.empty();
  const std::string folder = std::filesystem::path(report_.QualifiedReportName()).parent_path().string();
  if (!folder.empty()) rules.Folders.push_back(folder);
  return rules;
}

std::shared_ptr<const Picture> TReportDevice::Display(const std::string& displayer, std::int32_t, std::int32_t,
                                                      const std::string&, const std::string&, TDataType) {
  // No displayer library is installed with the suite.
  RaiseError(Msg::DisplayerNotFound, displayer);
}

}  // namespace qy
