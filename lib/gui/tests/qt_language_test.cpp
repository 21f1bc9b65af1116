// Qt's own texts (standard buttons, the file chooser) speak the language the
// programs bind their language library for.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "lib/gui/qt_ui_service.h"
#include "lib/language.h"
#include "lib/run_context.h"

namespace qy {
namespace {

// A button's text without its accelerator mark.
std::string Plain(QString text) { return text.remove('&').toStdString(); }

// The four captions are stored without their "&" marks. `open` stays empty when the file chooser
// yields no Open button, so comparing it with "Ouvrir" fails cleanly.
struct TStandardTexts {
  std::string yes, no, cancel, open;
};

// The boxes are built anew on each call and are never shown, so the result reflects the language
// in force at that moment. Calling it before and after a bind compares the two languages.
TStandardTexts StandardTexts() {
  TStandardTexts texts;
  QMessageBox box;
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  texts.yes = Plain(box.button(QMessageBox::Yes)->text());
  texts.no = Plain(box.button(QMessageBox::No)->text());
  QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  texts.cancel = Plain(buttons.button(QDialogButtonBox::Cancel)->text());
  QFileDialog chooser;
  // Only Qt's own dialog is made of child widgets. With a native one the `findChild` below would
  // have no button box to read.
  chooser.setOption(QFileDialog::DontUseNativeDialog, true);
  chooser.setAcceptMode(QFileDialog::AcceptOpen);
  if (auto* box = chooser.findChild<QDialogButtonBox*>())
    if (QPushButton* open = box->button(QDialogButtonBox::Open)) texts.open = Plain(open->text());
  return texts;
}

class QtLanguageTest : public ::testing::Test {
 protected:
  void SetUp() override { SetUIService(std::make_unique<QtUIService>()); }
  // gtest runs this after a failed assertion and after a skip in SetUp as well, so a bound
  // language does not leak into the next test.
  void TearDown() override {
    UnbindLanguageLibrary();
    SetUIService(nullptr);
  }
};

TEST_F(QtLanguageTest, StandardButtonsAndFileChooserFollowTheBoundLanguage) {
  const TStandardTexts english = StandardTexts();
  EXPECT_EQ(english.yes, "Yes");
  EXPECT_EQ(english.cancel, "Cancel");

  // The service from SetUp is already installed here, so this checks that binding changes the
  // texts under a running service. The opposite order is tried further down.
  BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
  TStandardTexts french = StandardTexts();
  EXPECT_EQ(french.yes, "Oui");
  EXPECT_EQ(french.no, "Non");
  EXPECT_EQ(french.cancel, "Annuler");
  EXPECT_EQ(french.open, "Ouvrir");

  // A UI service installed once the language is bound speaks it too.
  SetUIService(std::make_unique<QtUIService>());
  french = StandardTexts();
  EXPECT_EQ(french.yes, "Oui");

  UnbindLanguageLibrary();
  // Going back to "Yes" shows that unbinding takes the French texts out again and does not merely
  // stop new lookups.
  EXPECT_EQ(StandardTexts().yes, "Yes");
}

// Under Xvfb with a window manager (qt_texts_screenshots): the UI service's
// own yes/no box and file chooser, on screen, in French.
class QtLanguageScreen : public QtLanguageTest {
 protected:
  // GTEST_SKIP returns from here at once and keeps the test body from running, so without the
  // variable neither the service nor the language is set up.
  void SetUp() override {
    if (!std::getenv("LUMI_SCREENSHOT_RUN"))
      GTEST_SKIP() << "runs under Xvfb (qt_texts_screenshots)";
    QtLanguageTest::SetUp();
    BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
  }
  // Once the modal window is on screen: its picture, then `answer` closes it.
  void WhenShown(const char* name, std::function<void(QWidget*)> answer) {
    // The timer fires only once an event loop runs, and that is the one inside the modal call made
    // afterwards. WhenShown must therefore come before the blocking call. `name` is captured as a
    // bare pointer, so it has to outlive the timer, as a literal does.
    QTimer::singleShot(0, [name, answer] {
      QWidget* window = nullptr;
      // The modal widget may not exist yet when the timer fires. qWaitFor keeps handling events
      // until the pointer is no longer null or the time runs out.
      ASSERT_TRUE(QTest::qWaitFor([&] { return (window = QApplication::activeModalWidget()); }));
      ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
      QTest::qWait(500);
      const std::filesystem::path out =
          std::filesystem::path(std::getenv("LUMI_SCREENSHOT_RUN")) / ".." / "screenshots";
      std::filesystem::create_directories(out);
      const std::string file = (out / name).string() + ".png";
      // `execute` waits for the script to end, so the window is still open while its picture is
      // taken. A script that cannot start gives a negative result and fails the check too.
      EXPECT_EQ(QProcess::execute(
                    LUMI_TESTKIT_DIR "/xvfb.sh",
                    {"shot", std::getenv("LUMI_SCREENSHOT_RUN"), QString::fromStdString(file)}),
                0);
      answer(window);
    });
  }
};

TEST_F(QtLanguageScreen, QuestionBoxAndFileChooserSpeakFrench) {
  WhenShown("question_box", [](QWidget* window) {
    auto* box = qobject_cast<QMessageBox*>(window);
    ASSERT_TRUE(box);
    EXPECT_EQ(Plain(box->button(QMessageBox::Yes)->text()), "Oui");
    QAbstractButton* no = box->button(QMessageBox::No);
    EXPECT_EQ(Plain(no->text()), "Non");
    // The click is what ends the modal box, and it makes the MessageBox call below return IDNO.
    QTest::mouseClick(no, Qt::LeftButton);
  });
  EXPECT_EQ(UI().MessageBox("Voulez-vous intégrer le graphique au document ?", "Quillory",
                            MB_YESNO | MB_ICONQUESTION),
            IDNO);

  WhenShown("file_chooser", [](QWidget* window) {
    auto* chooser = qobject_cast<QFileDialog*>(window);
    ASSERT_TRUE(chooser);
    auto* buttons = chooser->findChild<QDialogButtonBox*>();
    ASSERT_TRUE(buttons);
    EXPECT_EQ(Plain(buttons->button(QDialogButtonBox::Open)->text()), "Ouvrir");
    EXPECT_EQ(Plain(buttons->button(QDialogButtonBox::Cancel)->text()), "Annuler");
    // Rejecting ends the chooser without a choice, which is why SelectFile is expected to return
    // false.
    chooser->reject();
  });
  OpenFileBox open;
  open.caption = "Ouvrir un rapport";
  open.filter = "Rapport Lumidesk 4|*.qnd|Tous les fichiers|*.*";
  open.fileName = LUMI_SUITE_DIR "/";
  EXPECT_FALSE(UI().SelectFile(open));
}

}  // namespace
}  // namespace qy
