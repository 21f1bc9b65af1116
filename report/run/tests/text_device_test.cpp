/*
 * Exercises the text export device end to end, mostly by comparing the bytes of the file it
 * writes. A test adds fields to the detail block, then hands options and rows to the fixture,
 * whose page callback feeds the rows one by one to the device during Print; the finished file is
 * read back as text or checked by an outside CSV reader. Report and device live as long as one
 * test, so a second export in the same test inherits the file name, pass state and list of
 * exported files unless the test resets them. Fields have to be added before the export runs.
 */
#include "report/run/devices/text_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lib/messages.h"
#include "output/pdf/tests/tool_runner.h"
#include "platform/atomic_file.h"
#include "platform/fd.h"
#include "report/run/tests/export_test_report.h"
#include "report/run/tests/run_test_devices.h"

namespace qy {
namespace {

using testing::ExportReport;
using testing::QueueDevice;
using testing::RunTool;
using testing::ScratchDir;
using Rows = std::vector<std::vector<std::string>>;

// Builds the nested array the Python checker compares with: {{"a","b"},{"c"}} becomes
// [["a","b"],["c"]]. Only quotes, backslashes, CR and LF are escaped, so a row holding another
// control character, such as a tab, would give invalid JSON.
std::string Json(const Rows& rows) {
  std::string out = "[";
  for (const auto& row : rows) {
    // The length exceeds 1 as soon as one row has been added after the opening bracket, which is
    // when a comma is due.
    out += out.size() > 1 ? ",[" : "[";
    for (std::size_t i = 0; i < row.size(); ++i) {
      out += i ? ",\"" : "\"";
      for (char c : row[i]) {
        // The comma operator keeps both appends inside this one branch, so the else chain below
        // still belongs to it.
        if (c == '"' || c == '\\') out += '\\', out += c;
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
      }
      out += '"';
    }
    out += ']';
  }
  return out + "]";
}

// The detail block printed once outside the queue: its fields export.
class HeaderBlock : public testing::RunTestElement {
 public:
  HeaderBlock(ExportReport& r, TReportDevice& d, TReportObject& root)
      : RunTestElement("Detail", root), r_(r), d_(d) {}
  // The field list is read at print time, so fields a test adds after the fixture is built are
  // included. The block itself goes last, after its fields.
  void Print() override {
    for (TReportField* f : r_.fields) d_.ExportElement(*f);
    d_.ExportElement(*r_.detail);
  }

 private:
  ExportReport& r_;
  TReportDevice& d_;
};

class TextExport : public ::testing::Test {
 protected:
  TextExport() {
    report_.SetChannel(chText);
    report_.SetReportName("Sales.qnd");
    report_.ReportDir = dir_.Path().string();
    report_.WantProgressMessages = false;
    device_.DetailBlock = &headerBlock_;
    // The rows are read when Print calls this, not when it is set. The pass state is tested before
    // the hook, so a row whose hook aborts the report is still handed to ExportRow, and the loop
    // ends before the next one.
    device_.Pages = [this](QueueDevice<TTextDevice>& d) {
      for (const auto& row : rows_) {
        if (report_.PassState < 0) return;
        if (onRow_) onRow_(d);
        holder_.ExportRow(d, row);
      }
    };
  }
  // Runs the export of `rows` with the channel options and gives the file.
  std::string Export(const std::vector<std::string>& options, const Rows& rows) {
    report_.ChannelParams = options;
    rows_ = rows;
    device_.Print();
    // The marker text keeps a missing file apart from an empty one, which is a valid result for a
    // dataset without rows.
    return ReadWholeFile(device_.FileName).value_or("<no file>");
  }
  // Reads the file the device wrote last, so an export must come first. A mismatch is already
  // recorded as a test failure here, which is why callers can ignore the result.
  bool ReadsBackWithPythonCsv(const std::string& delimiter, const Rows& expected) {
    const std::string json = dir_.File("expected.json");
    WriteWholeFile(json, Json(expected));
    const auto result = RunTool(
        {"python3", LUMI_TEST_SOURCE_DIR "/csv_equals.py", device_.FileName, delimiter, json});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.exitCode == 0;
  }
  // Returns void because ASSERT_TRUE can only be used in such a function; a failed write leaves
  // this helper but not its caller.
  static void WriteWholeFile(const std::string& path, const std::string& text) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    ASSERT_TRUE(WriteAll(fd.Get(), text));
  }

