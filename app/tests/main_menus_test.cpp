// The main window's menus on real widgets: the table's items in the menu
// bar, their states following the active child's view, the commands
// forwarded to it, the Tools programs of the bin folder, the MDI tiles and
// the help pages. Under Xvfb (main_menus_screenshots) it keeps a picture of
// the menus of each view kind in screenshots/.
#include "app/main_menus.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/main_form.h"
#include "env/environment.h"
#include "env/tests/data_test_support.h"
#include "lib/config.h"
#include "lib/language.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "lib/system/facts.h"
#include "platform/scripted_ui_service.h"

namespace qy {
namespace {

namespace fs = std::filesystem;
using menus::MenuContext;

// A child's view of any kind: it says what the test sets and records the
// commands it gets.
class FakeView : public QWidget, public TMenuView {
 public:
  // Change this, then call UpdateMenus on the form: the menus take up a new state on that update,
  // not when a field is assigned.
  MenuContext state;
  std::vector<std::string> ran;
  // The fields are copied one by one, so what the caller already put in c, such as rights or
  // logActive, stays. Assigning state as a whole would overwrite those with defaults. A test that
  // needs another field of state has to add it here, or setting it has no effect.
  void DescribeMenus(MenuContext& c) const override {
    c.kind = state.kind;
    c.hasReport = state.hasReport;
    c.hasDocument = state.hasDocument;
    c.undoName = state.undoName;
    c.redoName = state.redoName;
    c.retouchDown = state.retouchDown;
    c.viewEnabled = state.viewEnabled;
    c.viewChecked = state.viewChecked;
  }
  // Returning true reports the command as handled. The names are kept in order of arrival,
  // duplicates included, so a test can compare the whole sequence.
  bool RunMenuCommand(const std::string& item) override {
    ran.push_back(item);
    return true;
  }
};

class MainMenusTest : public testing::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    BindLanguageLibrary(TEST_SUITE, "fr");
    auto ui = std::make_unique<ScriptedUIService>();
    ui_ = ui.get();
    SetUIService(std::move(ui));
    CurrentRun().qyMuteMode = false;
    QApplication::setApplicationName("Quillory");
    // SwitchOn counts a missing Banner as on, and Banner=no as well; the value 0 turns it off.
    // Both settings are stored here because Start builds the form later, from what is in place by
    // then.
    Store(crUser, ModuleName(), "Banner", "0");
    Store(crUser, ModuleName(), "Welcome", "0");
    // 31 sets the five low bits of the rights. With 0 no File menu would show, and with 1 the
    // Tools menu would stay hidden.
    env_->UserRights = 31;
  }
  // The form was built on a reference to *env_, so it has to be closed and destroyed before the
  // base class tears its data down. form_ is null when a test skips before Start, as the
  // screenshots test does, hence the check.
  void TearDown() override {
    if (form_) form_->close();
    form_.reset();
    DataTest::TearDown();
  }
  // Tests put their settings, files and help hooks in place before calling this. The ASSERT inside
  // leaves this helper alone, not the calling test, which goes on after the failure is recorded.
  void Start() {
    TMainFormServices services;
    services.DefaultPrinterExists = [] { return true; };
    form_ = std::make_unique<TMainForm>(*env_, std::vector<std::string>{}, services);
    form_->resize(900, 600);
    form_->show();
    // The top menus stay hidden until the start timer has fired, whatever the rights. qWaitFor
    // keeps the event loop running meanwhile, so the timer can fire; a plain sleep would block it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form_->FStarted; }));
  }
  // Adds an MDI child holding a new view and makes it the active one, so the menus follow it. Kind
  // 0 gives a view with neither report nor document. Qt's parent chain owns the view once it is in
  // the sub-window; the returned pointer is for use while that child lives.
  FakeView* AddView(int kind) {
    auto* view = new FakeView;
    view->state.kind = kind;
    view->state.hasReport = view->state.hasDocument = kind != 0;
    QMdiSubWindow* child = form_->MdiArea()->addSubWindow(view);
    child->show();
    // Activated explicitly, so the UpdateMenus below reads this view and not a child added
    // earlier.
    form_->MdiArea()->setActiveSubWindow(child);
    form_->UpdateMenus(true);
    return view;
  }
  QAction* Item(const std::string& name) { return form_->Menus->Action(name); }
  // Whether a menu appears in its bar or parent menu is a property of its action. QMenu::isVisible
  // would tell whether the menu is popped up at the moment, which is false for a closed menu.
  QAction* Top(const std::string& name) { return form_->Menus->Menu(name)->menuAction(); }

