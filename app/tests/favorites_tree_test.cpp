// The favourites tree on a real QTreeWidget, offscreen: arrange mode's drag
// by tracked presses (a report onto a report moves it and its icon; a live
// folder onto an archive folder is refused), renames refused with their
// messages; under Xvfb a screenshot of the tree. Then an archive opened
// from the main window shows in its viewer.
#include "app/favorites_tree.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>
#include <QToolBar>
#include <QToolTip>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "app/main_form.h"
#include "app/main_menus.h"
#include "app/report_opener.h"
#include "env/dictionary/repository.h"
#include "env/dictionary/tests/dictionary_test_support.h"
#include "lib/config.h"
#include "lib/language.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"
#include "platform/spawn.h"
#include "viewer/gui/archive_viewer_form.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string Report(const std::string& title) {
  return "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=FR\r\nDOCUMENT\r\n"
         "\tDefaultLanguage=FR\r\n\tTitle=FR, \"" +
         title + "\"\r\n";
}

std::string Ini(const std::string& title, const std::string& more = {}) {
  return "[Description]\r\nfr=" + title + "\r\n" + more;
}

class FavoritesTreeTest : public testing::FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
    run_->Language = LanguageTexts(Process().Language);
    CurrentRun().qyMuteMode = false;
    local_ = folder_ / "Favorites";
    Write(local_ / "Live/Sales/Folder.ini", Ini("Ventes", "[Connections]\r\na=TextFile:Shop\r\n"));
    Write(local_ / "Live/Sales/Monthly.qnd", Report("Mensuel"));
    Write(local_ / "Live/Sales/Monthly.ico", "icon");
    Write(local_ / "Live/Sales/Archive/Folder.ini", Ini("Classement"));
    Write(local_ / "Live/Sales/Archive/Old.qnd", Report("Ancien"));
    Write(local_ / "Live/Stock/Folder.ini", Ini("Stocks", "[Connections]\r\na=TextFile:Stock\r\n"));
    Write(local_ / "Live/Stock/Levels.qnd", Report("Niveaux"));
    QImage red(32, 32, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(
        red.save(QString::fromStdString((local_ / "Live/Stock/Folder.ico").string()), "ICO"));
    Write(local_ / "Archives/2019/Folder.ini", Ini("Ann\u00e9e 2019"));
    ASSERT_EQ(RunProgram({"/usr/bin/python3", ARCHIVE_SCRIPT, (folder_ / "made").string()}), 0);
    fs::copy_file(folder_ / "made/v4.rsl", local_ / "Archives/2019/Journal.rsl");
    FavoritesLevel = 0;
    ArrangeMode = false;
    tree_ = std::make_unique<QTreeWidget>();
    tree_->setHeaderHidden(true);
    tree_->resize(320, 600);
    favorites_ = std::make_unique<TFavoritesTree>(*tree_, local_.string() + "/", "", "fr");
    favorites_->LoadFavorites();
    tree_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree_.get()));
  }
  void TearDown() override {
    favorites_.reset();
    tree_.reset();
    ArrangeMode = false;
    FoundationTest::TearDown();
  }
  QTreeWidgetItem* Item(const std::string& relativeFolder, const std::string& name) {
    for (QTreeWidgetItemIterator it(tree_.get()); *it; ++it) {
      TFavorite* f = favorites_->FavoriteOf(*it);
      if (f && f->RelativePath == relativeFolder && f->Name == name) return *it;
    }
    ADD_FAILURE() << "no node " << relativeFolder << " " << name;
    return nullptr;
  }
  // A press on one node, a move of more than 30 pixels and a release on another.
  void Drag(QTreeWidgetItem* from, QTreeWidgetItem* to) {
    QWidget* viewport = tree_->viewport();
    const QPoint start = tree_->visualItemRect(from).center();
    const QPoint end = tree_->visualItemRect(to).center();
    QTest::mousePress(viewport, Qt::LeftButton, {}, start);
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(0, 35)), QPointF(), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &move);
    QMouseEvent over(QEvent::MouseMove, QPointF(end), QPointF(), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &over);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, end);
  }

  fs::path local_;
  std::unique_ptr<QTreeWidget> tree_;
  std::unique_ptr<TFavoritesTree> favorites_;
};

