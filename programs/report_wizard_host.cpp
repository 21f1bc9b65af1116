/*
 * Opens the report wizard over the main window, with the chart, data and save dialogs that go with
 * it. RunMainWindowWizard gives the wizard a host that answers from the main window's favorites
 * and training connection, and for the length of the run points the report's data hook at
 * ShowDataWindow. Each window here is modal and lives in the function that runs it, so what its
 * callbacks capture by reference lasts until exec returns. The dialog functions hand back a result
 * only when the user accepts.
 */
#include "programs/report_wizard_host.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/chart_viewer_form.h"
#include "app/data_viewer_form.h"
#include "app/favorites.h"
#include "app/favorites_tree.h"
#include "app/main_form.h"
#include "app/training_connection.h"
#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/memory/memory_table.h"
#include "datatools/gui/report_wizard.h"
#include "datatools/gui/save_to_warehouse_form.h"
#include "datatools/gui/save_view_form.h"
#include "datatools/gui/small_dialogs.h"
#include "datatools/gui/warehouse_admin_form.h"
#include "env/environment.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/system/screen.h"
#include "lib/worklog.h"
#include "report/run/design/design_report.h"

namespace qy {

namespace {

// The data window: accepted, rejected or closed while the view loads the
// rest of the data, the loading stops and the window ends once it has
// returned.
class TDataWindow : public QDialog {
 public:
  using QDialog::QDialog;
  // Set by ShowDataWindow once the view exists; while it is null, the window closes at once.
  TDataViewerForm* Data = nullptr;
  void done(int result) override {
    // The deferred call may come after the window has been destroyed: the guarded pointer is then
    // null and the call does nothing. Otherwise it enters done again with the same result.
    QPointer<TDataWindow> self = this;
    if (Data && Data->DeferClose([self, result] {
          if (self) self->done(result);
        }))
      return;
    QDialog::done(result);
  }
};

// Lists a folder before its children, one level deeper each time: the root at 0, its folders at 1.
// An entry that is virtual or not a live folder is left out with all that lies under it.
void AddFolders(TFavorite& favorite, int level, std::vector<TWizardFolder>& folders) {
  auto* folder = dynamic_cast<TLiveFolderFavorite*>(&favorite);
  if (!folder || favorite.Virtual) return;
  std::string connection;
  // The connection reads "connector:database", such as "TextFile:Sales", and stays empty for a
  // folder that belongs to no connection.
  if (TConnectionFolderFavorite* owner = favorite.Connection())
    connection = owner->ConnectionConnector() + ":" + owner->ConnectionDatabase();
  folders.push_back({favorite.DisplayName(), favorite.Path, connection, level});
  for (int i = 0; i < folder->ChildCount(); ++i) AddFolders(*folder->Child(i), level + 1, folders);
}

}  // namespace

// The list is empty while the main window has no favorites or they have no live root.
std::vector<TWizardFolder> TMainWizardHost::FavoriteFolders() const {
  std::vector<TWizardFolder> folders;
  if (main_.Favorites && main_.Favorites->LiveRoot())
    AddFolders(*main_.Favorites->LiveRoot(), 0, folders);
  return folders;
}

// Gives the connection of the first folder at this path, not its name. An empty answer means
// either that no folder matches or that the folder has no connection. Both paths get their ending
// slash before they are compared, so "a/b" finds "a/b/".
std::string TMainWizardHost::FindFavoriteByPath(const std::string& path) const {
  for (const TWizardFolder& folder : FavoriteFolders())
    if (WithEndSlash(folder.path) == WithEndSlash(path)) return folder.connection;
  return {};
}

bool TMainWizardHost::TrainingActive() const {
  return main_.Training && main_.Training->TrainingActive();
}

// True lets the wizard go on: without a training under way nobody can object, otherwise any answer
// but 0 agrees. The first test also guards the pointer used below it.
bool TMainWizardHost::SendTrainingEvent(int event, const std::vector<std::string>& lines) {
  if (!TrainingActive()) return true;
  return main_.Training->Link.SendEvent(std::uint32_t(event), &lines) != 0;
}

void TMainWizardHost::StopTraining() {
  if (TrainingActive()) main_.Training->StopTraining();
}

// The parent is the modal window in front, normally the wizard itself, so that the chart opens
// over it.
void TMainWizardHost::ShowChart(TDesignReport& report) {
  ShowChartWindow(report, QApplication::activeModalWidget());
}

// Refuses with ChartNotPossible before opening any data, when the report has no engine or its
// engine cannot chart.
void ShowChartWindow(TDesignReport& report, QWidget* parent) {
  TDataEngine* engine = report.DataEngine();
  if (!engine || !engine->CanShowChart()) RaiseError(Msg::ChartNotPossible);
  engine->OpenData(false);
  TMemoryTable& table = LoadDataForView(*engine, 0);
  // A chart needs the whole table, so one that is only preloaded is completed here, before the
  // form reads it. The data window instead leaves the rest to its view.
  if (table.Status == lsPreLoaded) engine->LoadMemTable(0, {});
  // A report never charted has no settings yet; they must be filled in before the form receives
  // them.
  if (report.ChartSettings.empty()) report.ResetChartSettings();
  QDialog window(parent);
  window.setObjectName("WizardChartWindow");
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  // The window is the form's parent and deletes it, so there is no delete here.
  auto* chart = new TChartViewerForm(table, report.ChartSettings, report.ChartKind,
                                     report.GetTitle(), DataGroupFields(report, table), &window);
  layout->addWidget(chart);
  chart->OnClose = [&window] { window.accept(); };
  window.setWindowTitle(chart->windowTitle());
  window.resize(800, 560);
  chart->FormShow();
  window.exec();
}

void ShowDataWindow(TDesignReport& report, TDataEngine& engine, QWidget* parent) {
  TMemoryTable& table = LoadDataForView(engine, 60);  // 1239 when too big
  TDataWindow window(parent);
  window.setObjectName("WizardDataWindow");
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* data =
      new TDataViewerForm(table, report.GetTitle(), DataGroupFields(report, table), &window);
  layout->addWidget(data);
  // From here on, done asks the view before it closes the window.
  window.Data = data;
  data->ViewedReport = &report;
  // The view calls this to fetch the remaining rows while the window is open, so the engine must
  // outlive the window.
  data->LoadRest = [&engine](const TLoadProgress& progress) { engine.LoadMemTable(0, progress); };
  data->OnClose = [&window] { window.accept(); };
  // A window of its own: no wizard nor query of the main window here.
  for (QToolButton* button : {data->btWizard, data->btQuery}) SetToolButtonShown(*button, false);
  window.setWindowTitle(data->windowTitle() + " [" + QString::fromStdString(report.GetTitle()) +
                        "]");
  // The screen less 80 units across and 60 down.
  if (const QScreen* screen = (parent ? parent->screen() : QGuiApplication::primaryScreen()))
    window.resize(screen->availableGeometry().size() - QSize(RealPixels(80), RealPixels(60)));
  data->FormShow();
  window.exec();
}

// True only when the user accepts the wizard. On every way out, an exception included, the locals
// go in reverse order: the training hook is cleared first, then the wizard goes, then its host,
// and last the report gets its former data hook back.
bool RunMainWindowWizard(TMainForm& main, TDesignReport& report, int startPage, bool isNew) {
  // The wizard's Show data opens the data view over it.
  const auto shown = report.ShowDataViewer;
  report.ShowDataViewer = [&report](TDataEngine& engine) {
    ShowDataWindow(report, engine, QApplication::activeModalWidget());
  };
  struct Restore {
    TDesignReport& report;
    std::function<void(TDataEngine&)> hook;
    ~Restore() { report.ShowDataViewer = std::move(hook); }
  } restore{report, shown};
  // Declared before the wizard, which uses it, so that it is destroyed after it.
  TMainWizardHost host(main);
  std::unique_ptr<TDlgWizardForm> wizard = MakeReportWizard(host, &main);
  wizard->setObjectName("WizardForm");
  wizard->Init(report, TWizardPage(startPage), isNew);
  // While training, the pages wait until the training program lets the user
  // go on.
  TTrainingConnection* training = main.Training;
  if (training) {
    if (training->TrainingActive() && !training->Link.NextAllowed) wizard->EnablePages(false);
    // Set even when no training is active at this moment. It holds a bare pointer to the wizard,
    // hence the reset below before the wizard is destroyed.
    training->EnableWizardPages = [page = wizard.get()] { page->EnablePages(true); };
  }
  struct Forget {
    TTrainingConnection* training;
    ~Forget() {
      if (training) training->EnableWizardPages = nullptr;
    }
  } forget{training};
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

// The table and description passed in are what the dialog first shows; they are overwritten only
// on acceptance, so a cancel leaves the caller's values as they were.
bool NameWarehouseTableWithDialog(TMainForm& main, TRepository* repository, std::string& table,
                                  std::string& description) {
  std::string connector, database;
  main.Env().GetDataWarehouse(connector, 255, database, 255);
  std::vector<std::string> tables;
  // The list of existing tables is a help, not a condition: if the catalog offers no listing or
  // the listing fails, the dialog opens with an empty list.
  try {
    if (const auto list = EnvironmentWarehouseCatalog(repository).Tables)
      tables = list(connector, database);
  } catch (const std::exception& e) {
    LogError(e.what());  // the dialog still names a new table
  }
  TDlgSaveToDataWarehouseForm form(std::move(tables), &main);
  form.TableName = table;
  form.Description = description;
  // The name and description are set before this call, which readies the form with them.
  form.Prepare();
  if (form.exec() != QDialog::Accepted) return false;
  table = form.TableName;
  description = form.Description;
  return true;
}

// Gives the new model's file, or nothing when the user cancels.
std::optional<std::string> CreateModelWithDialog(TMainForm& main) {
  const TEnvironment& env = Environment();
  TModelSource source;
  TStringList names;
  env.GetModelNames(names, "", true, false);
  source.Names.assign(names.begin(), names.end());
  std::sort(source.Names.begin(), source.Names.end());
  // Without any model this raises 1283, as the command reports.
  source.DefaultName = env.DefaultModelName();
  source.LocalFolder = env.LocalModelPath();
  // Capturing the environment by reference is enough, since the form that calls this ends with the
  // function.
  source.FileOf = [&env](const std::string& name) { return env.ModelFileName(name); };
  TDlgCreateModelForm form(std::move(source), &main);
  if (form.exec() != QDialog::Accepted) return std::nullopt;
  return form.NewModelFile;
}

}  // namespace qy
