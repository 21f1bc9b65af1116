// The main window as the data browsing and the retouching program, on real
// widgets offscreen: the start (title, module type, About image, the
// favourites, the items each program lets exist), a report opened as the
// program's (report class, builder kind, no undo state, only the program's
// tabs), a run that fails closing its window, an archive in its viewer,
// and the retouching program's installation steps at start. Under Xvfb
// (product_window_screenshots) a picture of each program's window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/config_form.h"
#include "app/live_viewer_form.h"
#include "app/main_form.h"
#include "app/main_menus.h"
#include "app/preferences_form.h"
#include "app/report_opener.h"
#include "app/report_outputs.h"
#include "env/dictionary/repository.h"
#include "env/dictionary/tests/dictionary_test_support.h"
#include "env/real_dataset.h"
#include "lib/config.h"
#include "lib/gui/qt_ui_service.h"
#include "lib/messages.h"
#include "lib/system/facts.h"
#include "platform/scripted_ui_service.h"
#include "report/run/design/design_report.h"
#include "viewer/gui/archive_viewer_form.h"
#include "viewer/gui/preview_form.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

const fs::path kProductDemo = fs::path(LUMI_PROJECT_DIR) / "demo";
// Report parameters in "name=value" form with the day first: the second date is 30 June.
const mainwin::Lines kProductPeriod = {"Du=01/01/2024", "Au=30/06/2024"};

// The scripted boxes, with the interface thread's timers of the program.
class ProductScriptedUI : public ScriptedUIService {
 public:
  // A Yes, No or Cancel question the test did not answer (whether to save
  // a changed report) is answered No: no test writes over the demo's reports.
  int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override {
    // The mask strips the icon and default button bits, leaving only the choice of buttons. An
    // answer the test has queued takes precedence, and other kinds of box go to the scripted
    // service as they are.
    if (buttons.empty() && (flags & MB_BUTTONMASK) == MB_YESNOCANCEL) buttons.push_back(IDNO);
    return ScriptedUIService::MessageBox(text, caption, flags);
  }
  std::unique_ptr<UITimer> StartTimer(int intervalMs, std::function<void()> onTick) override {
    // A real Qt timer replaces the scripted one, so the window's timed steps run while a test
    // waits in the event loop. The temporary service ends with this statement and the timer lives
    // on with the caller.
    return QtUIService().StartTimer(intervalMs, std::move(onTick));
  }
};