  // Not owned: SetUp hands the service to SetUIService and keeps this pointer to script the
  // answers (buttons) and read the messages shown (asked).
  ScriptedUIService* ui_ = nullptr;
  std::unique_ptr<TMainForm> form_;
};

TEST_F(MainMenusTest, DocumentToDesignTurnsTheDesignBarAndShowsUndoWithItsName) {
  Start();
  // No child: no report menus, no toolbar panel.
  for (const char* menu : {"Edit", "RMInsert", "RRInsert", "Props", "Data"})
    EXPECT_FALSE(Top(menu)->isVisible()) << menu;
  EXPECT_TRUE(Top("Tools")->isVisible());
  EXPECT_FALSE(form_->pnToolBarContainer->isVisible());
  FakeView* view = AddView(menus::kViewPreview);
  EXPECT_EQ(form_->FActiveViewKind, 2);
  EXPECT_TRUE(Top("Edit")->isVisible());
  EXPECT_EQ(Item("Display_DesignBar")->text().toStdString(), LangStr(Msg::RetouchBarMenu));
  EXPECT_FALSE(Item("Edit_Undo")->isVisible());
  // The same child changes its kind in place, so no window is activated and UpdateMenus has to be
  // called for the menus to follow.
  view->state.kind = menus::kViewDesign;
  view->state.undoName = "Déplacer";
  form_->UpdateMenus(true);
  EXPECT_EQ(Item("Display_DesignBar")->text().toStdString(), LangStr(Msg::PropertyEditorMenu));
  // If both captions were the same text, the two caption checks around the switch would pass even
  // with a caption that never changes.
  EXPECT_NE(LangStr(Msg::PropertyEditorMenu), LangStr(Msg::RetouchBarMenu));
  EXPECT_TRUE(Item("Edit_Undo")->isVisible());
  EXPECT_EQ(Item("Edit_Undo")->text().toStdString(), LangStr(Msg::UndoMenu) + " Déplacer");
  // undoName is set and redoName is empty, so undo carries its name while redo is disabled.
  EXPECT_FALSE(Item("Edit_Redo")->isEnabled());
  // A check mark the view mirrors is set without running the command.
  view->state.viewChecked = {"Display_DesignBar"};
  form_->UpdateMenus(true);
  EXPECT_TRUE(Item("Display_DesignBar")->isChecked());
  EXPECT_TRUE(view->ran.empty());
  // The commands go to the view; a row copy outside the data view is an
  // internal error.
  Item("Edit_Paste")->trigger();
  Item("Display_DesignBar")->trigger();
  EXPECT_EQ(view->ran, (std::vector<std::string>{"Edit_Paste", "Display_DesignBar"}));
  // The view's kind is still design, so the form answers with a message naming the handler and
  // does not pass the command on: ran keeps its two entries.
  Item("Edit_CopyRow")->trigger();
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_NE(ui_->asked[0].text.find("TMainForm.Edit_CopyRowClick"), std::string::npos);
  EXPECT_EQ(view->ran.size(), 2u);
}

TEST_F(MainMenusTest, NoTwoSeparatorsFollowEachOtherInAnyMenu) {
  Start();
  // Kind 0 runs first, while there is no child. Kinds 2 and 7 then each add a child, which becomes
  // the active one, and hide different sets of items.
  for (int kind : {0, 2, 7}) {
    if (kind) AddView(kind);
    // findChildren searches recursively, so sub-menus are checked along with the menus of the bar.
    for (QMenu* menu : form_->findChildren<QMenu*>()) {
      bool lastWasSeparator = true;  // none at the start either
      for (QAction* a : menu->actions()) {
        // Hidden entries are passed over because they do not part two separators on the screen:
        // separator, hidden item, separator reads as two in a row. A separator left at the end of
        // a menu is not caught by this loop; the table test of SeparatorsRethought covers that.
        if (!a->isVisible()) continue;
        EXPECT_FALSE(a->isSeparator() && lastWasSeparator)
            << menu->objectName().toStdString() << " kind " << kind;
        lastWasSeparator = a->isSeparator();
      }
    }
  }
}

