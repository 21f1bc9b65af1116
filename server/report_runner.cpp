#include "server/report_runner.h"

#include "env/data_params.h"
#include "env/dictionary/QyRepository.h"
#include "lib/QyLib.h"
#include "lib/run_context.h"
#include "platform/text.h"
#include "report/run/data/report_data.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"

namespace qy::web {

namespace {

// A component as the server runs it: no box, no dialog, no entry form.
void PrepareComponent(TQuillory& report, TRepository& repository, const std::string& file) {
  report.Repository = &repository;
  report.WantProgressMessages = false;
  report.WantExportDialog = false;
  report.WantPrintDialog = false;
  report.WantLabelDialog = false;
  report.WantParams = false;
  // The report's own folder is where the files its fields name (pictures,
  // memos) are looked up first, as when a report is opened from its folder.
  const auto slash = file.find_last_of('/');
  if (slash != std::string::npos) report.ReportDir = file.substr(0, slash);
  report.SetReportName(file.substr(slash == std::string::npos ? 0 : slash + 1));
}

std::vector<std::pair<std::string, std::string>> ListedChoices(const TDataParam& param) {
  std::vector<std::pair<std::string, std::string>> choices;
  const int count = TryQyStrToInt(ValueOf(param.Props, "Count")).value_or(0);
  for (int i = 1; i <= count && i <= 1000; ++i) {
    const std::string value = ValueOf(param.Props, "Value" + std::to_string(i));
    const std::string description = ValueOf(param.Props, "Description" + std::to_string(i));
    choices.emplace_back(value, description);
  }
  return choices;
}

// The SQL of a view of the run's dictionary database (the one asked for,
// else the report's own) replaces the report's query.
void ApplyView(TQuillory& report, TRepository& repository, const std::string& viewName) {
  std::string database = report.DatabaseName, connector = report.ConnectorName;
  if (database.empty()) {
    // The data section names the report's database; the data is not opened.
    auto* data = dynamic_cast<TReportData*>(report.LaidOutReport(dvLoadDocumentAndData).Data);
    if (data) database = data->Engine().DesignDatabaseName;
    if (data && connector.empty()) connector = data->Engine().DesignConnectorName;
  }
  if (database.empty()) RaiseError(Msg::UnknownTableOrView, viewName);
  std::lock_guard lock(repository.Lock());
  const TMetaView* view = repository.LoadDatabase(database, connector, nullptr)->FindView(viewName);
  if (!view) RaiseError(Msg::UnknownTableOrView, viewName);
  report.Sql = view->Sql;
}

}  // namespace

std::vector<TReportParam> ReportParameters(TRepository& repository, const std::string& reportFile) {
  TRunContext run;
  run.qyMuteMode = true;
  TRunScope scope(run);
  TQuillory report(nullptr);
  PrepareComponent(report, repository, reportFile);
  std::vector<TReportParam> list;
  auto* data = dynamic_cast<TReportData*>(report.LaidOutReport(dvLoadDocument).Data);
  if (!data) return list;
  const TDataParams& params = data->Params();
  for (int i = 0; i < params.Count(); ++i) {
    const TDataParam& param = *params.GetParam(i);
    TReportParam item;
    item.Name = param.Name();
    item.Caption = param.GetDescription().empty() ? param.Name() : param.GetDescription();
    item.Kind = int(param.GetEntryKind());
    item.Date = param.DataType() == dtDateTime;
    item.Number = param.DataType() == dtInteger || param.DataType() == dtFloat;
    item.Value = param.GetIsNull() ? ValueOf(param.Props, "Default") : param.GetAsString();
    item.Choices = ListedChoices(param);
    list.push_back(std::move(item));
  }
  return list;
}

TRunOutcome RunReportFile(TRepository& repository, const TRunOrder& order) {
  TRunContext run;
  run.qyMuteMode = true;
  TRunScope scope(run);
  std::unique_ptr<TQuillory> component =
      order.MakeComponent ? order.MakeComponent(repository) : std::make_unique<TQuillory>(nullptr);
  TQuillory& report = *component;
  report.AbortSwitch = order.AbortSwitch;
  if (order.MakeComponent) {
    report.WantProgressMessages = report.WantExportDialog = false;
    report.WantPrintDialog = report.WantLabelDialog = report.WantParams = false;
  } else {
    // Before the report is read: its engine takes the filter when it is made.
    report.KeywordFilter = order.Keywords;
    PrepareComponent(report, repository, order.ReportFile);
  }
  for (const auto& [name, value] : order.Params)
    report.CommonParams().ParamByName(name).SetValue(value);
  if (!order.Filter.empty())
    report.CommonParams().ParamByName("_SqlFilter").SetAsString(order.Filter);
  if (!order.SubTitle.empty())
    report.CommonParams().ParamByName("_SubTitle").SetAsString(order.SubTitle);
  if (!order.Database.empty()) {
    const auto slash = order.Database.find('/');
    if (slash != std::string::npos) {
      report.ConnectorName = report.SubReportConnectorName = order.Database.substr(0, slash);
    }
    report.DatabaseName = report.SubReportDatabaseName =
        slash == std::string::npos ? order.Database : order.Database.substr(slash + 1);
  }
  if (!order.View.empty()) ApplyView(report, repository, order.View);
  if (order.StartPage > 0) report.SetStartPage(order.StartPage);
  if (order.EndPage > 0) report.SetEndPage(order.EndPage);
  if (!order.Model.empty()) report.SetModelName(order.Model);
  if (!order.Language.empty()) report.SetReportLanguage(order.Language);
  report.SetChannel(order.Channel);
  report.ChannelParams = order.ChannelParams;
  TRunOutcome outcome;
  // A title asked for replaces the document's own once the run has it, so
  // the pages, the mail subject and the download row all show it. A report
  // built in memory keeps its start event: the build itself.
  if (!order.Title.empty() && !order.MakeComponent)
    report.OnStart = [&] {
      if (TDocument* document = report.CurrentDevice()->ReportDocument())
        document->Title.SetValueForAllLanguages(order.Title);
    };
  // The document's title is known while the run holds the report.
  report.OnEnd = [&] {
    outcome.Pages = report.CurrentDevice()->PagesStarted;
    outcome.Title = report.GetTitle();
  };
  report.Run();
  if (report.AbortRequested()) RaiseError(Msg::ProcessAborted, "");
  outcome.Files = report.ExportedFiles;
  if (!order.Title.empty()) outcome.Title = order.Title;
  return outcome;
}

}  // namespace qy::web