// Nine built-in images, then the icon files of the favourites folders in
// name order; a folder's own icon stands for it, other folders show open
// or closed with their node; the hint waits for the mouse to rest.
TEST_F(FavoritesTreeTest, ImagesFollowTheIconFilesAndTheExpansionAndHintsWait) {
  const std::vector<QIcon>& images = favorites_->Images();
  ASSERT_EQ(images.size(), 11u);
  EXPECT_EQ(FavoriteContext().IconFiles.back(), (local_ / "Live/Stock/Folder.ico").string());
  QTreeWidgetItem* stock = Item("Live/Stock", "Stock");
  EXPECT_EQ(favorites_->FavoriteOf(stock)->ImageIndex(), 10);
  EXPECT_EQ(stock->icon(0).pixmap(22, 22).toImage().pixelColor(11, 11), QColor(Qt::red));
  QTreeWidgetItem* sales = Item("Live/Sales", "Sales");
  tree_->collapseItem(sales);
  EXPECT_EQ(sales->icon(0).cacheKey(), images[2].cacheKey());
  tree_->expandItem(sales);
  EXPECT_EQ(sales->icon(0).cacheKey(), images[3].cacheKey());
  // The same icon file again replaces its image in place.
  EXPECT_EQ(favorites_->FavoriteIconIndex((local_ / "Live/Stock/Folder.ico").string()), 10);
  EXPECT_EQ(favorites_->Images().size(), 11u);

  QTreeWidgetItem* levels = Item("Live/Stock", "Levels.qnd");
  tree_->scrollToItem(levels);
  QMouseEvent over(QEvent::MouseMove, QPointF(tree_->visualItemRect(levels).center()), QPointF(),
                   Qt::NoButton, Qt::NoButton, {});
  QApplication::sendEvent(tree_->viewport(), &over);
  EXPECT_EQ(favorites_->PendingHint().toStdString(), favorites_->FavoriteOf(levels)->GetHint());
  EXPECT_TRUE(favorites_->tmHint.isActive());
  QMouseEvent away(QEvent::MouseMove, QPointF(5, tree_->viewport()->height() - 2), QPointF(),
                   Qt::NoButton, Qt::NoButton, {});
  QApplication::sendEvent(tree_->viewport(), &away);
  EXPECT_TRUE(favorites_->PendingHint().isEmpty());
  EXPECT_FALSE(favorites_->tmHint.isActive());
}

// A hint goes with the pointer: one shown goes when the pointer leaves the
// tree, one still waiting is dropped, and one whose wait ends with the
// pointer away from its node is not shown over the document.
TEST_F(FavoritesTreeTest, AHintGoesWhenThePointerLeavesTheTree) {
  QWidget* viewport = tree_->viewport();
  QTreeWidgetItem* levels = Item("Live/Stock", "Levels.qnd");
  tree_->scrollToItem(levels);
  const QPoint on = tree_->visualItemRect(levels).center();
  const auto hover = [&] {
    QCursor::setPos(viewport->mapToGlobal(on));
    QMouseEvent over(QEvent::MouseMove, QPointF(on), viewport->mapToGlobal(QPointF(on)),
                     Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(viewport, &over);
  };
  hover();
  ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 2000));
  EXPECT_EQ(QToolTip::text().toStdString(), favorites_->FavoriteOf(levels)->GetHint());
  QCursor::setPos(tree_->mapToGlobal(QPoint(tree_->width() + 200, 10)));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(viewport, &leave);
  EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
  EXPECT_TRUE(favorites_->PendingHint().isEmpty());
  EXPECT_FALSE(favorites_->tmHint.isActive());
  // The pointer went on to the document before the wait was over, without a
  // leave the tree saw.
  hover();
  ASSERT_TRUE(favorites_->tmHint.isActive());
  QCursor::setPos(tree_->mapToGlobal(QPoint(tree_->width() + 200, 10)));
  QTest::qWait(700);
  EXPECT_FALSE(QToolTip::isVisible());
}

TEST_F(FavoritesTreeTest, DraggingAReportOntoAReportMovesItWithItsIcon) {
  favorites_->SetArrangeMode(true);
  tree_->expandAll();
  Drag(Item("Live/Sales", "Monthly.qnd"), Item("Live/Stock", "Levels.qnd"));
  EXPECT_TRUE(fs::exists(local_ / "Live/Stock/Monthly.qnd"));
  EXPECT_TRUE(fs::exists(local_ / "Live/Stock/Monthly.ico"));
  EXPECT_FALSE(fs::exists(local_ / "Live/Sales/Monthly.qnd"));
  EXPECT_FALSE(fs::exists(local_ / "Live/Sales/Monthly.ico"));
  // The tree was read again and shows the report in its new folder.
  tree_->expandAll();
  EXPECT_NE(Item("Live/Stock", "Monthly.qnd"), nullptr);
  EXPECT_EQ(favorites_->SelectedFavorite()->RelativePath, "Live/Stock");
}