// A test calls Make() for a program and then Start() to show its window and wait for the start to
// finish. Tests that go through several programs close and release the window and its opener
// themselves at the end of each pass, and TearDown does it for the others.
class ProductWindowTest : public testing::DictionaryTest {
 protected:
  void SetUp() override {
    DictionaryTest::SetUp();
    auto ui = std::make_unique<ProductScriptedUI>();
    // The pointer is taken before the service is handed over. From then on the UI service owns the
    // object and ui_ only borrows it, to queue answers and read what was asked.
    ui_ = ui.get();
    SetUIService(std::move(ui));
    {
      // These values are written before any window exists, so the start finds the banner and the
      // welcome already switched off. The block closes this separate view of the store before the
      // set-up goes on.
      TConfig store(Process().MainConfig->Location());
      store.Open(crUser, ModuleName(), false);
      store.Write("Banner", "0");
      store.Write("Welcome", "0");
    }
    env_->UserRights = 31;
    UseFrenchLanguage();
    TRealDataset registrar;
    registrar.SetConnectorName("TextFile");
    // The demo report finds its data through this registered name, which leads to the text files
    // in the demo's data folder.
    registrar.RegisterDatabase("Demo", (kProductDemo / "data").string(), "", "", false);
    repository_->Open();
    repository_->SetReportLanguage("fr");
  }
  void TearDown() override {
    // The form is already gone when a test has released it itself.
    if (form_) form_->close();
    // The opener was built on the form and must go before it.
    opener_.reset();
    form_.reset();
    // Make() changes the application name for the whole process, so it is put back for the tests
    // that follow.
    QApplication::setApplicationName("Quillory");
    DictionaryTest::TearDown();
  }
  // The services come by value, so a test can bring callbacks of its own. The product, the printer
  // check and the report opening are always replaced here.
  void Make(TProduct product, TMainFormServices services = {}) {
    QApplication::setApplicationName(ProductSettings(product).title);
    services.Product = product;
    // The answer is fixed so that the result does not depend on the printers of the machine.
    services.DefaultPrinterExists = [] { return true; };
    // The form is built before the opener, which needs it, so the callback looks opener_ up when
    // it is called. It must not be called before Make() has finished.
    services.OpenReport = [this](const std::string& file, const mainwin::Lines& params,
                                 const std::string& format) {
      opener_->OpenReport(file, params, format);
    };
    form_ = std::make_unique<TMainForm>(*env_, std::vector<std::string>{}, services);
    opener_ = std::make_unique<TReportOpener>(*form_, repository_.get());
  }
  void Start() {
    form_->resize(1100, 800);
    form_->show();
    // The start goes on in the event loop after show(), and the menus are not worth checking until
    // it is over. A timeout is recorded as a failure but only leaves Start(), not the test that
    // called it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form_->FStarted; }));
  }
  bool Shown(const std::string& item) {
    QAction* action = form_->Menus->Action(item);
    // A name can stand for a single item or for a submenu, whose visibility is that of its own
    // action. It must be one of the two. The flag is the item's own and holds while its menu is
    // closed.
    if (!action) action = form_->Menus->Menu(item)->menuAction();
    return action->isVisible();
  }
  // Opens the demo report and waits for its first page. The result is nullptr if there is not
  // exactly one child window, if that is no live viewer or if the page does not arrive in time, so
  // callers must check it.
  TLiveViewerForm* OpenSales() {
    CurrentRun().qyMuteMode = false;
    opener_->OpenReport((kProductDemo / "SalesByRegion.qnd").string(), kProductPeriod, "");
    // The demo report should open without a word, so each box that was shown becomes a failure
    // with its text.
    for (const auto& asked : ui_->asked) ADD_FAILURE() << asked.text;
    const QList<QMdiSubWindow*> children = form_->MdiArea()->subWindowList();
    auto* window = children.size() == 1 ? dynamic_cast<TLiveViewerForm*>(children[0]) : nullptr;
    TPreviewForm* preview = window ? window->PreviewForm() : nullptr;
    if (!preview || !QTest::qWaitFor([&] { return preview->Source().PageShown() == 1; }))
      return nullptr;
    // Brings the menus up to date with the new window, so that Shown() does not answer from the
    // state before the opening.
    form_->UpdateMenus(true);
    return window;
  }

  ProductScriptedUI* ui_ = nullptr;
  std::unique_ptr<TMainForm> form_;
  // Declared after form_, so it is also destroyed before it.
  std::unique_ptr<TReportOpener> opener_;
};

TEST_F(ProductWindowTest, EachProgramStartsWithItsSettingsAndItems) {
  const struct {
    TProduct product;
    const char* title;
    int moduleType, aboutImage;
    bool favorites;
    std::vector<std::string> shown, hidden;
  } rows[] = {
      {TProduct::Browser,
       "Tidewell 4",
       5,
       38,
       true,
       {"File_New", "File_Open", "Favorites", "Tools_GlobalDictionary", "Tools_Configuration"},
       {"Tools_Tidewell", "File_OpenSample", "Tools_BuildUserSite", "Help_VCL", "RMInsert"}},
      {TProduct::Retoucher,
       "Pagemender 4",
       12,
       37,
       false,
       {"File_Open", "Tools_Preferences", "Tools_Configuration"},
       {"File_New", "Favorites", "Tools_Models", "Tools_Pagemender", "Help_Training",
        "Tools_GlobalDictionary", "Display_Favorites"}},
  };
  for (const auto& row : rows) {
    Make(row.product);
    Start();
    EXPECT_EQ(form_->windowTitle().toStdString(), row.title);
    EXPECT_EQ(env_->ModuleType(), row.moduleType);
    EXPECT_EQ(form_->Help_About->property("imageIndex").toInt(), row.aboutImage);
    EXPECT_EQ(form_->pnFavorites->isVisible(), row.favorites) << row.title;
    for (const std::string& item : row.shown) EXPECT_TRUE(Shown(item)) << row.title << " " << item;
    for (const std::string& item : row.hidden)
      EXPECT_FALSE(Shown(item)) << row.title << " " << item;
    form_->close();
    // The same order as in TearDown: the opener goes before the form it refers to, and the next
    // row then makes both anew.
    opener_.reset();
    form_.reset();
  }
}