  // The order of these members matters: each one below is built from those above it, and
  // destruction runs in reverse, so the scratch folder outlives everything that may use files in
  // it.
  ScratchDir dir_;
  TQuillory report_{nullptr};
  QueueDevice<TTextDevice> device_{report_};
  ExportReport holder_{device_, report_};
  testing::RunTestRoot root_{&device_};
  HeaderBlock headerBlock_{holder_, device_, root_};
  Rows rows_;
  // Optional hook called before each row is exported; left empty, it is skipped.
  std::function<void(TTextDevice&)> onRow_;
};

TEST_F(TextExport, ValuesWithSeparatorsQuotesAndLineBreaksReadBackWithACsvReader) {
  holder_.AddField("Name", dtString);
  holder_.AddField("Note", dtString);
  holder_.AddField("Amount", dtString);
  // Each value strains a different rule: "Smith; Jones" needs quotes with a semicolon separator,
  // "12,5" and "a,b" with a comma, and the embedded quotes and line breaks with any separator.
  const Rows rows = {{"Smith; Jones", "said \"hello\"", "12,5"},
                     {"two\nlines", "cr\r\nlf", "7"},
                     {"\"quoted\"", "", "-3"},
                     {"plain", "a,b", "0"}};
  for (const char* separator : {"Semicolon", "Comma", "TAB"}) {
    SCOPED_TRACE(separator);
    Export({"Separator=" + std::string(separator), "Header=Names"}, rows);
    Rows expected = {{"Name", "Note", "Amount"}};
    expected.insert(expected.end(), rows.begin(), rows.end());
    ReadsBackWithPythonCsv(std::string(separator) == "Semicolon" ? ";"
                           : std::string(separator) == "Comma"   ? ","
                                                                 : "TAB",
                           expected);
  }
}

TEST_F(TextExport, PlainValuesAreWrittenAsBefore) {
  holder_.AddField("Name", dtString);
  holder_.AddField("Amount", dtString);
  // Quoting depends on the separator in use: "12,5" stays bare here, while "12;5" is quoted.
  EXPECT_EQ(Export({"Separator=Semicolon", "Header=Names"}, {{"Smith", "12,5"}, {"12;5", "x"}}),
            "Name;Amount\r\nSmith;12,5\r\n\"12;5\";x\r\n");
  // Embedded quotes are doubled inside quotes; no trailing separator.
  EXPECT_EQ(Export({"Separator=Comma"}, {{"say \"hi\"", "1"}}), "\"say \"\"hi\"\"\",1\r\n");
}

TEST_F(TextExport, AFieldThatPrintsNothingKeepsItsColumn) {
  holder_.AddField("Region", dtString);
  holder_.AddField("Name", dtString);
  holder_.AddField("Amount", dtInteger);
  // This marks a field that does not print at all, as opposed to one printing empty text; both
  // must give the same empty column.
  const std::string& none = testing::kNotPrinted;
  const Rows printed = {{"North", "Lille", "12"},
                        {none, "Rouen", "30"},
                        {"", "Metz", none},
                        {none, none, none},
                        {"South", none, "7"}};
  // With one value per line, a row always takes three lines, blank ones included. At width 3,
  // "North" is cut to "Nor", 12 is right-aligned as " 12", and the row that prints nothing becomes
  // nine spaces.
  const struct {
    std::vector<std::string> options;
    const char* file;
  } cases[] = {
      {{"Separator=Semicolon", "Header=Names"},
       "Region;Name;Amount\r\nNorth;Lille;12\r\n;Rouen;30\r\n;Metz;\r\n;;\r\nSouth;;7\r\n"},
      {{"Separator=CRLF"},
       "North\r\nLille\r\n12\r\n\r\nRouen\r\n30\r\n\r\nMetz\r\n\r\n\r\n\r\n\r\n"
       "South\r\n\r\n7\r\n"},
      {{"Separator=Fixed", "FieldWidth=3"},
       "NorLil 12\r\n   Rou 30\r\n   Met   \r\n         \r\nSou     7\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Export(c.options, printed), c.file) << c.options[0];
  }
  // Every row reads back with as many values as the header.
  Export({"Separator=Comma", "Header=Names"}, printed);
  ReadsBackWithPythonCsv(",", {{"Region", "Name", "Amount"},
                               {"North", "Lille", "12"},
                               {"", "Rouen", "30"},
                               {"", "Metz", ""},
                               {"", "", ""},
                               {"South", "", "7"}});
}

TEST_F(TextExport, SeparatorHeaderAndWidthOptions) {
  // Names match in either case and numbers work too; unknown or empty values give a tab. The last
  // case follows FIXED, which sets 0, so it also shows that decoding starts afresh each time.
  struct Case {
    std::string option;
    char separator;
  } cases[] = {{"2", ';'},     {"x", '\t'}, {"0", '\t'},  {"9", '\t'}, {"comma", ','},
               {"CRLF", '\r'}, {"4", '\r'}, {"FIXED", 0}, {"", '\t'}};
  for (const auto& c : cases) {
    report_.ChannelParams = {"Separator=" + c.option};
    device_.DecodeExportParams();
    EXPECT_EQ(device_.Separator, c.separator) << c.option;
  }
  // An unrecognised number or word means no header, mode 0.
  const std::pair<std::string, int> headers[] = {
      {"Descriptions", 2}, {"1", 1}, {"names", 1}, {"7", 0}, {"what", 0}};
  for (const auto& [option, mode] : headers) {
    report_.ChannelParams = {"Header=" + option};
    device_.DecodeExportParams();
    EXPECT_EQ(device_.HeaderMode, mode) << option;
  }
  report_.ChannelParams = {"FieldWidth=0", "Source=dataset"};
  device_.DecodeExportParams();
  // A width of 0 is not kept: it becomes 20.
  EXPECT_EQ(device_.FieldWidth, 20);
  EXPECT_TRUE(device_.SourceIsDataset);
}

TEST_F(TextExport, FixedWidthColumnsAndOneValuePerLine) {
  holder_.AddField("Count", dtInteger);
  holder_.AddField("Long", dtString);
  holder_.AddField("Short", dtString);
  // Integers align right and text aligns left. The width counts characters, not bytes: "éèàçù€"
  // keeps five characters, although those take ten bytes in UTF-8.
  EXPECT_EQ(
      Export({"Separator=Fixed", "FieldWidth=5"}, {{"42", "abcdefg", "ab"}, {"7", "éèàçù€", "x"}}),
      "   42abcdeab   \r\n    7éèàçùx    \r\n");
  // A separator character inside a value needs no quotes when each value has its own line.
  EXPECT_EQ(Export({"Separator=CRLF"}, {{"1", "a;b", "c"}}), "1\r\na;b\r\nc\r\n");
}

TEST_F(TextExport, MemoAndConstantFieldsOnlyWhenAsked) {
  holder_.AddField("Name", dtString);
  holder_.AddField("Memo", dtMemo);
  // A memo that is not asked for loses its column altogether, so no trailing separator remains,
  // unlike a field that merely prints nothing.
  EXPECT_EQ(Export({"Separator=Semicolon"}, {{"a", "long text"}}), "a\r\n");
  EXPECT_EQ(Export({"Separator=Semicolon", "MemoFields=1"}, {{"a", "long text"}}),
            "a;long text\r\n");
}

TEST_F(TextExport, BlocksTheDeviceDoesNotWriteAreRefused) {
  TDeviceReport& h = holder_.holder;
  auto& group = h.CreateBlock("GroupHeader1");
  auto& header = h.CreateBlock("PageHeader");
  auto& col = h.CreateBlock("ColHeader");
  auto& user = h.CreateBlock("Totals");
  auto& skip = h.CreateBlock("PageSkip");
  report_.ChannelParams = {};
  device_.DecodeExportParams();
  EXPECT_TRUE(device_.Writes(*holder_.detail));
  for (TReportBlock* b : {&group, &header, &col, &user, &skip})
    EXPECT_FALSE(device_.Writes(*b)) << b->Name();
  report_.ChannelParams = {"GroupBlocks=1", "ColHeaderBlocks=True", "UserBlocks=1"};
  device_.DecodeExportParams();
  for (TReportBlock* b : {&group, &col, &user}) EXPECT_TRUE(device_.Writes(*b)) << b->Name();
  // None of the options given above covers page headers, so this block stays refused.
  EXPECT_FALSE(device_.Writes(header));
  device_.CheckPrintable(header);
  EXPECT_TRUE(header.Cancelled);
  header.Cancelled = false;
}

TEST_F(TextExport, FileNameComesFromTheReportAndAppendAddsLines) {
  holder_.AddField("Name", dtString);
  Export({}, {{"one"}});
  EXPECT_EQ(device_.FileName, dir_.File("Sales.txt"));
  EXPECT_EQ(report_.ExportedFiles, std::vector<std::string>{dir_.File("Sales.txt")});
  report_.ChannelParams = {"DefaultDir=" + dir_.File("sub")};
  std::filesystem::create_directory(dir_.File("sub"));
  device_.FileName.clear();
  device_.CheckFileName();
  EXPECT_EQ(device_.FileName, dir_.File("sub/Sales.txt"));
  // Clearing the name makes the device work it out again; the options no longer hold DefaultDir,
  // so it returns to the report's own folder and finds the first file there.
  device_.FileName.clear();
  // The header is written again when appending, so it lands in the middle of the file.
  Export({"Append=1", "Header=Names"}, {{"two"}});
  EXPECT_EQ(ReadWholeFile(dir_.File("Sales.txt")), "one\r\nName\r\ntwo\r\n");
}

// A run first removes what runs killed in its output folder left there,
// whatever files they were writing; a live run's temporary stays.
TEST_F(TextExport, ARunRemovesWhatKilledRunsLeftInItsFolder) {
  holder_.AddField("Name", dtString);
  const std::string killedFile = dir_.File(".Other.pdf.qy-Kd9x2Q");
  const std::string killedFolder = dir_.File(".Other_Fichiers.qy-a1B2c3");
  std::ofstream(killedFile) << "half";
  // The folder gets a file inside, so removing it has to be recursive.
  std::filesystem::create_directory(killedFolder);
  std::ofstream(killedFolder + "/Logo.png") << "half";
  // Must stay in scope until the last check, as it is what keeps its temporary file in use.
  ReplacementFile live(dir_.File("Live.pdf"), true);
  EXPECT_EQ(Export({}, {{"one"}}), "one\r\n");
  EXPECT_FALSE(std::filesystem::exists(killedFile));
  EXPECT_FALSE(std::filesystem::exists(killedFolder));
  EXPECT_TRUE(std::filesystem::exists(live.TempName()));
}

TEST_F(TextExport, ZippedExportIsRegisteredAndItsFolderRemoved) {
  holder_.AddField("Name", dtString);
  Export({"Zip=1", "Separator=Comma"}, {{"a,b"}, {"c"}});
  ASSERT_EQ(report_.ExportedFiles, std::vector<std::string>{dir_.File("Sales.zip")});
  // For a zipped export FileName points to the copy in a temporary folder, not to the archive.
  EXPECT_FALSE(std::filesystem::exists(device_.FileName)) << "the temporary copy is gone";
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(device_.FileName).parent_path()));
  const auto test = RunTool({"unzip", "-t", dir_.File("Sales.zip")});
  EXPECT_EQ(test.exitCode, 0) << test.output;
  const auto list = RunTool({"unzip", "-p", dir_.File("Sales.zip"), "Sales.txt"});
  EXPECT_EQ(list.output, "\"a,b\"\r\nc\r\n");
}

