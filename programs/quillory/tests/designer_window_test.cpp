// The designer's main window with its real dialogs, offscreen. File New:
// the report wizard's pages driven to customers with their orders, the new
// report on the user's paper and margins, previewed in a document window,
// saved, and run to a PDF that pdftotext reads back; a second File New
// cancelled takes the next default name and leaves no window. File New
// with the training proposal accepted: a fake training program gets the
// link and the wizard's events, the report starts in the training folder.
// Data Save to the data warehouse: the table's rows read back with Python's
// csv, as many as sqlite3 counts. Save as, Protect (the protection dialog) and
// Save on a copy of the demo's report, opened again and unprotected. Data Framework
// on a list built on a framework: the data read again, or 12179 and the wizard.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "app/chart_viewer_form.h"
#include "app/config_form.h"
#include "app/data_viewer_form.h"
#include "app/favorites_tree.h"
#include "app/live_viewer_form.h"
#include "app/main_form.h"
#include "app/main_menus.h"
#include "app/report_opener.h"
#include "app/report_saving.h"
#include "app/training_connection.h"
#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/frameworks/framework.h"
#include "dataengine/engine/memory/memory_table.h"
#include "datatools/gui/folder_page_form.h"
#include "datatools/gui/framework_form.h"
#include "datatools/gui/save_to_warehouse_form.h"
#include "datatools/gui/save_view_form.h"
#include "datatools/gui/small_dialogs.h"
#include "datatools/gui/source_page_form.h"
#include "datatools/gui/warehouse_admin_form.h"
#include "datatools/gui/warehouse_update_list_form.h"
#include "datatools/gui/wizard_dialogs.h"
#include "datatools/gui/wizard_form.h"
#include "datatools/tests/wizard_fixture.h"
#include "env/data_params.h"
#include "env/environment.h"
#include "env/real_dataset.h"
#include "lib/config.h"
#include "lib/files.h"
#include "lib/gui/qt_ui_service.h"
#include "lib/gui/welcome_window.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"
#include "lib/system/copydata.h"
#include "output/pdf/tests/tool_runner.h"
#include "platform/scripted_ui_service.h"
#include "platform/text.h"
#include "programs/report_wizard_host.h"
#include "report/model/document.h"
#include "report/run/design/design_report.h"
#include "report/run/output_channel.h"
#include "viewer/gui/device_preview.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

const fs::path kDemo = fs::path(LUMI_SOURCE_DIR) / "demo";
const mainwin::Lines kPeriod = {"Du=01/01/2024", "Au=30/06/2024"};

// The scripted boxes, with the program's timers (a preview's run lasts
// until its window closes, watched by a timer).
class TimedScriptedUI : public ScriptedUIService {
 public:
  // A Yes, No or Cancel question the test did not answer (whether to save
  // a changed report) is answered No: no test writes over the demo's reports.
  int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override {
    if (buttons.empty() && (flags & MB_BUTTONMASK) == MB_YESNOCANCEL) buttons.push_back(IDNO);
    return ScriptedUIService::MessageBox(text, caption, flags);
  }
  // As the program's own: connectors show their configuration forms.
  bool ShowsWindows() const override { return true; }
  std::unique_ptr<UITimer> StartTimer(int intervalMs, std::function<void()> onTick) override {
    return QtUIService().StartTimer(intervalMs, std::move(onTick));
  }
};

class DesignerWindowTest : public testing::WizardFixture {
 protected:
  void SetUp() override {
    WizardFixture::SetUp();
    // Copy-data sockets of this test alone (the training link), in a folder
    // short enough for their names.
    char run[] = "/tmp/lumi-designer-XXXXXX";
    ASSERT_NE(mkdtemp(run), nullptr);
    run_ = run;
    setenv("XDG_RUNTIME_DIR", run, 1);
    auto ui = std::make_unique<TimedScriptedUI>();
    ui_ = ui.get();
    SetUIService(std::move(ui));
    {
      TConfig store(Process().MainConfig->Location());
      store.Open(crUser, ModuleName(), false);
      store.Write("Banner", "0");
      store.Write("Welcome", "0");
    }
    env_->UserRights = 31;
    AddDemoJoins(*repository_->FindDatabase("Demo"));
    fs::create_directories(suite_ / "Models");
    fs::copy_file(fs::path(LUMI_SUITE_DIR) / "Models" / "Classic.qnd",
                  suite_ / "Models" / "Classic.qnd");
    // A favourites folder bound to the demo's database.
    sales_ = fs::path(env_->LocalFavoritePath()) / "Live" / "Ventes";
    fs::create_directories(sales_);
    std::ofstream(sales_ / "Folder.ini") << "[Connection]\nConnector=TextFile\nDatabase=Demo\n";
    TMainFormServices services;
    services.DefaultPrinterExists = [] { return true; };
    services.Repository = repository_.get();
    services.RunWizard = [this](TDesignReport& report, int startPage, bool isNew) {
      return RunMainWindowWizard(*form_, report, startPage, isNew);
    };
    services.ProtectReport = [this](TDocument& document) {
      return ProtectWithDialog(*form_, document);
    };
    services.SaveView = [this](TDesignReport& report) { SaveViewWithDialog(*form_, report); };
    services.NameWarehouseTable = [this](std::string& table, std::string& description) {
      return NameWarehouseTableWithDialog(*form_, repository_.get(), table, description);
    };
    services.CreateModel = [this] { return CreateModelWithDialog(*form_); };
    services.OpenReport = [this](const std::string& file, const mainwin::Lines& params,
                                 const std::string& format) {
      opener_->OpenReport(file, params, format);
    };
    services.AdministerDataWarehouse = [this](const std::function<void()>& favoritesChanged) {
      AdministerDataWarehouse(*repository_, form_.get(), favoritesChanged);
    };
    services.ShowNewReport = [this](std::unique_ptr<TDesignReport> report) {
      return opener_->ShowNewReport(std::move(report));
    };
    form_ = std::make_unique<TMainForm>(*env_, std::vector<std::string>{}, services);
    opener_ = std::make_unique<TReportOpener>(*form_, repository_.get());
    form_->Menus->EditWithWizard = [this](TDesignReport& copy, int startPage) {
      return RunMainWindowWizard(*form_, copy, startPage, false);
    };
    form_->Menus->ShowAgain = [this](TLiveViewerForm& window) { opener_->ShowAgain(window); };
    form_->Menus->EditFramework = [this](TDataEngine& engine) {
      return TWizardDialogs(engine.Host.ReportFolder(), form_.get()).EditFramework(engine);
    };
    form_->resize(1100, 800);
    form_->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form_->FStarted; }));
    CurrentRun().qyMuteMode = false;
  }
  void TearDown() override {
    // What a test leaves unsaved is dropped, never written over its report.
    if (form_)
      for (QMdiSubWindow* child : form_->MdiArea()->subWindowList())
        if (auto* window = dynamic_cast<TLiveViewerForm*>(child))
          window->QuerySaveModified = nullptr;
    if (form_) form_->close();
    opener_.reset();
    form_.reset();
    if (!run_.empty()) fs::remove_all(run_);
    WizardFixture::TearDown();
  }

  // Runs a menu command while `drive` answers the wizard once it shows.
  void WithWizard(const char* command, const std::function<void(TDlgWizardForm&)>& drive) {
    QTimer::singleShot(0, [drive] {
      TDlgWizardForm* wizard = nullptr;
      (void)QTest::qWaitFor([&] {
        wizard = dynamic_cast<TDlgWizardForm*>(QApplication::activeModalWidget());
        return wizard != nullptr;
      });
      if (!wizard) return ADD_FAILURE() << "no wizard";
      drive(*wizard);
    });
    form_->Menus->Action(command)->trigger();
  }

  std::unique_ptr<TMainForm> form_;
  std::unique_ptr<TReportOpener> opener_;
  ScriptedUIService* ui_ = nullptr;
  fs::path sales_;
  fs::path run_;
};

// The folder, customers joined to their orders, each later page's defaults
// up to the document page.
void CustomersWithOrdersToTheDocumentPage(TDlgWizardForm& wizard) {
  auto* next = wizard.findChild<QPushButton*>("btNext");
  auto* folders = static_cast<TDlgWizardFolderForm*>(wizard.Page(pgFolder));
  const auto found = folders->tvFavorites->findItems("Ventes", Qt::MatchRecursive);
  if (found.size() != 1) return ADD_FAILURE() << "no folder Ventes";
  folders->tvFavorites->setCurrentItem(found.first());
  folders->rbFolderDatabase->click();
  next->click();
  auto* source = static_cast<TDlgWizardDatasourceForm*>(wizard.Page(pgDatasource));
  const auto customers = source->lbMainTable->findItems("customers", Qt::MatchExactly);
  if (customers.size() != 1) return ADD_FAILURE() << "no customers";
  QTest::mouseClick(source->lbMainTable->viewport(), Qt::LeftButton, {},
                    source->lbMainTable->visualItemRect(customers.first()).center());
  const auto orders = source->tvJoinedTables->findItems("orders", Qt::MatchExactly);
  if (orders.size() != 1) return ADD_FAILURE() << "no orders";
  QTest::mouseClick(source->tvJoinedTables->viewport(), Qt::LeftButton, {},
                    source->tvJoinedTables->visualItemRect(orders.first()).center());
  for (TWizardPage page : {pgSelect, pgProcess, pgDocument}) {
    next->click();
    if (wizard.CurrentPage() != page) return ADD_FAILURE() << "stopped before page " << page;
  }
}

