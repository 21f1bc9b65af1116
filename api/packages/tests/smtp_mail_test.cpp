// The mail's lists as the publish parameters make them, without a program.
#include "api/packages/smtp_mail.h"

#include <gtest/gtest.h>

#include <fstream>

#include "lib/tests/test_support.h"

namespace qy::testing {
namespace {

// Each test works in the fixture's folder. File puts files there and the tests pass Folder() to
// AssignParams, so a bare name such as a.pdf in a parameter is found beside the output.
class SmtpMailLists : public FoundationTest {
 protected:
  // The stream is a temporary, closed at the end of its statement, so the content is written
  // before the path goes back. A second call with the same name overwrites the file.
  std::string File(const std::string& name, const std::string& content = "x") {
    std::ofstream(P(name)) << content;
    return P(name);
  }
};

// Case and leading dots do not count, so "..htm" and "HTM" both give 4. The empty string, "0" and
// "csv" come out as 0, the same as "txt".
TEST_F(SmtpMailLists, BodyFormats) {
  const struct {
    const char* format;
    int subtype;
  } cases[] = {{"htm", 4}, {"html", 4}, {"HTM", 4}, {".htm", 4}, {"..htm", 4},
               {"rtf", 1}, {"txt", 0},  {"0", 0},   {"", 0},     {"csv", 0}};
  for (const auto& c : cases)
    EXPECT_EQ(TSmtpMail::BodyFormatToSubtype(c.format), c.subtype) << c.format;
  // These formats have no subtype: the call raises, and the detail carries the method's name.
  for (const char* format : {"pdf", ".PDF", "rsl", "exe"}) {
    std::string detail;
    EXPECT_EQ(ErrorOf([&] { TSmtpMail::BodyFormatToSubtype(format); }, &detail), 2) << format;
    EXPECT_EQ(detail, "BodyFormatToSubtype");
  }
}

TEST_F(SmtpMailLists, PublishParametersMakeTheLists) {
  // File returns the paths the lists should hold, though the parameters give only names. The space
  // inside "b b.csv" must survive while the one after the semicolon goes.
  const std::string a = File("a.pdf"), b = File("b b.csv"), out = File("Ventes.2024.pdf");
  File("corps.HTML", "<p>Bonjour</p>\n<p>Fin</p>\n");
  TSmtpMail mail;
  mail.AssignParams({"Recipient=jean@exemple.fr;marie@exemple.fr", "recipient=luc@exemple.fr",
                     "Attachment=a.pdf; b b.csv", "Subject=Ventes", "SmtpPassword=secret",
                     "Report=2", "BodyFileName=corps.HTML", "Confirmation=1"},
                    out, "Titre", Folder());
  // Recipients add up over repeated lines, in order, and the parameter's name is matched without
  // regard to case.
  EXPECT_EQ(mail.Recipients,
            (std::vector<std::string>{"jean@exemple.fr", "marie@exemple.fr", "luc@exemple.fr"}));
  EXPECT_EQ(mail.Attachments, (std::vector<std::string>{out, a, b}));
  EXPECT_EQ(mail.Body, (std::vector<std::string>{"<p>Bonjour</p>", "<p>Fin</p>"}));
  const auto& s = mail.Settings;
  // The body file's extension becomes the format with its dot and capitals kept, and still maps to
  // subtype 4.
  EXPECT_EQ(ValueOf(s, "BodyFormat"), ".HTML");
  EXPECT_EQ(ValueOf(s, "BodySubtype"), "4");
  // The name is cut at the first dot, not the last: Ventes.2024.pdf gives Ventes.
  EXPECT_EQ(ValueOf(s, "CompressFileName"), "Ventes");
  EXPECT_EQ(ValueOf(s, "ReportTitle"), "Titre");
  EXPECT_EQ(ValueOf(s, "Subject"), "Ventes");
  // The password must stay out of the settings.
  EXPECT_EQ(IndexOfName(s, "SmtpPassword"), -1);
  EXPECT_EQ(mail.ConfirmationMessage, Msg::EmailSent);

  // "Body" lines make plain text even beside an HTML body file; the output
  // already first among the attachments is not added twice.
  mail.AssignParams({"Recipient=jean@exemple.fr", "Body=Bonjour", "BodyFileName=corps.HTML",
                     "Report=2", "Attachment=Ventes.2024.pdf;a.pdf"},
                    out, "Titre", Folder());
  // The same object is filled a second time, so these checks also show that nothing is left of the
  // first call: attachment b and the confirmation are gone.
  EXPECT_EQ(ValueOf(mail.Settings, "BodySubtype"), "0");
  EXPECT_EQ(mail.Attachments, (std::vector<std::string>{out, a}));
  EXPECT_EQ(mail.ConfirmationMessage, 0);
}

// "Report": absent, 0 and 2 attach what the run wrote, first; 1 makes the
// output the body; another value leaves it out. A report that is not there
// stops the mail before anything is handed over.
TEST_F(SmtpMailLists, TheRunsOutputGoesWithTheMail) {
  const std::string a = File("a.csv"), out = File("Ventes.txt", "Ligne 1\nLigne 2\n");
  const std::string page2 = File("Ventes 2.txt");
  // `written` lists the files the run wrote. When it is empty the output's own path stands in for
  // it; when it has two pages, both come before a.csv.
  const struct {
    const char* report;
    std::vector<std::string> written, attachments, body;
  } cases[] = {
      {nullptr, {}, {out, a}, {"Bonjour"}},
      {"Report=0", {}, {out, a}, {"Bonjour"}},
      {"Report=2", {}, {out, a}, {"Bonjour"}},
      {"Report=0", {out, page2}, {out, page2, a}, {"Bonjour"}},
      {"Report=1", {}, {a}, {"Ligne 1", "Ligne 2"}},
      {"Report=3", {}, {a}, {"Bonjour"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> params = {"Recipient=jean@exemple.fr", "Body=Bonjour",
                                       "Attachment=a.csv"};
    // A null report leaves the parameter out, which must act like 0.
    if (c.report) params.push_back(c.report);
    TSmtpMail mail;
    mail.AssignParams(params, out, "Titre", Folder(), c.written);
    const std::string what = c.report ? c.report : "no Report";
    EXPECT_EQ(mail.Attachments, c.attachments) << what;
    EXPECT_EQ(mail.Body, c.body) << what;
  }
  for (const char* report : {"Report=0", "Report=2"}) {
    TSmtpMail mail;
    std::string detail;
    EXPECT_EQ(ErrorOf(
                  [&] {
                    mail.AssignParams({"Recipient=jean@exemple.fr", report}, P("parti.pdf"), "",
                                      Folder());
                  },
                  &detail),
              Msg::FileNotFound)
        << report;
    EXPECT_EQ(detail, P("parti.pdf"));
  }
}

TEST_F(SmtpMailLists, BadParametersAreRefused) {
  File("a.pdf");
  // Each row breaks one rule, and the detail must give the offending value: the full path of a
  // missing file, or the whole address. An address with a carriage return or a display name in
  // front is refused.
  const struct {
    std::vector<std::string> params;
    int error;
    std::string detail;
  } cases[] = {
      {{"Subject=x"}, Msg::NoPublishRecipient, ""},
      {{"Recipient=jean@exemple.fr", "Attachment=a.pdf;absent.pdf"},
       Msg::FileNotFound,
       P("absent.pdf")},
      {{"Recipient=jean@exemple.fr", "Attachment=../a.pdf"}, Msg::FileNotFound, P("../a.pdf")},
      {{"Recipient=jean@exemple.fr", "BodyFormat=pdf"}, Msg::InternalError, "BodyFormatToSubtype"},
      {{"Recipient=jean@exemple.fr\rRCPT TO:<x@y>"},
       Msg::EmailNotSent,
       "jean@exemple.fr\rRCPT TO:<x@y>"},
      {{"Recipient=Jean <jean@exemple.fr>"}, Msg::EmailNotSent, "Jean <jean@exemple.fr>"},
  };
  for (const auto& c : cases) {
    TSmtpMail mail;
    std::string detail;
    // The output is empty here, which raises nothing by itself, so each error comes from the row's
    // parameters.
    EXPECT_EQ(ErrorOf([&] { mail.AssignParams(c.params, "", "", Folder()); }, &detail), c.error)
        << c.params.back();
    EXPECT_EQ(detail, c.detail);
  }
}

}  // namespace
}  // namespace qy::testing
