// Generated orders for the data-engine benchmarks: a CSV of random orders
// (the same rows for a given seed) and the text database describing it; and
// the one DuckDB the benchmarks compare with.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace qy::testing {

// 1,000,000; LUMI_BENCH_ROWS sets another count (a profile on fewer rows).
inline int BenchRows() {
  const char* rows = std::getenv("LUMI_BENCH_ROWS");
  return rows && std::atoi(rows) > 0 ? std::atoi(rows) : 1000000;
}

inline void WriteBenchOrders(const std::filesystem::path& folder, int orders,
                             std::uint32_t customers, std::uint32_t seed) {
  std::filesystem::create_directories(folder);
  std::uint32_t state = seed;
  auto rand = [&](std::uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % n;
  };
  std::ofstream o(folder / "orders.csv", std::ios::binary);
  o << "Id,CustomerId,Amount,Qty,OrderDate\n";
  char line[96];
  for (int i = 1; i <= orders; ++i) {
    const int n = std::snprintf(line, sizeof line, "%d,%u,%u.%02u,%u,%02u/%02u/2024\n", i,
                                1 + rand(customers), rand(1000), rand(100), rand(10), 1 + rand(28),
                                1 + rand(12));
    o.write(line, n);
  }
  std::ofstream(folder / "Bench.cvn", std::ios::binary)
      << "[*Database]\nFileExtension=.csv\nFieldSeparator=,\nDecimalSeparator=.\nDateFormat=dd/mm/"
         "yyyy\nHasHeader=1\n"
         "[orders]\nId=Integer\nCustomerId=Integer\nAmount=Float\nQty=Integer\nOrderDate="
         "DateTime\n";
}

// The one DuckDB every run compares with: its node package at this version.
inline constexpr const char* kDuckDbVersion = "1.5.6-r.1";

// DuckDB's node package in a private folder beside the build (one folder a
// version, shared by the engine benchmarks), installed by npm on first use;
// false when it cannot be had (no network, no npm).
inline bool DuckDbReady(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  if (fs::exists(dir / "node_modules" / "@duckdb" / "node-api")) return true;
  fs::create_directories(dir);
  const std::string cmd = "cd '" + dir.string() +
                          "' && npm install --silent --no-audit --no-fund --prefix . "
                          "@duckdb/node-api@" +
                          kDuckDbVersion + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0 && fs::exists(dir / "node_modules" / "@duckdb" / "node-api");
}

}  // namespace qy::testing
