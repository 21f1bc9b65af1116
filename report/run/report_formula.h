// A report formula: the formula language bound to a report. Names resolve
// first to the fields of the formula's block, then to the data fields of the
// rows the report prints; their values are read typed.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "env/formula/custom_formula.h"

namespace qy {

class TReportBlock;
class TReportDevice;

class TQyFormula final : public TCustomFormula {
 public:
  // `block` may be none (a formula of the document): then only data fields resolve.
  TQyFormula(const TReportBlock* block, TReportDevice& device);

  const TReportBlock* Block;
  // The fields and data fields the formula names, each once.
  std::vector<TDataObject*> DataObjects;

  void Evaluate() override;
  TDataObject* FindField(const std::string& name, TDataType& type, std::string& realName) override;
  void DisplayFields(std::uint8_t kind, TFormulaList& list, bool descriptive) override;

 private:
  TReportDevice& device_;
  std::map<std::string, std::unique_ptr<TDataObject>> objects_;  // by upper-cased name
};

}  // namespace qy
