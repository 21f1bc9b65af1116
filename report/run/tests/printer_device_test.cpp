/*
 * Runs a printer device against a fake print system and checks which jobs and how many PDF pages
 * reach it. The fixture wires the report, the device and a page-producing callback together. A
 * test adjusts the report or document, calls Print, then reads the recorded jobs. Tests of the
 * progress window also install a scripted UI through a run context, which has to be in scope
 * before Print.
 */
#include "report/run/devices/printer_device.h"

#include <gtest/gtest.h>

#include "lib/lang_string.h"
#include "lib/language.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/progress.h"
#include "lib/run_context.h"
#include "output/printer/graphic_printer.h"
#include "output/printer/tests/fake_print_system.h"
#include "platform/scripted_ui_service.h"
#include "report/model/document.h"
#include "report/run/tests/export_test_report.h"

namespace qy {
namespace {

using testing::ExportReport;
using testing::FakePrintSystem;
using testing::Option;
using testing::PdfPageCount;
using testing::QueueDevice;

// Every progress line shown, in order.
class RecordingProgressView : public ScriptedProgressView {
 public:
  // The vector is held by reference and belongs to the UI that created the view, so that UI must
  // outlive it.
  RecordingProgressView(ScriptedProgressState* state, std::vector<std::string>& shown)
      : ScriptedProgressView(state), shown_(shown) {}
  void SetLabel(const std::string& t) override {
    // The base call comes first so the scripted state is updated as well as the list.
    ScriptedProgressView::SetLabel(t);
    shown_.push_back(t);
  }

 private:
  std::vector<std::string>& shown_;
};

// One list serves all the views it creates, so captions from successive progress windows stay in a
// single sequence.
class RecordingUI : public ScriptedUIService {
 public:
  std::vector<std::string> shown;
  std::unique_ptr<ProgressView> CreateProgressView() override {
    progress.emplace_back();
    return std::make_unique<RecordingProgressView>(&progress.back(), shown);
  }
};

class PrinterRun : public ::testing::Test {
 protected:
  PrinterRun() {
    report_.SetChannel(chPrinter);
    report_.SetReportName("Invoice.qnd");
    report_.WantProgressMessages = false;
    device_ = std::make_unique<QueueDevice<TPrinterDevice>>(report_, &system_);
    holder_ = std::make_unique<ExportReport>(*device_, report_);
    // The callback captures the fixture, so pages_ and failAt_ are read when Print runs and a test
    // can change them after construction.
    device_->Pages = [this](QueueDevice<TPrinterDevice>& d) {
      // As the queue does, the pages stop after the range's end.
      const std::int32_t end = d.Report().EndPage();
      // An end of 0 means no upper limit. With five pages and an end of 4, the loop stops after
      // page 4, unless PassState is 0, when it goes on to page 5. It starts at 1 whatever the
      // start page is, leaving the device to skip the earlier pages.
      for (int page = 1; page <= pages_ && (end == 0 || page <= end || d.Report().PassState == 0);
           ++page) {
        d.StartPage();
        // The error comes after StartPage, so the run fails with a page already begun.
        if (page == failAt_) RaiseError(Msg::InternalError, "page " + std::to_string(page));
        if (d.PrintEnabled) d.Canvas->TextOut(100, 100, "Page " + std::to_string(page));
      }
    };
  }
  TDocument& Document() { return *device_->ReportDocument(); }
  // The pages the printer received, job after job.
  int PagesPrinted() const {
    int pages = 0;
    for (const auto& job : system_.jobs) pages += PdfPageCount(job.pdf);
    return pages;
  }