// The retouching program's report only runs and retouches: no builder, no
// undo state, the Document tab alone; the retouch bar is in the menus.
TEST_F(ProductWindowTest, TheRetouchingProgramOpensARetouchReportOnItsDocumentTab) {
  Make(TProduct::Retoucher);
  Start();
  TLiveViewerForm* window = OpenSales();
  ASSERT_NE(window, nullptr);
  // The two casts together fix the class: it can be retouched but has none of the design report's
  // abilities.
  EXPECT_EQ(dynamic_cast<TDesignReport*>(&window->CurrentReport()), nullptr);
  EXPECT_NE(dynamic_cast<TRetouchReport*>(&window->CurrentReport()), nullptr);
  EXPECT_EQ(window->ActiveTab(), docwin::tabDocument);
  EXPECT_EQ(form_->FActiveViewKind, 2);
  EXPECT_TRUE(Shown("Display_DesignBar"));
  EXPECT_TRUE(Shown("Data"));
  // Open Sample chooses in the demo favourites (cancelled here).
  ui_->files.push_back(std::nullopt);
  form_->Menus->Action("File_OpenSample")->trigger();
  ASSERT_EQ(ui_->fileBoxes.size(), 1u);
  EXPECT_EQ(ui_->fileBoxes[0].fileName, env_->FavoriteLiveFolderPath("Demo"));
  EXPECT_FALSE(Shown("Data_Wizard"));
  EXPECT_FALSE(Shown("File_HtmlPreview"));
  EXPECT_FALSE(Shown("File_Archive"));
  // F8's item enters retouch mode: the retouch insert menu shows.
  form_->Menus->Action("Display_DesignBar")->trigger();
  // The trigger switches the mode, and the explicit update lets the checks below see the menus
  // that go with it.
  form_->UpdateMenus(true);
  EXPECT_TRUE(window->PreviewForm()->btRetouch->isChecked());
  EXPECT_TRUE(Shown("RRInsert"));
  EXPECT_FALSE(Shown("RMInsert"));
}

TEST_F(ProductWindowTest, TheBrowsingProgramsReportGetsItsBuildersAndNoUndoState) {
  Make(TProduct::Browser);
  Start();
  TLiveViewerForm* window = OpenSales();
  ASSERT_NE(window, nullptr);
  auto* report = dynamic_cast<TDesignReport*>(&window->CurrentReport());
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->ProgramKind(), kBrowserProgram);
  // The report is a design report, for which undo could be kept, but even after a complete run
  // nothing has been recorded.
  EXPECT_EQ(report->UndoCount(), 0);
  EXPECT_FALSE(Shown("Edit_Undo"));
  EXPECT_FALSE(Shown("File_HtmlPreview"));
  EXPECT_TRUE(Shown("Data_Wizard"));
}