TEST_F(TextExport, AnAbortedExportLeavesNoFileAndRegistersNothing) {
  holder_.AddField("Name", dtString);
  // Aborts midway, once the device reports row index 2, so that the export has already begun when
  // it is given up.
  onRow_ = [this](TTextDevice& d) {
    if (d.RowIndex == 2) report_.Abort();
  };
  Export({}, {{"1"}, {"2"}, {"3"}, {"4"}});
  EXPECT_TRUE(report_.ExportedFiles.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.File("Sales.txt")));
  // Zipped: neither the archive nor the temporary folder stays.
  report_.PassState = 1;
  device_.FileName.clear();
  Export({"Zip=1"}, {{"1"}, {"2"}, {"3"}, {"4"}});
  EXPECT_TRUE(report_.ExportedFiles.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.File("Sales.zip")));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(device_.FileName).parent_path()));
}

// The result dataset of a report, in memory.
class MemoryRows : public TResultRows {
 public:
  std::vector<TField> fields;
  Rows rows;
  std::size_t at = 0;
  bool IsEmpty() override { return rows.empty(); }
  const std::vector<TField>& Fields() override { return fields; }
  void First() override { at = 0; }
  bool Eof() override { return at >= rows.size(); }
  void Next() override { ++at; }
  // The index counts all columns in the order of the fields, including those the export leaves
  // out. It is valid only while Eof is false.
  std::string ValueAsText(std::size_t i) override { return rows[at][i]; }
};

