// The engine's rows read through the text-file connector and grouped in its
// memory table give, cell by cell, the tables sqlite3 computes with GROUP BY
// over the same CSV files; cells that received no row hold no Min/Max seed.
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <sstream>

#include "dataengine/engine/frameworks/framework.h"
#include "dataengine/engine/frameworks/framework_popup.h"
#include "dataengine/engine/memory/grouped_table.h"
#include "dataengine/tests/engine_test_kit.h"
#include "env/data_connector.h"
#include "env/data_cursor.h"
#include "env/db_fields.h"
#include "env/environment.h"
#include "lib/config.h"
#include "lib/dates.h"
#include "lib/periods.h"
#include "lib/script.h"
#include "lib/tests/test_support.h"
#include "platform/fd.h"

namespace qy::testing {
namespace {

const char* kGroupedCustomers =
    "Id,Name,Country,City\n1,DUPONT,FR,LYON\n2,DARC,FR,PARIS\n3,MULLER,DE,BERLIN\n4,PEETERS,BE,"
    "GAND\n"
    "5,MARTIN,FR,LYON\n6,SMITH,GB,LONDRES\n";
// January, April and June 2024 only: February, March and May are gaps.
const char* kGroupedOrders =
    "Id,CustomerId,Amount,Qty,OrderDate\n1,1,10.5,2,01/01/2024\n2,1,20,5,03/01/2024\n3,2,7.25,1,04/"
    "01/2024\n"
    "4,3,100,9,05/04/2024\n5,4,42,3,06/04/2024\n6,5,13.75,4,07/04/2024\n7,5,8,7,08/06/"
    "2024\n8,6,60,2,09/06/2024\n"
    "9,3,1.5,6,10/06/2024\n";

class GroupedLoadingTest : public FoundationTest {
 public:
  void SetUp() override {
    FoundationTest::SetUp();
    setenv("XDG_CONFIG_HOME", (folder_ / "xdg").c_str(), 1);
    ProcessSetup().MainConfig = std::make_unique<TConfig>((folder_ / "Lumidesk.ini").string());
    env_ = std::make_unique<TEnvironment>();
    env_->SetPath(LUMI_SUITE_DIR);
    ProcessSetup().Env = env_.get();
    CurrentRun().qyMuteMode = true;
    Put("customers.csv", kGroupedCustomers);
    Put("orders.csv", kGroupedOrders);
    Put("Shop.cvn",
        "[*Database]\nFileExtension=.csv\nFieldSeparator=,\nDecimalSeparator=.\nDateFormat=dd/mm/"
        "yyyy\nHasHeader=1\n"
        "[customers]\nId=Integer\nName=String\nCountry=String\nCity=String\n"
        "[orders]\nId=Integer\nCustomerId=Integer\nAmount=Float\nQty=Integer\nOrderDate="
        "DateTime\n");
    Process().Env->Connectors.Add("TextFile");
    primary_ = std::make_unique<TRealDataset>();
    primary_->SetConnectorName("TextFile");
    primary_->RegisterDatabase("Shop", folder_.string(), "", "", false);
    FillShopDatabase(host_.database);
    NewEngine();
  }
  // A fresh engine over the shop database: the customers, and the orders
  // joined to them.
  void NewEngine() {
    engine_ = std::make_unique<TDataEngine>(host_);
    engine_->Database = &host_.database;
    engine_->SetDataSourceType(dsTables);
    customers_ = engine_->AddGDataset(host_.database.FindDataset("Customers"), nullptr);
    customers_->Select();
    orders_ = engine_->AddGDataset(host_.database.FindDataset("Orders"),
                                   host_.database.FindDataset("Customers"));
    orders_->Join = host_.database.Join(0);
    orders_->Select();
  }
  void TearDown() override {
    table_.reset();
    primary_.reset();
    ProcessSetup().Env = nullptr;
    env_.reset();
    FoundationTest::TearDown();
  }
  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }
  TGField* Use(TGDataset* d, const std::string& column, TSummaryMode mode, bool summarized = true) {
    TGField* g = d->FindGField(column);
    g->Select();
    if (summarized) {
      g->SetSummarized(true);
      g->SummaryMode = mode;
    }
    return g;
  }
  static std::string Cell(const std::string& v) { return ComparableCell(v); }
  // Runs the engine's statement through the connector and groups its rows.
  void Load() {
    OpenGrouped();
    table_->LoadSummarizedData();
  }
  // Runs the engine's statement and makes the grouped table, not yet loaded.
  void OpenGrouped() {
    primary_->DoLogin("TextFile", "Shop", nullptr);
    host_.capabilities = primary_->MainCursor().DriverCapabilities;
    std::string sql;
    engine_->MakeSqlQuery(sql);
    primary_->SetSqlText(sql);
    primary_->Open();
    table_ = CreateGroupedMemTable(*engine_, *primary_);
  }
  // The table's rows, a monthly first key written as yyyy-mm.
  std::vector<std::string> Rows(bool monthlyFirstKey) {
    std::vector<std::string> rows;
    const TFormatSettings fs = TFormatSettings::Internal();
    for (std::int64_t p = 0; p < table_->RecordCount(); ++p) {
      const TDataRecord& r = *table_->GetRecords(p);
      std::string row;
      for (int i = 0; i < r.Count(); ++i) {
        std::string v = r.HasValue(i) ? r.GetValueAsString(i, fs) : "";
        if (i == 0 && monthlyFirstKey) {
          char buf[16];
          int y = 0, m = 0, d = 0;
          DecodeDate(PeriodToDate(r.GetValueAsInteger(0), prMonth), y, m, d);
          std::snprintf(buf, sizeof buf, "%04d-%02d", y, m);
          v = buf;
        }
        row += (i ? "|" : "") + Cell(v);
      }
      rows.push_back(row);
    }
    return rows;
  }
  std::vector<std::string> Sqlite(const std::string& sql) {
    Put("grouped.sql",
        "CREATE TABLE Customers(Id INTEGER, Name TEXT, Country TEXT, City TEXT);\n"
        "CREATE TABLE Orders(Id INTEGER, CustomerId INTEGER, Amount REAL, Qty INTEGER, OrderDate "
        "TEXT);\n"
        ".mode csv\n.import --skip 1 " +
            (folder_ / "customers.csv").string() +
            " Customers\n"
            ".import --skip 1 " +
            (folder_ / "orders.csv").string() +
            " Orders\n"
            "CREATE VIEW O AS SELECT o.*, c.Country, c.City, "
            "substr(OrderDate,7,4)||'-'||substr(OrderDate,4,2) AS Month FROM Orders o JOIN "
            "Customers c ON c.Id=o.CustomerId;\n"
            ".mode list\n" +
            sql + ";\n");
    return SqliteRows(folder_ / "grouped.sql", true);
  }