// A run that fails ends the opening in both programs: its window closes,
// the error is said, the recent list keeps the report.
TEST_F(ProductWindowTest, ARunThatFailsClosesItsWindowAndSaysWhy) {
  const fs::path folder = fs::path(LUMI_TEST_BINARY_DIR) / "product_bad_formula";
  fs::create_directories(folder);
  std::ifstream in(kProductDemo / "SalesByRegion.qnd", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string mark = "Formula=\"(";
  // Puts the text right after the opening bracket of the first such formula, which then begins
  // with "(1 + + " and cannot be parsed.
  text.insert(text.find(mark) + mark.size(), "1 + + ");
  std::ofstream(folder / "Bad.qnd", std::ios::binary) << text;
  // The picture goes along with the report, so the formula stays the only difference from the
  // demo. Overwriting lets the test run again in the same folder.
  fs::copy_file(kProductDemo / "logo.png", folder / "logo.png",
                fs::copy_options::overwrite_existing);
  for (TProduct product : {TProduct::Browser, TProduct::Retoucher}) {
    Make(product);
    Start();
    // Boxes from the start do not count: the single box expected below must come from this
    // opening.
    ui_->asked.clear();
    // The test calls the opener directly, so the file is put on the recent list by hand. The check
    // below shows that the failure does not take it off.
    form_->AddRecentFile((folder / "Bad.qnd").string());
    CurrentRun().qyMuteMode = false;
    opener_->OpenReport((folder / "Bad.qnd").string(), kProductPeriod, "");
    // Lets the pending events run, so that a window on its way out is really gone before the
    // children are counted.
    QApplication::processEvents();
    EXPECT_TRUE(form_->MdiArea()->subWindowList().isEmpty());
    std::string boxes;  // every box shown, for the failure's message
    for (const auto& asked : ui_->asked) boxes += "[" + asked.text + "] ";
    ASSERT_EQ(ui_->asked.size(), 1u) << boxes;
    // The one box must give the actual reason, not just the general message that the report has
    // errors.
    EXPECT_NE(ui_->asked[0].text, MakeMsg(Msg::ReportHasErrors, "", ".", false));
    EXPECT_EQ(form_->FRecentFiles, mainwin::Lines{(folder / "Bad.qnd").string()});
    form_->close();
    opener_.reset();
    form_.reset();
  }
}

TEST_F(ProductWindowTest, TheRetouchingProgramOpensAnArchiveInItsViewer) {
  Make(TProduct::Retoucher);
  Start();
  TLiveViewerForm* window = OpenSales();
  ASSERT_NE(window, nullptr);
  const fs::path archive = folder_ / "Sales.rsl";
  // The answer to the file box that ArchiveReport opens. It returns the chosen path when the
  // archive was written.
  ui_->files.push_back(archive.string());
  ASSERT_EQ(ArchiveReport(*form_, *window->PreviewForm()), archive.string());
  window->close();
  // The child window leaves the list only once the event loop has run, and the archive's viewer
  // must be the only child afterwards.
  ASSERT_TRUE(QTest::qWaitFor([&] { return form_->MdiArea()->subWindowList().isEmpty(); }));
  opener_->OpenReport(archive.string(), {}, "");
  const QList<QMdiSubWindow*> children = form_->MdiArea()->subWindowList();
  ASSERT_EQ(children.size(), 1);
  // The archive viewer is the widget inside a child window, whereas the live viewer is the child
  // window itself, hence the different cast in OpenSales().
  auto* viewer = dynamic_cast<TArchiveViewerForm*>(children[0]->widget());
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(form_->FActiveViewKind, 1);
  EXPECT_TRUE(Shown("Edit_Search"));
  EXPECT_FALSE(Shown("Display_DesignBar"));
}

// Not installed here: the workstation installation opens, the site
// finalisation does not, and the window closes after its start. Installed:
// "AutoInstall=1" finalises the site and the window stays.
TEST_F(ProductWindowTest, TheRetouchingProgramsInstallationStepsAtStart) {
  for (bool notInstalled : {true, false}) {
    std::vector<std::string> steps;
    TMainFormServices services;
    services.NotInstalledHere = [notInstalled] { return notInstalled; };
    services.LocalInstallation = [&] { steps.push_back("local installation"); };
    services.RunAutoInstall = [&] { steps.push_back("site finalisation"); };
    // Given in both passes, which shows that the missing installation takes precedence: the
    // parameter then finalises nothing.
    env_->MainParams.push_back("AutoInstall=1");
    Make(TProduct::Retoucher, services);
    form_->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form_->FStarted; }));
    // The window closes itself through the event loop after its start, so the events must run
    // before its visibility is checked.
    QApplication::processEvents();
    // The whole list is compared, so a second step or the same step twice would fail as well.
    EXPECT_EQ(steps,
              std::vector<std::string>{notInstalled ? "local installation" : "site finalisation"});
    EXPECT_EQ(form_->isVisible(), !notInstalled);
    form_->close();
    opener_.reset();
    // The callbacks hold references to steps, so the form must be gone before this pass ends.
    form_.reset();
    // Removed again so that the next pass does not find the parameter twice.
    env_->MainParams.pop_back();
  }
}