TEST_F(TextExport, DatasetExportWritesTheResultRowsWithoutMemosAndPictures) {
  MemoryRows data;
  data.fields = {{"CUST", "Customer", dtString},
                 {"NOTES", "Notes", dtMemo},
                 {"TOTAL", "Total", dtFloat},
                 {"PHOTO", "", dtImage}};
  // "12.5" is column 2 here but the second value in the file: dropping the memo must not shift the
  // index used to fetch values.
  data.rows = {{"Smith, J.", "memo", "12.5", "bin"}, {"Low", "memo", "3", "bin"}};
  report_.ResultRows = &data;
  EXPECT_EQ(Export({"Source=dataset", "Header=Descriptions", "Separator=Comma"}, {}),
            "Customer,Total\r\n\"Smith, J.\",12.5\r\nLow,3\r\n");
  // No row and no empty printouts: an empty file, still registered.
  data.rows.clear();
  report_.WantEmptyPrintouts = false;
  report_.ExportedFiles.clear();
  device_.FileName.clear();
  // Even the requested header is left out when there are no rows.
  EXPECT_EQ(Export({"Source=DATASET", "Header=Names"}, {}), "");
  EXPECT_EQ(report_.ExportedFiles.size(), 1u);
  // The dataset is local to this test while the report belongs to the fixture, so the pointer is
  // cleared before it dangles.
  report_.ResultRows = nullptr;
}

TEST_F(TextExport, HeaderFromAPrintingOfTheDetailBlock) {
  holder_.AddField("Name", dtString).SetDescription("Customer name");
  holder_.AddField("Total", dtFloat);
  // "Total" is given no description here and appears under its name. With no separator option the
  // columns are split by tabs.
  EXPECT_EQ(Export({"Header=Descriptions"}, {{"a", "1"}}), "Customer name\tTotal\r\na\t1\r\n");
}

TEST_F(TextExport, AFileThatCannotBeCreatedIsRefused) {
  holder_.AddField("Name", dtString);
  // The folder "missing" does not exist, and the device is expected to raise an error rather than
  // create it.
  report_.ChannelParams = {"FileName=" + dir_.File("missing/Sales.txt")};
  try {
    device_.Print();
    FAIL() << "no error";
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::BadFilePath);
  }
  EXPECT_TRUE(report_.ExportedFiles.empty());
}

}  // namespace
}  // namespace qy
