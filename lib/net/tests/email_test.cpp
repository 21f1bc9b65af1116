/*
 * Checks the composing of mails and the reading of the account settings, without contacting a
 * server. Composed mails are written to a file and read by Python's email package, so the expected
 * text comes from an independent reader rather than from the suite's own code. Refusals are
 * checked through ErrorOf, which gives the number of the raised message and, when asked, its
 * detail.
 */
#include "lib/net/email.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "lib/config.h"
#include "lib/tests/test_support.h"

namespace qy::testing {
namespace {

class EmailTest : public FoundationTest {
 protected:
  // What Python's email package reads in `mail`.
  std::string PythonReads(const std::string& mail) {
    const std::string file = P("mail.eml");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before Python opens it.
    std::ofstream(file, std::ios::binary) << mail;
    const std::string command =
        "/usr/bin/python3 '" LUMI_TEST_SOURCE_DIR "/mail_parts.py' '" + file + "'";
    std::string output;
    // If the pipe cannot be opened the output stays empty, and the comparison in the test fails.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[512];
      while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
      ::pclose(pipe);
    }
    return output;
  }
  TEmailAccount Account() const {
    TEmailAccount account;
    // The accent makes the sender's name a non-ASCII header word.
    account.SenderName = "Ventes Société";
    account.SenderAddress = "ventes@exemple.fr";
    account.SmtpHost = "127.0.0.1";
    return account;
  }
};

TEST_F(EmailTest, ComposedMessagesReadBackWithPythonsEmailPackage) {
  std::ofstream(P("Relevé juin.csv")) << "a;b\r\n1;2\r\n";
  TEmailMessage message;
  // The empty entry must be passed over and "mailto:" removed: two addresses are expected in "To".
  message.Recipients = {"jean@exemple.fr", "mailto:marie@exemple.fr", ""};
  // A line break in the subject would start a header of its own. Each of its two characters is
  // expected back as a blank, which leaves "Bcc:" inside the subject.
  message.Subject = "Relevé de juin\r\nBcc: espion@exemple.fr";
  message.Body = "Bonjour,\nci-joint le relevé.";
  message.Attachments = {P("Relevé juin.csv"), ""};
  const std::string mail = ComposeEmail(Account(), message);
  EXPECT_EQ(mail.find("\r\nBcc:"), std::string::npos);
  // In the reader's output, "|" stands for a line break of the body.
  EXPECT_EQ(PythonReads(mail),
            "To\tjean@exemple.fr, marie@exemple.fr\n"
            "Subject\tRelevé de juin  Bcc: espion@exemple.fr\n"
            "Body\tBonjour,|ci-joint le relevé.\n"
            "Attachment\tRelevé juin.csv\t" +
                std::string("08478e4e71c5e50cfc016b1890ca9552") + "\n");

  // No attachment: one plain part.
  message.Attachments.clear();
  EXPECT_EQ(ComposeEmail(Account(), message).find("multipart"), std::string::npos);
  // An HTML body says so; a type the suite does not write is plain text.
  const std::pair<std::string, std::string> types[] = {{"html", "text/html;"},
                                                       {"enriched", "text/enriched;"},
                                                       {"html\r\nBcc: x@y.fr", "text/plain;"}};
  for (const auto& [type, header] : types) {
    message.BodyType = type;
    const std::string mail = ComposeEmail(Account(), message);
    EXPECT_NE(mail.find("Content-Type: " + header), std::string::npos) << type;
    EXPECT_EQ(mail.find("\r\nBcc:"), std::string::npos) << type;
  }
}

TEST_F(EmailTest, AddressesThatWouldChangeTheConversationAreRefused) {
  // The first closes the bracket and adds an SMTP command, the second puts two addresses into one
  // entry, the third brings its own brackets.
  for (const char* bad : {"jean@exemple.fr>\r\nRCPT TO:<x@y.fr", "a@b.fr, c@d.fr", "<a@b.fr>"}) {
    TEmailMessage message;
    message.Recipients = {bad};
    EXPECT_EQ(ErrorOf([&] { ComposeEmail(Account(), message); }), 87) << bad;
  }
  TEmailMessage message;
  message.Recipients = {"jean@exemple.fr"};
  message.Attachments = {P("absent.pdf")};
  std::string detail;
  // The recipient is valid here, so the 87 comes from the attachment, and the detail names its
  // path.
  EXPECT_EQ(ErrorOf([&] { ComposeEmail(Account(), message); }, &detail), 87);
  EXPECT_EQ(detail, P("absent.pdf"));
}

TEST_F(EmailTest, TheAccountComesFromTheUsersInternetSettings) {
  const std::string ini = P("Lumidesk.ini");
  std::ofstream(ini) << "[Internet]\nSenderName=Ventes\nSenderAddress=ventes@exemple.fr\n"
                        "SmtpHost=smtp.exemple.fr:587\nSmtpUser=\n";
  ProcessSetup().MainConfig = std::make_unique<TConfig>(ini);
  // One stale setting and one foreign name: the empty SmtpUser in the file must remove the first,
  // and the second must stay.
  std::vector<std::string> list = {"SmtpUser=ancien", "Autre=1"};
  GetEmailConfiguration(list);
  // The vectors are compared in order: the kept line first, then the settings that have a value.
  EXPECT_EQ(list, (std::vector<std::string>{"Autre=1", "SenderName=Ventes",
                                            "SenderAddress=ventes@exemple.fr",
                                            "SmtpHost=smtp.exemple.fr:587"}));
  EXPECT_EQ(GetEmailAddress(), "ventes@exemple.fr");
  EXPECT_EQ(EmailAccountFromSettings(list).SmtpHost, "smtp.exemple.fr:587");
}

}  // namespace
}  // namespace qy::testing
