// The what-is-this help mode on real widgets, offscreen: the next left click
// after the mode starts opens the clicked window's help page 100 ms later,
// gives a group box of its own context a help balloon, passes a panel
// without a context to its parent, and ends the mode whatever it lands on.
#include "env/gui/what_is_this.h"

#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>
#include <QWhatsThis>
#include <filesystem>
#include <fstream>

#include "env/tests/data_test_support.h"
#include "lib/gui/bubble_form.h"

namespace qy {
namespace {

class WhatIsThis : public testing::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    help_ = folder_ / "help";
    std::filesystem::create_directories(help_);
    for (const char* page : {"13800.htm", "13801.htm"})
      std::ofstream(help_ / page) << "<p>Aide</p>";
    env_->Help.HelpFile = help_.string();
    env_->Help.Opener = [this](const std::string& page) {
      opened_.push_back(std::filesystem::path(page).filename().string());
      return true;
    };
    env_->Help.InitHelp();
    form_ = std::make_unique<QDialog>();
    auto* layout = new QVBoxLayout(form_.get());
    panel_ = new QWidget(form_.get());
    edit_ = new QLineEdit(panel_);
    new QVBoxLayout(panel_);
    panel_->layout()->addWidget(edit_);
    box_ = new QGroupBox("Boîte", form_.get());
    new QVBoxLayout(box_);
    layout->addWidget(panel_);
    layout->addWidget(box_);
    InstallContextHelp(form_.get(), 13800);
    form_->resize(300, 200);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }
  void TearDown() override {
    CloseBubble();
    form_.reset();
    DataTest::TearDown();
  }
  // A left click where nothing but the widget itself is.
  static void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, {2, 2}); }

  std::filesystem::path help_;
  std::vector<std::string> opened_;
  std::unique_ptr<QDialog> form_;
  QWidget* panel_ = nullptr;
  QLineEdit* edit_ = nullptr;
  QGroupBox* box_ = nullptr;
};

TEST_F(WhatIsThis, AClickOpensTheWindowsPageOrABalloonForItsOwnContext) {
  // Not in the mode: a click is only a click.
  Click(panel_);
  EXPECT_FALSE(QTest::qWaitFor([this] { return !opened_.empty(); }, 300));

  // The panel has no context: its window's page, 100 ms later.
  StartWhatIsThisMode(form_.get());
  EXPECT_TRUE(env_->WhatIsThisMode);
  EXPECT_EQ(form_->cursor().shape(), Qt::WhatsThisCursor);
  Click(panel_);
  EXPECT_FALSE(env_->WhatIsThisMode);
  EXPECT_NE(form_->cursor().shape(), Qt::WhatsThisCursor);
  EXPECT_TRUE(opened_.empty());  // not at once
  ASSERT_TRUE(QTest::qWaitFor([this] { return !opened_.empty(); }));
  EXPECT_EQ(opened_, std::vector<std::string>{"13800.htm"});

  // A group box of its own: a help balloon beside it, with a link to the window's page.
  SetHelpContext(box_, 13801);
  StartWhatIsThisMode(nullptr);
  Click(box_);
  ASSERT_NE(OpenBubble(), nullptr);
  ASSERT_NE(OpenBubble()->MoreLink(), nullptr);
  OpenBubble()->ClickMoreLink();
  EXPECT_EQ(opened_.back(), "13800.htm");

  // An edit is no container: the mode ends and nothing opens.
  opened_.clear();
  StartWhatIsThisMode(form_.get());
  Click(edit_);
  EXPECT_FALSE(env_->WhatIsThisMode);
  EXPECT_FALSE(QTest::qWaitFor([this] { return !opened_.empty(); }, 300));
  EXPECT_EQ(OpenBubble(), nullptr);
}

TEST_F(WhatIsThis, TheTitleBarsHelpAndShiftF1StartTheEnvironmentsMode) {
  EXPECT_TRUE(form_->windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
  // The title bar's button puts Qt in its own mode, which gives way.
  QWhatsThis::enterWhatsThisMode();
  EXPECT_TRUE(env_->WhatIsThisMode);
  EXPECT_TRUE(QTest::qWaitFor([] { return !QWhatsThis::inWhatsThisMode(); }));
  Click(panel_);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !opened_.empty(); }));
  EXPECT_EQ(opened_.back(), "13800.htm");

  env_->WhatIsThisMode = false;
  form_->activateWindow();
  QTest::keyClick(form_.get(), Qt::Key_F1, Qt::ShiftModifier);
  EXPECT_TRUE(env_->WhatIsThisMode);
}

}  // namespace
}  // namespace qy
