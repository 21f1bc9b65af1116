// The report a report formula runs in, as the formula language reads it: the
// report's parameters (the query parameters of its data) and the component's
// common parameters as data objects, the report's document, and the row and
// database of its data. Everything is looked up through the device at each
// reading, so a formula follows the report its device runs (a sub-report's
// while the sub-report prints).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "env/formula/data_object.h"

namespace qy {

class TDataParams;
class TReportDevice;

class TDeviceFormulaReport final : public TFormulaReport {
 public:
  explicit TDeviceFormulaReport(TReportDevice& device);
  ~TDeviceFormulaReport() override;
  TDeviceFormulaReport(const TDeviceFormulaReport&) = delete;
  TDeviceFormulaReport& operator=(const TDeviceFormulaReport&) = delete;

  TDataObject* FindParam(const std::string& name) override;
  TDataObject* FindCommonParam(const std::string& name) override;
  TDataObject* ParamByName(const std::string& name) override;
  // The report's parameters, those that report formulas defined for the run
  // left out; then, with `withCommon`, the common ones.
  std::vector<TDataObject*> Params(bool withCommon) override;
  bool LiveView() const override;
  std::string ReportLanguage() const override;
  const TFormulaDocument* Document() const override;
  std::optional<std::int32_t> DataRowIndex() const override;
  std::string DatabaseName() const override;

 private:
  // The report's parameter list; none when the report has no data engine.
  TDataParams* ReportParams() const;
  TDataParams& CommonParams() const;
  // The one data object of a parameter of `list`, made when first asked.
  TDataObject* ParamObject(TDataParams& list, const std::string& name);

  TReportDevice& device_;
  std::vector<std::unique_ptr<TDataObject>> params_;
  std::unique_ptr<TFormulaDocument> document_;
};

}  // namespace qy
