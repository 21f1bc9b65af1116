// A report over one CSV file calls, after each row, a sub-report over a
// second file whose query takes the calling row's customer as parameter:
// the sub-report's rows are those sqlite3 joins from the same files, and
// the blocks land where the queue puts them.
#include <filesystem>
#include <fstream>

#include "env/dictionary/tests/dictionary_test_support.h"
#include "output/pdf/tests/tool_runner.h"
#include "platform/text.h"
#include "report/run/quillory.h"
#include "report/run/tests/queue_test_kit.h"

namespace qy::testing {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const char* const kCustomers = "Id;Name\r\nC1;Dupont\r\nC2;Martin\r\nC3;Bernard\r\n";
const char* const kOrders =
    "Customer;Item;Amount:Float\r\nC2;Pens;3.5\r\nC1;Ink;12\r\nC2;Desk;150\r\nC1;Paper;4.25\r\nC4;"
    "Lamp;20\r\n";

const char* const kHead =
    "Corvalen "
    "Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=EN\r\n%PARAM%DOCUMENT\r\n\tUnit=Cm\r\n"
    "\tDefaultLanguage=EN\r\n\tPaperSize=A5\r\n\tLeftMargin=1\r\n\tRightMargin=1\r\n\tTopMargin="
    "1\r\n"
    "\tBottomMargin=1\r\n\tDefaultFieldMargins=0, 0\r\n";

std::string ReportFile(const std::string& param, const std::string& rest) {
  std::string head = kHead;
  head.replace(head.find("%PARAM%"), 7, param);
  return head + rest;
}

// Customers by name; each row calls the orders sub-report.
const std::string kMain = ReportFile(
    "",
    "DATA\r\n\tSourceType=Tables\r\n\tConnector=TextFile\r\n\tDatabase=Shop\r\n\tDataset="
    "Customers\r\n"
    "\tField=Id, String, Data, Customers, Id\r\n\t\tStatus=Selected, Visible\r\n"
    "\tField=Name, String, Data, Customers, Name\r\n\t\tStatus=Selected, Visible\r\n\t\tSort=0, "
    "Asc\r\n"
    "REPORT\r\n\tBlock=Detail\r\n\t\tHeight=0.5\r\n\t\tInsertAfter=\"orders.qnd\"\r\n"
    "\t\tField=Customer, String, Data, Id\r\n\t\t\tWidth=2\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=Name, String, Data, Name\r\n\t\t\tX=2\r\n\t\t\tWidth=4\r\n\t\t\tHeight=0.5\r\n");

// The orders of the customer given as parameter, by item.
const std::string kOrdersReport = ReportFile(
    "\tParameter=Customer, String\r\n",
    "DATA\r\n\tSourceType=Tables\r\n\tConnector=TextFile\r\n\tDatabase=Shop\r\n\tDataset=Orders\r\n"
    "\tField=Item, String, Data, Orders, Item\r\n\t\tStatus=Selected, Visible\r\n\t\tSort=0, "
    "Asc\r\n"
    "\tField=Amount, Float, Data, Orders, Amount\r\n\t\tStatus=Selected, Visible\r\n"
    "\tField=Customer, String, Data, Orders, Customer\r\n\t\tFilter==, Param, Customer\r\n"
    "REPORT\r\n\tBlock=Detail\r\n\t\tWidth=8\r\n\t\tHeight=0.4\r\n\t\tSpacing=1\r\n"
    "\t\tField=Item, String, Data, Item\r\n\t\t\tWidth=4\r\n\t\t\tHeight=0.4\r\n"
    "\t\tField=Amount, Float, Data, Amount\r\n\t\t\tX=4\r\n\t\t\tWidth=4\r\n\t\t\tHeight=0.4\r\n");

// The recording device as the run's device: it keeps its pages and the
// text of every block printed (its fields' values, blank-separated).
struct Recorded {
  std::vector<Lines> pages;
  Lines printed, warnings;
};

class RunRecorder : public RecordingDevice {
 public:
  RunRecorder(TQuillory& report, Recorded& out) : RecordingDevice(report), out_(out) {}
  void Print() override {
    OpenDevice();
    PrintPasses(1, 0);
    out_.pages = Pages;
    out_.warnings = RunWarnings;
    CloseDevice(true);
  }
  void ExportElement(TReportElement& element) override {
    if (auto* field = dynamic_cast<TReportField*>(&element)) {
      line_ += (line_.empty() ? "" : " ") + field->GetAsString();
      return;
    }
    RecordingDevice::ExportElement(element);
    out_.printed.push_back(line_);
    line_.clear();
  }

