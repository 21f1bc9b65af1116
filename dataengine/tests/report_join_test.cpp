// Two reports on CSV files of their own, summed by country, joined in the
// analysis pass: merged they give sqlite3's sums over the UNION ALL of both
// files, intersected its semi-join, excluded its anti-join. A joined report
// that cannot be joined is refused with the message that says why.
#include <algorithm>
#include <array>
#include <cstdio>

#include "dataengine/engine/passes/computation_passes.h"
#include "dataengine/tests/csv_report_fixture.h"
#include "env/db_fields.h"
#include "lib/dates.h"
#include "lib/periods.h"

namespace qy::testing {
namespace {

// Both reports use these customers. France has two of them and the other countries one each, so
// the sum for France has to gather orders across customers.
const char* kJoinCustomers =
    "Id,Name,Country,City\n1,DUPONT,FR,LYON\n2,DARC,FR,PARIS\n3,MULLER,DE,BERLIN\n4,PEETERS,BE,"
    "GAND\n"
    "5,SMITH,GB,LONDRES\n6,JANSEN,NL,DELFT\n";
// This report's orders: France, Germany and Belgium.
const char* kJoinOrdersA =
    "Id,CustomerId,Amount,Qty,OrderDate\n1,1,10.5,2,01/01/2024\n2,2,20,5,03/01/2024\n3,3,7.25,1,04/"
    "01/2024\n"
    "4,4,100,9,05/04/2024\n5,1,42.125,3,06/04/2024\n";
// The joined report's: France, Germany, Britain and the Netherlands.
const char* kJoinOrdersB =
    "Id,CustomerId,Amount,Qty,OrderDate\n1,1,13.75,4,07/04/2024\n2,3,8,7,08/06/2024\n3,5,60,2,09/"
    "06/2024\n"
    "4,6,1.5,6,10/06/2024\n5,5,0.25,1,11/06/2024\n";
// A heading and no rows: the report can be opened, but it has no country to offer to the join.
const char* kNoOrders = "Id,CustomerId,Amount,Qty,OrderDate\n";

class ReportJoinTest : public CsvReportTest {
 public:
  // Orders summed by country, in a report on the database `name`.
  CsvReport& CountryReport(const std::string& name) {
    // Describes the report without opening any data, so tests that check descriptions alone need
    // no CSV files. The key count is not brought up to date here: tests that change or check keys
    // before opening call UpdateKeyCount themselves.
    CsvReport& r = NewReport(name);
    r.engine->Key(0).SetPrimaryGField(r.Use(r.customers, "Country"));
    r.Sum(r.orders, "Amount");
    r.Sum(r.orders, "Qty");
    return r;
  }
  // This report ("A") joined to the report "B" in `mode`, its columns mapped
  // to the joined report's of the same names.
  void Join(CsvReport& a, CsvReport& b, TReportJoinMode mode) {
    // The order matters. The host has to know "B" before the name is set, because setting the name
    // fetches the joined engine. The columns are mapped last, since a change of joined report
    // forgets the mapping.
    a.host.joined["B"] = b.engine.get();
    a.engine->SetReportJoinMode(mode);
    a.engine->SetJoinedReportName("B");
    for (const char* name : {"Country", "Amount", "Qty"})
      a.engine->FindGField(name)->SetMappedGField(b.engine->FindGField(name));
  }
  // Takes the rows by value, so the caller's list keeps its order.
  static std::vector<std::string> Sorted(std::vector<std::string> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
  }
};

TEST_F(ReportJoinTest, MergeIntersectAndExcludeEqualSqliteUnionSemiJoinAndAntiJoin) {
  struct Case {
    const char* what;
    TReportJoinMode mode;
    const char* joinedOrders;
    // The end of a statement that starts with the common text in sums: a source of rows and its
    // grouping.
    const char* sql;
    // Checked apart from the comparison, so that two results that are wrongly empty do not pass as
    // equal. With an empty joined report, intersecting keeps 0 countries and excluding keeps all
    // 3.
    std::size_t countries;
  };
  const std::string sums = "SELECT Country, SUM(Amount), SUM(Qty) FROM ";
  const Case cases[] = {
      {"merge", rjMerge, kJoinOrdersB,
       "(SELECT Country, Amount, Qty FROM OA UNION ALL SELECT Country, Amount, Qty FROM OB) GROUP "
       "BY Country",
       5},
      {"intersect", rjIntersect, kJoinOrdersB,
       "OA WHERE Country IN (SELECT Country FROM OB) GROUP BY Country", 2},
      {"exclude", rjExclude, kJoinOrdersB,
       "OA WHERE Country NOT IN (SELECT Country FROM OB) GROUP BY Country", 1},
      {"intersect with an empty report", rjIntersect, kNoOrders,
       "OA WHERE Country IN (SELECT Country FROM OB) GROUP BY Country", 0},
      {"exclude with an empty report", rjExclude, kNoOrders,
       "OA WHERE Country NOT IN (SELECT Country FROM OB) GROUP BY Country", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The reports of the previous case go before the CSV files under them are written again.
    reports_.clear();
    MakeShop("A", kJoinCustomers, kJoinOrdersA);
    MakeShop("B", kJoinCustomers, c.joinedOrders);
    CsvReport& a = CountryReport("A");
    CsvReport& b = CountryReport("B");
    Join(a, b, c.mode);
    // The joined report opens its data itself when the analysis needs them.
    b.Login();
    a.Open();
    RunComputationPasses(*a.engine, true);
    ASSERT_NE(a.engine->MemTable(), nullptr);
    const std::vector<std::string> expected = Sorted(Sqlite("A", "B", sums + c.sql));
    // Both sides are sorted because the statements group without an ORDER BY.
    EXPECT_EQ(Sorted(Rows(*a.engine->MemTable())), expected);
    EXPECT_EQ(expected.size(), c.countries);
  }
}

TEST_F(ReportJoinTest, ReportsThatCannotBeJoinedAreRefused) {
  struct Case {
    const char* what;
    // Changes one of two otherwise joinable reports before they are joined, so that a case fails
    // for its own reason alone.
    std::function<void(CsvReport& a, CsvReport& b)> describe;
    TReportJoinMode mode;
    int number;
  };
  // Four cases spoil the joined report and two this one. An average and a count are refused with
  // the same message, as neither is a total. The period cases depend on the mode as well: a
  // monthly key is refused when excluding, and side by side when a second key stands beside it.
  const Case cases[] = {
      {"a joined report without key",
       [](CsvReport&, CsvReport& b) { b.engine->Key(0).SetPrimaryGField(nullptr); }, rjMerge,
       Msg::JoinWithoutAnalysisKey},
      {"a joined report with an average",
       [](CsvReport&, CsvReport& b) { b.engine->FindGField("Amount")->SummaryMode = smAvg; },
       rjMerge, Msg::JoinSummaryNotTotal},
      {"a joined report with a count",
       [](CsvReport&, CsvReport& b) { b.engine->AddCountGField(kAppend); }, rjMerge,
       Msg::JoinSummaryNotTotal},
      {"a joined cross-tab report",
       [](CsvReport&, CsvReport& b) {
         // City becomes a second key laid out across the columns. The key count has to be updated
         // for the engine to take account of it.
         b.engine->Key(1).SetPrimaryGField(b.Use(b.customers, "City"));
         b.engine->Key(1).SetCrosstabMode(crStandard);
         b.engine->UpdateKeyCount();
       },
       rjMerge, Msg::JoinWithCrossTab},
      {"a monthly report excluding",
       [](CsvReport& a, CsvReport&) {
         // The date takes the place of Country as first key, so the report still has one key, now
         // by month.
         a.engine->Key(0).SetPrimaryGField(a.Use(a.orders, "OrderDate"));
         a.engine->Key(0).SetPeriodicity(prMonth);
       },
       rjExclude, Msg::JoinModeOnPeriods},
      {"a monthly report with two keys side by side",
       [](CsvReport& a, CsvReport&) {
         a.engine->Key(0).SetPrimaryGField(a.Use(a.orders, "OrderDate"));
         a.engine->Key(0).SetPeriodicity(prMonth);
         a.engine->Key(1).SetPrimaryGField(a.Use(a.customers, "City"));
         a.engine->UpdateKeyCount();
       },
       rjParallel, Msg::ParallelWithTwoPeriodKeys},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reports_.clear();
    CsvReport& a = CountryReport("A");
    CsvReport& b = CountryReport("B");
    c.describe(a, b);
    // Brings both counts in line with what describe did. In the first case the joined report goes
    // from one key to none, which is what the join must notice.
    a.engine->UpdateKeyCount();
    b.engine->UpdateKeyCount();
    a.host.joined["B"] = b.engine.get();
    // Both setters are inside, so the refusal is caught whichever of them raises it.
    const int number = ErrorOf([&] {
      a.engine->SetReportJoinMode(c.mode);
      a.engine->SetJoinedReportName("B");
    });
    EXPECT_EQ(number, c.number);
    // A refused report is not kept half-loaded.
    EXPECT_EQ(a.engine->JoinedDataEngine, nullptr);
  }
}

// Here the reports are joined first and spoiled afterwards, so it is CheckJoinMapping that has to
// find the difference and not the setting of the name.
TEST_F(ReportJoinTest, MappingThatDoesNotMatchTheJoinedReportIsRefused) {
  struct Case {
    const char* what;
    std::function<void(CsvReport& a, CsvReport& b)> describe;
    int number;
  };
  // The cases tell two messages apart for a missing mapping: a key without one is incorrect, while
  // a sum without one is undefined. A sum mapped to a column that is no longer summed is incorrect
  // too.
  const Case cases[] = {
      {"another number of keys",
       [](CsvReport&, CsvReport& b) {
         // The joined report now has two keys against one. Without the update it would still count
         // one.
         b.engine->Key(1).SetPrimaryGField(b.Use(b.customers, "City"));
         b.engine->UpdateKeyCount();
       },
       Msg::JoinKeysDiffer},
      {"another prefix length", [](CsvReport&, CsvReport& b) { b.engine->Key(0).PrefixLength = 1; },
       Msg::JoinKeysDiffer},
      {"a key mapped to no key",
       [](CsvReport& a, CsvReport&) { a.engine->FindGField("Country")->SetMappedGField(nullptr); },
       Msg::JoinMappingIncorrect},
      {"a sum without mapping",
       [](CsvReport& a, CsvReport&) { a.engine->FindGField("Qty")->SetMappedGField(nullptr); },
       Msg::JoinMappingUndefined},
      {"a sum mapped to a plain column",
       [](CsvReport&, CsvReport& b) { b.engine->FindGField("Qty")->SetSummarized(false); },
       Msg::JoinMappingIncorrect},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reports_.clear();
    CsvReport& a = CountryReport("A");
    CsvReport& b = CountryReport("B");
    a.engine->UpdateKeyCount();
    b.engine->UpdateKeyCount();
    Join(a, b, rjMerge);
    // The fixture's ErrorOf gives -1 when nothing is thrown. The pair must pass before it is
    // changed, or the error found afterwards could have another cause.
    EXPECT_EQ(ErrorOf([&] { a.engine->CheckJoinMapping(); }), -1);
    c.describe(a, b);
    EXPECT_EQ(ErrorOf([&] { a.engine->CheckJoinMapping(); }), c.number);
  }
}

// The host's closed list records the engines the joining report has let go, in order. Those
// engines still belong to their own reports, which is why their fields can be read after the
// closing.
TEST_F(ReportJoinTest, ReplacingOrClosingTheJoinedReportForgetsItsMapping) {
  CsvReport& a = CountryReport("A");
  CsvReport& b = CountryReport("B");
  CsvReport& c = CountryReport("C");
  Join(a, b, rjMerge);
  a.engine->SetJoinedReportName("B");  // the same name: nothing reloads
  EXPECT_TRUE(a.host.closed.empty());
  a.host.joined["C"] = c.engine.get();
  a.engine->SetJoinedReportName("C");
  EXPECT_EQ(a.engine->JoinedReportName, "C");
  EXPECT_EQ(a.engine->JoinedDataEngine, c.engine.get());
  EXPECT_EQ(a.host.closed, (std::vector<TDataEngine*>{b.engine.get()}));
  // The mapping is cleared at the far end as well, so no column of the old report points into this
  // one.
  EXPECT_EQ(b.engine->FindGField("Amount")->MappedGField, nullptr);
  // Mapped anew to the third report, so that closing it by an empty name has something to clear at
  // both ends.
  a.engine->FindGField("Amount")->SetMappedGField(c.engine->FindGField("Amount"));
  a.engine->SetJoinedReportName("");
  EXPECT_EQ(a.host.closed, (std::vector<TDataEngine*>{b.engine.get(), c.engine.get()}));
  EXPECT_EQ(a.engine->FindGField("Amount")->MappedGField, nullptr);
  EXPECT_EQ(c.engine->FindGField("Amount")->MappedGField, nullptr);
  EXPECT_TRUE(a.engine->JoinedReportName.empty());
}

}  // namespace
}  // namespace qy::testing

namespace qy::testing {
namespace {

// The designer's second engine borrows the open data of the first: it
// computes its rows without opening them again; cancelled, it lets go of
// them; accepted, it keeps them after the first engine is gone.
TEST_F(ReportJoinTest, LentDatasetsAreReadWithoutReopeningAndOwnedByOneEngineAtATime) {
  MakeShop("A", kJoinCustomers, kJoinOrdersA);
  CsvReport& lender = CountryReport("A");
  // The lender has its data open and its memory table computed before lending; these rows are the
  // standard for the borrower's.
  lender.Login();
  lender.engine->OpenData(false);
  lender.engine->CheckIndirectMode();
  ASSERT_NE(lender.engine->MemTable(), nullptr);
  const std::vector<std::string> rows = Rows(*lender.engine->MemTable());
  KitPrimaryDataset* lent = lender.host.primary;
  // The count of logins at the time of lending. If it is the same after the borrower has opened
  // its data, the borrower used the open dataset as it was.
  const int logins = lent->logins;
  // The cancelled case has to come first: it leaves the lender as it was, while the accepted one
  // takes its data away and destroys its engine.
  for (const bool accepted : {false, true}) {
    SCOPED_TRACE(accepted ? "accepted" : "cancelled");
    CsvReport& borrower = CountryReport("A");
    lender.engine->LendDatasets(*borrower.engine);
    EXPECT_EQ(&borrower.engine->PrimaryDataset(), lent);
    borrower.engine->OpenData(false);
    borrower.engine->CheckIndirectMode();
    EXPECT_EQ(lent->logins, logins);
    ASSERT_NE(borrower.engine->MemTable(), nullptr);
    EXPECT_EQ(Rows(*borrower.engine->MemTable()), rows);
    if (!accepted) {
      // Once taken back, the borrower has another primary dataset, so destroying its engine must
      // leave the lent one with the lender.
      lender.engine->TakeBackLentDatasets(*borrower.engine);
      EXPECT_NE(&borrower.engine->PrimaryDataset(), lent);
      borrower.engine.reset();
      EXPECT_EQ(&lender.engine->PrimaryDataset(), lent);
      continue;
    }
    lender.engine->GiveLentDatasets(*borrower.engine);
    // Giving leaves the lender without the dataset and without its memory table, before its engine
    // is destroyed.
    EXPECT_NE(&lender.engine->PrimaryDataset(), lent);
    EXPECT_EQ(lender.engine->MemTable(), nullptr);
    lender.engine.reset();
    EXPECT_EQ(&borrower.engine->PrimaryDataset(), lent);
    // Dropping the memory table forces the rows to be computed again from the lent dataset, which
    // shows that it still works with the lender's engine gone.
    borrower.engine->DropMemTable();
    borrower.engine->CheckIndirectMode();
    EXPECT_EQ(Rows(*borrower.engine->MemTable()), rows);
  }
}

}  // namespace
}  // namespace qy::testing

namespace qy::testing {
namespace {

// One order a month: this report from January to December 2024, the joined
// one from November 2023 to December 2024.
std::string MonthlyOrders(int firstYear, int firstMonth, int months, int step) {
  std::string csv = "Id,CustomerId,Amount,Qty,OrderDate\n";
  for (int i = 0; i < months; ++i) {
    // Months are counted from zero, so that the remainder gives the month and the quotient the
    // years passed. From November 2023 with i = 2: (10 + 2) % 12 + 1 = 1 and 2023 + 12 / 12 =
    // 2024, so January 2024.
    const int month = (firstMonth - 1 + i) % 12 + 1, year = firstYear + (firstMonth - 1 + i) / 12;
    // Five integers of at most 11 characters and 12 fixed ones fit with room to spare. The amounts
    // are step * i + 3.5: with step 7 they run 3.5, 10.5, 17.5 and so on, so no two months of a
    // report have the same sum.
    char line[96];
    std::snprintf(line, sizeof line, "%d,%d,%d.5,1,15/%02d/%04d\n", i + 1, i % 6 + 1, step * i + 3,
                  month, year);
    csv += line;
  }
  return csv;
}

// Side by side by period: the n-th month of one report beside the n-th of
// the other; the joined report's two extra months are appended, numbered on
// from this report's first month.
TEST_F(ReportJoinTest, ParallelMonthlyReportsStandPeriodByPeriod) {
  MakeShop("A", kJoinCustomers, MonthlyOrders(2024, 1, 12, 10));
  MakeShop("B", kJoinCustomers, MonthlyOrders(2023, 11, 14, 7));
  std::array<CsvReport*, 2> reports{&NewReport("A"), &NewReport("B")};
  for (CsvReport* r : reports) {
    r->engine->Key(0).SetPrimaryGField(r->Use(r->orders, "OrderDate"));
    r->engine->Key(0).SetPeriodicity(prMonth);
    r->Sum(r->orders, "Amount")->Totalized = true;
  }
  CsvReport& a = *reports[0];
  CsvReport& b = *reports[1];
  a.host.joined["B"] = b.engine.get();
  // As in Join, the mode and the name come before the mapping. This test maps the date and the
  // amount itself, since its reports have neither Country nor Qty.
  a.engine->SetReportJoinMode(rjParallel);
  a.engine->SetJoinedReportName("B");
  for (const char* name : {"OrderDate", "Amount"})
    a.orders->FindGField(name)->SetMappedGField(b.orders->FindGField(name));
  // Needs the mapping. The columns that show the joined report's sums come from here, and the loop
  // below looks for one by its origin and calculation mode.
  a.engine->UpdateParallelGFields();
  TGField* reference = nullptr;
  for (TGField* g : a.engine->FinalGFields)
    if (g->Origin == orCalc && g->CalcMode == caParallel) reference = g;
  ASSERT_NE(reference, nullptr);
  b.Login();
  a.Open();
  RunComputationPasses(*a.engine, false);
  const TMemoryTable& table = *a.engine->MemTable();
  // The places of the columns in the memory table are read after the passes have built it.
  const int period = a.engine->Key(0).MemGField()->MemFieldIndex;
  const int amount = a.orders->FindGField("Amount")->MemFieldIndex;
  std::vector<std::string> rows;
  for (std::int64_t p = 0; p < table.RecordCount(); ++p) {
    const TDataRecord& r = *table.GetRecords(p);
    int y = 0, m = 0, d = 0;
    // The key is stored as a period number, so it is turned into a date before the month is
    // written, as in "2024-01".
    DecodeDate(PeriodToDate(r.GetValueAsInteger(period), prMonth), y, m, d);
    char month[16];
    std::snprintf(month, sizeof month, "%04d-%02d", y, m);
    rows.push_back(
        std::string(month) + "|" +
        ComparableCell(r.GetValueAsString(amount, TFormatSettings::Internal())) + "|" +
        ComparableCell(r.GetValueAsString(reference->MemFieldIndex, TFormatSettings::Internal())));
  }
  // The dates are text in the form dd/mm/yyyy. Turned to year and month they also sort in time:
  // 15/11/2023 gives 2023-11.
  const std::string month = "substr(OrderDate,7,4)||'-'||substr(OrderDate,4,2)";
  // Both sides number their months in order and are matched by number. The 13th of the joined
  // report has no partner: its month is 2024 + 12 / 12 and 12 % 12 + 1, so 2025-01, with 0 for
  // this report and 87.5 for the joined one. The rows are not sorted, so their order is checked
  // too.
  EXPECT_EQ(
      rows,
      Sqlite(
          "A", "B",
          "WITH a AS (SELECT " + month + " m, SUM(Amount) s, ROW_NUMBER() OVER (ORDER BY " + month +
              ") n FROM OA GROUP BY m), b AS (SELECT SUM(Amount) s, ROW_NUMBER() OVER (ORDER BY " +
              month + ") n FROM OB GROUP BY " + month +
              ") "
              "SELECT printf('%04d-%02d', 2024 + (b.n - 1) / 12, (b.n - 1) % 12 + 1), "
              "COALESCE(a.s, 0), b.s FROM b LEFT JOIN a ON a.n = b.n ORDER BY b.n"));
  EXPECT_EQ(rows.size(), 14u);
}

}  // namespace
}  // namespace qy::testing

namespace qy::testing {
namespace {

// Rows of their own (a view's, a query's, a source report's) are lent with
// the engine: taken back they stay the lender's, given they go with the
// borrower and outlive the lender.
TEST_F(ReportJoinTest, LentRowsOfTheirOwnBelongToOneEngineAtATime) {
  MakeShop("A", kJoinCustomers, kJoinOrdersA);
  for (const bool accepted : {false, true}) {
    SCOPED_TRACE(accepted ? "accepted" : "cancelled");
    // Both reports are made anew for each case, because the engine of one or the other is
    // destroyed in it.
    reports_.clear();
    CsvReport& lender = CountryReport("A");
    CsvReport& borrower = CountryReport("A");
    auto owned = std::make_unique<TRealDataset>();
    // The plain pointer is kept for comparing after ownership has moved to an engine. It may be
    // followed as long as the engine holding the rows is alive.
    TRealDataset* rows = owned.get();
    rows->SetConnectorName("TextFile");
    rows->DoLogin("TextFile", "A", nullptr);
    rows->SetSqlText("SELECT Id, Amount FROM orders");
    rows->Open();
    // The engine gets the pointer it works with and, apart from it, the ownership. The next call
    // makes these rows its primary dataset, a state the borrower must take over as well.
    lender.engine->ChangePreExistingDataset(rows, std::move(owned));
    lender.engine->AssignPreExistingAsPrimary();
    lender.engine->LendDatasets(*borrower.engine);
    EXPECT_EQ(borrower.engine->PreExistingDataset(), rows);
    EXPECT_TRUE(borrower.engine->PrimaryIsPreExisting());
    if (accepted) {
      lender.engine->GiveLentDatasets(*borrower.engine);
      EXPECT_EQ(lender.engine->PreExistingDataset(), nullptr);
      lender.engine.reset();
      ASSERT_EQ(borrower.engine->PreExistingDataset(), rows);
      // Reading a record after the lender is gone proves more than the equal pointer does: the
      // dataset is still alive and open, and its first order has Id 1.
      rows->First();
      EXPECT_EQ(rows->GetFields(0).GetAsInteger(), 1);
    } else {
      lender.engine->TakeBackLentDatasets(*borrower.engine);
      EXPECT_EQ(borrower.engine->PreExistingDataset(), nullptr);
      // The borrower goes first, so that the check below would catch it closing rows that are no
      // longer its own.
      borrower.engine.reset();
      ASSERT_EQ(lender.engine->PreExistingDataset(), rows);
      EXPECT_TRUE(rows->GetActive());
    }
  }
}

}  // namespace
}  // namespace qy::testing
