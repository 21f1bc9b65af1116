// The folder page in the wizard's frame, offscreen, over a favourites root
// and its folder bound to the demo's text files.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>

#include "dataengine/engine/data_engine.h"
#include "datatools/gui/folder_page_form.h"
#include "datatools/tests/wizard_fixture.h"
#include "lib/run_context.h"

namespace qy {
namespace {

// Drives the folder page inside the wizard form with simulated mouse clicks and checks what
// reaches the report. The fixture's host supplies the folder list and the form takes ownership of
// the page, while the test keeps a plain pointer to reach its widgets. Init hands the form the
// report, so ReportDir and the data engine can be read back after each click. The second suite
// reuses this setup to save a picture.
class DemoFavorites : public TWizardHost {
 public:
  std::vector<TWizardFolder> FavoriteFolders() const override { return folders; }
  std::vector<TWizardFolder> folders;
};

class FolderPage : public testing::WizardFixture {
 protected:
  void SetUp() override {
    WizardFixture::SetUp();
    // With mute mode off, messages go through ui_, which gives the later check that nothing was
    // asked its meaning.
    CurrentRun().qyMuteMode = false;
    // The last number nests the entries: "Demo" at 1 becomes child(0) of "Favoris" at 0.
    host_.folders = {{"Favoris", (folder_ / "fav").string(), "", 0},
                     {"Demo", folder_.string(), "TextFile:Demo", 1}};
    form_ = std::make_unique<TDlgWizardForm>(host_);
    auto page = std::make_unique<TDlgWizardFolderForm>();
    // Taken before the move, which leaves the unique_ptr null.
    page_ = page.get();
    form_->SetPage(std::move(page));
  }
  void TearDown() override {
    form_.reset();
    WizardFixture::TearDown();
  }
  QPushButton* Button(const char* name) const { return form_->findChild<QPushButton*>(name); }

  DemoFavorites host_;
  // Declared after host_, so it is destroyed first and the host outlives the form built on it.
  std::unique_ptr<TDlgWizardForm> form_;
  TDlgWizardFolderForm* page_ = nullptr;
};

TEST_F(FolderPage, TheRootDisablesTheFolderDatabaseAndNext) {
  // Starts away from folder_, so the later equality proves that the click changed it.
  report_->ReportDir = (folder_ / "elsewhere").string();
  form_->Init(*report_, pgFolder, true);
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  QTreeWidgetItem* root = page_->tvFavorites->topLevelItem(0);
  ASSERT_EQ(page_->tvFavorites->currentItem(), root);
  EXPECT_FALSE(page_->rbFolderDatabase->isEnabled());
  EXPECT_FALSE(Button("btOk")->isEnabled());
  EXPECT_FALSE(Button("btNext")->isEnabled());

  // The folder: its database is the choice; OK validates and binds it.
  const QRect demo = page_->tvFavorites->visualItemRect(root->child(0));
  // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to the
  // tree itself.
  QTest::mouseClick(page_->tvFavorites->viewport(), Qt::LeftButton, {}, demo.center());
  EXPECT_TRUE(page_->rbFolderDatabase->isEnabled());
  EXPECT_TRUE(page_->rbFolderDatabase->isChecked());
  EXPECT_EQ(report_->ReportDir, folder_.string());

  // No data access: the wizard may end here, with a blank document.
  QTest::mouseClick(page_->rbNoDatabase, Qt::LeftButton);
  EXPECT_TRUE(Button("btOk")->isEnabled());
  QTest::mouseClick(page_->rbFolderDatabase, Qt::LeftButton);
  EXPECT_EQ(report_->DataEngine()->DataSourceType, dsTables);
  QTest::mouseClick(Button("btOk"), Qt::LeftButton);
  ASSERT_EQ(form_->result(), QDialog::Accepted);
  ASSERT_NE(report_->DataEngine()->Database, nullptr);
  // The part after the colon in "TextFile:Demo".
  EXPECT_EQ(report_->DataEngine()->Database->Name(), "Demo");
  EXPECT_TRUE(ui_->asked.empty());
}

class FolderPageScreenshot : public FolderPage {};

TEST_F(FolderPageScreenshot, OnTheDemoFolder) {
  // Only presence counts: even an empty value lets the test run.
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  if (!run) GTEST_SKIP() << "runs under Xvfb (wizard_screenshots test)";
  const std::filesystem::path out = std::filesystem::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(out);
  form_->Init(*report_, pgFolder, true);
  form_->setWindowFlags(Qt::FramelessWindowHint);
  // A frameless window at the origin makes the 760 by 460 crop of the whole screen match the form.
  form_->setGeometry(0, 0, 760, 460);
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  page_->rbOtherDatabase->click();
  page_->cbConnector->setCurrentText("TextFile");
  QTest::qWait(200);
  ASSERT_TRUE(form_->screen()
                  ->grabWindow(0)
                  .toImage()
                  .copy(0, 0, 760, 460)
                  .save(QString::fromStdString((out / "wizard_folder_page.png").string())));
}

}  // namespace
}  // namespace qy
