// Opening a report's data over the real dictionary, dataset and text-file
// connector: the primary dataset runs the engine's statement and is reused
// while the description stays the same; the memory table loads its rows;
// a stop asked in the progress window closes everything the opening held.
#include <cstdio>

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/host/engine_env_host.h"
#include "dataengine/engine/memory/memory_table.h"
#include "env/db_fields.h"
#include "env/dictionary/tests/dictionary_test_support.h"
#include "env/real_dataset.h"
#include "lib/language.h"
#include "lib/progress.h"
#include "lib/script.h"
#include "platform/fd.h"

namespace qy::testing {
namespace {

// Orders per country, the amounts summed; the customer's name alone for
// the plain rows.
const std::vector<std::string> kOpenDataSection = {
    "DATA",
    "\tSourceType=Tables",
    "\tConnector=TextFile",
    "\tDatabase=Shop",
    "\tDataset=Customers",
    "\tJoin",
    "\t\tTables=Customers, Orders",
    "\t\tKind=Inner",
    "\t\tItem=Id, =, CustomerId",
    "\tField=Country, String, Data, Customers, Country",
    "\t\tStatus=Selected, Visible",
    "\tField=Amount, Float, Data, Orders, Amount",
    "\t\tStatus=Selected, Visible, Totalized",
    "\t\tSummary=Sum",
    "\tKey=Country",
};

// A UI whose user presses the progress window's stop button as soon as one
// shows a count.
class StopAtFirstCount : public ScriptedUIService {
 public:
  void ProcessPendingMessages() override {
    ++pendingProcessed;
    TProgressMessage* window = FirstProgressMessage();
    if (stopping_ || !window || window->CounterText().empty()) return;
    stopping_ = true;
    window->btCancelClick();
  }

 private:
  bool stopping_ = false;
};

// The host of a report that keeps a list of run-time errors: an error of
// the opening goes to the list and the run goes on without data.
class ErrorListHost : public TEnvEngineHost {
 public:
  using TEnvEngineHost::TEnvEngineHost;
  std::vector<std::string> CurrentSql() const override { return sql; }
  bool RegisterRuntimeScriptError(const ECorvalenError& error) override {
    errors.push_back(error.Number());
    return keepsErrors;
  }
  bool keepsErrors = false;
  std::vector<int> errors;
  std::vector<std::string> sql;  // the report's own statement
};

class OpenDataTest : public DictionaryTest {
 protected:
  void SetUp() override {
    DictionaryTest::SetUp();
    UseFrenchLanguage();
    // The connector's result tables go to a temporary folder of the test's.
    temp_ = folder_ / "tmp";
    std::filesystem::create_directories(temp_);
    setenv("TMPDIR", temp_.c_str(), 1);
    std::string customers = "Id:Integer;Name;Country\r\n";
    std::string orders = "Id:Integer;CustomerId:Integer;Amount:Float\r\n";
    const char* countries[] = {"FR", "BE", "DE", "GB"};
    for (int c = 1; c <= 40; ++c)
      customers += std::to_string(c) + ";N" + std::to_string(c) + ";" + countries[c % 4] + "\r\n";
    for (int o = 1; o <= 1200; ++o)
      orders += std::to_string(o) + ";" + std::to_string(o % 40 + 1) + ";" +
                std::to_string(o % 97) + ".5\r\n";
    MakeShop({{"Customers", customers}, {"Orders", orders}});
    // Results in record files, so that a left-over file would show.
    const std::string cvn = ReadWholeFile((data_ / "Shop.cvn").string()).value_or("");
    std::ofstream(data_ / "Shop.cvn", std::ios::binary) << "[*Database]\nLargeTables=1\n"
                                                        << cvn.substr(cvn.find('\n') + 1);
    repository_->Open();
    host_ = std::make_unique<ErrorListHost>(*env_, *repository_);
  }
  void TearDown() override {
    engine_.reset();
    host_.reset();
    unsetenv("TMPDIR");
    DictionaryTest::TearDown();
  }
  // `grouped`: the rows summed by country, else one row per order.
  TDataEngine& Load(bool grouped = true) {
    engine_ = std::make_unique<TDataEngine>(*host_);
    host_->SetEngine(engine_.get());
    TMemScript script(smRead);
    script.Version = "4.1";
    script.Lines = kOpenDataSection;
    if (!grouped) script.Lines.pop_back();
    script.SetStart(1);
    engine_->LoadFromScript(script);
    return *engine_;
  }
  TRealDataset& Primary() { return *engine_->PrimaryDataset().Real(); }
  int TempFiles() const {
    int n = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temp_))
      n += entry.is_regular_file();
    return n;
  }
  static std::vector<std::string> TableRows(TMemoryTable& table) {
    std::vector<std::string> rows;
    for (std::int64_t p = 0; p < table.RecordCount(); ++p) {
      char amount[32];
      std::snprintf(amount, sizeof amount, "%.2f", double(table.GetRecords(p)->GetValueAsFloat(1)));
      rows.push_back(table.GetRecords(p)->GetValueAsString(0, TFormatSettings::Internal()) + "|" +
                     amount);
    }
    return rows;
  }
  std::vector<std::string> Sqlite(const std::string& sql) {
    std::ofstream(folder_ / "check.sql")
        << "CREATE TABLE Customers(Id INTEGER, Name TEXT, Country TEXT);\n"
           "CREATE TABLE Orders(Id INTEGER, CustomerId INTEGER, Amount REAL);\n"
           ".separator ;\n.import --skip 1 "
        << (data_ / "Customers.csv").string() << " Customers\n.import --skip 1 "
        << (data_ / "Orders.csv").string() << " Orders\n.mode list\n"
        << sql << ";\n";
    FILE* p =
        ::popen(("sqlite3 :memory: < " + (folder_ / "check.sql").string() + " 2>&1").c_str(), "r");
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
    std::vector<std::string> rows;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    return rows;
  }