  std::unique_ptr<TEnvironment> env_;
  std::unique_ptr<TRealDataset> primary_;
  KitHost host_;
  std::unique_ptr<TDataEngine> engine_;
  std::unique_ptr<TMemoryTable> table_;
  TGDataset* customers_ = nullptr;
  TGDataset* orders_ = nullptr;
};

TEST_F(GroupedLoadingTest, TwoKeysWithCountAverageAndMinimumEqualSqliteGroupBy) {
  engine_->Key(0).SetPrimaryGField(Use(customers_, "Country", smSum, false));
  engine_->Key(1).SetPrimaryGField(Use(customers_, "City", smSum, false));
  Use(orders_, "Amount", smAvg);
  Use(orders_, "Qty", smMin);
  engine_->AddCountGField(kAppend);
  Load();
  ASSERT_EQ(table_->Status, lsLoaded);
  EXPECT_EQ(Rows(false), Sqlite("SELECT Country, City, AVG(Amount), MIN(Qty), COUNT(*) FROM O "
                                "GROUP BY Country, City ORDER BY Country, City"));
}

TEST_F(GroupedLoadingTest, MonthlyKeyCrossedByCountryFillsGapsAndLeavesNoSeed) {
  engine_->Key(0).SetPrimaryGField(Use(orders_, "OrderDate", smSum, false));
  engine_->Key(0).SetPeriodicity(prMonth);
  engine_->Key(1).SetPrimaryGField(Use(customers_, "Country", smSum, false));
  engine_->Key(1).SetCrosstabMode(crStandard);
  Use(orders_, "Amount", smSum);
  Use(orders_, "Qty", smMax);
  Load();
  ASSERT_TRUE(table_->IsCrossTab());
  ASSERT_EQ(table_->CrossTabIndex->Count(), 4);  // BE, DE, FR, GB
  std::string cells;
  for (const char* c : {"BE", "DE", "FR", "GB"})
    cells += std::string(", COALESCE(SUM(CASE WHEN Country='") + c + "' THEN Amount END),0)";
  cells += ", COALESCE(SUM(Amount),0)";
  for (const char* c : {"BE", "DE", "FR", "GB"})
    cells += std::string(", MAX(CASE WHEN Country='") + c + "' THEN CAST(Qty AS INTEGER) END)";
  cells += ", MAX(CAST(Qty AS INTEGER))";
  // The months without orders appear between the others, with sums of 0
  // and empty maxima.
  const std::string months =
      "WITH RECURSIVE M(Month) AS (SELECT '2024-01' UNION ALL SELECT printf('2024-%02d', "
      "substr(Month,6,2)+1) "
      "FROM M WHERE Month < '2024-06') ";
  EXPECT_EQ(Rows(true), Sqlite(months + "SELECT M.Month" + cells +
                               " FROM M LEFT JOIN O ON O.Month = M.Month "
                               "GROUP BY M.Month ORDER BY M.Month"));
  EXPECT_EQ(table_->RecordCount(), 6);
}

// In percent mode each country column is its share of the month's total;
// a month without orders keeps its zeros. Each column shows its GField's
// description with its value, the total column with the total's term.
TEST_F(GroupedLoadingTest, PercentCrossTabEqualsSqliteSharesAndNamesItsColumns) {
  engine_->Key(0).SetPrimaryGField(Use(orders_, "OrderDate", smSum, false));
  engine_->Key(0).SetPeriodicity(prMonth);
  engine_->Key(1).SetPrimaryGField(Use(customers_, "Country", smSum, false));
  engine_->Key(1).SetCrosstabMode(crPercent);
  TGField* amount = Use(orders_, "Amount", smSum);
  Load();
  table_->ComputeCrossTabPercent();
  std::string cells;
  for (const char* c : {"BE", "DE", "FR", "GB"})
    cells += std::string(
                 ", CASE WHEN COALESCE(SUM(Amount),0) = 0 THEN 0 ELSE COALESCE(SUM(CASE WHEN "
                 "Country='") +
             c + "' THEN Amount END),0) * 100.0 / SUM(Amount) END";
  cells += ", COALESCE(SUM(Amount),0)";
  const std::string months =
      "WITH RECURSIVE M(Month) AS (SELECT '2024-01' UNION ALL SELECT printf('2024-%02d', "
      "substr(Month,6,2)+1) "
      "FROM M WHERE Month < '2024-06') ";
  EXPECT_EQ(Rows(true), Sqlite(months + "SELECT M.Month" + cells +
                               " FROM M LEFT JOIN O ON O.Month = M.Month "
                               "GROUP BY M.Month ORDER BY M.Month"));
  const std::string description = amount->MetaField->Description();
  ASSERT_EQ(table_->FieldMetaFields.size(), 6u);
  EXPECT_EQ(table_->FieldMetaFields[1]->Description(), description + " BE");
  EXPECT_EQ(table_->FieldMetaFields[1]->Format(), "0.00%");
  EXPECT_EQ(table_->FieldMetaFields[5]->Description(),
            description + " " + host_.GlossaryText("_Total"));
  EXPECT_EQ(amount->MemFieldIndex, 5);
}

// The group of a row is found from the values of its key fields (integers,
// dates, periods of dates, null dates among them), and the groups made without
// period gaps to fill join the index in one sort: the same groups, sums and
// order as sqlite3's GROUP BY (nulls first), whichever key comes first.
TEST_F(GroupedLoadingTest, KeysReadFromTheirFieldsGroupNullsAsSqliteDoes) {
  Put("orders.csv",
      "Id,CustomerId,Amount,Qty,OrderDate\n1,1,10.5,2,01/01/2024\n2,1,20,,03/01/2024\n"
      "3,2,7.25,2,\n4,3,100,9,05/04/2024\n5,4,42,,\n6,5,13.75,2,07/01/2024\n"
      "7,5,8,9,08/04/2024\n8,6,60,,09/06/2024\n9,3,1.5,2,01/01/2024\n10,2,3,9,05/04/2024\n"
      "11,4,0.5,,\n12,1,2,2,07/01/2024\n");
  // sqlite3 reads the empty cells as empty texts; the text connector an
  // empty integer as 0 and an empty date as null.
  const std::string qty = "CAST(Qty AS INTEGER)";
  const std::string day =
      "CASE WHEN OrderDate = '' THEN NULL ELSE julianday(substr(OrderDate,7,4)||'-'||"
      "substr(OrderDate,4,2)||'-'||substr(OrderDate,1,2)) - julianday('1899-12-30') END";
  const std::string month =
      "CASE WHEN OrderDate = '' THEN NULL ELSE CAST(substr(OrderDate,7,4) AS INTEGER)*12 + "
      "CAST(substr(OrderDate,4,2) AS INTEGER) - 1 END";
  struct Case {
    const char* name;
    const char* first;
    TPeriodicity firstPeriod;
    const char* second;
    TPeriodicity secondPeriod;
    std::string keys;  // as sqlite3 computes them
  } cases[] = {
      {"quantity, month", "Qty", prNone, "OrderDate", prMonth, qty + ", " + month},
      {"day, quantity", "OrderDate", prNone, "Qty", prNone, day + ", " + qty},
      {"quantity, day", "Qty", prNone, "OrderDate", prNone, qty + ", " + day},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    table_.reset();
    primary_->Close();
    engine_ = std::make_unique<TDataEngine>(host_);
    engine_->Database = &host_.database;
    engine_->SetDataSourceType(dsTables);
    orders_ = engine_->AddGDataset(host_.database.FindDataset("Orders"), nullptr);
    orders_->Select();
    engine_->Key(0).SetPrimaryGField(Use(orders_, c.first, smSum, false));
    engine_->Key(0).SetPeriodicity(c.firstPeriod);
    engine_->Key(1).SetPrimaryGField(Use(orders_, c.second, smSum, false));
    engine_->Key(1).SetPeriodicity(c.secondPeriod);
    Use(orders_, "Amount", smSum);
    Use(orders_, "Id", smSum);
    engine_->AddCountGField(kAppend);
    Load();
    ASSERT_EQ(table_->Status, lsLoaded);
    std::vector<std::string> rows;
    for (std::int64_t p = 0; p < table_->RecordCount(); ++p) {
      const TDataRecord& r = *table_->GetRecords(p);
      std::string row;
      for (int i = 0; i < r.Count(); ++i) {
        std::string v;
        if (r.HasValue(i))
          v = r.Defs().GetFieldType(i) == dtDateTime
                  ? std::to_string(double(r.GetValueAsFloat(i)))
                  : r.GetValueAsString(i, TFormatSettings::Internal());
        row += (i ? "|" : "") + Cell(v);
      }
      rows.push_back(row);
    }
    EXPECT_EQ(rows, Sqlite("SELECT " + c.keys +
                           ", SUM(Amount), SUM(Id), COUNT(*) FROM Orders GROUP BY 1, 2 "
                           "ORDER BY 1, 2"));
  }
}

// The pass over the cross-tab values keeps the rows it reads, and the
// grouping takes its rows from them instead of reading them again: for
// every shape of keys and cells, the table is the one the grouping makes
// reading the rows from the connector (the kept rows dropped; the other
// tests compare that one with sqlite3). A text too long for the row read is not kept: the grouping
// then reads the rows again.
TEST_F(GroupedLoadingTest, KeptRowsGroupAsTheRowsReadAgain) {
  std::string orders = "Id,CustomerId,Amount,Qty,OrderDate\n";
  for (int i = 1; i <= 400; ++i) {
    const int customer = 1 + (i * 7) % 6, day = 1 + (i * 13) % 28, month = 1 + (i * 5 + i / 7) % 12;
    char line[96];
    // Some amounts and quantities empty.
    std::snprintf(line, sizeof line, "%d,%d,%s,%s,%s/%s/2024\n", i, customer,
                  i % 17 == 0 ? "" : std::to_string(i % 50 + 0.25).c_str(),
                  i % 11 == 0 ? "" : std::to_string(i % 9).c_str(),
                  std::to_string(100 + day).substr(1).c_str(),
                  std::to_string(100 + month).substr(1).c_str());
    orders += line;
  }
  Put("orders.csv", orders);
  struct Case {
    const char* name;
    const char* firstTable;  // "C" customers, "O" orders
    const char* first;
    TPeriodicity firstPeriod;
    const char* crossTable;
    const char* cross;
    TPeriodicity crossPeriod;
    bool longName;  // a customer's name too long for the row read
  } cases[] = {
      {"customer id by month", "O", "CustomerId", prNone, "O", "OrderDate", prMonth, false},
      {"name by country", "C", "Name", prNone, "C", "Country", prNone, false},
      {"month by country", "O", "OrderDate", prMonth, "C", "Country", prNone, false},
      {"quantity by quarter", "O", "Qty", prNone, "O", "OrderDate", prQuarter, false},
      {"long name by month", "C", "Name", prNone, "O", "OrderDate", prMonth, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string customers = kGroupedCustomers;
    if (c.longName) customers += "7," + std::string(300, 'L') + ",FR,LYON\n";
    Put("customers.csv", customers);
    if (c.longName) Put("orders.csv", orders + "401,7,5.5,1,02/03/2024\n");
    // The grouped table of the case, the kept rows dropped before the grouping
    // when `drop`: its rows, a monthly first key written as yyyy-mm.
    auto load = [&](bool drop) {
      table_.reset();
      primary_->Close();
      NewEngine();
      auto from = [&](const char* t) { return std::string(t) == "C" ? customers_ : orders_; };
      engine_->Key(0).SetPrimaryGField(Use(from(c.firstTable), c.first, smSum, false));
      engine_->Key(0).SetPeriodicity(c.firstPeriod);
      engine_->Key(1).SetPrimaryGField(Use(from(c.crossTable), c.cross, smSum, false));
      engine_->Key(1).SetPeriodicity(c.crossPeriod);
      engine_->Key(1).SetCrosstabMode(crStandard);
      Use(orders_, "Amount", smSum);
      Use(orders_, "Qty", smMax);
      Use(orders_, "Id", smAvg);
      engine_->AddCountGField(kAppend);
      OpenGrouped();
      if (drop) primary_->DropKeptRows();
      table_->LoadSummarizedData();
      EXPECT_EQ(table_->Status, lsLoaded);
      EXPECT_EQ(table_->LoadedFromKeptRows(), !drop && !c.longName);
      return Rows(c.firstPeriod == prMonth);
    };
    const std::vector<std::string> kept = load(false);
    const std::int64_t columns = table_->CrossTabIndex->Count();
    if (c.crossPeriod == prMonth && !c.longName) {
      // Each month column's sums, as sqlite3 groups the orders (in cents).
      std::vector<std::string> cells;
      for (std::int64_t p = 0; p < table_->RecordCount(); ++p) {
        const TDataRecord& r = *table_->GetRecords(p);
        for (int i = 0; i < r.Count(); ++i) {
          const std::int32_t column = table_->FieldColumns[std::size_t(i)];
          if (column < 0 || table_->FieldGFields[std::size_t(i)]->Name != "Amount" ||
              !r.HasValue(i) || r.GetValueAsFloat(i) == 0)
            continue;
          int y = 0, m = 0, d = 0;
          DecodeDate(
              PeriodToDate(table_->CrossTabIndex->KeysAtPos(column)->GetValueAsInteger(0), prMonth),
              y, m, d);
          cells.push_back(Cell(r.GetValueAsString(0, TFormatSettings::Internal())) + "|" +
                          Cell(std::to_string(m)) + "|" +
                          Cell(std::to_string(std::llround(double(r.GetValueAsFloat(i)) * 100))));
        }
      }
      const std::string key = std::string(c.firstTable) == "C" ? "c." + std::string(c.first)
                                                               : "o." + std::string(c.first);
      EXPECT_EQ(cells, Sqlite("SELECT " + key +
                              ", CAST(substr(OrderDate,4,2) AS INTEGER), "
                              "CAST(round(SUM(Amount)*100) AS INTEGER) FROM Orders o JOIN "
                              "Customers c ON c.Id=o.CustomerId GROUP BY 1, 2 HAVING SUM(Amount) "
                              "<> 0 ORDER BY 1, 2"));
    }
    EXPECT_EQ(load(true), kept);
    EXPECT_EQ(table_->CrossTabIndex->Count(), columns);
    EXPECT_GT(kept.size(), 3u);
  }
}

// A sort on numbers (floats, integers, dates) gives the order of the index's
// own stable sort: nulls first (last when descending), equal keys in their
// order, each key its way; a NaN among them too.
TEST_F(GroupedLoadingTest, NumberSortsKeepTheIndexOrder) {
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<std::optional<long double>> a;  // nullopt: null
    std::vector<std::optional<long double>> b;
    std::vector<bool> descending;
  } cases[] = {
      {"float down, integer up, nulls and ties",
       {3.5L, std::nullopt, 3.5L, -1, 0, std::nullopt, 3.5L, -0.0L, 1e300L, -1},
       {2, 1, std::nullopt, 7, 1, 1, 2, 1, std::nullopt, 7},
       {true, false}},
      {"float up, integer down",
       {1, 1, 2, std::nullopt, 1},
       {5, 6, 5, 1, std::nullopt},
       {false, true}},
      {"a NaN among the floats", {2, nan, 1, 2, nan}, {1, 2, 3, 4, 5}, {true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryTable table(*engine_, *primary_);
    table.AddTableField("A", dtFloat, nullptr, -1);
    table.AddTableField("B", dtInteger, nullptr, -1);
    table.AddTableField("D", dtDateTime, nullptr, -1);
    table.Open();
    for (std::size_t i = 0; i < c.a.size(); ++i) {
      table.AppendRecord();
      TDataRecord& r = *table.GetRecords(std::int64_t(i));
      if (c.a[i]) r.SetValue(0, TValue::Float(*c.a[i]));
      if (c.b[i]) r.SetValue(1, TValue::Integer(std::int32_t(*c.b[i])));
      if (c.b[i]) r.SetValue(2, TValue::DateTime(45000.0 + double(*c.b[i]) / 4));
    }
    for (const TStringList& names : {TStringList{"A", "B"}, TStringList{"D", "A"}}) {
      TDataIndex expected(table.FieldDefs, false, false);
      for (std::size_t k = 0; k < names.size(); ++k)
        expected.AddKeyDef(names[k], c.descending[k] ? -1 : 1);
      for (std::int64_t i = 0; i < table.RecordCount(); ++i)
        expected.AddRecord(*table.GetRecords(i));
      expected.Sort();
      table.SetSortIndex(names, c.descending);
      ASSERT_EQ(table.RecordCount(), expected.Count());
      std::vector<std::int32_t> ours, index;
      for (std::int64_t i = 0; i < table.RecordCount(); ++i) {
        ours.push_back(table.GetRecords(i)->RecNo);
        index.push_back(expected.KeysAtPos(i)->RecNo);
      }
      EXPECT_EQ(ours, index) << names[0];
      table.ClearIndexes();
    }
  }
}

// A failure that is not exhausted memory keeps its own number: an integer
// sum past 32 bits raises 2, not 1239 "volume too large".
TEST_F(GroupedLoadingTest, AnOverflowIsNotReportedAsTooMuchData) {
  Put("orders.csv",
      "Id,CustomerId,Amount,Qty,OrderDate\n1,1,1,2000000000,01/01/2024\n2,1,1,2000000000,02/01/"
      "2024\n");
  engine_->Key(0).SetPrimaryGField(Use(customers_, "Country", smSum, false));
  Use(orders_, "Qty", smSum);
  engine_->AddCountGField(kAppend);  // no summing in the statement: the table sums
  std::string detail;
  EXPECT_EQ(ErrorOf([&] { Load(); }, &detail), 2);
  EXPECT_EQ(detail, "TMemoryTable.CumulatePrimaryRecord");
}

TEST_F(GroupedLoadingTest, PercentCrossTabRefusesAnIntegerColumn) {
  engine_->Key(0).SetPrimaryGField(Use(customers_, "City", smSum, false));
  engine_->Key(1).SetPrimaryGField(Use(customers_, "Country", smSum, false));
  engine_->Key(1).SetCrosstabMode(crPercent);
  Use(orders_, "Qty", smSum);
  EXPECT_EQ(ErrorOf([&] { Load(); }), 1329);
}

// The grouped records are made of the primary rows whose texts hold every
// keyword; a filter without any keyword keeps them all.
TEST_F(GroupedLoadingTest, KeywordFilterKeepsThePrimaryRowsHoldingEveryKeyword) {
  engine_->Key(0).SetPrimaryGField(Use(customers_, "Country", smSum, false));
  engine_->Key(1).SetPrimaryGField(Use(customers_, "City", smSum, false));
  Use(orders_, "Amount", smSum);
  engine_->AddCountGField(kAppend);
  struct Case {
    const char* filter;
    std::vector<std::string> keywords;  // as sqlite looks for them
  } cases[] = {
      {"", {}},           {"  + +  ", {}},
      {"lyon", {"LYON"}}, {"\"f\" +ly", {"F", "LY"}},
      {"R+", {"R+"}},     {"de lyon", {"DE", "LYON"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    engine_->KeywordFilter = c.filter;
    table_.reset();
    primary_->Close();
    Load();
    ASSERT_EQ(table_->Status, lsLoaded);
    std::string where = "1";
    for (const std::string& k : c.keywords)
      where += " AND (instr(upper(Country),'" + k + "') > 0 OR instr(upper(City),'" + k + "') > 0)";
    EXPECT_EQ(Rows(false), Sqlite("SELECT Country, City, SUM(Amount), COUNT(*) FROM O WHERE " +
                                  where + " GROUP BY Country, City ORDER BY Country, City"));
  }
}

TEST_F(GroupedLoadingTest, SortedTableFetchesEachPictureFromItsOwnPrimaryRow) {
  TGField* id = Use(orders_, "Id", smSum, false);
  TStringList names{"Id"};
  primary_->DoLogin("TextFile", "Shop", nullptr);
  host_.capabilities = primary_->MainCursor().DriverCapabilities;
  std::string sql;
  engine_->MakeSqlQuery(sql);
  primary_->SetSqlText(sql);
  primary_->Open();
  TMemoryTable table(*engine_, *primary_);
  table.AddTableField("Id", dtInteger, id, -1);
  table.Open();
  table.LoadData(0);
  ASSERT_EQ(table.Status, lsLoaded);
  ASSERT_EQ(table.RecordCount(), 9);
  table.SetIndex(names, 1, true);  // descending: position 0 is the last primary row
  for (std::int64_t p = 0; p < table.RecordCount(); ++p) {
    table.GotoRecordID(std::int32_t(p));
    table.ReadImage(std::uint16_t(id->GetPrimaryIndex()));
    EXPECT_EQ(primary_->GetFields(id->GetPrimaryIndex()).GetAsInteger(),
              table.GetFields(0).GetAsInteger());
  }
  // A filter that matches nothing, then back to the full view.
  table.SetSingleFilter(0, "42");
  EXPECT_EQ(table.RecordCount(), 0);
  table.CancelFilter();
  EXPECT_EQ(table.RecordCount(), 9);
  EXPECT_THROW(table.AppendRecord(), ECorvalenError);
  table.FreezeOrder();
  EXPECT_EQ(table.GetRecords(0)->GetValueAsInteger(0), 9);
  table.GotoRecordID(0);
  table.ReadImage(std::uint16_t(id->GetPrimaryIndex()));
  EXPECT_EQ(primary_->GetFields(id->GetPrimaryIndex()).GetAsInteger(), 9);
}

// The plain copy reads a memo for every primary row: after a row without a
// note, a later row naming the same note as the first keeps its text.
TEST_F(GroupedLoadingTest, PlainCopyReadsTheMemoOfEveryPrimaryRow) {
  std::ofstream(folder_ / "Shop.cvn", std::ios::binary | std::ios::app)
      << "[notes]\nId=Integer\nNote=Memo\n";
  std::filesystem::create_directories(folder_ / "notes");
  Put("notes/a.txt", "first note");
  Put("notes/b.txt", "second note");
  Put("notes.csv", "Id,Note\r\n1,a\r\n2,\r\n3,a\r\n4,b\r\n5,a\r\n");
  // The engine's one primary field stands for the note column: the copy
  // takes the primary dataset's field at its primary position.
  TGField* g = Use(orders_, "Id", smSum, false);
  TRealDataset primary;  // a reader of its own reads the definition with the notes
  primary.SetConnectorName("TextFile");
  primary.DoLogin("TextFile", "Shop", nullptr);
  host_.capabilities = primary.MainCursor().DriverCapabilities;
  std::string sql;
  engine_->MakeSqlQuery(sql);
  ASSERT_EQ(g->GetPrimaryIndex(), 0);
  primary.SetSqlText("SELECT Note, Id FROM notes");
  primary.Open();
  ASSERT_EQ(primary.GetFields(0).DataType, dtMemo);
  TMemoryTable table(*engine_, primary);
  table.AddTableField("Note", dtMemo, g, -1);
  table.Open();
  table.LoadData(0);
  ASSERT_EQ(table.Status, lsLoaded);
  std::vector<std::string> notes;
  for (std::int64_t p = 0; p < table.RecordCount(); ++p) {
    const TDataRecord& r = *table.GetRecords(p);
    notes.push_back(r.HasValue(0) ? r.GetValueAsLongString(0) : "(none)");
  }
  EXPECT_EQ(notes, (std::vector<std::string>{"first note", "(none)", "first note", "second note",
                                             "first note"}));
}

// Chapter N: row P takes France; paragraph S: row O takes what no earlier
// row took, row Q subtracts the countries starting with B.
void FillPlan(TFramework& plan) {
  plan.Languages = {"FR"};
  plan.Exhaustivity = true;
  auto item = [&](std::uint8_t level, const char* title) {
    TFrameworkItem* i = plan.InsertItem(-1);
    i->SetLevel(level);
    i->SetDescription("FR", title);
    return i;
  };
  item(2, "N");
  TFrameworkFilter france;
  france.Operator = sqEqual;
  france.AddValue("fr");
  item(0, "P")->IncludeFilters.push_back(france);
  item(1, "S");
  TFrameworkFilter remainder;
  remainder.FieldNumber = TFrameworkFilter::kRemainder;
  item(0, "O")->IncludeFilters.push_back(remainder);
  TFrameworkFilter b;
  b.Operator = sqLike;
  b.AddValue("B%");
  TFrameworkItem* q = item(0, "Q");
  q->IncludeFilters.push_back(b);
  q->ToggleSign = true;
}

TEST_F(GroupedLoadingTest, FrameworkFileRoundTripsAndRefusesCommasAndOutsideNames) {
  TFramework plan;
  FillPlan(plan);
  plan.Items.back()->IncludeFilters.back().Values.push_back("x");
  plan.InsertItem(-1);  // an empty item is not written
  const std::string file = FrameworkFileName(folder_.string(), "Plan");
  EXPECT_EQ(file, (folder_ / "Plan.fwk").string());
  plan.SaveToFile(file);
  plan.SaveToFile(file);  // the second save keeps the first as the backup
  EXPECT_TRUE(std::filesystem::exists(folder_ / "Plan.~fw"));
  TFramework back;
  back.LoadFromFile(file);
  TMemScript a(smCreate), b(smCreate);
  plan.Items.pop_back();
  plan.KeyType = dtUnknown;
  plan.SaveToScript(a);
  back.SaveToScript(b);
  EXPECT_EQ(a.Lines, b.Lines);
  ASSERT_EQ(back.Items.size(), 5u);
  EXPECT_EQ(back.Items[4]->IncludeFilters[0].Values, (std::vector<std::string>{"B%", "x"}));
  EXPECT_TRUE(back.Items[3]->IncludeFilters[0].IsRemainder());

  // A comma would split the value in two when read back: refused when
  // entered and when saved, and the file keeps its content.
  TFrameworkFilter f;
  EXPECT_THROW(f.AddValue("1,5"), ECorvalenError);
  back.Items[1]->IncludeFilters[0].Values.push_back("A,B");
  const auto before = ReadWholeFile(file);
  EXPECT_THROW(back.SaveToFile(file), ECorvalenError);
  EXPECT_EQ(ReadWholeFile(file), before);

  for (const char* name : {"../Plan", "sub/Plan", "..", "a\\b"})
    EXPECT_THROW(FrameworkFileName(folder_.string(), name), ECorvalenError) << name;
  EXPECT_EQ(FrameworkFileName(folder_.string(), "?"), "");
}

TEST(FrameworkTextTests, LikeStartingWithAndContaining) {
  struct Case {
    const char* text;
    const char* pattern;
    bool like;
  } cases[] = {{"ABC", "A%C", true},
               {"AC", "A%C", true},
               {"ABX", "_B%", true},
               {"ABXAB", "%AB", true},
               {"B", "%_B", false},
               {"XB", "%_B", true},
               {"", "", true},
               {"A", "", false},
               {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAB", "%A%A%A%A%A%A%C", false}};
  for (const Case& c : cases)
    EXPECT_EQ(LikeFilter(c.text, c.pattern), c.like) << c.text << " " << c.pattern;
  EXPECT_FALSE(StartingWithFilter("ABC", ""));
  EXPECT_FALSE(ContainingFilter("ABC", ""));
  EXPECT_TRUE(ContainingFilter("1977", "7"));
}

TEST_F(GroupedLoadingTest, FrameworkRowsEqualSqliteSums) {
  engine_->Key(0).SetPrimaryGField(Use(customers_, "Country", smSum, false));
  engine_->Key(0).SetFrameworkName("Plan");
  Use(orders_, "Amount", smSum);
  Use(orders_, "Qty", smMin);
  OpenGrouped();
  TFramework plan;
  FillPlan(plan);
  plan.Exhaustivity = false;
  table_->LoadDataWithFramework(plan, "FR");
  std::vector<std::string> ours;
  for (std::int64_t p = 0; p < table_->RecordCount(); ++p) {
    const TDataRecord& r = *table_->GetRecords(p);
    std::string row;
    for (int i = 0; i < r.Count(); ++i)
      row += (i ? "|" : "") +
             Cell(r.HasValue(i) ? r.GetValueAsString(i, TFormatSettings::Internal()) : "");
    ours.push_back(row);
  }
  EXPECT_EQ(
      ours,
      Sqlite(
          "SELECT 1, 0, 'N', '', 'P', SUM(Amount), MIN(CAST(Qty AS INTEGER)) FROM O WHERE Country "
          "= 'FR' "
          "UNION ALL SELECT 1, 1, 'N', 'S', 'O', SUM(Amount), MIN(CAST(Qty AS INTEGER)) FROM O "
          "WHERE Country <> 'FR' "
          "UNION ALL SELECT 1, 1, 'N', 'S', 'Q', -SUM(Amount), MIN(-CAST(Qty AS INTEGER)) FROM O "
          "WHERE Country LIKE 'B%'"));
  EXPECT_TRUE(plan.ErrorLog.empty());
}

// Filters on a Float column against decimals no double holds exactly: the
// value read from the file and the filter's value come from the same
// decimal text and compare equal, whatever the operator. One order per
// country, so that the statement's sums are the amounts themselves, and
// quantities of distinct powers of two, so that a row's sum says which
// orders its item took.
TEST_F(GroupedLoadingTest, FloatFiltersTakeTheRowsSqliteTakes) {
  const char* amounts[] = {"0.1", "89.2", "6850.7", "2.675", "-0.3", "1.5e-3", "-4.4E-1", "0.3"};
  std::string customers = "Id,Name,Country,City\n", orders = "Id,CustomerId,Amount,Qty,OrderDate\n";
  for (int i = 0; i < 8; ++i) {
    const std::string id = std::to_string(i + 1);
    customers += id + ",C" + id + "," + char('A' + i) + ",LYON\n";
    orders += id + "," + id + "," + amounts[i] + "," + std::to_string(1 << i) + ",01/01/2024\n";
  }
  Put("customers.csv", customers);
  Put("orders.csv", orders);
  struct Case {
    TSQLOperator op;
    std::vector<std::string> values;
    const char* where;  // for sqlite3
  } cases[] = {{sqEqual, {"0.1"}, "= 0.1"},
               {sqDiff, {"89.2"}, "<> 89.2"},
               {sqGreater, {"89.2"}, "> 89.2"},
               {sqGreaterEqual, {"6850.7"}, ">= 6850.7"},
               {sqSmaller, {"0.3"}, "< 0.3"},
               {sqSmallerEqual, {"0.1"}, "<= 0.1"},
               {sqIn, {"0.1", "89.2", "2.675"}, "IN (0.1, 89.2, 2.675)"},
               {sqNotIn, {"0.3", "6850.7"}, "NOT IN (0.3, 6850.7)"},
               {sqBetween, {"0.1", "89.2"}, "BETWEEN 0.1 AND 89.2"},
               {sqNotBetween, {"0.3", "2.675"}, "NOT BETWEEN 0.3 AND 2.675"},
               {sqEqual, {"-0.3"}, "= -0.3"},
               {sqEqual, {"15E-4"}, "= 15E-4"},
               {sqBetween, {"-44e-2", "1.5e-3"}, "BETWEEN -44e-2 AND 1.5e-3"}};
  engine_->Key(0).SetPrimaryGField(Use(customers_, "Country", smSum, false));
  engine_->Key(0).SetFrameworkName("Plan");
  Use(orders_, "Amount", smSum);
  Use(orders_, "Qty", smSum);
  TFramework plan;
  plan.Languages = {"FR"};
  std::string expected;
  for (const Case& c : cases) {
    TFrameworkItem* item = plan.InsertItem(-1);
    item->SetDescription("FR", c.where);
    TFrameworkFilter f;
    f.FieldNumber = 1;  // the amount, after the key
    f.Operator = c.op;
    for (const std::string& v : c.values) f.AddValue(v);
    item->IncludeFilters.push_back(f);
    expected += std::string(expected.empty() ? "" : " UNION ALL ") + "SELECT 0, 0, '', '', '" +
                c.where + "', SUM(Amount), SUM(Qty) FROM O WHERE Amount " + c.where;
  }
  OpenGrouped();
  table_->LoadDataWithFramework(plan, "FR");
  std::vector<std::string> ours;
  for (std::int64_t p = 0; p < table_->RecordCount(); ++p) {
    const TDataRecord& r = *table_->GetRecords(p);
    std::string row;
    for (int i = 0; i < r.Count(); ++i)
      row += (i ? "|" : "") +
             Cell(r.HasValue(i) ? r.GetValueAsString(i, TFormatSettings::Internal()) : "");
    ours.push_back(row);
  }
  EXPECT_EQ(ours, Sqlite(expected));
}

}  // namespace
}  // namespace qy::testing

namespace qy::testing {
namespace {

// The engine's framework: read from the report folder in the report's
// language, refused (and the key's name cleared) when its key type does
// not suit the key, kept in memory for "?".
TEST_F(GroupedLoadingTest, EngineLoadsItsFrameworkFromTheReportFolder) {
  host_.reportFolder = folder_.string();
  host_.languages = {"FR", "EN"};
  host_.language = "EN";
  engine_->Key(0).SetPrimaryGField(Use(customers_, "Country", smSum, false));
  EXPECT_FALSE(engine_->BuiltOnFramework());
  engine_->Key(0).SetFrameworkName("Plan");
  EXPECT_TRUE(engine_->BuiltOnFramework());
  TFramework plan;
  FillPlan(plan);
  plan.Languages = {"FR", "EN"};
  plan.KeyType = dtString;
  plan.SaveToFile(engine_->FrameworkFileName("Plan"));
  engine_->LoadFramework();
  ASSERT_NE(engine_->Framework(), nullptr);
  EXPECT_EQ(engine_->Framework()->Items.size(), 5u);
  EXPECT_EQ(engine_->Framework()->GetCurrentLanguage(), "EN");
  EXPECT_EQ(engine_->Framework()->FileName(), (folder_ / "Plan.fwk").string());

  // The report's language missing from the plan: its first language.
  host_.language = "DE";
  engine_->LoadFramework();
  EXPECT_EQ(engine_->Framework()->GetCurrentLanguage(), "FR");

  plan.KeyType = dtDateTime;
  plan.SaveToFile(engine_->FrameworkFileName("Plan"));
  EXPECT_EQ(ErrorOf([&] { engine_->LoadFramework(); }), 216);
  EXPECT_EQ(engine_->Framework(), nullptr);
  EXPECT_FALSE(engine_->BuiltOnFramework());

  engine_->Key(0).SetFrameworkName("Missing");
  EXPECT_NE(ErrorOf([&] { engine_->LoadFramework(); }), 0);
  EXPECT_EQ(engine_->Key(0).FrameworkName, "");

  engine_->Key(0).SetFrameworkName("?");
  engine_->LoadFramework();
  ASSERT_NE(engine_->Framework(), nullptr);
  EXPECT_EQ(engine_->Framework()->Languages, host_.languages);
  EXPECT_EQ(engine_->Framework()->GetCurrentLanguage(), "DE");
  engine_->FreeFramework();
  EXPECT_EQ(engine_->Framework(), nullptr);
}

// The report document's views as the pop-up view's reset sees them.
class TDocumentViews : public TFrameworkPopupViews {
 public:
  std::vector<std::pair<std::string, TEngineDatabase*>> views;
  TMetaView* FindDocumentView(const std::string&) const override { return nullptr; }
  void DeleteDocumentView(const std::string& name) override {
    std::erase_if(views, [&](const auto& v) { return v.first == name; });
  }
  void CreateFrameworkPopupView(const std::string& name, TEngineDatabase& database) override {
    views.emplace_back(name, &database);
  }
};

// The pop-up view goes with the framework of the first key: made again at
// each reset while the key names one, gone once it names none.
TEST_F(GroupedLoadingTest, FrameworkPopupViewFollowsTheFirstKey) {
  engine_->Key(0).SetPrimaryGField(Use(customers_, "Country", smSum, false));
  TDocumentViews document;
  document.views = {{"Sales", nullptr}, {"_FrameworkPopup", nullptr}};
  engine_->ResetFrameworkPopupView(host_.database, document);
  EXPECT_EQ(document.views,
            (std::vector<std::pair<std::string, TEngineDatabase*>>{{"Sales", nullptr}}));
  engine_->Key(0).SetFrameworkName("Plan");
  for (int reset = 0; reset < 2; ++reset) {
    engine_->ResetFrameworkPopupView(host_.database, document);
    EXPECT_EQ(document.views, (std::vector<std::pair<std::string, TEngineDatabase*>>{
                                  {"Sales", nullptr}, {"_FrameworkPopup", &host_.database}}));
  }
}

// Loading on the engine's own framework with Exhaustivity: the rows no item
// takes go to the log, shown at the end and saved, with its title, where
// the user chose.
TEST_F(GroupedLoadingTest, FrameworkErrorLogIsShownAndSaved) {
  host_.reportFolder = folder_.string();
  host_.saveAnswer = (folder_ / "log.txt").string();
  CurrentRun().qyMuteMode = false;
  ui_->buttons.push_back(IDOK);
  engine_->Key(0).SetPrimaryGField(Use(customers_, "Country", smSum, false));
  engine_->Key(0).SetFrameworkName("Plan");
  Use(orders_, "Amount", smSum);
  TFramework plan;
  plan.Languages = {"FR"};
  plan.Exhaustivity = true;
  TFrameworkItem* row = plan.InsertItem(-1);
  row->SetDescription("FR", "France");
  TFrameworkFilter france;
  france.Operator = sqEqual;
  france.AddValue("FR");
  row->IncludeFilters.push_back(france);
  plan.SaveToFile(engine_->FrameworkFileName("Plan"));
  OpenGrouped();
  table_->LoadDataWithFramework();
  ASSERT_EQ(table_->RecordCount(), 1);
  ASSERT_EQ(ui_->asked.size(), 1u);
  const std::string title = MessageText(Msg::FrameworkErrors) + " \"Plan\".";
  const std::string notTaken = MessageText(Msg::DataNotTaken);
  EXPECT_NE(ui_->asked[0].text.find(title), std::string::npos);
  EXPECT_NE(ui_->asked[0].text.find("     " + notTaken + " DE"), std::string::npos);
  ASSERT_EQ(host_.saveAsked.size(), 1u);
  // The statement sums by country: one row for each of BE, DE and GB.
  const auto saved = ReadWholeFile((folder_ / "log.txt").string());
  ASSERT_TRUE(saved);
  EXPECT_EQ(std::count(saved->begin(), saved->end(), '\n'), 2 + 3);
  EXPECT_EQ(saved->rfind(title + "\n\n", 0), 0u);
}

TEST(FrameworkItem, CompactFiltersKeepsOneBlankUnlessARemainderIsThere) {
  auto filter = [](TSQLOperator op, bool remainder = false) {
    TFrameworkFilter f;
    f.Operator = op;
    if (remainder) f.FieldNumber = TFrameworkFilter::kRemainder;
    return f;
  };
  struct Case {
    std::vector<TFrameworkFilter> list;
    bool exclude;
    std::uint8_t level;
    std::vector<int> kept;  // operators after, a blank is sqNone
  } cases[] = {
      {{filter(sqEqual), filter(sqNone), filter(sqLike), filter(sqNone)},
       false,
       0,
       {sqEqual, sqLike, sqNone}},
      {{filter(sqNone), filter(sqNone, true)},
       false,
       0,
       {sqNone}},  // the Remainder stays, no blank
      {{filter(sqNone)}, true, 0, {sqNone}},
      {{filter(sqEqual)}, false, 1, {}},  // a title item loses its filters
  };
  for (const Case& c : cases) {
    TFrameworkItem item;
    (c.exclude ? item.ExcludeFilters : item.IncludeFilters) = c.list;
    item.SetLevel(c.level);
    auto& list = c.exclude ? item.ExcludeFilters : item.IncludeFilters;
    item.CompactFilters(list, true);
    std::vector<int> kept;
    for (const TFrameworkFilter& f : list) kept.push_back(f.Operator);
    EXPECT_EQ(kept, c.kept);
    if (!list.empty()) {
      EXPECT_EQ(list.back().Exclude, c.exclude);
    }
  }
}

}  // namespace
}  // namespace qy::testing
