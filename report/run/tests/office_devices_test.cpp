// Reports over a text database run to the office formats: RTF read back with
// unrtf, workbooks with openpyxl, Word documents with python-docx and
// xmllint; the rows compared with sqlite3 over the same CSV file.
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "env/dictionary/tests/dictionary_test_support.h"
#include "lib/messages.h"
#include "lib/zip/zip.h"
#include "output/pdf/tests/tool_runner.h"
#include "platform/fonts/font_service.h"
#include "platform/picture/picture.h"
#include "platform/text.h"
#include "report/run/devices/excel_device.h"
#include "report/run/devices/merge_template.h"
#include "report/run/devices/office_convert.h"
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

// Two slots vary the report: document goes into the DOCUMENT section, amountLook straight after
// the height of the Amount field. The second slot takes properties of that field, at three tabs,
// or a whole further field, at two. REPORT is the last section, so callers can append blocks to
// the returned text. Region is sorted ascending, so the rows come out as East, North, South and
// not in the order of kSales; the indexes used in the tests below rely on that.
std::string ListReport(const std::string& document, const std::string& amountLook) {
  return "Corvalen "
         "Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=EN\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
         "\tDefaultLanguage=EN\r\n\tTitle=EN, \"Sales {list}\"\r\n\tPaperSize=A4\r\n" +
         document +
         "\tDefaultFieldMargins=0, 0\r\n\tFont=Arial, 10, Black\r\n"
         "DATA\r\n\tSourceType=Tables\r\n\tConnector=TextFile\r\n\tDatabase=Shop\r\n\tDataset="
         "Sales\r\n"
         "\tField=Region, String, Data, Sales, Region\r\n\t\tStatus=Selected, "
         "Visible\r\n\t\tSort=0, Asc\r\n"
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
         "\t\tField=Amount, Float, Data, "
         "Amount\r\n\t\t\tX=9\r\n\t\t\tWidth=3\r\n\t\t\tHeight=0.5\r\n" +
         amountLook +
         "\t\tField=Rate, Float, Data, Rate\r\n\t\t\tX=12\r\n\t\t\tWidth=2\r\n\t\t\tHeight=0.5\r\n"
         "\t\t\tFormat=\"0.00%\"\r\n"
         "\t\tField=Day, DateTime, Data, Day\r\n\t\t\tX=14\r\n\t\t\tWidth=3\r\n\t\t\tHeight=0.5\r\n"
         "\t\tField=Code, String, Data, "
         "Code\r\n\t\t\tX=17\r\n\t\t\tWidth=2\r\n\t\t\tHeight=0.5\r\n";
}

// A Word document for a mail merge: a simple DOCVARIABLE field, a complex
// one whose instruction is split over three runs and names "block.field",
// and one showing a field whose text is empty, between brackets.
const char* const kMergeBody =
    "<w:p><w:r><w:t xml:space=\"preserve\">Client: </w:t></w:r>"
    "<w:fldSimple w:instr=\" DOCVARIABLE Name \\* MERGEFORMAT "
    "\"><w:r><w:rPr><w:b/></w:rPr><w:t>old name</w:t></w:r>"
    "</w:fldSimple></w:p>"
    "<w:p><w:r><w:t xml:space=\"preserve\">Amount: </w:t></w:r><w:r><w:fldChar "
    "w:fldCharType=\"begin\"/></w:r>"
    "<w:r><w:instrText xml:space=\"preserve\"> DOC</w:instrText></w:r>"
    "<w:r><w:instrText xml:space=\"preserve\">VARIABLE Detail.Amo</w:instrText></w:r>"
    "<w:r><w:instrText xml:space=\"preserve\">unt </w:instrText></w:r>"
    "<w:r><w:fldChar "
    "w:fldCharType=\"separate\"/></w:r><w:r><w:t>old</w:t></w:r><w:r><w:t>amount</w:t></w:r>"
    "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>"
    "<w:p><w:r><w:t>Empty: [</w:t></w:r><w:fldSimple w:instr=\"DOCVARIABLE "
    "empty\"><w:r><w:t>x</w:t></w:r></w:fldSimple>"
    "<w:r><w:t>]</w:t></w:r></w:p>";

