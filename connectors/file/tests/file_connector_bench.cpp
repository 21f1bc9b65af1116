// Join + filter + group + order over a generated 1,000,000-row orders file
// and a 10,000-row customers file: the text-file connector library loaded by
// the host against sqlite3 importing the same CSV files, in the same run.
// Reports both times, their ratio, our peak memory and the size of the files.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "env/data_connector.h"
#include "env/data_cursor.h"
#include "env/environment.h"
#include "lib/config.h"
#include "lib/messages.h"
#include "lib/run_context.h"

namespace fs = std::filesystem;

namespace {

constexpr int kOrders = 1000000;
constexpr int kCustomers = 10000;

const char* const kOurs =
    "SELECT customers.City, COUNT(orders.Id) AS N, SUM(orders.Amount) AS Total, MAX(orders.Qty) AS Most "
    "FROM orders, customers WHERE orders.Customer = customers.Id AND orders.Qty >= 3 AND customers.Score < 8 "
    "GROUP BY customers.City ORDER BY customers.City DESC";
const char* const kSqlite =
    "SELECT customers.City, COUNT(orders.Id), SUM(orders.Amount), MAX(orders.Qty) "
    "FROM orders, customers WHERE orders.Customer = customers.Id AND orders.Qty >= 3 AND customers.Score < 8 "
    "GROUP BY customers.City ORDER BY customers.City DESC";

std::uintmax_t Generate(const fs::path& folder) {
  fs::create_directories(folder);
  std::uint32_t state = 12345;
  auto rand = [&](std::uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % n;
  };
  {
    std::ofstream c(folder / "customers.csv", std::ios::binary);
    c << "Id,Name,City,Score\n";
    for (int i = 1; i <= kCustomers; ++i)
      c << i << ",Client " << i << ",Ville" << rand(200) << "," << rand(10) << "\n";
  }
  {
    std::ofstream o(folder / "orders.csv", std::ios::binary);
    o << "Id,Customer,Amount,Qty\n";
    char line[96];
    for (int i = 1; i <= kOrders; ++i) {
      const int n = std::snprintf(line, sizeof line, "%d,%u,%u.%02u,%u\n", i, 1 + rand(kCustomers), rand(1000),
                                  rand(100), rand(10));
      o.write(line, n);
    }
  }
  std::ofstream(folder / "Bench.cvn", std::ios::binary)
      << "[*Database]\nFileExtension=.csv\nFieldSeparator=,\nDecimalSeparator=.\nHasHeader=1\n"
         "[customers]\nId=Integer\nName=String\nCity=String\nScore=Integer\n"
         "[orders]\nId=Integer\nCustomer=Integer\nAmount=Float\nQty=Integer\n";
  return fs::file_size(folder / "customers.csv") + fs::file_size(folder / "orders.csv");
}

int RunOurs(const fs::path& folder) {
  using namespace qy;
  FreeConfiguration();
  ProcessSetup().MainConfig = std::make_unique<TConfig>((folder / "Lumidesk.ini").string());
  TEnvironment env;
  env.SetPath(LUMI_SUITE_DIR);
  ProcessSetup().Env = &env;
  env.Connectors.Add("TextFile");
  int rows = 0;
  {
    TDataCursor cursor;
    cursor.SetConnectorName("TextFile");
    cursor.RegisterDatabase("Bench", folder.string(), "", "", false);
    cursor.SetSqlText(kOurs);
    cursor.Open();
    for (cursor.First(); !cursor.Eof(); cursor.Next()) ++rows;
    cursor.Close();
  }
  env.Connectors.Clear();
  ProcessSetup().Env = nullptr;
  FreeConfiguration();
  return rows;
}

int RunSqlite(const fs::path& folder) {
  const fs::path script = folder / "bench.sql";
  std::ofstream(script) << "CREATE TABLE customers(Id INTEGER, Name TEXT, City TEXT, Score INTEGER);\n"
                           "CREATE TABLE orders(Id INTEGER, Customer INTEGER, Amount REAL, Qty INTEGER);\n"
                           ".mode csv\n.import --skip 1 "
                        << (folder / "customers.csv").string() << " customers\n.import --skip 1 "
                        << (folder / "orders.csv").string() << " orders\n.mode list\n"
                        << kSqlite << ";\n";
  FILE* p = ::popen(("sqlite3 :memory: < " + script.string()).c_str(), "r");
  int rows = 0;
  char line[512];
  while (std::fgets(line, sizeof line, p)) ++rows;
  ::pclose(p);
  return rows;
}

void BM_JoinFilterGroupOrder(benchmark::State& state) {
  qy::CurrentRun().qyMuteMode = true;
  const fs::path folder = fs::temp_directory_path() / ("lumi_file_bench_" + std::to_string(::getpid()));
  const double csvBytes = double(Generate(folder));
  double ours = 0, theirs = 0;
  int ourRows = 0, theirRows = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    ourRows = RunOurs(folder);
    auto t1 = std::chrono::steady_clock::now();
    theirRows = RunSqlite(folder);
    auto t2 = std::chrono::steady_clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    theirs += std::chrono::duration<double>(t2 - t1).count();
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const double peak = double(usage.ru_maxrss) * 1024;
  fs::remove_all(folder);
  if (ourRows != theirRows) state.SkipWithError("the two runs gave different row counts");
  const double n = double(state.iterations());
  state.counters["ours_s"] = ours / n;
  state.counters["sqlite3_s"] = theirs / n;
  state.counters["speed_ratio"] = theirs / ours;  // above 1: faster than sqlite3
  state.counters["peak_MB"] = peak / 1e6;
  state.counters["csv_MB"] = csvBytes / 1e6;
  state.counters["peak_per_csv"] = peak / csvBytes;
  std::printf("ours %.3f s, sqlite3 %.3f s: sqlite3 time / ours = %.2f; our peak memory %.1f MB = %.2f x the CSV "
              "files (%.1f MB)\n",
              ours / n, theirs / n, theirs / ours, peak / 1e6, peak / csvBytes, csvBytes / 1e6);
}
BENCHMARK(BM_JoinFilterGroupOrder)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
