#include "lib/gui/folder_tree.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QListWidget>
#include <QTimer>
#include <filesystem>

#include "lib/gui/collated_items.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

QStringList ChildTexts(const QTreeWidgetItem* node) {
  QStringList texts;
  for (int i = 0; i < node->childCount(); ++i) texts << node->child(i)->text(0);
  return texts;
}

// A home folder of the build tree (one per test) whose desktop holds
//   base/{b, A/A1, C}   empty/
class FolderTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder per test: ctest runs the tests side by side.
    home = fs::path(LUMI_TEST_BINARY_DIR) /
           ("folder_tree_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(home);
    desktop = home / "Desktop";
    fs::create_directories(desktop / "base" / "A" / "A1");
    fs::create_directories(desktop / "base" / "b");
    fs::create_directories(desktop / "base" / "C");
    fs::create_directories(desktop / "empty");
    savedHome = qgetenv("HOME");
    savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QByteArray::fromStdString(home.string()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((home / ".config").string()));
    tree = std::make_unique<TFolderTree>();
    tree->ShowDesktop();
  }
  void TearDown() override {
    tree.reset();
    qputenv("HOME", savedHome);
    qputenv("XDG_CONFIG_HOME", savedConfig);
  }
  // Waits for the tree to read the node again; false when a second passes.
  bool WaitForRebuild(QTreeWidgetItem* node) {
    QEventLoop loop;
    bool rebuilt = false;
    QObject::connect(tree.get(), &TFolderTree::nodeRebuilt, &loop, [&](QTreeWidgetItem* done) {
      if (done != node) return;
      rebuilt = true;
      loop.quit();
    });
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    return rebuilt;
  }
  QTreeWidgetItem* Node(const fs::path& path) {
    QTreeWidgetItem* node = tree->FindPath(path.string());
    return node && tree->GetPath(node) == path.string() ? node : nullptr;
  }

  fs::path home, desktop;
  QByteArray savedHome, savedConfig;
  std::unique_ptr<TFolderTree> tree;
};

TEST_F(FolderTreeTest, TheRootIsTheDesktopWithTheComputerFirstAndFoldersByName) {
  QTreeWidgetItem* root = tree->RootNode();
  EXPECT_EQ(tree->GetPath(root), desktop.string());
  ASSERT_EQ(root->childCount(), 3);
  EXPECT_EQ(root->child(0), tree->ComputerNode());
  EXPECT_EQ(tree->GetPath(tree->ComputerNode()), "");
  EXPECT_EQ(ChildTexts(root).mid(1), (QStringList{"base", "empty"}));

  QTreeWidgetItem* base = Node(desktop / "base");
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->childCount(), 0) << "read on first expansion";
  base->setExpanded(true);
  EXPECT_EQ(ChildTexts(base), (QStringList{"A", "b", "C"})) << "by name, whatever the case";

  // The deepest existing folder of a path that exists only in part.
  tree->SetDirectory((desktop / "base" / "A" / "A1" / "missing" / "deeper").string());
  EXPECT_EQ(tree->GetDirectory(), (desktop / "base" / "A" / "A1").string());
  tree->SetDirectory("");
  EXPECT_EQ(tree->currentItem(), nullptr);

  // Outside the desktop, through the computer's file system root.
  QTreeWidgetItem* tmp = tree->FindPath(fs::temp_directory_path().string());
  ASSERT_NE(tmp, nullptr);
  EXPECT_EQ(tree->GetPath(tmp), fs::temp_directory_path().string());
  EXPECT_EQ(tree->GetPath(tree->ComputerNode()->child(0)), "/");
}

// Folders, sorted lists and trees put an accented letter beside its plain
// one, as the language orders names, not after "z".
TEST_F(FolderTreeTest, NamesSortAsTheLanguageOrdersThem) {
  for (const char* name : {"z\u00e8bre", "\u00c9t\u00e9", "eau"})
    fs::create_directories(desktop / "base" / name);
  QTreeWidgetItem* base = Node(desktop / "base");
  ASSERT_NE(base, nullptr);
  base->setExpanded(true);
  const QStringList sorted = {
      "A", "b", "C", "eau", QString::fromUtf8("\u00c9t\u00e9"), QString::fromUtf8("z\u00e8bre")};
  EXPECT_EQ(ChildTexts(base), sorted);

  QListWidget list;
  list.setSortingEnabled(true);
  QTreeWidget items;
  for (const QString& name : {sorted[5], sorted[1], sorted[4], sorted[0], sorted[3], sorted[2]}) {
    new TCollatedListItem(name, &list);
    new TCollatedTreeItem(&items, {name});
  }
  items.sortItems(0, Qt::AscendingOrder);
  QStringList listed, shown;
  for (int i = 0; i < list.count(); ++i) listed << list.item(i)->text();
  for (int i = 0; i < items.topLevelItemCount(); ++i) shown << items.topLevelItem(i)->text(0);
  EXPECT_EQ(listed, sorted);
  EXPECT_EQ(shown, sorted);
}

TEST_F(FolderTreeTest, AnExpandedFolderIsReadAgainWhenASubfolderIsMadeOrRemoved) {
  QTreeWidgetItem* base = Node(desktop / "base");
  ASSERT_NE(base, nullptr);
  base->setExpanded(true);
  EXPECT_TRUE(tree->IsWatched(base));
  QTreeWidgetItem* a = base->child(0);
  a->setExpanded(true);
  EXPECT_TRUE(tree->IsWatched(a));

  QTreeWidgetItem* empty = Node(desktop / "empty");
  empty->setExpanded(true);
  EXPECT_EQ(empty->childCount(), 0);
  EXPECT_FALSE(empty->isExpanded());
  EXPECT_FALSE(tree->IsWatched(empty)) << "no subfolders, no watch";

  fs::create_directory(desktop / "base" / "Ba");
  ASSERT_TRUE(WaitForRebuild(base));
  EXPECT_TRUE(base->isExpanded()) << "expanded again";
  EXPECT_EQ(ChildTexts(base), (QStringList{"A", "b", "Ba", "C"}));

  // The old child nodes went with their watches; the new "A" is not expanded,
  // so nothing below it is watched.
  QTreeWidgetItem* newA = base->child(0);
  EXPECT_FALSE(newA->isExpanded());
  fs::create_directory(desktop / "base" / "A" / "A2");
  fs::remove(desktop / "base" / "Ba");
  ASSERT_TRUE(WaitForRebuild(base));
  EXPECT_EQ(ChildTexts(base), (QStringList{"A", "b", "C"}));

  // A folder that goes away with its watched node: the parent is read
  // again and nothing acts on the freed node.
  base->child(0)->setExpanded(true);
  fs::remove_all(desktop / "base" / "A");
  ASSERT_TRUE(WaitForRebuild(base));
  EXPECT_EQ(ChildTexts(base), (QStringList{"b", "C"}));
}

TEST_F(FolderTreeTest, AChangeOnTheDesktopKeepsTheComputerNode) {
  fs::create_directory(desktop / "new");
  ASSERT_TRUE(WaitForRebuild(tree->RootNode()));
  EXPECT_EQ(ChildTexts(tree->RootNode()).mid(1), (QStringList{"base", "empty", "new"}));
  EXPECT_EQ(tree->RootNode()->child(0), tree->ComputerNode());
}

}  // namespace
}  // namespace qy