void CustomersWithOrders(TDlgWizardForm& wizard) {
  CustomersWithOrdersToTheDocumentPage(wizard);
  if (wizard.CurrentPage() == pgDocument) wizard.OkClick();
}

TEST_F(DesignerWindowTest, FileNewMakesAReportThroughTheWizard) {
  // The user's page for new reports.
  std::erase_if(env_->UserPrefs, [](const std::string& line) {
    return line.starts_with("DefaultPaperSize=") || line.starts_with("DefaultMargins=");
  });
  env_->UserPrefs.push_back("DefaultPaperSize=A5,Landscape");
  env_->UserPrefs.push_back("DefaultMargins=2,1,2.5,1.5");
  WithWizard("File_New", CustomersWithOrders);
  for (const auto& asked : ui_->asked) ADD_FAILURE() << asked.text;
  ASSERT_EQ(form_->MdiArea()->subWindowList().size(), 1);
  auto* window = dynamic_cast<TLiveViewerForm*>(form_->MdiArea()->subWindowList()[0]);
  ASSERT_NE(window, nullptr);
  TPreviewForm* preview = window->PreviewForm();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->Source().PageShown() == 1; }));
  auto& report = dynamic_cast<TDesignReport&>(window->CurrentReport());
  // A new report of the folder, not yet on disk, under the first free name.
  EXPECT_EQ(fs::path(report.ReportDir), sales_ / "");
  EXPECT_EQ(report.ReportName(), "Report1.qnd");
  EXPECT_FALSE(fs::exists(sales_ / "Report1.qnd"));
  const TDocument& page = report.Design().Document();
  EXPECT_EQ(page.GetPaperSizeName(), "A5");
  EXPECT_EQ(page.Orientation(), poLandscape);
  EXPECT_EQ(page.PLeftMargin, page.Device()->XToPx(2));
  EXPECT_EQ(page.PTopMargin, page.Device()->YToPy(1));
  EXPECT_EQ(page.PRightMargin, page.Device()->XToPx(2.5));
  EXPECT_EQ(page.PBottomMargin, page.Device()->YToPy(1.5));

  // A second new report, cancelled: the first's name, not yet on disk,
  // was kept for it.
  WithWizard("File_New", [](TDlgWizardForm& wizard) { wizard.reject(); });
  EXPECT_EQ(form_->MdiArea()->subWindowList().size(), 1);
  ASSERT_EQ(env_->NewReportNames.size(), 2u);
  EXPECT_EQ(fs::path(env_->NewReportNames[1]).filename(), "Report2.qnd");

  // Saved, then run from its file to a PDF: the customers with orders.
  // File Save on a report never saved asks its name.
  ui_->files.push_back((sales_ / "Report1.qnd").string());
  ASSERT_TRUE(form_->Menus->Action("File_Save")->isEnabled());
  form_->Menus->Action("File_Save")->trigger();
  ASSERT_TRUE(fs::exists(sales_ / "Report1.qnd"));
  EXPECT_FALSE(form_->Menus->Action("File_Save")->isEnabled());
  TQuillory run(nullptr);
  run.Repository = repository_.get();
  run.ReportDir = sales_.string() + "/";
  run.SetReportName("Report1.qnd");
  run.SetChannel(chPDF);
  const std::string pdf = (folder_ / "new.pdf").string();
  run.ChannelParams = {"FileName=" + pdf};
  run.RunReport();
  // The page's lines, each run of blanks between columns one blank.
  std::string text;
  {
    std::istringstream lines(testing::RunTool({"pdftotext", "-layout", pdf, "-"}).output);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream in(line);
      std::string words;
      for (std::string word; in >> word;) words += (words.empty() ? "" : " ") + word;
      text += "\n" + words;
    }
  }
  // The first customer (its Id, then its name, the columns apart; a long
  // name goes on below) once per order, as sqlite3 counts them.
  const std::string data = std::string(LUMI_SOURCE_DIR) + "/demo/data/";
  const std::string orders = testing::RunTool({"sqlite3", ":memory:", "-cmd", ".separator ;",
                                               "-cmd", ".import " + data + "orders.csv orders",
                                               "SELECT count(*) FROM orders WHERE Client = 1"})
                                 .output;
  std::size_t shown = 0;
  for (std::size_t at = 0; (at = text.find("\n1 François ", at)) != std::string::npos; ++at)
    ++shown;
  EXPECT_GT(shown, 0u) << text;
  EXPECT_EQ(std::to_string(shown), orders.substr(0, orders.find('\n')));

  // Data Save view: the report's query becomes a view of the dictionary.
  bool named = false;
  QTimer::singleShot(0, [&named] {
    TDlgSaveViewForm* dialog = nullptr;
    (void)QTest::qWaitFor([&] {
      return (dialog = dynamic_cast<TDlgSaveViewForm*>(QApplication::activeModalWidget()));
    });
    if (!dialog) return;
    named = true;
    dialog->eViewName->setText("ClientsCommandes");
    dialog->btOk->click();
  });
  ASSERT_TRUE(form_->Menus->Action("Data_SaveView")->isEnabled());
  form_->Menus->Action("Data_SaveView")->trigger();
  ASSERT_TRUE(named);
  bool saved = false;
  for (const auto& asked : ui_->asked)
    saved = saved || (asked.text.find(LangStr(Msg::ViewSavedInDictionary)) != std::string::npos &&
                      asked.text.find("ClientsCommandes") != std::string::npos);
  EXPECT_TRUE(saved);

  // Data Wizard cancelled: the copy read the preview's open rows, which the
  // preview still has; its page and history stay.
  TDataEngine* shownEngine = report.DataEngine();
  ASSERT_NE(shownEngine, nullptr);
  ASSERT_NE(shownEngine->DataAccessMode, daNone);
  const TEnginePrimaryDataset* shownRows = &shownEngine->PrimaryDataset();
  const int statesBefore = report.UndoCount();
  bool borrowed = false;
  WithWizard("Data_Wizard", [&](TDlgWizardForm& wizard) {
    const TDataEngine* copy = wizard.Report().DataEngine();
    borrowed = copy && copy != shownEngine && &copy->PrimaryDataset() == shownRows &&
               copy->DataAccessMode == daDirect;
    wizard.reject();
  });
  EXPECT_TRUE(borrowed);
  ASSERT_EQ(form_->MdiArea()->subWindowList().size(), 1);
  EXPECT_EQ(form_->MdiArea()->subWindowList()[0], window);
  EXPECT_EQ(report.DataEngine(), shownEngine);
  EXPECT_EQ(&shownEngine->PrimaryDataset(), shownRows);
  ASSERT_NE(shownEngine->PrimaryDataset().Real(), nullptr);
  EXPECT_TRUE(shownEngine->PrimaryDataset().Real()->GetActive());
  EXPECT_EQ(preview->Source().PageShown(), 1);
  EXPECT_EQ(report.UndoCount(), statesBefore);

  // Data Wizard on it: the products instead; confirmed, the edited report
  // runs in a new window in place of the first, with the report's
  // parameter values and its history, one state further.
  report.CommonParams().ParamByName("Pays").SetAsString("FR");
  report.SaveUndo("");
  const std::vector<std::string> before = report.CurrentScript()->Lines;
  const int states = report.UndoCount();
  WithWizard("Data_Wizard", [](TDlgWizardForm& wizard) {
    auto* source = static_cast<TDlgWizardDatasourceForm*>(wizard.Page(pgDatasource));
    const auto products = source->lbMainTable->findItems("products", Qt::MatchExactly);
    if (products.size() != 1) return ADD_FAILURE() << "no products";
    QTest::mouseClick(source->lbMainTable->viewport(), Qt::LeftButton, {},
                      source->lbMainTable->visualItemRect(products.first()).center());
    auto* next = wizard.findChild<QPushButton*>("btNext");
    for (TWizardPage page : {pgSelect, pgProcess, pgDocument}) {
      next->click();
      if (wizard.CurrentPage() != page) return ADD_FAILURE() << "stopped before page " << page;
    }
    wizard.OkClick();
  });
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const auto children = form_->MdiArea()->subWindowList();
    return children.size() == 1 && children[0] != window;
  }));
  auto* edited = dynamic_cast<TLiveViewerForm*>(form_->MdiArea()->subWindowList()[0]);
  ASSERT_NE(edited, nullptr);
  ASSERT_NE(edited->PreviewForm(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return edited->PreviewForm()->Source().PageShown() == 1; }));
  auto& now = dynamic_cast<TDesignReport&>(edited->CurrentReport());
  const std::vector<std::string>& lines = now.CurrentScript()->Lines;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "\tDataset=products"), lines.end());
  EXPECT_TRUE(form_->Menus->Action("File_Save")->isEnabled());
  const TDataParam* country = now.CommonParams().FindParam("Pays");
  ASSERT_NE(country, nullptr);
  EXPECT_EQ(country->GetAsString(), "FR");
  EXPECT_EQ(now.UndoCount(), states + 1);
  now.Undo();
  EXPECT_EQ(now.CurrentScript()->Lines, before);

  // Back to the products, then Data Wizard confirmed once more with the data
  // unchanged: the edited report runs on the rows the preview had read (the
  // same dataset, still open, not read again).
  now.Redo();
  TDataEngine* productsEngine = now.DataEngine();
  ASSERT_NE(productsEngine, nullptr);
  ASSERT_NE(productsEngine->DataAccessMode, daNone);
  const TEnginePrimaryDataset* productRows = &productsEngine->PrimaryDataset();
  WithWizard("Data_Wizard", [](TDlgWizardForm& wizard) { wizard.OkClick(); });
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const auto children = form_->MdiArea()->subWindowList();
    return children.size() == 1 && children[0] != edited;
  }));
  auto* again = dynamic_cast<TLiveViewerForm*>(form_->MdiArea()->subWindowList()[0]);
  ASSERT_NE(again, nullptr);
  ASSERT_NE(again->PreviewForm(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return again->PreviewForm()->Source().PageShown() == 1; }));
  TDataEngine* rerun = again->CurrentReport().ReportEngine();
  ASSERT_NE(rerun, nullptr);
  EXPECT_EQ(&rerun->PrimaryDataset(), productRows);
  ASSERT_NE(rerun->PrimaryDataset().Real(), nullptr);
  EXPECT_TRUE(rerun->PrimaryDataset().Real()->GetActive());
}