// Writes a Word package with that body (and settings when `settings`).
void WriteWordFile(const std::string& file, const std::string& body, bool isTemplate = false,
                   const std::string& prolog = "") {
  // Goes into the content type of word/document.xml, which is what tells a template from a
  // document inside the package; the part's name stays the same for both.
  const std::string main = isTemplate ? "template" : "document";
  const std::string w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
  // ASSERT_TRUE returns from this helper alone, so a caller goes on after a failed write and fails
  // later on the file itself. The settings part is written without entries, so a docVar found
  // there after a merge was put there by the merge.
  ASSERT_TRUE(ZipWriteEntries(
      file, {{"[Content_Types].xml",
              "<?xml version=\"1.0\"?><Types "
              "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" "
              "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
              "vnd.openxmlformats-officedocument.wordprocessingml." +
                  main +
                  ".main+xml\"/>"
                  "<Override PartName=\"/word/settings.xml\" ContentType=\"application/"
                  "vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/></Types>"},
             {"_rels/.rels",
              "<?xml version=\"1.0\"?><Relationships "
              "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
              "officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
             {"word/_rels/document.xml.rels",
              "<?xml version=\"1.0\"?><Relationships "
              "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
              "settings\" Target=\"settings.xml\"/></Relationships>"},
             {"word/settings.xml", "<?xml version=\"1.0\"?><w:settings " + w + "/>"},
             {"word/document.xml", "<?xml version=\"1.0\"?>" + prolog + "<w:document " + w +
                                       "><w:body>" + body + "</w:body></w:document>"}}));
}

// Fixture that sets up a shop with the sales table, three report files and one report object bound
// to the repository. A test either calls Run, which expects one exported file, or sets name,
// channel and parameters itself when it awaits an error or printing. The files written are then
// read by outside tools through SheetLines or RunTool, and SqliteLines computes the expected rows
// from the CSV file, so the devices are not checked with their own code.
class OfficeDevices : public DictionaryTest {
 protected:
  // The base SetUp has to come before the other steps, which use suite_, folder_, repository_ and
  // env_ from it. French is set for both the environment and the reports; the expected texts below
  // have a decimal comma, as in 12,5.
  void SetUp() override {
    fonts::FontService::Instance();  // before XDG_CONFIG_HOME moves (see report_to_files_test)
    DictionaryTest::SetUp();
    fs::create_symlink(fs::path(LUMI_SUITE_DIR) / "lang", suite_ / "lang");
    MakeShop({{"Sales", kSales}});
    repository_->Open();
    env_->LangManager.AddLanguage("fr");
    env_->LangManager.SetCurrentLanguage("fr");
    repository_->SetReportLanguage("fr");
    // The border of 5 on each side is what the RTF test looks for as lines of 28 twips.
    Write("list.qnd", ListReport("", "\t\t\tAlignment=Right\r\n\t\t\tBorder=5, 5, 5, 5\r\n"));
    // The braces, the backslash and the accented letter in the font name must come out escaped in
    // the RTF font table.
    Write("landscape.qnd",
          ListReport("\tOrientation=Landscape\r\n", "\t\t\tFont=Odd{Font}\\Café, 10, Black\r\n"));
    // Here the slot after Amount carries a whole field. Left(Name, 0) is an empty text in each
    // row, which gives the merge a value for the variable between the brackets in kMergeBody.
    Write(
        "merge.qnd",
        ListReport("",
                   "\t\tField=Empty, String, Calc, Formula\r\n\t\t\tFormula=\"(Left(Name, 0))\"\r\n"
                   "\t\t\tX=18\r\n\t\t\tWidth=1\r\n\t\t\tHeight=0.5\r\n"));
    // The report gets a bare pointer to the repository, so the repository must outlive it;
    // TearDown therefore drops the report before the base class cleans up.
    report_ = std::make_unique<TQuillory>(nullptr);
    report_->Repository = repository_.get();
    report_->ReportDir = folder_.string();
  }
  void TearDown() override {
    report_.reset();
    DictionaryTest::TearDown();
  }
  void Write(const std::string& name, const std::string& text) {
    // Binary mode keeps the CR LF pairs as given. The stream is a temporary and closes at the end
    // of the statement, so the file is complete when Write returns.
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }
  // Runs the shared report object and returns the path of its one exported file, or an empty
  // string after a failed check, so that front() is not called on an empty list. Some tests call
  // it several times on the same object and expect one file each time, so the list must start
  // afresh with each run.
  std::string Run(const std::string& reportName, TOutputChannel channel,
                  std::vector<std::string> options) {
    report_->SetReportName(reportName);
    report_->SetChannel(channel);
    report_->ChannelParams = std::move(options);
    report_->RunReport();
    EXPECT_EQ(report_->ExportedFiles.size(), 1u);
    return report_->ExportedFiles.empty() ? std::string() : report_->ExportedFiles.front();
  }
  // A file that can't be opened gives an empty string, not an error, so a test has to check for
  // that before it uses back() on the result.
  static std::string ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Counts plain substrings, overlapping ones included, because the search goes on one character
  // after each hit. Longer control words match as well: "\fs" counts "\fs20". The leading
  // backslash keeps "\row" from matching inside "\trowd".
  static std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
      ++n;
    return n;
  }

  // The lines sqlite3 prints for a query over the sales file.
  std::vector<std::string> SqliteLines(const std::string& query) {
    // The table is created before the import, so sqlite3 would take the CSV header as a row;
    // --skip 1 leaves it out. TEXT for Code keeps the zeros of 0123, and REAL lets the queries
    // calculate with Amount and Rate. The import needs csv mode with the semicolon, the query
    // after it list mode, so that its one column is printed without added quotes.
    const std::string script =
        ".mode csv\n.separator ;\nCREATE TABLE sales(Region TEXT, Name TEXT, Amount REAL, Rate "
        "REAL, Day TEXT, "
        "Code TEXT);\n.import --skip 1 " +
        (data_ / "Sales.csv").string() + " sales\n.mode list\n" + query + "\n";
    std::ofstream(folder_ / "check.sql") << script;
    const ToolResult result =
        RunTool({"sqlite3", ":memory:", ".read " + (folder_ / "check.sql").string()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return SplitLines(result.output);
  }
  // The sheet's rows as openpyxl reads them (the system's Python, which has
  // the distribution's modules), one line a row, each cell
  // "type:value" ("num:12.5", "date:2024-01-03", "str:0123", "bold:Name").
  static std::vector<std::string> SheetLines(const std::string& file) {
    // The order of the tests in cell() matters. Bold comes first, so a bold cell shows its text
    // without its type, and bool comes before the numbers because a Python bool is also an int.
    // The dimension is printed first, so sheet row n is found in line n of the result, counted
    // from 0.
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

// The unit is a tenth of a millimetre, and an inch has 254 of them or 1440 twips: 127 * 1440 / 254
// = 720.
TEST(RtfUnits, TwipsRoundHalfToEven) {
  EXPECT_EQ(TRtfDevice::TenMilToTwip(5), 28);     // 28.35
  EXPECT_EQ(TRtfDevice::TenMilToTwip(127), 720);  // half an inch exactly
  EXPECT_EQ(TRtfDevice::TenMilToTwip(0), 0);
}

TEST_F(OfficeDevices, RtfFramesEveryFieldWithItsFontBorderAndText) {
  const std::string rtf =
      ReadAll(Run("list.qnd", chRTF, {"FileName=" + (folder_ / "list.rtf").string()}));
  ASSERT_FALSE(rtf.empty());
  // Searching backwards from position 0 can match at the very start and nowhere else, so this is a
  // test for a prefix.
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Arial;}}", 0), 0u)
      << rtf.substr(0, 80);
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
  // In the file the data's "\b" has its own backslash doubled, so a backslash stands right before
  // it and the pattern passes over it. What is left is one match for each of the three rows.
  EXPECT_EQ(
      std::distance(std::sregex_iterator(rtf.begin(), rtf.end(), boldOn), std::sregex_iterator()),
      3);
  // The data's "\b" is followed by a space, so it can't add to this count: three rows and the
  // first field make 4.
  EXPECT_EQ(Count(rtf, "\\b0"), 4u);
  // The amount: a right-aligned cell, 0.5 mm lines on four sides.
  const std::regex framed(
      R"(\\clbrdrl\\brdrs\\brdrw28\\clbrdrt\\brdrs\\brdrw28\\clbrdrr\\brdrs\\brdrw28)"
      R"(\\clbrdrb\\brdrs\\brdrw28\\cellx\d+)");
  // The 5 of the report's Border is 5 * 1440 / 254 = 28.35 twips, written as 28. The sides must
  // come in the order left, top, right, bottom within one cell definition, once for each row.
  EXPECT_EQ(
      std::distance(std::sregex_iterator(rtf.begin(), rtf.end(), framed), std::sregex_iterator()),
      3)
      << rtf;
  // The "\b0" is optional in the pattern because Amount follows the bold Name, where bold may be
  // switched off. The dot accepts the decimal comma, and the last zero may be missing: 12,5 and
  // 12,50 both match.
  EXPECT_TRUE(std::regex_search(rtf, std::regex(R"(\\pard\\intbl\\qr(\\b0)? 12.50?\\cell)")))
      << rtf;
  // The braces of the file balance: the data's markup stays text.
  int depth = 0;
  // The character after a backslash is skipped, so "\{" and "\}" from the data don't count as
  // groups. Depth may return to 0 at the last character and not before; an earlier return would
  // mean that the document's group was closed too soon.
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
  // An RTF reader that shares no code with the device has to show the markup in the names as plain
  // text again.
  const ToolResult text = RunTool({"unrtf", "--text", (folder_ / "list.rtf").string()});
  ASSERT_EQ(text.exitCode, 0) << text.output;
  for (const char* shown :
       {"}{\\rtf1\\par\\b bold", "<w:t>a</w:t> & \"q\" 'r'", "North", "0123", "03/01/2024"})
    EXPECT_NE(text.output.find(shown), std::string::npos) << shown << "\n" << text.output;
}

// A page's fields make table rows of fixed height, the row leading down to
// the first one included; the picture is a shape placed on the page, its
// data PNG.
TEST_F(OfficeDevices, RtfRowsHoldThePageFieldsAndFramesTheRest) {
  // The picture is saved in folder_, which is the report's ReportDir, because the Logo field names
  // it without a path. Its 60 by 18 pixels are expected again as picw60 and pich18.
  Picture(60, 18, Picture::PixelFormat::pf24bit, 0x3366CC)
      .SaveToPng((folder_ / "logo.png").string());
  Write("logo.qnd", ListReport("", "\t\t\tAlignment=Right\r\n\t\t\tBorder=5, 5, 5, 5\r\n") +
                        "\tBlock=PageHeader\r\n\t\tHeight=1.5\r\n\t\tField=Logo, Image, Const, "
                        "\"logo.png\"\r\n\t\t\tX=15\r\n\t\t\tWidth=4\r\n\t\t\tHeight=1.2\r\n");
  const std::string rtf =
      ReadAll(Run("logo.qnd", chRTF, {"FileName=" + (folder_ / "logo.rtf").string()}));
  // Three detail rows and the one that leads down to the first of them make 4. Each has a negative
  // "\trrh", which in RTF means an exact height and not a minimum, and no field is left to a
  // positioned paragraph.
  EXPECT_EQ(Count(rtf, "\\trowd"), 4u) << rtf;
  EXPECT_EQ(Count(rtf, "\\trrh-"), 4u);
  EXPECT_EQ(Count(rtf, "\\row"), 4u);
  EXPECT_EQ(Count(rtf, "\\pvpara"), 0u);
  EXPECT_EQ(Count(rtf, "{\\shp{"), 1u);
  EXPECT_EQ(Count(rtf, "{\\pict\\pngblip\\picw60\\pich18"), 1u);
  EXPECT_NE(rtf.find("89504e470d0a1a0a"), std::string::npos);  // the PNG signature
  for (const char* text : {"North", "0123", "03/01/2024"})
    EXPECT_NE(rtf.find(std::string(" ") + text + "\\cell"), std::string::npos) << text;
}

TEST_F(OfficeDevices, RtfSkipsChartBlocks) {
  std::string charted = ListReport("", "");
  // Replacing zero characters inserts the line before the height of the Detail block. The fields
  // are 0.5 high, so 0.6 finds the block and nothing else. The queue names the chart first and the
  // note second.
  charted.replace(charted.find("\t\tHeight=0.6\r\n"), 0, "\t\tInsertAfter=\"Chart1;Note\"\r\n");
  charted +=
      "\tBlock=Chart1, Graphic\r\n\t\tHeight=2\r\n\t\tField=Mark, String, Const, \"CHARTED\"\r\n"
      "\t\t\tWidth=3\r\n\t\t\tHeight=0.5\r\n"
      "\tBlock=Note\r\n\t\tHeight=0.5\r\n\t\tField=Mark, String, Const, \"NOTED\"\r\n"
      "\t\t\tWidth=3\r\n\t\t\tHeight=0.5\r\n";
  Write("charted.qnd", charted);
  const std::string rtf =
      ReadAll(Run("charted.qnd", chRTF, {"FileName=" + (folder_ / "charted.rtf").string()}));
  // Note stands behind the chart in the queue, so finding it once for each of the three rows shows
  // that skipping a chart doesn't stop the blocks after it.
  EXPECT_EQ(Count(rtf, "NOTED"), 3u);  // the user block after each row: the queue went through
  EXPECT_EQ(Count(rtf, "CHARTED"), 0u);
}

TEST_F(OfficeDevices, RtfOfALandscapeA4Page) {
  const std::string rtf =
      ReadAll(Run("landscape.qnd", chRTF, {"FileName=" + (folder_ / "wide.rtf").string()}));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(rtf, m, std::regex(R"(\\paperw(\d+) \\paperh(\d+) )")))
      << rtf.substr(0, 300);
  // The paper size is given as turned: the width is the long side, 297 mm or 16838 twips, and the
  // height 210 mm or 11906. The 20 twips allowed are about a third of a millimetre.
  EXPECT_NEAR(std::stoi(m[1]), 16838, 20);
  EXPECT_NEAR(std::stoi(m[2]), 11906, 20);
  EXPECT_NE(rtf.find("\\landscape "), std::string::npos);
  // A font name is escaped as any text.
  EXPECT_NE(rtf.find("{\\f1\\fnil Odd\\{Font\\}\\\\Caf\\'e9;}"), std::string::npos)
      << rtf.substr(0, 200);
}

TEST_F(OfficeDevices, RtfRefusesASubReportAndLeavesNoFile) {
  std::string sub = ListReport("", "");
  // Unlike the block names in the chart test, this InsertAfter names a report file, which makes it
  // a sub-report.
  sub.replace(sub.find("\t\tHeight=0.6\r\n"), 0, "\t\tInsertAfter=\"landscape.qnd\"\r\n");
  Write("sub.qnd", sub);
  const std::string file = (folder_ / "sub.rtf").string();
  // Run would add a failure of its own here, as it expects one exported file, so the steps are
  // written out. The path is kept to check afterwards that the refused run left nothing behind.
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
  // No FileName is given, so the device chooses the name and the extension itself.
  const std::string file = Run("list.qnd", chMS_Excel, {"Header=Names"});
  EXPECT_EQ(fs::path(file).extension(), ".xlsx");
  const std::vector<std::string> lines = SheetLines(file);
  ASSERT_GE(lines.size(), 2u);
  // Six columns, and the header with three rows of data: A1 to F4.
  EXPECT_EQ(lines[0], "dimension:A1:F4");
  EXPECT_EQ(lines[1], "bold:Region|bold:Name|bold:Amount|bold:Rate|bold:Day|bold:Code");
  // Percentages as fractions (12.25 % is 0.1225), dates as dates, codes as
  // texts keeping their zeros, the markup of the names as text.
  const std::vector<std::string> expected = SqliteLines(
      "SELECT 'str:' || Region || '|str:' || Name || '|num:' || printf('%g', Amount) || '|num:' || "
      "printf('%g', Rate / 100.0) || '|date:' || substr(Day, 7, 4) || '-' || substr(Day, 4, 2) || "
      "'-' || "
      "substr(Day, 1, 2) || '|str:' || Code FROM sales ORDER BY Region;");
  // Comparing whole vectors also checks the number of rows and their order. The two lines left out
  // are the dimension and the header, and the ASSERT_GE above makes begin() + 2 valid.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), expected);
  // One row is spelled out, so that an error in the query can't pass unseen when the sheet has the
  // same one. The day comes first in the file: 03/01/2024 is the third of January.
  EXPECT_NE(
      std::find(expected.begin(), expected.end(),
                "str:North|str:}{\\rtf1\\par\\b bold|num:12.5|num:0.1225|date:2024-01-03|str:0123"),
      expected.end());
}

TEST_F(OfficeDevices, ShowOpensTheWrittenFile) {
  for (const TOutputChannel channel : {chMS_Excel, chMS_Word}) {
    std::vector<std::string> opened;
    // The opener refers to the vector of this turn of the loop, so it is set anew in each turn
    // before the report runs.
    report_->FileOpener = [&opened](const std::string& name) { opened.push_back(name); };
    const std::string file = Run("list.qnd", channel, {"Show=1"});
    EXPECT_EQ(opened, std::vector<std::string>{file});
    opened.clear();
    // The second run has no options; Show from the run before must not have an effect on it.
    Run("list.qnd", channel, {});
    EXPECT_TRUE(opened.empty());
  }
}

TEST_F(OfficeDevices, WithoutHeaderTheDataStillStartsOnRowTwo) {
  const std::vector<std::string> lines = SheetLines(Run("list.qnd", chMS_Excel, {"Header=None"}));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], "|||||");
  EXPECT_EQ(lines[2].substr(0, 10), "str:East|s");
}

