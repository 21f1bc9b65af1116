// What programs feed a report through its component: rows pushed into a
// pipe or pulled through the component's events run to CSV as the rows
// given (read back with Python's csv module); misuse of the pipe and of
// batches is refused with its numbered message and changes nothing; a
// batch entry queued from the program's thread reaches a waiting row.
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "env/data_params.h"
#include "env/dictionary/tests/dictionary_test_support.h"
#include "lib/messages.h"
#include "output/pdf/tests/tool_runner.h"
#include "platform/fonts/font_service.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"

namespace qy::testing {
namespace {

namespace fs = std::filesystem;

// A list over the rows the program gives: no source of its own.
const char* const kPipedSales =
    "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=EN\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
    "\tDefaultLanguage=EN\r\n\tTitle=EN, \"Piped sales\"\r\n\tPaperSize=A4\r\n"
    "\tDefaultFieldMargins=0, 0\r\n\tFont=Arial, 10, Black\r\n"
    "DATA\r\n\tDataset=Sales\r\n"
    "\tField=Region, String, Data, Region\r\n\t\tStatus=Selected, Visible\r\n"
    "\tField=Units, Integer, Data, Units\r\n\t\tStatus=Selected, Visible\r\n"
    "\tField=Amount, Float, Data, Amount\r\n\t\tStatus=Selected, Visible\r\n"
    "REPORT\r\n\tBlock=Detail\r\n\t\tWidth=19\r\n\t\tHeight=0.5\r\n"
    "\t\tField=Region, String, Data, Region\r\n\t\t\tWidth=5\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=Units, Integer, Data, Units\r\n\t\t\tX=5\r\n\t\t\tWidth=3\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=Amount, Float, Data, Amount\r\n\t\t\tX=8\r\n\t\t\tWidth=4\r\n\t\t\tHeight=0.5\r\n";

struct Sale {
  const char* region;
  int units;
  double amount;
};
// A quote and the separator inside a value, a negative amount.
const Sale kSales[] = {
    {"North", 3, 12.5}, {"Le \"Grand\"; quai", 1, -7.25}, {"South", 12, 100}, {"East", 0, 4.75}};

const char* const kFields[] = {"Region", "Units", "Amount"};
const TDataType kTypes[] = {dtString, dtInteger, dtFloat};

TValue SaleValue(const Sale& s, int field) {
  switch (field) {
    case 0: return TValue::Text(s.region);
    case 1: return TValue::Integer(s.units);
    default: return TValue::Float(s.amount);
  }
}

// The CSV cells of the sales, as JSON; the region blank on `blankRow`.
std::string ExpectedRows(int blankRow = -1) {
  std::string json = "[";
  for (std::size_t i = 0; i < std::size(kSales); ++i) {
    const Sale& s = kSales[i];
    std::string region;
    for (const char* c = s.region; *c; ++c)
      region += *c == '"' ? std::string("\\\"") : std::string(1, *c);
    char amount[32];
    std::snprintf(amount, sizeof amount, "%g", s.amount);
    std::string a = amount;
    for (char& c : a)
      if (c == '.') c = ',';  // the French decimal separator of the run
    if (int(i) == blankRow) region.clear();
    json += std::string(i ? "," : "") + "[\"" + region + "\",\"" + std::to_string(s.units) +
            "\",\"" + a + "\"]";
  }
  return json + "]";
}

class ComponentFeed : public DictionaryTest {
 protected:
  void SetUp() override {
    fonts::FontService::Instance();
    DictionaryTest::SetUp();
    fs::create_symlink(fs::path(LUMI_SUITE_DIR) / "lang", suite_ / "lang");
    MakeShop({{"Sales", "Region;Amount:Float\r\nNorth;1\r\n"}});
    repository_->Open();
    env_->LangManager.AddLanguage("fr");
    env_->LangManager.SetCurrentLanguage("fr");
    repository_->SetReportLanguage("fr");
    std::ofstream(folder_ / "piped.qnd", std::ios::binary) << kPipedSales;
    report_ = std::make_unique<TQuillory>(nullptr);
    report_->Repository = repository_.get();
    report_->ReportDir = folder_.string();
    report_->SetReportName("piped.qnd");
  }
  void TearDown() override {
    report_.reset();
    DictionaryTest::TearDown();
  }
  void DefinePipe(TPipeFeedMode mode) {
    report_->PipeInit(mode);
    for (int i = 0; i < 3; ++i) report_->PipeDefine(kFields[i], kTypes[i]);
    report_->PipeOpen();
  }
  void PushSales() {
    for (const Sale& s : kSales) {
      report_->PipeAppend();
      for (int i = 0; i < 3; ++i) report_->PipeAssign(i, SaleValue(s, i));
    }
  }
  // Runs to CSV and compares what Python's csv module reads with `json`.
  void ExpectCsvRows(const std::string& json, const std::string& what) {
    report_->SetChannel(chText);
    report_->ChannelParams = {"Separator=Semicolon"};
    report_->RunReport();
    ASSERT_EQ(report_->ExportedFiles.size(), 1u) << what;
    std::ofstream(folder_ / "expected.json") << json;
    const ToolResult check =
        RunTool({"/usr/bin/python3", LUMI_TEST_SOURCE_DIR "/csv_equals.py",
                 report_->ExportedFiles.front(), ";", (folder_ / "expected.json").string()});
    EXPECT_EQ(check.exitCode, 0) << what << "\n" << check.output;
  }
  static int ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const ECorvalenError& e) {
      return e.Number();
    }
    return 0;
  }

