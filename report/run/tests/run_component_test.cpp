// The report component's ways into a run and out of it: the printer the
// document allows, the dialogs before a run, a report held in memory, a
// paged archive given as the report, the preview shown in the program's
// window or box, closing the data, the rows read by a program, and the
// data-warehouse update.
#include <filesystem>
#include <fstream>

#include "env/data_connector.h"
#include "env/data_cursor.h"
#include "env/dictionary/tests/dictionary_test_support.h"
#include "lib/messages.h"
#include "lib/progress.h"
#include "lib/run_context.h"
#include "output/pdf/tests/tool_runner.h"
#include "platform/fonts/font_service.h"
#include "platform/scripted_ui_service.h"
#include "platform/text.h"
#include "report/run/device_report.h"
#include "report/run/files/report_file.h"
#include "report/run/preview_control.h"
#include "report/run/quillory.h"
#include "report/run/tests/run_test_devices.h"

namespace qy::testing {
namespace {

namespace fs = std::filesystem;

// Three data rows under the header line. The row-reading test counts exactly these three, so a row
// added or removed here must be matched there.
const char* const kSales =
    "Region;Name;Amount:Float\r\nNorth;Lille shop;12.5\r\nSouth;Nice port;7.25\r\nNorth;Rouen "
    "dock;30\r\n";

// Builds a complete report script over the Sales dataset. Any connector other than "TextFile" also
// switches the database from Shop to Depot, so that name has to be registered before such a report
// runs. The documentLines land inside the DOCUMENT section, so each one must bring its own leading
// tab and closing line break, as "\tBriskPrinter=2\r\n" does.
std::string SalesReport(const std::string& connector = "TextFile",
                        const std::string& documentLines = "") {
  // The text "Region, String" is searched for and replaced by the data-warehouse test. If it were
  // reworded here, the search there would find nothing and the replace would throw.
  return "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=EN\r\n"
         "\tParameter=Region, String\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
         "\tDefaultLanguage=EN\r\n\tTitle=EN, \"Sales by region\"\r\n\tPaperSize=A4\r\n" +
         documentLines +
         "\tLeftMargin=1\r\n\tRightMargin=1\r\n\tTopMargin=1\r\n\tBottomMargin=1\r\n"
         "\tFont=Arial, 10, Black\r\n\tPen=Black, Solid\r\n\tBrush=White, Clear\r\n"
         "DATA\r\n\tSourceType=Tables\r\n\tConnector=" +
         connector + "\r\n\tDatabase=" + (connector == "TextFile" ? "Shop" : "Depot") +
         "\r\n\tDataset=Sales\r\n"
         "\tField=Name, String, Data, Sales, Name\r\n\t\tStatus=Selected, Visible\r\n\t\tSort=0, "
         "Asc\r\n"
         "REPORT\r\n\tBlock=Detail\r\n\t\tWidth=19\r\n\t\tHeight=0.5\r\n"
         "\t\tField=Name, String, Data, Name\r\n\t\t\tWidth=6\r\n\t\t\tHeight=0.5\r\n";
}

// A report without data whose Detail block loops by itself.
std::string LoopReport(const std::string& detailLines) {
  // The detailLines come last and so belong to the Detail block. They need two tabs, the depth of
  // Width and Height, to be read as settings of that block.
  return "Corvalen "
         "Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=EN\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
         "\tDefaultLanguage=EN\r\n\tTitle=EN, \"Loop\"\r\n\tPaperSize=A4\r\n"
         "REPORT\r\n\tBlock=Detail\r\n\t\tWidth=19\r\n\t\tHeight=0.5\r\n" +
         detailLines;
}

// The preview device as the component sees it: in a window of its own or
// the program's, or in the program's box.
class TestPreview : public TReportDevice, public TPreviewControl {
 public:
  // The three pages are fixed rather than drawn, which gives the tests a page 3 to move to and a
  // known size for the list of page pictures.
  TestPreview(TQuillory& report, bool box) : TReportDevice(report), box_(box) { pages_.resize(3); }
  // Stands for a whole run: it only fires OnStart. When the handler throws, the exception leaves
  // through here before Opened is set, so a failed start never looks like an open preview.
  void Print() override {
    Report().ExecOnStart();
    Opened = true;
  }
  void CloseDevice(bool print) override {
    closedWithPrint = print;
    TReportDevice::CloseDevice(print);
  }
  bool BoxMode() const override { return box_; }
  bool HasPreviewWindow() const override { return window; }
  // Only notes the request. The window counts as present until the test clears the flag below,
  // which lets a test tell "asked to close" from "really gone".
  void ClosePreviewWindow() override { windowCloseAsked = true; }
  std::int32_t PreviewPage() const override { return page_; }
  const std::vector<page::PageDisplayList>& MetaFiles() const override { return pages_; }
  void SetPreviewPage(std::int32_t page) override { page_ = page; }
  void RefreshPreviewWindow() override { ++refreshes; }

  bool window = true, windowCloseAsked = false;
  std::optional<bool> closedWithPrint;
  int refreshes = 0;