TEST_F(OfficeDevices, WorkbookFromTheResultDatasetReadsItsTexts) {
  const std::vector<std::string> lines =
      SheetLines(Run("list.qnd", chMS_Excel, {"Header=Names", "Source=Dataset"}));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1].substr(0, 23), "bold:Region|bold:Name|b");
  EXPECT_EQ(lines[2].find("str:East|str:<w:t>a</w:t>"), 0u) << lines[2];
  // Although the values come from the texts of the dataset, the amount of East must still arrive
  // as a number.
  EXPECT_NE(lines[2].find("|num:30|"), std::string::npos) << lines[2];
}

// The device driven cell by cell: column letters, the range used, and a
// sheet that would grow beyond what the format holds.
class ExcelCells : public OfficeDevices {};

TEST_F(ExcelCells, ColumnLettersAndTheRangeUsed) {
  // The letters count in base 26 without a zero: 26 is Z and 27 is AA, 26 * 26 + 26 = 702 is ZZ
  // and 703 starts three letters. XFD, 16384, is the last column of an xlsx sheet.
  const struct {
    std::int32_t col;
    const char* letters;
  } cases[] = {{1, "A"},   {26, "Z"},   {27, "AA"},   {28, "AB"},
               {52, "AZ"}, {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}};
  for (const auto& c : cases) EXPECT_EQ(TExcelDevice::ColumnLetters(c.col), c.letters);
  TExcelDevice device(*report_);
  device.SetRow(7);
  // Col starts at 0, before the first column, so 28 steps end at AB. The range takes in the row
  // and column reached although no value was written.
  for (int i = 0; i < 28; ++i) device.SetCol(device.Col + 1);
  EXPECT_EQ(device.MaxRange(), "A1:AB7");
}