// A fake training program listening on its copy-data socket: the events it
// receives, each answered "yes".
class FakeTrainingProgram {
 public:
  FakeTrainingProgram() : receiver_(training::kTrainingClass) {
    listener_ = std::thread([this] {
      while (!stop_)
        receiver_.HandleOne(
            [this](const CopyDataMessage& m) {
              std::lock_guard lock(mutex_);
              received_.push_back(m.code);
              return std::int64_t(1);
            },
            50);
    });
  }
  ~FakeTrainingProgram() {
    stop_ = true;
    listener_.join();
  }
  bool Listening() const { return receiver_.Ok(); }
  std::vector<std::uint32_t> Received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  CopyDataReceiver receiver_;
  std::mutex mutex_;
  std::vector<std::uint32_t> received_;
  std::atomic<bool> stop_ = false;
  std::thread listener_;
};

TEST_F(DesignerWindowTest, FileNewProposesTrainingAndCreatesInTheTrainingFolder) {
  FakeTrainingProgram fake;
  ASSERT_TRUE(fake.Listening());
  std::ofstream(fs::path(env_->BinPath()) / "training") << "#!/bin/sh\n";
  // The proposal, accepted with its box ticked: never asked again.
  env_->MainParams.push_back("Training=1");
  {
    TConfig store(Process().MainConfig->Location());
    store.Open(crUser, "", false);
    store.Write("Training", "1");
  }
  ui_->dontAskAnswers.push_back({true, true});
  const std::string folder = (fs::path(env_->LocalFavoritePath()) / "Live" / "Training").string();
  std::string reportDir;
  bool waited = false, enabled = false;
  WithWizard("File_New", [&](TDlgWizardForm& wizard) {
    reportDir = wizard.Report().ReportDir;
    // The pages wait for the training program's go-ahead (event 8).
    auto* pages = wizard.findChild<QWidget*>("pnWizardContainer");
    if (!pages) return ADD_FAILURE() << "no pages";
    waited = !pages->isEnabled();
    auto sent = std::async(std::launch::async, [] {
      return SendCopyDataMsg(training::kDesignerClass, training::evNextAllowed, nullptr);
    });
    enabled = QTest::qWaitFor([&] { return pages->isEnabled(); });
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    CustomersWithOrders(wizard);
  });
  ASSERT_GE(ui_->asked.size(), 2u);
  EXPECT_EQ(ui_->asked[0].kind, "DontAskAgain");
  EXPECT_NE(ui_->asked[0].text.find(LangStr(Msg::TrainingProposal1) + " " + form_->FBaseTitle),
            std::string::npos);
  EXPECT_EQ(ValueOf(env_->MainParams, "Training"), "");
  {
    TConfig store(Process().MainConfig->Location());
    store.Open(crUser, "", false);
    EXPECT_FALSE(store.ValueExists("Training"));
  }
  // Training, the new report starts in the training folder (12128).
  EXPECT_TRUE(form_->Training->TrainingActive());
  EXPECT_NE(ui_->asked[1].text.find(LangStr(Msg::TrainingReportFolder)), std::string::npos);
  EXPECT_NE(ui_->asked[1].text.find(folder), std::string::npos);
  EXPECT_EQ(WithEndSlash(reportDir), WithEndSlash(folder));
  EXPECT_TRUE(waited);
  EXPECT_TRUE(enabled);
  ASSERT_EQ(form_->MdiArea()->subWindowList().size(), 1);

  // Linked (1), creation started (2) before the first page shown (4), the
  // wizard's OK (7), then the new report run (5).
  const std::vector<std::uint32_t> received = fake.Received();
  ASSERT_GE(received.size(), 5u);
  EXPECT_EQ(received[0], training::evLinked);
  EXPECT_EQ(received[1], training::evReportCreationStarted);
  EXPECT_EQ(received[2], training::evPageShown);
  EXPECT_NE(std::find(received.begin(), received.end(), training::evPageLeft), received.end());
  EXPECT_EQ(received[received.size() - 2], training::evWizardClosedOk);
  EXPECT_EQ(received.back(), training::evReportRun);
}

TEST_F(DesignerWindowTest, SaveAsProtectAndUnprotectFromTheMenus) {
  const fs::path folder = folder_ / "saving";
  fs::create_directories(folder);
  fs::copy_file(kDemo / "logo.png", folder / "logo.png");
  fs::copy_file(kDemo / "SalesByRegion.qnd", folder / "Sales.qnd");
  const fs::path copy = folder / "Copy.qnd";
  const auto text = [&copy] {
    std::ifstream in(copy, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const auto shown = [this](int number) {
    for (const auto& asked : ui_->asked)
      if (asked.text.find(LangStr(number)) != std::string::npos) return true;
    return false;
  };
  const auto openAndWait = [this](const fs::path& file) {
    opener_->OpenReport(file.string(), kPeriod, "");
    auto* window = dynamic_cast<TLiveViewerForm*>(form_->MdiArea()->currentSubWindow());
    return window && window->PreviewForm() &&
           QTest::qWaitFor([window] { return window->PreviewForm()->Source().PageShown() == 1; });
  };
  ASSERT_TRUE(openAndWait(folder / "Sales.qnd"));
  ui_->files.push_back(copy.string());
  form_->Menus->Action("File_SaveAs")->trigger();
  ASSERT_TRUE(fs::exists(copy));
  EXPECT_NE(text().find("DOCUMENT"), std::string::npos);

  // The dialog: OK only once the design password matches its confirmation
  // (case ignored) and the run password's confirmation, when typed, too.
  bool driven = false;
  QTimer::singleShot(0, [&driven] {
    TDlgProtectForm* form = nullptr;
    (void)QTest::qWaitFor(
        [&] { return (form = dynamic_cast<TDlgProtectForm*>(QApplication::activeModalWidget())); });
    if (!form) return;
    driven = true;
    QTest::keyClicks(form->eRunPassword0, "run");
    EXPECT_FALSE(form->btOk->isEnabled());
    form->eDesignPassword0->insert(QString::fromUtf8("sésame"));
    form->eDesignPassword->insert(QString::fromUtf8("SÉSAME"));
    EXPECT_TRUE(form->btOk->isEnabled());
    QTest::keyClicks(form->eRunPassword, "ru");
    EXPECT_FALSE(form->btOk->isEnabled());
    form->eRunPassword0->clear();
    form->eRunPassword->clear();
    ASSERT_TRUE(form->btOk->isEnabled());
    form->btOk->click();
  });
  form_->Menus->Action("File_Protect")->trigger();
  ASSERT_TRUE(driven);
  EXPECT_TRUE(shown(Msg::ReportProtected));
  form_->Menus->Action("File_Save")->trigger();
  EXPECT_EQ(text().find("DOCUMENT"), std::string::npos) << "saved scrambled";
  form_->MdiArea()->currentSubWindow()->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form_->MdiArea()->subWindowList().isEmpty(); }));

  // Opened again (no run password: no question), a wrong design password
  // keeps the protection.
  ASSERT_TRUE(openAndWait(copy));
  ui_->values.push_back("sesame");
  form_->Menus->Action("File_Protect")->trigger();
  EXPECT_TRUE(shown(Msg::WrongPassword));
  EXPECT_FALSE(shown(Msg::ReportUnprotected));
  ui_->values.push_back("sÉsame");
  form_->Menus->Action("File_Protect")->trigger();
  EXPECT_TRUE(shown(Msg::ReportUnprotected));
  ASSERT_TRUE(form_->Menus->Action("File_Save")->isEnabled());
  form_->Menus->Action("File_Save")->trigger();
  EXPECT_NE(text().find("DOCUMENT"), std::string::npos);
}

