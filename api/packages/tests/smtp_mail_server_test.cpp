// Mails handed to the real mailpost, which sends them to the SMTP sink of
// lib/net/tests/test_servers.sh; Python's email package reads what arrived.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

#include "api/packages/smtp_mail.h"
#include "lib/files.h"
#include "lib/language.h"
#include "lib/progress.h"
#include "lib/tests/test_support.h"
#include "lib/worklog.h"
#include "platform/scripted_ui_service.h"
#include "programs/mailpost/mail_job.h"

namespace fs = std::filesystem;

namespace qy::testing {
namespace {

class SmtpMailServer : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    // No display and no platform named: mailpost draws offscreen by itself.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) ::unsetenv(name);
    OpenWorkingLog(P("work.log"));
    runDir_ = MakeTempDir();
    std::ofstream(P("secret")) << "courrier-7\n";
    ::chmod(P("secret").c_str(), 0600);
  }
  void TearDown() override {
    DelTree(runDir_, false);
    FoundationTest::TearDown();
  }
  static std::string Run(const std::string& file) { return std::string(NET_RUN_DIR) + "/" + file; }
  static std::string Port() { return Trim(ReadFile(Run("smtp.port"))); }
  static int MailCount() {
    int n = 0;
    for (const auto& e : fs::directory_iterator(Run("smtp"))) n += e.path().extension() == ".eml";
    return n;
  }
  static std::string Python(const std::string& script, const std::string& file) {
    const std::string command = "/usr/bin/python3 '" + script + "' '" + file + "'";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[512];
      while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
      ::pclose(pipe);
    }
    return output;
  }
  // The publish parameters of a mail to the sink (another port: `port`).
  std::vector<std::string> Params(const std::string& port) const {
    return {"Recipient=jean@exemple.fr;marie@exemple.fr",
            "SmtpHost=127.0.0.1",
            "SmtpPort=" + port,
            "SmtpUser=lumi",
            "SmtpCaFile=" + Run("cert.pem"),
            "SmtpPasswordFile=" + P("secret"),
            "SenderName=Service des ventes",
            "SenderAddress=ventes@exemple.fr",
            "Subject=Ventes de l'été — Île-de-France",
            "Body=Bonjour,",
            "Body=les chiffres sont joints.",
            "Compress=1",
            "Report=2"};
  }
  // Hands the mail over and waits for its end report.
  std::int64_t Mail(const std::vector<std::string>& params, const std::string& output,
                    const std::function<void()>& beforeSend = {}) {
    auto mail = std::make_shared<TSmtpMail>();
    mail->ProgramPath = std::string(LUMI_SUITE_DIR) + "/bin/mailpost";
    std::int64_t report = 0;
    mail->OnEndOfMail = [&](std::int64_t n) { report = n; };
    mail->AssignParams(params, output, "Ventes", runDir_);
    mail->TakeRunTempDir(runDir_);
    if (beforeSend) beforeSend();
    mail->Send();
    mail.reset();
    EXPECT_TRUE(TSmtpMail::WaitForMails(60000));
    return report;
  }
  std::string Output(const std::string& name, const std::string& content) {
    std::ofstream(runDir_ + name, std::ios::binary) << content;
    return runDir_ + name;
  }
  std::string runDir_;
};

TEST_F(SmtpMailServer, OneMailWithAnArchiveOfBothFiles) {
  const std::string pdf = Output("Ventes été.pdf", std::string("%PDF-1.4\n\x00\xff fin", 15));
  const std::string csv = Output("chiffres.csv", "Région;Total\nNord;12\n");
  std::vector<std::string> params = Params(Port());
  params.push_back("Attachment=" + csv);
  params.push_back("DelFile=" + pdf);
  const int before = MailCount();
  EXPECT_GT(Mail(params, pdf), 0);
  ASSERT_EQ(MailCount(), before + 1);
  const std::string n = std::to_string(before + 1);
  EXPECT_EQ(ReadFile(Run("smtp/" + n + ".env")),
            "ventes@exemple.fr\njean@exemple.fr\nmarie@exemple.fr\n");
  EXPECT_EQ(Python(LUMI_TEST_SOURCE_DIR "/mail_archive.py", Run("smtp/" + n + ".eml")),
            "To\tjean@exemple.fr, marie@exemple.fr\n"
            "Subject\tVentes de l'été — Île-de-France\n"
            "Body\tBonjour,|les chiffres sont joints.|\n"
            "Attachment\tVentes été.zip\n"
            "Entry\tVentes été.pdf\t15\n"
            "Entry\tchiffres.csv\t22\n");
  // The run's folder went with the mail; the log has the outcome and no
  // password.
  EXPECT_FALSE(fs::exists(runDir_));
  const std::string log = ReadFile(P("work.log"));
  EXPECT_NE(log.find("sent: "), std::string::npos) << log;
  EXPECT_EQ(log.find("courrier-7"), std::string::npos) << log;
}