TEST_F(ExcelCells, ASheetBeyondTheFormatsLimitsIsAnErrorAndNoFile) {
  // The derived struct opens CloseAfterFailure to the test, which drives the device without a
  // report run and has to do the cleaning up after an error itself.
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
    // WriteValue fills the column after Col. From 0 it writes the first cell, and from kMaxCols -
    // 1 the last column that still fits.
    device.SetCol(tooManyRows ? 0 : TExcelDevice::kMaxCols - 1);
    device.WriteValue("last", dtString);  // the last row, the last column: it fits
    try {
      // In the case of the rows the full last row must be flushed before a further one can begin;
      // in the case of the columns the next value alone goes too far. Either call may raise the
      // error.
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
  const ToolResult xml =
      RunTool({"sh", "-c", "unzip -p \"$0\" word/document.xml | xmllint --noout -", file});
  EXPECT_EQ(xml.exitCode, 0) << xml.output;
  // A row gets the "bold:" prefix when each of its runs is bold. The data rows have a bold Name
  // but other cells that are not, so the prefix marks the header.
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
      "replace(printf('%.2f', Rate), '.', ',') || '%|' || Day || '|' || Code FROM sales ORDER BY "
      "Region;");
  // Here the rate keeps its scale and look, 12,25% for North, where the workbook stores 0.1225 for
  // the same value.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);
}