TEST_F(DesignerWindowTest, DataSaveToTheDataWarehouse) {
  const fs::path folder = folder_ / "warehouse";
  fs::create_directories(folder / "Entrepot");
  fs::copy_file(kDemo / "logo.png", folder / "logo.png");
  fs::copy_file(kDemo / "SalesByRegion.qnd", folder / "Sales.qnd");
  opener_->OpenReport((folder / "Sales.qnd").string(), kPeriod, "");
  auto* window = dynamic_cast<TLiveViewerForm*>(form_->MdiArea()->currentSubWindow());
  ASSERT_TRUE(window && window->PreviewForm());
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->PreviewForm()->Source().PageShown() == 1; }));
  // Without a warehouse: 1158.
  try {
    SaveWindowReportToWarehouse(*form_, *window);
    ADD_FAILURE() << "saved without a warehouse";
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::NoDataWarehouse);
  }
  EnvironmentWarehouseCatalog(repository_.get())
      .RegisterTextDatabase("Entrepot", (folder / "Entrepot").string());
  env_->MainParams.push_back("DataWarehouse=TextFile.Entrepot");
  form_->UpdateMenus(true);
  QAction* save = form_->Menus->Action("Data_Save_DataWarehouse");
  ASSERT_TRUE(save->isEnabled());
  // The dialog proposes the report's name and title; the user names the table.
  std::string proposedName, proposedDescription;
  QTimer::singleShot(0, [&] {
    TDlgSaveToDataWarehouseForm* dialog = nullptr;
    (void)QTest::qWaitFor([&] {
      return (dialog =
                  dynamic_cast<TDlgSaveToDataWarehouseForm*>(QApplication::activeModalWidget()));
    });
    if (!dialog) return;
    proposedName = dialog->eTableName->text().toStdString();
    proposedDescription = dialog->eDescription->text().toStdString();
    dialog->eTableName->setText("VentesRegion");
    dialog->btOk->click();
  });
  save->trigger();
  EXPECT_EQ(proposedName, "Sales");
  EXPECT_EQ(proposedDescription, "Ventes par région");
  ASSERT_FALSE(ui_->asked.empty());
  EXPECT_NE(ui_->asked.back().text.find(LangStr(Msg::DataSavedToWarehouse)), std::string::npos);
  // The table holds the report's rows: Python's csv reads as many as sqlite3
  // counts orders of the period.
  const fs::path table = folder / "Entrepot" / "VentesRegion.txt";
  ASSERT_TRUE(fs::exists(table));
  const std::string rows =
      testing::RunTool({"python3", "-c",
                        "import csv,sys; r=list(csv.reader(open(sys.argv[1], encoding='utf-8'), "
                        "delimiter='\\t')); print(len(r), set(len(x) for x in r))",
                        table.string()})
          .output;
  const std::string data = std::string(LUMI_SOURCE_DIR) + "/demo/data/";
  const std::string orders =
      testing::RunTool({"sqlite3", ":memory:", "-cmd", ".separator ;", "-cmd",
                        ".import " + data + "orders.csv orders", "-cmd",
                        ".import " + data + "customers.csv customers",
                        "SELECT count(*) FROM orders o JOIN customers c ON c.Id = o.Client WHERE "
                        "substr(o.Jour,7,4)||substr(o.Jour,4,2)||substr(o.Jour,1,2) "
                        "BETWEEN '20240101' AND '20240630'"})
          .output;
  EXPECT_EQ(rows, orders.substr(0, orders.find('\n')) + " {5}\n");
}

// A value of an INI file as Python's configparser reads it.
std::string IniValue(const fs::path& file, const std::string& section, const std::string& key) {
  return testing::RunTool({"/usr/bin/python3", "-c",
                           "import configparser,sys\n"
                           "c=configparser.ConfigParser(interpolation=None,strict=False)\n"
                           "c.optionxform=str\n"
                           "c.read(sys.argv[1],encoding='utf-8')\n"
                           "print(c.get(sys.argv[2],sys.argv[3],fallback='<none>'),end='')",
                           file.string(), section, key})
      .output;
}

// Tools > data warehouse administration: refused while a report is open;
// then the dialog on the program's repository makes a text database the
// warehouse, with a favourites folder the tree shows at once; the settings
// reach the main configuration and the environment, and the repository is
// open again afterwards.
TEST_F(DesignerWindowTest, ToolsMenuAdministersTheDataWarehouse) {
  QAction* command = form_->Menus->Action("Tools_DataWarehouseAdministration");
  ASSERT_NE(command, nullptr);
  ASSERT_TRUE(command->isEnabled());
  opener_->OpenReport((kDemo / "SalesByRegion.qnd").string(), kPeriod, "");
  ASSERT_EQ(form_->MdiArea()->subWindowList().size(), 1);
  command->trigger();
  ASSERT_FALSE(ui_->asked.empty());
  EXPECT_NE(ui_->asked.back().text.find(LangStr(Msg::CloseReportsFirst)), std::string::npos);
  form_->MdiArea()->closeAllSubWindows();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form_->MdiArea()->subWindowList().isEmpty(); }));

  // The favourites as a person has them: the tree already shown and loaded.
  ASSERT_NE(form_->Favorites, nullptr);
  form_->Favorites->LoadFavorites();
  auto treeShows = [&](const QString& text) {
    for (QTreeWidgetItemIterator it(form_->tvFavorites); *it; ++it)
      if ((*it)->text(0) == text) return true;
    return false;
  };
  ASSERT_TRUE(treeShows("Ventes"));
  const fs::path data = folder_ / "Entrepot";
  bool driven = false, folderShown = false, edited = false;
  QTimer::singleShot(0, [&] {
    TDlgDataWarehouseAdminForm* dialog = nullptr;
    (void)QTest::qWaitFor([&] {
      return (dialog =
                  dynamic_cast<TDlgDataWarehouseAdminForm*>(QApplication::activeModalWidget()));
    });
    if (!dialog) return;
    driven = true;
    EXPECT_EQ(dialog->cbConnector->currentText(), "TextFile");
    EXPECT_EQ(dialog->cbDatabase->currentText().toStdString(), LangStr(Msg::NoneItem));
    const int create = dialog->cbDatabase->count() - 1;
    dialog->cbDatabase->setCurrentIndex(create);
    emit dialog->cbDatabase->activated(create);
    dialog->eDataPath->setText(QString::fromStdString(data.string()));
    ui_->buttons = {IDYES, IDYES};  // make the folder; a favourites folder
    dialog->btCreateDatabase->click();
    EXPECT_EQ(dialog->cbDatabase->currentText(), "Entrepot");
    folderShown = treeShows(QString::fromUtf8("Entrepôt de données"));
    // A new update list in its own editor: the demo's report, its data
    // loaded from the program's repository when OK checks it.
    QTimer::singleShot(0, [&] {
      TDlgDataWarehouseUpdateListForm* editor = nullptr;
      (void)QTest::qWaitFor([&] {
        return (editor = dynamic_cast<TDlgDataWarehouseUpdateListForm*>(
                    QApplication::activeModalWidget()));
      });
      if (!editor) return;
      edited = true;
      editor->eUpdateListName->setText("Soir");
      ui_->files = {(kDemo / "SalesByRegion.qnd").string()};
      editor->btAddReport->click();
      editor->btOk->click();
      if (editor->isVisible()) editor->reject();  // refused: the asked box says why
    });
    dialog->btAddUpdateList->click();
    EXPECT_EQ(dialog->lbUpdateLists->count(), 1);
    dialog->btClose->click();
  });
  command->trigger();
  ASSERT_TRUE(driven);
  EXPECT_TRUE(folderShown);
  // On a desktop (quillory_warehouse_favorites), the tree as a person sees
  // it afterwards: screenshots/warehouse_favorites.png.
  if (const char* run = std::getenv("LUMI_SCREENSHOT_RUN")) {
    form_->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form_->isMaximized(); }));
    QTest::qWait(300);
    const fs::path out = fs::path(LUMI_TEST_BINARY_DIR) / "screenshots";
    fs::create_directories(out);
    EXPECT_EQ(std::system(("'" LUMI_TESTKIT_DIR "/xvfb.sh' shot '" + std::string(run) + "' '" +
                           (out / "warehouse_favorites.png").string() + "'")
                              .c_str()),
              0);
  }
  EXPECT_TRUE(treeShows(QString::fromUtf8("Entrepôt de données")));
  EXPECT_TRUE(fs::is_directory(data));
  EXPECT_TRUE(repository_->Active());
  EXPECT_TRUE(env_->DataWarehouseExists());
  EXPECT_EQ(IniValue(folder_ / "Lumidesk.ini", "General", "DataWarehouse"), "TextFile.Entrepot");
  const fs::path ini =
      fs::path(env_->LocalFavoritePath()) / "Live" / "DataWarehouse" / "Folder.ini";
  EXPECT_EQ(IniValue(ini, "Connections", "Connection1"), "TextFile:Entrepot");
  EXPECT_EQ(IniValue(ini, "Description", "fr"), "Entrepôt de données");
  EXPECT_EQ(IniValue(ini, "Description", "en"), "Data Warehouse");
  // The list is stored, and the Tools menu offers it at once.
  ASSERT_TRUE(edited);
  for (const auto& asked : ui_->asked)
    EXPECT_EQ(asked.text.find(LangStr(Msg::UpdateListEmpty)), std::string::npos) << asked.text;
  EXPECT_EQ(IniValue(folder_ / "Lumidesk.ini", "DatawareHouse Updates\\Soir", "Item0"),
            (kDemo / "SalesByRegion.qnd").string() + ";Overwrite");
  QMenu* updates = form_->Menus->Menu("Tools_DataWarehouseUpdate");
  ASSERT_NE(updates, nullptr);
  QStringList items;
  for (QAction* a : updates->actions()) items << a->text();
  EXPECT_TRUE(items.contains("Soir...")) << items.join("|").toStdString();
  EXPECT_TRUE(updates->menuAction()->isEnabled());
}

