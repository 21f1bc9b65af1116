/*
 * Exports small reports through the PDF device and checks the written file with outside tools such
 * as qpdf, pdfinfo and pdftotext. A test sets pages_ and onPage_, then calls Export, which hands
 * over the options, prints and returns the file's name; Tool then runs a command on that file and
 * expects exit code 0. The page loop installed by the fixture calls onPage_ on each page and adds
 * a "Page n" line for the text checks to find. The last test needs no report: it compares the font
 * of a page canvas with the font of the PDF writer beneath it.
 */
#include "report/run/devices/pdf_device.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <sstream>

#include "lib/messages.h"
#include "output/pdf/tests/tool_runner.h"
#include "platform/fd.h"
#include "report/model/document.h"
#include "report/run/devices/pdf_page_canvas.h"
#include "report/run/tests/export_test_report.h"

namespace qy {
namespace {

using testing::ExportReport;
using testing::QueueDevice;
using testing::RunTool;
using testing::ScratchDir;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class PdfExport : public ::testing::Test {
 protected:
  PdfExport() {
    report_.SetChannel(chPDF);
    report_.SetReportName("Invoice.qnd");
    report_.ReportDir = dir_.Path().string();
    report_.WantProgressMessages = false;
    // The field belongs to holder_; text_ only points at it and is reused for each line that is
    // printed.
    text_ = &holder_.AddField("Text", dtString);
    // The loop reads pages_ and onPage_ when it runs, so a test may set them after construction.
    // onPage_ comes before SetFont, so the "Page n" line has the same font whatever onPage_ chose.
    device_.Pages = [this](QueueDevice<TPdfDevice>& d) {
      for (int page = 1; page <= pages_; ++page) {
        d.StartPage();
        if (onPage_) onPage_(d, page);
        d.SetFont("Liberation Sans", 14, RGB(0, 0, 0), 0);
        Line(d, "Page " + std::to_string(page), 72, 72);
      }
    };
  }
  void Line(TReportDevice& d, const std::string& text, std::int32_t x, std::int32_t y) {
    text_->SetAsString(text);
    d.PrintLine(*text_, x, y, text);
  }
  // Errors of the run pass through to the caller, in which case no name is returned.
  std::string Export(const std::vector<std::string>& options) {
    report_.ChannelParams = options;
    device_.Print();
    return device_.FileName;
  }
  // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value; the
  // output comes back even after a failure.
  static std::string Tool(const std::vector<std::string>& args) {
    const auto r = RunTool(args);
    EXPECT_EQ(r.exitCode, 0) << args[0] << ": " << r.output;
    return r.output;
  }

  ScratchDir dir_;
  // Members are built in this order and destroyed in reverse: device_ takes a reference to
  // report_, and holder_ takes both, so neither may move above what it uses.
  TQuillory report_{nullptr};
  QueueDevice<TPdfDevice> device_{report_};
  ExportReport holder_{device_, report_};
  TReportField* text_ = nullptr;
  int pages_ = 3;
  std::function<void(TReportDevice&, int)> onPage_;
};

TEST_F(PdfExport, PagesTextAndShapesPassTheOutsideTools) {
  onPage_ = [this](TReportDevice& d, int page) {
    d.SetPen(RGB(0, 0, 128), 2, page::TPenStyle::psSolid);
    d.SetBrush(RGB(255, 255, 200), page::TBrushStyle::bsSolid);
    d.DrawRectangle(60, 60, 400, 100);
    d.DrawLine(60, 120, 530, 120);
    d.DrawRoundRect(60, 140, 300, 200, 20, 20);
    d.FillColorGradientRect({320, 140, 530, 240}, RGB(0, 128, 255), 10, 10, 0, false);
    d.SetFont("DejaVu Sans", 11, RGB(160, 0, 0), page::fsBold);
    Line(d, "Total group " + std::to_string(page) + ": 1 234,50", 72, 260);
  };
  const std::string file = Export({"EmbedFonts=1", "Title=Monthly invoices", "Author=Accounts"});
  // The file takes the report's name with the extension changed, in ReportDir: "Invoice.qnd" gives
  // "Invoice.pdf".
  EXPECT_EQ(report_.ExportedFiles, std::vector<std::string>{dir_.File("Invoice.pdf")});
  Tool({"qpdf", "--check", file});
  const std::string info = Tool({"pdfinfo", file});
  EXPECT_TRUE(Contains(info, "Pages:           3")) << info;
  EXPECT_TRUE(Contains(info, "Title:           Monthly invoices")) << info;
  EXPECT_TRUE(Contains(info, "Author:          Accounts")) << info;
  // A4 in whole points: 210 mm / 25.4 * 72 is 595.3, and 297 mm gives 841.9.
  EXPECT_TRUE(Contains(info, "595 x 842")) << info;
  const std::string text = Tool({"pdftotext", "-layout", file, "-"});
  for (const char* part : {"Page 1", "Page 3", "Total group 2: 1 234,50"})
    EXPECT_TRUE(Contains(text, part)) << text;
  // Embedding as asked: DejaVu is embedded, Liberation Sans (not listed as
  // non-embedded) too, the listed Arial family would not be.
  const std::string fonts = Tool({"pdffonts", file});
  std::istringstream lines(fonts);
  // Counted so that the loop cannot pass by matching no line. Three pages use both fonts, yet each
  // may be listed only once, which makes 2.
  int embedded = 0;
  for (std::string line; std::getline(lines, line);)
    if (Contains(line, "DejaVu") || Contains(line, "Liberation")) {
      EXPECT_TRUE(Contains(line, " yes ")) << line;
      ++embedded;
    }
  EXPECT_EQ(embedded, 2) << fonts;
  // The first page as a picture, kept in the build folder to look at.
  Tool({"pdftoppm", "-png", "-r", "60", "-f", "1", "-l", "1", file,
        LUMI_TEST_BINARY_DIR "/pdf_device_page"});
  // pdftoppm adds the page number to the name it is given, hence the "-1".
  EXPECT_TRUE(std::filesystem::exists(LUMI_TEST_BINARY_DIR "/pdf_device_page-1.png"));
}

// A name of another script prints as written (the CSV keeps it too); a
// character no code page holds prints as "?" and is named in the run's
// warnings.
TEST_F(PdfExport, NamesOfOtherScriptsPrintAndUnprintableCharactersAreWarned) {
  pages_ = 1;
  onPage_ = [this](TReportDevice& d, int) {
    d.SetFont("Liberation Sans", 11, 0, 0);
    Line(d, "Łukasz Şahin Ελένη 中", 72, 200);
  };
  const std::string text = Tool({"pdftotext", Export({}), "-"});
  EXPECT_TRUE(Contains(text, "Łukasz Şahin Ελένη ?\n")) << text;
  // One warning for the single character that was replaced, naming it by its code point: U+4E2D is
  // 中.
  ASSERT_EQ(device_.RunWarnings.size(), 1u);
  EXPECT_TRUE(Contains(device_.RunWarnings[0], "U+4E2D")) << device_.RunWarnings[0];
}

TEST_F(PdfExport, TextIsMeasuredInPointsBeforeAndAfterOpening) {
  // No page is open yet, so this measure has to work without a started document.
  device_.SetFont("Liberation Sans", 10, 0, 0);
  const std::int32_t before = device_.TextWidth("Total of the group");
  // At size 10 this is 7838 / 1000 * 10 = 78.4 points.
  EXPECT_NEAR(before, 78, 1);  // 7838 thousandths of an em in the Helvetica metrics
  onPage_ = [&](TReportDevice& d, int) {
    d.SetFont("Liberation Sans", 10, 0, 0);
    EXPECT_NEAR(d.TextWidth("Total of the group"), before, 1);
    EXPECT_GT(d.TextHeight(), 8);
  };
  Export({});
}

// The value "yes" does not turn embedding on, whereas "1" does in the first test.
TEST_F(PdfExport, FontsAreNotEmbeddedUnlessExactlyOne) {
  const std::string file = Export({"EmbedFonts=yes"});
  const std::string fonts = Tool({"pdffonts", file});
  // pdffonts prints its "emb" and "sub" columns side by side, so two adjacent "yes" would mark an
  // embedded subset.
  EXPECT_FALSE(Contains(fonts, " yes yes ")) << fonts;
}

TEST_F(PdfExport, StartPageThreeGivesThatPageFirst) {
  pages_ = 5;
  // Pages 3, 4 and 5 of five remain, so the file has 3 pages and its first one reads "Page 3".
  report_.SetStartPage(3);
  const std::string file = Export({});
  EXPECT_TRUE(Contains(Tool({"pdfinfo", file}), "Pages:           3"));
  const std::string first = Tool({"pdftotext", "-f", "1", "-l", "1", file, "-"});
  EXPECT_TRUE(Contains(first, "Page 3")) << first;
  EXPECT_FALSE(Contains(first, "Page 1")) << first;
}

TEST_F(PdfExport, LandscapeAndASizeChangeMidRun) {
  holder_.holder.Document().SetOrientation(poLandscape);
  // onPage_ runs after StartPage, so page 2 already has its size when the orientation changes.
  // Page 3 is the first to start with the new one, which is why pages 1 and 3 are compared.
  onPage_ = [this](TReportDevice&, int page) {
    if (page == 2) holder_.holder.Document().SetOrientation(poPortrait);
  };
  const std::string file = Export({});
  const std::string info = Tool({"pdfinfo", "-f", "1", "-l", "3", file});
  EXPECT_TRUE(Contains(info, "Page    1 size:  842 x 595")) << info;
  EXPECT_TRUE(Contains(info, "Page    3 size:  595 x 842")) << info;
}

TEST_F(PdfExport, LinksForAddressesAndMail) {
  onPage_ = [this](TReportDevice& d, int page) {
    if (page != 1) return;
    Line(d, "https://example.org/orders", 72, 300);
    Line(d, "sales@example.org", 72, 330);
    Line(d, "its:not-a-web-link", 72, 360);
  };
  const std::string file = Export({"Compress=None"});
  Tool({"qpdf", "--check", file});
  // qpdf's JSON describes the objects without the contents of their streams, so an address found
  // there comes from a link and not from the drawn text.
  const std::string json = Tool({"qpdf", "--json", file});
  EXPECT_TRUE(Contains(json, "https://example.org/orders")) << "URI link";
  EXPECT_TRUE(Contains(json, "mailto:sales@example.org")) << "mail link";
  EXPECT_FALSE(Contains(json, "its:not-a-web-link\"")) << "its: is no link";
}

TEST_F(PdfExport, PasswordsProtectTheFile) {
  const std::string file = Export({"UserPassword=s3cret", "OwnerPassword=0wner"});
  // RunTool is called directly because a failure is wanted here; Tool would report the exit code
  // as an error.
  EXPECT_NE(RunTool({"pdftotext", file, "-"}).exitCode, 0);
  Tool({"qpdf", "--check", "--password=s3cret", file});
  EXPECT_TRUE(Contains(Tool({"pdftotext", "-upw", "s3cret", file, "-"}), "Page 2"));
}

TEST_F(PdfExport, OptionsAreReadAsTheChannelSays) {
  // What a set of options must give: the picture compression, the JPEG quality, and whether the
  // page contents are deflated. Without options these are cpJpeg, 90 and deflated pages.
  struct Case {
    std::vector<std::string> options;
    TPdfCompressMode compress;
    int quality;
    bool deflatedPages;
  } cases[] = {{{}, cpJpeg, 90, true},
               {{"Compress=zlib", "JpegQuality=150"}, cpZlib, 100, true},
               {{"Compress=tiff", "JpegQuality=0"}, cpNone, 1, false},
               {{"Compress=None", "JpegQuality=90"}, cpNone, 90, false},
               {{"Compress=JPEG", "JpegQuality=55"}, cpJpeg, 55, true}};
  // The quality is held within 1 to 100 (150 becomes 100, 0 becomes 1), names are read in any
  // case, and an unknown name such as "tiff" counts as no compression. cpJpeg concerns pictures:
  // the page contents are still deflated.
  for (const auto& c : cases) {
    pages_ = 1;
    const std::string file = Export(c.options);
    EXPECT_EQ(device_.Box().ImageCompressMode(), c.compress);
    EXPECT_EQ(device_.Box().JpegQuality(), c.quality);
    const std::string bytes = ReadWholeFile(file).value_or("");
    EXPECT_EQ(Contains(bytes, "/Filter/FlateDecode"), c.deflatedPages) << c.options.size();
    // A deflated page too short to gain from compression may sit in a stored
    // block, its text still readable: only the uncompressed form is sure.
    if (!c.deflatedPages) {
      EXPECT_TRUE(Contains(bytes, "(Page 1) Tj"));
    }
    const std::string plain = dir_.File("plain.pdf");
    // Unpacking the streams lets the same text be looked for in every mode, deflated or not.
    Tool({"qpdf", "--stream-data=uncompress", file, plain});
    EXPECT_TRUE(Contains(ReadWholeFile(plain).value_or(""), "(Page 1) Tj"));
    Tool({"qpdf", "--check", file});
  }
  Export({"NonEmbeddedFonts=Arial, Verdana"});
  // The list is split at the comma alone, so the blank stays in front of "Verdana".
  EXPECT_EQ(device_.Box().NonEmbeddedFonts(), (std::vector<std::string>{"Arial", " Verdana"}));
  try {
    Export({"JpegQuality=high"});
    FAIL() << "no error";
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::BadIntegerValue);
  }
  // A refused option leaves no file under the report's name, not even the one an earlier export of
  // this test wrote.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("Invoice.pdf")));
}

TEST_F(PdfExport, PicturesConstantOnceDataBoundEachTime) {
  auto picture = std::make_shared<Picture>(40, 20);
  picture->FillRect(0, 0, 20, 20, 0xCC0000);
  TReportField& logo = holder_.AddField("Logo", dtImage);
  logo.SetSourceKind(srConst);
  logo.AssignImage(picture);
  logo.ImageRect = {400, 40, 480, 80};
  TReportField& photo = holder_.AddField("Photo", dtImage);
  // A separate object with the same pixels, so the two fields do not share one Picture.
  photo.AssignImage(std::make_shared<Picture>(*picture));
  photo.ImageRect = {400, 100, 480, 140};
  photo.ImageDisplayMode = dsMosaic;  // two copies across, two down
  onPage_ = [&](TReportDevice& d, int) {
    d.PrintElementImage(logo);
    d.PrintElementImage(photo);
  };
  const std::string file = Export({"Compress=Zlib"});
  Tool({"qpdf", "--check", file});
  const std::string images = Tool({"pdfimages", "-list", file});
  // One shared logo object, twelve mosaic copies (four on each of three pages).
  std::istringstream lines(images);
  std::set<std::string> objects;
  int shown = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string pageNo, num, type, w, h, color, comp, bpc, enc, interp, object;
    // The heading has enough words to be read but its third one is "type", so the next check drops
    // it; the dashed line below it is a single word and fails here.
    if (!(fields >> pageNo >> num >> type >> w >> h >> color >> comp >> bpc >> enc >> interp >>
          object))
      continue;
    if (type != "image") continue;
    ++shown;
    objects.insert(object);
  }
  // Each page shows 1 logo and 2 x 2 photo copies, so three pages show 3 * 5 = 15 pictures. The
  // logo is one object throughout and each photo copy has its own: 1 + 12 = 13.
  EXPECT_EQ(shown, 15) << images;
  EXPECT_EQ(objects.size(), 13u) << images;
}

