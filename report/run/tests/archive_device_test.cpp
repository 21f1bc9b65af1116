// The archive and page-image devices driven page by page as the print queue
// drives them. Archives are read back by the Python checker beside this
// file (struct and zlib, none of our code); programs and zips by Python and
// unzip; page images by Pillow.
#include "report/run/devices/archive_device.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "env/data_params.h"
#include "lib/language.h"
#include "lib/messages.h"
#include "lib/report_header.h"
#include "lib/run_context.h"
#include "output/page/emf_reader.h"
#include "output/pdf/tests/tool_runner.h"
#include "platform/fd.h"
#include "report/model/document.h"
#include "report/model/list_blocks.h"
#include "report/run/devices/image_device.h"
#include "report/run/tests/export_test_report.h"

namespace qy {
namespace {

namespace fs = std::filesystem;
using testing::ExportReport;
using testing::QueueDevice;
using testing::RunTool;
using testing::ScratchDir;

// Replaces whatever the file held. Binary mode keeps the bytes exactly as given, which matters for
// program bodies searched by offset.
void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Gives 0 when `run` finishes, so a test expecting an error number fails if nothing was raised.
// Other exception types pass through and fail the test by themselves.
std::int32_t ErrorOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const ECorvalenError& e) {
    return e.Number();
  }
  return 0;
}

// What is in a folder, hidden temporaries included.
std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // A folder is listed in no particular order, so the names are sorted to compare with a fixed
  // list. Subfolders appear by name but are not entered.
  std::sort(names.begin(), names.end());
  return names;
}

// ----- Word rules

TEST(KeywordIndex, WordRules) {
  // A lone letter is no word, even an accented one of two bytes, so "e-mail" leaves "mail". Case
  // and accents are folded: the three spellings of Zoe make one entry, with page 1 listed once.
  // Digits may be part of a word, but "2003" alone is dropped, and a tab does not separate words.
  const struct {
    const char* text;
    std::map<std::string, std::vector<std::int32_t>> words;
  } cases[] = {
      {"e-mail", {{"mail", {1}}}},
      {"l'\xC3\xA9t\xC3\xA9", {{"ete", {1}}}},
      {"2003 _x a1b2", {{"a1b2", {1}}}},
      {"Zoe; zo\xC3\xAB (ZOE)", {{"zoe", {1}}}},
      {"x y,z \xC3\xA9", {}},
      {"tab\there", {{"tab\there", {1}}}},
  };
  for (const auto& c : cases) {
    TKeywordIndex index;
    index.IndexWords(c.text, 1);
    EXPECT_EQ(index.Words(), c.words) << c.text;
  }
}

TEST(KeywordIndex, StopListStartsAtPageFifty) {
  // Over 49 pages nothing is dropped while pages print; at close words on
  // more than 5 pages go. From page 50 they go at once.
  for (const std::int32_t pages : {49, 60}) {
    TKeywordIndex index;
    for (std::int32_t page = 1; page <= pages; ++page) {
      index.PageStarted(page);
      index.IndexWords("every every", page);
      // Exactly 5 pages is still within the limit, so this word survives Close in both runs while
      // "every" goes.
      if (page <= 5) index.IndexWords("five", page);
      // The check follows the page's own indexing: on page 50 "every" has just been offered again
      // and must still be absent.
      if (page == 49 || page == 50) {
        EXPECT_EQ(index.Words().count("every"), page == 49 ? 1u : 0u);
      }
    }
    index.Close(pages);
    EXPECT_EQ(index.Words().count("every"), 0u) << pages;
    EXPECT_TRUE(index.Stopped("every"));
    EXPECT_EQ(index.Words().at("five"), (std::vector<std::int32_t>{1, 2, 3, 4, 5})) << pages;
  }
}

// ----- Devices over a test report

// A component on the device's channel (the printer channel, the default,
// would make a printer).
struct ChannelReport : TQuillory {
  explicit ChannelReport(TOutputChannel channel) : TQuillory(nullptr) { SetChannel(channel); }
};

