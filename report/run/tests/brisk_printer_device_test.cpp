/*
 * Prints small list reports through a text printer driver into a file and checks the characters
 * and control bytes that come out. The fixture makes a two-row text table and a report component
 * set to French. A test puts a report together from ListReport and its field lines and passes it
 * to Run, which writes the report and the driver file, prints, and returns the output. One further
 * report, a crosstab, must be refused.
 */
#include "report/run/devices/brisk_printer_device.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "env/dictionary/tests/dictionary_test_support.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "platform/fonts/font_service.h"
#include "report/run/quillory.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

// The heading line gives Amount its type after a colon. The first amount has seven whole digits
// and one decimal, so grouping and padding both show in the output.
constexpr char kRows[] =
    "Region;Name;Amount:Float\r\nNorth;Lille shop;1234567.5\r\nSouth;Nice port;7.25\r\n";

// A list of the rows: a detail block with the fields given.
std::string ListReport(const std::string& detailFields) {
  // With no margins, a field's X counts from the paper's edge, and 12-point Courier New gives 10
  // characters an inch. The text ends inside the detail block, so `detailFields` must start at two
  // tabs. Rows are sorted by name: Lille first.
  return "Corvalen "
         "Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=EN\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
         "\tDefaultLanguage=EN\r\n\tTitle=EN, \"Rows\"\r\n\tPaperSize=A4\r\n"
         "\tLeftMargin=0\r\n\tRightMargin=0\r\n\tTopMargin=0\r\n\tBottomMargin=0\r\n"
         "\tFont=Courier New, 12, Black\r\n\tPen=Black, Solid\r\n\tBrush=White, Clear\r\n"
         "DATA\r\n\tSourceType=Tables\r\n\tConnector=TextFile\r\n\tDatabase=Shop\r\n"
         "\tDataset=Sales\r\n"
         "\tField=Name, String, Data, Sales, Name\r\n\t\tStatus=Selected, Visible\r\n"
         "\t\tSort=0, Asc\r\n"
         "\tField=Amount, Float, Data, Sales, Amount\r\n\t\tStatus=Selected, Visible\r\n"
         "REPORT\r\n\tBlock=Detail\r\n\t\tWidth=19\r\n\t\tHeight=0.5\r\n" +
         detailFields;
}