  std::filesystem::path temp_;
  std::unique_ptr<ErrorListHost> host_;
  std::unique_ptr<TDataEngine> engine_;
};

TEST_F(OpenDataTest, OpenReusesTheOpenDatasetUntilParametersAreAsked) {
  TDataEngine& e = Load();
  e.OpenData(false);
  TRealDataset* first = &Primary();
  ASSERT_TRUE(first->GetActive());
  EXPECT_EQ(e.DataAccessMode, daDirect);
  EXPECT_EQ(&e.FinalDataset(), first);
  ASSERT_FALSE(e.SqlLines.empty());
  EXPECT_EQ(e.SqlLines.front().rfind("SELECT", 0), 0u);

  first->Next();
  ASSERT_EQ(first->DataRowIndex(), 1);
  e.OpenData(false);  // nothing changed: the open rows serve on
  EXPECT_EQ(&Primary(), first);
  EXPECT_EQ(first->DataRowIndex(), 1);
  e.OpenData(true);  // parameters asked again: the statement runs again
  EXPECT_TRUE(Primary().GetActive());
  EXPECT_EQ(Primary().DataRowIndex(), 0);

  // The data viewer's load: every row in memory, the count remembered.
  e.EstimateDataSize();
  EXPECT_EQ(e.DataSize, dsSmall);
  e.LoadMemTable(0, {});
  ASSERT_NE(e.MemTable(), nullptr);
  EXPECT_EQ(e.MemTable()->Status, lsLoaded);
  EXPECT_EQ(TableRows(*e.MemTable()),
            Sqlite("SELECT c.Country, printf('%.2f', SUM(o.Amount)) FROM Customers c JOIN Orders o "
                   "ON c.Id = o.CustomerId GROUP BY c.Country ORDER BY c.Country"));
  EXPECT_EQ(e.EstimatedRecordCount, 4);
  EXPECT_EQ(host_->Link.FinalDataset(), &Primary());  // the viewer's copy is not the final table

  // A pass's memory table: the final dataset from then on.
  const std::vector<std::string> rows = TableRows(*e.MemTable());
  e.CheckIndirectMode();
  EXPECT_EQ(e.DataAccessMode, daIndirect);
  EXPECT_EQ(&e.FinalDataset(), e.MemTable());
  EXPECT_EQ(host_->Link.FinalDataset(), e.MemTable());
  EXPECT_EQ(TableRows(*e.MemTable()), rows);

  e.CloseData(false, false);
  EXPECT_EQ(e.DataAccessMode, daNone);
  EXPECT_EQ(e.MemTable(), nullptr);
  EXPECT_FALSE(Primary().GetActive());
  EXPECT_EQ(e.DataSize, dsUnknown);
}

TEST_F(OpenDataTest, StopDuringALoadLeavesNothingOpen) {
  // Plain rows, one per order: enough for the progress window to count.
  const std::vector<std::function<void(TDataEngine&)>> loads = {
      [](TDataEngine& e) { e.CheckIndirectMode(); },
      [](TDataEngine& e) { e.LoadMemTable(0, [](std::int64_t, bool&) {}); },
  };
  for (std::size_t i = 0; i < loads.size(); ++i) {
    SCOPED_TRACE(i);
    CurrentRun().qyMuteMode = false;
    auto ui = std::make_unique<StopAtFirstCount>();
    CurrentRun().SetUIService(std::move(ui));
    TDataEngine& e = Load(false);
    e.OpenData(false);
    ASSERT_TRUE(Primary().GetActive());
    EXPECT_GT(TempFiles(), 0);  // the connector's result table
    EXPECT_EQ(ErrorOf([&] { loads[i](e); }), Msg::ProcessAborted);
    EXPECT_EQ(e.MemTable(), nullptr);
    EXPECT_EQ(e.DataAccessMode, daNone);
    EXPECT_FALSE(Primary().GetActive());
    EXPECT_EQ(TempFiles(), 0);
    EXPECT_EQ(ProgressMessageCount(), 0);
    engine_.reset();
  }
}

