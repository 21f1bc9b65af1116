// The data of one report: its data engine over the environment's
// dictionary and datasets, the report parameters (the engine's parameter
// list, which its datasets fill their queries from) and the report's local
// views. The report a device holds adopts one (TDeviceReport::AdoptData):
// it reads and writes the "DATA" section, the "Parameter" and "View"
// statements of the document, and says whether the report has data.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/frameworks/framework_popup.h"
#include "dataengine/engine/frameworks/framework_popup_view.h"
#include "dataengine/engine/host/report_engine_host.h"
#include "env/data_params.h"
#include "env/dictionary/meta_table.h"
#include "report/run/data/report_view.h"
#include "report/run/formula_report.h"
#include "report/run/report_data_section.h"

namespace qy {

class TQuillory;
class TReportDevice;
class TReportField;

class TReportData final : public TReportDataSection, public TFrameworkPopupViews {
 public:
  TReportData(TReportDevice& device, TEnvironment& env, TRepository& repository);
  ~TReportData() override;
  TReportData(const TReportData&) = delete;
  TReportData& operator=(const TReportData&) = delete;

  TDataEngine& Engine() const { return *engine_; }
  // The component's common parameters, which the query parameters take
  // their values from when the data opens (not owned).
  void SetCommonParams(TDataParams* common) { host_.Link.Common = common; }
  TDataParams& Params() const { return params_; }
  // The engine's data router; it starts as the component's.
  TDataRouter& Router() { return host_.Router; }
  // Takes the switches and merged databases of `router` (the engine stops
  // reading directly once it merges databases).
  void AdoptRouter(const TDataRouter& router);
  // The report's local views, in the order they were defined.
  const std::vector<std::unique_ptr<TReportView>>& LocalViews() const { return views_; }
  TReportView* FindLocalView(const std::string& name) const;
  // The local view of that name, made when the report has none: on the
  // engine's database, or on the temporary one before the report's data is
  // read.
  TReportView& DefineLocalView(const std::string& name);
  // Frees the local view of that name (nothing when there is none).
  void DeleteLocalView(const std::string& name);
  // The document's view of that name: a local view, else the framework
  // pop-up view while the report is built on a framework.
  TMetaView* FindView(const std::string& name) const;

  // ----- TFrameworkPopupViews: the report holds its "_FrameworkPopup" view
  // (made again each time the data opens, never written with the report).
  TMetaView* FindDocumentView(const std::string& name) const override { return FindView(name); }
  void DeleteDocumentView(const std::string& name) override;
  void CreateFrameworkPopupView(const std::string& name, TEngineDatabase& database) override;
  // The views a field of `type` may pop up (dtUnknown: any), sorted: the
  // report's own views of a compatible type, then the views of `database`
  // (may be none) of that very type, a name listed once.
  std::vector<std::string> DisplayViews(TDataType type, const TMetaDatabase* database) const;
  // The report's own copy of a view: a local view as it is, else the local
  // view of its name, else a new local view assigned from it.
  TReportView& LocalizeView(const TMetaView& view);

  // ----- TReportDataSection
  TQyPersistent& DataReader() override { return *engine_; }
  void SaveDataSection(TScript& script) const override { engine_->SaveToScript(script); }
  bool HasData() const override;
  int DataAccessMode() const override { return engine_->DataAccessMode; }
  bool CrosstabMode() const override { return engine_->CrosstabMode() != crNone; }
  int CrosstabKind() const override { return int(engine_->CrosstabMode()); }
  void ClearData() override;
  TQyPersistent* ParameterChild(const std::string& name, int dataType) override;
  TQyPersistent* ViewChild(const std::string& name) override { return &DefineLocalView(name); }
  void SaveParameters(TScript& script) const override;
  void SaveViews(TScript& script) const override;
  void AssignParameter(const std::string& name, const TValue& value) override;

 private:
  // The engine's host in a report: the report's file, version, saving mode
  // and modified-at-load flag come from the device that holds it.
  class THost final : public TReportEngineHost {
   public:
    THost(TReportDevice& device, TEnvironment& env, TRepository& repository)
        : TReportEngineHost(env, repository), device_(device) {}
    std::string ReportFile() const override;
    std::string Title() const override;
    std::string ReportVersion() const override;
    bool SavingAsModel() const override;
    // The cube and chart views need the report's builder.
    bool HasReportBuilder() const override;
    void SetModifiedAtLoadTime() override;
    bool CheckOrBrowsePortableFileName(std::string& name, const std::string& extension) override;
    bool ChooseDesignDatabase(const std::string& connector, std::string& database) override;
    TFormulaReport* FormulaReport() override;
    TPipeEvents* PipeEvents() override;
    std::vector<std::string> CurrentSql() const override;
    // The component's keyword filter, which every new engine takes.
    const std::string& KeywordFilter() const;
    void DesignDatabaseKnown(const std::string& name) override;
    bool CurrentConnection(std::string& connector, std::string& database,
                           std::vector<std::string>& lines) override;
    bool DatabaseConnectionLines(const std::string& database,
                                 std::vector<std::string>& lines) override;
    TFrameworkPopupViews* FrameworkPopupViews() override { return PopupViews; }
    TFrameworkPopupViews* PopupViews = nullptr;  // the report data's

   private:
    TReportDevice& device_;
    std::unique_ptr<TDeviceFormulaReport> formulaReport_;  // made when first asked
  };

  THost host_;
  TRepository& repository_;
  TDataParams& params_;  // the engine link's
  std::unique_ptr<TDataEngine> engine_;
  std::vector<std::unique_ptr<TReportView>> views_;
  std::unique_ptr<TFrameworkPopupView> frameworkPopup_;
};

// The pop-up views a field of the report `device` holds may show: the
// report's own and its dictionary database's (TReportData::DisplayViews),
// for the type of the field's data column when it has one, else its own.
std::vector<std::string> PopUpViewNames(TReportDevice& device, const TReportField& field);
// A view chosen for a field: a dictionary view is copied into the report.
void LocalizePopUpView(TReportDevice& device, const std::string& name);
// The view of that name of the document of the report `report` runs (its
// local views and its framework pop-up view); none without one.
TMetaView* FindDocumentView(const TQuillory& report, const std::string& name);

}  // namespace qy
