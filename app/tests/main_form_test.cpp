// The main window on real widgets, offscreen: its creation steps, menus
// hidden until the start timer, the recent reports read and written back,
// the temporary folder, the missing printer, a command-line batch run, the
// banner's hold on closing and the wheel forwarded to the preview.
#include "app/main_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "app/main_menus.h"
#include "app/report_opener.h"
#include "env/tests/data_test_support.h"
#include "lib/config.h"
#include "lib/gui/repeat_button.h"
#include "lib/system/facts.h"
#include "viewer/gui/preview_form.h"
#include "viewer/gui/tests/test_pages.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

// Takes the main window through its life, from construction through the start timer to closing, on
// stored settings and an environment prepared before each test. A test that needs the started
// window builds a TMainForm on env_, shows it and runs the event loop until FStarted is set,
// because show() alone does not start it. Reports are not really opened: the callback from
// Services() adds a line to opened, and tests compare those lines. Settings meant for the start
// are stored before the form is built, and what closing writes is read back once the form is gone.
class MainFormTest : public testing::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    QApplication::setApplicationName("Quillory");
    // No banner, no welcome page: the start timer runs at once.
    Store(crUser, ModuleName(), "Banner", "0");
    Store(crUser, ModuleName(), "Welcome", "0");
    // Not zero, so that the 0 found by the command-line test must have been set by the form.
    env_->UserRights = 31;
  }
  // The callback captures the fixture, so a form must not outlive it. Tests that need another
  // answer replace one callback in their own copy.
  TMainFormServices Services() {
    TMainFormServices s;
    s.DefaultPrinterExists = [] { return true; };
    s.OpenReport = [this](const std::string& file, const mainwin::Lines& params,
                          const std::string& format) {
      // One line is file|format|first parameter, and further parameters are dropped. A plain
      // opening gives "/r/factures.qnd||", a batch one "/r/ventes.qnd|PDF|Du=01/01/2024".
      opened.push_back(file + "|" + format + "|" + (params.empty() ? "" : params.front()));
    };
    return s;
  }
  // Reads the visible flag of each menu's action, which does not depend on the window being on
  // screen, so it also works before show().
  static std::vector<bool> MenuVisibility(TMainForm& form) {
    std::vector<bool> shown;
    for (QMenu* menu : {form.File, form.Display, form.Tools, form.WindowMenu, form.Help})
      shown.push_back(menu->menuAction()->isVisible());
    return shown;
  }
  std::vector<std::string> opened;
};

TEST_F(MainFormTest, MenusStayHiddenUntilTheStartTimer) {
  TMainForm form(*env_, {}, Services());
  EXPECT_EQ(form.CreationSteps, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(form.windowTitle(), "Quillory 4");
  EXPECT_EQ(MenuVisibility(form), std::vector<bool>(5, false));
  EXPECT_FALSE(form.File_Open->isEnabled());
  // The defaults of new reports are in the preferences, the stored ones kept.
  EXPECT_EQ(ValueOf(env_->UserPrefs, "DefaultUnit"), "Cm");
  EXPECT_EQ(ValueOf(env_->UserPrefs, "Banner"), "0");
  form.show();
  // The start waits for the event loop, so nothing has started when show() returns.
  EXPECT_FALSE(form.FStarted);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.FStarted; }));
  EXPECT_EQ(MenuVisibility(form), std::vector<bool>(5, true));
  EXPECT_TRUE(form.File_Open->isEnabled());
  EXPECT_TRUE(form.pnFavorites->isVisible());
  EXPECT_TRUE(opened.empty());
}

