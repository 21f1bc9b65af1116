// The pick list's own duplicate removal for a connector without DISTINCT:
// 1,000,000 values read, 10,000 distinct ones each met in several cases, in
// a random order. Reports the time per run and the process's peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <random>
#include <string>
#include <vector>

#include "datatools/restriction_rules.h"

namespace {

std::vector<std::string> Rows() {
  std::mt19937 random(42);
  std::uniform_int_distribution<int> value(0, 9999);
  std::vector<std::string> rows;
  rows.reserve(1000000);
  for (int i = 0; i < 1000000; ++i) {
    std::string text = "Ville " + std::to_string(value(random));
    if (random() % 2) text[0] = 'v';
    rows.push_back(std::move(text));
  }
  return rows;
}

void BM_EmulatedDistinct(benchmark::State& state) {
  const std::vector<std::string> rows = Rows();
  std::size_t count = 0;
  for (auto _ : state) {
    qy::TPickValues values(true);
    for (const std::string& row : rows) values.Add(row);
    count = values.Values().size();
    benchmark::DoNotOptimize(count);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["values"] = double(count);
  state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
  state.SetItemsProcessed(state.iterations() * std::int64_t(rows.size()));
}
BENCHMARK(BM_EmulatedDistinct)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
