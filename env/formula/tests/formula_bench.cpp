// Evaluation speed: a formula of ten terms over the 1,000,000 rows of a
// memory-connector table, one evaluation per row, the fields read through
// the dataset's data objects ("./suite.sh bench"). The same walk through the
// rows without the formula is measured beside it, so that the formula's own
// share shows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "env/db_fields.h"
#include "env/environment.h"
#include "env/formula/custom_formula.h"
#include "env/formula/dataset_data_objects.h"
#include "env/real_table.h"
#include "lib/config.h"
#include "lib/run_context.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

constexpr int kRows = 1000000;

// An environment of its own with the memory connector of the suite's bin,
// and a memory table of kRows random rows (Qty, Price, Discount, Tax).
class TBenchRows {
 public:
  TBenchRows()
      : folder_(fs::temp_directory_path() / ("lumi_formula_bench_" + std::to_string(::getpid()))) {
    CurrentRun().qyMuteMode = true;
    fs::create_directories(folder_);
    ProcessSetup().MainConfig = std::make_unique<TConfig>((folder_ / "Lumidesk.ini").string());
    env_.SetPath(LUMI_SUITE_DIR);
    ProcessSetup().Env = &env_;
    env_.Connectors.Add("Memory");
    table_ = std::make_unique<TRealTable>();
    Fill(*table_);
  }
  ~TBenchRows() {
    table_->Close();
    table_->DeleteTable();
    table_.reset();
    env_.Connectors.Clear();
    ProcessSetup().Env = nullptr;
    FreeConfiguration();
    fs::remove_all(folder_);
  }
  TRealTable& Table() { return *table_; }

 private:
  static void Fill(TRealTable& t) {
    TQyFieldDefs defs;
    defs.AddFieldDef("Id", dtInteger, 0);
    defs.AddFieldDef("Qty", dtInteger, 0);
    defs.AddFieldDef("Price", dtFloat, 0);
    defs.AddFieldDef("Discount", dtFloat, 0);
    defs.AddFieldDef("Tax", dtFloat, 0);
    t.SetConnectorName("Memory");
    t.SetDatabaseName("Memory");
    t.CreateTable("BenchRows", defs, 1);
    t.Open();
    std::mt19937 random(42);
    std::uniform_int_distribution<int> qty(1, 50);
    std::uniform_real_distribution<double> amount(0.5, 500);
    TDbField &id = t.FieldByName("Id"), &q = t.FieldByName("Qty"), &price = t.FieldByName("Price"),
             &discount = t.FieldByName("Discount"), &tax = t.FieldByName("Tax");
    for (int i = 0; i < kRows; ++i) {
      t.AppendRecord();
      id.SetAsInteger(i);
      q.SetAsInteger(qty(random));
      price.SetAsFloat(amount(random));
      discount.SetAsFloat(amount(random) / 10);
      tax.SetAsFloat(amount(random) / 5);
    }
    t.PostRecord();
  }

  fs::path folder_;
  TEnvironment env_;
  std::unique_ptr<TRealTable> table_;
};

TBenchRows& Rows() {
  static TBenchRows rows;
  return rows;
}

void BM_RowWalkOnly(benchmark::State& state) {
  TRealTable& t = Rows().Table();
  std::int64_t count = 0;
  for (auto _ : state) {
    for (t.First(); !t.GetEOF(); t.Next()) ++count;
    benchmark::DoNotOptimize(count);
  }
  if (count != static_cast<std::int64_t>(state.iterations()) * kRows)
    state.SkipWithError("rows missing");
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RowWalkOnly)->Unit(benchmark::kMillisecond);

void BM_TenTermFormulaPerRow(benchmark::State& state) {
  TRealTable& t = Rows().Table();
  TDatasetDataObjects fields(t);
  TCustomFormula formula;
  formula.Fields = &fields;
  formula.SetText(
      "Qty * Price - Discount + Qty / 4 + Price * 1.5 - Tax + Round(Price, 1) * 2 + "
      "Abs(Discount - Tax) - Tax / 3 + Max(Qty, 10)");
  long double total = 0;
  std::int64_t count = 0;
  for (auto _ : state) {
    for (t.First(); !t.GetEOF(); t.Next(), ++count) total += formula.AsFloat();
    benchmark::DoNotOptimize(total);
  }
  state.counters["evaluations/s"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TenTermFormulaPerRow)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qy

BENCHMARK_MAIN();