// The panel shows the suite's favourites as soon as it shows: at an
// interactive start, and from Affichage > Favoris after a start on a report
// (no panel at first there).
TEST_F(MainFormTest, TheFavouritesPanelShowsTheFavouritesRead) {
  for (const bool onReport : {false, true}) {
    SCOPED_TRACE(onReport);
    // The callback needs the form, but the form is built from the services that hold the callback.
    // The pointer is filled in after construction and before show(), so the callback must not run
    // earlier.
    TMainForm* opening = nullptr;
    TMainFormServices services = Services();
    services.OpenReport = [&](const std::string&, const mainwin::Lines&, const std::string&) {
      opening->MdiArea()->addSubWindow(new QWidget)->show();  // the report's window
    };
    TMainForm form(
        *env_, onReport ? std::vector<std::string>{"/r/ventes.qnd"} : std::vector<std::string>{},
        services);
    opening = &form;
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.FStarted; }));
    if (onReport) {
      EXPECT_FALSE(form.pnFavorites->isVisible());
      QAction* display = form.Menus->Action("Display_Favorites");
      ASSERT_TRUE(display->isVisible());
      display->trigger();
    }
    ASSERT_TRUE(form.pnFavorites->isVisible());
    // The Live and Archives roots, the demo's folder under Live with its
    // reports.
    ASSERT_EQ(form.tvFavorites->topLevelItemCount(), 2);
    QTreeWidgetItem* live = form.tvFavorites->topLevelItem(0);
    // Stops the test here if there is no child, since child(0) would then be null on the next
    // line.
    ASSERT_GT(live->childCount(), 0);
    EXPECT_GT(live->child(0)->childCount(), 0);
    EXPECT_TRUE(live->isExpanded());
    EXPECT_NE(form.tvFavorites->currentItem(), nullptr);
  }
}

TEST_F(MainFormTest, ReopenListsTheLastReportsAndClosingWritesThemBackInOrder) {
  // Number 0 is the most recent report, and the menu lists them in that order.
  Store(crUser, ModuleName(), "LastReport0", "/r/ventes.qnd");
  Store(crUser, ModuleName(), "LastReport1", "/r/factures.qnd");
  std::string temp;
  {
    TMainForm form(*env_, {}, Services());
    const QList<QAction*> items = form.File_Reopen->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_TRUE(items[0]->text().endsWith("/r/ventes.qnd"));
    EXPECT_TRUE(items[1]->text().endsWith("/r/factures.qnd"));
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.FStarted; }));
    // The recording callback does not touch the recent list, so factures stays behind ventes in
    // the order written at closing.
    items[1]->trigger();
    EXPECT_EQ(opened, (std::vector<std::string>{"/r/factures.qnd||"}));
    form.AddRecentFile("/r/stock.qnd");
    EXPECT_EQ(form.File_Reopen->actions().size(), 3);
    temp = form.EnsureTempDir();
    EXPECT_EQ(form.EnsureTempDir(), temp);  // made once
    ASSERT_TRUE(fs::is_directory(temp));
    EXPECT_TRUE(form.close());
    EXPECT_TRUE(form.FClosing);
  }
  // Read after the form's scope has ended, so both the close and the destructor have run. The
  // added stock report comes first and pushes the two stored ones down by one.
  EXPECT_EQ(Stored(crUser, ModuleName(), "LastReport0"), "/r/stock.qnd");
  EXPECT_EQ(Stored(crUser, ModuleName(), "LastReport1"), "/r/ventes.qnd");
  EXPECT_EQ(Stored(crUser, ModuleName(), "LastReport2"), "/r/factures.qnd");
  // The temporary folder lasts no longer than the form that made it.
  EXPECT_FALSE(fs::exists(temp));
}

TEST_F(MainFormTest, TheRecentListKeepsSixInOrderAcrossARestartAndNoCachedReport) {
  std::string cached;
  {
    TMainForm form(*env_, {}, Services());
    form.FCacheFolder = "/cache/";
    // After 1 to 6 the list is 6 5 4 3 2 1. Adding 2 again moves it to the front without a
    // duplicate, 7 then pushes out 1, giving 7 2 6 5 4 3, and the path under the cache folder is
    // ignored. Taking 5 out and adding it back gives 5 7 2 6 4 3.
    for (const char* path : {"/r/1.qnd", "/r/2.qnd", "/r/3.qnd", "/r/4.qnd", "/r/5.qnd", "/r/6.qnd",
                             "/r/2.qnd", "/r/7.qnd", "/cache/page.qnd"})
      form.AddRecentFile(path);
    form.RemoveRecentFile("/r/5.qnd");  // open again: out of the list meanwhile
    form.AddRecentFile("/r/5.qnd");
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.FStarted; }));
    EXPECT_TRUE(form.close());
  }
  TMainForm again(*env_, {}, Services());
  const mainwin::Lines six = {"/r/5.qnd", "/r/7.qnd", "/r/2.qnd",
                              "/r/6.qnd", "/r/4.qnd", "/r/3.qnd"};
  EXPECT_EQ(again.FRecentFiles, six);
  ASSERT_EQ(again.File_Reopen->actions().size(), 6);
  EXPECT_TRUE(again.File_Reopen->actions()[0]->text().endsWith("/r/5.qnd"));
}