class BriskDeviceRuns : public testing::DictionaryTest {
 protected:
  void SetUp() override {
    // Made before the base fixture sets up its own XDG folders.
    fonts::FontService::Instance();
    testing::DictionaryTest::SetUp();
    // The base fixture's suite folder gets the real language library, which the French texts and
    // formats need.
    fs::create_symlink(fs::path(LUMI_SUITE_DIR) / "lang", suite_ / "lang");
    MakeShop({{"Sales", kRows}});
    repository_->Open();
    env_->LangManager.AddLanguage("fr");
    env_->LangManager.SetCurrentLanguage("fr");
    repository_->SetReportLanguage("fr");
    report_ = std::make_unique<TQuillory>(nullptr);
    report_->Repository = repository_.get();
    report_->ReportDir = folder_.string();
    report_->WantPrintDialog = false;
    report_->WantProgressMessages = false;
    // Answers for the system, so the result does not depend on the printers of the machine.
    report_->PrinterInstalled = [] { return true; };
  }
  void TearDown() override {
    // The report holds a plain pointer to the repository, so it goes before the base fixture takes
    // that down.
    report_.reset();
    testing::DictionaryTest::TearDown();
  }
  // Runs the report to the fast printer's default driver (a file); the
  // text printed.
  std::string Run(const std::string& report, const std::string& driverExtra = "",
                  const std::vector<std::string>& params = {}) {
    Write("list.qnd", report);
    fs::create_directories(suite_ / "BriskPrinter");
    std::ifstream golden(fs::path(LUMI_SOURCE_DIR) / "output/printer/tests/brisk/File.bpr");
    // The driver file is written anew each time, so sections added for one case do not reach the
    // next. The stream is a temporary, closed at the end of the statement, before the report runs.
    std::ofstream(suite_ / "BriskPrinter" / "File.bpr")
        << std::string(std::istreambuf_iterator<char>(golden), {}) << driverExtra;
    report_->SetReportName("list.qnd");
    report_->SetOutputFormat("BriskPrinter");
    const fs::path out = folder_ / "list.txt";
    report_->ChannelParams.push_back("FileName=" + out.string());
    for (const std::string& param : params) report_->ChannelParams.push_back(param);
    report_->RunReport();
    // Binary, so that line ends and the driver's control bytes are returned as printed.
    std::ifstream in(out, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }
  std::unique_ptr<TQuillory> report_;
};

TEST_F(BriskDeviceRuns, PrintsTheRowsAsLinesOfText) {
  // The format's single space stands before the last three whole digits, so 1234567.5 becomes
  // "1234 567,50" and not "1 234 567,50". The comma is the French decimal sign, and two decimals
  // are forced.
  const std::string text = Run(ListReport(
      "\t\tField=Name, String, Data, Name\r\n\t\t\tWidth=6\r\n\t\t\tHeight=0.5\r\n"
      "\t\tField=Amount, Float, Data, Amount\r\n\t\t\tX=7\r\n\t\t\tWidth=5\r\n\t\t\tHeight=0.5\r\n"
      "\t\t\tFormat=\"# ##0.00\"\r\n"));
  EXPECT_NE(text.find("Lille shop"), std::string::npos) << text;
  EXPECT_NE(text.find("Nice port"), std::string::npos) << text;
  // The no-break thousand separator of the user's format prints as a space.
  EXPECT_NE(text.find("1234 567,50"), std::string::npos) << text;
}

// `lines` continue the field's own statements, so they need three tabs.
std::string NameField(const std::string& lines) {
  return "\t\tField=Name, String, Data, Name\r\n\t\t\tWidth=6\r\n" + lines;
}

TEST_F(BriskDeviceRuns, OverlappingTextsMakeRoomAndLowFieldsTakeOneLine) {
  // The name has no height but must still take a line. It covers 0 to 6 cm, and the amount starts
  // at 1 cm, inside it.
  const std::string text =
      Run(ListReport(NameField("\t\t\tHeight=0\r\n") +
                     "\t\tField=Amount, Float, Data, Amount\r\n\t\t\tX=1\r\n\t\t\tWidth=12\r\n"
                     "\t\t\tHeight=0.5\r\n\t\t\tAlignment=Left\r\n\t\t\tFormat=\"# ##0.00\"\r\n"));
  // The amount, written over the name's cells, moves right past them.
  const std::string first = text.substr(0, text.find("\r\n"));
  EXPECT_TRUE(first.starts_with("Lille shop")) << text;
  EXPECT_NE(first.find("1234 567,50"), std::string::npos) << text;
  // 6 cm at 10 characters an inch is 23.6, so the name takes 24 cells, 0 to 23, and the amount may
  // start at 24. The check before it matters: a failed find would also pass this one.
  EXPECT_GE(first.find("1234"), 24u) << first;
}

TEST_F(BriskDeviceRuns, BordersStylesAndFontsFollowTheDriver) {
  // The numbers are byte values in decimal: bold begins with 27, the "\x1b" looked for below, and
  // font 1 is switched by 15 and 18, "\x0f" and "\x12".
  const std::string drivers =
      "[Bold]\nBegin=27,69\nEnd=27,70\n[Font 1]\nCPI=17\nBegin=15\nEnd=18\n";
  // `present` and `absent` are sets of characters looked up one by one, not strings to match; an
  // empty one checks nothing. Run appends its options to the same report's list, so a case that
  // switches a feature off stands after those that need it on.
  const struct {
    const char* field;
    std::vector<std::string> params;
    const char* present;  // bytes the output holds
    const char* absent;   // bytes it does not
  } cases[] = {
      // 2 tenths: single lines; 3 tenths (the driver's ThickLine): double.
      {"\t\t\tBorder=2\r\n", {}, "|-", "="},
      {"\t\t\tBorder=3\r\n", {}, "|=", "-"},
      {"\t\t\tBorder=3\r\n", {"Borders=0"}, "Lille", "|=-"},
      {"\t\t\tFontStyle=Bold\r\n", {}, "\x1b", ""},
      {"\t\t\tFontStyle=Bold\r\n", {"Styles=0"}, "Lille", "\x1b"},
      // Courier New at 7 points is 17 characters an inch: font 1.
      {"\t\t\tFont=Courier New, 7, Black\r\n", {}, "\x0f\x12", ""},
      {"\t\t\tFont=Courier New, 7, Black\r\n", {"Fonts=0"}, "Lille", "\x0f\x12"},
  };
  for (const auto& c : cases) {
    const std::string text = Run(
        ListReport(NameField("\t\t\tHeight=0.5\r\n" + std::string(c.field))), drivers, c.params);
    const std::string what = std::string(c.field) + (c.params.empty() ? "" : c.params[0]);
    EXPECT_NE(text.find("Lille shop"), std::string::npos) << what << text;
    for (char ch : std::string(c.present))
      EXPECT_NE(text.find(ch), std::string::npos) << what << " lacks " << int(ch) << "\n" << text;
    for (char ch : std::string(c.absent))
      EXPECT_EQ(text.find(ch), std::string::npos) << what << " has " << int(ch) << "\n" << text;
  }
}

TEST_F(BriskDeviceRuns, ACrosstabReportIsRefused) {
  // The CrossTab statement under the second key is what makes this a crosstab; the block and its
  // field are ordinary.
  const std::string crosstab =
      "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=EN\r\nDOCUMENT\r\n"
      "\tUnit=Cm\r\n\tDefaultLanguage=EN\r\n\tTitle=EN, \"Cross\"\r\n\tPaperSize=A4\r\n"
      "DATA\r\n\tSourceType=Tables\r\n\tConnector=TextFile\r\n\tDatabase=Shop\r\n"
      "\tDataset=Sales\r\n"
      "\tField=Region, String, Data, Sales, Region\r\n\t\tStatus=Selected, Visible\r\n"
      "\tField=Name, String, Data, Sales, Name\r\n\t\tStatus=Selected, Visible\r\n"
      "\tField=Amount, Float, Data, Sales, Amount\r\n\t\tStatus=Selected, Visible, "
      "Totalized\r\n\t\tSummary=Sum\r\n"
      "\tKey=Region\r\n\tKey=Name\r\n\t\tCrossTab=Standard\r\n"
      "REPORT\r\n\tBlock=Detail\r\n\t\tHeight=0.5\r\n"
      "\t\tField=Region, String, Data, Region\r\n\t\t\tWidth=3\r\n\t\t\tHeight=0.5\r\n";
  // Stays 0 if the report prints after all, and the check then fails.
  std::int32_t error = 0;
  try {
    Run(crosstab);
  } catch (const ECorvalenError& e) {
    error = e.Number();
  }
  EXPECT_EQ(error, Msg::CrosstabChannelIncompatible);
}

}  // namespace
}  // namespace qy