// No server: -1085; attachments that cannot be archived: -6328 and nothing
// sent. The output stays for another try.
TEST_F(SmtpMailServer, FailuresAreReportedAndLeaveTheOutput) {
  const std::string pdf = Output("Ventes.pdf", "%PDF");
  const int before = MailCount();
  EXPECT_EQ(Mail(Params("9"), pdf), -Msg::SmtpConnectionFailed);
  EXPECT_TRUE(fs::exists(pdf));
  // An attachment gone by the time the archive is made.
  const std::string gone = Output("parti.csv", "x");
  std::vector<std::string> params = Params(Port());
  params.push_back("Attachment=" + gone);
  EXPECT_EQ(Mail(params, pdf, [&] { fs::remove(gone); }), -Msg::CompressionFailed);
  EXPECT_EQ(MailCount(), before);
  EXPECT_TRUE(fs::exists(pdf));
  const std::string log = ReadFile(P("work.log"));
  EXPECT_NE(log.find("not sent"), std::string::npos) << log;
}

// The publish lines without "Report": the run's output is the attachment,
// and once it is gone the mail does not leave and is logged as not sent.
TEST_F(SmtpMailServer, AMailWithoutItsReportIsNoSuccess) {
  std::vector<std::string> params = Params(Port());
  std::erase(params, "Report=2");
  std::erase(params, "Compress=1");
  const std::string pdf = Output("Ventes.pdf", "%PDF");
  const int before = MailCount();
  EXPECT_EQ(Mail(params, pdf, [&] { fs::remove(pdf); }), -Msg::CompressionFailed);
  EXPECT_EQ(MailCount(), before);
  const std::string log = ReadFile(P("work.log"));
  EXPECT_NE(log.find("\" not sent: "), std::string::npos) << log;
  EXPECT_EQ(log.find("\" sent: "), std::string::npos) << log;
}

// The mails of one process leave one after the other: the second is handed
// over only once the first has reported.
TEST_F(SmtpMailServer, ASecondMailWaitsForTheFirst) {
  std::mutex lock;
  std::vector<std::int64_t> reports;
  const auto send = [&](const std::string& name) {
    auto mail = std::make_shared<TSmtpMail>();
    mail->ProgramPath = std::string(LUMI_SUITE_DIR) + "/bin/mailpost";
    mail->OnEndOfMail = [&](std::int64_t n) {
      std::lock_guard<std::mutex> guard(lock);
      reports.push_back(n);
    };
    mail->AssignParams(Params(Port()), Output(name, "%PDF"), "Ventes", runDir_);
    mail->Send();
  };
  send("premier.pdf");
  send("second.pdf");
  {
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(reports.size(), 1u);
  }
  EXPECT_TRUE(TSmtpMail::WaitForMails(60000));
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_GT(reports[0], 0);
  EXPECT_GT(reports[1], 0);
  const std::string log = ReadFile(P("work.log"));
  const std::size_t firstSent = log.find("sent: ");
  const std::size_t secondHanded = log.rfind("E-mail handed");
  EXPECT_LT(firstSent, secondHanded) << log;
}