// Drives a device directly, without a report file: a test sets `pages_` and `onPage_`, then calls
// Run, and the function given to the device prints the pages. Works for archive and image devices
// alike.
template <class Device>
class PageDevices : public ::testing::Test {
 protected:
  PageDevices() {
    // Page files are named in the user's language.
    BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
    // The texts are looked up after the library is bound; the destructor undoes the two steps in
    // reverse order.
    CurrentRun().Language = LanguageTexts(Process().Language);
    report_.ReportDir = dir_.Path().string();
    report_.SetReportName("Sales.qnd");
    report_.WantProgressMessages = false;
    text_ = &holder_.AddField("Text", dtString);
    holder_.holder.Document().SetPaperSize(9);  // A4
    // Reads `pages_` and `onPage_` through `this` while printing, so it sees what a test sets
    // after construction.
    device_.Pages = [this](QueueDevice<Device>& d) {
      for (int page = 1; page <= pages_; ++page) {
        d.StartPage();
        // The hook runs on a started page, before the common line. An error raised here therefore
        // interrupts the run with a page open.
        if (onPage_) onPage_(d, page);
        d.SetFont("Liberation Sans", 14, RGB(0, 0, 0), 0);
        // The value is set before both calls: PrintLine draws the text passed to it, while
        // ExportElement hands over the field, whose value feeds the archive's word index.
        text_->SetAsString("Page " + std::to_string(page) + " words");
        d.PrintLine(*text_, 72, 72, text_->GetAsString());
        d.ExportElement(*text_);
      }
    };
  }
  ~PageDevices() override {
    CurrentRun().Language = {};
    UnbindLanguageLibrary();
  }
  void Run(const std::vector<std::string>& options) {
    // Replaces the whole list, so options of an earlier Run in the same test do not carry over.
    // The page range set on the report does.
    report_.ChannelParams = options;
    device_.Print();
  }

  ScratchDir dir_;
  // The channel follows from the device's base class, so TestArchiveDevice gets the archive
  // channel too.
  ChannelReport report_{std::is_base_of_v<TArchiveDevice, Device> ? chArchive : chImage};
  // Declaration order matters: the device is built on `report_` and the holder on both, and they
  // are destroyed in reverse.
  QueueDevice<Device> device_{report_};
  ExportReport holder_{device_, report_};
  TReportField* text_ = nullptr;
  int pages_ = 3;
  std::function<void(TReportDevice&, int)> onPage_;
};

// A stand-in for the stand-alone viewer's body.
class TestArchiveDevice : public TArchiveDevice {
 public:
  using TArchiveDevice::TArchiveDevice;
  std::string Body;

 protected:
  std::string ViewerBodyPath() const override { return Body; }
};

using ArchiveExport = PageDevices<TestArchiveDevice>;

