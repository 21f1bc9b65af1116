// A report formula: the formula language bound to a report. Names resolve
// first to the fields of the formula's block, then to the data fields of the
// rows the report prints; their values are read typed. Parameters are the
// report's, then the component's common ones, then the global ones.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "env/formula/custom_formula.h"
#include "report/run/formula_report.h"

namespace qy {

class TDataParam;
class TReportLookup;
class TReportBlock;
class TReportDevice;

class TQyFormula final : public TCustomFormula {
 public:
  // `block` may be none (a formula of the document): then only data fields resolve.
  TQyFormula(const TReportBlock* block, TReportDevice& device);
  ~TQyFormula() override;

  const TReportBlock* Block;
  // The fields and data fields the formula names, each once.
  std::vector<TDataObject*> DataObjects;

  TReportDevice& Device() const { return device_; }
  // The common parameter of that name, made with that type for the run when
  // the component has none (1226 when the name is a report or global
  // parameter's).
  TDataParam& FindOrCreateCommonParam(const std::string& name, TDataType type);

  // The dataset of the formula's SqlLookUp calls, made on first use.
  TReportLookup& Lookup();

  void Evaluate() override;
  TDataObject* FindField(const std::string& name, TDataType& type, std::string& realName) override;
  void DisplayFields(std::uint8_t kind, TFormulaList& list, bool descriptive) override;
  // A confined run reads in the report's folders only (ConfineFieldFile).
  std::string ReadableFile(const std::string& name) const override;

 private:
  TReportDevice& device_;
  TDeviceFormulaReport report_;                     // the parameters, document and data it reads
  std::unique_ptr<const TFunctionList> functions_;  // built-in and report functions
  std::unique_ptr<TReportLookup> lookup_;
  std::map<std::string, std::unique_ptr<TDataObject>> objects_;  // by upper-cased name
};

}  // namespace qy
