// The statements the engine writes, run by the text-file connector through
// the host on CSV files, give the rows sqlite3 gives for the same
// description written in its dialect over the same files.
#include <cstdio>
#include <sstream>

#include "dataengine/tests/engine_test_kit.h"
#include "env/data_connector.h"
#include "env/data_cursor.h"
#include "env/environment.h"
#include "lib/config.h"
#include "lib/tests/test_support.h"

namespace qy::testing {
namespace {

// Checks the engine's SQL by its results. A test describes a report on an engine, and Compare has
// the engine write it twice, once with the capabilities of the text-file connector and once with
// those of sqlite3, runs both statements on the same CSV files and compares the rows. SetUp must
// first write the files, register them as Shop and fill the matching dictionary in host_.
// NewEngine comes before Orders, Pick and Filter, since they work on the datasets of the current
// engine. Compare also records the number of rows, so that two equally empty results do not pass.
const char* kCustomers =
    "Id,Name,Country,City\n1,DUPONT,FR,LYON\n2,D'ARC,FR,PARIS\n3,MULLER,DE,BERLIN\n4,PEETERS,BE,"
    "GAND\n"
    "5,MARTIN,FR,LYON\n6,SMITH,GB,LONDRES\n";
// Customers 1, 2 and 5 have two orders each, 3 and 4 have one, and 6 has none. A join of the two
// files therefore gives eight rows and never shows SMITH.
const char* kOrders =
    "Id,CustomerId,Amount,Qty,OrderDate\n1,1,10.5,2,01/02/2024\n2,1,20,5,03/02/2024\n3,2,7.25,1,04/"
    "02/2024\n"
    "4,3,100,9,05/02/2024\n5,4,42,3,06/03/2024\n6,5,13.75,4,07/03/2024\n7,5,8,7,08/03/"
    "2024\n8,2,60,2,09/03/2024\n";

class EngineConnectorTest : public FoundationTest {
 public:
  void SetUp() override {
    FoundationTest::SetUp();
    // Points the user configuration folder into the test folder, so that settings of the person
    // running the tests cannot change the results.
    setenv("XDG_CONFIG_HOME", (folder_ / "xdg").c_str(), 1);
    ProcessSetup().MainConfig = std::make_unique<TConfig>((folder_ / "Lumidesk.ini").string());
    env_ = std::make_unique<TEnvironment>();
    env_->SetPath(LUMI_SUITE_DIR);
    // Only the pointer is published; env_ keeps the ownership. It must be in place before the
    // connector is added through Process().Env below.
    ProcessSetup().Env = env_.get();
    CurrentRun().qyMuteMode = true;
    Write("customers.csv", kCustomers);
    Write("orders.csv", kOrders);
    // The section names are the file names without extension, and each lists the columns of its
    // CSV in header order with their types.
    Write("Shop.cvn",
          "[*Database]\nFileExtension=.csv\nFieldSeparator=,\nDecimalSeparator=.\nHasHeader=1\n"
          "[customers]\nId=Integer\nName=String\nCountry=String\nCity=String\n"
          "[orders]\nId=Integer\nCustomerId=Integer\nAmount=Float\nQty=Integer\nOrderDate="
          "DateTime\n");
    Process().Env->Connectors.Add("TextFile");
    cursor_ = std::make_unique<TDataCursor>();
    // The connector has to be on the environment's list before the cursor chooses it by name, and
    // chosen before the database is registered.
    cursor_->SetConnectorName("TextFile");
    cursor_->RegisterDatabase("Shop", folder_.string(), "", "", false);
    FillShopDatabase(host_.database);
  }
  void TearDown() override {
    cursor_.reset();  // the reader goes back before its library unloads
    // Cleared before env_ is destroyed, so that the process never holds a pointer to a dead
    // environment.
    ProcessSetup().Env = nullptr;
    env_.reset();
    FoundationTest::TearDown();
  }
  // Binary mode keeps the bytes as given. The temporary stream closes at the end of the statement,
  // so the file is complete when Write returns.
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }

  // A cell compared as a number to four decimals when it reads as one.
  static std::string Cell(const std::string& v) { return ComparableCell(v); }
  // Joins the cells of a row with a vertical bar, the separator of sqlite3's list mode, so that
  // rows from both sides compare as plain strings.
  std::vector<std::string> Ours(const std::string& sql) {
    cursor_->SetSqlText(sql);
    cursor_->Open();
    TQyFieldDefs defs;
    cursor_->GetFieldDefs(defs);
    std::vector<std::string> rows;
    for (cursor_->First(); !cursor_->Eof(); cursor_->Next()) {
      std::string row;
      for (int i = 0; i < defs.Count(); ++i)
        row += (i ? "|" : "") + Cell(cursor_->GetField(std::uint16_t(i)));
      rows.push_back(row);
    }
    cursor_->Close();
    return rows;
  }
  // The tables are created first so that amounts compare as numbers. As they already exist at
  // import, sqlite3 would take the header line for data, hence the skip of one line.
  std::vector<std::string> Sqlite(const std::string& sql) {
    Write("script.sql",
          "CREATE TABLE Customers(Id INTEGER, Name TEXT, Country TEXT, City TEXT);\n"
          "CREATE TABLE Orders(Id INTEGER, CustomerId INTEGER, Amount REAL, Qty INTEGER, OrderDate "
          "TEXT);\n"
          ".mode csv\n.import --skip 1 " +
              (folder_ / "customers.csv").string() +
              " Customers\n"
              ".import --skip 1 " +
              (folder_ / "orders.csv").string() + " Orders\n.mode list\n" + sql + ";\n");
    return SqliteRows(folder_ / "script.sql", false);
  }

  // The engine's statement for the connector and for sqlite3, and their rows.
  void Compare(TDataEngine& e, bool ordered, const std::string& extraCapability = {}) {
    host_.capabilities = cursor_->DriverCapabilities;
    if (!extraCapability.empty())
      host_.capabilities.insert(host_.capabilities.begin(), extraCapability);
    // Cleared each time the capabilities change, so that the delimiter of one dialect does not
    // carry over into the statement of the other.
    e.Capabilities.ConstDelimiter = 0;
    std::string ours, theirs;
    e.MakeSqlQuery(ours);
    host_.capabilities = {"ConstDelimiter='", "NameDelimiter=\""};
    if (!extraCapability.empty()) host_.capabilities.push_back(extraCapability);
    e.Capabilities.ConstDelimiter = 0;
    e.MakeSqlQuery(theirs);
    SCOPED_TRACE(ours);
    std::vector<std::string> a, b;
    // A failed assertion leaves Compare but not the test. No count is then recorded, so the
    // caller's check of rowCounts_ fails too.
    ASSERT_NO_THROW(a = Ours(ours));
    b = Sqlite(theirs);
    // Without a full sort order either side may return the rows as it likes, so both are put in
    // the same order first.
    if (!ordered) {
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
    }
    EXPECT_EQ(a, b) << theirs;
    rowCounts_.push_back(a.size());
  }

  TDataEngine& NewEngine() {
    // Replacing the engine ends the life of the datasets and GFields of the previous one; c_ is
    // set anew just below.
    engine_ = std::make_unique<TDataEngine>(host_);
    engine_->Database = &host_.database;
    engine_->SetDataSourceType(dsTables);
    c_ = engine_->AddGDataset(host_.database.FindDataset("Customers"), nullptr);
    c_->Select();
    return *engine_;
  }
  TGDataset* Orders() {
    TGDataset* o = engine_->AddGDataset(host_.database.FindDataset("Orders"),
                                        host_.database.FindDataset("Customers"));
    o->Join = host_.database.Join(0);
    o->Select();
    return o;
  }
  // Selecting puts the column in the result. To filter on a column without showing it, the tests
  // pass FindGField to Filter instead.
  static TGField* Pick(TGDataset* d, const std::string& column) {
    TGField* g = d->FindGField(column);
    g->Select();
    return g;
  }
  // Replaces the operator and all earlier values, so a second call on a GField does not add to the
  // first.
  static void Filter(TGField* g, TSQLOperator op, std::vector<std::string> values) {
    g->FilterOperator = op;
    g->FilterValues.clear();
    for (auto& v : values) g->FilterValues.push_back({v, 0});
  }

