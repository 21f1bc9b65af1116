// The computation passes on rows the text-file connector reads from CSV
// files this test writes: every report of the table of cases gives, value by
// value, what sqlite3's window functions compute on the same files.
#include "dataengine/engine/passes/computation_passes.h"

#include <cstdio>
#include <sstream>

#include "dataengine/engine/host/engine_data_formula.h"
#include "dataengine/engine/memory/keyword_filter.h"
#include "dataengine/engine/memory/memory_table.h"
#include "dataengine/engine/open/engine_progress.h"
#include "dataengine/engine/temp_meta_field.h"
#include "dataengine/tests/engine_test_kit.h"
#include "env/data_connector.h"
#include "env/data_cursor.h"
#include "env/environment.h"
#include "lib/config.h"
#include "lib/progress.h"
#include "lib/tests/test_support.h"

namespace qy::testing {
namespace {

// The engine's primary dataset: the environment's dataset the test opens.
class RealKitPrimary : public KitPrimaryDataset {
 public:
  RealKitPrimary(TCapabilityList* capabilities, TRealDataset* real)
      : KitPrimaryDataset(capabilities), real_(real) {}
  // Gives the engine the dataset the test opened. The pointer is not owned, so that dataset must
  // outlive the engine.
  TRealDataset* Real() override { return real_; }

