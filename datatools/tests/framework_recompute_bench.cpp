// The framework editor's recomputation: a 40-row framework (38 rows on key
// values, the remainder, then one on the amount) over 100,000 rows of a
// memory table. Prints the time of each run; checks that every row's amount
// is counted once in the rows that do not overlap. Run by "./suite.sh bench"
// and, as a test, by ctest.
#include <chrono>
#include <cstdio>
#include <random>

#include "datatools/framework_rules.h"
#include "env/db_fields.h"
#include "env/real_table.h"
#include "env/tests/data_test_support.h"

namespace qy {
namespace {

class FrameworkRecomputeBench : public testing::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    env_->Connectors.Add("Memory");
  }
};

TEST_F(FrameworkRecomputeBench, FortyRowsOverHundredThousand) {
  constexpr int kRows = 100000, kKeys = 200;
  TRealTable table;
  table.SetConnectorName("Memory");
  table.SetDatabaseName("Memory");
  TQyFieldDefs defs;
  defs.AddFieldDef("Code", dtString, 20);
  defs.AddFieldDef("Amount", dtFloat, 0);
  table.CreateTable("Sales", defs, 0);
  table.Open();
  std::mt19937 random(7);
  long double all = 0;
  for (int i = 0; i < kRows; ++i) {
    const int key = int(random() % kKeys);
    const long double amount = (random() % 10000) / 100.0L;
    table.AppendRecord();
    table.FieldByName("Code").SetAsString("K" + std::to_string(key));
    table.FieldByName("Amount").SetAsFloat(amount);
    all += amount;
  }
  table.First();  // posts the last row

  TFramework framework;
  for (int r = 0; r < 38; ++r) {
    TFrameworkItem* item = framework.InsertItem(-1);
    item->IncludeFilters.emplace_back();
    // Keys K(2r) and K(2r+1).
    ApplyToFilter(item->IncludeFilters.back(), 0, sqIn,
                  {"K" + std::to_string(2 * r), "K" + std::to_string(2 * r + 1)}, dtString, true);
  }
  TFrameworkItem* rest = framework.InsertItem(-1);
  rest->IncludeFilters.emplace_back();
  ApplyToFilter(rest->IncludeFilters.back(), TFrameworkFilter::kRemainder, sqNone, {}, dtString,
                true);
  TFrameworkItem* big = framework.InsertItem(-1);
  big->IncludeFilters.emplace_back();
  ApplyToFilter(big->IncludeFilters.back(), 1, sqGreater, {"90"}, dtFloat, true);
  ASSERT_EQ(framework.Items.size(), 40u);

  const std::vector<TDbField*> fields{&table.FieldByName("Code"), &table.FieldByName("Amount")};
  TFrameworkTotals totals;
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    totals = RecomputeFramework(framework, table, fields, dtString, "FR");
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    std::printf("framework recompute: 40 rows over %d records: %lld ms\n", kRows,
                static_cast<long long>(ms));
  }
  // The key rows and the remainder share the records out; the amount row
  // takes some of them again.
  long double shared = totals.rows[38][0];
  for (int r = 0; r < 38; ++r) shared += totals.rows[std::size_t(r)][0];
  EXPECT_NEAR(double(shared), double(all), 0.01);
  EXPECT_TRUE(totals.remainder.empty());
}

}  // namespace
}  // namespace qy
