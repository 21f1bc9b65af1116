#include "programs/report_wizard_host.h"

#include <QApplication>
#include <QDialog>
#include <QVBoxLayout>

#include "app/chart_viewer_form.h"
#include "app/data_viewer_form.h"
#include "app/favorites.h"
#include "app/favorites_tree.h"
#include "app/main_form.h"
#include "datatools/gui/report_wizard.h"
#include "datatools/gui/save_view_form.h"
#include "datatools/gui/small_dialogs.h"
#include "lib/files.h"
#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/memory/memory_table.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "report/run/design/design_report.h"

namespace qy {

namespace {

void AddFolders(TFavorite& favorite, int level, std::vector<TWizardFolder>& folders) {
  auto* folder = dynamic_cast<TLiveFolderFavorite*>(&favorite);
  if (!folder || favorite.Virtual) return;
  std::string connection;
  if (TConnectionFolderFavorite* owner = favorite.Connection())
    connection = owner->ConnectionConnector() + ":" + owner->ConnectionDatabase();
  folders.push_back({favorite.DisplayName(), favorite.Path, connection, level});
  for (int i = 0; i < folder->ChildCount(); ++i) AddFolders(*folder->Child(i), level + 1, folders);
}

}  // namespace

std::vector<TWizardFolder> TMainWizardHost::FavoriteFolders() const {
  std::vector<TWizardFolder> folders;
  if (main_.Favorites && main_.Favorites->LiveRoot())
    AddFolders(*main_.Favorites->LiveRoot(), 0, folders);
  return folders;
}

std::string TMainWizardHost::FindFavoriteByPath(const std::string& path) const {
  for (const TWizardFolder& folder : FavoriteFolders())
    if (WithEndSlash(folder.path) == WithEndSlash(path)) return folder.connection;
  return {};
}

void TMainWizardHost::ShowChart(TDesignReport& report) { ShowChartWindow(report, QApplication::activeModalWidget()); }

void ShowChartWindow(TDesignReport& report, QWidget* parent) {
  TDataEngine* engine = report.DataEngine();
  if (!engine || !engine->CanShowChart()) RaiseError(Msg::ChartNotPossible);
  engine->OpenData(false);
  TMemoryTable& table = LoadDataForView(*engine, 0);
  if (table.Status == lsPreLoaded) engine->LoadMemTable(0, {});
  if (report.ChartSettings.empty()) report.ResetChartSettings();
  QDialog window(parent);
  window.setObjectName("WizardChartWindow");
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* chart = new TChartViewerForm(table, report.ChartSettings, report.ChartKind,
                                     report.GetTitle(), DataGroupFields(report, table), &window);
  layout->addWidget(chart);
  chart->OnClose = [&window] { window.accept(); };
  window.setWindowTitle(chart->windowTitle());
  window.resize(800, 560);
  chart->FormShow();
  window.exec();
}

bool RunMainWindowWizard(TMainForm& main, TDesignReport& report, int startPage, bool isNew) {
  TMainWizardHost host(main);
  std::unique_ptr<TDlgWizardForm> wizard = MakeReportWizard(host, &main);
  wizard->setObjectName("WizardForm");
  wizard->Init(report, TWizardPage(startPage), isNew);
  return wizard->exec() == QDialog::Accepted;
}

bool ProtectWithDialog(TMainForm& main, TDocument& document) {
  TDlgProtectForm form(&main);
  form.Document = &document;
  return form.exec() == QDialog::Accepted;
}

void SaveViewWithDialog(TMainForm& main, TDesignReport& report) {
  SaveReportQueryAsView(report, &main);
}

}  // namespace qy
