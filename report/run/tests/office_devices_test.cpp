// Reports over a text database run to the office formats: RTF read back with
// unrtf, workbooks with openpyxl, Word documents with python-docx and
// xmllint; the rows compared with sqlite3 over the same CSV file.
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "env/dictionary/tests/dictionary_test_support.h"
#include "lib/messages.h"
#include "output/pdf/tests/tool_runner.h"
#include "platform/fonts/font_service.h"
#include "platform/text.h"
#include "report/run/devices/excel_device.h"
#include "report/run/devices/rtf_device.h"
#include "report/run/quillory.h"

namespace qy::testing {
namespace {

namespace fs = std::filesystem;

// Names that are RTF, XML and markup in disguise, and characters beyond
// ASCII inside and outside code page 1252.
const char* const kSales =
    "Region;Name;Amount:Float;Rate:Float;Day:DateTime;Code\r\n"
    "North;}{\\rtf1\\par\\b bold;12.5;12.25;03/01/2024;0123\r\n"
    "South;Café € 中文;7.25;5;15/02/2024;0042\r\n"
    "East;<w:t>a</w:t> & \"q\" 'r';30;100;20/03/2024;7\r\n";

std::string ListReport(const std::string& document, const std::string& amountLook) {
  return "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=EN\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
         "\tDefaultLanguage=EN\r\n\tTitle=EN, \"Sales {list}\"\r\n\tPaperSize=A4\r\n" +
         document +
         "\tDefaultFieldMargins=0, 0\r\n\tFont=Arial, 10, Black\r\n"
         "DATA\r\n\tSourceType=Tables\r\n\tConnector=TextFile\r\n\tDatabase=Shop\r\n\tDataset=Sales\r\n"
         "\tField=Region, String, Data, Sales, Region\r\n\t\tStatus=Selected, Visible\r\n\t\tSort=0, Asc\r\n"
         "\tField=Name, String, Data, Sales, Name\r\n\t\tStatus=Selected, Visible\r\n"
         "\tField=Amount, Float, Data, Sales, Amount\r\n\t\tStatus=Selected, Visible\r\n"
         "\tField=Rate, Float, Data, Sales, Rate\r\n\t\tStatus=Selected, Visible\r\n"
         "\tField=Day, DateTime, Data, Sales, Day\r\n\t\tStatus=Selected, Visible\r\n"
         "\tField=Code, String, Data, Sales, Code\r\n\t\tStatus=Selected, Visible\r\n"
         "REPORT\r\n"
         "\tBlock=Detail\r\n\t\tWidth=19\r\n\t\tHeight=0.6\r\n"
         "\t\tField=Region, String, Data, Region\r\n\t\t\tWidth=3\r\n\t\t\tHeight=0.5\r\n"
         "\t\tField=Name, String, Data, Name\r\n\t\t\tX=3\r\n\t\t\tWidth=6\r\n\t\t\tHeight=0.5\r\n"
         "\t\t\tFontStyle=Bold\r\n"
         "\t\tField=Amount, Float, Data, Amount\r\n\t\t\tX=9\r\n\t\t\tWidth=3\r\n\t\t\tHeight=0.5\r\n" +
         amountLook +
         "\t\tField=Rate, Float, Data, Rate\r\n\t\t\tX=12\r\n\t\t\tWidth=2\r\n\t\t\tHeight=0.5\r\n"
         "\t\t\tFormat=\"0.00%\"\r\n"
         "\t\tField=Day, DateTime, Data, Day\r\n\t\t\tX=14\r\n\t\t\tWidth=3\r\n\t\t\tHeight=0.5\r\n"
         "\t\tField=Code, String, Data, Code\r\n\t\t\tX=17\r\n\t\t\tWidth=2\r\n\t\t\tHeight=0.5\r\n";
}

class OfficeDevices : public DictionaryTest {
 protected:
  void SetUp() override {
    fonts::FontService::Instance();  // before XDG_CONFIG_HOME moves (see report_to_files_test)
    DictionaryTest::SetUp();
    fs::create_symlink(fs::path(LUMI_SUITE_DIR) / "lang", suite_ / "lang");
    MakeShop({{"Sales", kSales}});
    repository_->Open();
    env_->LangManager.AddLanguage("fr");
    env_->LangManager.SetCurrentLanguage("fr");
    repository_->SetReportLanguage("fr");
    Write("list.qnd", ListReport("", "\t\t\tAlignment=Right\r\n\t\t\tBorder=5, 5, 5, 5\r\n"));
    Write("landscape.qnd", ListReport("\tOrientation=Landscape\r\n", ""));
    report_ = std::make_unique<TQuillory>(nullptr);
    report_->Repository = repository_.get();
    report_->ReportDir = folder_.string();
  }
  void TearDown() override {
    report_.reset();
    DictionaryTest::TearDown();
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }
  std::string Run(const std::string& reportName, TOutputChannel channel, std::vector<std::string> options) {
    report_->SetReportName(reportName);
    report_->SetChannel(channel);
    report_->ChannelParams = std::move(options);
    report_->RunReport();
    EXPECT_EQ(report_->ExportedFiles.size(), 1u);
    return report_->ExportedFiles.empty() ? std::string() : report_->ExportedFiles.front();
  }
  static std::string ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  // The lines sqlite3 prints for a query over the sales file.
  std::vector<std::string> SqliteLines(const std::string& query) {
    const std::string script =
        ".mode csv\n.separator ;\nCREATE TABLE sales(Region TEXT, Name TEXT, Amount REAL, Rate REAL, Day TEXT, "
        "Code TEXT);\n.import --skip 1 " + (data_ / "Sales.csv").string() + " sales\n.mode list\n" + query + "\n";
    std::ofstream(folder_ / "check.sql") << script;
    const ToolResult result = RunTool({"sqlite3", ":memory:", ".read " + (folder_ / "check.sql").string()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return SplitLines(result.output);
  }
  // The sheet's rows as openpyxl reads them (the system's Python, which has
  // the distribution's modules), one line a row, each cell
  // "type:value" ("num:12.5", "date:2024-01-03", "str:0123", "bold:Name").
  static std::vector<std::string> SheetLines(const std::string& file) {
    const char* script =
        "import sys, datetime, openpyxl\n"
        "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
        "def cell(c):\n"
        "    v = c.value\n"
        "    if v is None: return ''\n"
        "    if c.font is not None and c.font.b: return 'bold:' + str(v)\n"
        "    if isinstance(v, bool): return 'bool:' + str(v)\n"
        "    if isinstance(v, (int, float)): return 'num:%g' % v\n"
        "    if isinstance(v, datetime.datetime): return 'date:' + v.strftime('%Y-%m-%d')\n"
        "    return 'str:' + v\n"
        "print('dimension:' + ws.calculate_dimension())\n"
        "for row in ws.iter_rows(): print('|'.join(cell(c) for c in row))\n";
    const ToolResult result = RunTool({"/usr/bin/python3", "-c", script, file});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return SplitLines(result.output);
  }

  std::unique_ptr<TQuillory> report_;
};

TEST(RtfText, EscapesMarkupAndCodesCharactersBeyondAscii) {
  const struct {
    const char* text;
    const char* rtf;
  } cases[] = {
      {"plain", "plain"},
      {"}{\\rtf1\\par\\b", "\\}\\{\\\\rtf1\\\\par\\\\b"},
      {"Café €", "Caf\\'e9 \\'80"},
      {"中", "\\u20013?"},
      {"\xF0\x9F\x98\x80", "\\u-10179?\\u-8704?"},  // beyond the first plane: a surrogate pair
      {"a\r\nb\tc", "a\\line b\\tab c"},
  };
  for (const auto& c : cases) EXPECT_EQ(TRtfDevice::RtfText(c.text), c.rtf) << c.text;
}

TEST(RtfUnits, TwipsRoundHalfToEven) {
  EXPECT_EQ(TRtfDevice::TenMilToTwip(5), 28);     // 28.35
  EXPECT_EQ(TRtfDevice::TenMilToTwip(127), 720);  // half an inch exactly
  EXPECT_EQ(TRtfDevice::TenMilToTwip(0), 0);
}

TEST_F(OfficeDevices, RtfFramesEveryFieldWithItsFontBorderAndText) {
  const std::string rtf = ReadAll(Run("list.qnd", chRTF, {"FileName=" + (folder_ / "list.rtf").string()}));
  ASSERT_FALSE(rtf.empty());
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Arial;}}", 0), 0u) << rtf.substr(0, 80);
  EXPECT_NE(rtf.find("{\\info{\\title Sales \\{list\\}}}"), std::string::npos);
  EXPECT_EQ(rtf.back(), '}');
  // One page: no page break at all.
  EXPECT_EQ(Count(rtf, "\\page"), 0u);
  // Font, size and colour once, as they never change; bold on and off.
  EXPECT_EQ(Count(rtf, "\\f0\\fs20\\cf0\\b0\\i0\\ul0\\strike0 "), 1u);
  EXPECT_EQ(Count(rtf, "\\fs"), 1u);
  EXPECT_EQ(Count(rtf, "\\cf"), 1u);
  // Each name is bold, the field after it not: "\b" then "\b0", once a row
  // (and "\b0" once more for the first field); the data's "\b" is text.
  const std::regex boldOn(R"((^|[^\\])\\b )");
  EXPECT_EQ(std::distance(std::sregex_iterator(rtf.begin(), rtf.end(), boldOn), std::sregex_iterator()), 3);
  EXPECT_EQ(Count(rtf, "\\b0"), 4u);
  // The amount: a right-aligned frame, 0.5 mm lines on four sides.
  const std::regex framed(
      R"(\\brdrl\\brdrs\\brdrw28\\brsp\d+\\brdrt\\brdrs\\brdrw28\\brsp\d+\\brdrr\\brdrs\\brdrw28\\brsp\d+)"
      R"(\\brdrb\\brdrs\\brdrw28\\brsp\d+\\qr 12.50?)");
  EXPECT_TRUE(std::regex_search(rtf, framed)) << rtf;
  // The braces of the file balance: the data's markup stays text.
  int depth = 0;
  for (std::size_t i = 0; i < rtf.size(); ++i) {
    if (rtf[i] == '\\') {
      ++i;
    } else if (rtf[i] == '{') {
      ++depth;
    } else if (rtf[i] == '}' && --depth == 0) {
      EXPECT_EQ(i, rtf.size() - 1);
    }
  }
  EXPECT_EQ(depth, 0);
  const ToolResult text = RunTool({"unrtf", "--text", (folder_ / "list.rtf").string()});
  ASSERT_EQ(text.exitCode, 0) << text.output;
  for (const char* shown : {"}{\\rtf1\\par\\b bold", "<w:t>a</w:t> & \"q\" 'r'", "North", "0123", "03/01/2024"})
    EXPECT_NE(text.output.find(shown), std::string::npos) << shown << "\n" << text.output;
}

TEST_F(OfficeDevices, RtfOfALandscapeA4Page) {
  const std::string rtf = ReadAll(Run("landscape.qnd", chRTF, {"FileName=" + (folder_ / "wide.rtf").string()}));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(rtf, m, std::regex(R"(\\paperw(\d+) \\paperh(\d+) )"))) << rtf.substr(0, 300);
  EXPECT_NEAR(std::stoi(m[1]), 16838, 20);
  EXPECT_NEAR(std::stoi(m[2]), 11906, 20);
  EXPECT_NE(rtf.find("\\landscape "), std::string::npos);
}

TEST_F(OfficeDevices, RtfRefusesASubReportAndLeavesNoFile) {
  std::string sub = ListReport("", "");
  sub.replace(sub.find("\t\tHeight=0.6\r\n"), 0, "\t\tInsertAfter=\"landscape.qnd\"\r\n");
  Write("sub.qnd", sub);
  const std::string file = (folder_ / "sub.rtf").string();
  report_->SetReportName("sub.qnd");
  report_->SetChannel(chRTF);
  report_->ChannelParams = {"FileName=" + file};
  try {
    report_->RunReport();
    ADD_FAILURE() << "no error";
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::RtfNoSubReports);
  }
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(OfficeDevices, WorkbookCellsKeepTheirTypesUnderABoldHeader) {
  const std::string file = Run("list.qnd", chMS_Excel, {"Header=Names"});
  EXPECT_EQ(fs::path(file).extension(), ".xlsx");
  const std::vector<std::string> lines = SheetLines(file);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "dimension:A1:F4");
  EXPECT_EQ(lines[1], "bold:Region|bold:Name|bold:Amount|bold:Rate|bold:Day|bold:Code");
  // Percentages as fractions (12.25 % is 0.1225), dates as dates, codes as
  // texts keeping their zeros, the markup of the names as text.
  const std::vector<std::string> expected = SqliteLines(
      "SELECT 'str:' || Region || '|str:' || Name || '|num:' || printf('%g', Amount) || '|num:' || "
      "printf('%g', Rate / 100.0) || '|date:' || substr(Day, 7, 4) || '-' || substr(Day, 4, 2) || '-' || "
      "substr(Day, 1, 2) || '|str:' || Code FROM sales ORDER BY Region;");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), expected);
  EXPECT_NE(std::find(expected.begin(), expected.end(),
                      "str:North|str:}{\\rtf1\\par\\b bold|num:12.5|num:0.1225|date:2024-01-03|str:0123"),
            expected.end());
}