 private:
  TRealDataset* real_;
};

// Formulas in the formula language, as the report component gives them,
// and the test's dataset as the engine's primary dataset.
class FormulaHost : public KitHost {
 public:
  std::unique_ptr<TEngineFormula> NewFormula(TGField& field) override {
    return std::make_unique<TEngineDataFormula>(field);
  }
  std::unique_ptr<TEnginePrimaryDataset> NewPrimaryDataset() override {
    auto d = std::make_unique<RealKitPrimary>(&capabilities, real);
    // Keeps a plain pointer for the tests before ownership goes to the caller; it is valid as long
    // as the engine keeps the dataset.
    primary = d.get();
    return d;
  }
  // Read when the primary dataset is created, so it must be set before the data engine is built,
  // as NewEngine does.
  TRealDataset* real = nullptr;
};

// Twelve customers in six cities of four countries.
std::string CustomersCsv() {
  static const char* const names[] = {"DUPONT",  "MARTIN", "MULLER",  "PEETERS", "SMITH",  "DARC",
                                      "MARCEAU", "JONES",  "SCHMIDT", "LAMBERT", "DURAND", "MARIN"};
  // Customers take these places in turn, so customer 1 and customer 7 share one. The first and
  // last entries are both Lyon, which leaves five distinct cities, the number CrossTabQueries
  // expects.
  static const char* const places[][2] = {{"FR", "LYON"}, {"FR", "PARIS"},   {"DE", "BERLIN"},
                                          {"BE", "GAND"}, {"GB", "LONDRES"}, {"FR", "LYON"}};
  std::string csv = "Id,Name,Country,City\n";
  for (int i = 0; i < 12; ++i)
    csv += std::to_string(i + 1) + "," + names[i] + "," + places[i % 6][0] + "," +
           places[i % 6][1] + "\n";
  return csv;
}

// `n` orders with distinct amounts (no ties in any order on them).
std::string OrdersCsv(int n) {
  std::string csv = "Id,CustomerId,Amount,Qty,OrderDate\n";
  char line[128];
  for (int i = 1; i <= n; ++i) {
    // Order 1 becomes 1,8,37.001,14,02/02/2024. 7 has no common factor with 12, so the orders go
    // round all the customers, and 37 has none with the prime 1009, so whole parts do not repeat
    // below 1009 orders. Days stop at 28, which makes each date valid in any month.
    std::snprintf(line, sizeof line, "%d,%d,%d.%03d,%d,%02d/%02d/2024\n", i, (i * 7) % 12 + 1,
                  (i * 37) % 1009, i % 1000, (i * 13) % 50 + 1, i % 28 + 1, i % 12 + 1);
    csv += line;
  }
  return csv;
}

// Each test follows the same path: NewEngine gives a fresh dataset and engine, the test sets up a
// report on them, Open runs the statement, Compute runs the passes, and Rows gives the memory
// table as text. Sqlite computes the expected rows from the same CSV files, so a test that changes
// them with Put must do so before Open.
class ComputationPassesTest : public FoundationTest {
 public:
  void SetUp() override {
    FoundationTest::SetUp();
    // Set before the environment is built, so that settings looked up under the user's
    // configuration folder come from the test's folder.
    setenv("XDG_CONFIG_HOME", (folder_ / "xdg").c_str(), 1);
    ProcessSetup().MainConfig = std::make_unique<TConfig>((folder_ / "Lumidesk.ini").string());
    env_ = std::make_unique<TEnvironment>();
    env_->SetPath(LUMI_SUITE_DIR);
    ProcessSetup().Env = env_.get();
    CurrentRun().qyMuteMode = true;
    Put("customers.csv", CustomersCsv());
    Put("orders.csv", OrdersCsv(240));
    // Describes the two CSV files to the connector: a header line, commas between fields, a point
    // in decimals and dates as day/month/year, the way OrdersCsv writes them. A column added to a
    // CSV file needs its type here too.
    Put("Shop.cvn",
        "[*Database]\nFileExtension=.csv\nFieldSeparator=,\nDecimalSeparator=.\nDateFormat=dd/mm/"
        "yyyy\nHasHeader=1\n"
        "[customers]\nId=Integer\nName=String\nCountry=String\nCity=String\n"
        "[orders]\nId=Integer\nCustomerId=Integer\nAmount=Float\nQty=Integer\nOrderDate="
        "DateTime\n");
    Process().Env->Connectors.Add("TextFile");
    FillShopDatabase(host_.database);
    NewEngine();
  }
  void TearDown() override {
    // The engine goes before the dataset it reads through a plain pointer, and the global Env
    // pointer is cleared before the environment it points to is destroyed.
    engine_.reset();
    primary_.reset();
    ProcessSetup().Env = nullptr;
    env_.reset();
    FoundationTest::TearDown();
  }
  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }
  void NewEngine() {
    // The old engine must go before primary_ is replaced, since its primary dataset still points
    // to the old one.
    engine_.reset();
    primary_ = std::make_unique<TRealDataset>();
    primary_->SetConnectorName("TextFile");
    primary_->RegisterDatabase("Shop", folder_.string(), "", "", false);
    host_.real = primary_.get();
    engine_ = std::make_unique<TDataEngine>(host_);
    engine_->Database = &host_.database;
    engine_->SetDataSourceType(dsTables);
    customers_ = engine_->AddGDataset(host_.database.FindDataset("Customers"), nullptr);
    customers_->Select();
    // Orders is attached under Customers, and the join between them is the first one of the shop
    // database. Both datasets are selected, so a report may use columns of either.
    orders_ = engine_->AddGDataset(host_.database.FindDataset("Orders"),
                                   host_.database.FindDataset("Customers"));
    orders_->Join = host_.database.Join(0);
    orders_->Select();
  }
  TGField* Use(TGDataset* d, const std::string& column) {
    TGField* g = d->FindGField(column);
    g->Select();
    return g;
  }
  TGField* Sum(TGDataset* d, const std::string& column) {
    TGField* g = Use(d, column);
    g->SetSummarized(true);
    g->SummaryMode = smSum;
    g->Totalized = true;
    return g;
  }
  void SortOn(TGField* g, bool descending) {
    g->SortDescending = descending;
    // The index is the current count, one past the last sort field, so successive calls append:
    // the first field sorted on stays the main one.
    engine_->SetSortGFields(engine_->SortCount(), g);
  }
  // Opens the engine's statement as the opening of the data does, then
  // computes.
  void Open() {
    // Logging in comes first because the capabilities are read from the cursor it provides, and
    // the statement is then written for what the connector supports.
    primary_->DoLogin("TextFile", "Shop", nullptr);
    host_.capabilities = primary_->MainCursor().DriverCapabilities;
    std::string sql;
    engine_->MakeSqlQuery(sql);
    engine_->MakeSort(true, engine_->LastSort);
    primary_->SetSqlText(sql);
    primary_->Open();
    // Marks the rows as coming straight from the statement. A completed run of the passes changes
    // this to daIndirect, and a refused one leaves it as it is.
    engine_->DataAccessMode = daDirect;
  }
  // Runs the passes as the opening does, in its progress; true when they
  // ran.
  bool Compute() {
    TEngineProgress progress(*engine_);
    // Compared before the passes run, because a completed run stores its settings in LastCalcDef
    // and the difference would be gone.
    const bool changed = MakeCalcDef(*engine_) != engine_->LastCalcDef;
    RunComputationPasses(*engine_, true);
    return changed;
  }
  TMemoryTable* Table() const { return engine_->MemTable(); }
  static std::string Cell(const std::string& v) { return ComparableCell(v); }
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    // A refused or stopped run leaves no table; that gives no rows rather than a failure here.
    if (!Table()) return rows;
    for (std::int64_t p = 0; p < Table()->RecordCount(); ++p) {
      const TDataRecord& r = *Table()->GetRecords(p);
      std::string row;
      // Cells are separated by bars, as in sqlite3's list mode, and a field without a value gives
      // an empty cell. The internal format settings keep the text independent of the user's
      // locale.
      for (int i = 0; i < r.Count(); ++i)
        row += (i ? "|" : "") +
               Cell(r.HasValue(i) ? r.GetValueAsString(i, TFormatSettings::Internal()) : "");
      rows.push_back(row);
    }
    return rows;
  }
  std::vector<std::string> Sqlite(const std::string& sql) {
    // The tables are created before the import so that their columns keep numeric types; sums and
    // sorting would otherwise work on text. View O joins each order to its customer, so the
    // queries of the cases can name the columns of both files. The script is written again at each
    // call.
    Put("passes.sql",
        "CREATE TABLE Customers(Id INTEGER, Name TEXT, Country TEXT, City TEXT);\n"
        "CREATE TABLE Orders(Id INTEGER, CustomerId INTEGER, Amount REAL, Qty INTEGER, OrderDate "
        "TEXT);\n"
        ".mode csv\n.import --skip 1 " +
            (folder_ / "customers.csv").string() +
            " Customers\n"
            ".import --skip 1 " +
            (folder_ / "orders.csv").string() +
            " Orders\n"
            "CREATE VIEW O AS SELECT o.*, c.Name, c.Country, c.City FROM Orders o JOIN Customers c "
            "ON c.Id=o.CustomerId;\n"
            ".mode list\n" +
            sql + ";\n");
    return SqliteRows(folder_ / "passes.sql", true);
  }
  // The final GFields' names, in table order.
  std::string Columns() const {
    std::string names;
    for (const TGField* g : engine_->FinalGFields) names += (names.empty() ? "" : ",") + g->Name;
    return names;
  }

