// Posts and mails to the servers that test_servers.sh started; Python reads
// what they received.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "lib/net/email.h"
#include "lib/net/internet.h"
#include "lib/tests/test_support.h"

namespace fs = std::filesystem;

namespace qy::testing {
namespace {

// The servers and the tests meet in NET_RUN_DIR: it holds each server's port file, the test
// certificate, and the requests and mails received.
class ServerTest : public FoundationTest {
 protected:
  static std::string Run(const std::string& file) { return std::string(NET_RUN_DIR) + "/" + file; }
  static std::string Port(const char* server) {
    // Trimmed because the port goes straight into a URL or host text, where a line end would spoil
    // it.
    return Trim(ReadFile(Run(std::string(server) + ".port")));
  }
  static std::string HttpUrl(const std::string& page) {
    return "http://127.0.0.1:" + Port("http") + "/" + page;
  }
  static std::string Python(const std::string& script, const std::string& file) {
    const std::string command =
        "/usr/bin/python3 '" LUMI_TEST_SOURCE_DIR "/" + script + "' '" + file + "'";
    std::string output;
    // A failed start leaves the output empty, which the callers' comparisons then report.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[512];
      while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
      ::pclose(pipe);
    }
    return output;
  }
  // Security stays empty, the setting for which email.h requires STARTTLS when a password goes.
  // CaFile names the test certificate, without which the server is not trusted.
  TEmailAccount Account() const {
    TEmailAccount account;
    account.SenderName = "Ventes";
    account.SenderAddress = "ventes@exemple.fr";
    account.SmtpHost = "127.0.0.1:" + Port("smtp");
    account.SmtpUser = "lumi";
    account.Password = "courrier-7";
    account.CaFile = Run("cert.pem");
    return account;
  }
  static int MailCount() {
    int n = 0;
    // Counts the mails alone: the ".env" files with the envelopes lie in the same directory.
    for (const auto& e : fs::directory_iterator(Run("smtp"))) n += e.path().extension() == ".eml";
    return n;
  }
};

TEST_F(ServerTest, InternetPostArrivesAsSent) {
  // The values hold what form encoding must protect: a blank, "&", "+", "%", a second "=" and
  // accents. The empty line must not arrive as a field.
  InternetPost(HttpUrl("form"), {"nom=Jean Dupont", "co=A&B", "", "plus=1+1", "pour=100%",
                                 "égal=a=b", "ville=Orléans"});
  EXPECT_EQ(Python("form_fields.py", Run("http/form.body")),
            "nom\tJean Dupont\nco\tA&B\nplus\t1+1\npour\t100%\négal\ta=b\nville\tOrléans\n");
  EXPECT_NE(
      ReadFile(Run("http/form.headers")).find("Content-Type: application/x-www-form-urlencoded"),
      std::string::npos);
}

TEST_F(ServerTest, AnErrorStatusOrNoAnswerIsAnError) {
  std::string detail;
  EXPECT_EQ(ErrorOf([&] { InternetPost(HttpUrl("fail"), {"a=1"}); }, &detail), 80);
  EXPECT_EQ(detail, "500");
  // The request did reach the server, so the error above comes from the status and not from the
  // connection.
  EXPECT_TRUE(fs::exists(Run("http/fail.body")));
  // A closed port, and a scheme that is not the web's.
  EXPECT_EQ(ErrorOf([&] { InternetPost("http://127.0.0.1:9/x", {"a=1"}); }), 80);
  // Aims at the port of the running HTTP server, so the refusal is due to the scheme and not to a
  // closed port.
  EXPECT_EQ(ErrorOf([&] { InternetPost("ftp://127.0.0.1:" + Port("http") + "/x", {"a=1"}); }), 80);
  // Fails in ParseUrl, before any transfer, hence 6 instead of 80.
  EXPECT_EQ(ErrorOf([&] { InternetPost("127.0.0.1/x", {"a=1"}); }), 6);
}

TEST_F(ServerTest, SendEmailArrivesWithSubjectBodyAndAttachment) {
  // The content holds a zero byte, so its length of 16 is given; without it the string would end
  // after the 9 bytes before the zero.
  std::ofstream(P("Ventes juin.pdf"), std::ios::binary)
      << std::string("%PDF-1.3\n\x00\xff\x10 fin", 16);
  // The directory may already hold mails, so the test counts from what is there.
  const int before = MailCount();
  TEmailMessage message;
  message.Recipients = {"jean@exemple.fr", "mailto:marie@exemple.fr"};
  message.Subject = "Ventes de juin — région Île-de-France";
  message.Body = "Bonjour,\n\nle rapport est joint.\n";
  message.Attachments = {P("Ventes juin.pdf")};
  SendEmail(Account(), message);
  // Stops the test here on failure, since the file names below depend on the new mail being number
  // before + 1.
  ASSERT_EQ(MailCount(), before + 1);
  const std::string n = std::to_string(before + 1);
  // The envelope lists the sender, then one recipient a line, with "mailto:" removed there too.
  EXPECT_EQ(ReadFile(Run("smtp/" + n + ".env")),
            "ventes@exemple.fr\njean@exemple.fr\nmarie@exemple.fr\n");
  // The attachment's digest is computed from the original file, so a single changed byte would
  // show.
  EXPECT_EQ(Python("mail_parts.py", Run("smtp/" + n + ".eml")),
            "To\tjean@exemple.fr, marie@exemple.fr\n"
            "Subject\tVentes de juin — région Île-de-France\n"
            "Body\tBonjour,||le rapport est joint.|\n"
            "Attachment\tVentes juin.pdf\t" +
                Trim(Python("md5.py", P("Ventes juin.pdf")), kBlanksAndControls) + "\n");
}

TEST_F(ServerTest, AWrongPasswordOrAnUntrustedServerSendsNothing) {
  const int before = MailCount();
  TEmailMessage message;
  message.Recipients = {"jean@exemple.fr"};
  message.Subject = "x";
  TEmailAccount account = Account();
  account.Password = "faux";
  EXPECT_EQ(ErrorOf([&] { SendEmail(account, message); }), 87);
  // Without the test authority the certificate is not trusted: the password
  // does not go.
  account = Account();
  // The account was just rebuilt with the right password, so the missing authority is the one
  // difference from a working send.
  account.CaFile.clear();
  EXPECT_EQ(ErrorOf([&] { SendEmail(account, message); }), 87);
  // Checked after both attempts: neither may leave a mail behind.
  EXPECT_EQ(MailCount(), before);
}

}  // namespace
}  // namespace qy::testing