TEST_F(MainMenusTest, BinProgramsShowWhenInstalledAndStartWithoutAShell) {
  // A suite folder of its own: the build's suite holds the real programs.
  env_->SetPath((folder_ / "suite").string() + "/");
  // Read after SetPath, so the folder created next lies under the test's own suite.
  const fs::path bin = env_->BinPath();
  fs::create_directories(bin);
  const fs::path tidewell = bin / "tidewell";
  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // form starts. It gets no execute permission: being present is enough for the menu item to show.
  std::ofstream(tidewell) << "#!/bin/sh\n";
  Start();
  std::vector<std::vector<std::string>> started;
  // Records the argument vector and starts nothing. It refers to the local list, which ends with
  // the test body, while the form lives until TearDown; no item may be triggered after that.
  form_->Menus->StartProgram = [&](const std::vector<std::string>& argv) {
    started.push_back(argv);
    return true;
  };
  form_->UpdateMenus(true);
  EXPECT_TRUE(Item("Tools_Tidewell")->isVisible());
  EXPECT_FALSE(Item("Tools_Pagemender")->isVisible());
  Item("Tools_Tidewell")->trigger();
  ASSERT_EQ(started.size(), 1u);
  // The vector holds one element, the full path. As the arguments stay separate and no command
  // line is put together, a path with spaces needs no quoting.
  EXPECT_EQ(started[0], std::vector<std::string>{tidewell.string()});
  // StartProgram returned true, and the main window makes way for the started program.
  EXPECT_TRUE(form_->isMinimized());
  // Presence is looked up again on the update, not remembered from the start, so removing the file
  // hides the item.
  fs::remove(tidewell);
  form_->UpdateMenus(true);
  EXPECT_FALSE(Item("Tools_Tidewell")->isVisible());
}

// One sub-item a data warehouse update list, while the warehouse exists;
// a click asks, runs the list and names the tables written.
TEST_F(MainMenusTest, DataWarehouseUpdateListsAreSubItemsThatAskRunAndSayWhatTheyWrote) {
  env_->DataWarehouseUpdates = {{"Ventes", {}}, {"Stocks", {}}};
  Start();
  // The pointer to this sub-menu is kept through the updates below, which change its entries. The
  // entries themselves are fetched anew through actions() where they are used.
  QMenu* updates = form_->Menus->Menu("Tools_DataWarehouseUpdate");
  form_->UpdateMenus(true);
  EXPECT_TRUE(updates->actions().isEmpty());  // no warehouse
  EXPECT_FALSE(updates->menuAction()->isEnabled());

  // The lists were there from the beginning; this parameter, which names the warehouse, is what
  // makes them appear.
  env_->MainParams.push_back("DataWarehouse=Entrepot");
  form_->UpdateMenus(true);
  form_->UpdateMenus(true);  // built again, not added to
  QStringList captions;
  for (QAction* item : updates->actions()) captions << item->text();
  EXPECT_EQ(captions, (QStringList{"Ventes...", "Stocks..."}));
  if (std::getenv("LUMI_SCREENSHOT_RUN")) {
    const fs::path shots = fs::path(LUMI_TEST_BINARY_DIR) / "screenshots";
    fs::create_directories(shots);
    QMenu* tools = form_->Menus->Menu("Tools");
    // popup returns at once, whereas exec would block until the menu closes. The wait below gives
    // both menus time to be painted before they are grabbed.
    tools->popup(QPoint(0, 0));
    tools->setActiveAction(updates->menuAction());
    updates->popup(QPoint(0, 0));
    QTest::qWait(300);
    EXPECT_TRUE(tools->grab().save(QString::fromStdString((shots / "tools_menu.png").string())));
    EXPECT_TRUE(
        updates->grab().save(QString::fromStdString((shots / "warehouse_updates.png").string())));
    updates->hide();
    tools->hide();
  }
  std::vector<std::string> ran;
  // The returned names are the tables written, which the closing message has to list.
  form_->Menus->UpdateDataWarehouse = [&](const std::string& list) {
    ran.push_back(list);
    return std::vector<std::string>{"CA", "Marges"};
  };
  // Answers are used in the order of the questions: No for Ventes, Yes for Stocks. So the callback
  // runs once, and three messages result: two questions and the report of the second run.
  ui_->buttons = {IDNO, IDYES};
  updates->actions()[0]->trigger();
  updates->actions()[1]->trigger();
  EXPECT_EQ(ran, std::vector<std::string>{"Stocks"});
  ASSERT_EQ(ui_->asked.size(), 3u);
  EXPECT_EQ(ui_->asked[0].text, MakeMsg(Msg::DataWarehouseUpdateQuestion, "Ventes", " ?", false));
  // The message is checked by its parts and not as a whole. The table names are indented by four
  // spaces.
  const std::string& said = ui_->asked[2].text;
  for (const std::string& part :
       {LangStr(Msg::DataWarehouseUpdated), LangStr(Msg::DataWarehouseTablesWritten),
        std::string("    CA"), std::string("    Marges")})
    EXPECT_NE(said.find(part), std::string::npos) << part << " in " << said;
}