  // Declared before the device, which keeps its address, so it is destroyed after it.
  FakePrintSystem system_;
  TQuillory report_{nullptr};
  std::unique_ptr<QueueDevice<TPrinterDevice>> device_;
  std::unique_ptr<ExportReport> holder_;
  int pages_ = 5;
  int failAt_ = 0;
};

TEST_F(PrinterRun, CopiesAfterACountingPassShowTheirNumber) {
  BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
  auto service = std::make_unique<RecordingUI>();
  // Moving the unique_ptr does not move the object, so this reference stays valid as long as the
  // run context lives.
  RecordingUI& ui = *service;
  TRunContext run(std::move(service));
  run.Language = LanguageTexts(Process().Language);
  TRunScope scope(run);
  report_.WantProgressMessages = true;
  report_.SetCopies(3);
  device_->PagesRequired = true;
  device_->Print();
  const std::vector<std::string> shown = ui.shown;
  ASSERT_EQ(system_.jobs.size(), 1u);
  // Three copies of five pages make 15, all in one job.
  EXPECT_EQ(PagesPrinted(), 15);
  std::vector<std::string> copies;
  const std::string copy = LangStr(Msg::CopyNumber);
  for (const std::string& caption : shown)
    if (const auto at = caption.find(copy); at != std::string::npos) {
      // Cuts the caption from the copy text to the end of its line. Without a newline the count is
      // huge and substr stops at the end of the string.
      const std::string numbered = caption.substr(at, caption.find('\n', at) - at);
      // Only consecutive repeats are merged, so a number that came back later would still fail the
      // comparison.
      if (copies.empty() || copies.back() != numbered) copies.push_back(numbered);
    }
  EXPECT_EQ(copy, "Exemplaire n°");
  EXPECT_EQ(copies, (std::vector<std::string>{copy + " 1", copy + " 2", copy + " 3"}));
  MsgProgressCloseAll();
  ResetProcessState();
}

TEST_F(PrinterRun, AnOddTwoSidedCopyEndsWithABlankBack) {
  Document().Duplex = 2;
  report_.SetCopies(2);
  device_->Print();
  ASSERT_EQ(system_.jobs.size(), 1u);
  // Five pages plus a blank back make six per copy, so two copies give 12.
  EXPECT_EQ(PagesPrinted(), 12);
  EXPECT_EQ(Option(system_.jobs[0].options, "sides"), "two-sided-long-edge");
}

TEST_F(PrinterRun, OnlyThePagesOfTheRangeAndParityAreDrawn) {
  const struct {
    std::int32_t start, end;
    TPageParity parity;
    // With five pages, even gives 2 and 4, odd gives 1, 3 and 5, and odd within 2 to 4 leaves only
    // page 3.
    int printed;
  } cases[] = {{1, 0, paEven, 2}, {1, 0, paOdd, 3}, {2, 4, paAll, 3}, {2, 4, paOdd, 1}};
  for (const auto& c : cases) {
    // PagesPrinted adds up all recorded jobs, so those of the previous case must go first.
    system_.jobs.clear();
    report_.SetStartPage(c.start);
    report_.SetEndPage(c.end);
    report_.PageParity = c.parity;
    device_->Print();
    EXPECT_EQ(PagesPrinted(), c.printed) << c.start << "-" << c.end << " parity " << int(c.parity);
  }
}

TEST_F(PrinterRun, ARangeEndingBeforeItStartsLeavesNoJob) {
  report_.SetStartPage(3);
  report_.SetEndPage(2);
  device_->Print();
  EXPECT_TRUE(system_.jobs.empty());
  EXPECT_FALSE(device_->Opened);
  EXPECT_FALSE(device_->Painter()->Active());
}

TEST_F(PrinterRun, AFailedOrAbortedRunPrintsNothing) {
  // Pages 1 and 2 are complete when page 3 raises, yet no job may be left behind.
  failAt_ = 3;
  EXPECT_THROW(device_->Print(), ECorvalenError);
  EXPECT_TRUE(system_.jobs.empty());
  EXPECT_FALSE(device_->Painter()->Active());
  failAt_ = 0;
  device_->Pages = [](QueueDevice<TPrinterDevice>& d) {
    d.StartPage();
    d.StartPage();
    d.Report().Abort();
  };
  device_->Print();
  EXPECT_TRUE(system_.jobs.empty());
  system_.refuseJobs = true;  // the print system refuses the job: 1022
  device_->Pages = [](QueueDevice<TPrinterDevice>& d) { d.StartPage(); };
  report_.PassState = 1;
  try {
    device_->Print();
    ADD_FAILURE() << "a refused job is an error";
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), 1022);
  }
}

TEST_F(PrinterRun, ACancelConfirmedInTheProgressWindowPrintsNothing) {
  auto service = std::make_unique<RecordingUI>();
  RecordingUI& ui = *service;
  ui.buttons = {IDNO, IDYES};  // the first cancel is taken back
  TRunContext run(std::move(service));
  TRunScope scope(run);
  report_.WantProgressMessages = true;
  device_->Pages = [](QueueDevice<TPrinterDevice>& d) {
    // The click on page 2 is answered no and the one on page 3 yes, so the loop ends before page 4
    // with two questions asked.
    for (int page = 1; page <= 4 && !d.Report().AbortRequested(); ++page) {
      d.StartPage();
      if (page >= 2) FirstProgressMessage()->btCancelClick();
    }
  };
  device_->Print();
  EXPECT_TRUE(report_.AbortRequested());
  EXPECT_EQ(ui.asked.size(), 2u);
  EXPECT_TRUE(system_.jobs.empty());
  MsgProgressCloseAll();
}

TEST_F(PrinterRun, APageThreeSheetsWideIsPrintedOnThreeSheets) {
  Document().SetPaperSliceCount(3);
  pages_ = 2;
  device_->Print();
  EXPECT_TRUE(device_->Printer()->GetVirtualMode());
  // Two pages of three slices each make six sheets.
  EXPECT_EQ(PagesPrinted(), 6);
}

TEST_F(PrinterRun, TheFirstPageOfEachCopyIsOnItsOwnTray) {
  Document().FirstPageBin = 2;
  Document().Bin = 1;
  report_.SetCopies(2);
  pages_ = 3;
  device_->Print();
  std::vector<std::pair<std::string, int>> jobs;
  for (const auto& job : system_.jobs)
    jobs.emplace_back(Option(job.options, "media-source"), PdfPageCount(job.pdf));
  // A change of tray starts a new job: page 1 from tray 2, then pages 2 and 3 from tray 1,
  // repeated for the second copy.
  EXPECT_EQ(jobs, (std::vector<std::pair<std::string, int>>{
                      {"tray-2", 1}, {"tray-1", 2}, {"tray-2", 1}, {"tray-1", 2}}));
}

}  // namespace
}  // namespace qy