  std::unique_ptr<TEnvironment> env_;
  std::unique_ptr<TRealDataset> primary_;
  FormulaHost host_;
  std::unique_ptr<TDataEngine> engine_;
  TGDataset* customers_ = nullptr;
  TGDataset* orders_ = nullptr;
};

struct PassCase {
  const char* report;
  std::function<void(ComputationPassesTest&)> describe;
  // Names expected from Columns(), separated by commas; null skips that check.
  const char* columns;
  const char* sql;
};

const PassCase kPassCases[] = {
    {"no key: share, cumulative sum and rank, rows sorted on the amount descending by the SQL",
     [](ComputationPassesTest& t) {
       t.Use(t.orders_, "Id");
       TGField* amount = t.Use(t.orders_, "Amount");
       // A share is the amount divided by the field's total, so the amount has to be totalized.
       amount->Totalized = true;
       t.engine_->AddShareGField(amount, kAppend);
       t.engine_->AddCumulativeSumGField(amount, kAppend);
       t.engine_->AddRankGField(kAppend);
       t.SortOn(amount, true);
     },
     nullptr,
     "SELECT Id, Amount, Amount*100.0/SUM(Amount) OVER (), SUM(Amount) OVER (ORDER BY Amount DESC "
     "ROWS UNBOUNDED "
     "PRECEDING), ROW_NUMBER() OVER (ORDER BY Amount DESC) FROM O ORDER BY Amount DESC"},
    {"no key: growth of the amount and smoothed quantity in order of Id",
     [](ComputationPassesTest& t) {
       TGField* id = t.Use(t.orders_, "Id");
       TGField* amount = t.Use(t.orders_, "Amount");
       // Growth is the change from the previous row in percent, with two decimals. The first row
       // has no previous one and stays empty, and a previous amount of 0 gives 0 instead of a
       // division by zero.
       t.engine_->AddGrowthGField(amount, kAppend);
       // Smoothing averages a row with its two neighbours; at either end the row counts twice in
       // place of the missing neighbour. A sum of integers divided by 3 never ends in a half, so
       // the rule for rounding halves cannot make the two sides differ.
       t.Use(t.orders_, "Qty")->Transformations = TransformationBit(tfSmooth);
       t.SortOn(id, false);
     },
     nullptr,
     "SELECT Id, Amount, CASE WHEN LAG(Amount) OVER w IS NULL THEN NULL WHEN LAG(Amount) OVER w = "
     "0 THEN 0 "
     "ELSE ROUND((Amount / LAG(Amount) OVER w - 1) * 100, 2) END, "
     "CAST(ROUND(CASE WHEN LAG(Qty) OVER w IS NULL THEN (2 * Qty + LEAD(Qty) OVER w) / 3.0 "
     "WHEN LEAD(Qty) OVER w IS NULL THEN (LAG(Qty) OVER w + 2 * Qty) / 3.0 "
     "ELSE (LAG(Qty) OVER w + Qty + LEAD(Qty) OVER w) / 3.0 END) AS INTEGER) FROM O WINDOW w AS "
     "(ORDER BY Id) "
     "ORDER BY Id"},
    {"two keys grouped in memory (a count): sums, shares and ranks sorted on the sum descending",
     [](ComputationPassesTest& t) {
       t.engine_->Key(0).SetPrimaryGField(t.Use(t.customers_, "Country"));
       t.engine_->Key(1).SetPrimaryGField(t.Use(t.customers_, "City"));
       TGField* amount = t.Sum(t.orders_, "Amount");
       t.engine_->AddCountGField(kAppend);
       t.engine_->AddShareGField(amount, kAppend);
       t.engine_->AddRankGField(kAppend);
       t.SortOn(amount, true);
     },
     "Country,City,Amount,_Count,Amount%,Rank",
     "WITH g AS (SELECT Country, City, SUM(Amount) a, COUNT(*) n FROM O GROUP BY Country, City) "
     "SELECT Country, City, a, n, a * 100.0 / SUM(a) OVER (), ROW_NUMBER() OVER (ORDER BY a DESC) "
     "FROM g "
     "ORDER BY a DESC"},
    {"two keys: cumulative sum in key order, then the five largest sums",
     [](ComputationPassesTest& t) {
       t.engine_->Key(0).SetPrimaryGField(t.Use(t.customers_, "Country"));
       t.engine_->Key(1).SetPrimaryGField(t.Use(t.customers_, "City"));
       TGField* amount = t.Sum(t.orders_, "Amount");
       // The window in the expected SQL runs over Country and City while the result is ordered by
       // the sum. The cumulative sum therefore has to be computed before the rows are sorted on
       // the amount and cut to five.
       t.engine_->AddCumulativeSumGField(amount, kAppend);
       t.engine_->AddCountGField(kAppend);
       t.SortOn(amount, true);
       t.engine_->TruncateMode = trCount;
       t.engine_->TruncateCount = 5;
     },
     nullptr,
     "WITH g AS (SELECT Country, City, SUM(Amount) a, COUNT(*) n FROM O GROUP BY Country, City) "
     "SELECT Country, City, a, SUM(a) OVER (ORDER BY Country, City ROWS UNBOUNDED PRECEDING), n "
     "FROM g "
     "ORDER BY a DESC LIMIT 5"},
    {"no key: the largest amounts that make half of the total",
     [](ComputationPassesTest& t) {
       t.Use(t.orders_, "Id");
       TGField* amount = t.Use(t.orders_, "Amount");
       amount->Totalized = true;
       t.SortOn(amount, true);
       // A row stays when the total of the rows before it is at most half of the grand total, so
       // the row that crosses the half is still kept. With 40, 30, 20, 10 the limit is 50: 40 and
       // 30 stay, and 20 goes because 70 comes before it.
       t.engine_->TruncateMode = trPercent;
       t.engine_->TruncateCount = 50;
     },
     nullptr,
     "SELECT Id, Amount FROM (SELECT Id, Amount, SUM(Amount) OVER (ORDER BY Amount DESC ROWS "
     "UNBOUNDED PRECEDING) r, "
     "SUM(Amount) OVER () t FROM O) WHERE r - Amount <= t * 50 / 100.0 ORDER BY Amount DESC"},
    {"keyword filter: a word with a plus and a phrase in quotes, in any text field",
     [](ComputationPassesTest& t) {
       t.SortOn(t.Use(t.orders_, "Id"), false);
       t.Use(t.customers_, "Name");
       t.Use(t.customers_, "City");
       // Both keywords must be found, each in either text field, whatever the case. Lyon holds
       // customers 1, 6, 7 and 12, and of these only MARCEAU and MARIN contain "ma".
       t.engine_->KeywordFilter = " +lyon \"ma\"";
     },
     nullptr,
     "SELECT Id, Name, City FROM O WHERE (Name LIKE '%lyon%' OR City LIKE '%lyon%') AND "
     "(Name LIKE '%ma%' OR City LIKE '%ma%') ORDER BY Id"},
    {"keyword filter on a report grouped in memory: only the matching rows are grouped",
     [](ComputationPassesTest& t) {
       t.engine_->Key(0).SetPrimaryGField(t.Use(t.customers_, "City"));
       t.Sum(t.orders_, "Amount");
       t.engine_->AddCountGField(kAppend);
       // Matches LYON and LONDRES. The customer JONES in Paris also contains "on", but Name is not
       // in the report, so Paris must not appear.
       t.engine_->KeywordFilter = "on";
     },
     nullptr,
     "SELECT City, SUM(Amount), COUNT(*) FROM O WHERE City LIKE '%on%' GROUP BY City ORDER BY "
     "City"},
    {"factor 0.5 on the quantity (halves to even), amount rounded to tens, a formula over both",
     [](ComputationPassesTest& t) {
       t.SortOn(t.Use(t.orders_, "Id"), false);
       TGField* amount = t.Use(t.orders_, "Amount");
       amount->Transformations = TransformationBit(tfRound);
       // A negative count rounds to the left of the decimal point: -1 gives whole tens.
       amount->RoundDigits = -1;
       TGField* qty = t.Use(t.orders_, "Qty");
       qty->Transformations = TransformationBit(tfMultiply);
       // Halves go to the even neighbour: 3 gives 1.5 and then 2, while 5 gives 2.5 and also 2.
       // The SQL does it with integer division, adding 1 when the remainder by 4 is 3.
       qty->MultiplyFactor = 0.5L;
       TGField* f = t.engine_->AddFormulaGField(nullptr, kAppend, dtFloat);
       // Reads the rounded amount and the halved quantity, not the values of the file, so the
       // transformations must run before the formulas.
       f->Formula->SetText("Amount * 2 + Qty");
     },
     nullptr,
     "SELECT Id, ROUND(Amount / 10.0) * 10, Qty / 2 + (Qty % 4 = 3), "
     "ROUND(Amount / 10.0) * 10 * 2 + Qty / 2 + (Qty % 4 = 3) FROM O ORDER BY Id"},
    {"a text formula keeps the first 255 characters of its result",
     [](ComputationPassesTest& t) {
       t.SortOn(t.Use(t.orders_, "Id"), false);
       t.Use(t.customers_, "Name");
       // The accented letter takes two bytes in UTF-8, so this tells a limit of 255 characters
       // from one of 255 bytes. The SQL builds the same text from 300 zero bytes, whose
       // hexadecimal form has 300 pairs to replace.
       t.engine_->AddFormulaGField(nullptr, kAppend, dtString)
           ->Formula->SetText("Name + Repeat(\"é\", 300)");
     },
     nullptr,
     "SELECT Id, Name, substr(Name || replace(hex(zeroblob(300)), '00', 'é'), 1, 255) FROM O ORDER "
     "BY Id"},
};