// Runs the checker and returns its summary; a non-zero exit fails the calling test with the
// checker's output. Given a folder, the checker also writes the pages there as page1.emf,
// page2.emf and so on.
std::string Check(const std::string& file, const std::string& pageFolder = {}) {
  std::vector<std::string> args = {"/usr/bin/python3",
                                   fs::path(__FILE__).parent_path() / "check_archive.py", file};
  if (!pageFolder.empty()) args.push_back(pageFolder);
  const auto r = RunTool(args);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  return r.output;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(ArchiveExport, ChannelOptionsAndTitle) {
  holder_.holder.Document().Title.SetValue("Sales");
  holder_.holder.Document().SubTitle.SetValue("North");
  report_.CommonParams().ParamByName("Year").SetValue("2024");
  // An empty value counts as the default, which is to compress; "0" turns it off. Both runs write
  // the same file, so the checks after the loop read the uncompressed one.
  for (const std::string compress : {"", "0"}) {
    Run({"FileName=" + dir_.File("s.rsl"), "Compress=" + compress, "Index=0"});
    const std::string summary = Check(dir_.File("s.rsl"));
    EXPECT_TRUE(Has(summary, "\"pages\": 3")) << summary;
    EXPECT_TRUE(Has(summary, compress.empty() ? "\"compressed\": true" : "\"compressed\": false"));
    EXPECT_TRUE(Has(summary, "\"words\": {}")) << summary;
    // Still a single entry after the second run: the list is begun anew for each run.
    EXPECT_EQ(report_.ExportedFiles, std::vector<std::string>{dir_.File("s.rsl")});
  }
  const std::string header = ReadWholeFile(dir_.File("s.rsl")).value_or("");
  // In the file each of the two titles ends with "|" and the byte A7. The escape stops before
  // "North" because N is no hexadecimal digit.
  EXPECT_TRUE(Has(header, "Sales|\xA7North|\xA7")) << header.substr(55, 40);
  std::string title, subTitle;
  std::vector<std::string> params;
  ExtractReportTitle(dir_.File("s.rsl"), "FR", title, subTitle, params);
  EXPECT_EQ(title, "Sales");
  EXPECT_EQ(subTitle, "North");
  ASSERT_EQ(params.size(), 1u);
  EXPECT_TRUE(Has(params[0], "2024")) << params[0];
  // The pages the checker takes out are read back by our metafile reader.
  fs::create_directory(dir_.File("pages"));
  Check(dir_.File("s.rsl"), dir_.File("pages"));
  for (int page = 1; page <= 3; ++page) {
    const std::string emf =
        ReadWholeFile(dir_.File("pages/page" + std::to_string(page) + ".emf")).value_or("");
    const auto list = page::ReadEmf(std::vector<std::uint8_t>(emf.begin(), emf.end()));
    ASSERT_TRUE(list) << page;
    // A4 is 210 mm wide: 210 / 25.4 * 96 = 793.7, so 794 pixels at 96 dots an inch.
    EXPECT_EQ(list->Width, 794);
  }
  // The extracted pages go first, so that the listing shows whether the export left temporaries of
  // its own.
  fs::remove_all(dir_.File("pages"));
  EXPECT_EQ(FilesIn(dir_.Path()), std::vector<std::string>{"s.rsl"});
}

TEST_F(ArchiveExport, InternetLinksAreAreasNotDrawn) {
  TReportField& link = holder_.AddField("Link", dtString);
  link.SetInteractive(true);
  link.Hyperlink = "https://example.org/x";
  link.Font.Name = "Liberation Serif";
  link.Font.Style = page::fsItalic;
  pages_ = 1;
  // The link is drawn before the common line, so the page holds one text that must become an area
  // and one that must stay in the picture.
  onPage_ = [&](TReportDevice& d, int) { d.PrintLine(link, 100, 200, "Visit us"); };
  // Uncompressed, so that the drawn text can be searched for in the file's bytes.
  Run({"FileName=" + dir_.File("l.rsl"), "Compress=0"});
  const std::string summary = Check(dir_.File("l.rsl"));
  EXPECT_TRUE(Has(summary,
                  "\"font\": \"Liberation Serif\", \"text\": \"Visit us\", \"link\": "
                  "\"https://example.org/x\""))
      << summary;
  // Text is written in UTF-16 in the picture: the link's is not there.
  const std::string file = ReadWholeFile(dir_.File("l.rsl")).value_or("");
  // The length is given because a plain literal would end at its first zero byte: five letters
  // with four zeros between them make 9 bytes.
  EXPECT_FALSE(Has(file, std::string("V\0i\0s\0i\0t", 9)));
  // Shows that the search does find text that is drawn; without it the check above could pass for
  // the wrong reason.
  EXPECT_TRUE(Has(file, std::string("P\0a\0g\0e", 7)));
}

TEST_F(ArchiveExport, HugeTitleAndWordsStillMakeAValidArchive) {
  // 99,999 letters and one two-byte letter: 100,000 characters but 100,001 bytes.
  holder_.holder.Document().Title.SetValue(std::string(99999, 'T') + "\xC3\xA9");
  pages_ = 2;
  onPage_ = [this](TReportDevice& d, int page) {
    if (page != 1) return;
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "w" + std::to_string(i) + " ";
    text += std::string(1000, 'l');
    // Exported but never drawn: the fixture gives the field its usual "Page 1 words" before
    // printing the line.
    text_->SetAsString(text);
    d.ExportElement(*text_);
  };
  Run({"FileName=" + dir_.File("big.rsl")});
  const std::string summary = Check(dir_.File("big.rsl"));
  EXPECT_TRUE(Has(summary, "\"pages\": 2")) << summary.substr(0, 300);
  // Counting from w0, w9998 is the 9,999th word and w10000 the 10,001st, so the two checks stand
  // on either side of the limit.
  EXPECT_TRUE(Has(summary, "\"w9998\"")) << "the first 10,000 words are kept";
  EXPECT_FALSE(Has(summary, "\"w10000\""));
}

TEST_F(ArchiveExport, GroupsAreRecordedOnlyOnArchivedPages) {
  TReportBlock& header = holder_.holder.CreateBlock("GroupHeader1");
  TReportField& region = holder_.AddField("Region", dtString, &header);
  // The group level makes Region a key; Amount, without one, does not show in the recorded groups.
  region.SetGroupLevel(1);
  TReportField& amount = holder_.AddField("Amount", dtFloat, &header);
  (void)amount;
  device_.PagesRequired = true;  // a counting pass first
  pages_ = 6;
  onPage_ = [&](TReportDevice& d, int page) {
    region.SetAsString("R" + std::to_string(page));
    d.ExportElement(header);
    d.ExportElement(header);  // the same keys again: no new entry
  };
  report_.SetStartPage(3);
  report_.SetEndPage(5);
  pages_ = 5;
  Run({"FileName=" + dir_.File("g.rsl")});
  const std::string summary = Check(dir_.File("g.rsl"));
  EXPECT_TRUE(Has(summary, "\"pages\": 3")) << summary;
  // The entries keep the report's page numbers, 3 to 5, rather than counting from 1 within the
  // archive.
  EXPECT_TRUE(Has(summary, "\"groups\": [[[\"R3\"], 3], [[\"R4\"], 4], [[\"R5\"], 5]]")) << summary;
}

TEST_F(ArchiveExport, StandaloneProgramZipped) {
  device_.Body = dir_.File("body.dat");
  WriteWholeFile(device_.Body, std::string(1000, 'B'));
  Run({"FileName=" + dir_.File("Sales.exe"), "Standalone=1", "Zip=1"});
  // The program is only a step towards the zip: it is neither reported nor left in the folder.
  EXPECT_EQ(report_.ExportedFiles, std::vector<std::string>{dir_.File("Sales.zip")});
  EXPECT_EQ(FilesIn(dir_.Path()), (std::vector<std::string>{"Sales.zip", "body.dat"}));
  const auto list = RunTool({"unzip", "-Z1", dir_.File("Sales.zip")});
  EXPECT_EQ(list.output, "Sales.exe\n");
  ASSERT_EQ(RunTool({"unzip", "-q", dir_.File("Sales.zip"), "-d", dir_.File("x")}).exitCode, 0);
  const std::string program = dir_.File("x/Sales.exe");
  EXPECT_TRUE(Has(Check(program), "\"pages\": 3"));
  // The body is 1,000 bytes, yet the marker is expected at offset 400,000: the archive's place
  // does not depend on the body's length. The find gives the first occurrence.
  const auto marker = RunTool({"/usr/bin/python3", "-c",
                               "import sys; d=open(sys.argv[1],'rb').read(); "
                               "print(d.find(b'$$DataStart$$'), d[:1000]==b'B'*1000)",
                               program});
  EXPECT_EQ(marker.output, "400000 True\n");
}

TEST_F(ArchiveExport, ProgramBodyMissingOrHidingTheArchive) {
  device_.Body = dir_.File("none.dat");
  EXPECT_EQ(ErrorOf([&] {
              Run({"FileName=" + dir_.File("a.exe"), "Standalone=1"});
            }),
            Msg::FileNotFound);
  EXPECT_EQ(FilesIn(dir_.Path()), std::vector<std::string>{});
  // The path must be set for the next check to mean anything: it shows that the archive was begun
  // before the body was found missing.
  EXPECT_FALSE(device_.ArchivePath.empty());
  EXPECT_FALSE(fs::exists(device_.ArchivePath)) << "the temporary archive goes";
  device_.Body = dir_.File("body.dat");
  // This body carries the marker itself, at offset 400,100, so a search for it could stop in the
  // wrong place. The run must fail; which error it gives is left open.
  WriteWholeFile(device_.Body, std::string(400100, 'B') + "$$DataStart$$");
  EXPECT_NE(ErrorOf([&] { Run({"FileName=" + dir_.File("a.exe"), "Standalone=1"}); }), 0);
  EXPECT_EQ(FilesIn(dir_.Path()), std::vector<std::string>{"body.dat"});
  EXPECT_TRUE(report_.ExportedFiles.empty());
}

TEST_F(ArchiveExport, FailedOrAbortedRunLeavesNothing) {
  WriteWholeFile(dir_.File("old.rsl"), "previous");
  onPage_ = [](TReportDevice&, int page) {
    // Page 1 is complete by then, so there is already output to discard.
    if (page == 2) RaiseError(Msg::DiskFull, "test");
  };
  EXPECT_EQ(ErrorOf([&] { Run({"FileName=" + dir_.File("old.rsl")}); }), Msg::DiskFull);
  onPage_ = [this](TReportDevice&, int page) {
    if (page == 2) report_.Abort();
  };
  // Called without ErrorOf: an abort ends the run quietly, with no exception.
  Run({"FileName=" + dir_.File("old.rsl"), "Zip=1"});
  EXPECT_EQ(FilesIn(dir_.Path()), std::vector<std::string>{"old.rsl"});
  // The earlier file keeps its content through both runs, so a target may be replaced only once
  // the new archive is complete.
  EXPECT_EQ(ReadWholeFile(dir_.File("old.rsl")), "previous");
  EXPECT_TRUE(report_.ExportedFiles.empty());
  // The aborting hook is still set, yet a missing folder has to come out as an error, not as a
  // quiet end.
  EXPECT_EQ(ErrorOf([&] { Run({"FileName=" + dir_.File("no/such/a.rsl")}); }), Msg::CantCreateFile);
}

// ----- Page images

using ImageExport = PageDevices<TImageDevice>;

// Gives one line per file, in the order of `files`: the format Pillow detects from the content,
// then width and height.
std::string ImageSizes(const std::vector<std::string>& files) {
  std::vector<std::string> args = {"/usr/bin/python3", "-c",
                                   "import sys\nfrom PIL import Image\nfor f in sys.argv[1:]:\n"
                                   "  im = Image.open(f); print(im.format, *im.size)"};
  args.insert(args.end(), files.begin(), files.end());
  const auto r = RunTool(args);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  return r.output;
}

TEST_F(ImageExport, PagesAtTheirResolution) {
  Run({"FileName=" + dir_.File("Sales.bmp")});
  EXPECT_EQ(report_.ExportedFiles,
            (std::vector<std::string>{dir_.File("Sales Page 1.bmp"), dir_.File("Sales Page 2.bmp"),
                                      dir_.File("Sales Page 3.bmp")}));
  EXPECT_EQ(ImageSizes(report_.ExportedFiles), "BMP 794 1123\nBMP 794 1123\nBMP 794 1123\n");
  // The size is the 96-dot page doubled, 2 * 794 by 2 * 1123. Rounding 210 mm at 192 dots directly
  // would give 1587 instead of 1588.
  Run({"FileName=" + dir_.File("Sales.jpg"), "Resolution=192", "Format=jpeg"});
  EXPECT_EQ(ImageSizes({report_.ExportedFiles[0]}), "JPEG 1588 2246\n");
  // With no Format option the extension decides the format.
  Run({"FileName=" + dir_.File("Sales.emf")});
  const auto svg =
      RunTool({"emf2svg-conv", "-i", report_.ExportedFiles[0], "-o", dir_.File("p.svg")});
  EXPECT_EQ(svg.exitCode, 0) << svg.output;
}

TEST_F(ImageExport, RangeZipAndRefusals) {
  pages_ = 5;
  report_.SetStartPage(3);
  report_.SetEndPage(5);
  Run({"FileName=" + dir_.File("Sales.emf"), "Zip=TRUE"});
  EXPECT_EQ(report_.ExportedFiles, std::vector<std::string>{dir_.File("Sales.zip")});
  EXPECT_EQ(RunTool({"unzip", "-Z1", dir_.File("Sales.zip")}).output,
            "Sales Page 3.emf\nSales Page 4.emf\nSales Page 5.emf\n");
  EXPECT_EQ(FilesIn(dir_.Path()), std::vector<std::string>{"Sales.zip"});
  // Refused with or without the leading dot, even though the file name has an accepted extension.
  for (const std::string format : {".gif", "wmf"})
    EXPECT_EQ(ErrorOf([&] {
                Run({"FileName=" + dir_.File("x.jpg"), "Format=" + format});
              }),
              Msg::BadFileExtension);
  // Starts with number 0, so a run that raises nothing fails the check below. ErrorOf would not do
  // here, as the detail is needed too.
  ECorvalenError tooLarge(0, "");
  try {
    // 100 times the 96-dot page: 79,400 by 112,300 pixels, close to 9 billion.
    Run({"FileName=" + dir_.File("x.jpg"), "Resolution=9600"});
  } catch (const ECorvalenError& e) {
    tooLarge = e;
  }
  EXPECT_EQ(tooLarge.Number(), Msg::CantCreateFile);
  // The page range set above still holds, so the first file attempted is page 3's.
  EXPECT_EQ(tooLarge.Detail(), dir_.File("x Page 3.jpg"));
  EXPECT_EQ(FilesIn(dir_.Path()), std::vector<std::string>{"Sales.zip"});
}

}  // namespace
}  // namespace qy