TEST_F(ProductWindowTest, ScreenshotsOfEachProgramsWindow) {
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  if (!run) GTEST_SKIP() << "runs under Xvfb (product_window_screenshots)";
  const fs::path shots = fs::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  fs::create_directories(shots);
  for (TProduct product : {TProduct::Browser, TProduct::Retoucher}) {
    Make(product);
    // Without a frame and at the corner, the window's coordinates are those of the screen, which
    // the menu drawn in below relies on. The flags are set before Start() because changing them
    // hides a visible window.
    form_->setWindowFlags(Qt::FramelessWindowHint);
    form_->move(0, 0);
    Start();
    ASSERT_NE(OpenSales(), nullptr);
    QTest::qWait(400);
    const std::string name = ProductSettings(product).programFile;
    const fs::path file = shots / (name + "_main_window.png");
    // The picture is taken from outside by the script, which gets the value of the environment
    // variable. The single quotes keep paths with spaces whole.
    ASSERT_EQ(std::system(("'" LUMI_PROJECT_DIR "/testkit/xvfb.sh' shot '" + std::string(run) +
                           "' '" + file.string() + "'")
                              .c_str()),
              0);
    // The File menu laid over the window (no compositor paints pop-ups).
    QMenu* menu = form_->Menus->Menu("File");
    form_->menuBar()->setActiveAction(menu->menuAction());
    QTest::qWait(300);
    QImage screen(QString::fromStdString(file.string()));
    ASSERT_FALSE(screen.isNull());
    {
      // The painter must be finished before the image is saved, hence the block.
      QPainter painter(&screen);
      // A pop-up menu's geometry is in screen coordinates, which here are also those of the
      // picture.
      painter.drawPixmap(menu->geometry().topLeft(), menu->grab());
    }
    screen.save(QString::fromStdString((shots / (name + "_file_menu.png")).string()));
    menu->hide();
    form_->close();
    opener_.reset();
    form_.reset();
  }
}

}  // namespace
}  // namespace qy

namespace qy {
namespace {

// The settings dialogs as each program shows them.
TEST_F(ProductWindowTest, EachProgramTrimsItsSettingsDialogs) {
  // Set before the dialog is built, since the dialog gets its models from the environment.
  env_->SetPath(TEST_SUITE);  // the suite's visual models
  TDlgPreferencesForm prefs(*env_, ModuleName(), {"fr"});
  // The same dialog is trimmed twice. The Browser comes first and must leave the page for new
  // reports in place, so that its absence afterwards is due to the Retoucher.
  TrimPreferencesForm(prefs, TProduct::Browser);
  EXPECT_TRUE(prefs.pcPrefs->isTabVisible(prefs.pcPrefs->indexOf(prefs.tabNewReports)));
  TrimPreferencesForm(prefs, TProduct::Retoucher);
  EXPECT_EQ(prefs.pcPrefs->currentWidget(), prefs.tabSoftware);
  EXPECT_FALSE(prefs.pcPrefs->isTabVisible(prefs.pcPrefs->indexOf(prefs.tabNewReports)));
  // The dialog is never shown, so isVisible() would be false for every box. isHidden() tells
  // whether a box was hidden on purpose. The casts give the list one common type.
  for (QWidget* box :
       {static_cast<QWidget*>(prefs.rgRepositoryFeedMode), static_cast<QWidget*>(prefs.gbTraining),
        static_cast<QWidget*>(prefs.gbDesignWizard)})
    EXPECT_TRUE(box->isHidden()) << box->objectName().toStdString();
  EXPECT_FALSE(prefs.ColorPanels[0]->isHidden());  // the balloons' colour stays
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(prefs.ColorPanels[i]->isHidden()) << i;

  TDlgConfigForm config(*env_, 0, {});
  // The Retoucher keeps all seven pages. It has to come before the Browser, which hides pages of
  // this same dialog.
  TrimConfigForm(config, TProduct::Retoucher);
  EXPECT_EQ(config.pcConfig->count(), 7);
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(config.pcConfig->isTabVisible(i)) << i;
  TrimConfigForm(config, TProduct::Browser);
  std::vector<std::string> pages;
  // Hidden pages keep their place and still count, so the loop asks for each one's visibility. For
  // the Browser only the directories and the rights remain, in that order.
  for (int i = 0; i < config.pcConfig->count(); ++i)
    if (config.pcConfig->isTabVisible(i))
      pages.push_back(config.pcConfig->tabText(i).toStdString());
  EXPECT_EQ(pages, (std::vector<std::string>{LangStr(Msg::ConfigTabDirectories),
                                             LangStr(Msg::ConfigTabRights)}));
}

}  // namespace
}  // namespace qy
