// The engine's rows written to a text file, read back with Python's csv
// module; the default export options kept as a preference, read back with
// Python's configparser.
#include "api/packages/export_rows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>

#include "env/dictionary/tests/dictionary_test_support.h"
#include "lib/messages.h"
#include "report/run/quillory.h"

namespace qy::testing {
namespace {

namespace fs = std::filesystem;

// A list over the rows the program pushes: no source of its own.
const char* const kPiped =
    "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=EN\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
    "\tDefaultLanguage=EN\r\n\tTitle=EN, \"Piped\"\r\n\tPaperSize=A4\r\n"
    "DATA\r\n\tDataset=Rows\r\n"
    "\tField=Name, String, Data, Name\r\n\t\tStatus=Selected, Visible\r\n"
    "\tField=Note, String, Data, Note\r\n\t\tStatus=Selected, Visible\r\n"
    "REPORT\r\n\tBlock=Detail\r\n\t\tWidth=19\r\n\t\tHeight=0.5\r\n"
    "\t\tField=Name, String, Data, Name\r\n\t\t\tWidth=5\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=Note, String, Data, Note\r\n\t\t\tX=5\r\n\t\t\tWidth=5\r\n\t\t\tHeight=0.5\r\n";

// Runs a command; its exit code, its output in `output`.
int RunCommand(const std::string& command, std::string& output) {
  output.clear();
  // The result is pclose's wait status, where exit code 1 arrives as 256, so callers compare it
  // with 0 and nothing else. It is -1 when the command could not be started.
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  return ::pclose(pipe);
}

// Quotes `text` as a JSON string: a"b becomes "a\"b". Besides quotes and backslashes it escapes CR
// and LF, the control characters used in these rows. Others, such as a tab, would pass through raw
// and make the JSON invalid.
std::string Json(const std::string& text) {
  std::string json = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') json += '\\';
    if (c == '\r') json += "\\r";
    else if (c == '\n') json += "\\n";
    else json += c;
  }
  return json + "\"";
}

// Runs a report whose rows are pushed by the test, so that ExportData gets a real engine without a
// data source. WithEngine pushes the rows and lends the engine, and ExpectCsv or Slurp then looks
// at the file written.
class ExportRowsTest : public DictionaryTest {
 protected:
  void SetUp() override {
    DictionaryTest::SetUp();
    MakeShop({{"Sales", "Region\r\nNorth\r\n"}});
    repository_->Open();
    std::ofstream(folder_ / "piped.qnd", std::ios::binary) << kPiped;
    report_ = std::make_unique<TQuillory>(nullptr);
    report_->Repository = repository_.get();
    report_->ReportDir = folder_.string();
    report_->SetReportName("piped.qnd");
  }
  void TearDown() override {
    // The report holds a plain pointer to the repository, so it goes before the base class takes
    // down its own members.
    report_.reset();
    DictionaryTest::TearDown();
  }
  // Pushes the rows and runs the report; `use` gets its engine at the end of
  // the run, while the rows are still there.
  void WithEngine(const std::vector<std::pair<std::string, std::string>>& rows,
                  const std::function<void(TDataEngine&)>& use) {
    // The order matters: the fields are defined before the pipe opens, and each row is appended
    // before its values are assigned. The indexes 0 and 1 below follow the order of the two
    // definitions.
    report_->PipeInit(piPush);
    report_->PipeDefine("Name", dtString);
    report_->PipeDefine("Note", dtString);
    report_->PipeOpen();
    for (const auto& [name, note] : rows) {
      report_->PipeAppend();
      report_->PipeAssign(0, TValue::Text(name));
      report_->PipeAssign(1, TValue::Text(note));
    }
    // The expectations inside `use` run from a callback. Were it never called they would be
    // skipped without a trace, so the flag turns that into a failure.
    bool used = false;
    report_->OnEnd = [&] {
      use(*report_->ReportEngine());
      used = true;
    };
    report_->SetChannel(chText);
    report_->RunReport();
    EXPECT_TRUE(used);
  }
  // What Python's csv module reads of `file` equals `rows` (as JSON).
  void ExpectCsv(const fs::path& file, char separator, const std::string& json) {
    // The expected rows travel in a file because their quotes and line breaks would not survive
    // the command line. The separator is passed as its character code for the same reason: ';'
    // goes as 59, where a bare one would end the shell command.
    std::ofstream(folder_ / "expected.json") << json;
    std::string output;
    const int code =
        RunCommand("/usr/bin/python3 " LUMI_TEST_SOURCE_DIR "/csv_read.py " + file.string() + " " +
                       std::to_string(int(separator)) + " " + (folder_ / "expected.json").string(),
                   output);
    EXPECT_EQ(code, 0) << output;
  }
  // Binary mode keeps CR LF as it is, which the exact comparisons below depend on.
  static std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  std::unique_ptr<TQuillory> report_;
};

TEST(ExportValue, QuotesTheSeparatorQuotesAndLineBreaksAndCutsNothing) {
  // 300 characters go past the 255 that a one-byte length could count.
  const std::string longValue(300, 'x');
  // A separator forces quotes only when it is the one in use: a;b is quoted for ';' but stays bare
  // for ','. Line breaks and quotes force them under any separator, and inner quotes are doubled.
  // An empty value stays empty, without quotes.
  const struct {
    std::string value;
    char separator;
    std::string written;
  } cases[] = {
      {"plain", ';', "plain"},
      {"a;b", ';', "\"a;b\""},
      {"a;b", ',', "a;b"},
      {"say \"hi\"", ';', "\"say \"\"hi\"\"\""},
      {"two\nlines", ';', "\"two\nlines\""},
      {"cr\rhere", '\t', "\"cr\rhere\""},
      {"tab\tin", '\t', "\"tab\tin\""},
      {"", ';', ""},
      {longValue, ';', longValue},
  };
  for (const auto& c : cases)
    EXPECT_EQ(QuotedExportValue(c.value, c.separator), c.written) << c.value;
}

TEST_F(ExportRowsTest, RowsReadBackAsWrittenAndAppendCreatesTheFile) {
  const std::string longNote(12000, 'n');  // beyond any fixed line buffer
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"North", "a;b"}, {"Le \"Grand\"", "two\r\nlines"}, {"Long", longNote}};
  const fs::path file = folder_ / "rows.csv";
  // The last two arguments of ExportData are header and append. rows.csv gets a header in a new
  // file. again.csv gets none and is appended to twice, the first time before it exists.
  WithEngine(rows, [&](TDataEngine& engine) {
    ExportData(engine, file.string(), ';', true, false);
    ExportData(engine, (folder_ / "again.csv").string(), ';', false, true);
    ExportData(engine, (folder_ / "again.csv").string(), ';', false, true);
  });
  std::string json = "[[\"Name\",\"Note\"]";
  for (const auto& [name, note] : rows) json += ",[" + Json(name) + "," + Json(note) + "]";
  ExpectCsv(file, ';', json + "]");
  // Appended without header to a file that did not exist: the rows twice.
  std::string twice = "[";
  // The string starts as "[", so its size is above 1 once a row is in it, and the comma goes in
  // front of every row but the first.
  for (int i = 0; i < 2; ++i)
    for (const auto& [name, note] : rows)
      twice += std::string(twice.size() > 1 ? "," : "") + "[" + Json(name) + "," + Json(note) + "]";
  ExpectCsv(folder_ / "again.csv", ';', twice + "]");
}