TEST_F(MainMenusTest, TilesAndCascadeArrangeTheChildren) {
  Start();
  AddView(2);
  AddView(2);
  // The list is in creation order by default, so children[0] is the view added first whichever
  // child is active.
  const QList<QMdiSubWindow*> children = form_->MdiArea()->subWindowList();
  const QRect all = form_->MdiArea()->viewport()->rect();
  // Horz stacks the children at full width. Halves are integer divisions: a viewport 501 high
  // gives a first tile of 250 and a second one starting at 250. For the second tile the test
  // checks its top alone.
  Item("Window_Arrange_Horz")->trigger();
  EXPECT_EQ(children[0]->geometry(), QRect(0, 0, all.width(), all.height() / 2));
  EXPECT_EQ(children[1]->geometry().top(), all.height() / 2);
  // Vert puts the children side by side at full height; in a viewport 900 wide the second one
  // starts at 450 and is 450 wide.
  Item("Window_Arrange_Vert")->trigger();
  EXPECT_EQ(children[1]->geometry(), QRect(all.width() / 2, 0, all.width() / 2, all.height()));
  Item("Window_Arrange_Cascade")->trigger();
  EXPECT_NE(children[0]->geometry().topLeft(), children[1]->geometry().topLeft());
}

TEST_F(MainMenusTest, AViewsToolBarDocksAndTheStatusNamesTheReportAndItsDatabases) {
  Start();
  AddView(menus::kViewPreview);
  // Created without a parent, so the parentWidget check below shows that ShowToolBar moved it into
  // the form's panel.
  auto* bar = new QWidget;
  bar->setFixedHeight(30);
  form_->Menus->ShowToolBar(bar, "/r/ventes.qnd", {"Demo", "Stock", "Archives"});
  EXPECT_EQ(bar->parentWidget(), form_->pnToolBarParent);
  EXPECT_TRUE(form_->pnToolBarContainer->isVisible());
  EXPECT_EQ(form_->StatusPanel0->text(), "/r/ventes.qnd");
  EXPECT_EQ(form_->StatusPanel1->text(), "Demo + Stock + Archives");
  // An archive: its file name alone.
  form_->Menus->ShowToolBar(bar, "/r/ventes.qar", {});
  EXPECT_EQ(form_->StatusPanel1->text(), "");
  // A null bar means no view has a toolbar to show: the panel hides and the report's name goes
  // from the status bar.
  form_->Menus->ShowToolBar(nullptr, "", {});
  EXPECT_FALSE(form_->pnToolBarContainer->isVisible());
  EXPECT_EQ(form_->StatusPanel0->text(), "");
}