 private:
  bool box_;
  std::int32_t page_ = 1;
  std::vector<page::PageDisplayList> pages_;
};

// A printer that prints nothing.
class TestPrinter : public TReportDevice {
 public:
  using TReportDevice::TReportDevice;
  void Print() override {}
};

// An archive reader for files starting with "ARCHIVE"; it records what it
// was asked to do.
struct ArchiveLog {
  std::vector<std::string> done;  // "Preview <file>", "Print <file>"
  std::vector<std::string> options;
};
class TestArchive : public TArchiveReport {
 public:
  explicit TestArchive(ArchiveLog& log) : log_(log) {}
  void Open(const std::string& fileName) override {
    // A file that can't be read gives an empty text here and is refused in the same way as one
    // with another beginning. The search is pinned to position 0, so "ARCHIVE" further inside the
    // file does not count.
    if (ReadWholeFile(fileName).value_or("").rfind("ARCHIVE", 0) != 0)
      RaiseError(Msg::FileCorrupted, fileName);
    file_ = fileName;
  }
  std::string GetTitle() const override { return "Archived"; }
  void Preview() override { Done("Preview"); }
  void Print() override { Done("Print"); }

 private:
  // The list of actions grows with each call, while the options are overwritten, so after a
  // preview and a print the log holds the print's options.
  void Done(const std::string& what) {
    log_.done.push_back(what + " " + fs::path(file_).filename().string());
    log_.options = Options;
  }
  // The log belongs to the fixture, because the component owns the reader and the tests look at
  // the record after the run is over.
  ArchiveLog& log_;
  std::string file_;
};

// Timers the test fires by hand.
class TimerUI : public ScriptedUIService {
 public:
  // The handle given to the component. Destroying it empties the tick, and that is how a test sees
  // that the timer was dropped. There is room for one timer at a time, since a second start
  // overwrites the first callback.
  struct Timer : UITimer {
    TimerUI& ui;
    explicit Timer(TimerUI& owner) : ui(owner) {}
    ~Timer() override { ui.tick = nullptr; }
  };
  std::unique_ptr<UITimer> StartTimer(int intervalMs, std::function<void()> onTick) override {
    interval = intervalMs;
    tick = std::move(onTick);
    return std::make_unique<Timer>(*this);
  }
  void Fire() {
    // The callback is copied before the call. A tick may end the run, which destroys the timer and
    // empties the member; called directly, the function object would be wiped while it is still
    // executing.
    if (auto t = tick) t();
  }
  std::function<void()> tick;
  int interval = 0;
};

class ComponentRuns : public DictionaryTest {
 protected:
  // Prepares a component whose report is sales.qnd on the PDF channel, with printer and preview
  // devices replaced by the test ones. The program's language is set to French although the
  // reports know only English, which the row-reading test uses to see the fallback to the
  // document's default.
  void SetUp() override {
    fonts::FontService::Instance();
    DictionaryTest::SetUp();
    fs::create_symlink(fs::path(LUMI_SUITE_DIR) / "lang", suite_ / "lang");
    MakeShop({{"Sales", kSales}});
    repository_->Open();
    env_->LangManager.AddLanguage("fr");
    env_->LangManager.SetCurrentLanguage("fr");
    repository_->SetReportLanguage("fr");
    report_ = std::make_unique<TQuillory>(nullptr);
    report_->Repository = repository_.get();
    report_->ReportDir = folder_.string();
    Write("sales.qnd", SalesReport());
    report_->SetReportName("sales.qnd");
    report_->SetChannel(chPDF);
    // Answers for the machine, so the tests don't depend on a printer being set up where they run.
    report_->PrinterInstalled = [] { return true; };
    report_->ChannelDevice = [this](TQuillory& q,
                                    TOutputChannel channel) -> std::unique_ptr<TReportDevice> {
      // Noted before the device is chosen, so the list shows every request, including those
      // answered with null. An empty list means the run stopped before it asked for a device.
      devicesAsked_.push_back(channel);
      if (channel == chPreview) {
        auto device = std::make_unique<TestPreview>(q, boxPreview_);
        // A borrowed pointer: ownership goes to the caller with the return. It may be used only
        // while the preview run lasts.
        preview_ = device.get();
        return device;
      }
      if (channel == chPrinter || channel == chBriskPrinter)
        return std::make_unique<TestPrinter>(q);
      // Null for the other channels leaves the device to the component. The PDF and text tests
      // rely on this, as they check files that were really written.
      return nullptr;
    };
    report_->MakeArchiveReport = [this] { return std::make_unique<TestArchive>(archive_); };
  }
  void TearDown() override {
    // The component goes first, because it holds a plain pointer to the fixture's repository and
    // callbacks that refer to the fixture.
    report_.reset();
    DictionaryTest::TearDown();
  }
  void Write(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // the next line of a test loads the file.
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }
  // The component is idle: no run, the default device current.
  void ExpectIdle() {
    EXPECT_FALSE(report_->Running());
    EXPECT_EQ(report_->CurrentDevice(), &report_->DefaultDevice());
  }