TEST_F(MainFormTest, FileOpenAddsTheReportExtensionAndPutsACustomOneFirst) {
  TMainForm form(*env_, {}, Services());
  // Set after the form is built, so the extension and folder have to be read when the box opens.
  env_->DefaultReportExtension = ".rep";
  env_->DefaultReportDir = "/r";
  // The answers of three file boxes in turn: a name without extension, one with its own, and a
  // cancelled box, which opens nothing.
  ui_->files = {"/r/ventes", "/r/stock.qnd", std::nullopt};
  for (int i = 0; i < 3; ++i) form.File_OpenClick(false);
  EXPECT_EQ(opened, (std::vector<std::string>{"/r/ventes.rep||", "/r/stock.qnd||"}));
  ASSERT_EQ(ui_->fileBoxes.size(), 3u);
  EXPECT_EQ(ui_->fileBoxes[0].fileName, "/r/");  // the folder, no name
  EXPECT_TRUE(ui_->fileBoxes[0].filter.find(" rep|*.rep|") != std::string::npos)
      << ui_->fileBoxes[0].filter;
}

// A missing printer is said to the user once, not at every start; a printer
// found again clears that, so that losing it again is said again. A batch
// run ("Format") and a mute one never show the box; each start logs it.
TEST_F(MainFormTest, NoDefaultPrinterIsLoggedAndSaidOncePerUserNeverInABatchOrMuteRun) {
  bool printer = false;
  TMainFormServices services = Services();
  services.DefaultPrinterExists = [&] { return printer; };
  const std::string text = MakeMsg(Msg::NoPrinterInstalled, "", ".", false);
  // The order of the rows matters, because what one start remembers is seen by the next. The mute
  // and batch starts come first to show that they do not use up the one message: "first" still
  // gets its box.
  const struct {
    const char* what;
    bool mute, batch, printer;
    std::size_t said;  // boxes shown by this start
  } starts[] = {
      {"mute", true, false, false, 0},         {"batch", false, true, false, 0},
      {"first", false, false, false, 1},       {"second", false, false, false, 0},
      {"printer back", false, false, true, 0}, {"lost again", false, false, false, 1},
      {"after that", false, false, false, 0},
  };
  for (const auto& start : starts) {
    SCOPED_TRACE(start.what);
    ui_->asked.clear();
    CurrentRun().qyMuteMode = start.mute;
    printer = start.printer;
    // Assigned on every pass, or the batch row's Format would carry over into the later starts.
    env_->MainParams = start.batch ? mainwin::Lines{"Format=PDF"} : mainwin::Lines{};
    const std::vector<std::string> arguments =
        start.batch ? std::vector<std::string>{"/r/ventes.qnd"} : std::vector<std::string>{};
    { TMainForm form(*env_, arguments, services); }
    // The form was neither shown nor given an event loop, so the box does not depend on the start
    // timer.
    ASSERT_EQ(ui_->asked.size(), start.said);
    if (start.said) {
      EXPECT_EQ(ui_->asked[0].text, text);
    }
  }
  // The last row left mute mode off.
  CurrentRun().qyMuteMode = true;
}

TEST_F(MainFormTest, ACommandLineFormatRunsTheReportAndCloses) {
  // Each entry goes its own way: Format becomes the report's format, PARAM_Du reaches the report
  // as Du without its prefix, and Switch is cut at its first equals sign only, leaving
  // "Demo=TextFile:Branch" for the data router.
  env_->MainParams = {"Format=PDF", "PARAM_Du=01/01/2024", "Switch=Demo=TextFile:Branch"};
  TMainForm form(*env_, {"/r/ventes.qnd"}, Services());
  EXPECT_EQ(form.Banner(), nullptr);  // arguments: no banner
  form.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.FStarted; }));
  EXPECT_EQ(env_->UserRights, 0);
  EXPECT_TRUE(form.FBatch);
  EXPECT_EQ(opened, (std::vector<std::string>{"/r/ventes.qnd|PDF|Du=01/01/2024"}));
  EXPECT_EQ(env_->DataRouter.Switches, (std::vector<std::string>{"Demo=TextFile:Branch"}));
  // The window closes by itself after the run, so the test waits for it and never calls close().
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }));
  EXPECT_FALSE(form.pnFavorites->isVisible());
}