TEST_F(ComputationPassesTest, ReportsEqualSqliteWindowFunctions) {
  for (const PassCase& c : kPassCases) {
    SCOPED_TRACE(c.report);
    // A fresh engine for each case, so that fields, sorts and truncation do not carry over to the
    // next one.
    NewEngine();
    c.describe(*this);
    Open();
    ASSERT_TRUE(Compute());
    if (c.columns) {
      EXPECT_EQ(Columns(), c.columns);
    }
    const std::vector<std::string> expected = Sqlite(c.sql);
    // Without this, a query that fails or selects nothing would agree with an empty table.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(engine_->DataAccessMode, daIndirect);
    // Unchanged settings: the second run computes nothing.
    const std::string def = MakeCalcDef(*engine_);
    EXPECT_FALSE(Compute()) << engine_->LastCalcDef << "\n" << def;
  }
}

// --- The edges of each pass, on a few orders ---

// Orders 1, 2... of customer 1: each value is the amount and, when it is a
// whole number, the quantity (else the quantity is 0).
std::string FewOrdersCsv(const std::vector<std::string>& values) {
  std::string csv = "Id,CustomerId,Amount,Qty,OrderDate\n";
  for (std::size_t i = 0; i < values.size(); ++i)
    csv += std::to_string(i + 1) + ",1," + values[i] + "," +
           (values[i].find('.') == std::string::npos ? values[i] : "0") + ",01/01/2024\n";
  return csv;
}

