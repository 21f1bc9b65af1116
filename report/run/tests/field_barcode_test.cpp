// Barcode fields in a real run: a report over a text database prints each
// row's Code 128 and EAN-13 barcodes through the suite's barcode library into
// a PDF file; the page rendered by pdftoppm is read back by zbarimg, which
// must find every row's values. Without the library a barcode field prints
// its frame and the run goes on.
#include <filesystem>
#include <fstream>
#include <set>

#include "env/dictionary/tests/dictionary_test_support.h"
#include "output/pdf/tests/tool_runner.h"
#include "platform/fonts/font_service.h"
#include "platform/text.h"
#include "report/run/quillory.h"

namespace qy::testing {
namespace {

namespace fs = std::filesystem;

const char* const kLabels = "Code;Ean\r\nLUMI-2026;4006381333931\r\nShelf 12/B;9780201379624\r\n";

// Code 128 (9) and EAN-13 (0), printed with their values under the bars.
const char* const kLabelReport =
    "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=EN\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
    "\tDefaultLanguage=EN\r\n\tPaperSize=A4\r\n"
    "\tLeftMargin=1\r\n\tRightMargin=1\r\n\tTopMargin=1\r\n\tBottomMargin=1\r\n"
    "\tDefaultFieldMargins=0, 0\r\n\tFont=Arial, 10, Black\r\n\tPen=Black, Solid\r\n\tBrush=White, "
    "Clear\r\n"
    "DATA\r\n\tSourceType=Tables\r\n\tConnector=TextFile\r\n\tDatabase=Shop\r\n\tDataset=Labels\r\n"
    "\tField=Code, String, Data, Labels, Code\r\n\t\tStatus=Selected, Visible\r\n"
    "\tField=Ean, String, Data, Labels, Ean\r\n\t\tStatus=Selected, Visible\r\n"
    "REPORT\r\n"
    "\tBlock=Detail\r\n\t\tWidth=19\r\n\t\tHeight=3\r\n"
    "\t\tField=Code, String, Data, Code\r\n\t\t\tWidth=7\r\n\t\t\tHeight=2.5\r\n"
    "\t\t\tDisplayer=Barcode\r\n\t\t\tFormat=\"9;0;1;0;0;0;0;0\"\r\n"
    "\t\tField=Ean, String, Data, Ean\r\n\t\t\tX=9\r\n\t\t\tWidth=6\r\n\t\t\tHeight=2.5\r\n"
    "\t\t\tDisplayer=Barcode\r\n\t\t\tFormat=\"0;0;1;0;0;0;0;0\"\r\n";

class BarcodeFieldRun : public DictionaryTest {
 protected:
  void SetUp() override {
    fonts::FontService::Instance();  // read before XDG_CONFIG_HOME moves (see report_to_files_test)
    DictionaryTest::SetUp();
    fs::create_symlink(fs::path(LUMI_SUITE_DIR) / "lang", suite_ / "lang");
    MakeShop({{"Labels", kLabels}});
    repository_->Open();
    env_->LangManager.AddLanguage("fr");
    env_->LangManager.SetCurrentLanguage("fr");
    repository_->SetReportLanguage("fr");
    std::ofstream(folder_ / "labels.qnd", std::ios::binary) << kLabelReport;
    report_ = std::make_unique<TQuillory>(nullptr);
    report_->Repository = repository_.get();
    report_->ReportDir = folder_.string();
    report_->SetReportName("labels.qnd");
  }
  void TearDown() override {
    report_.reset();
    DictionaryTest::TearDown();
  }
  std::string RunToPdf() {
    report_->SetChannel(chPDF);
    report_->RunReport();
    EXPECT_EQ(report_->ExportedFiles.size(), 1u);
    return report_->ExportedFiles.empty() ? std::string() : report_->ExportedFiles.front();
  }
  // What zbarimg reads on the first page rendered at 300 dpi, one
  // "SYMBOLOGY:text" a barcode. The page stays in the build folder to look at
  // (one file a test: the tests may run at once).
  std::set<std::string> Scanned(const std::string& pdf) {
    const std::string png = std::string(LUMI_TEST_BINARY_DIR "/barcode_field_page_") +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const ToolResult render =
        RunTool({"pdftoppm", "-png", "-r", "300", "-f", "1", "-l", "1", "-singlefile", pdf, png});
    EXPECT_EQ(render.exitCode, 0) << render.output;
    const ToolResult scan = RunTool({"zbarimg", "-q", png + ".png"});
    std::set<std::string> found;
    for (std::string line : SplitLines(scan.output)) {
      // zbarimg's own complaints (no message bus here) share the output.
      line = Trim(line);
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos &&
          line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-") == colon)
        found.insert(line);
    }
    return found;
  }