TEST_F(OfficeDevices, OldFormatNamesAreConvertedByLibreOffice) {
  for (const auto& [channel, name] :
       {std::pair{chMS_Excel, "old.xls"}, std::pair{chMS_Word, "old.doc"}}) {
    const std::string file = (folder_ / name).string();
    // The extension in FileName asks for the old format, and the path reported must be that of the
    // converted file.
    EXPECT_EQ(Run("list.qnd", channel, {"FileName=" + file, "Header=Names"}), file);
    // A compound document, as the old formats are; nothing else left beside it.
    EXPECT_EQ(ReadAll(file).substr(0, 4), "\xD0\xCF\x11\xE0") << name;
    // Looks for a new-format file of the same base name, which would be a leftover of the
    // conversion.
    EXPECT_FALSE(
        fs::exists(fs::path(file).replace_extension(channel == chMS_Excel ? ".xlsx" : ".docx")));
  }
}

TEST_F(OfficeDevices, MergeTemplateFindsItsVariablesAndBecomesADocument) {
  const std::string dotx = (folder_ / "letter.dotx").string(),
                    docx = (folder_ / "one.docx").string();
  WriteWordFile(dotx, kMergeBody, true);
  TMergeTemplate merge(dotx, "letter.dotx");
  // The names come in the order of the document and spelled as there, without the MERGEFORMAT
  // switch. Detail.Amount is put together from its three instruction runs.
  EXPECT_EQ(merge.VariableNames(), (std::vector<std::string>{"Name", "Detail.Amount", "empty"}));
  // The keys are in upper case while the document has Name and empty, so fields and values must be
  // matched without regard to case.
  merge.WriteDocument({{"NAME", "<w:t>a</w:t> & \"q\""}, {"DETAIL.AMOUNT", "12,5"}, {"EMPTY", " "}},
                      docx);
  auto part = [&docx](const char* name) { return RunTool({"unzip", "-p", docx, name}).output; };
  const std::string body = part("word/document.xml");
  EXPECT_EQ(
      RunTool({"sh", "-c", "unzip -p \"$0\" word/document.xml | xmllint --noout -", docx}).exitCode,
      0);
  // The value goes in as text: its angle brackets and ampersand are escaped, while quotes may
  // stand as they are in element content.
  EXPECT_NE(body.find("<w:t xml:space=\"preserve\">&lt;w:t&gt;a&lt;/w:t&gt; &amp; \"q\"</w:t>"),
            std::string::npos)
      << body;
  EXPECT_NE(body.find("<w:b/></w:rPr><w:t"),
            std::string::npos);  // the first result run's formatting kept
  // The result of the complex field was split over two runs. Both have to go, or a piece of the
  // old text would stay beside the new value.
  for (const char* old : {"old name", ">old<", ">amount<", ">x<"})
    EXPECT_EQ(body.find(old), std::string::npos) << old;
  // The values are also stored as document variables, under the name as the document spells it and
  // not the upper-case key.
  EXPECT_NE(part("word/settings.xml").find("<w:docVar w:name=\"Detail.Amount\" w:val=\"12,5\"/>"),
            std::string::npos);
  // unzip reads square brackets as a pattern, so the opening one is escaped to name the part
  // literally. The template type must have become the document type.
  EXPECT_NE(part("\\[Content_Types].xml").find("wordprocessingml.document.main+xml"),
            std::string::npos);
  const ToolResult read =
      RunTool({"/usr/bin/python3", "-c",
               "import sys, docx\nfrom docx.oxml.ns import qn\n"
               "print('/'.join(''.join(t.text or '' for t in p._p.iter(qn('w:t')))\n"
               "               for p in docx.Document(sys.argv[1]).paragraphs))",
               docx});
  // The single space given for the empty field survives between the brackets.
  EXPECT_EQ(read.output, "Client: <w:t>a</w:t> & \"q\"/Amount: 12,5/Empty: [ ]\n");
}