// Tools > Modèles > Nouveau modèle...: the new-model dialog copies the
// model chosen under the typed name into the local models folder, and the
// new model opens in a document window.
TEST_F(DesignerWindowTest, ANewModelIsACopyThatOpensForEditing) {
  bool driven = false;
  QTimer::singleShot(0, [&] {
    TDlgCreateModelForm* dialog = nullptr;
    (void)QTest::qWaitFor([&] {
      return (dialog = dynamic_cast<TDlgCreateModelForm*>(QApplication::activeModalWidget()));
    });
    if (!dialog) return;
    driven = true;
    EXPECT_EQ(dialog->cbBaseModel->currentText(), "Classic");
    dialog->eNewModelName->setText("/ailleurs/Bandeau.txt");
    dialog->btOk->click();
  });
  QAction* command = form_->Menus->Action("Tools_Models_New");
  ASSERT_NE(command, nullptr);
  command->trigger();
  ASSERT_TRUE(driven);
  const fs::path model = fs::path(env_->LocalModelPath()) / "Bandeau.qnd";
  ASSERT_TRUE(fs::exists(model));
  EXPECT_EQ(fs::file_size(model), fs::file_size(suite_ / "Models" / "Classic.qnd"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form_->MdiArea()->subWindowList().size() == 1; }));
  auto* window = dynamic_cast<TLiveViewerForm*>(form_->MdiArea()->subWindowList()[0]);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Report().QualifiedReportName(), model.string());
}

// Tools > Configuration, the connectors page: "Configurer..." opens the
// chosen connector's own form, from its companion library.
TEST_F(DesignerWindowTest, ToolsConfigurationOpensTheConnectorsOwnForm) {
  // The workbook connector, installed with its form beside it.
  for (const char* library : {"ExcelFeed.so", "ExcelFeedUi.so"})
    fs::create_symlink(fs::path(LUMI_SUITE_DIR) / "bin" / library, suite_ / "bin" / library);
  env_->Connectors.Add("Excel");
  std::string caption;
  bool listed = false;
  QTimer::singleShot(0, [&] {
    TDlgConfigForm* config = nullptr;
    (void)QTest::qWaitFor([&] {
      return (config = dynamic_cast<TDlgConfigForm*>(QApplication::activeModalWidget()));
    });
    if (!config) return;
    config->pcConfig->setCurrentWidget(config->findChild<QWidget*>("tabConnectors"));
    const auto items = config->lbConnectors->findItems("Excel", Qt::MatchExactly);
    listed = items.size() == 1 && config->lbConnectors->count() == 2 &&
             config->lbConnectors->findItems("Memory", Qt::MatchExactly).isEmpty();
    if (items.size() != 1) return config->reject();
    config->lbConnectors->setCurrentItem(items.first());
    QTimer::singleShot(0, [&] {
      QDialog* form = nullptr;
      (void)QTest::qWaitFor([&] {
        QWidget* shown = QApplication::activeModalWidget();
        return shown && shown->objectName() == "ConfigurationForm" &&
               (form = qobject_cast<QDialog*>(shown));
      });
      if (!form) return;
      caption = form->windowTitle().toStdString();
      form->reject();
    });
    ASSERT_TRUE(config->btConfigConnector->isEnabled());
    config->btConfigConnector->click();
    config->reject();
  });
  form_->Menus->Action("Tools_Configuration")->trigger();
  EXPECT_TRUE(listed);
  ASSERT_FALSE(caption.empty()) << "no connector form";
  EXPECT_EQ(caption.rfind(LangStr(Msg::ExcelConfigCaption), 0), 0u)
      << caption;                                              // the workbooks' form
  EXPECT_NE(caption.find("("), std::string::npos) << caption;  // the connector's description
}

// The orders of a period (yyyymmdd) of the customers whose region passes
// `regionTest` ("IN (...)", "NOT IN (...)"), as sqlite3 sums their amounts
// over the demo's CSV files.
double SqliteRegionsAmount(const std::string& regionTest, const std::string& from,
                           const std::string& to) {
  const std::string data = std::string(LUMI_SOURCE_DIR) + "/demo/data/";
  const std::string sum =
      testing::RunTool({"sqlite3", ":memory:", "-cmd", ".separator ;", "-cmd",
                        ".import " + data + "orders.csv orders", "-cmd",
                        ".import " + data + "customers.csv customers",
                        "SELECT printf('%.2f', SUM(o.Montant)) FROM orders o JOIN customers c ON "
                        "c.Id = o.Client WHERE c.Region " +
                            regionTest +
                            " AND "
                            "substr(o.Jour,7,4)||substr(o.Jour,4,2)||substr(o.Jour,1,2) BETWEEN '" +
                            from + "' AND '" + to + "'"})
          .output;
  return std::stod(sum);
}

// The amounts the window's run reads now, summed by the title of their
// framework row.
std::map<std::string, double> AmountsByRowTitle(TLiveViewerForm& window) {
  std::map<std::string, double> sums;
  TDataEngine* engine = window.CurrentReport().ReportEngine();
  if (!engine) return sums;
  TRealDataset& rows = engine->FinalDataset();
  TDbField* title = rows.FindField("_RowTitle");
  TDbField* amount = rows.FindField("Montant");
  if (!title || !amount) return sums;
  for (rows.First(); !rows.GetEOF(); rows.Next())
    sums[title->GetAsString()] += double(amount->GetAsFloat());
  rows.First();
  return sums;
}