// A file system that fills while the pages are written: the process's
// file-size limit makes the file's writes fail as a full disk does (a write
// past it fails with EFBIG instead of a signal).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // Must come before the limit is lowered: by default the signal ends the process at the first
    // write past the limit.
    handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the soft
    // one again without privileges.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit goes back first. In the other order, a write between the two calls could raise the
  // signal under its former handler.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, handler_);
  }
  // A copy would put the saved limit and handler back a second time.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*handler_)(int) = SIG_DFL;
};

TEST_F(PdfExport, ADiskThatFillsWhileThePagesAreWrittenIsTheDiskFullError) {
  pages_ = 300;  // far more than the writer holds before it writes
  std::string detail;
  int number = 0;
  {
    // The limit covers the whole process, so it lives in a block that ends before the checks
    // report anything.
    FileSizeLimit limit(16384);
    try {
      Export({"Compress=None"});
    } catch (const ECorvalenError& e) {
      number = e.Number();
      detail = e.Detail();
    }
  }
  EXPECT_EQ(number, Msg::DiskFull);
  // The error names the file the user asked for, not the temporary one.
  EXPECT_EQ(detail, dir_.File("Invoice.pdf"));
  EXPECT_TRUE(report_.ExportedFiles.empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir_.Path())) << "neither the file nor its temporary";
}