TEST_F(OfficeDevices, NoWordDocumentIsMerged) {
  // No zip, an entity declaration, parts inflating beyond the limit.
  std::ofstream(folder_ / "text.docx") << "not a document";
  WriteWordFile(
      (folder_ / "entity.docx").string(), kMergeBody, false,
      "<!DOCTYPE w:document [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>");
  // The spaces alone reach the limit and the markup around them goes beyond it, though in the zip
  // they can pack down to very little.
  WriteWordFile((folder_ / "huge.docx").string(),
                kMergeBody + std::string(TMergeTemplate::kMaxSize, ' '));
  for (const char* name : {"text.docx", "entity.docx", "huge.docx"}) {
    try {
      // The second argument is the name to show in messages; the error must contain it, so that a
      // user can tell which file was refused.
      TMergeTemplate merge((folder_ / name).string(), name);
      ADD_FAILURE() << name;
    } catch (const ECorvalenError& e) {
      EXPECT_EQ(e.Number(), Msg::CantLoad) << name;
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
  }
}

TEST_F(OfficeDevices, MailMergePrintsOneDocumentPerRow) {
  const std::string letter = (folder_ / "letter.docx").string();
  WriteWordFile(letter, kMergeBody);
  std::vector<std::string> jobs;
  // Stands in for the printer and takes the text out of the PDF within the call, so the test
  // doesn't need the file afterwards. The title is the letter's base name with a number from 1,
  // which equals the jobs collected so far plus one.
  report_->PdfPrinter = [&](const std::string& printer, const std::string& pdf,
                            const std::string& title) {
    EXPECT_EQ(printer, "Office");
    EXPECT_EQ(title, "letter " + std::to_string(jobs.size() + 1));
    jobs.push_back(RunTool({"pdftotext", pdf, "-"}).output);
  };
  report_->SetReportName("merge.qnd");
  report_->SetChannel(chMS_MailMerge);
  report_->ChannelParams = {"FileName=" + letter, "Printer=Office"};
  report_->RunReport();
  // Printed documents are not exported files, which is why this test can't use Run.
  EXPECT_TRUE(report_->ExportedFiles.empty());
  const std::vector<std::string> rows = SqliteLines(
      "SELECT Name || '|' || replace(printf('%g', Amount), '.', ',') "
      "FROM sales ORDER BY Region;");
  // Has to stop the test on a difference, as the loop below uses the index of jobs for rows too.
  ASSERT_EQ(jobs.size(), rows.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    std::string words;
    std::istringstream in(jobs[i]);
    // pdftotext breaks lines and spaces as the page layout has them. Joining the words with single
    // spaces makes one line of the three paragraphs, with "[ ]" as two words.
    for (std::string word; in >> word;) words += (words.empty() ? "" : " ") + word;
    const std::string name = rows[i].substr(0, rows[i].find('|')),
                      amount = rows[i].substr(rows[i].find('|') + 1);
    EXPECT_EQ(words, "Client: " + name + " Amount: " + amount + " Empty: [ ]") << i;
  }
}

TEST_F(OfficeDevices, MailMergeFromAnOlderTemplate) {
  // The letter as an older template (".dot", lower case): converted before
  // it is read, each document made from it.
  WriteWordFile((folder_ / "letter.docx").string(), kMergeBody);
  // Makes the older template from the new-format letter with the same LibreOffice conversion;
  // without it the merge would have no file to read, so the test stops here on failure.
  ASSERT_TRUE(ConvertWithOffice(OfficeProgram(), {(folder_ / "letter.docx").string()}, "dot",
                                folder_.string()));
  std::vector<std::string> jobs;
  report_->PdfPrinter = [&](const std::string&, const std::string& pdf, const std::string&) {
    std::string words;
    std::istringstream in(RunTool({"pdftotext", pdf, "-"}).output);
    for (std::string word; in >> word;) words += (words.empty() ? "" : " ") + word;
    jobs.push_back(words);
  };
  report_->SetReportName("merge.qnd");
  report_->SetChannel(chMS_MailMerge);
  report_->ChannelParams = {"FileName=" + (folder_ / "letter.dot").string()};
  report_->RunReport();
  ASSERT_EQ(jobs.size(), 3u);
  // Index 1 is North, the second row in the order by Region.
  EXPECT_EQ(jobs[1], "Client: }{\\rtf1\\par\\b bold Amount: 12,5 Empty: [ ]");
}

TEST_F(OfficeDevices, MailMergeWithoutDocVariableStopsBeforePrinting) {
  const std::string letter = (folder_ / "plain.docx").string();
  // A valid document without a DOCVARIABLE field: the refusal is about the missing field and not
  // about a file that can't be read.
  WriteWordFile(letter, "<w:p><w:r><w:t>No field</w:t></w:r></w:p>");
  bool printed = false;
  report_->PdfPrinter = [&](const std::string&, const std::string&, const std::string&) {
    printed = true;
  };
  report_->SetReportName("merge.qnd");
  report_->SetChannel(chMS_MailMerge);
  report_->ChannelParams = {"FileName=" + letter};
  try {
    report_->RunReport();
    ADD_FAILURE() << "no error";
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::NoDocVariableField);
    EXPECT_NE(std::string(e.what()).find(letter), std::string::npos) << e.what();
  }
  // The error must come before the first row is printed, and the user's letter must still be there
  // after it.
  EXPECT_FALSE(printed);
  EXPECT_TRUE(fs::exists(letter));
}

TEST_F(OfficeDevices, AnOldFormatNameNeedsLibreOffice) {
  // The value is copied because the pointer from getenv may no longer hold it after setenv. PATH
  // is then set to a directory that this test doesn't create, so no office program is found
  // through it.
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
  // PATH belongs to the whole process, so it is put back before the test ends. An ASSERT between
  // the two setenv calls could return early and leave later tests without their tools.
  setenv("PATH", path.c_str(), 1);
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace qy::testing