// Data Framework on a list built on a framework (paragraphs "Nord", its row
// of two regions, and "Sud", the remainder). A row renamed, confirmed: the
// framework file is saved and the data open again, the period asked again;
// the rows of the new period are read under the new title, as sqlite3 sums
// them, and the report's parameters hold that period. Cancelled: the typed
// title is dropped, the framework as its file holds it. Data New parameters
// on the same report reads the rows of another period. A row made a chapter
// (its deepest level changes): 12179, then the wizard on the report.
TEST_F(DesignerWindowTest, DataFrameworkReloadsTheDataOrAsksForTheWizard) {
  const fs::path folder = folder_ / "framework";
  fs::create_directories(folder);
  {
    TFramework plan;
    plan.Languages = {"FR"};
    const auto item = [&](std::uint8_t level, const char* title) {
      TFrameworkItem* i = plan.InsertItem(-1);
      i->SetLevel(level);
      i->SetDescription("FR", title);
      return i;
    };
    item(1, "Nord");
    TFrameworkFilter north;
    north.Operator = sqIn;
    north.AddValue("Bretagne");
    north.AddValue("Hauts-de-France");
    item(0, "Régions du nord")->IncludeFilters.push_back(north);
    item(1, "Sud");
    TFrameworkFilter remainder;
    remainder.FieldNumber = TFrameworkFilter::kRemainder;
    item(0, "Autres régions")->IncludeFilters.push_back(remainder);
    plan.SaveToFile(FrameworkFileName(folder.string(), "Plan"));
  }
  std::ofstream(folder / "plan.qnd", std::ios::binary)
      << "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=FR\r\n"
         "\tParameter=Du, DateTime\r\n\tParameter=Au, DateTime\r\n"
         "DOCUMENT\r\n\tUnit=Cm\r\n\tDefaultLanguage=FR\r\n\tTitle=FR, \"Plan\"\r\n"
         "\tPaperSize=A4\r\n\tLeftMargin=1\r\n\tRightMargin=1\r\n\tTopMargin=1\r\n"
         "\tBottomMargin=1\r\n\tDefaultFieldMargins=0, 0\r\n\tFont=Arial, 9, Black\r\n"
         "DATA\r\n\tSourceType=Tables\r\n\tConnector=TextFile\r\n\tDatabase=Demo\r\n"
         "\tDataset=customers\r\n"
         "\tJoin\r\n\t\tTables=customers, orders\r\n\t\tKind=Inner\r\n\t\tItem=Id, =, Client\r\n"
         "\tField=_Chapter, String, System\r\n\t\tStatus=Selected, Visible\r\n"
         "\tField=_Paragraph, String, System\r\n\t\tStatus=Selected, Visible\r\n"
         "\t\tSort=0, Asc\r\n"
         "\tField=_ChapterTitle, String, System\r\n\t\tStatus=Selected, Visible\r\n"
         "\tField=_ParagraphTitle, String, System\r\n\t\tStatus=Selected, Visible\r\n"
         "\tField=_RowTitle, String, System\r\n\t\tStatus=Selected, Visible\r\n"
         "\tField=Region, String, Data, customers, Region\r\n\t\tStatus=Selected\r\n"
         "\tField=Montant, Float, Data, orders, Montant\r\n\t\tStatus=Selected, Visible, "
         "Totalized\r\n\t\tSummary=Sum\r\n"
         "\tField=Jour, DateTime, Data, orders, Jour\r\n\t\tFilter=BETWEEN, Param, Du, Au\r\n"
         "\tKey=Region, _Chapter, _Paragraph, _ChapterTitle, _ParagraphTitle, _RowTitle\r\n"
         "\t\tFramework=Plan\r\n"
         "BUILDER=Quillory\r\n\tStyle=List\r\n\tLayout=Paragraph\r\n"
         "REPORT\r\n\tBlock=Detail\r\n\t\tHeight=0.5\r\n";
  opener_->OpenReport((folder / "plan.qnd").string(), kPeriod, "");
  auto* window = dynamic_cast<TLiveViewerForm*>(form_->MdiArea()->currentSubWindow());
  ASSERT_TRUE(window && window->PreviewForm());
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->PreviewForm()->Source().PageShown() == 1; }));
  const std::string northern = "IN ('Bretagne', 'Hauts-de-France')";
  const std::string others = "NOT " + northern;
  std::map<std::string, double> sums = AmountsByRowTitle(*window);
  ASSERT_EQ(sums.count("Régions du nord"), 1u);
  EXPECT_NEAR(sums["Régions du nord"], SqliteRegionsAmount(northern, "20240101", "20240630"),
              0.005);
  // The two rows of the framework over a period, as sqlite3 sums them, and
  // the report's parameters holding it.
  const auto expectPeriod = [&](const std::string& north, const std::string& from,
                                const std::string& to, const std::string& shownFrom) {
    const std::map<std::string, double> read = AmountsByRowTitle(*window);
    ASSERT_EQ(read.size(), 2u);
    ASSERT_EQ(read.count(north), 1u);
    ASSERT_EQ(read.count("Autres régions"), 1u);
    EXPECT_NEAR(read.at(north), SqliteRegionsAmount(northern, from, to), 0.005) << from;
    EXPECT_NEAR(read.at("Autres régions"), SqliteRegionsAmount(others, from, to), 0.005) << from;
    const TDataParam* du = window->CurrentReport().CommonParams().FindParam("Du");
    ASSERT_NE(du, nullptr);
    EXPECT_EQ(du->GetAsString(), shownFrom);
  };
  form_->UpdateMenus(true);
  QAction* command = form_->Menus->Action("Data_Framework");
  ASSERT_TRUE(command->isEnabled());
  auto& report = dynamic_cast<TDesignReport&>(window->CurrentReport());
  TDataEngine* engine = report.DataEngine();
  ASSERT_NE(engine, nullptr);
  const auto titleOfRow = [&](std::size_t row) {
    TFramework* plan = engine->Framework();
    return plan && row < plan->Items.size() ? plan->Items[row]->GetDescription("FR")
                                            : std::string("none");
  };
  // Runs the command while `drive` answers the framework dialog.
  const auto withFramework = [&](const std::function<void(TDlgFrameworkForm&)>& drive) {
    bool shown = false;
    QTimer::singleShot(0, [&] {
      TDlgFrameworkForm* dialog = nullptr;
      (void)QTest::qWaitFor([&] {
        return (dialog = dynamic_cast<TDlgFrameworkForm*>(QApplication::activeModalWidget()));
      });
      if (!dialog) return;
      shown = true;
      drive(*dialog);
    });
    command->trigger();
    for (const auto& asked : ui_->asked)
      if (!shown) ADD_FAILURE() << asked.kind << ": " << asked.text;
    return shown;
  };

  // Renamed and confirmed: saved, the rows read again (the period asked
  // again, a new one typed) under the new title.
  ui_->asked.clear();
  ui_->buttons = {IDYES};
  ui_->values = {"01/03/2024", "31/05/2024"};
  ASSERT_TRUE(withFramework([](TDlgFrameworkForm& dialog) {
    dialog.SelectRow(1);
    dialog.eRowTitle->clear();
    QTest::keyClicks(dialog.eRowTitle, "Nord-ouest");
    dialog.SelectRow(0);
    dialog.btOk->click();
  }));
  std::vector<std::string> prompts;
  for (const auto& asked : ui_->asked) {
    if (asked.kind == "EnterValue") prompts.push_back(asked.text);
    EXPECT_EQ(asked.text.find(LangStr(Msg::FrameworkNeedsWizard)), std::string::npos);
  }
  EXPECT_EQ(prompts, (std::vector<std::string>{"Du", "Au"}));
  EXPECT_EQ(titleOfRow(1), "Nord-ouest");
  {
    TFramework saved;
    saved.LoadFromFile(FrameworkFileName(folder.string(), "Plan"));
    ASSERT_GE(saved.Items.size(), 2u);
    EXPECT_EQ(saved.Items[1]->GetDescription("FR"), "Nord-ouest");
  }
  expectPeriod("Nord-ouest", "20240301", "20240531", "01/03/2024");
  sums = AmountsByRowTitle(*window);
  EXPECT_EQ(form_->MdiArea()->subWindowList().size(), 1);
  EXPECT_TRUE(QTest::qWaitFor([&] {
    return window->PreviewForm()->btNext->isEnabled() ||
           window->PreviewForm()->Source().PageShown() == 1;
  }));

  // Cancelled: nothing asked, nothing read again, the file's title kept.
  ui_->asked.clear();
  ASSERT_TRUE(withFramework([](TDlgFrameworkForm& dialog) {
    dialog.SelectRow(1);
    dialog.eRowTitle->clear();
    QTest::keyClicks(dialog.eRowTitle, "Perdu");
    dialog.SelectRow(0);
    dialog.btCancel->click();
  }));
  for (const auto& asked : ui_->asked) ADD_FAILURE() << asked.text;
  EXPECT_EQ(titleOfRow(1), "Nord-ouest");
  EXPECT_EQ(AmountsByRowTitle(*window), sums);

  // Data New parameters on the same report: the period asked again, the
  // rows of the one typed read.
  ui_->asked.clear();
  ui_->values = {"01/02/2024", "29/02/2024"};
  QAction* newParams = form_->Menus->Action("Data_NewParams");
  form_->UpdateMenus(true);
  ASSERT_TRUE(newParams->isEnabled());
  newParams->trigger();
  prompts.clear();
  for (const auto& asked : ui_->asked) {
    if (asked.kind == "EnterValue") prompts.push_back(asked.text);
    else ADD_FAILURE() << asked.text;
  }
  EXPECT_EQ(prompts, (std::vector<std::string>{"Du", "Au"}));
  expectPeriod("Nord-ouest", "20240201", "20240229", "01/02/2024");
  EXPECT_TRUE(QTest::qWaitFor([&] {
    return window->PreviewForm()->btNext->isEnabled() ||
           window->PreviewForm()->Source().PageShown() == 1;
  }));

  // A row made a chapter: 12179, then the wizard (cancelled here).
  ui_->asked.clear();
  ui_->buttons = {IDYES};
  bool wizard = false;
  ASSERT_TRUE(withFramework([&wizard](TDlgFrameworkForm& dialog) {
    QTimer::singleShot(0, [&wizard] {
      TDlgWizardForm* shown = nullptr;
      (void)QTest::qWaitFor([&] {
        return (shown = dynamic_cast<TDlgWizardForm*>(QApplication::activeModalWidget()));
      });
      if (!shown) return;
      wizard = true;
      shown->reject();
    });
    dialog.SelectRow(1);
    dialog.rbChapter->click();
    dialog.btOk->click();
  }));
  EXPECT_TRUE(wizard);
  bool told = false;
  for (const auto& asked : ui_->asked) {
    told = told || asked.text.find(LangStr(Msg::FrameworkNeedsWizard)) != std::string::npos;
    EXPECT_NE(asked.kind, "EnterValue") << asked.text;
  }
  EXPECT_TRUE(told);
  ASSERT_EQ(form_->MdiArea()->subWindowList().size(), 1);
  EXPECT_EQ(form_->MdiArea()->subWindowList()[0], window);
}

// The rows' count and amount (the field `field`) the window's run reads now.
std::pair<int, double> RowsAndAmount(TLiveViewerForm& window, const char* field = "Montant") {
  TDataEngine* engine = window.CurrentReport().ReportEngine();
  if (!engine || engine->DataAccessMode == daNone) return {-1, 0};
  TRealDataset& rows = engine->FinalDataset();
  TDbField* amount = rows.FindField(field);
  if (!amount) return {-1, 0};
  int count = 0;
  double sum = 0;
  for (rows.First(); !rows.GetEOF(); rows.Next(), ++count) sum += double(amount->GetAsFloat());
  rows.First();
  return {count, sum};
}

