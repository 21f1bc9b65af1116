/*
 * Runs a TQuillory component from start to finish in a scratch folder and checks what each run
 * leaves behind: files, shown names, mails, error numbers and the component's own state. The
 * fixture writes a small report file and puts recorders in place of the file opener and the mail
 * transport, so the tests read shown_ and mails_ instead of opening or sending anything. A test
 * fills ChannelParams or PublishParams, then calls RunReport, Publish or
 * SendOrPublishExportedFiles. Mute mode belongs to the shared CurrentRun() and not to the fixture,
 * so it has to be set and put back around every test. The written files are checked with outside
 * tools such as qpdf, pdfinfo and unzip.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "lib/files.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "lib/worklog.h"
#include "output/pdf/tests/tool_runner.h"
#include "platform/scripted_ui_service.h"
#include "platform/text.h"
#include "report/run/masked_options.h"
#include "report/run/quillory.h"
#include "report/run/tests/export_test_report.h"

namespace qy {
namespace {

namespace fs = std::filesystem;
using testing::RunTool;
using testing::ScratchDir;

// There is no DATA section, so the report needs no database. The text ends inside the Detail
// block, which lets a test append further block properties. The title is expected again as the
// PDF's title and as the default mail subject.
const char kSalesReportFile[] =
    "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=EN\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
    "\tDefaultLanguage=EN\r\n\tTitle=EN, \"Sales by region\"\r\n\tPaperSize=A4\r\n"
    "\tLeftMargin=1\r\n\tRightMargin=1\r\n\tTopMargin=1\r\n\tBottomMargin=1\r\n"
    "\tFont=Arial, 10, Black\r\n\tPen=Black, Solid\r\n\tBrush=White, Clear\r\n"
    "REPORT\r\n\tBlock=Detail\r\n\t\tWidth=19\r\n\t\tHeight=0.5\r\n";

// One call of the mail transport; attachments is a single string with one path per line.
struct Mail {
  std::string recipients, subject, attachments, body;
};

// dir_ is declared before report_, so the component is destroyed while its folder still exists.
class ReportRuns : public ::testing::Test {
 protected:
  ReportRuns() {
    CurrentRun().qyMuteMode = true;
    std::ofstream(dir_.File("Sales.qnd"), std::ios::binary) << kSalesReportFile;
    report_.SetReportName("Sales.qnd");
    report_.ReportDir = dir_.Path().string();
    report_.SetChannel(chPDF);
    report_.FileOpener = [this](const std::string& name) { shown_.push_back(name); };
    report_.MailTransport = [this](const std::string& r, const std::string& s, const std::string& a,
                                   const std::string& b) {
      mails_.push_back({r, s, a, b});
      // The attachments are still there when the transport takes them.
      std::istringstream lines(a);
      // This has to be checked inside the transport, because Publish has removed the run's folder
      // by the time it returns. getline yields no extra empty line for a closing newline.
      for (std::string line; std::getline(lines, line);) EXPECT_TRUE(fs::exists(line)) << line;
    };
  }
  ~ReportRuns() override { CurrentRun().qyMuteMode = false; }
  // Gives the number of the ECorvalenError that ended the run, or 0 when it finished. Another
  // exception type is not caught here and fails the test, which is how a leaked std::bad_alloc
  // would show.
  int RunError() {
    try {
      report_.RunReport();
    } catch (const ECorvalenError& e) {
      EXPECT_FALSE(report_.Running());
      return e.Number();
    }
    return 0;
  }

  ScratchDir dir_;
  TQuillory report_{nullptr};
  std::vector<std::string> shown_;
  std::vector<Mail> mails_;
};

TEST_F(ReportRuns, APdfRunWritesBesideTheReportAndDisplaysAsAsked) {
  // An empty value counts as no.
  const std::pair<std::string, bool> cases[] = {
      {"Yes", true}, {"1", true}, {"No", false}, {"", false}};
  for (const auto& [display, shows] : cases) {
    shown_.clear();
    report_.ChannelParams = {"Display=" + display};
    report_.RunReport();
    EXPECT_FALSE(report_.Running());
    EXPECT_EQ(report_.Channel(), chPDF);
    // Comparing the whole list also shows that repeated runs replace it: after the fourth run it
    // still holds one name.
    ASSERT_EQ(report_.ExportedFiles, std::vector<std::string>{dir_.File("Sales.pdf")});
    EXPECT_EQ(shown_.size(), shows ? 1u : 0u) << display;
  }
  EXPECT_EQ(RunTool({"qpdf", "--check", dir_.File("Sales.pdf")}).exitCode, 0);
  const auto info = RunTool({"pdfinfo", dir_.File("Sales.pdf")});
  EXPECT_NE(info.output.find("Title:           Sales by region"), std::string::npos) << info.output;
}

TEST_F(ReportRuns, PromptAsksBeforeShowing) {
  CurrentRun().qyMuteMode = false;
  auto service = std::make_unique<ScriptedUIService>();
  // The reference is taken before the move, which leaves service null.
  ScriptedUIService& ui = *service;
  SetUIService(std::move(service));
  report_.WantProgressMessages = false;
  report_.ChannelParams = {"Display=prompt"};
  // One answer per run, in order: the No leaves shown_ empty, the Yes adds the single name
  // expected below.
  ui.buttons = {IDNO, IDYES};
  report_.RunReport();
  EXPECT_TRUE(shown_.empty());
  report_.RunReport();
  EXPECT_EQ(shown_, std::vector<std::string>{dir_.File("Sales.pdf")});
  ASSERT_EQ(ui.asked.size(), 2u);
  EXPECT_NE(ui.asked[0].text.find(dir_.File("Sales.pdf")), std::string::npos) << ui.asked[0].text;
  SetUIService(nullptr);
}

TEST_F(ReportRuns, ThePrintQueueLaysTheBlocksOnThePdfPages) {
  std::string report = kSalesReportFile;
  // Two tabs put these lines at the level of the block's Width and Height, so they belong to the
  // Detail block.
  report += "\t\tBorder=2\r\n\t\tBrush=Yellow, Solid\r\n";
  std::ofstream(dir_.File("Sales.qnd"), std::ios::binary) << report;
  report_.RunReport();
  const std::string pdf = dir_.File("Sales.pdf"), plain = dir_.File("plain.pdf");
  ASSERT_EQ(RunTool({"qpdf", "--check", pdf}).exitCode, 0);
  // The QDF form has uncompressed streams, so the drawing operators can be found by a plain text
  // search.
  ASSERT_EQ(RunTool({"qpdf", "--qdf", "--object-streams=disable", pdf, plain}).exitCode, 0);
  std::ifstream in(plain, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  // The detail block's yellow background and its border.
  EXPECT_NE(content.str().find("1 1 0 rg"), std::string::npos);
  EXPECT_NE(content.str().find(" re"), std::string::npos);
  // The exit code is not looked at: the picture of page 1 has no part in the test's result.
  RunTool({"pdftoppm", "-png", "-r", "40", "-f", "1", "-l", "1", pdf,
           LUMI_TEST_BINARY_DIR "/report_run_page"});
}

// With Zip=1 the exported list names the archive instead of the PDF, and the opener is not called
// even though Display=Yes.
TEST_F(ReportRuns, AZippedExportIsOnlyAnnounced) {
  report_.ChannelParams = {"Zip=1", "Display=Yes"};
  report_.RunReport();
  ASSERT_EQ(report_.ExportedFiles, std::vector<std::string>{dir_.File("Sales.zip")});
  EXPECT_TRUE(shown_.empty());
  const auto test = RunTool({"unzip", "-t", dir_.File("Sales.zip")});
  EXPECT_EQ(test.exitCode, 0) << test.output;
  EXPECT_NE(test.output.find("Sales.pdf"), std::string::npos) << test.output;
}

TEST_F(ReportRuns, EachPublishingRunHasItsOwnFolderAndDeletesOnlyThat) {
  // This file lies directly in the shared temporary folder; the scratch folder's name at its end
  // keeps tests with different scratch folders apart.
  const std::string neighbour =
      GetTempDir() + "lumi_publish_neighbour_" + fs::path(dir_.Path()).filename().string();
  std::ofstream(neighbour) << "another program's file";
  // No subject is given, so the mails are expected to carry the report's title.
  report_.PublishParams = {"Recipient=boss@example.org", "Body=Here it is"};
  report_.SetChannel(chText);
  report_.Publish();
  report_.Publish();
  ASSERT_EQ(mails_.size(), 2u);
  EXPECT_EQ(mails_[0].recipients, "boss@example.org");
  EXPECT_EQ(mails_[0].subject, "Sales by region");
  EXPECT_EQ(mails_[0].body, "Here it is");
  const fs::path first = fs::path(Trim(mails_[0].attachments, "\n")),
                 second = fs::path(Trim(mails_[1].attachments, "\n"));
  EXPECT_EQ(first.filename(), "Sales.txt");
  EXPECT_EQ(ValueOf(report_.PublishParams, "DelFile"), second.string())
      << "the run's file, to delete after sending";
  EXPECT_NE(first.parent_path(), second.parent_path()) << "one folder per run";
  EXPECT_NE(WithEndSlash(first.parent_path().string()), GetTempDir()) << "never the shared folder";
  EXPECT_FALSE(fs::exists(first.parent_path()));
  EXPECT_FALSE(fs::exists(second.parent_path()));
  EXPECT_TRUE(fs::exists(neighbour)) << "the shared temporary folder keeps its files";
  fs::remove(neighbour);
  // The channel options the run filled are given back.
  EXPECT_EQ(ValueOf(report_.ChannelParams, "FileName"), "");
  EXPECT_FALSE(report_.Publishing());
}

TEST_F(ReportRuns, DirectHandOverAndBodyFile) {
  // The list is filled by hand: the hand-over works on existing files without a report run before
  // it.
  report_.ExportedFiles = {dir_.File("a.pdf"), dir_.File("b.pdf")};
  for (const auto& f : report_.ExportedFiles) std::ofstream(f) << "x";
  std::ofstream(dir_.File("body.txt")) << "Body from a file";
  report_.PublishParams = {"Direct=1", "Recipient=a@example.org", "Subject=Files",
                           "BodyFileName=" + dir_.File("body.txt")};
  report_.SendOrPublishExportedFiles();
  ASSERT_EQ(mails_.size(), 1u);
  EXPECT_EQ(mails_[0].attachments, dir_.File("a.pdf") + "\n" + dir_.File("b.pdf"));
  EXPECT_EQ(mails_[0].body, "Body from a file");
  // The test passed neither entry; the call itself added both to PublishParams.
  EXPECT_EQ(ValueOf(report_.PublishParams, "zip"), "1");
  EXPECT_EQ(ValueOf(report_.PublishParams, "Report"), "0");
  report_.PublishParams = {"Recipient=a@example.org", "BodyFileName=" + dir_.File("none.txt")};
  try {
    report_.SendOrPublishExportedFiles();
    FAIL() << "no error";
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::CantOpenFile);
  }
  EXPECT_TRUE(fs::exists(dir_.File("a.pdf"))) << "files outside the run's folder stay";
}

TEST_F(ReportRuns, AnAbortedRunShowsAndSendsNothing) {
  report_.OnStart = [this] { report_.Abort(); };
  report_.ChannelParams = {"Display=Yes"};
  report_.PublishParams = {"Recipient=boss@example.org"};
  report_.Publish();
  EXPECT_TRUE(shown_.empty());
  EXPECT_TRUE(mails_.empty());
  EXPECT_TRUE(report_.ExportedFiles.empty());
  EXPECT_TRUE(report_.RunTempDir().empty());
  report_.PublishParams.clear();
  // OnStart still aborts, so this plain run must leave no PDF either.
  report_.PassState = 1;
  report_.RunReport();
  EXPECT_FALSE(fs::exists(dir_.File("Sales.pdf")));
}

TEST_F(ReportRuns, RefusedRunsLeaveTheComponentIdle) {
  // The inner call is refused while the outer run is under way, and that error ends the outer run
  // too.
  report_.OnStart = [this] { report_.RunReport(); };
  EXPECT_EQ(RunError(), Msg::ReportAlreadyRunning);
  report_.OnStart = nullptr;
  report_.SetReportName("");
  EXPECT_EQ(RunError(), Msg::MissingReportName);
  std::ofstream(dir_.File("Slides.rsl")) << "archive";
  report_.SetReportName("Slides.rsl");
  EXPECT_EQ(RunError(), Msg::BadArchiveChannel);
  EXPECT_EQ(report_.CurrentDevice(), &report_.DefaultDevice());
  // Getting the same number again, and not ReportAlreadyRunning, shows that the failed run
  // released the component.
  EXPECT_EQ(RunError(), Msg::BadArchiveChannel) << "a second try runs again";
}

// A run that runs out of memory ends with a numbered failure (1202), the
// component idle and ready for the next run: no std::bad_alloc leaves it.
TEST_F(ReportRuns, RunningOutOfMemoryEndsTheRunWithANumberedFailure) {
  struct GreedyDevice : TReportDevice {
    using TReportDevice::TReportDevice;
    // Throwing directly stands for exhausted memory without using any up.
    void Print() override { throw std::bad_alloc(); }
  };
  report_.ChannelDevice = [](TQuillory& q, TOutputChannel) -> std::unique_ptr<TReportDevice> {
    return std::make_unique<GreedyDevice>(q);
  };
  report_.SetChannel(chPreview);  // a channel whose device a program may give
  EXPECT_EQ(RunError(), Msg::OutOfSystemResources);
  report_.ChannelDevice = nullptr;
  report_.SetChannel(chPDF);
  report_.RunReport();
  EXPECT_EQ(report_.ExportedFiles, std::vector<std::string>{dir_.File("Sales.pdf")});
}

TEST_F(ReportRuns, PasswordsNeverReachTheLog) {
  // Names match whatever their case and surrounding blanks, and everything after the equals sign
  // is replaced. The second blank before ownerpassword is the entry's own, kept after the
  // separator's.
  EXPECT_EQ(
      MaskedOptions({"FileName=a.pdf", "UserPassword=s3cret", " ownerpassword = 0wner", "Zip=1"}),
      "FileName=a.pdf, UserPassword=****,  ownerpassword =****, Zip=1");
  const std::string log = dir_.File("run.log");
  OpenWorkingLog(log);
  report_.ChannelParams = {"UserPassword=s3cret", "OwnerPassword=0wner"};
  report_.RunReport();
  ProcessSetup().qyWorkingLogFileName.clear();
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  // Finding the mask proves the options were logged at all; without it the two absence checks
  // would also pass on an empty log.
  EXPECT_NE(text.str().find("UserPassword=****"), std::string::npos) << text.str();
  EXPECT_EQ(text.str().find("s3cret"), std::string::npos) << text.str();
  EXPECT_EQ(text.str().find("0wner"), std::string::npos) << text.str();
}

}  // namespace
}  // namespace qy