TEST_F(FavoritesTreeTest, AReportOpensWithItsFoldersConnectionsAnArchiveWithNone) {
  std::vector<std::pair<std::string, std::vector<std::string>>> opened;
  favorites_->OpenReport = [&](const std::string& file, const std::vector<std::string>& lines) {
    opened.emplace_back(file, lines);
  };
  tree_->expandAll();
  for (QTreeWidgetItem* item :
       {Item("Live/Sales", "Monthly.qnd"), Item("Archives/2019", "Journal.rsl")}) {
    const QPoint at = tree_->visualItemRect(item).center();
    QTest::mouseClick(tree_->viewport(), Qt::LeftButton, {}, at);
  }
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].first, (local_ / "Live/Sales/Monthly.qnd").string());
  EXPECT_EQ(opened[0].second, std::vector<std::string>{"TextFile:Shop"});
  EXPECT_TRUE(opened[1].second.empty());
}

TEST_F(FavoritesTreeTest, ALiveFolderOntoAnArchiveFolderIsRefused) {
  favorites_->SetArrangeMode(true);
  tree_->expandAll();
  QTreeWidgetItem* folder = Item("Live/Sales/Archive", "Archive");
  QTreeWidgetItem* archives = Item("Archives/2019", "2019");
  EXPECT_FALSE(
      favorites_->CanDrop(favorites_->FavoriteOf(folder), favorites_->FavoriteOf(archives)));
  Drag(folder, archives);
  EXPECT_TRUE(fs::exists(local_ / "Live/Sales/Archive/Old.qnd"));
  EXPECT_FALSE(fs::exists(local_ / "Archives/2019/Archive"));
  // Outside arrange mode nothing is dragged.
  favorites_->SetArrangeMode(false);
  EXPECT_FALSE(favorites_->CanDrag(favorites_->FavoriteOf(Item("Live/Sales", "Monthly.qnd"))));
}

// The pop-up menu's commands: arrange mode on and off, a report deleted
// after the question, nothing while reports are open.
TEST_F(FavoritesTreeTest, ArrangeAndDeleteCommands) {
  favorites_->Favorites_Arrange->trigger();
  EXPECT_TRUE(ArrangeMode);
  tree_->expandAll();
  tree_->setCurrentItem(Item("Live/Sales", "Monthly.qnd"));
  bool open = true;
  favorites_->ReportsOpen = [&] { return open; };
  favorites_->Favorites_Delete->trigger();
  EXPECT_TRUE(fs::exists(local_ / "Live/Sales/Monthly.qnd"));
  open = false;
  ui_->buttons = {6};  // yes
  favorites_->Favorites_Delete->trigger();
  EXPECT_FALSE(fs::exists(local_ / "Live/Sales/Monthly.qnd"));
  EXPECT_FALSE(fs::exists(local_ / "Live/Sales/Monthly.ico"));
  ASSERT_EQ(ui_->asked.size(), 2u);  // 12141, then the question
  EXPECT_NE(ui_->asked[1].text.find(LangStr(Msg::DeleteReportQuestion)), std::string::npos);
  favorites_->Favorites_Arrange->trigger();
  EXPECT_FALSE(ArrangeMode);
}

TEST_F(FavoritesTreeTest, RenamingToAPathShowsMessage43AndKeepsTheName) {
  favorites_->SetArrangeMode(true);
  tree_->expandAll();
  QTreeWidgetItem* item = Item("Live/Sales", "Monthly.qnd");
  favorites_->Renamed(item, "a/b");
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_NE(ui_->asked[0].text.find(LangStr(Msg::ForbiddenCharacter)), std::string::npos)
      << ui_->asked[0].text;
  EXPECT_EQ(item->text(0).toStdString(), "Monthly.qnd");
  favorites_->Renamed(item, "Weekly");
  EXPECT_EQ(item->text(0).toStdString(), "Weekly.qnd");
  EXPECT_TRUE(fs::exists(local_ / "Live/Sales/Weekly.ico"));
}