// Data Wizard confirmed on a preview of the sales grouped by region and
// customer, while the replacing window cannot open (a handler of the
// program fails as its first page prints, after its run took or replaced the
// rows): the error is shown, the window stays with its rows (the same
// dataset, open, the amount sqlite3 sums for the period) and its parameter
// values, and its pages can be turned. Tried on the report as written (the
// edit changes its statement: the replacing run reads its own rows) and as
// the wizard writes it (the same statement: that run reads the preview's
// rows); a last OK hands those rows on.
TEST_F(DesignerWindowTest, AReplacingWindowThatFailsLeavesThePreviewAsItWas) {
  const fs::path folder = folder_ / "again";
  fs::create_directories(folder);
  fs::copy_file(kDemo / "logo.png", folder / "logo.png");
  std::ifstream in(kDemo / "SalesByRegion.qnd", std::ios::binary);
  std::string qnd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string amount =
      "\tField=Montant, Float, Data, orders, Montant\r\n\t\tStatus=Selected, Visible";
  const std::size_t at = qnd.find(amount);
  ASSERT_NE(at, std::string::npos);
  qnd.replace(at, amount.size(), amount + ", Totalized\r\n\t\tSummary=Sum");
  qnd.insert(qnd.find("REPORT\r\n"), "\tKey=Region\r\n\tKey=Nom\r\nBUILDER=Quillory\r\n");
  // The preview counts the pages first: a run's first printing is done
  // before its window shows.
  qnd.insert(qnd.find("DATA\r\n"), "\tNumberOfPagesInPreview=1\r\n");
  std::ofstream(folder / "Sales.qnd", std::ios::binary) << qnd;
  opener_->OpenReport((folder / "Sales.qnd").string(), kPeriod, "");
  for (const auto& asked : ui_->asked) ADD_FAILURE() << asked.text;
  const double period = SqliteRegionsAmount("IS NOT NULL", "20240101", "20240630");

  // Data Wizard OK; the window that replaces `shown`.
  const auto confirmed = [&](TLiveViewerForm* shown) {
    WithWizard("Data_Wizard", [](TDlgWizardForm& wizard) { wizard.OkClick(); });
    TLiveViewerForm* replacing = nullptr;
    (void)QTest::qWaitFor([&] {
      const auto children = form_->MdiArea()->subWindowList();
      if (children.size() != 1 || children[0] == shown) return false;
      replacing = dynamic_cast<TLiveViewerForm*>(children[0]);
      return replacing && replacing->PreviewForm() &&
             replacing->PreviewForm()->Source().PageShown() == 1;
    });
    return replacing;
  };
  // Data Wizard OK while the replacing run fails: `window` as it was.
  const auto failingKeeps = [&](TLiveViewerForm& window, const char* amountField) {
    SCOPED_TRACE(amountField);
    TPreviewForm* preview = window.PreviewForm();
    TDataEngine* engine = window.CurrentReport().ReportEngine();
    ASSERT_TRUE(preview && engine);
    const TDataAccessMode mode = engine->DataAccessMode;
    ASSERT_NE(mode, daNone);
    const TEnginePrimaryDataset* rows = &engine->PrimaryDataset();
    const std::pair<int, double> read = RowsAndAmount(window, amountField);
    ASSERT_GT(read.first, 1);
    EXPECT_NEAR(read.second, period, 0.005);
    const auto valueOf = [&](const char* name) {
      TRealDataset* real = engine->PrimaryDataset().Real();
      const TDataParam* param = real ? real->GetParams().FindParam(name) : nullptr;
      return param ? param->GetAsString() : std::string("none");
    };
    ASSERT_EQ(valueOf("Du"), "01/01/2024");

    opener_->SetUpComponent = [](TQuillory& run) {
      run.OnDetail = [](TReportElement&) { RaiseError(Msg::InternalError, "OnDetail"); };
    };
    ui_->asked.clear();
    WithWizard("Data_Wizard", [](TDlgWizardForm& wizard) { wizard.OkClick(); });
    opener_->SetUpComponent = nullptr;
    bool shown = false;
    for (const auto& asked : ui_->asked)
      shown = shown || asked.text.find("OnDetail") != std::string::npos;
    EXPECT_TRUE(shown);
    ASSERT_EQ(form_->MdiArea()->subWindowList().size(), 1);
    ASSERT_EQ(form_->MdiArea()->subWindowList()[0], &window);
    ASSERT_EQ(window.CurrentReport().ReportEngine(), engine);
    EXPECT_EQ(&engine->PrimaryDataset(), rows);
    ASSERT_NE(engine->PrimaryDataset().Real(), nullptr);
    EXPECT_TRUE(engine->PrimaryDataset().Real()->GetActive());
    EXPECT_EQ(engine->DataAccessMode, mode);
    EXPECT_EQ(RowsAndAmount(window, amountField), read);
    EXPECT_EQ(valueOf("Du"), "01/01/2024");
    EXPECT_EQ(valueOf("Au"), "30/06/2024");
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->btNext->isEnabled(); }));
    preview->btNext->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return preview->Source().PageShown() == 2; }));
  };

  auto* first = dynamic_cast<TLiveViewerForm*>(form_->MdiArea()->currentSubWindow());
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return first->PreviewForm()->Source().PageShown() == 1; }));
  failingKeeps(*first, "Montant");
  // The wizard writes the amount as a sum.
  TLiveViewerForm* window = confirmed(first);
  ASSERT_NE(window, nullptr);
  failingKeeps(*window, "Sum_Montant");
  const TEnginePrimaryDataset* rows = &window->CurrentReport().ReportEngine()->PrimaryDataset();
  const std::pair<int, double> read = RowsAndAmount(*window, "Sum_Montant");
  TLiveViewerForm* again = confirmed(window);
  ASSERT_NE(again, nullptr);
  TDataEngine* rerun = again->CurrentReport().ReportEngine();
  ASSERT_NE(rerun, nullptr);
  EXPECT_EQ(&rerun->PrimaryDataset(), rows);
  EXPECT_EQ(RowsAndAmount(*again, "Sum_Montant"), read);
}

// Under Xvfb (the test quillory_new_report_screenshot): the main window
// with the report File New made, kept in screenshots/new_report.png.
TEST_F(DesignerWindowTest, ScreenshotOfANewReport) {
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  if (!run) GTEST_SKIP() << "runs under Xvfb (quillory_new_report_screenshot test)";
  WithWizard("File_New", CustomersWithOrders);
  ASSERT_EQ(form_->MdiArea()->subWindowList().size(), 1);
  auto* window = dynamic_cast<TLiveViewerForm*>(form_->MdiArea()->subWindowList()[0]);
  ASSERT_TRUE(window && window->PreviewForm());
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->PreviewForm()->Source().PageShown() == 1; }));
  form_->move(0, 0);
  QTest::qWait(300);
  const fs::path out = fs::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  fs::create_directories(out);
  const std::string shot = (out / "new_report.png").string();
  EXPECT_EQ(
      std::system(("'" LUMI_TESTKIT_DIR "/xvfb.sh' shot '" + std::string(run) + "' '" + shot + "'")
                      .c_str()),
      0);
}

// The program's help pages in the suite of the test: the designer's own
// welcome page.
void InstallHelpPages(TEnvironment& env, const fs::path& suite) {
  const fs::path help = suite / "lang" / "fr" / "QuilloryHelp";
  fs::create_directories(help);
  fs::copy_file(fs::path(LUMI_SOURCE_DIR) / "support/lang/fr/QuilloryHelp/Welcome.htm",
                help / "Welcome.htm", fs::copy_options::overwrite_existing);
  env.Help.HelpFile = help.string() + "/";
}

// Display › Welcome page opens the help window on the page "Welcome"; its
// link "don't show again" (followed with the keyboard) turns the start-up
// preference off in the user's store, says so (1662) and closes the window;
// a command of the main window closes it too.
TEST_F(DesignerWindowTest, TheWelcomePageAndItsCommandLinks) {
  InstallHelpPages(*env_, suite_);
  {
    TConfig store(Process().MainConfig->Location());
    store.Open(crUser, ModuleName(), false);
    store.Write("Welcome", "1");
  }
  form_->Display_WelcomePage->trigger();
  TDlgWebBrowserForm* page = OpenWebBrowser();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(form_->Display_WelcomePage->isChecked());
  EXPECT_EQ(page->Page(), "Welcome");
  EXPECT_TRUE(page->WebBrowser()->toPlainText().contains("Bienvenue"));
  // Above its main window only: the dialogs the main window opens come above it.
  EXPECT_TRUE(page->isWindow());
  EXPECT_EQ(page->parentWidget(), form_.get());
  EXPECT_FALSE(page->windowFlags() & Qt::WindowStaysOnTopHint);
  // Closed by the item, opened again.
  form_->Display_WelcomePage->trigger();
  EXPECT_EQ(OpenWebBrowser(), nullptr);
  EXPECT_FALSE(form_->Display_WelcomePage->isChecked());
  form_->Display_WelcomePage->trigger();
  page = OpenWebBrowser();
  ASSERT_NE(page, nullptr);

  // The second link, chosen with Tab and followed with Enter.
  QTextBrowser* browser = page->WebBrowser();
  browser->setFocus();
  QTest::keyClick(browser, Qt::Key_Tab);
  QTest::keyClick(browser, Qt::Key_Tab);
  ASSERT_TRUE(browser->textCursor().selectedText().contains("Ne plus afficher"))
      << browser->textCursor().selectedText().toStdString();
  QTest::keyClick(browser, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([] { return OpenWebBrowser() == nullptr; }));
  EXPECT_FALSE(form_->Display_WelcomePage->isChecked());
  EXPECT_EQ(TEnvironment::ValueOf(env_->UserPrefs, "Welcome"), "0");
  bool told = false;
  for (const auto& asked : ui_->asked)
    told = told || asked.text.find(LangStr(Msg::PrefsTakeEffectNextStart)) != std::string::npos;
  EXPECT_TRUE(told);
  {
    TConfig store(Process().MainConfig->Location());
    store.Open(crUser, ModuleName(), false);
    EXPECT_EQ(store.Read("Welcome", false), "0");
  }

  // Any command of the main window closes the page first.
  form_->Display_WelcomePage->trigger();
  ASSERT_NE(OpenWebBrowser(), nullptr);
  form_->File_Open->trigger();  // the file chooser cancelled
  EXPECT_EQ(OpenWebBrowser(), nullptr);
  EXPECT_FALSE(form_->Display_WelcomePage->isChecked());
}

