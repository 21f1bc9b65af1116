/*
 * Lets a formula read the report that a device runs: its parameters, document, language, current
 * data row and database name. Nothing about the loaded report is stored; each call goes through
 * the device again, and without a report or its data the answer is null or empty. Parameters are
 * handed out as data objects that params_ owns and reuses, so a formula can keep the pointers.
 * Those objects look up their parameter by name when read.
 */
#include "report/run/formula_report.h"

#include "env/data_params.h"
#include "env/formula/param_data_object.h"
#include "env/real_dataset.h"
#include "lib/strings.h"
#include "report/model/document.h"
#include "report/run/data/report_data.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"
#include "report/run/report_device.h"

namespace qy {

namespace {

// A parameter of a list, found again by its name at every reading: a run
// may clear and read its parameters again (a report loaded anew, a
// sub-report's data opened) while the formula keeps its data objects.
class TFormulaParamObject final : public TParamDataObject {
 public:
  // The list is held by reference and must outlive this object.
  TFormulaParamObject(TDataParams& list, std::string name)
      : TParamDataObject(std::move(name)), list_(list) {}
  // The list's address is part of the identity, so a report parameter and a common parameter of
  // the same name get separate objects. The name is compared without regard to ASCII case.
  bool Reads(const TDataParams& list, const std::string& name) const {
    return &list == &list_ && SameTextAscii(name, ParamName());
  }

 private:
  const TDataParam* Param() const override { return list_.FindParam(ParamName()); }
  TDataParams& list_;
};

// The document of the report the device runs.
class TDeviceFormulaDocument final : public TFormulaDocument {
 public:
  explicit TDeviceFormulaDocument(TReportDevice& device) : device_(device) {}
  std::string Title() const override { return Doc().GetTitle(); }
  std::string RealFormat(const std::string& format) const override {
    return Doc().RealFormat(format);
  }
  std::string FormatEnhancedDate(const std::string& format, TDateTime value) const override {
    return Doc().FormatEnhancedDate(format, value);
  }
  std::string GlossaryTermValue(const std::string& name) const override {
    return Doc().GlossaryTermValue(name);
  }

 private:
  // Dereferences LoadedReport without a test; Document() hands this object out only while a report
  // is loaded.
  TDocument& Doc() const { return device_.LoadedReport->Document(); }
  TReportDevice& device_;
};

// Null both without a loaded report and when its Data is of another class, so callers test one
// pointer for both cases.
TReportData* DeviceReportData(const TReportDevice& device) {
  return device.LoadedReport ? dynamic_cast<TReportData*>(device.LoadedReport->Data) : nullptr;
}

}  // namespace

TDeviceFormulaReport::TDeviceFormulaReport(TReportDevice& device)
    : device_(device), document_(std::make_unique<TDeviceFormulaDocument>(device)) {}

TDeviceFormulaReport::~TDeviceFormulaReport() = default;

TDataParams* TDeviceFormulaReport::ReportParams() const {
  TReportData* data = DeviceReportData(device_);
  return data ? &data->Params() : nullptr;
}

TDataParams& TDeviceFormulaReport::CommonParams() const { return device_.Report().CommonParams(); }

// Searches linearly and adds an object on the first request. Each object sits in its own
// unique_ptr, so pointers given out earlier stay valid when params_ grows. The static_cast relies
// on params_ holding nothing but TFormulaParamObject.
TDataObject* TDeviceFormulaReport::ParamObject(TDataParams& list, const std::string& name) {
  for (const auto& object : params_)
    if (static_cast<TFormulaParamObject&>(*object).Reads(list, name)) return object.get();
  return params_.emplace_back(std::make_unique<TFormulaParamObject>(list, name)).get();
}

TDataObject* TDeviceFormulaReport::FindParam(const std::string& name) {
  TDataParams* list = ReportParams();
  const TDataParam* param = list ? list->FindParam(name) : nullptr;
  // The object takes the list's spelling of the name, not the caller's.
  return param ? ParamObject(*list, param->Name()) : nullptr;
}

TDataObject* TDeviceFormulaReport::FindCommonParam(const std::string& name) {
  TDataParams& list = CommonParams();
  const TDataParam* param = list.FindParam(name);
  return param ? ParamObject(list, param->Name()) : nullptr;
}

TDataObject* TDeviceFormulaReport::ParamByName(const std::string& name) {
  TDataParams* list = ReportParams();
  // Null only means that there is no report data. A name the list lacks is left to the list's own
  // ParamByName, whereas FindParam answers null for it.
  return list ? ParamObject(*list, list->ParamByName(name).Name()) : nullptr;
}

std::vector<TDataObject*> TDeviceFormulaReport::Params(bool withCommon) {
  std::vector<TDataObject*> out;
  // Report parameters come first and leave out the dpTemp ones. The common list below is not
  // filtered, so parameters made by FindOrCreateCommonParam do appear when withCommon is set.
  if (TDataParams* list = ReportParams())
    for (int i = 0; i < list->Count(); ++i)
      if (const TDataParam* param = list->GetParam(i); param->Status != dpTemp)
        out.push_back(ParamObject(*list, param->Name()));
  if (withCommon) {
    TDataParams& common = CommonParams();
    for (int i = 0; i < common.Count(); ++i)
      out.push_back(ParamObject(common, common.GetParam(i)->Name()));
  }
  return out;
}

bool TDeviceFormulaReport::LiveView() const { return device_.Report().DesignMode; }

std::string TDeviceFormulaReport::ReportLanguage() const {
  return device_.Report().Languages.CurrentLanguage;
}

const TFormulaDocument* TDeviceFormulaReport::Document() const {
  return device_.LoadedReport ? document_.get() : nullptr;
}

std::optional<std::int32_t> TDeviceFormulaReport::DataRowIndex() const {
  TReportData* data = DeviceReportData(device_);
  // No value, rather than some index, tells the caller that there are no rows to count.
  if (!data || !data->HasData()) return std::nullopt;
  return data->Engine().FinalDataset().DataRowIndex();
}

std::string TDeviceFormulaReport::DatabaseName() const {
  TReportData* data = DeviceReportData(device_);
  if (!data) return {};
  TDataEngine& engine = data->Engine();
  // The real dataset's database wins; the design name serves only when the primary dataset has no
  // real one behind it.
  if (TRealDataset* real = engine.PrimaryDataset().Real()) return real->GetDatabaseName();
  return engine.GetDesignDatabaseName();
}

}  // namespace qy