// The suite's own favourites (the build lays them out): the demo's reports.
TEST(FavoritesTreeScreenshot, TheSuitesFavorites) {
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  if (!run) GTEST_SKIP() << "runs under Xvfb (favorites_tree_screenshot test)";
  BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
  const fs::path out = fs::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  fs::create_directories(out);
  FavoritesLevel = 0;
  QTreeWidget tree;
  tree.setHeaderHidden(true);
  tree.setWindowFlags(Qt::FramelessWindowHint);
  tree.setGeometry(0, 0, 320, 400);
  TFavoritesTree favorites(tree, LUMI_SUITE_DIR "/Favorites/", "", "fr");
  favorites.LoadFavorites();
  tree.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
  tree.expandAll();
  std::vector<std::string> captions;
  for (QTreeWidgetItemIterator it(&tree); *it; ++it)
    captions.push_back((*it)->text(0).toStdString());
  for (const char* caption :
       {"Rapports actifs", "D\u00e9monstration", "Ventes par r\u00e9gion", "Archives"})
    EXPECT_NE(std::find(captions.begin(), captions.end(), caption), captions.end()) << caption;
  QTest::qWait(300);
  const std::string shot = (out / "favorites_tree.png").string();
  EXPECT_EQ(
      std::system(("'" LUMI_TESTKIT_DIR "/xvfb.sh' shot '" + std::string(run) + "' '" + shot + "'")
                      .c_str()),
      0);
}

// An archive opened as a report shows in the archive viewer, in a document
// window of the main window; closing it frees its report and lists the file
// among the recent ones.
class ArchiveOpenTest : public testing::DictionaryTest {
 protected:
  void SetUp() override {
    DictionaryTest::SetUp();
    {
      // No banner, no welcome page: the start timer runs at once.
      TConfig store(Process().MainConfig->Location());
      store.Open(crUser, ModuleName(), false);
      store.Write("Banner", "0");
      store.Write("Welcome", "0");
    }
    env_->UserRights = 31;
    UseFrenchLanguage();
    repository_->Open();
    TMainFormServices services;
    services.DefaultPrinterExists = [] { return true; };
    services.OpenReport = [this](const std::string& file, const mainwin::Lines& params,
                                 const std::string& format) {
      opener_->OpenReport(file, params, format);
    };
    form_ = std::make_unique<TMainForm>(*env_, std::vector<std::string>{}, services);
    opener_ = std::make_unique<TReportOpener>(*form_, repository_.get());
  }
  void TearDown() override {
    if (form_) form_->close();
    opener_.reset();
    form_.reset();
    DictionaryTest::TearDown();
  }
  std::unique_ptr<TMainForm> form_;
  std::unique_ptr<TReportOpener> opener_;
};

TEST_F(ArchiveOpenTest, AnArchiveOpensInItsViewer) {
  form_->resize(1280, 1000);
  form_->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form_->FStarted; }));
  ASSERT_EQ(RunProgram({"/usr/bin/python3", ARCHIVE_SCRIPT, (folder_ / "made").string()}), 0);
  const std::string file = (folder_ / "made/v4.rsl").string();
  CurrentRun().qyMuteMode = false;
  opener_->OpenReport(file, {}, "");
  for (const auto& asked : ui_->asked) ADD_FAILURE() << asked.text;
  const QList<QMdiSubWindow*> children = form_->MdiArea()->subWindowList();
  ASSERT_EQ(children.size(), 1);
  auto* viewer = dynamic_cast<TArchiveViewerForm*>(children[0]->widget());
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->Archive().NumberOfPages(), 5);
  EXPECT_EQ(viewer->Archive().PageRead(), 1);
  EXPECT_EQ(viewer->windowTitle().toStdString(), "Journal");
  // The viewer's toolbar is docked in the main window while it is active,
  // and goes with the viewer.
  QPointer<QWidget> bar = viewer->Preview()->ToolBar;
  EXPECT_EQ(bar->parentWidget(), form_->pnToolBarParent);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_TRUE(form_->pnToolBarContainer->isVisible());
  EXPECT_EQ(form_->StatusPanel0->text().toStdString(), file);
  EXPECT_EQ(form_->Menus->ActiveViewKind(), menus::kViewArchive);
  viewer->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form_->MdiArea()->subWindowList().isEmpty(); }));
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar.isNull(); }));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form_->pnToolBarContainer->isVisible(); }));
  ASSERT_TRUE(QTest::qWaitFor([&] { return opener_->RunningCount() == 0; }));
  ASSERT_FALSE(form_->FRecentFiles.empty());
  EXPECT_EQ(form_->FRecentFiles.front(), file);
}

}  // namespace
}  // namespace qy
