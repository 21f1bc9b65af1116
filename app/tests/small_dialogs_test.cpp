// The designer's small windows on real widgets: the survey's close query
// and post, the working log's erase and send, the long text editor; under
// Xvfb a screenshot of each window (screenshots/dialog_*.png).
#include "app/small_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "env/tests/data_test_support.h"
#include "lib/gui/ani_pict.h"
#include "lib/msg_names.h"
#include "lib/process_state.h"
#include "lib/worklog.h"
#include "platform/scripted_ui_service.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

class SmallDialogsTest : public testing::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    BindLanguageLibrary(TEST_SUITE, "fr");
    auto ui = std::make_unique<ScriptedUIService>();
    // The raw pointer is taken before the move below, which leaves ui empty; ui_ does not own the
    // service.
    ui_ = ui.get();
    SetUIService(std::move(ui));
    CurrentRun().qyMuteMode = false;
    QApplication::setApplicationName("Quillory");
  }
  void TearDown() override {
    // This setup is shared by the whole process, so a log name left in it would carry over to the
    // next test.
    ProcessSetup().qyWorkingLogFileName.clear();
    DataTest::TearDown();
  }
  // Searches everything asked since the test began, not only the latest text, so a second check
  // for the same number would also pass on the earlier message.
  bool Asked(int number) const {
    // The start of the text: line breaks ("//") are shown otherwise.
    const std::string text = LangStr(std::uint16_t(number)).substr(0, 20);
    for (const auto& a : ui_->asked)
      if (a.text.find(text) != std::string::npos) return true;
    return false;
  }
  ScriptedUIService* ui_ = nullptr;
};

TEST_F(SmallDialogsTest, TheSurveyPostsItsLinesInClickOrder) {
  TDlgMyOpinionForm survey(*env_, "Quillory");
  std::vector<std::string> posted;
  // Capturing the fields here keeps posted empty until the survey has passed its checks, which the
  // tests below rely on.
  survey.Post = [&](const std::string&, const std::vector<std::string>& fields) {
    posted = fields;
  };
  // Nothing answered: 12718, the survey stays.
  survey.btSend->click();
  EXPECT_TRUE(Asked(Msg::OpinionNoAnswer));
  EXPECT_NE(survey.result(), QDialog::Accepted);
  for (const char* name : {"rbLikeProduct1", "rbReliable0", "rbEasyToUse1"})
    survey.findChild<QRadioButton*>(name)->click();
  // A "no" without comment asks for one (12719).
  survey.btSend->click();
  EXPECT_TRUE(Asked(Msg::OpinionCommentWanted));
  EXPECT_TRUE(posted.empty());
  survey.meComment->setPlainText("Crashes on Mondays");
  // The comment now satisfies the "no", so the only thing left to refuse is the address.
  survey.eSender->setText("a@");
  survey.btSend->click();
  EXPECT_TRUE(Asked(Msg::BadEmailAddress));
  EXPECT_TRUE(posted.empty());
  survey.eSender->setText("me@example.org");
  survey.btSend->click();
  EXPECT_EQ(survey.result(), QDialog::Accepted);
  EXPECT_TRUE(Asked(Msg::MessageSent));
  // Eight lines: three fixed ones in front, which begin() + 3 skips, then the sender, three
  // answers in click order and the comment.
  ASSERT_EQ(posted.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(posted.begin() + 3, posted.end()),
            (std::vector<std::string>{"Sender=me@example.org", "LikeProduct=1", "Reliable=0",
                                      "EasyToUse=1", "Comment=Crashes on Mondays"}));
}

TEST_F(SmallDialogsTest, ErasingTheWorkingLogLeavesLogErased) {
  OpenWorkingLog((folder_ / "QuilloryLog.txt").string());
  ASSERT_TRUE(LogActive());
  LogInfo("First run");
  LogInfo("Second run");
  TDlgWorkingLogForm log(*env_);
  const QString before = log.meLog->toPlainText();
  EXPECT_TRUE(before.endsWith("First run\nSecond run")) << before.toStdString();
  // The answer is queued before the click, because click() runs the handler at once and the
  // question is asked inside it.
  ui_->buttons.push_back(IDNO);
  log.btErase->click();
  EXPECT_EQ(log.meLog->toPlainText(), before);
  ui_->buttons.push_back(IDYES);
  log.btErase->click();
  // A new log: its own header lines, then the one entry.
  const QString after = log.meLog->toPlainText();
  EXPECT_TRUE(after.endsWith("\nLog erased")) << after.toStdString();
  // Both old entries contain "run", so its absence shows that neither survived the erasing.
  EXPECT_FALSE(after.contains("run")) << after.toStdString();
  // Sending: the warning asked first, a failing mail gives 11609 with the path.
  std::string attached;
  log.Mail = [&](const std::string&, const std::string&, const std::string& file,
                 const std::string&) {
    // The path is kept before the throw, so both the attachment and the handling of the failed
    // mail can be checked.
    attached = file;
    throw std::runtime_error("no mail");
  };
  ui_->buttons.push_back(IDYES);
  log.btSend->click();
  EXPECT_EQ(attached, Process().qyWorkingLogFileName);
  EXPECT_TRUE(Asked(Msg::WorkingLogSendWarning));
  ASSERT_TRUE(Asked(Msg::WorkingLogSendFailed));
  EXPECT_NE(ui_->asked.back().text.find(attached), std::string::npos);
}