TEST_F(MainFormTest, AConnectionFileIsReadOnceAndDeleted) {
  const fs::path file = folder_ / "connection.txt";
  std::ofstream(file, std::ios::binary) << "Demo_User=anne\r\n__QyConnect_Timeout=5\r\n";
  EXPECT_EQ(TakeConnectionParamsFile(file.string()),
            (std::vector<std::string>{"Demo_User=anne", "__QyConnect_Timeout=5"}));
  EXPECT_FALSE(fs::exists(file));
  // A file that is no longer there gives an empty list and no error.
  EXPECT_TRUE(TakeConnectionParamsFile(file.string()).empty());
}

TEST_F(MainFormTest, TheBannerHoldsTheStartAndTheClose) {
  // Replaces the "0" stored by the set-up, and must come before the form is built, as the banner
  // already exists right after construction.
  Store(crUser, ModuleName(), "Banner", "1");
  TMainForm form(*env_, {}, Services());
  ASSERT_NE(form.Banner(), nullptr);
  form.show();
  EXPECT_FALSE(form.close());  // refused while the banner is up
  // Runs inside the wait below. After 200 ms of event loop the start is still held and closing
  // still refused; BannerDone() then releases both.
  QTimer::singleShot(200, &form, [&] {
    EXPECT_FALSE(form.FStarted);
    EXPECT_FALSE(form.close());
    form.BannerDone();
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.FStarted; }, 10000));
  EXPECT_EQ(form.Banner(), nullptr);
  EXPECT_TRUE(form.close());
}

// The preferences offer the dictionary's report languages, the installed
// ones only while there is no dictionary.
TEST_F(MainFormTest, PreferencesOfferTheDictionarysReportLanguages) {
  for (const std::vector<std::string>& dictionary :
       {std::vector<std::string>{"FR", "EN", "DE"}, std::vector<std::string>{}}) {
    TMainFormServices services = Services();
    services.ReportLanguages = [&] { return dictionary; };
    TMainForm form(*env_, {}, services);
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.FStarted; }));
    QStringList offered;
    // Queued before the click because the preferences dialog is modal and blocks the call. The
    // timer fires in the dialog's own event loop, reads the list and rejects the dialog, which
    // lets the call return.
    QTimer::singleShot(0, &form, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      auto* list = dialog->findChild<QComboBox*>("cbReportLanguage");
      ASSERT_NE(list, nullptr);
      for (int i = 0; i < list->count(); ++i) offered << list->itemText(i);
      dialog->reject();
    });
    form.Tools_PreferencesClick();
    QStringList expected;
    for (const std::string& code : dictionary.empty() ? env_->LangManager.Codes : dictionary)
      expected << QString::fromStdString(code);
    // The dialog offers the codes sorted: FR, EN, DE must appear as DE, EN, FR.
    expected.sort();
    EXPECT_EQ(offered, expected);
  }
}

TEST_F(MainFormTest, TheWheelGoesToTheActivePreview) {
  TMainForm form(*env_, {}, Services());
  MemoryPreviewSource pages(testing::NumberedPages(2), "Ventes");
  auto* preview = new TPreviewForm(pages);
  form.MdiArea()->addSubWindow(preview);
  form.show();
  // Waits for the first page as well as the start, so that the preview has something to scroll
  // when the wheel turns.
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.FStarted && pages.PageShown() == 1; }));
  form.SetActiveView(2, preview);
  // One wheel notch down, sent to the main window and not to the preview, so the scroll bar moves
  // to 50 only if the form passes it on.
  QWheelEvent down(QPointF(10, 10), form.mapToGlobal(QPointF(10, 10)), {}, QPoint(0, -120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&form, &down);
  EXPECT_EQ(preview->pnClient2->vert->Position(), 50);
  form.SetActiveView(3, preview);  // kind 3 ignores the wheel
  // The same notch again: the position staying at 50 shows that it was not forwarded.
  QApplication::sendEvent(&form, &down);
  EXPECT_EQ(preview->pnClient2->vert->Position(), 50);
}

}  // namespace
}  // namespace qy
