// The archive viewer on real widgets over archives make_archives.py writes:
// the explorer tree, keyword search and F3, links, the keyword dialog; under
// Xvfb, screenshots of the viewer split with its explorer and of the dialog.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>

#include "lib/language.h"
#include "platform/spawn.h"
#include "viewer/gui/archive_viewer_form.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

// Returns the full path of a generated archive. The function-local static runs the Python script
// on the first call only and keeps whether it exited with 0; later calls reuse that result, so
// after a failed run each test that asks for an archive fails here too.
std::string Archive(const std::string& name) {
  static const bool written =
      RunProgram({"/usr/bin/python3", ARCHIVE_SCRIPT, LUMI_TEST_BINARY_DIR "/archives"}) == 0;
  EXPECT_TRUE(written);
  return std::string(LUMI_TEST_BINARY_DIR "/archives/") + name;
}

// Flattens the tree in display order, parents before their children, to one line per item: two
// spaces per level, the text, "@" and the page number kept in the item's Qt::UserRole. A
// third-level item for page 4 gives "    2019@4".
std::vector<std::string> TreeLines(QTreeWidget* tree) {
  std::vector<std::string> lines;
  for (QTreeWidgetItemIterator it(tree); *it; ++it) {
    int depth = 0;
    for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) ++depth;
    lines.push_back(std::string(std::size_t(depth) * 2, ' ') + (*it)->text(0).toStdString() + "@" +
                    std::to_string((*it)->data(0, Qt::UserRole).toInt()));
  }
  return lines;
}

// The form works on archive_ by reference, so archive_ is declared first: members are destroyed in
// reverse order and the form goes before its archive.
class ArchiveViewerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BindLanguageLibrary(LUMI_SUITE_DIR, "fr"); }
  // An ASSERT in a helper leaves only the helper, so when the wait below times out the calling
  // test still runs on after recording the failure.
  void Open(const std::string& name) {
    archive_.Open(Archive(name));
    form_ = std::make_unique<TArchiveViewerForm>(archive_);
    form_->resize(1000, 700);
    form_->show();
    form_->InitDisplay();
    // The preview's start timer shows page 1 once more.
    ASSERT_TRUE(QTest::qWaitFor([&] {
      return !form_->Preview()->tmStart.isActive() && form_->Preview()->btNext->isEnabled();
    }));
  }
  TArchiveReader archive_;
  std::unique_ptr<TArchiveViewerForm> form_;
};

TEST_F(ArchiveViewerTest, ExplorerTreeJumpsToGroupsAndFollowsThePage) {
  Open("v2.rsl");
  EXPECT_TRUE(form_->btExplorer->isVisible());
  EXPECT_FALSE(form_->btSearch->isEnabled());  // no keywords
  const std::vector<std::string> expected = {"Ventes@1",  "  Est@1",    "    2018@1", "    2019@2",
                                             "  Ouest@3", "    2018@3", "    2019@4"};
  EXPECT_EQ(TreeLines(form_->tvKeys), expected);
  // Top item Ventes, its second child Ouest, and that one's second child 2019, which carries page
  // 4.
  QTreeWidgetItem* ouest2019 = form_->tvKeys->topLevelItem(0)->child(1)->child(1);
  form_->tvKeys->setCurrentItem(ouest2019);
  // Setting the current item in code does not emit itemClicked, so the signal is sent by hand.
  emit form_->tvKeys->itemClicked(ouest2019, 0);
  EXPECT_EQ(archive_.PageRead(), 4);
  form_->Preview()->btFirst->click();
  EXPECT_EQ(archive_.PageRead(), 1);
  // Ventes, Est and Est's 2018 all carry page 1; the tree is expected to settle on the middle
  // level.
  EXPECT_EQ(form_->tvKeys->currentItem()->text(0).toStdString(), "Est");
}

TEST_F(ArchiveViewerTest, KeywordSearchThenNextUntilTheLastPage) {
  Open("v3.rsl");
  EXPECT_TRUE(form_->btSearch->isEnabled());
  EXPECT_FALSE(form_->btSearchNext->isEnabled());
  int asked = 0;
  // The comma expression counts the call and then returns 2, the index of the chosen keyword, in
  // place of a modal dialog.
  form_->AskKeyword = [&](TArchiveReader&) { return ++asked, 2; };  // "betamax": 2, 3
  form_->btSearch->click();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(archive_.PageRead(), 2);
  ASSERT_TRUE(form_->btSearchNext->isEnabled());
  QTest::keyClick(form_->Preview()->ePageNumber, Qt::Key_F3);
  EXPECT_EQ(archive_.PageRead(), 3);
  EXPECT_FALSE(form_->btSearchNext->isEnabled());
  QTest::keyClick(form_->Preview()->ePageNumber, Qt::Key_F3);  // beeps
  EXPECT_EQ(archive_.PageRead(), 3);
  // Cancel raises the button again.
  form_->AskKeyword = [](TArchiveReader&) { return -1; };
  // The button is checkable: starting from unchecked, the click checks it, so finding it unchecked
  // afterwards shows that the cancelled search (-1) reset it.
  form_->btSearch->setChecked(false);
  form_->btSearch->click();
  EXPECT_FALSE(form_->btSearch->isChecked());
}

