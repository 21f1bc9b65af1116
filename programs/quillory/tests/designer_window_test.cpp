// The designer's main window with its real dialogs, offscreen. File New:
// the report wizard's pages driven to customers with their orders, the new
// report previewed in a document window, saved, and run to a PDF that
// pdftotext reads back; a second File New cancelled takes the next default
// name and leaves no window. Save as, Protect (the protection dialog) and
// Save on a copy of the demo's report, opened again and unprotected.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/chart_viewer_form.h"
#include "app/live_viewer_form.h"
#include "app/main_form.h"
#include "app/main_menus.h"
#include "app/report_opener.h"
#include "datatools/gui/folder_page_form.h"
#include "datatools/gui/save_view_form.h"
#include "datatools/gui/small_dialogs.h"
#include "datatools/gui/source_page_form.h"
#include "datatools/gui/wizard_form.h"
#include "datatools/tests/wizard_fixture.h"
#include "env/environment.h"
#include "lib/config.h"
#include "lib/gui/qt_ui_service.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"
#include "output/pdf/tests/tool_runner.h"
#include "platform/scripted_ui_service.h"
#include "programs/report_wizard_host.h"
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
  std::unique_ptr<UITimer> StartTimer(int intervalMs, std::function<void()> onTick) override {
    return QtUIService().StartTimer(intervalMs, std::move(onTick));
  }
};

class DesignerWindowTest : public testing::WizardFixture {
 protected:
  void SetUp() override {
    WizardFixture::SetUp();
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
    services.ShowNewReport = [this](std::unique_ptr<TDesignReport> report) {
      opener_->ShowNewReport(std::move(report));
    };
    form_ = std::make_unique<TMainForm>(*env_, std::vector<std::string>{}, services);
    opener_ = std::make_unique<TReportOpener>(*form_, repository_.get());
    form_->Menus->EditWithWizard = [this](TDesignReport& copy, int startPage) {
      return RunMainWindowWizard(*form_, copy, startPage, false);
    };
    form_->Menus->ShowAgain = [this](TLiveViewerForm& window) { opener_->ShowAgain(window); };
    form_->resize(1100, 800);
    form_->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form_->FStarted; }));
    CurrentRun().qyMuteMode = false;
  }
  void TearDown() override {
    if (form_) form_->close();
    opener_.reset();
    form_.reset();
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
  const std::string text = testing::RunTool({"pdftotext", pdf, "-"}).output;
  // The first customer (its Id, then its name) once per order, as sqlite3
  // counts them.
  const std::string data = std::string(LUMI_SOURCE_DIR) + "/demo/data/";
  const std::string orders = testing::RunTool({"sqlite3", ":memory:", "-cmd", ".separator ;",
                                               "-cmd", ".import " + data + "orders.csv orders",
                                               "SELECT count(*) FROM orders WHERE Client = 1"})
                                 .output;
  std::size_t shown = 0;
  for (std::size_t at = 0; (at = text.find("\n1François Bélanger", at)) != std::string::npos; ++at)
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

  // Data Wizard on it: the products instead; confirmed, the edited report
  // runs in a new window in place of the first.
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