TEST_F(OfficeDevices, WithoutHeaderTheDataStillStartsOnRowTwo) {
  const std::vector<std::string> lines = SheetLines(Run("list.qnd", chMS_Excel, {"Header=None"}));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], "|||||");
  EXPECT_EQ(lines[2].substr(0, 10), "str:East|s");
}

TEST_F(OfficeDevices, WorkbookFromTheResultDatasetReadsItsTexts) {
  const std::vector<std::string> lines = SheetLines(Run("list.qnd", chMS_Excel, {"Header=Names", "Source=Dataset"}));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1].substr(0, 23), "bold:Region|bold:Name|b");
  EXPECT_EQ(lines[2].find("str:East|str:<w:t>a</w:t>"), 0u) << lines[2];
  EXPECT_NE(lines[2].find("|num:30|"), std::string::npos) << lines[2];
}

// The device driven cell by cell: column letters, the range used, and a
// sheet that would grow beyond what the format holds.
class ExcelCells : public OfficeDevices {};

TEST_F(ExcelCells, ColumnLettersAndTheRangeUsed) {
  const struct {
    std::int32_t col;
    const char* letters;
  } cases[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {28, "AB"}, {52, "AZ"}, {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}};
  for (const auto& c : cases) EXPECT_EQ(TExcelDevice::ColumnLetters(c.col), c.letters);
  TExcelDevice device(*report_);
  device.SetRow(7);
  for (int i = 0; i < 28; ++i) device.SetCol(device.Col + 1);
  EXPECT_EQ(device.MaxRange(), "A1:AB7");
}