TEST_F(SmallDialogsTest, TheTextEditorSaysChangedOnlyWhenConfirmedAfterAnEdit) {
  // Changed() needs both an edit and OK: confirming untouched text or cancelling after an edit
  // reports false.
  struct Case {
    bool edit;
    bool ok;
    bool changed;
  } cases[] = {{false, true, false}, {true, true, true}, {true, false, false}};
  for (const Case& c : cases) {
    TDlgDisplayTextForm editor("Notes", "one");
    // exec() blocks until the dialog closes, so the edit and the click are queued first and run
    // once its event loop turns.
    QTimer::singleShot(0, &editor, [&] {
      if (c.edit) editor.meText->appendPlainText("two");
      (c.ok ? editor.btOk : editor.btCancel)->click();
    });
    editor.exec();
    EXPECT_EQ(editor.Changed(), c.changed) << c.edit << c.ok;
  }
}

// The banner's animation: its frames decoded from the GIF it is given,
// the band moving from frame to frame; shown, it plays one round and the
// banner is done.
TEST_F(SmallDialogsTest, TheBannerIsDoneOnceItsAnimationPlayedARound) {
  TDlgBannerForm banner(*env_);
  ASSERT_EQ(banner.AniPict1->FrameCount(), 12);
  EXPECT_NE(banner.AniPict1->FrameImage(0), banner.AniPict1->FrameImage(6));
  EXPECT_EQ(banner.AniPict1->FrameImage(0).pixel(0, 0), qRgb(236, 233, 216));
  EXPECT_FALSE(banner.AniPict1->Play());
  bool told = false;
  // Set before show(), since the round starts playing there and its end is to be reported here.
  banner.OnDone = [&told] { told = true; };
  banner.show();
  EXPECT_TRUE(banner.AniPict1->Play());
  // Waits while events are processed, as the animation needs them, and returns as soon as the
  // banner is done; 10 seconds is only the upper limit.
  ASSERT_TRUE(QTest::qWaitFor([&] { return banner.Done(); }, 10000));
  EXPECT_TRUE(told);
  // After the round the animation stands still on step 0 again.
  EXPECT_FALSE(banner.AniPict1->Play());
  EXPECT_EQ(banner.AniPict1->Step(), 0);
}

TEST_F(SmallDialogsTest, ScreenshotsOfTheSmallWindows) {
  // The variable both enables the test and is handed on to xvfb.sh as an argument for each shot.
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  if (!run) GTEST_SKIP() << "runs under Xvfb (small_dialogs_screenshots test)";
  const fs::path out = fs::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  fs::create_directories(out);
  OpenWorkingLog((folder_ / "QuilloryLog.txt").string());
  LogInfo("Create report", true);
  LogInfo("Log erased");
  TDlgBannerForm banner(*env_);
  TDlgAboutForm about(*env_, "Quillory");
  TDlgMyOpinionForm survey(*env_, "Quillory");
  TDlgWorkingLogForm log(*env_);
  const std::pair<QWidget*, const char*> windows[] = {
      {&banner, "banner"}, {&about, "about"}, {&survey, "survey"}, {&log, "working_log"}};
  for (const auto& [window, name] : windows) {
    // Set before show(), because changing window flags hides a window that is already visible.
    // Frameless and at 0,0, each window has its content start in the screen's corner.
    window->setWindowFlag(Qt::FramelessWindowHint);
    window->move(0, 0);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Being exposed does not mean that all painting is finished, so the event loop gets another
    // 200 ms before the shot.
    QTest::qWait(200);
    const std::string shot = (out / (std::string("dialog_") + name + ".png")).string();
    EXPECT_EQ(std::system(
                  ("'" LUMI_TESTKIT_DIR "/xvfb.sh' shot '" + std::string(run) + "' '" + shot + "'")
                      .c_str()),
              0);
    // All windows use the same corner, so this one makes room for the next.
    window->hide();
  }
}

}  // namespace
}  // namespace qy
