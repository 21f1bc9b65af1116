// The packages' extra controls on real widgets offscreen: their edge cases,
// the rules behind them, and one picture of them all under Xvfb.
#include "api/packages/gui/extra_controls.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "api/packages/gui/extra_control_rules.h"
#include "lib/tests/test_support.h"

namespace qy::testing {
namespace {

namespace fs = std::filesystem;

// Drives each control as a user would, through clicks, key events or direct calls, and reads the
// result back from its public members. Modal dialogs are steered from inside: an OnShow hook
// queues a timer whose lambda runs in the dialog's event loop and must end by clicking a button,
// because Execute() does not return before that. The rules for texts, paths and places are checked
// as tables without a widget. The screenshot test skips itself unless an environment variable is
// set.
class ExtraControls : public FoundationTest {};

// Neither "gone" nor "deeper" exists, so the dialog climbs to a/b. That folder is written back to
// Directory even though Execute() returns false.
TEST_F(ExtraControls, TheDirectoryDialogOpensOnTheNearestFolderAndCancelKeepsIt) {
  fs::create_directories(P("a/b"));
  TQyDirectoryDialog dialog;
  dialog.Directory = QString::fromStdString(P("a/b/gone/deeper"));
  QString opened;
  // Starts as true so that the later check fails if the lambda never ran.
  bool parentEnabledAtRoot = true;
  dialog.OnShow = [&](TQyDirectoryForm& form) {
    // The zero delay postpones the lambda until the event loop turns. Capturing locals by
    // reference works because Execute() blocks meanwhile.
    QTimer::singleShot(0, &form, [&] {
      opened = form.Folder();
      EXPECT_TRUE(form.Folders->count() == 0);  // b has no folders
      // Typing a file system's root disables the parent button.
      form.Edit->clear();
      // Key events make a QLineEdit emit textEdited, which setText() does not.
      QTest::keyClicks(form.Edit, "/");
      parentEnabledAtRoot = form.ParentButton->isEnabled();
      form.CancelButton->click();
    });
  };
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(opened.toStdString(), P("a/b"));
  EXPECT_FALSE(parentEnabledAtRoot);
  // The "/" typed before cancelling must not reach Directory.
  EXPECT_EQ(dialog.Directory.toStdString(), P("a/b"));
  // A folder chosen in the list, then its parent, confirmed.
  dialog.OnShow = [&](TQyDirectoryForm& form) {
    QTimer::singleShot(0, &form, [&] {
      form.SetFolder(QString::fromStdString(P("a")));
      ASSERT_EQ(form.Folders->count(), 1);
      // Emits the list's signal directly, so no mouse position is needed.
      form.Folders->itemClicked(form.Folders->item(0));
      EXPECT_EQ(form.Folder().toStdString(), P("a/b"));
      EXPECT_TRUE(form.ParentButton->isEnabled());
      form.ParentButton->click();
      form.OkButton->click();
    });
  };
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.Directory.toStdString(), P("a"));
}

// The three conditions are a set alternate name, the column AltFontCol and a row below the fixed
// ones.
TEST_F(ExtraControls, TheGridUsesTheAlternateFontOnlyWhereAllThreeHold) {
  TQyGrid grid;
  grid.setRowCount(3);
  grid.setColumnCount(3);
  grid.setFont(QFont("DejaVu Sans", 10));
  grid.AltFontCol = 2;
  grid.FixedRows = 1;
  // Cells (1,2) and (2,2) already meet the column and row conditions here, so the missing name
  // alone keeps the grid's font.
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      EXPECT_EQ(grid.CellFont(row, column).family(), "DejaVu Sans") << "no alternate name";
  grid.SetAltFontName("DejaVu Serif");
  grid.SetAltFontStyle(QFont::Bold, true);
  const struct {
    int row, column;
    bool alternate;
  } cells[] = {{0, 2, false}, {1, 2, true}, {2, 2, true}, {1, 1, false}};
  // Family and style switch together: (0,2) fails as a fixed row and (1,1) by its column.
  for (const auto& c : cells) {
    const QFont font = grid.CellFont(c.row, c.column);
    EXPECT_EQ(font.family() == "DejaVu Serif", c.alternate) << c.row << "," << c.column;
    EXPECT_EQ(font.bold() && font.italic(), c.alternate) << c.row << "," << c.column;
  }
}

TEST_F(ExtraControls, TheImageSelectorOffersImagesFromTheSeventh) {
  TQyImageSelector selector;
  EXPECT_EQ(selector.ImageName(), "");
  EXPECT_EQ(selector.ImageIndex(), 5);
  // Nine images give the indexes 0 to 8, just enough for three names starting at 6.
  for (int i = 0; i < 9; ++i) {
    QImage image(34, 34, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(i * 40, 200, 200));
    selector.ImageList << image;
  }
  selector.Images = {"Sun", "Moon", "Star"};
  selector.Names = {"sun", "moon", "star"};
  // The index is 6 plus the position in Names: "moon" is at 1, hence 7, and index 8 leads back to
  // position 2, "star". With nothing selected it is 5, one before the first.
  selector.SetImageName("moon");
  EXPECT_EQ(selector.ImageIndex(), 7);
  selector.SetImageIndex(8);
  EXPECT_EQ(selector.ImageName(), "star");
  selector.SetImageName("absent");  // keeps the selection
  EXPECT_EQ(selector.ImageName(), "star");
  // Dropped down, the list holds the captions; a click selects and closes.
  selector.show();
  selector.DropDown();
  ASSERT_EQ(selector.List()->count(), 3);
  emit selector.List()->itemClicked(selector.List()->item(0));
  EXPECT_EQ(selector.ImageName(), "sun");
  EXPECT_EQ(selector.List()->parentWidget(), &selector);
  EXPECT_FALSE(selector.List()->isVisible());
}

TEST_F(ExtraControls, TheRichEditAppendsInItsFontAndTheLauncherShowsViewed) {
  TQyRichEdit edit;
  edit.setFont(QFont("DejaVu Sans", 12));
  // Leaves bold text at the end, whose format plainly inserted text would inherit.
  edit.setHtml("<b>Bold start</b>");
  edit.AddString(" plain end");
  EXPECT_EQ(edit.toPlainText(), "Bold start plain end");
  // charFormat() describes the character before the cursor, so at the end it tells the format of
  // the appended text.
  QTextCursor last(edit.document());
  last.movePosition(QTextCursor::End);
  EXPECT_FALSE(last.charFormat().font().bold());

  TQyVideoLauncher launcher;
  int clicks = 0;
  launcher.OnClick = [&] { ++clicks; };
  EXPECT_FALSE(launcher.Viewed());
  launcher.findChild<QPushButton*>()->click();
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(launcher.Viewed());
}

TEST(ExtraControlRules, TextsPathsAndPlaces) {
  const struct {
    const char* text;
    const char* caption;
    const char* hint;
  } launches[] = {
      {"Lesson one;first//second//third//fourth", "Lesson one", "first\nsecond\nthird\nfourth"},
      {"No hint", "No hint", ""},
      {";only//hint", "", "only\nhint"}};
  // The first ";" ends the caption and each "//" in the rest becomes a line break; without ";" the
  // whole text is the caption.
  for (const auto& l : launches) {
    const LauncherTexts texts = LauncherTextsOf(l.text);
    EXPECT_EQ(texts.caption, l.caption) << l.text;
    EXPECT_EQ(texts.hint, l.hint) << l.text;
  }
  // Half the free width, (132 - 100) / 2 = 16. A picture wider than the space would give -34 and
  // is held at 0.
  EXPECT_EQ(CentredPictureLeft(132, 100), 16);
  EXPECT_EQ(CentredPictureLeft(132, 200), 0);
  EXPECT_EQ(CentredPictureLeft(132, 101), 16);  // 15.5 rounds up
  EXPECT_EQ(DirectoryRules::Caption("Mine", "Sélectionner"), "Mine");
  EXPECT_EQ(DirectoryRules::Caption("", "Sélectionner"), "Sélectionner");
  EXPECT_EQ(DirectoryRules::Caption("", ""), "Directory Selection");
  // The root and a folder that does not exist both give an empty parent, while a trailing slash is
  // ignored.
  EXPECT_EQ(DirectoryRules::ParentOf("/"), "");
  EXPECT_EQ(DirectoryRules::ParentOf("/no/such/folder"), "");
  EXPECT_EQ(DirectoryRules::ParentOf("/usr/"), "/");
  const struct {
    const char* node;
    bool hasParent;
    const char* parent;
    const char* text;
    const char* directory;
    const char* packFile;
  } selections[] = {
      {"/data/packs", true, "/data", "packs", "/data/packs/", ""},
      {"", true, "/data/packs", "Sales.QPK", "/data/packs/", "/data/packs/Sales.QPK"},
      {"", true, "/data/packs", "notes.txt", "/data/packs/", ""},
      {"/", false, "", "/", "/", ""},
  };
  // An empty node marks an entry that is no folder, so the directory comes from its parent.
  // "Sales.QPK" matches ".qpk" despite its case, and the root gets no second slash.
  for (const auto& s : selections) {
    EXPECT_EQ(PackFileRules::SelectedDirectory(s.node, s.hasParent, s.parent), s.directory)
        << s.text;
    EXPECT_EQ(PackFileRules::SelectedPackFile(s.node, s.hasParent, s.parent, s.text, ".qpk"),
              s.packFile)
        << s.text;
  }
}

TEST_F(ExtraControls, TheFolderTreeShowsPackFilesAsLeaves) {
  fs::create_directories(P("packs/inner"));
  std::ofstream(P("packs/Sales.qpk")) << "x";
  std::ofstream(P("packs/notes.txt")) << "x";
  TPackFolderTree tree;
  tree.ShowDesktop();
  tree.DisplayAsPackFiles("qpk", QIcon(), QIcon());
  QTreeWidgetItem* folder = tree.FindPath(P("packs"));
  ASSERT_NE(folder, nullptr);
  tree.setCurrentItem(folder);
  // Folders come back with a trailing slash, pack files without one.
  EXPECT_EQ(tree.GetSelectedPath(), P("packs") + "/");
  tree.expandItem(folder);
  QTreeWidgetItem* leaf = nullptr;
  for (int i = 0; i < folder->childCount(); ++i)
    if (folder->child(i)->text(0) == "Sales.qpk") leaf = folder->child(i);
  ASSERT_NE(leaf, nullptr);
  // "inner" and "Sales.qpk" make two; notes.txt is left out for its extension.
  EXPECT_EQ(folder->childCount(), 2) << "the subfolder and the one pack file";
  tree.setCurrentItem(leaf);
  EXPECT_EQ(tree.GetSelectedPath(), P("packs/Sales.qpk"));
  EXPECT_EQ(tree.GetSelectedDirectory(), P("packs") + "/");
}

TEST_F(ExtraControls, Screenshot) {
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  if (!run) GTEST_SKIP() << "runs under Xvfb (extra_controls_screenshots)";
  const fs::path out = fs::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  fs::create_directories(out);
  QWidget window;
  window.resize(560, 420);
  auto* grid = new TQyGrid(&window);
  grid->setGeometry(10, 10, 300, 150);
  grid->setRowCount(4);
  grid->setColumnCount(3);
  grid->AltFontCol = 1;
  grid->SetAltFontName("DejaVu Serif");
  grid->SetAltFontStyle(QFont::Bold, true);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c)
      grid->setItem(r, c, new QTableWidgetItem(QString("R%1C%2").arg(r).arg(c)));
  auto* selector = new TQyImageSelector(&window);
  selector->move(330, 10);
  for (int i = 0; i < 8; ++i) {
    QImage image(34, 34, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(i * 40, 200, 220));
    selector->ImageList << image;
  }
  selector->Images = {"Red", "Green"};
  selector->Names = {"red", "green"};
  selector->SetImageIndex(7);
  auto* launcher = new TQyVideoLauncher(&window);
  launcher->move(330, 70);
  launcher->Label()->setText("First lesson");
  auto* edit = new TQyRichEdit(&window);
  edit->setGeometry(10, 170, 300, 80);
  edit->setHtml("<b>Report notes:</b>");
  edit->AddString(" appended in the control's font");
  auto* tree = new TPackFolderTree(&window);
  tree->setGeometry(10, 260, 300, 150);
  window.show();
  // Lets the event loop lay out and paint the window before it is grabbed.
  QTest::qWait(300);
  EXPECT_TRUE(window.grab().save(QString::fromStdString((out / "extra_controls.png").string())));
  TQyDirectoryDialog dialog;
  dialog.Directory = QString::fromStdString(Folder());
  dialog.OnShow = [&](TQyDirectoryForm& form) {
    // Waits 300 ms instead of 0 so that the form is painted before the grab; the click then lets
    // Execute() return.
    QTimer::singleShot(300, &form, [&] {
      EXPECT_TRUE(
          form.grab().save(QString::fromStdString((out / "directory_dialog.png").string())));
      form.CancelButton->click();
    });
  };
  dialog.Execute();
}

}  // namespace
}  // namespace qy::testing