TEST_F(ExcelCells, ASheetBeyondTheFormatsLimitsIsAnErrorAndNoFile) {
  struct TBigSheet : TExcelDevice {
    using TExcelDevice::TExcelDevice;
    void Fail() { CloseAfterFailure(); }
  };
  for (const bool tooManyRows : {true, false}) {
    const std::string file = (folder_ / "big.xlsx").string();
    TBigSheet device(*report_);
    device.FileName = file;
    device.OpenFile();
    device.SetRow(tooManyRows ? TExcelDevice::kMaxRows : 1);
    device.SetCol(tooManyRows ? 0 : TExcelDevice::kMaxCols - 1);
    device.WriteValue("last", dtString);  // the last row, the last column: it fits
    try {
      if (tooManyRows) device.FlushBuffer();
      device.WriteValue("beyond", dtString);
      ADD_FAILURE() << "no error";
    } catch (const ECorvalenError& e) {
      EXPECT_EQ(e.Number(), Msg::SheetTooLarge);
    }
    device.Fail();
    EXPECT_FALSE(fs::exists(file));
  }
}

TEST_F(OfficeDevices, WordTableHoldsTheRowsAsTheReportShowsThem) {
  const std::string file = Run("list.qnd", chMS_Word, {"Header=Names"});
  EXPECT_EQ(fs::path(file).extension(), ".docx");
  // The document's XML is well-formed whatever markup the data holds.
  const ToolResult xml = RunTool({"sh", "-c", "unzip -p \"$0\" word/document.xml | xmllint --noout -", file});
  EXPECT_EQ(xml.exitCode, 0) << xml.output;
  const char* script =
      "import sys, docx\n"
      "table = docx.Document(sys.argv[1]).tables[0]\n"
      "for i, row in enumerate(table.rows):\n"
      "    bold = all(r.bold for c in row.cells for p in c.paragraphs for r in p.runs)\n"
      "    print(('bold:' if bold else '') + '|'.join(c.text for c in row.cells))\n";
  const ToolResult read = RunTool({"/usr/bin/python3", "-c", script, file});
  ASSERT_EQ(read.exitCode, 0) << read.output;
  const std::vector<std::string> lines = SplitLines(read.output);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "bold:Region|Name|Amount|Rate|Day|Code");
  // Numbers and dates as printed (decimal comma, the rate with two decimals
  // and a percent).
  const std::vector<std::string> expected = SqliteLines(
      "SELECT Region || '|' || Name || '|' || replace(printf('%g', Amount), '.', ',') || '|' || "
      "replace(printf('%.2f', Rate), '.', ',') || '%|' || Day || '|' || Code FROM sales ORDER BY Region;");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);
}