TEST_F(ArchiveViewerTest, KeywordDialogListsThePrefixRun) {
  Open("v3.rsl");
  TArchiveViewerSearchForm dialog(archive_);
  EXPECT_EQ(dialog.lbKeywords->count(), 4);  // an empty prefix lists them all
  EXPECT_FALSE(dialog.btOk->isEnabled());
  dialog.ePrefix->setText("betam");
  ASSERT_EQ(dialog.lbKeywords->count(), 1);
  EXPECT_TRUE(dialog.btOk->isEnabled());
  dialog.ePrefix->setText("\u00e9l");  // accents removed: "el"
  ASSERT_EQ(dialog.lbKeywords->count(), 1);
  dialog.btOk->click();
  // The filtered list has a single row, row 0, so 3 is the keyword's index in the whole list, not
  // its row.
  EXPECT_EQ(dialog.ChosenIndex(), 3);
}

TEST_F(ArchiveViewerTest, LinkClickOpensWebAddressesAndMarksThemVisited) {
  Open("v4.rsl");
  EXPECT_FALSE(form_->btExplorer->isHidden());
  std::vector<std::string> opened;
  // Replaces the opening of the address, so no browser starts; true reports success.
  archive_.OpenLink = [&](const std::string& address) {
    opened.push_back(address);
    return true;
  };
  // The click below is at (166, 231) in the box; less the margin of 16 that is (150, 215) on the
  // page, inside the link's area.
  QWidget* box = form_->Preview()->pnClient2->box;
  // The area (100, 200)-(300, 230) at scale 1, the page at the box margin.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(16 + 150, 16 + 215));
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/"});
  EXPECT_EQ(archive_.Areas()[0].Status, faRunning);
  EXPECT_EQ(archive_.VisitedLinks, std::vector<std::string>{"https://example.org/"});
  EXPECT_TRUE(form_->tmInternetLink.isActive());
  // Starting an active timer again restarts it with the new interval, here 1 ms.
  form_->tmInternetLink.start(1);  // its tick, without its five seconds
  EXPECT_TRUE(QTest::qWaitFor([&] { return archive_.Areas()[0].Status == faVisited; }));
  // Closing closes the archive and hands its file to the recent files.
  std::string recent;
  form_->OnAddRecentFile = [&](const std::string& file) { recent = file; };
  form_->close();
  EXPECT_EQ(recent, Archive("v4.rsl"));
  EXPECT_FALSE(archive_.IsOpen());
}

// A plain TEST without the fixture, so it binds the language library itself.
TEST(ArchiveViewerScreenshot, SplitWithExplorerAndKeywordDialog) {
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  if (!run) GTEST_SKIP() << "runs under Xvfb (archive_viewer_screenshots test)";
  BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
  const fs::path out = fs::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  fs::create_directories(out);
  // Waits 300 ms so that pending paints reach the screen, then returns the script's status, 0 on
  // success.
  auto shoot = [&](const std::string& name) {
    QTest::qWait(300);
    const std::string file = (out / name).string();
    return std::system(
        ("'" LUMI_TESTKIT_DIR "/xvfb.sh' shot '" + std::string(run) + "' '" + file + "'").c_str());
  };
  TArchiveReader archive;
  archive.Open(Archive("v2.rsl"));
  TArchiveViewerForm form(archive);
  form.setWindowFlags(Qt::FramelessWindowHint);
  form.setGeometry(0, 0, 1280, 1024);
  form.show();
  form.InitDisplay();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !form.Preview()->tmStart.isActive() && form.Preview()->btNext->isEnabled(); }));
  form.Preview()->btNext->click();
  form.Preview()->btHSplit->click();
  ASSERT_EQ(form.Preview()->Split(), preview::SplitMode::Horizontal);
  EXPECT_EQ(shoot("archive_viewer_split_explorer.png"), 0);

  TArchiveReader keywords;
  keywords.Open(Archive("v3.rsl"));
  TArchiveViewerSearchForm dialog(keywords);
  dialog.move(100, 100);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.ePrefix->setText("bet");
  EXPECT_EQ(shoot("archive_keyword_dialog.png"), 0);
}

}  // namespace
}  // namespace qy