  std::unique_ptr<TQuillory> report_;
};

TEST_F(BarcodeFieldRun, EveryRowsBarcodesScanAsTheirValues) {
  fs::create_symlink(fs::path(LUMI_SUITE_DIR) / "bin" / "qybar.so", suite_ / "bin" / "qybar.so");
  const std::string pdf = RunToPdf();
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_EQ(RunTool({"qpdf", "--check", pdf}).exitCode, 0);
  const std::set<std::string> expected{"CODE-128:LUMI-2026", "CODE-128:Shelf 12/B",
                                       "EAN-13:4006381333931", "EAN-13:9780201379624"};
  EXPECT_EQ(Scanned(pdf), expected);
  // The bars are stored losslessly: no picture of the file is a JPEG.
  const ToolResult images = RunTool({"pdfimages", "-list", pdf});
  EXPECT_EQ(images.exitCode, 0);
  EXPECT_EQ(images.output.find("jpeg"), std::string::npos) << images.output;
}

// To HTML, each barcode is a PNG picture beside the page, which the page
// shows and zbarimg reads.
TEST_F(BarcodeFieldRun, HtmlPagesShowTheBarcodesAsPictures) {
  fs::create_symlink(fs::path(LUMI_SUITE_DIR) / "bin" / "qybar.so", suite_ / "bin" / "qybar.so");
  report_->SetChannel(chHTML);
  report_->RunReport();
  ASSERT_EQ(report_->ExportedFiles.size(), 1u);
  const std::string page = report_->ExportedFiles.front();
  const ToolResult dom = RunTool({"/usr/bin/python3", LUMI_TEST_SOURCE_DIR "/html_dom.py", page});
  ASSERT_EQ(dom.exitCode, 0) << dom.output;
  std::set<std::string> found;
  int pictures = 0;
  for (const std::string& line : SplitLines(dom.output)) {
    EXPECT_NE(line.rfind("MISSING", 0), 0u) << line;
    EXPECT_NE(line.rfind("BADPICTURE", 0), 0u) << line;
    if (line.rfind("ATTR img src=", 0) != 0) continue;
    const std::string picture = (fs::path(page).parent_path() / line.substr(13)).string();
    EXPECT_EQ(fs::path(picture).extension(), ".png");
    ++pictures;
    for (std::string code : SplitLines(RunTool({"zbarimg", "-q", picture}).output))
      if (code.find(':') != std::string::npos && code.find("dbus") == std::string::npos)
        found.insert(Trim(code));
  }
  EXPECT_EQ(pictures, 4);
  EXPECT_EQ(found, (std::set<std::string>{"CODE-128:LUMI-2026", "CODE-128:Shelf 12/B",
                                          "EAN-13:4006381333931", "EAN-13:9780201379624"}));
}

TEST_F(BarcodeFieldRun, WithoutTheLibraryTheFieldsShowTheirFrames) {
  const std::string pdf = RunToPdf();
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_TRUE(Scanned(pdf).empty());
}

}  // namespace
}  // namespace qy::testing
