// The format-test window on real widgets: placed above a combo box at the
// screen's bottom, the owner told once of a changed format (at close) and
// not at all of an unchanged one, a second test closing the first, a
// control of another kind refused. Under Xvfb it is kept as a screenshot.
#include "viewer/gui/format_test_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <filesystem>

#include "lib/gui/spin_edit.h"
#include "lib/language.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/process_state.h"
#include "lib/run_context.h"

namespace qy {
namespace {

class FormatTestWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    owner_ = std::make_unique<QWidget>();
    combo_ = new QComboBox(owner_.get());
    combo_->setEditable(true);
    combo_->addItems({"#,##0.00", "0"});
    edit_ = new QLineEdit("A", owner_.get());
    auto* layout = new QVBoxLayout(owner_.get());
    layout->addWidget(combo_);
    layout->addWidget(edit_);
    ConnectFormatChange(combo_, [this] { ++comboChanges_; });
    ConnectFormatChange(edit_, [this] { ++editChanges_; });
    owner_->resize(240, 80);
    owner_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(owner_.get()));
  }
  void TearDown() override {
    CloseTestFormat();
    owner_.reset();
  }
  void TypeFormat(const QString& text) {
    combo_->lineEdit()->selectAll();
    QTest::keyClicks(combo_->lineEdit(), text);
  }

  std::unique_ptr<QWidget> owner_;
  QComboBox* combo_ = nullptr;
  QLineEdit* edit_ = nullptr;
  int comboChanges_ = 0, editChanges_ = 0;
};

TEST_F(FormatTestWindow, ChangesReachTheOwnerOnceAtClose) {
  TestFormat(combo_, dtFloat, nullptr);
  ASSERT_TRUE(TestFormatActive());
  TDlgFormatTestForm& window = *TestFormatWindow();
  EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(window.eValue->text(), "12345.6789");
  EXPECT_EQ(window.eResult->text(), QString::fromUtf8("12\u00a0345,68"));  // French grouping
  TypeFormat("0.0");
  EXPECT_EQ(window.eResult->text(), "12345,7");
  window.eValue->setText("oops");
  EXPECT_EQ(window.eResult->text(), "");
  EXPECT_EQ(comboChanges_, 0);  // held while the window is open
  CloseTestFormat();
  EXPECT_FALSE(TestFormatActive());
  EXPECT_EQ(comboChanges_, 1);
  TypeFormat("0");  // the owner's handler is back
  EXPECT_GE(comboChanges_, 2);
}

TEST_F(FormatTestWindow, UnchangedFormatCallsNothingAndASecondTestClosesTheFirst) {
  TestFormat(edit_, dtString, nullptr);
  EXPECT_EQ(TestFormatWindow()->eResult->text(), "CORVALEN LUMIDESK");
  TestFormat(combo_, dtBoolean, nullptr);
  EXPECT_EQ(editChanges_, 0);
  EXPECT_TRUE(TestFormatWindow()->chValue->isVisibleTo(TestFormatWindow()));
  EXPECT_FALSE(TestFormatWindow()->laValue->isVisibleTo(TestFormatWindow()));
  edit_->setText("Aa");  // no window on it: the owner hears it at once
  EXPECT_EQ(editChanges_, 1);
  TypeFormat("Oui;Non");
  TestFormat(edit_, dtString, nullptr);  // the combo's change handed back first
  EXPECT_EQ(comboChanges_, 1);
  auto* label = new QLabel(owner_.get());
  EXPECT_THROW(TestFormat(label, dtString, nullptr), std::exception);
}

// A date-time is tried on a date typed in the period edit: only digits and
// the date and time separators go in.
TEST_F(FormatTestWindow, ADateTypedInThePeriodEditIsFormatted) {
  combo_->setEditText("yyyy-mm-dd");
  TestFormat(combo_, dtDateTime, nullptr);
  TDlgFormatTestForm& window = *TestFormatWindow();
  ASSERT_TRUE(window.eDateValue->isVisibleTo(&window));
  EXPECT_FALSE(window.eValue->isVisibleTo(&window));
  window.eDateValue->selectAll();
  QTest::keyClicks(window.eDateValue, "15/0x3/2024 1a0:30");
  EXPECT_EQ(window.eDateValue->text(), "15/03/2024 10:30");
  EXPECT_EQ(window.eResult->text(), "2024-03-15");
}

TEST_F(FormatTestWindow, OpensAboveAComboAtTheScreensBottom) {
  const QRect screen = owner_->screen()->geometry();
  owner_->move(40, screen.height() - owner_->frameGeometry().height());
  ASSERT_TRUE(QTest::qWaitFor([&] { return owner_->pos().y() > screen.height() / 2; }));
  TestFormat(edit_, dtFloat, nullptr);
  TDlgFormatTestForm& window = *TestFormatWindow();
  const int editTop = edit_->mapToGlobal(QPoint(0, 0)).y();
  EXPECT_LT(window.frameGeometry().bottom(), editTop);
  // High on the screen it opens under the box.
  owner_->move(40, 40);
  ASSERT_TRUE(QTest::qWaitFor([&] { return owner_->pos().y() < screen.height() / 2; }));
  TestFormat(combo_, dtFloat, nullptr);
  EXPECT_GE(TestFormatWindow()->y(), combo_->mapToGlobal(QPoint(0, combo_->height())).y());
}

TEST_F(FormatTestWindow, Screenshot) {
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  if (!run) GTEST_SKIP() << "runs under Xvfb (format_test_screenshot test)";
  BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
  CurrentRun().Language = LanguageTexts(Process().Language);
  owner_->move(20, 20);
  TestFormat(combo_, dtFloat, nullptr);
  TypeFormat("{(0;0)Green;Red;Red}#,##0.00");
  QTest::qWait(300);
  const std::filesystem::path out = std::filesystem::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(out);
  const QImage shot = owner_->screen()->grabWindow(0).toImage().copy(0, 0, 400, 260);
  ASSERT_TRUE(shot.save(QString::fromStdString((out / "format_test.png").string())));
  CloseTestFormat();
  CurrentRun().Language = {};
  UnbindLanguageLibrary();
}

}  // namespace
}  // namespace qy