TEST_F(OfficeDevices, OldFormatNamesAreConvertedByLibreOffice) {
  for (const auto& [channel, name] : {std::pair{chMS_Excel, "old.xls"}, std::pair{chMS_Word, "old.doc"}}) {
    const std::string file = (folder_ / name).string();
    EXPECT_EQ(Run("list.qnd", channel, {"FileName=" + file, "Header=Names"}), file);
    // A compound document, as the old formats are; nothing else left beside it.
    EXPECT_EQ(ReadAll(file).substr(0, 4), "\xD0\xCF\x11\xE0") << name;
    EXPECT_FALSE(fs::exists(fs::path(file).replace_extension(channel == chMS_Excel ? ".xlsx" : ".docx")));
  }
}

TEST_F(OfficeDevices, AnOldFormatNameNeedsLibreOffice) {
  const std::string path = std::getenv("PATH");
  setenv("PATH", (folder_ / "nothing").c_str(), 1);
  const std::string file = (folder_ / "old.xls").string();
  report_->SetReportName("list.qnd");
  report_->SetChannel(chMS_Excel);
  report_->ChannelParams = {"FileName=" + file};
  try {
    report_->RunReport();
    ADD_FAILURE() << "no error";
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::OfficeConnectionFailed);
    EXPECT_NE(std::string(e.what()).find("LibreOffice"), std::string::npos) << e.what();
  }
  setenv("PATH", path.c_str(), 1);
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace qy::testing
