/*
 * Drives the mail job and its window inside the test process, without a mail ever being delivered.
 * The job tests feed lists to TMailJob directly and check answers, log and files; their settings
 * point to port 9 of the local machine, where no server is expected. The window tests call the
 * message handlers themselves instead of going through the socket, and use the pair's other end to
 * read the end report. Each fixture test has its own temporary folder, which serves as the mail's
 * folder and is deleted afterwards. Tests that start the form stop its timer at once, so no run
 * begins behind their checks.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "lib/files.h"
#include "lib/language.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "platform/fd.h"
#include "platform/scripted_ui_service.h"
#include "programs/mailpost/mailpost_form.h"

namespace qy::mailpost {
namespace {

namespace fs = std::filesystem;

// The flag true marks the list as present. The NUL is appended as a character, so it becomes part
// of the data and ends the text; the last line therefore needs no CR LF of its own.
CopyDataMessage List(std::uint32_t code, const std::string& lines) {
  return {code, true, lines + '\0'};
}

class Mailpost : public ::testing::Test {
 protected:
  void SetUp() override {
    BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
    folder_ = MakeTempDir();
  }
  void TearDown() override {
    DelTree(folder_, false);
    ResetProcessState();
  }
  // Settings of a mail to a server that is not there, in the mail's own
  // folder; `extra` lines come first, so their values are the ones read.
  std::string Settings(const std::string& extra = {}) const {
    // The CR LF after `extra` ends its last line, so callers pass lines without a closing one.
    // With no extra the list starts with an empty line.
    return extra +
           "\r\nSmtpHost=127.0.0.1\r\nSmtpPort=9\r\nSenderAddress=ventes@exemple.fr\r\n"
           "Subject=Ventes\r\nLangLibrary=" LUMI_SUITE_DIR "/lang/fr/qylang.so\r\nMailFolder=" +
           folder_ + "\r\n";
  }
  // The name is joined straight to folder_, which has to end in a slash for the file to land
  // inside it. The stream is a temporary, closed at the end of its statement, so the content is on
  // disk when the path is returned.
  std::string File(const std::string& name, const std::string& content) const {
    std::ofstream(folder_ + name) << content;
    return folder_ + name;
  }
  std::string folder_;
};

// The cases sit on the rounding and on the change of unit: 1536 bytes are 1.5 kilobytes and show
// as 2; 1048576 are exactly 1024 and stay in kilobytes; 1049600 are 1025 and become 1 megabyte;
// 2000000000 are 1907.3 megabytes and show as 1907.
TEST_F(Mailpost, ByteCounts) {
  const std::string ko = " " + LangStr(Msg::KilobytesShort);
  const std::string mo = " " + LangStr(Msg::MegabytesShort);
  const struct {
    std::int64_t bytes;
    std::string text;
  } cases[] = {{0, "0" + ko},
               {1536, "2" + ko},
               {1048576, "1024" + ko},
               {1049600, "1" + mo},
               {2000000000, "1907" + mo}};
  for (const auto& c : cases) EXPECT_EQ(FormatByteCount(c.bytes), c.text) << c.bytes;
}

// A refused list changes nothing of what came before it.
TEST_F(Mailpost, ListsAreCheckedBeforeTheyAreTaken) {
  TMailJob job;
  job.SuiteFolder = LUMI_SUITE_DIR;
  // The empty SmtpPort comes ahead of the 9 in the common settings. Port 25 below thus shows both
  // that the first line counts and that an empty value is no error.
  ASSERT_EQ(job.ApplyList(List(0, Settings("SmtpPort="))), 0);
  EXPECT_EQ(job.Port(), 25);  // an empty port keeps the default
  EXPECT_EQ(job.Account().SenderAddress, "ventes@exemple.fr");
  ASSERT_EQ(job.ApplyList(List(1, "jean@exemple.fr\r\nmarie@exemple.fr")), 0);
  EXPECT_EQ(job.Recipients(), (std::vector<std::string>{"jean@exemple.fr", "marie@exemple.fr"}));
  EXPECT_EQ(job.ApplyList(List(4, "x")), -1);
  const std::string bad[] = {"SmtpPort=abc",
                             "BodySubtype=html",
                             "DelFile=../x.pdf",
                             "DelFile=/etc/passwd",
                             "CompressFileName=a/b",
                             "MailFolder=/etc",
                             "LangLibrary=/elsewhere/xx/qylang.so"};
  // Each list is a good one but for its first line, so the -8 comes from that line. The refused
  // lists also carry SmtpPort=9 further down, and a port still at 25 shows that no part of them
  // was applied.
  for (const std::string& line : bad) {
    EXPECT_EQ(job.ApplyList(List(0, Settings(line))), -8) << line;
    EXPECT_EQ(job.Setting("Subject"), "Ventes") << line;
    EXPECT_EQ(job.Port(), 25) << line;
  }
  // An absent list empties the one it names.
  EXPECT_EQ(job.ApplyList({1, false, {}}), 0);
  EXPECT_TRUE(job.Recipients().empty());
}

// Attachments that cannot go into the archive stop the mail before any
// connection (-6328); a server that is not there is -1085. Both are logged.
TEST_F(Mailpost, FailuresBeforeAndAtTheConnection) {
  const std::string log = folder_ + "work.log";
  const std::string attachment = File("a.pdf", "%PDF");
  // One missing file out of two fails the whole archive. With the file present the run gets as far
  // as the connection. The last case has no Compress setting, and a missing attachment still gives
  // the same report.
  struct Case {
    std::string settings, attachments;
    std::int64_t report;
  } cases[] = {
      {"Compress=1\r\nCompressFileName=Ventes", attachment + "\r\n" + folder_ + "absent.pdf",
       -Msg::CompressionFailed},
      {"Compress=1\r\nCompressFileName=Ventes", attachment, -Msg::SmtpConnectionFailed},
      {"", folder_ + "absent.pdf", -Msg::CompressionFailed},
  };
  for (const Case& c : cases) {
    TMailJob job;
    job.SuiteFolder = LUMI_SUITE_DIR;
    ASSERT_EQ(job.ApplyList(List(0, Settings(c.settings + "\r\nWorkingLog=" + log))), 0);
    ASSERT_EQ(job.ApplyList(List(1, "jean@exemple.fr")), 0);
    ASSERT_EQ(job.ApplyList(List(3, c.attachments)), 0);
    std::vector<std::string> events;
    // Action and Progress are empty functions, so Run has to check a callback before calling it:
    // an empty std::function throws when called.
    EXPECT_EQ(job.Run({[&](const std::string& l) { events.push_back(l); }, {}, {}}), c.report)
        << c.attachments;
    ASSERT_FALSE(events.empty());
    // The failure is the last event line and starts with the five asterisks.
    EXPECT_EQ(events.back().rfind("***** ", 0), 0u) << events.back();
  }
  // The three jobs share one log. The connection message of the second is looked for after the
  // third has run, so a job that overwrote the log instead of adding to it would fail here.
  const std::string text = ReadWholeFile(log).value_or("");
  EXPECT_NE(text.find(MakeMsg(Msg::CompressionFailed, "", "", false)), std::string::npos) << text;
  EXPECT_NE(text.find(MakeMsg(Msg::SmtpConnectionFailed, "", "", false)), std::string::npos)
      << text;
  // The archive made for the mail that could not connect is gone with it.
  EXPECT_FALSE(fs::exists(folder_ + "Ventes.zip"));
}

// An archive of the same name already there: the next free number.
TEST_F(Mailpost, ArchiveTakesTheFirstFreeName) {
  // Ventes.zip and Ventes1.zip are taken, which leaves Ventes2.zip as the first free name.
  File("Ventes.zip", "x");
  File("Ventes1.zip", "x");
  const std::string attachment = File("a.pdf", "%PDF");
  std::string archive;
  {
    // The inner block ends the job's life: its destructor deletes the files, so the checks after
    // the block depend on it.
    TMailJob job;
    job.SuiteFolder = LUMI_SUITE_DIR;
    // DelFile takes a bare name, looked up in the mail's folder, where a.pdf lies.
    ASSERT_EQ(
        job.ApplyList(List(0, Settings("Compress=1\r\nCompressFileName=Ventes\r\nDelFile=a.pdf"))),
        0);
    ASSERT_EQ(job.ApplyList(List(3, attachment)), 0);
    // No callback is given and the result does not matter: the connection fails, but the archive
    // is made before it and stays until the job is destroyed.
    job.Run({});
    archive = job.ArchivePath();
    EXPECT_EQ(archive, folder_ + "Ventes2.zip");
    EXPECT_TRUE(fs::exists(archive));
  }
  // Gone when the program ends, with the file it was told to delete.
  EXPECT_FALSE(fs::exists(archive));
  EXPECT_FALSE(fs::exists(attachment));
  // Files that were there before the job are not touched, although their names follow the same
  // pattern.
  EXPECT_TRUE(fs::exists(folder_ + "Ventes1.zip"));
}

// ends_[0] plays the client, ends_[1] is handed to the form.
class MailpostForm : public Mailpost {
 protected:
  void SetUp() override {
    Mailpost::SetUp();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_), 0);
  }
  // Closes the client's end alone. The form owns the other and closes it in its destructor; a
  // second close could hit a descriptor opened since.
  void TearDown() override {
    ::close(ends_[0]);
    Mailpost::TearDown();
  }
  int ends_[2] = {-1, -1};
};

// The first start comes before SetClient and must leave page and timer untouched; the same call is
// accepted afterwards.
TEST_F(MailpostForm, StartsOnlyForAKnownClientAndShowsDetailsOnDemand) {
  TMailpostForm form(ends_[1]);
  form.Job().SuiteFolder = LUMI_SUITE_DIR;
  EXPECT_EQ(form.height(), kHeightWithoutDetails);
  EXPECT_EQ(form.nbPages->currentIndex(), 0);
  EXPECT_EQ(form.WMStartSending(), 0);
  EXPECT_FALSE(form.tmStart->isActive());
  EXPECT_EQ(form.WMSetClient(), 1);
  EXPECT_EQ(form.WMCopyData(List(0, Settings())), 0);
  EXPECT_EQ(form.windowTitle().toStdString(), LangStr(Msg::EmailServer));
  EXPECT_EQ(form.WMStartSending(), 1);
  form.tmStart->stop();  // the run itself is not this test's
  EXPECT_EQ(form.nbPages->currentIndex(), 1);
  EXPECT_EQ(form.btDetails->text().toStdString(), LangStr(Msg::DetailsShow));
  QTest::mouseClick(form.btDetails, Qt::LeftButton);
  EXPECT_EQ(form.height(), kHeightWithDetails);
  EXPECT_EQ(form.btDetails->text().toStdString(), LangStr(Msg::DetailsHide));
  QTest::mouseClick(form.btDetails, Qt::LeftButton);
  EXPECT_EQ(form.height(), kHeightWithoutDetails);
  EXPECT_EQ(form.btDetails->text().toStdString(), LangStr(Msg::DetailsShow));
}

// Cancel asks first: "no" leaves the window as it was, "yes" closes it,
// and the client told to expect a mail hears of its failure.
TEST_F(MailpostForm, CancelAsksFirst) {
  // SetUIService takes ownership, so the plain pointer is kept to read the questions asked and
  // must not be deleted here.
  auto* ui = new ScriptedUIService;
  SetUIService(std::unique_ptr<UIService>(ui));
  // Mute mode is for runs where nobody can answer a box; it is off here so that the question
  // reaches the scripted service.
  CurrentRun().qyMuteMode = false;
  // One answer for each click, in this order: the first cancel is declined, the second confirmed.
  ui->buttons = {IDNO, IDYES};
  {
    // The form has to be gone before the report is read. The run never starts, so the report comes
    // from the destructor.
    TMailpostForm form(ends_[1]);
    form.Job().SuiteFolder = LUMI_SUITE_DIR;
    form.WMSetClient();
    form.WMCopyData(List(0, Settings()));
    form.WMStartSending();
    form.tmStart->stop();  // cancelled before the run
    QTest::mouseClick(form.btCancel, Qt::LeftButton);
    ASSERT_EQ(ui->asked.size(), 1u);
    EXPECT_NE(ui->asked[0].text.find(LangStr(Msg::CancelPublication).substr(0, 10)),
              std::string::npos)
        << ui->asked[0].text;
    EXPECT_TRUE(form.isVisible());
    QTest::mouseClick(form.btCancel, Qt::LeftButton);
    EXPECT_EQ(ui->asked.size(), 2u);
    EXPECT_FALSE(form.isVisible());
  }
  // The form's end is closed by now, but what it wrote still waits in the socket's buffer.
  const auto report = ReadCopyDataOn(ends_[0], 1000);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->code, kEndOfMail);
  // The data is compared with its closing NUL, added as a character because a string literal would
  // lose it.
  EXPECT_EQ(report->data, "-" + std::to_string(Msg::MailSendFailed) + '\0');
}

// Both pages as drawn, for a person to look at (screenshots/).
TEST(MailpostScreen, BothPagesAsDrawn) {
  BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
  // With -1 there is no socket: no message can come in and no report goes out.
  TMailpostForm form(-1);
  form.Job().SuiteFolder = LUMI_SUITE_DIR;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  fs::create_directories(MAILPOST_SCREENSHOT_DIR);
  // The platform name is part of the file name, so pictures drawn on different platforms do not
  // overwrite each other.
  const std::string base = std::string(MAILPOST_SCREENSHOT_DIR) + "/mailpost_" +
                           QApplication::platformName().toStdString();
  EXPECT_TRUE(form.grab().save(QString::fromStdString(base + "_banner.png")));
  form.WMSetClient();
  form.WMCopyData(List(0,
                       "ApplicationTitle=Lumidesk\r\nReportTitle=Ventes par région\r\n"
                       "LangLibrary=" LUMI_SUITE_DIR "/lang/fr/qylang.so"));
  form.WMStartSending();
  form.tmStart->stop();
  form.LogEvent(LangStr(Msg::ConnectionEstablished));
  form.LogEvent(LangStr(Msg::TransmissionUnderWay));
  // Stands for a mail half sent: 512 of 1024 kilobytes, since 1048576 bytes are not yet past the
  // limit for megabytes.
  form.paBytesSent->setText(QString::fromStdString(FormatByteCount(524288)));
  form.paBytesToSend->setText(QString::fromStdString(FormatByteCount(1048576)));
  form.btDetailsClick();
  // Lets the event loop handle the new window height before the picture is taken.
  QTest::qWait(50);
  EXPECT_TRUE(form.grab().save(QString::fromStdString(base + "_email.png")));
  ResetProcessState();
}

}  // namespace
}  // namespace qy::mailpost