  std::unique_ptr<TQuillory> report_;
};

TEST_F(ComponentFeed, PushedRowsRunToCsvAsGivenAndAgainOnTheNextRun) {
  DefinePipe(piPush);
  PushSales();
  ExpectCsvRows(ExpectedRows(), "first run");
  // The pipe stays with the component: a second run prints the same rows.
  ExpectCsvRows(ExpectedRows(), "second run");
}

TEST_F(ComponentFeed, PulledRowsRunToCsvAndAFieldWhoseHandlerRaisesStaysEmpty) {
  std::size_t row = 0;
  report_->OnPipeAction = [&](TPipeAction action, bool& success) {
    if (action == ppMoveFirst) row = 0;
    if (action == ppMoveNext) ++row;
    if (action == ppMoveFirst || action == ppMoveNext) success = row < std::size(kSales);
  };
  report_->OnPipeRetrieve = [&](std::int32_t field, TValue& value) {
    if (row == 2 && field == 0) throw std::runtime_error("stock server gone");
    value = SaleValue(kSales[row], field);
  };
  DefinePipe(piPull);
  ExpectCsvRows(ExpectedRows(2), "pulled");
}

TEST_F(ComponentFeed, PipeCallsOutOfOrderAreRefusedAndChangeNothing) {
  // Before PipeInit.
  EXPECT_EQ(ErrorOf([&] { report_->PipeDefine("Region", dtString); }), Msg::PipeInitNotCalled);
  EXPECT_EQ(ErrorOf([&] { report_->PipeOpen(); }), Msg::PipeInitNotCalled);
  EXPECT_EQ(ErrorOf([&] { report_->PipeAppend(); }), Msg::PipeNotWaitingForData);
  // No fields, and a pull pipe without its events.
  report_->PipeInit(piPush);
  EXPECT_EQ(ErrorOf([&] { report_->PipeOpen(); }), Msg::PipeFieldsNotDefined);
  report_->PipeInit(piPull);
  report_->PipeDefine("Region", dtString);
  report_->OnPipeAction = [](TPipeAction, bool&) {};
  EXPECT_EQ(ErrorOf([&] { report_->PipeOpen(); }), Msg::PipeEventsNotAssigned);
  report_->OnPipeAction = nullptr;
  // Opened push pipe: no more fields, no value before a row, no such field.
  DefinePipe(piPush);
  EXPECT_EQ(ErrorOf([&] { report_->PipeDefine("More", dtString); }), Msg::PipeAlreadyOpened);
  EXPECT_EQ(ErrorOf([&] { report_->PipeAssign(0, TValue::Text("x")); }),
            Msg::PipeAssignBeforeAppend);
  report_->PipeAppend();
  for (const int index : {-1, 3, 99})
    EXPECT_EQ(ErrorOf([&] { report_->PipeAssign(index, TValue::Integer(1)); }),
              Msg::FieldNumberNotFound)
        << index;
  for (int i = 0; i < 3; ++i) report_->PipeAssign(i, SaleValue(kSales[0], i));
  // The refused calls left the pipe as it was: the rows after them run.
  for (std::size_t r = 1; r < std::size(kSales); ++r) {
    report_->PipeAppend();
    for (int i = 0; i < 3; ++i) report_->PipeAssign(i, SaleValue(kSales[r], i));
  }
  ExpectCsvRows(ExpectedRows(), "after refusals");
}

TEST_F(ComponentFeed, APipeNeedsADictionaryAndAReportName) {
  TQuillory bare(nullptr);
  EXPECT_EQ(ErrorOf([&] { bare.PipeInit(piPush); }), Msg::BadFunctionCall);
  report_->SetReportName("");
  EXPECT_EQ(ErrorOf([&] { report_->PipeInit(piPush); }), Msg::PipeBeforeReportName);
}

}  // namespace
}  // namespace qy::testing