  std::unique_ptr<TEnvironment> env_;
  std::unique_ptr<TDataCursor> cursor_;
  KitHost host_;
  // Declared after host_, so it is destroyed before the host it was built on.
  std::unique_ptr<TDataEngine> engine_;
  TGDataset* c_ = nullptr;
  std::vector<std::size_t> rowCounts_;
};

TEST_F(EngineConnectorTest, WorkedExampleGivesTheRowsOfSqlite) {
  // The same description runs twice, the second time with SupportsInnerJoin=0 for both dialects.
  // The other way of writing the join must not change the rows.
  for (const char* syntax : {"", "SupportsInnerJoin=0"}) {
    TDataEngine& e = NewEngine();
    TGDataset* o = Orders();
    TGField* country = Pick(c_, "Country");
    TGField* amount = Pick(o, "Amount");
    e.Key(0).SetPrimaryGField(country);
    amount->SetSummarized(true);
    Filter(country, sqEqual, {"FR"});
    e.SetSortGFields(0, amount);
    amount->SortDescending = true;
    Compare(e, true, syntax);
  }
  // The three French customers total 30.5, 67.25 and 21.75, which the grouping by Country brings
  // to one row of 119.5 in each pass.
  EXPECT_EQ(rowCounts_, (std::vector<std::size_t>{1, 1}));
}

TEST_F(EngineConnectorTest, DescriptionsGiveTheRowsOfSqlite) {
  struct Case {
    const char* what;
    std::function<void(EngineConnectorTest&, TDataEngine&)> describe;
    bool ordered;
    std::size_t rows;
  } cases[] = {
      {"averages and maxima per city, two datasets",
       [](EngineConnectorTest& t, TDataEngine& e) {
         TGDataset* o = t.Orders();
         TGField* city = Pick(t.c_, "City");
         TGField* qty = Pick(o, "Qty");
         TGField* amount = Pick(o, "Amount");
         e.Key(0).SetPrimaryGField(city);
         qty->SetSummarized(true);
         // LYON gathers the orders of customers 1 and 5, so its row has the greatest Qty, 7, and
         // the least Amount, 8. LONDRES has no orders, which leaves four cities.
         qty->SummaryMode = smMax;
         amount->SetSummarized(true);
         amount->SummaryMode = smMin;
         e.SetSortGFields(0, city);
       },
       true, 4},
      {"IN and BETWEEN filters, sorted on two fields",
       [](EngineConnectorTest& t, TDataEngine& e) {
         TGDataset* o = t.Orders();
         TGField* name = Pick(t.c_, "Name");
         TGField* qty = Pick(o, "Qty");
         Pick(o, "Amount");
         // Country is filtered but not selected. The filters leave orders 1, 2, 5, 6 and 8: both
         // ends of BETWEEN count, as Qty 2 and 5 stay.
         Filter(t.c_->FindGField("Country"), sqIn, {"FR", "BE"});
         Filter(qty, sqBetween, {"2", "5"});
         e.SetSortGFields(0, name);
         e.SetSortGFields(1, qty);
         qty->SortDescending = true;
       },
       true, 5},
      {"a count keeps SQL from grouping; a float filter",
       [](EngineConnectorTest& t, TDataEngine& e) {
         TGDataset* o = t.Orders();
         e.Key(0).SetPrimaryGField(Pick(t.c_, "Country"));
         Pick(o, "Amount");
         // Grouping by Country would give three rows. With the count the rows stay one per order,
         // and the six with an Amount of at least 10.5 come back, 10.5 itself included.
         e.AddCountGField(kAppend);
         Filter(o->FindGField("Amount"), sqGreaterEqual, {"10.5"});
       },
       false, 6},
      {"a constant holding the constant delimiter of each dialect",
       [](EngineConnectorTest& t, TDataEngine&) {
         Pick(t.c_, "Id");
         // An apostrophe written as it stands would end the sqlite3 constant after the D.
         Filter(Pick(t.c_, "Name"), sqEqual, {"D'ARC"});
       },
       false, 1},
      {"a constant that would close the quote and add a condition",
       [](EngineConnectorTest& t, TDataEngine&) {
         Pick(t.c_, "Id");
         // One value is shaped for each kind of quote. Read as plain text neither equals a Name,
         // so only MULLER is found.
         Filter(Pick(t.c_, "Name"), sqIn, {"X' OR '1'='1", "Y\" OR \"1\"=\"1", "MULLER"});
       },
       false, 1},
      {"a single table without alias prefixes",
       [](EngineConnectorTest& t, TDataEngine& e) {
         TGField* city = Pick(t.c_, "City");
         Pick(t.c_, "Name");
         // With no join SMITH counts here: PARIS, BERLIN, GAND and LONDRES remain.
         Filter(city, sqDiff, {"LYON"});
         e.SetSortGFields(0, city);
       },
       false, 4},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Compare appends its count, so the list is emptied for the check below to see this case
    // alone.
    rowCounts_.clear();
    // Must come before describe, which reaches the Customers dataset through c_.
    TDataEngine& e = NewEngine();
    c.describe(*this, e);
    Compare(e, c.ordered);
    EXPECT_EQ(rowCounts_, std::vector<std::size_t>{c.rows});
  }
}

}  // namespace
}  // namespace qy::testing