  std::unique_ptr<TQuillory> report_;
  std::vector<TOutputChannel> devicesAsked_;
  TestPreview* preview_ = nullptr;
  bool boxPreview_ = false;
  ArchiveLog archive_;
};

// The channel is set to PDF, yet Print picks a printer from the document's BriskPrinter value: 0
// and 1 take the ordinary printer, 2 and 3 the fast one. The loop counter is that value and also
// the index of the expected channel.
TEST_F(ComponentRuns, PrintTakesThePrinterTheDocumentAllows) {
  fs::create_directories(suite_ / "BriskPrinter");
  report_->WantPrintDialog = false;
  const TOutputChannel expected[] = {chPrinter, chPrinter, chBriskPrinter, chBriskPrinter};
  for (int status = 0; status < 4; ++status) {
    Write("status.qnd",
          SalesReport("TextFile", "\tBriskPrinter=" + std::to_string(status) + "\r\n"));
    // A fresh component for each value, so nothing loaded in one round reaches the next. The
    // callbacks copied from the fixture's component still record into the fixture's list.
    TQuillory report(nullptr);
    report.Repository = repository_.get();
    report.ReportDir = folder_.string();
    report.SetReportName("status.qnd");
    report.SetChannel(chPDF);
    report.PrinterInstalled = report_->PrinterInstalled;
    report.ChannelDevice = report_->ChannelDevice;
    report.WantPrintDialog = false;
    // A printer writes no file to show.
    report.ChannelParams = {"Display=1"};
    bool shown = false;
    report.FileOpener = [&shown](const std::string&) { shown = true; };
    devicesAsked_.clear();
    report.Print();
    EXPECT_FALSE(shown);
    EXPECT_EQ(devicesAsked_, std::vector<TOutputChannel>{expected[status]}) << status;
    EXPECT_EQ(report.Channel(), chPDF) << "the channel comes back after the run";
    EXPECT_FALSE(report.Running());
  }
}

// RunReport keeps the channel it is given, where Print would choose one to suit the document, so
// only this way can a forbidden pair be asked for. Status 3 refuses the ordinary printer and
// status 0 the fast one even with both installed; status 1 allows both, and there the error comes
// from what the machine lacks.
TEST_F(ComponentRuns, PrinterRunsTheDocumentForbidsAreRefused) {
  report_->WantPrintDialog = false;
  const struct {
    int status;
    TOutputChannel channel;
    bool briskInstalled, printerInstalled;
    int error;
  } cases[] = {
      {3, chPrinter, true, true, Msg::BriskPrinterOnly},
      {0, chBriskPrinter, true, true, Msg::BriskPrinterForbidden},
      {1, chBriskPrinter, false, true, Msg::NoBriskPrinter},
      {1, chPrinter, true, false, Msg::NoPrinterInstalled},
  };
  for (const auto& c : cases) {
    // The presence of this folder is what counts as having the fast printer. It is removed in each
    // round because the second case leaves it behind, and the third would then find a fast printer
    // it must not have.
    fs::remove_all(suite_ / "BriskPrinter");
    if (c.briskInstalled) fs::create_directories(suite_ / "BriskPrinter");
    Write("sales.qnd",
          SalesReport("TextFile", "\tBriskPrinter=" + std::to_string(c.status) + "\r\n"));
    TQuillory report(nullptr);
    report.Repository = repository_.get();
    report.ReportDir = folder_.string();
    report.SetReportName("sales.qnd");
    report.SetChannel(c.channel);
    const bool printer = c.printerInstalled;
    report.PrinterInstalled = [printer] { return printer; };
    report.ChannelDevice = report_->ChannelDevice;
    report.WantPrintDialog = false;
    devicesAsked_.clear();
    EXPECT_EQ(ErrorOf([&] { report.RunReport(); }), c.error) << c.status << " " << int(c.channel);
    EXPECT_FALSE(report.Running());
    // A refusal must also put the default device back; otherwise the component would stay tied to
    // a run that never started.
    EXPECT_EQ(report.CurrentDevice(), &report.DefaultDevice());
  }
}

TEST_F(ComponentRuns, TheFastPrinterFormatNeedsItsFileDriver) {
  // The folder alone is enough to print, but not for this output format: the first attempt fails
  // until File.bpr lies inside it.
  fs::create_directories(suite_ / "BriskPrinter");
  std::string detail;
  EXPECT_EQ(ErrorOf([&] { report_->SetOutputFormat("BriskPrinter"); }, &detail), Msg::FileNotFound);
  EXPECT_NE(detail.find("BriskPrinter/File.bpr"), std::string::npos) << detail;
  EXPECT_EQ(report_->Channel(), chPDF) << "refused: nothing changes";
  std::ofstream(suite_ / "BriskPrinter" / "File.bpr") << "driver";
  report_->SetOutputFormat("BriskPrinter");
  EXPECT_EQ(report_->Channel(), chBriskPrinter);
  // The format name is turned into two settings, the fast printer's channel and a Printer option
  // naming the file driver.
  EXPECT_EQ(ValueOf(report_->ChannelParams, "Printer"), "File.bpr");
}

TEST_F(ComponentRuns, TheDialogsBeforeARunMayCancelIt) {
  // The print dialog: no form given counts as cancelled; OK runs.
  report_->SetChannel(chPrinter);
  report_->ChannelParams = {"Printer=Office"};
  // With no dialog set, the run ends quietly, without an error and without asking for a device.
  // The printer name has already been taken from the channel's options by then.
  report_->RunReport();
  EXPECT_TRUE(devicesAsked_.empty());
  EXPECT_EQ(report_->PrinterName(), "Office") << "the channel's printer when none is named";
  std::vector<std::pair<bool, bool>> flags;
  // Both dialogs of this test capture this variable by reference, so changing it between runs
  // decides the next answer.
  bool answer = false;
  report_->PrintDialog = [&](TQuillory&, bool a, bool b) {
    flags.emplace_back(a, b);
    return answer;
  };
  report_->RunReport();
  answer = true;
  report_->RunReport();
  // Two runs showed the dialog, but only the second was confirmed, which is why there are two
  // pairs of flags and a single device.
  EXPECT_EQ(flags, (std::vector<std::pair<bool, bool>>{{true, true}, {true, true}}));
  EXPECT_EQ(devicesAsked_, std::vector<TOutputChannel>{chPrinter});
  ExpectIdle();

  // The text export dialog edits a copy: cancelled, the options stay;
  // OK, the edited ones run.
  report_->SetChannel(chText);
  report_->WantExportDialog = true;
  report_->ChannelParams = {"Display=No"};
  const std::string edited = (folder_ / "edited.txt").string();
  report_->ExportDialog = [&](std::vector<std::string>& options, bool documentAllowed) {
    EXPECT_TRUE(documentAllowed);
    // The dialog receives a file name even though none was set: it is made from the report's path
    // with the channel's extension, sales.qnd giving sales.txt.
    EXPECT_EQ(ValueOf(options, "FileName"), (folder_ / "sales.txt").string());
    // The whole list is replaced, so "Display=No" is gone as well, and after OK the component's
    // options are exactly this one entry.
    options = {"FileName=" + edited};
    return answer;
  };
  // The printer part left the answer at true, so it has to be turned back before the cancelled
  // case.
  answer = false;
  report_->RunReport();
  // Cancelling keeps the file name that was filled in before the dialog opened; only the dialog's
  // edit is thrown away.
  EXPECT_EQ(ValueOf(report_->ChannelParams, "FileName"), (folder_ / "sales.txt").string());
  EXPECT_FALSE(fs::exists(folder_ / "sales.txt"));
  answer = true;
  report_->RunReport();
  EXPECT_EQ(report_->ChannelParams, std::vector<std::string>{"FileName=" + edited});
  EXPECT_TRUE(fs::exists(edited));
}

// The extension of the chosen file decides the channel, without regard to case: .exe and .rsl give
// an archive, .PDF gives a PDF. An .exe also gets "Standalone=1". The user's Compress choice shows
// up only in Zip, while "Compress=1" is present for both archives.
TEST_F(ComponentRuns, TheVisualExportChoiceGivesTheChannelAndItsOptions) {
  report_->ChannelParams = {"DefaultDir=/srv/out", "Display=Yes"};
  const struct {
    std::string file;
    bool compress;
    TOutputChannel channel;
    std::vector<std::string> options;
  } cases[] = {
      {"/srv/out/a.exe",
       true,
       chArchive,
       {"FileName=/srv/out/a.exe", "Standalone=1", "Index=1", "Compress=1", "Zip=TRUE"}},
      {"/srv/out/a.rsl",
       false,
       chArchive,
       {"FileName=/srv/out/a.rsl", "Index=1", "Compress=1", "Zip=FALSE"}},
      {"/srv/out/a.PDF", false, chPDF, {"FileName=/srv/out/a.PDF", "Zip=FALSE"}},
  };
  for (const auto& c : cases) {
    report_->VisualExportDialog = [&](TVisualExportChoice& choice) {
      // The folder was given as "/srv/out" and reaches the dialog with a closing slash.
      EXPECT_EQ(choice.DefaultDir, "/srv/out/");
      EXPECT_EQ(choice.ReportName, (folder_ / "sales.qnd").string());
      // Carries the first argument of EnterVisualExportParams through to the dialog.
      EXPECT_TRUE(choice.Send);
      choice.FileName = c.file;
      choice.Compress = c.compress;
      choice.StartPage = 2;
      choice.EndPage = 4;
      return true;
    };
    TOutputChannel channel = chNone;
    EXPECT_TRUE(report_->EnterVisualExportParams(true, channel));
    EXPECT_EQ(channel, c.channel) << c.file;
    EXPECT_EQ(report_->ChannelParams, c.options);
    EXPECT_EQ(report_->StartPage(), 2);
    EXPECT_EQ(report_->EndPage(), 4);
    // The accepted choice replaced the options, DefaultDir included, so it is set again for the
    // folder check in the next round.
    report_->ChannelParams = {"DefaultDir=/srv/out"};
  }
  report_->VisualExportDialog = nullptr;
  TOutputChannel channel = chNone;
  // No dialog counts as cancelled: the result is false and the caller's channel is left as it was.
  EXPECT_FALSE(report_->EnterVisualExportParams(false, channel));
  EXPECT_EQ(channel, chNone);
}

TEST_F(ComponentRuns, AReportHeldInMemoryRunsFromItsScript) {
  // A new report takes the user's defaults and the suite's visual model.
  env_->UserPrefs = {"DefaultPaperSize=A4, Portrait", "DefaultMargins=1, 1, 1, 1",
                     "DefaultUnit=Cm"};
  fs::create_directories(suite_ / "Models");
  std::ofstream(suite_ / "Models" / "Plain.qnd", std::ios::binary)
      << "Corvalen "
         "Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=EN\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
         "\tPaperSize=A4\r\nREPORT\r\n\tBlock=PageHeader\r\n\t\tHeight=1\r\n";
  // Lives on the test's stack and so is destroyed before the fixture's component, which still
  // refers to it after the run.
  TDeviceReport held(report_->DefaultDevice(), *report_);
  held.InitEmptyReport();
  report_->SetReportName("memo.qnd");
  // These two checks prove that the run below can only get its report from memory: the name is
  // set, but there is no file behind it.
  ASSERT_TRUE(report_->HeldInMemory);
  ASSERT_FALSE(fs::exists(folder_ / "memo.qnd"));
  report_->ChannelParams = {"FileName=" + (folder_ / "memo.pdf").string()};
  report_->Run();
  ExpectIdle();
  const std::string pdf = (folder_ / "memo.pdf").string();
  // qpdf returns 0 only when it finds neither errors nor warnings in the file.
  EXPECT_EQ(RunTool({"qpdf", "--check", pdf}).exitCode, 0);
  // The page setup of the user's defaults came through the script.
  const std::string info = RunTool({"pdfinfo", pdf}).output;
  // A4 is 210 by 297 mm, at 72 points an inch 595.28 by 841.89, so the expected text also shows
  // that the page size is written in whole points.
  EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;
  EXPECT_EQ(report_->CurrentDevice()->LoadedReport, &held) << "the held report stays";
}

TEST_F(ComponentRuns, APagedArchivePreviewsAndPrintsAsItStands) {
  Write("slides.rsl", "ARCHIVE pages");
  report_->SetReportName("slides.rsl");
  report_->SetStartPage(2);
  report_->SetEndPage(3);
  report_->PageParity = paOdd;
  report_->SetCopies(2);
  report_->Preview();
  report_->SetPrinterName("Office");
  report_->WantPrintDialog = false;
  report_->Print();
  EXPECT_EQ(archive_.done, (std::vector<std::string>{"Preview slides.rsl", "Print slides.rsl"}));
  // These are the options of the print, the later of the two runs. The printer was named after the
  // preview, so it could appear only now. The page range, parity and copies come from the
  // component's own properties.
  EXPECT_EQ(archive_.options,
            (std::vector<std::string>{"StartPage=2", "EndPage=3", "PageParity=Odd", "Copies=2",
                                      "Printer=Office"}));
  ExpectIdle();
  EXPECT_EQ(report_->Channel(), chPDF);
  // Any other channel is refused with its name, and the component stays idle.
  try {
    // Preview and Print chose their channels themselves and gave PDF back afterwards, so this
    // plain run meets the archive with a channel it can't serve.
    report_->RunReport();
    ADD_FAILURE() << "no error";
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::BadArchiveChannel);
    EXPECT_NE(std::string(e.what()).find("PDF"), std::string::npos) << e.what();
  }
  ExpectIdle();
  // Shown as a written file: previewed by a component of its own.
  archive_.done.clear();
  report_->DisplayFile((folder_ / "slides.rsl").string());
  EXPECT_EQ(archive_.done, std::vector<std::string>{"Preview slides.rsl"});
}

TEST_F(ComponentRuns, APreviewInTheProgramsWindowEndsWhenTheWindowIsGone) {
  auto service = std::make_unique<TimerUI>();
  // The reference is taken before ownership moves away. It must not be used once another service
  // is installed near the end of this test.
  TimerUI& ui = *service;
  SetUIService(std::move(service));
  report_->SetPreviewWindow(42, false);
  EXPECT_FALSE(report_->OwnWindowPreview());
  EXPECT_FALSE(report_->PreviewToolVisible(prClose));
  // Returns while the run is still going. From here a timer looks every 50 milliseconds whether
  // the window still exists, and only a tick that finds it gone ends the run.
  report_->Preview();
  ASSERT_TRUE(report_->Running());
  EXPECT_EQ(ui.interval, 50);
  EXPECT_EQ(report_->Channel(), chPreview);
  // While the preview is open, a second run and a change of window are both refused as already
  // running. Asking for a second finish timer is an internal error instead.
  EXPECT_EQ(ErrorOf([&] { report_->Preview(); }), Msg::ReportAlreadyRunning);
  EXPECT_EQ(ErrorOf([&] { report_->SetPreviewWindow(0, true); }), Msg::ReportAlreadyRunning);
  EXPECT_EQ(ErrorOf([&] { report_->SetFinishTimer(); }), Msg::InternalError);
  // The program moves through the pages.
  report_->SetPreviewPageNumber(3);
  EXPECT_EQ(report_->GetPreviewPageNumber(), 3);
  EXPECT_EQ(preview_->refreshes, 1);
  ASSERT_NE(report_->GetPreviewMetaFile(), nullptr);
  EXPECT_EQ(report_->GetPreviewMetaFile()->size(), 3u);
  ui.Fire();
  EXPECT_TRUE(report_->Running()) << "the window is still there";
  // Asks the window to close but does not end the run. The test then clears the window flag and
  // fires once more, and that tick finishes it.
  report_->ClosePreview();
  EXPECT_TRUE(preview_->windowCloseAsked);
  preview_->window = false;
  ui.Fire();
  ExpectIdle();
  EXPECT_EQ(report_->Channel(), chPDF);
  EXPECT_FALSE(ui.tick) << "the timer is gone";
  EXPECT_EQ(report_->GetPreviewPageNumber(), 0) << "no preview device any more";
  // Without timers (no message loop) the run ends at once.
  SetUIService(std::make_unique<ScriptedUIService>());
  report_->Preview();
  ExpectIdle();
}

TEST_F(ComponentRuns, APreviewInItsOwnWindowEndsWhenTheWindowIsGone) {
  auto service = std::make_unique<TimerUI>();
  TimerUI& ui = *service;
  SetUIService(std::move(service));
  EXPECT_TRUE(report_->OwnWindowPreview());
  report_->Preview();
  ASSERT_TRUE(report_->Running()) << "the window shows the pages after Preview returns";
  // The same page calls work for a window of the component's own, and the end is found by the same
  // timer.
  report_->SetPreviewPageNumber(2);
  EXPECT_EQ(report_->GetPreviewPageNumber(), 2);
  ui.Fire();
  EXPECT_TRUE(report_->Running());
  preview_->window = false;  // the user closed it
  ui.Fire();
  ExpectIdle();
}

// A box has no window whose end could be watched, so ClosePreview itself finishes the run, at once
// and with a single OnEnd.
TEST_F(ComponentRuns, APreviewInTheProgramsBoxStaysUntilClosePreview) {
  boxPreview_ = true;
  int ends = 0;
  report_->OnEnd = [&] { ++ends; };
  report_->Preview();
  ASSERT_TRUE(report_->Running());
  report_->SetPreviewPageNumber(2);
  EXPECT_EQ(report_->GetPreviewPageNumber(), 2);
  EXPECT_EQ(preview_->refreshes, 0) << "a box is not refreshed";
  EXPECT_EQ(ErrorOf([&] { report_->RunReport(); }), Msg::ReportAlreadyRunning);
  report_->ClosePreview();
  ExpectIdle();
  EXPECT_EQ(ends, 1);
}

TEST_F(ComponentRuns, OnStartCannotPrint) {
  // The device's printing is forbidden while OnStart runs, allowed after,
  // even when the handler fails.
  std::vector<bool> allowed;
  // The handler notes the flag and then throws, so one run checks both that printing was forbidden
  // and that a failing handler leaves the component idle.
  report_->OnStart = [&] {
    allowed.push_back(report_->CurrentDevice()->PrintingAllowed);
    throw std::runtime_error("handler failed");
  };
  EXPECT_THROW(report_->Preview(), std::runtime_error);
  EXPECT_EQ(allowed, std::vector<bool>{false});
  ExpectIdle();
  // A handler that prints is refused, and the run ends.
  report_->OnStart = [&] {
    TReportDevice& device = *report_->CurrentDevice();
    // Gives the queue a block, so that the call below is a real attempt to print.
    device.Queue.emplace_back("Detail");
    device.PrintQueue(1, 0);
  };
  report_->ChannelParams = {"Display=No"};
  EXPECT_EQ(ErrorOf([&] { report_->RunReport(); }), Msg::PrintingForbiddenInEvents);
  ExpectIdle();
  // The current device is the default one again here; the refusal must not leave it unable to
  // print for later runs.
  EXPECT_TRUE(report_->CurrentDevice()->PrintingAllowed);
}

TEST_F(ComponentRuns, AbortClosesThePageBeingDrawn) {
  PageTestDevice device(*report_);  // current while it lives
  TPainter& painter = *device.Painter();
  painter.Open("Sales");
  // The device draws on the painter's open page through a borrowed pointer. Abort closes the
  // painter, so it has to clear this pointer too, or the next line drawn would go to a canvas that
  // is no longer open.
  device.Canvas = painter.Canvas;
  device.DrawLine(0, 0, 10, 10);
  report_->Abort();
  EXPECT_TRUE(report_->AbortRequested());
  EXPECT_FALSE(painter.Active());
  EXPECT_EQ(device.Canvas, nullptr);
  device.DrawLine(0, 0, 5, 5);  // what the block still prints is dropped
  device.CloseDevice(false);
}

TEST_F(ComponentRuns, ProgressWindowOfTheRun) {
  SetUIService(std::make_unique<ScriptedUIService>());
  // Progress windows are tested with mute mode off. It belongs to the current run and not to the
  // component, so the end of the test turns it on again for whatever follows.
  CurrentRun().qyMuteMode = false;
  report_->MsgProgressOpen(0);
  TProgressMessage* first = report_->ProgressMessage();
  ASSERT_NE(first, nullptr);
  report_->MsgProgressDisplay("Lines", "", "12");
  EXPECT_EQ(first->CounterText(), "12");
  report_->MsgProgressOpen(0);
  // The second open does not stack another window, so a single close is enough to leave none.
  EXPECT_EQ(ProgressMessageCount(), 1) << "one window at a time";
  report_->MsgProgressClose();
  EXPECT_EQ(report_->ProgressMessage(), nullptr);
  report_->MsgProgressDisplay("nothing open");  // does nothing
  CurrentRun().qyMuteMode = true;
}

TEST_F(ComponentRuns, CloseUnloadsTheLibraryOfServerConnectorsOnly) {
  // A second connector name over the text-file library stands for a
  // connector of a database server.
  fs::create_symlink(fs::path(LUMI_SUITE_DIR) / "bin" / "TextFileFeed.so",
                     suite_ / "bin" / "ServerFeed.so");
  env_->Connectors.Add("Server");
  TDataCursor cursor;
  cursor.SetConnectorName("Server");
  cursor.RegisterDatabase("Depot", data_.string(), "", "", false);
  // Copied after the registration and over any file of that name, so Depot ends up with Shop's
  // settings and both connectors read the same data.
  fs::copy_file(data_ / "Shop.cvn", data_ / "Depot.cvn", fs::copy_options::overwrite_existing);
  Write("server.qnd", SalesReport("Server"));
  report_->SetWantCloseConnection(true);
  report_->ChannelParams = {"Display=No"};
  for (const char* connector : {"TextFile", "Server"}) {
    report_->SetReportName(std::string(connector) == "Server" ? "server.qnd" : "sales.qnd");
    report_->RunReport();
    TDataConnector* library = env_->Connectors.Find(connector);
    ASSERT_NE(library, nullptr);
    // Both runs close their connection, but only the Server library is unloaded; the text-file
    // library stays in memory for the next report.
    EXPECT_EQ(library->LibraryLoaded(), std::string(connector) == "TextFile") << connector;
  }
  // Close never raises: the failure goes to the working log.
  report_->Close();
}

// A printer stored in the report is taken where this machine has it (a
// position always); one only another machine has leaves the default printer,
// so that a report written elsewhere still prints.
TEST_F(ComponentRuns, OpenTakesTheStoredPrinterOnlyWhereItIsInstalled) {
  // Points the printing system at a socket that does not exist, so no installed printer of this
  // machine can match the stored name. The variable holds for the whole process and is removed
  // again at the end.
  setenv("CUPS_SERVER", (folder_ / "no-cups.sock").c_str(), 1);
  // The name is not found and leaves the printer empty, while "2" is a position and is taken
  // without being looked up.
  const std::pair<std::string, std::string> cases[] = {{"Bureau du second", ""}, {"2", "2"}};
  for (const auto& [stored, taken] : cases) {
    Write("sales.qnd", SalesReport("TextFile", "\tPrinter=" + stored + "\r\n"));
    // Cleared so that the name read after Open comes from this report and not from an earlier
    // round.
    report_->SetPrinterName("");
    report_->SetReportName("sales.qnd");
    report_->Open();
    EXPECT_EQ(report_->PrinterName(), taken) << stored;
    report_->Close();
  }
  unsetenv("CUPS_SERVER");
}

TEST_F(ComponentRuns, AProgramReadsTheRowsAfterOpen) {
  report_->Open();
  // The repository asked for French, but the document lists only EN, so Open falls back to its
  // default language.
  EXPECT_EQ(report_->ReportLanguage(), "EN") << "the document's default";
  ASSERT_TRUE(report_->GetActive());
  int rows = 0;
  for (report_->First(); !report_->GetEOF(); report_->Next()) ++rows;
  EXPECT_EQ(rows, 3);
  report_->Close();
  EXPECT_FALSE(report_->GetActive());
  // Without data, the end is the Detail block's own condition.
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"\t\tAutoLoop=1\r\n", false},
      {"\t\tAutoLoop=1\r\n\t\tStop=\"(1 = 1)\"\r\n", true},
      {"\t\tAutoLoop=1\r\n\t\tStop=\"(1 = 2)\"\r\n", false},
  };
  // The report is loaded but never opened, so there is no active data and GetEOF asks the Detail
  // block. Without AutoLoop the block is at its end at once; with it, the end comes only when Stop
  // is true, as for (1 = 1), and with (1 = 2) or no Stop it goes on.
  for (const auto& [lines, eof] : cases) {
    Write("loop.qnd", LoopReport(lines));
    TQuillory loop(nullptr);
    loop.Repository = repository_.get();
    loop.ReportDir = folder_.string();
    loop.SetReportName("loop.qnd");
    TDeviceReport held(loop.DefaultDevice(), loop);
    LoadReportFile(held, (folder_ / "loop.qnd").string(), dvLoad);
    EXPECT_FALSE(loop.GetActive());
    EXPECT_EQ(loop.GetEOF(), eof) << lines;
  }
}

