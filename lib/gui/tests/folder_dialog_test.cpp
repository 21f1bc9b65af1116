// The folder chooser's form driven without running it modally: the tree
// shows the starting folder, the edit box and the tree follow each other,
// and OK gives the edit box's text.
#include "lib/gui/folder_dialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <filesystem>
#include <fstream>

#include "lib/gui/folder_tree.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

class FolderDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::path(LUMI_TEST_BINARY_DIR) / "folder_dialog_home";
    fs::remove_all(home_);
    desktop_ = home_ / "Desktop";
    fs::create_directories(desktop_ / "base" / "A");
    fs::create_directories(desktop_ / "base" / "C");
    std::ofstream(desktop_ / "base" / "A" / "notes.txt") << "x";
    savedHome_ = qgetenv("HOME");
    savedConfig_ = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QByteArray::fromStdString(home_.string()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((home_ / ".config").string()));
  }
  void TearDown() override {
    qputenv("HOME", savedHome_);
    qputenv("XDG_CONFIG_HOME", savedConfig_);
    fs::remove_all(home_);
  }
  fs::path home_, desktop_;
  QByteArray savedHome_, savedConfig_;
};

TEST_F(FolderDialogTest, TheTreeAndTheEditBoxFollowEachOther) {
  TQyFolderDialog dialog;
  const std::string a = (desktop_ / "base" / "A").string();
  dialog.SetDirectory(a);
  auto form = dialog.CreateForm();
  EXPECT_EQ(form->windowTitle(), "Folder Selection");
  form->show();
  EXPECT_TRUE(form->Timer().isActive());
  form->DoOnTimer();
  EXPECT_EQ(form->Tree()->GetDirectory(), a);
  EXPECT_EQ(form->Edit()->text().toStdString(), a);
  ASSERT_EQ(form->Files()->count(), 1);
  EXPECT_EQ(form->Files()->item(0)->text(), "notes.txt");

  // A folder typed in: the tree selects it.
  const std::string c = (desktop_ / "base" / "C").string();
  form->Edit()->setText(QString::fromStdString(c));
  EXPECT_EQ(form->Tree()->GetDirectory(), c);
  EXPECT_EQ(form->Files()->count(), 0);
  // Half typed: the tree shows the nearest folder and the typing stays.
  form->Edit()->setText(QString::fromStdString(c + "x"));
  EXPECT_EQ(form->Tree()->GetDirectory(), (desktop_ / "base").string());
  EXPECT_EQ(form->Edit()->text().toStdString(), c + "x");

  // OK takes the edit box's text.
  form->Edit()->setText(QString::fromStdString(c));
  dialog.Accept(*form);
  EXPECT_EQ(dialog.Directory(), c);
  form.reset();
  dialog.SetDirectory(a);  // no form any more: only stored
  EXPECT_EQ(dialog.Directory(), a);
}

}  // namespace
}  // namespace qy