TEST_F(MainMenusTest, HelpOpensTheLocalPagesAndWhatDoesItMeanByLanguage) {
  std::vector<std::string> opened;
  // Catches the pages instead of opening them. It is set before Start, so nothing can reach a real
  // viewer while the form starts.
  env_->Help.Opener = [&](const std::string& page) {
    opened.push_back(page);
    return true;
  };
  env_->Help.HelpFile = (folder_ / "help").string();
  env_->Help.InitHelp();
  Start();
  Item("Help_WhatDoesItMean")->trigger();
  // One click opens two pages; the second is the one that depends on the user's language.
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_NE(opened[1].find(menus::WhatDoesItMeanPage(env_->GetUserLanguage())), std::string::npos)
      << opened[1];
  Item("Help_Contents")->trigger();
  EXPECT_EQ(opened.size(), 3u);
  // A programming book not installed: error 4 with its name, nothing opened.
  Item("Help_VCL")->trigger();
  EXPECT_EQ(opened.size(), 3u);
  ASSERT_FALSE(ui_->asked.empty());
  EXPECT_NE(ui_->asked.back().text.find("VCL_Programming"), std::string::npos);
}

// Under Xvfb: each view kind's menu bar with one of its menus open.
TEST_F(MainMenusTest, ScreenshotsOfTheMenusOfEachViewKind) {
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  if (!run) GTEST_SKIP() << "runs under Xvfb (main_menus_screenshots)";
  Start();
  // setWindowFlags hides a window that is already shown, hence the second show(). Without a frame
  // and at 0,0, positions in the window match those in the screen picture, where the menu is
  // painted later.
  form_->setWindowFlags(Qt::FramelessWindowHint);
  form_->move(0, 0);
  form_->show();
  const fs::path shots = fs::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  fs::create_directories(shots);
  const std::pair<int, const char*> views[] = {
      {0, "File"},     {1, "Edit"},    {2, "Display"}, {2, "Edit"}, {3, "File"},
      {4, "Edit"},     {5, "Display"}, {6, "Edit"},    {7, "Edit"}, {7, "Display"},
      {7, "RMInsert"}, {7, "Props"},   {2, "Props"},   {2, "Data"}, {0, "Tools"}};
  // One view serves the whole list and is created at the first kind other than 0. The first entry
  // therefore shows the window with no child, while the last one, also kind 0, has a child that
  // reports no report.
  FakeView* view = nullptr;
  for (const auto& [kind, menu] : views) {
    if (kind && !view) view = AddView(kind);
    if (view) {
      // Each state field used here is set again for each picture; otherwise the undo name or the
      // retouch button of an earlier entry would show up in a later one.
      view->state.kind = kind;
      view->state.hasReport = view->state.hasDocument = kind != 0;
      // In a preview the Props menu is hidden unless the retouch button is down, so that picture
      // needs it. Converting menu to a string compares the text and not the pointers.
      view->state.retouchDown = std::string(menu) == "Props" && kind == 2;
      view->state.undoName = kind == 7 ? "Déplacer" : "";
      view->parentWidget()->showMaximized();
    }
    form_->UpdateMenus(true);
    QMenu* open = form_->Menus->Menu(menu);
    // Makes the menu bar open the menu as a user would, so its place on the screen is the real
    // one.
    form_->menuBar()->setActiveAction(open->menuAction());
    QTest::qWait(300);
    const fs::path file = shots / ("menus_kind" + std::to_string(kind) + "_" + menu + ".png");
    // std::system waits for the script to end, so the picture is complete when it is loaded below.
    // The single quotes keep a path with spaces in one argument.
    ASSERT_EQ(std::system(("'" LUMI_PROJECT_DIR "/testkit/xvfb.sh' shot '" + std::string(run) +
                           "' '" + file.string() + "'")
                              .c_str()),
              0);
    // Without a compositor the pop-up's own window is not painted on the
    // screen: its picture is laid where it opened.
    QImage screen(QString::fromStdString(file.string()));
    ASSERT_FALSE(screen.isNull());
    {
      // The block ends the painter before the image is saved; an image should not be written while
      // a painter is still active on it.
      QPainter painter(&screen);
      painter.drawPixmap(open->geometry().topLeft(), open->grab());
    }
    screen.save(QString::fromStdString(file.string()));
    // Closed, with a short wait for the repaint, so this menu does not appear in the next picture.
    open->hide();
    QTest::qWait(50);
  }
}

}  // namespace
}  // namespace qy
