// Evaluation speed: a formula of ten terms over the rows of a memory
// dataset, one evaluation per row ("./suite.sh bench").
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "env/formula/custom_formula.h"
#include "lib/strings.h"

namespace qy {
namespace {

constexpr int kRows = 1000000;

// Rows held in typed columns; the fields read the current row.
class TMemoryRows : public TDataObjectSource {
 public:
  TMemoryRows() {
    std::mt19937 random(42);
    std::uniform_int_distribution<int> qty(1, 50);
    std::uniform_real_distribution<double> amount(0.5, 500);
    for (int i = 0; i < kRows; ++i) {
      qty_.push_back(qty(random));
      price_.push_back(amount(random));
      discount_.push_back(amount(random) / 10);
      tax_.push_back(amount(random) / 5);
    }
  }
  int Row = 0;
  TDataObject* FindDataObject(const std::string& name, TDataType& type, std::string& realName) override {
    for (auto& field : fields_)
      if (SameTextAscii(field.Name(), name)) {
        type = field.DataType();
        realName = field.Name();
        return &field;
      }
    return nullptr;
  }

 private:
  class TColumn : public TDataObject {
   public:
    TColumn(const TMemoryRows& rows, std::string name, int column)
        : rows_(rows), name_(std::move(name)), column_(column) {}
    TDataType DataType() const override { return column_ == 0 ? dtInteger : dtFloat; }
    TValue Value() const override {
      switch (column_) {
        case 0: return TValue::Integer(rows_.qty_[rows_.Row]);
        case 1: return TValue::Float(rows_.price_[rows_.Row]);
        case 2: return TValue::Float(rows_.discount_[rows_.Row]);
        default: return TValue::Float(rows_.tax_[rows_.Row]);
      }
    }
    std::string Name() const override { return name_; }

   private:
    const TMemoryRows& rows_;
    std::string name_;
    int column_;
  };

  std::vector<std::int32_t> qty_;
  std::vector<double> price_, discount_, tax_;
  std::vector<TColumn> fields_{{*this, "Qty", 0}, {*this, "Price", 1}, {*this, "Discount", 2}, {*this, "Tax", 3}};
};

void BM_TenTermFormulaPerRow(benchmark::State& state) {
  static TMemoryRows rows;
  TCustomFormula formula;
  formula.Fields = &rows;
  formula.SetText(
      "Qty * Price - Discount + Qty / 4 + Price * 1.5 - Tax + Round(Price, 1) * 2 + "
      "Abs(Discount - Tax) - Tax / 3 + Max(Qty, 10)");
  long double total = 0;
  for (auto _ : state) {
    for (rows.Row = 0; rows.Row < kRows; ++rows.Row) total += formula.AsFloat();
    benchmark::DoNotOptimize(total);
  }
  state.counters["evaluations/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kRows, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TenTermFormulaPerRow)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qy

BENCHMARK_MAIN();