TEST_F(OpenDataTest, FailedOpeningIsOfferedToTheReportsErrorList) {
  const std::string orders = ReadWholeFile((data_ / "Orders.csv").string()).value_or("");
  for (const bool keepsErrors : {false, true}) {
    SCOPED_TRACE(keepsErrors);
    host_->keepsErrors = keepsErrors;
    host_->errors.clear();
    TDataEngine& e = Load();
    std::filesystem::remove(data_ / "Orders.csv");
    const int error = ErrorOf([&] { e.OpenData(false); });
    ASSERT_EQ(host_->errors.size(), 1u);
    // Raised again unless the report keeps it; no memory table either way.
    EXPECT_EQ(error, keepsErrors ? -1 : host_->errors[0]);
    EXPECT_EQ(e.MemTable(), nullptr);
    EXPECT_FALSE(Primary().GetActive());
    engine_.reset();
    std::ofstream(data_ / "Orders.csv", std::ios::binary) << orders;
  }
}

TEST_F(OpenDataTest, FullDirectModeRunsTheReportsOwnStatementWithoutPasses) {
  host_->sql = {"SELECT Name, Country", "FROM Customers", "WHERE Country = \"BE\""};
  TDataEngine& e = Load();
  e.FullDirect = true;
  e.OpenData(false);
  EXPECT_EQ(e.DataAccessMode, daDirect);
  EXPECT_EQ(e.MemTable(), nullptr);
  std::vector<std::string> names;
  for (Primary().First(); !Primary().GetEOF(); Primary().Next())
    names.push_back(Primary().GetFields(0).GetAsString());
  EXPECT_EQ(names, Sqlite("SELECT Name FROM Customers WHERE Country = 'BE'"));
  EXPECT_EQ(names.size(), 10u);
}

// A long load is confirmed first, with its estimated time; a refusal loads
// nothing.
TEST_F(OpenDataTest, ViewerAsksBeforeALongLoad) {
  BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
  CurrentRun().qyMuteMode = false;
  ui_->buttons = {IDNO, IDYES};
  TDataEngine& e = Load();
  e.OpenData(false);
  e.DataSize = dsLarge;
  e.EstimatedLoadTime = 12;
  const auto progress = [](std::int64_t, bool&) {};
  e.LoadMemTable(0, progress);
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_NE(ui_->asked[0].text.find("Chargement des données en mémoire ?"), std::string::npos);
  EXPECT_NE(ui_->asked[0].text.find("(temps de chargement estimé : 12 secondes)"),
            std::string::npos);
  ASSERT_NE(e.MemTable(), nullptr);
  EXPECT_EQ(e.MemTable()->RecordCount(), 0);
  e.LoadMemTable(0, progress);
  EXPECT_EQ(e.MemTable()->Status, lsLoaded);
  EXPECT_EQ(e.MemTable()->RecordCount(), 4);
  e.LoadMemTable(0, progress);  // loaded: no second question
  EXPECT_EQ(ui_->asked.size(), 2u);
}

}  // namespace
}  // namespace qy::testing

namespace qy::testing {
namespace {

// A report with the share of each country in the total and its rank by
// amount, opened end to end: the statement through the connector, then the
// computation passes, equal to sqlite3's window functions on the same files.
TEST_F(OpenDataTest, OpeningComputesSharesAndRanksAsSqliteWindowFunctions) {
  TDataEngine& e = Load();
  TGField* amount = e.FindGField("Amount");
  ASSERT_NE(amount, nullptr);
  TGField* share = e.AddShareGField(amount, kAppend);
  TGField* rank = e.AddRankGField(kAppend);
  amount->SortDescending = true;
  e.SetSortGFields(0, amount);
  e.OpenData(false);
  ASSERT_EQ(e.DataAccessMode, daIndirect);
  TMemoryTable& table = *e.MemTable();
  std::vector<std::string> rows;
  for (std::int64_t p = 0; p < table.RecordCount(); ++p) {
    const TDataRecord& r = *table.GetRecords(p);
    char line[128];
    std::snprintf(line, sizeof line, "%s|%.2f|%.4f|%d",
                  r.GetValueAsString(0, TFormatSettings::Internal()).c_str(),
                  double(r.GetValueAsFloat(amount->MemFieldIndex)),
                  double(r.GetValueAsFloat(share->MemFieldIndex)),
                  r.GetValueAsInteger(rank->MemFieldIndex));
    rows.push_back(line);
  }
  EXPECT_EQ(rows,
            Sqlite("WITH g AS (SELECT c.Country, SUM(o.Amount) AS a FROM Customers c JOIN Orders o "
                   "ON c.Id = o.CustomerId GROUP BY c.Country) "
                   "SELECT Country, printf('%.2f', a), printf('%.4f', a * 100.0 / SUM(a) OVER ()), "
                   "ROW_NUMBER() OVER (ORDER BY a DESC) FROM g ORDER BY a DESC"));
  // Unchanged: the second opening computes nothing again.
  e.OpenData(false);
  EXPECT_EQ(e.MemTable(), &table);
}

}  // namespace
}  // namespace qy::testing