TEST_F(DesignerWindowTest, ScreenshotOfTheWelcomePage) {
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  if (!run) GTEST_SKIP() << "runs under Xvfb (quillory_new_report_screenshot test)";
  InstallHelpPages(*env_, suite_);
  form_->move(0, 0);
  form_->Display_WelcomePage->trigger();
  TDlgWebBrowserForm* page = OpenWebBrowser();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
  QTest::qWait(300);
  const fs::path out = fs::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  fs::create_directories(out);
  // The window by its id: the screen's copy of a second top-level window
  // stays black without a window manager.
  const std::string shot = (out / "welcome_page.png").string();
  EXPECT_EQ(std::system(("'" LUMI_TESTKIT_DIR "/xvfb.sh' shot '" + std::string(run) + "' '" + shot +
                         "' " + std::to_string(page->winId()))
                            .c_str()),
            0);
  CloseWebBrowser();
}

// The wizard's Show data with `inWindow` run on the modal data window once
// it shows (it closes the window); false when Show data was not offered.
bool ShowDataThroughTheWizard(TDlgWizardForm& wizard,
                              const std::function<void(QDialog&, TDataViewerForm&)>& inWindow) {
  CustomersWithOrdersToTheDocumentPage(wizard);
  auto* show = wizard.findChild<QPushButton*>("btShowData");
  if (!show->isVisible() || !show->isEnabled()) {
    wizard.reject();
    return false;
  }
  QTimer::singleShot(0, [&inWindow] {
    QDialog* window = nullptr;
    (void)QTest::qWaitFor([&] {
      window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      return window && window->objectName() == "WizardDataWindow";
    });
    if (!window) return ADD_FAILURE() << "no data window";
    auto* data = dynamic_cast<TDataViewerForm*>(window->findChild<QWidget*>("DataViewerForm"));
    if (!data) {
      window->reject();
      return ADD_FAILURE() << "no data view";
    }
    inWindow(*window, *data);
  });
  show->click();
  wizard.reject();
  return true;
}

// The wizard's Show data (TDesignReport::ShowData): the data view over the
// rows chosen so far, modal over the wizard without its wizard and query
// buttons, one row per order (Python's csv counts them), closed by its
// Close button with OK.
TEST_F(DesignerWindowTest, TheWizardsShowDataOpensTheDataView) {
  std::int64_t records = -1;
  int result = -1;
  QString caption, firstCell;
  bool wizardShown = true, queryShown = true, saveDataShown = true;
  WithWizard("File_New", [&](TDlgWizardForm& wizard) {
    if (!ShowDataThroughTheWizard(wizard, [&](QDialog& window, TDataViewerForm& data) {
          // The counter shows the count of the loaded records ("#,##0").
          std::string digits;
          for (const QChar c : data.CounterText())
            if (c.isDigit()) digits += char(c.unicode());
          if (!digits.empty() && data.CounterColor() == "lime") records = std::stoll(digits);
          caption = window.windowTitle();
          wizardShown = !data.btWizard->isHidden();
          queryShown = !data.btQuery->isHidden();
          saveDataShown = !data.btSaveData->isHidden();
          if (const QTableWidgetItem* item = data.grData->item(0, 1)) firstCell = item->text();
          QObject::connect(&window, &QDialog::finished, [&result](int r) { result = r; });
          data.btClose->click();
        }))
      ADD_FAILURE() << "Show data not offered";
  });
  for (const auto& asked : ui_->asked) ADD_FAILURE() << asked.text;
  const std::string counted =
      testing::RunTool({"python3", "-c",
                        "import csv,sys; print(sum(1 for _ in csv.DictReader(open(sys.argv[1], "
                        "encoding='utf-8'), delimiter=';')))",
                        std::string(LUMI_SOURCE_DIR) + "/demo/data/orders.csv"})
          .output;
  ASSERT_FALSE(counted.empty());
  EXPECT_EQ(records, std::stoll(counted));
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_TRUE(caption.startsWith(QString::fromStdString(LangStr(Msg::DataViewCaption)) + " ["))
      << caption.toStdString();
  EXPECT_FALSE(wizardShown);
  EXPECT_FALSE(queryShown);
  EXPECT_FALSE(saveDataShown);  // saving the data is the docked view's
  EXPECT_FALSE(firstCell.isEmpty());
  EXPECT_TRUE(form_->MdiArea()->subWindowList().isEmpty());
}

// The wizard's data window closed while the view loads the rest of the
// rows (the close comes in through the events the loading lets run): the
// loading stops, the window stays until it has returned, then it closes
// (rejected, as closed).
TEST_F(DesignerWindowTest, TheWizardsDataWindowClosedWhileLoadingClosesAfterTheLoading) {
  int result = -1, reports = 0;
  bool shownAfterClose = false;
  TLoadingStatus status = lsLoaded;
  WithWizard("File_New", [&](TDlgWizardForm& wizard) {
    if (!ShowDataThroughTheWizard(wizard, [&](QDialog& window, TDataViewerForm& data) {
          auto* report = dynamic_cast<TDesignReport*>(data.ViewedReport);
          TDataEngine* engine = report ? report->DataEngine() : nullptr;
          TMemoryTable* table = engine ? engine->MemTable() : nullptr;
          if (!table) {
            window.reject();
            return ADD_FAILURE() << "no memory table";
          }
          // A screenful of the rows in the view's table, as from a slow
          // database.
          table->Status = lsPreLoaded;
          engine->LoadMemTable(40, {});
          QObject::connect(&window, &QDialog::finished, [&result](int r) { result = r; });
          data.LoadRest = [&, engine, table](const TLoadProgress& progress) {
            engine->LoadMemTable(0, [&](std::int64_t row, bool& stop) {
              if (++reports == 2)
                QTimer::singleShot(0, &window, [&] {
                  window.close();
                  shownAfterClose = window.isVisible();
                });
              progress(row, stop);
            });
            status = table->Status;
          };
          QTest::keyClick(data.grData, Qt::Key_End);
        }))
      ADD_FAILURE() << "Show data not offered";
  });
  EXPECT_EQ(reports, 2);
  EXPECT_TRUE(shownAfterClose);
  EXPECT_EQ(status, lsStopped);
  EXPECT_EQ(result, QDialog::Rejected);
}

// Under Xvfb (quillory_new_report_screenshot): the wizard's data window,
// kept in screenshots/wizard_data_window.png.
TEST_F(DesignerWindowTest, ScreenshotOfTheWizardsDataWindow) {
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  if (!run) GTEST_SKIP() << "runs under Xvfb (quillory_new_report_screenshot test)";
  const fs::path out = fs::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  fs::create_directories(out);
  const std::string shot = (out / "wizard_data_window.png").string();
  int status = -1;
  WithWizard("File_New", [&](TDlgWizardForm& wizard) {
    ShowDataThroughTheWizard(wizard, [&](QDialog& window, TDataViewerForm& data) {
      window.move(0, 0);
      (void)QTest::qWaitForWindowExposed(&window);
      QTest::qWait(300);
      status = std::system(
          ("'" LUMI_TESTKIT_DIR "/xvfb.sh' shot '" + std::string(run) + "' '" + shot + "'")
              .c_str());
      data.btClose->click();
    });
  });
  EXPECT_EQ(status, 0);
}

// The wizard's Show chart: the chart viewer over the rows chosen so far,
// modal over the wizard, closed before the wizard goes on.
TEST_F(DesignerWindowTest, TheWizardsShowChartOpensTheChartViewer) {
  int points = -1;
  WithWizard("File_New", [&points](TDlgWizardForm& wizard) {
    CustomersWithOrdersToTheDocumentPage(wizard);
    auto* show = wizard.findChild<QPushButton*>("btShowChart");
    if (!show->isVisible() || !show->isEnabled()) {
      wizard.reject();
      return ADD_FAILURE() << "Show chart not offered";
    }
    QTimer::singleShot(0, [&points] {
      QDialog* window = nullptr;
      (void)QTest::qWaitFor([&] {
        window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        return window && window->objectName() == "WizardChartWindow";
      });
      if (!window) return;
      auto* chart = dynamic_cast<TChartViewerForm*>(window->findChild<QWidget*>("ChartViewerForm"));
      if (chart) {
        // A new report charts nothing until a label and a value are chosen
        // (its design bar is open for that).
        points = chart->PointCount();
        const auto first = [](const auto& controls) {
          for (std::size_t i = 0; i < controls.size(); ++i)
            if (controls[i]) return int(i);
          return -1;
        };
        const int label = first(chart->XFieldButtons), value = first(chart->YFieldBoxes);
        if (points == 0 && label >= 0 && value >= 0 && chart->btDesign->isChecked()) {
          chart->ChooseLabelField(label);
          chart->ChooseValueField(value, true);
          points = chart->PointCount();
        }
      }
      window->reject();
    });
    show->click();
    wizard.reject();
  });
  for (const auto& asked : ui_->asked) ADD_FAILURE() << asked.text;
  EXPECT_GT(points, 0);
  EXPECT_TRUE(form_->MdiArea()->subWindowList().isEmpty());
}

}  // namespace
}  // namespace qy