TEST_F(PdfExport, AFailedOrAbortedRunLeavesNoFile) {
  onPage_ = [](TReportDevice&, int page) {
    if (page == 2) throw std::runtime_error("field failed");
  };
  // Page 1 is complete when page 2 throws; the error reaches the caller unchanged and what was
  // written is dropped.
  EXPECT_THROW(Export({}), std::runtime_error);
  EXPECT_TRUE(report_.ExportedFiles.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.File("Invoice.pdf")));
  // Aborted while the pages are written.
  report_.PassState = 1;
  device_.FileName.clear();
  onPage_ = [this](TReportDevice&, int page) {
    if (page == 2) report_.Abort();
  };
  // An abort is no error: Export returns normally, and the absent file and the empty list show
  // that nothing was kept.
  Export({});
  EXPECT_TRUE(report_.ExportedFiles.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.File("Invoice.pdf")));
}

// The writer's font follows the page canvas's at every text and measure:
// each kind of change is seen, and a font the writer changed for itself (a
// link's blue underlined text) is set back at the next text.
TEST(PdfPageCanvas, TheWritersFontFollowsEveryChange) {
  TPdfBox box;
  TPdfPageCanvas canvas(box.Canvas());
  // The changes build on each other, since every step starts from the canvas's current font.
  // "italic" assigns the whole Style and so also takes bold away, and "Courier Old" differs from
  // "Courier New" without a change of length.
  const std::pair<const char*, std::function<void(page::TFont&)>> changes[] = {
      {"name", [](page::TFont& f) { f.Name = "Courier New"; }},
      {"size", [](page::TFont& f) { f.Size = 14; }},
      {"colour", [](page::TFont& f) { f.Color = RGB(160, 0, 0); }},
      {"bold", [](page::TFont& f) { f.Style = page::fsBold; }},
      {"italic", [](page::TFont& f) { f.Style = page::fsItalic; }},
      {"underline and strike-out",
       [](page::TFont& f) { f.Style = page::fsUnderline | page::fsStrikeOut; }},
      {"name of the same length", [](page::TFont& f) { f.Name = "Courier Old"; }},
      {"back", [](page::TFont& f) { f = page::TFont{}; }},
  };
  // PdfFontOnly is asked first, so the writer's font is brought up to date before it is compared
  // attribute by attribute.
  auto expectSame = [&](const char* what) {
    const TPdfCanvasFont& pdf = canvas.PdfFontOnly().Font();
    const page::TFont& f = canvas.Font();
    EXPECT_EQ(pdf.Name, f.Name) << what;
    EXPECT_EQ(pdf.Size, f.Size) << what;
    EXPECT_EQ(pdf.Color, TPdfColor(f.Color)) << what;
    EXPECT_EQ(pdf.Bold, bool(f.Style & page::fsBold)) << what;
    EXPECT_EQ(pdf.Italic, bool(f.Style & page::fsItalic)) << what;
    EXPECT_EQ(pdf.Underline, bool(f.Style & page::fsUnderline)) << what;
    EXPECT_EQ(pdf.StrikeOut, bool(f.Style & page::fsStrikeOut)) << what;
  };
  for (const auto& [what, change] : changes) {
    page::TFont font = canvas.Font();
    change(font);
    canvas.SetFont(font);
    expectSame(what);
  }
  TPdfCanvasFont link = box.Canvas().Font();
  link.Color = PdfRGB(0, 0, 255);
  link.Underline = true;
  // Set on the writer directly, past the page canvas, whose own font stays at its default; the
  // comparison that follows must find that default again.
  box.Canvas().SetFont(link);
  expectSame("after a link");
}

}  // namespace
}  // namespace qy