TEST_F(ComponentRuns, TheDataWarehouseUpdateChecksItsListAndSharesTheParameters) {
  // The warehouse is checked before the list name. That is why the same call gives another error
  // further down, once a warehouse is set but no list is defined.
  EXPECT_EQ(ErrorOf([&] { report_->UpdateDataWarehouse("Monthly"); }), Msg::NoDataWarehouse);
  // Connector and database name joined by a dot; the database is registered under that name below.
  env_->MainParams.push_back("DataWarehouse=TextFile.Warehouse");
  const fs::path warehouse = folder_ / "warehouse";
  fs::create_directories(warehouse);
  Write("warehouse/Warehouse.cvn", "[*Database]\nFileExtension=.csv\nHasHeader=1\n");
  TDataCursor registrar;
  registrar.SetConnectorName("TextFile");
  registrar.RegisterDatabase("Warehouse", warehouse.string(), "", "", false);
  EXPECT_EQ(ErrorOf([&] { report_->UpdateDataWarehouse("Monthly"); }),
            Msg::UnknownDataWarehouseList);
  Write("loop.qnd", LoopReport(""));
  Write("clash.qnd", [] {
    std::string text = SalesReport();
    // 14 is the length of "Region, String". The result is the sales report with the same parameter
    // in another type, which cannot be shared between the two reports of the Clash list.
    text.replace(text.find("Region, String"), 14, "Region, Integer");
    return text;
  }());
  const std::string sales = (folder_ / "sales.qnd").string(),
                    loop = (folder_ / "loop.qnd").string(),
                    clash = (folder_ / "clash.qnd").string();
  // Each entry is a report file, optionally followed by a semicolon and what to do with an
  // existing table. The last one shows the tolerance of the format: no .qnd extension, a blank
  // after the semicolon and a lower-case option.
  env_->DataWarehouseUpdates = {
      {"NoData", {sales + ";Append", loop}},
      {"Clash", {sales, clash + ";Rename"}},
      {"Missing", {(folder_ / "none.qnd").string()}},
      {"Monthly", {sales + ";Append", (folder_ / "sales").string() + "; prompt"}}};
  // List names are found without regard to case: "nodata" reaches NoData.
  EXPECT_EQ(ErrorOf([&] { report_->UpdateDataWarehouse("nodata"); }), Msg::ReportHasNoData);
  EXPECT_EQ(ErrorOf([&] { report_->UpdateDataWarehouse("Clash"); }), Msg::ParamTypesDiffer);
  EXPECT_EQ(ErrorOf([&] { report_->UpdateDataWarehouse("Missing"); }), Msg::FileNotFound);
  // Without a saver of the program's, the list writes its tables: the
  // appended one, then the same table replaced once the user says yes
  // (nobody to answer says no: 21).
  std::vector<std::string> tables;
  EXPECT_EQ(ErrorOf([&] { report_->UpdateDataWarehouse("Monthly", &tables); }),
            Msg::ProcessAborted);
  auto service = std::make_unique<ScriptedUIService>();
  // One answer is enough, since of the two entries only the prompting one asks.
  service->buttons = {IDYES};
  SetUIService(std::move(service));
  CurrentRun().qyMuteMode = false;
  tables.clear();
  report_->UpdateDataWarehouse("Monthly", &tables);
  CurrentRun().qyMuteMode = true;
  // Both entries write the same table, and each is reported, so two names come back for one
  // sales.csv.
  EXPECT_EQ(tables.size(), 2u);
  EXPECT_TRUE(fs::exists(warehouse / "sales.csv"));
  std::vector<std::string> saved;
  report_->WarehouseSaver = [&](TQuillory&, const std::string& file, const std::string& title,
                                TConflictOption option) {
    saved.push_back(fs::path(file).filename().string() + "|" + title + "|" +
                    std::to_string(option));
  };
  // Set so the last check can tell that the update hands the property back as it found it.
  report_->WantParams = true;
  std::vector<std::string> files;
  report_->UpdateDataWarehouse("Monthly", &files);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0], "sales.DW|Sales by region|3") << "appended: the title alone";
  // Only the beginning is compared, because the title gets an added part when the entry is not an
  // append. The number at the end is the conflict option: 3 for the appended entry, 1 for the
  // prompting one.
  EXPECT_EQ(saved[1].rfind("sales.DW|Sales by region - ", 0), 0u) << saved[1];
  EXPECT_EQ(saved[1].back(), '1');
  EXPECT_EQ(files.size(), 2u);
  EXPECT_TRUE(report_->WantParams) << "given back";
}

}  // namespace
}  // namespace qy::testing