 private:
  Recorded& out_;
  std::string line_;
};

class SubReportData : public DictionaryTest {
 protected:
  void SetUp() override {
    DictionaryTest::SetUp();
    fs::create_symlink(fs::path(LUMI_SUITE_DIR) / "lang", suite_ / "lang");
    MakeShop({{"Customers", kCustomers}, {"Orders", kOrders}});
    repository_->Open();
    // A program has chosen its language at start.
    env_->LangManager.AddLanguage("fr");
    env_->LangManager.SetCurrentLanguage("fr");
    repository_->SetReportLanguage("fr");
    std::ofstream(folder_ / "main.qnd", std::ios::binary) << kMain;
    std::ofstream(folder_ / "orders.qnd", std::ios::binary) << kOrdersReport;
    report_ = std::make_unique<TQuillory>(nullptr);
    report_->Repository = repository_.get();
    report_->ReportDir = folder_.string();
    report_->SetReportName("main.qnd");
    report_->ChannelDevice = [this](TQuillory& report,
                                    TOutputChannel) -> std::unique_ptr<TReportDevice> {
      return std::make_unique<RunRecorder>(report, run_);
    };
  }
  void TearDown() override {
    report_.reset();  // the engines' datasets go back before the libraries unload
    DictionaryTest::TearDown();
  }
  // sqlite3's customers by name, each followed by its orders by item.
  Lines SqliteLines() {
    const auto import = [&](const char* table, const char* columns) {
      return std::string("CREATE TABLE ") + table + "(" + columns + ");\n.import --skip 1 " +
             (data_ / (std::string(table) + ".csv")).string() + " " + table + "\n";
    };
    const std::string script =
        ".mode csv\n.separator ;\n" + import("Customers", "Id TEXT, Name TEXT") +
        import("Orders", "Customer TEXT, Item TEXT, Amount REAL") +
        ".mode list\nSELECT line FROM (SELECT c.Name AS n, 0 AS k, '' AS i, c.Id || ' ' || c.Name "
        "AS line "
        "FROM Customers c UNION ALL SELECT c.Name, 1, o.Item, o.Item || ' ' || printf('%g', "
        "o.Amount) "
        "FROM Customers c JOIN Orders o ON o.Customer = c.Id) ORDER BY n, k, i;\n";
    std::ofstream(folder_ / "join.sql") << script;
    const ToolResult result =
        RunTool({"sqlite3", ":memory:", ".read " + (folder_ / "join.sql").string()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    Lines lines;
    for (const std::string& line : SplitLines(result.output))
      if (!Trim(line).empty()) lines.push_back(Trim(line));
    return lines;
  }

  std::unique_ptr<TQuillory> report_;
  Recorded run_;
};

TEST_F(SubReportData, EachRowCallsTheSubReportOverItsOwnRowsFilteredByTheRow) {
  std::vector<bool> firstCalls;
  report_->OnSubReport = [&](const std::string&, bool first) { firstCalls.push_back(first); };
  report_->SetChannel(chPreview);
  report_->RunReport();
  // Loaded once, then its rows read again for each customer.
  EXPECT_EQ(firstCalls, (std::vector<bool>{true, false, false}));
  Lines printed;
  EXPECT_TRUE(run_.warnings.empty()) << run_.warnings.front();
  for (std::string line : run_.printed) {
    for (char& c : line)
      if (c == ',') c = '.';  // the user's decimal separator
    printed.push_back(line);
  }
  EXPECT_EQ(printed, SqliteLines());
  // Checked by hand: the customers' rows 0.5 cm high across the page, the
  // orders' 0.4 cm high and 8 cm wide, 1 cm in from the left margin.
  ASSERT_EQ(run_.pages.size(), 1u);
  EXPECT_EQ(run_.pages[0],
            (Lines{"page 1", "Detail 100,100 1280x50", "Detail 100,150 1280x50",
                   "Detail 200,200 800x40", "Detail 200,240 800x40", "Detail 100,280 1280x50",
                   "Detail 200,330 800x40", "Detail 200,370 800x40"}));
}

TEST_F(SubReportData, ASubReportWhoseDataCannotOpenIsAWarningAndTheRunGoesOn) {
  fs::remove(data_ / "Orders.csv");  // the table is described, its file is gone
  report_->SetChannel(chPreview);
  report_->RunReport();
  ASSERT_EQ(run_.warnings.size(), 3u);  // once per customer
  EXPECT_EQ(run_.warnings[0].substr(0, 2), "4:") << run_.warnings[0];
  EXPECT_EQ(run_.printed, (Lines{"C3 Bernard", "C1 Dupont", "C2 Martin"}));
}

}  // namespace
}  // namespace qy::testing