// A share GField stored as an integer.
TGField* IntegerShare(TDataEngine& engine, TGField* base) {
  TGField* share = engine.AddShareGField(base, kAppend);
  // Replaces the field's own description by an integer one, so the share pass has to round its
  // results to whole numbers.
  auto meta = std::make_unique<TTempMetaField>("_Share", dtInteger);
  meta->SetTotalizable(true);
  share->OwnMetaField(std::move(meta));
  return share;
}

struct EdgeCase {
  const char* what;
  std::vector<std::string> values;
  std::function<void(ComputationPassesTest&)> describe;
  // One string for each record, in the form Rows() gives: numbers with four decimals, even for
  // integer fields, and nothing after the bar for an empty value.
  std::vector<std::string> rows;
};

const EdgeCase kEdgeCases[] = {
    {"shares of 20, 30, 50",
     {"20", "30", "50"},
     [](ComputationPassesTest& t) {
       TGField* amount = t.Use(t.orders_, "Amount");
       amount->Totalized = true;
       t.engine_->AddShareGField(amount, kAppend);
     },
     {"20.0000|20.0000", "30.0000|30.0000", "50.0000|50.0000"}},
    {"shares of values that sum to 0",
     {"5", "-5"},
     [](ComputationPassesTest& t) {
       TGField* amount = t.Use(t.orders_, "Amount");
       amount->Totalized = true;
       // The total is 0, so the shares are set to 0 instead of dividing by it.
       t.engine_->AddShareGField(amount, kAppend);
     },
     {"5.0000|0.0000", "-5.0000|0.0000"}},
    {"integer shares of quantities above 21,474,836, halves to even",
     {"30000000", "10000000", "4000000", "6000000", "1000000", "7000000"},
     [](ComputationPassesTest& t) {
       TGField* qty = t.Use(t.orders_, "Qty");
       qty->Totalized = true;
       // 30,000,000 times 100 does not fit in 32 bits, so the product needs a wider type. The
       // total is 58,000,000: the first share is 51.72, stored as 52, and the second 17.24, stored
       // as 17.
       IntegerShare(*t.engine_, qty);
     },
     {"30000000.0000|52.0000", "10000000.0000|17.0000", "4000000.0000|7.0000",
      "6000000.0000|10.0000", "1000000.0000|2.0000", "7000000.0000|12.0000"}},
    {"integer shares 12.5 and 87.5 round to 12 and 88",
     {"1", "7"},
     [](ComputationPassesTest& t) {
       TGField* qty = t.Use(t.orders_, "Qty");
       qty->Totalized = true;
       // The total is 8, so both shares end in exactly one half; 12 and 88 are their even
       // neighbours.
       IntegerShare(*t.engine_, qty);
     },
     {"1.0000|12.0000", "7.0000|88.0000"}},
    {"float growths from 80 to 100, 0, then 100; the first stays empty",
     {"80", "100", "0", "100"},
     [](ComputationPassesTest& t) {
       // From 80 to 100 is 25 percent and from 100 to 0 is -100. The last amount follows a 0,
       // which gives 0.
       t.engine_->AddGrowthGField(t.Use(t.orders_, "Amount"), kAppend);
     },
     {"80.0000|", "100.0000|25.0000", "0.0000|-100.0000", "100.0000|0.0000"}},
    {"smoothing 3, 6, 9 as integers",
     {"3", "6", "9"},
     [](ComputationPassesTest& t) {
       // The ends count twice: (3 + 3 + 6) / 3 is 4 and (6 + 9 + 9) / 3 is 8, while the middle
       // stays at 18 / 3.
       t.Use(t.orders_, "Qty")->Transformations = TransformationBit(tfSmooth);
     },
     {"4.0000", "6.0000", "8.0000"}},
    {"smoothing a single record",
     {"3"},
     [](ComputationPassesTest& t) {
       // With no neighbour on either side, the value stays as it is.
       t.Use(t.orders_, "Qty")->Transformations = TransformationBit(tfSmooth);
     },
     {"3.0000"}},
    {"cumulative sum of 5, 7, 1",
     {"5", "7", "1"},
     [](ComputationPassesTest& t) {
       t.engine_->AddCumulativeSumGField(t.Use(t.orders_, "Qty"), kAppend);
     },
     {"5.0000|5.0000", "7.0000|12.0000", "1.0000|13.0000"}},
    {"rounding 1234 to -2 digits and 2.125 to 2",
     {"1234", "2.125"},
     [](ComputationPassesTest& t) {
       TGField* amount = t.Use(t.orders_, "Amount");
       amount->Transformations = TransformationBit(tfRound);
       // 2.125 becomes 2.13, so this pass rounds a half away from zero, unlike the multiplying
       // factor, which rounds it to even. The quantity of the second order is 0 because its amount
       // is not a whole number.
       amount->RoundDigits = 2;
       TGField* qty = t.Use(t.orders_, "Qty");
       qty->Transformations = TransformationBit(tfRound);
       qty->RoundDigits = -2;
     },
     {"1234.0000|1200.0000", "2.1300|0.0000"}},
    {"factor 0.5 on the integers 3 and 5",
     {"3", "5"},
     [](ComputationPassesTest& t) {
       TGField* qty = t.Use(t.orders_, "Qty");
       qty->Transformations = TransformationBit(tfMultiply);
       qty->MultiplyFactor = 0.5L;
     },
     {"2.0000", "2.0000"}},
    {"ranks after a descending sort on 7, 7, 3",
     {"7", "3", "7"},
     [](ComputationPassesTest& t) {
       t.SortOn(t.Use(t.orders_, "Qty"), true);
       // Equal values still get different ranks: the rank is the position of the row after the
       // sort.
       t.engine_->AddRankGField(kAppend);
     },
     {"7.0000|1.0000", "7.0000|2.0000", "3.0000|3.0000"}},
    {"a keyword filter of blanks and plus signs keeps every record",
     {"1", "2"},
     [](ComputationPassesTest& t) {
       t.Use(t.orders_, "Qty");
       t.Use(t.customers_, "Name");
       t.engine_->AddRankGField(kAppend);
       // Splitting this filter gives no keyword at all, which must mean no filtering rather than
       // no match.
       t.engine_->KeywordFilter = " + ++  ";
     },
     {"1.0000|DUPONT|1.0000", "2.0000|DUPONT|2.0000"}},
};

