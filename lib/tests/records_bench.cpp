// Sorting and searching the typed-record index on a million records.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "lib/records.h"

namespace qy {
namespace {

constexpr int kRecords = 1000000;

// Owns the records through pointers, so their addresses hold while the vector grows. Indexes built
// without copied values point into these records, so the table must outlive them.
struct Table {
  TQyFieldDefs defs;
  std::vector<std::unique_ptr<TDataRecord>> records;

  explicit Table(int count) {
    defs.AddFieldDef("Name", dtString, 0);
    defs.AddFieldDef("Amount", dtFloat, 0);
    // A fixed seed gives the same table on every run. With 50000 possible names, about 20 records
    // share each one, so the second key often decides the order.
    std::mt19937 rng(1);
    const TFormatSettings& fs = InternalFormat();
    for (int i = 0; i < count; ++i) {
      auto r = std::make_unique<TDataRecord>(defs, true);
      r->SetValueAsLongString(0, "customer " + std::to_string(rng() % 50000));
      // Amounts run from 0 to 999.99 in hundredths: 12345 becomes 123.45.
      r->SetValueAsFloat(1, rng() % 100000 / 100.0L, fs);
      r->RecNo = i;
      records.push_back(std::move(r));
    }
  }
};

const Table& Million() {
  // Built on the first call, which each benchmark makes before its timed loop.
  static const Table table(kRecords);
  return table;
}

// Must run before the first AddRecord, since an index that holds records refuses new keys. Names
// ascend, and equal names are ordered by descending amount.
void AddKeys(TDataIndex& index) {
  index.AddKeyDef("Name", 1);
  index.AddKeyDef("Amount", -1);
}

// The million records sorted once for the look-up benchmarks.
TDataIndex& SortedMillion() {
  static TDataIndex* index = [] {
    auto* i = new TDataIndex(Million().defs, false, false);
    AddKeys(*i);
    for (const auto& r : Million().records) i->AddRecord(*r);
    // The index was created unsorted, so the look-ups depend on this call.
    i->Sort();
    return i;
  }();
  return *index;
}

void BM_IndexAppendAndSort(benchmark::State& state) {
  const Table& t = Million();
  for (auto _ : state) {
    // A fresh index per iteration, so its construction and release are timed too.
    TDataIndex index(t.defs, false, false);
    AddKeys(index);
    for (const auto& r : t.records) index.AddRecord(*r);
    index.Sort();
    benchmark::DoNotOptimize(index.KeysAtPos(0));
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_IndexAppendAndSort)->Unit(benchmark::kMillisecond);

void BM_IndexSortedInsert(benchmark::State& state) {
  const Table& t = Million();
  // Comes from Arg below and must not exceed kRecords, as the records are indexed unchecked.
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    TDataIndex index(t.defs, true, true);
    AddKeys(index);
    for (int i = 0; i < count; ++i) index.AddRecord(*t.records[i]);
    benchmark::DoNotOptimize(index.KeysAtPos(0));
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_IndexSortedInsert)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_IndexFindKeys(benchmark::State& state) {
  const Table& t = Million();
  TDataIndex& index = SortedMillion();
  auto key = index.NewKeyRecord();
  std::mt19937 rng(2);
  std::int64_t found = 0;
  for (auto _ : state) {
    // Probes are existing records, so "found" should match the iteration count.
    const TDataRecord& probe = *t.records[rng() % kRecords];
    key->SetValueAsLongString(0, probe.GetValueAsLongString(0));
    key->SetValueAsFloat(1, probe.GetValueAsFloat(1), InternalFormat());
    found += index.FindKeys(*key);
  }
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_IndexFindKeys);

void BM_IndexFindBest(benchmark::State& state) {
  TDataIndex& index = SortedMillion();
  auto key = index.NewKeyRecord();
  std::mt19937 rng(3);
  for (auto _ : state) {
    // Names 50000 to 59999 do not occur in the table, so about one probe in six has no equal name
    // and must settle on a neighbouring position.
    key->SetValueAsLongString(0, "customer " + std::to_string(rng() % 60000));
    key->SetValueAsFloat(1, 500, InternalFormat());
    index.FindBest(*key);
    benchmark::DoNotOptimize(index.Position);
  }
}
BENCHMARK(BM_IndexFindBest);

}  // namespace
}  // namespace qy

BENCHMARK_MAIN();