// While a mail is still out (its server accepts and never answers), the
// next one waits with progress window 6432; its cancel button ends the
// wait with 21 and hands nothing over.
TEST_F(SmtpMailServer, TheWaitForABusyMailCanBeCancelled) {
  BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
  const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(silent, 4), 0);
  socklen_t size = sizeof address;
  ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &size);
  const std::string port = std::to_string(ntohs(address.sin_port));
  std::int64_t first = 0;
  auto mail = std::make_shared<TSmtpMail>();
  mail->ProgramPath = std::string(LUMI_SUITE_DIR) + "/bin/mailpost";
  mail->OnEndOfMail = [&](std::int64_t n) { first = n; };
  mail->AssignParams(Params(port), Output("lent.pdf", "%PDF"), "Ventes", runDir_);
  mail->Send();
  mail.reset();

  // The user presses the progress window's cancel button as soon as it shows.
  struct TCancellingUI : ScriptedUIService {
    std::string shown;
    void ProcessPendingMessages() override {
      // The window handles its click by processing messages too: once.
      TProgressMessage* progress = FirstProgressMessage();
      if (!progress || !shown.empty()) return;
      shown = progress->MainText();
      progress->btCancelClick();
    }
  };
  auto* ui = new TCancellingUI;
  SetUIService(std::unique_ptr<UIService>(ui));
  CurrentRun().qyMuteMode = false;
  auto second = std::make_shared<TSmtpMail>();
  second->ProgramPath = std::string(LUMI_SUITE_DIR) + "/bin/mailpost";
  second->AssignParams(Params(Port()), Output("second.pdf", "%PDF"), "Ventes", runDir_);
  try {
    second->Send();
    ADD_FAILURE() << "the wait was not cancelled";
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::ProcessAborted);
  }
  EXPECT_NE(ui->shown.find("Le serveur d'Email est occup"), std::string::npos) << ui->shown;
  EXPECT_EQ(ProgressMessageCount(), 0);
  // The silent server goes: the first mail fails and reports.
  ::close(silent);
  EXPECT_TRUE(TSmtpMail::WaitForMails(60000));
  EXPECT_LT(first, 0);
}

// mailpost's event lines of a mail that left: each attachment encoded, the
// server found before the connection is established.
TEST_F(SmtpMailServer, MailpostTellsTheEventsOfItsMail) {
  const auto list = [](std::uint32_t code, const std::string& lines) {
    return CopyDataMessage{code, true, lines + '\0'};
  };
  mailpost::TMailJob job;
  job.SuiteFolder = LUMI_SUITE_DIR;
  const std::string csv = Output("chiffres.csv", "Nord;12\n");
  ASSERT_EQ(job.ApplyList(list(0, "SmtpHost=127.0.0.1\r\nSmtpPort=" + Port() +
                                      "\r\nSmtpUser=lumi\r\nSmtpCaFile=" + Run("cert.pem") +
                                      "\r\nSmtpPasswordFile=" + P("secret") +
                                      "\r\nSenderAddress=ventes@exemple.fr\r\nSubject=Ventes"
                                      "\r\nLangLibrary=" LUMI_SUITE_DIR "/lang/fr/qylang.so"
                                      "\r\nMailFolder=" +
                                      runDir_ + "\r\n")),
            0);
  ASSERT_EQ(job.ApplyList(list(1, "jean@exemple.fr")), 0);
  ASSERT_EQ(job.ApplyList(list(2, "Bonjour,")), 0);
  ASSERT_EQ(job.ApplyList(list(3, csv)), 0);
  std::vector<std::string> events;
  EXPECT_GT(job.Run({[&](const std::string& line) { events.push_back(line); }, {}, {}}), 0);
  const auto at = [&](const std::string& line) {
    return std::find(events.begin(), events.end(), line) - events.begin();
  };
  const auto encoding = at(LangStr(Msg::EncodingEvent) + " chiffres.csv");
  const auto found = at(LangStr(Msg::ServerFound));
  const auto connected = at(LangStr(Msg::ConnectionEstablished));
  const auto n = std::ptrdiff_t(events.size());
  EXPECT_LT(encoding, n);
  EXPECT_LT(found, connected);
  EXPECT_LT(connected, n);
  EXPECT_EQ(LangStr(Msg::ServerFound), "Le serveur a été trouvé.");
}

}  // namespace
}  // namespace qy::testing