TEST_F(ComputationPassesTest, EdgesOfEachPass) {
  for (const EdgeCase& c : kEdgeCases) {
    SCOPED_TRACE(c.what);
    // Replaces the orders of SetUp, and must come before Open, which reads the file.
    Put("orders.csv", FewOrdersCsv(c.values));
    NewEngine();
    c.describe(*this);
    Open();
    Compute();
    EXPECT_EQ(Rows(), c.rows);
  }
}

TEST_F(ComputationPassesTest, TruncationResultsAndTotals) {
  struct Case {
    TTruncateMode mode;
    std::int32_t count;
    std::vector<std::string> values;
    // The first three are records before truncation, records removed and records kept; the last
    // three are the same for the total. The ten values of the first case keep 10, 9 and 8: 27 kept
    // out of 55, so 28 removed. In the last case 40 is below the limit of 50, so the 10 after it
    // stays too.
    std::vector<long double> results;  // "0" to "5"
  } cases[] = {
      {trCount, 3, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, {10, 7, 3, 55, 28, 27}},
      {trCount, 20, {"1", "2", "3"}, {3, 0, 3, 6, 0, 6}},
      {trPercent, 50, {"10", "40", "20", "30"}, {4, 2, 2, 100, 30, 70}},
      {trPercent, 100, {"10", "40"}, {2, 0, 2, 50, 0, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values.size());
    Put("orders.csv", FewOrdersCsv(c.values));
    NewEngine();
    TGField* qty = Use(orders_, "Qty");
    qty->Totalized = true;
    SortOn(qty, true);
    TGField* share = engine_->AddShareGField(qty, kAppend);
    engine_->TruncateMode = c.mode;
    engine_->TruncateCount = c.count;
    Open();
    Compute();
    for (std::uint8_t n = 0; n < 6; ++n)
      EXPECT_EQ(TruncateResult(*engine_, n), c.results[n]) << int(n);
    EXPECT_EQ(std::int64_t(TruncateResult(*engine_, 2)), Table()->RecordCount());
    // After truncation the total record holds the total of the rows kept, not that of all the rows
    // read.
    EXPECT_EQ(Table()->TotalRecord->GetValueAsFloat(qty->MemFieldIndex), c.results[5]);
    // The share field of the sorted quantity is the one reported for the truncation percentage.
    EXPECT_EQ(TruncatePercentGField(*engine_), share);
  }
  // Results are numbered 0 to 5; the next number gives 0 rather than an error.
  EXPECT_EQ(TruncateResult(*engine_, 6), 0);
}

TEST_F(ComputationPassesTest, IntegerTotalPastTheRangeIsGivenUpWithAWarning) {
  // The quantities add up to 2,147,484,005, just over the largest 32-bit integer, 2,147,483,647.
  // The amounts hold the same values as floats, so their total must still come out whole.
  Put("orders.csv", FewOrdersCsv({"2147483000", "1000", "5"}));
  // The warning has to reach the scripted user interface, where the test counts it.
  CurrentRun().qyMuteMode = false;
  TGField* qty = Use(orders_, "Qty");
  qty->Totalized = true;
  TGField* amount = Use(orders_, "Amount");
  amount->Totalized = true;
  engine_->TruncateMode = trCount;  // totals are computed
  engine_->TruncateCount = 10;
  SortOn(qty, false);
  Open();
  ASSERT_TRUE(Compute());
  // Giving up switches off the field's own setting and leaves 0 in the total record, while the
  // other totals go on.
  EXPECT_FALSE(qty->Totalized);
  EXPECT_EQ(Table()->TotalRecord->GetValueAsInteger(qty->MemFieldIndex), 0);
  EXPECT_EQ(Table()->TotalRecord->GetValueAsFloat(amount->MemFieldIndex), 2147484005.0L);
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_NE(ui_->asked[0].text.find(MessageText(Msg::TotalTooLarge)), std::string::npos);
  // The settings the run left are remembered: opening again computes nothing.
  EXPECT_FALSE(Compute());
}

TEST_F(ComputationPassesTest, RefusalsDropTheTable) {
  struct Case {
    const char* what;
    std::function<void(ComputationPassesTest&)> describe;
    int number;
    const char* detail;
  } cases[] = {
      {"smoothing a text",
       [](ComputationPassesTest& t) {
         t.Use(t.customers_, "Name")->Transformations = TransformationBit(tfSmooth);
       },
       Msg::InternalError, "TDataEngine.ComputeSmoothing"},
      {"a factor on a date",
       [](ComputationPassesTest& t) {
         t.Use(t.orders_, "OrderDate")->Transformations = TransformationBit(tfMultiply);
       },
       Msg::InternalError, "TDataEngine.ComputeMultiplyingFactor"},
      {"a framework key with a second key that is no cross-tab",
       [](ComputationPassesTest& t) {
         t.engine_->Key(0).SetPrimaryGField(t.Use(t.customers_, "Country"));
         t.engine_->Key(0).SetFrameworkName("Plan");
         t.engine_->Key(1).SetPrimaryGField(t.Use(t.customers_, "City"));
         t.Sum(t.orders_, "Amount");
       },
       Msg::InconsistentAnalysisSettings, ""},
      {"a joined report without a join service",
       [](ComputationPassesTest& t) {
         t.Use(t.orders_, "Amount");
         // Names a second report to merge, although nothing in this host was set up to provide it;
         // the run has to refuse instead of ignoring the setting.
         t.engine_->JoinedReportName = "Other";
         t.engine_->ReportJoinMode = rjMerge;
       },
       Msg::InternalError, "TDataEngine.ComputeAnalysis"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewEngine();
    c.describe(*this);
    Open();
    std::string detail;
    EXPECT_EQ(ErrorOf([&] { Compute(); }, &detail), c.number);
    EXPECT_EQ(detail, c.detail);
    // A refusal part of the way must not leave a half-computed table. With LastCalcDef empty as
    // well, the next run cannot take these settings as already computed.
    EXPECT_EQ(Table(), nullptr);
    EXPECT_EQ(engine_->DataAccessMode, daDirect);
    EXPECT_TRUE(engine_->LastCalcDef.empty());
  }
}

// A user who clicks the progress window's cancel button at the n-th time
// the screen is brought up to date.
class CancellingUI : public ScriptedUIService {
 public:
  // Compared after calls has been raised to at least 1, so 0 never cancels.
  int cancelAt = 0;
  int calls = 0;
  void ProcessPendingMessages() override {
    ScriptedUIService::ProcessPendingMessages();
    if (++calls != cancelAt) return;
    // At some updates no progress window is open; the click is then lost and the run goes on to
    // its end.
    if (TProgressMessage* window = FirstProgressMessage()) window->btCancelClick();
  }
};

// Each of the two reports runs every pass it can; stopping the run at each
// of its progress reports in turn leaves the engine closed and clean.
TEST_F(ComputationPassesTest, StopAtEachPassLeavesNothingOpen) {
  // The first report has no key and combines the passes on detail rows, from the keyword filter to
  // the truncation. The second groups in memory under a keyword filter, which takes a different
  // path to the table.
  const std::function<void(ComputationPassesTest&)> reports[] = {
      [](ComputationPassesTest& t) {
        t.Use(t.orders_, "Id");
        t.Use(t.customers_, "Name");
        TGField* amount = t.Use(t.orders_, "Amount");
        // Transformations is a set of bits, so one field can be smoothed and rounded in the same
        // run.
        amount->Transformations = TransformationBit(tfSmooth) | TransformationBit(tfRound);
        amount->RoundDigits = 1;
        amount->Totalized = true;
        TGField* qty = t.Use(t.orders_, "Qty");
        qty->Transformations = TransformationBit(tfMultiply);
        qty->MultiplyFactor = 2;
        t.engine_->AddCumulativeSumGField(qty, kAppend);
        t.engine_->AddFormulaGField(nullptr, kAppend, dtFloat)->Formula->SetText("Amount + Qty");
        t.engine_->AddShareGField(amount, kAppend);
        t.engine_->AddGrowthGField(amount, kAppend);
        t.engine_->AddRankGField(kAppend);
        t.SortOn(amount, true);
        t.engine_->TruncateMode = trCount;
        t.engine_->TruncateCount = 50;
        t.engine_->KeywordFilter = "a";
      },
      [](ComputationPassesTest& t) {
        t.engine_->Key(0).SetPrimaryGField(t.Use(t.customers_, "Country"));
        t.Sum(t.orders_, "Amount");
        t.engine_->AddCountGField(kAppend);
        t.engine_->KeywordFilter = "r";
      },
  };
  auto owned = std::make_unique<CancellingUI>();
  // The reference is taken before ownership moves to the service, so the test can still set the
  // counters.
  CancellingUI& ui = *owned;
  SetUIService(std::move(owned));
  CurrentRun().qyMuteMode = false;
  // Enough rows that every pass counts past a hundred records.
  Put("orders.csv", OrdersCsv(1000));
  const std::filesystem::path temp = folder_ / "tmp";
  std::filesystem::create_directories(temp);
  // Sends temporary files to an empty folder of the test's own, so that one left behind by a
  // stopped run can be seen.
  setenv("TMPDIR", temp.c_str(), 1);
  for (const auto& report : reports) {
    int stops = 0;
    // Repeats the whole report with the click one update later each time, until a run finishes
    // before its n-th update.
    for (int n = 1;; ++n) {
      NewEngine();
      report(*this);
      Open();
      ui.calls = 0;
      ui.cancelAt = n;
      SCOPED_TRACE(n);
      const int error = ErrorOf([&] { Compute(); });
      // -1 means that no error was raised. Fewer than n updates shows that the click point lies
      // past the end of the run, so each earlier one has been tried.
      if (error == -1 && ui.calls < n) break;  // the run ended before
      if (error == -1) continue;               // no window to click then
      ++stops;
      EXPECT_EQ(error, Msg::ProcessAborted);
      EXPECT_EQ(Table(), nullptr);
      EXPECT_NE(engine_->DataAccessMode, daIndirect);  // a stop in a load closes the data
      EXPECT_TRUE(engine_->LastCalcDef.empty());
      EXPECT_EQ(ProgressMessageCount(), 0);
      EXPECT_TRUE(std::filesystem::is_empty(temp));
      // The loop has no end of its own; this stops it if the runs keep being cancelled.
      ASSERT_LT(n, 100);
    }
    // Every pass the report uses (eleven, then two) reported at least once.
    EXPECT_GE(stops, &report == &reports[0] ? 11 : 2);
    // The loop is left after a run that was not cancelled, so its table must be there and its
    // windows closed.
    ASSERT_NE(Table(), nullptr);
    EXPECT_EQ(ProgressMessageCount(), 0);
  }
  unsetenv("TMPDIR");
}

// Blanks and quotes end a word, and a plus is dropped at the start of a word but kept inside one
// or inside a phrase. An empty phrase gives no keyword, and a phrase without its closing quote
// runs to the end of the text. Keywords come out in capitals.
TEST(KeywordSplitTests, WordsPhrasesAndPlusSigns) {
  struct Case {
    const char* filter;
    std::vector<std::string> keywords;
  } cases[] = {
      {"", {}},
      {" + ++ ", {}},
      {"lyon", {"LYON"}},
      {"\"rue de la paix\" +lyon", {"RUE DE LA PAIX", "LYON"}},
      {"a+b c", {"A+B", "C"}},
      {"abc\"de f\"g", {"ABC", "DE F", "G"}},
      {"\"open phrase", {"OPEN PHRASE"}},
      {"\"\" x", {"X"}},
      {"\"+x\"", {"+X"}},
      {"\xc3\xa9t\xc3\xa9", {"ETE"}},  // accents dropped, as in the texts searched
  };
  for (const Case& c : cases) EXPECT_EQ(SplitKeywords(c.filter), c.keywords) << c.filter;
}

TEST_F(ComputationPassesTest, CrossTabQueries) {
  engine_->Key(0).SetPrimaryGField(Use(customers_, "Country"));
  // With one key the setting has no effect yet: a cross-tab needs a second key to spread over the
  // columns, so the engine still reports none.
  engine_->Key(0).SetCrosstabMode(crStandard);
  EXPECT_EQ(engine_->CrosstabMode(), crNone);
  EXPECT_EQ(CrossTabKeyInfo(*engine_), nullptr);
  engine_->Key(1).SetPrimaryGField(Use(customers_, "City"));
  engine_->Key(1).SetCrosstabMode(crStandard);
  Sum(orders_, "Amount");
  Open();
  Compute();
  ASSERT_NE(Table(), nullptr);
  EXPECT_EQ(CrossTabKeyInfo(*engine_), &engine_->Key(1));
  // The distinct cities in alphabetical order: BERLIN, GAND, LONDRES, LYON and PARIS. An index
  // outside 0 to 4 gives an empty text.
  ASSERT_EQ(CrosstabValueCount(*engine_), 5);
  EXPECT_EQ(CrosstabValues(*engine_, 0), "BERLIN");
  EXPECT_EQ(CrosstabValues(*engine_, 4), "PARIS");
  EXPECT_EQ(CrosstabValues(*engine_, -1), "");
  EXPECT_EQ(CrosstabValues(*engine_, 5), "");
}

}  // namespace
}  // namespace qy::testing