TEST_F(ExportRowsTest, CarriageReturnPutsEveryValueOnALine) {
  const fs::path file = folder_ / "new.txt";
  // With '\r' as separator, header names and values alike end in CR LF, so nothing in the file
  // marks where one row stops and the next begins.
  WithEngine({{"A", "1"}, {"B", "2"}},
             [&](TDataEngine& engine) { ExportData(engine, file.string(), '\r', true, false); });
  EXPECT_EQ(Slurp(file), "Name\r\nNote\r\nA\r\n1\r\nB\r\n2\r\n");
}

TEST_F(ExportRowsTest, NoRowsGiveTheHeaderAloneAndBadNamesRaise) {
  const fs::path file = folder_ / "empty.csv";
  // The refusals are checked inside the callback because the engine is lent only for the duration
  // of the run. An empty name raises the program's own error, while a folder that does not exist
  // surfaces as a system error and is not created.
  WithEngine({}, [&](TDataEngine& engine) {
    ExportData(engine, file.string(), ',', true, false);
    EXPECT_EQ(ErrorOf([&] { ExportData(engine, "", ',', true, false); }), Msg::BadFileName);
    EXPECT_THROW(ExportData(engine, (folder_ / "no" / "such.csv").string(), ',', true, false),
                 std::system_error);
  });
  EXPECT_EQ(Slurp(file), "Name,Note\r\n");
}

// "DefaultExport" saved and read back by configparser, then loaded.
TEST_F(ExportRowsTest, DefaultExportRoundTrips) {
  // The stored form is a list of words: the separator's, the header's if it has one, then the name
  // of each option set to 1. An option set to 0 leaves no word, so Append=0 disappears from the
  // second case.
  const struct {
    std::vector<std::string> saved;
    std::string stored;
  } cases[] = {
      {{"Separator=Semicolon", "Header=", "Append=1"}, "Semicolon,Append"},
      {{"Separator=TAB", "Header=Names", "GroupBlocks=1", "MemoFields=1", "Append=0"},
       "TAB,Names,GroupBlocks,MemoFields"},
      {{"Separator=Pipe", "Header=None", "ConstantFields=1"}, "Pipe,None,ConstantFields"},
  };
  for (const auto& c : cases) {
    SaveUserPrefExportParams(c.saved);
    std::string output;
    // configparser lower-cases keys, hence "defaultexport", and interpolation is off so that a %
    // in any value is taken literally. If no section has the key, the [0] raises and the exit
    // status shows it.
    const int code = RunCommand(
        "/usr/bin/python3 -c 'import configparser,sys\n"
        "c=configparser.ConfigParser(interpolation=None)\n"
        "c.read(sys.argv[1])\n"
        "print([c[s][\"defaultexport\"] for s in c.sections() "
        "if \"defaultexport\" in c[s]][0],end=\"\")' " +
            (folder_ / "Lumidesk.ini").string(),
        output);
    EXPECT_EQ(code, 0) << output;
    EXPECT_EQ(output, c.stored);
  }
  // The later separator word of the table wins; an unknown one is ignored;
  // parameters whose word is absent stay.
  env_->UserPrefs = {"DefaultExport=TAB,Comma,Pipe,Names,Append"};
  std::vector<std::string> params = {"Separator=CRLF", "GroupBlocks=0"};
  LoadUserPrefExportParams(params);
  // The comparison includes the order: Separator is replaced where it stood, CRLF giving way to
  // Comma, GroupBlocks=0 stays, and the parameters that were not there yet are added at the end.
  EXPECT_EQ(params, (std::vector<std::string>{"Separator=Comma", "GroupBlocks=0", "Header=Names",
                                              "Append=1"}));
  // Pipe is not a word that loading knows, so the Separator=Comma from the previous load must
  // survive.
  env_->UserPrefs = {"DefaultExport=Pipe"};
  LoadUserPrefExportParams(params);
  EXPECT_EQ(params[0], "Separator=Comma");
}

}  // namespace
}  // namespace qy::testing
