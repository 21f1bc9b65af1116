// Grouped loading of 1,000,000 generated orders into 2,000 customers x 12
// monthly cross-tab columns: the engine's statement run by the text-file
// connector through the host and grouped in the memory table, against
// sqlite3 importing the same CSV file and running the equivalent GROUP BY,
// and, when npm can install it into a private folder, DuckDB on one thread
// running it over the CSV file, in the same run. Every cell is compared with
// sqlite3's and DuckDB's groups; reports the times, rows per second and the
// peak memories.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

#include "dataengine/engine/memory/grouped_table.h"
#include "dataengine/tests/bench_orders.h"
#include "dataengine/tests/engine_test_kit.h"
#include "env/data_cursor.h"
#include "env/environment.h"
#include "lib/config.h"
#include "lib/dates.h"
#include "lib/messages.h"
#include "lib/periods.h"
#include "lib/run_context.h"

namespace fs = std::filesystem;

namespace {

using qy::testing::DuckDbReady;
using qy::testing::kDuckDbVersion;

const int kBenchOrders = qy::testing::BenchRows();
constexpr int kBenchCustomers = 2000;

void GenerateOrders(const fs::path& folder) {
  qy::testing::WriteBenchOrders(folder, kBenchOrders, kBenchCustomers, 12345);
}

// The summed amount of each (customer, month) that received orders, in
// cents; a cell without orders is not listed.
using TCells = std::map<std::pair<std::int64_t, int>, std::int64_t>;

struct TGroupedCells {
  TCells filled;
};

std::int64_t Cents(long double amount) { return std::llround(double(amount) * 100); }

// The month columns of the cross-tab table, read back into cells: a cell
// holding 0 received no order (or only orders of 0.00, which sqlite3 lists
// with a sum of 0: kept apart by CheckCells).
TGroupedCells ReadCells(const qy::TMemoryTable& table) {
  TGroupedCells cells;
  for (std::int64_t p = 0; p < table.RecordCount(); ++p) {
    const qy::TDataRecord& r = *table.GetRecords(p);
    const std::int64_t customer = r.GetValueAsInteger(0);
    for (int i = 0; i < r.Count(); ++i) {
      const std::int32_t column = table.FieldColumns[std::size_t(i)];
      if (column < 0) continue;
      int year = 0, month = 0, day = 0;
      qy::DecodeDate(qy::PeriodToDate(table.CrossTabIndex->KeysAtPos(column)->GetValueAsInteger(0),
                                      qy::prMonth),
                     year, month, day);
      const std::int64_t cents = r.HasValue(i) ? Cents(r.GetValueAsFloat(i)) : 0;
      if (cents != 0) cells.filled[{customer, month}] = cents;
    }
  }
  return cells;
}

// Every cell sqlite3 lists holds its sum; every other cell is empty.
bool CheckCells(const TGroupedCells& ours, const TCells& theirs, std::string& why) {
  std::int64_t zeroSums = 0;
  for (const auto& [key, cents] : theirs) {
    const auto at = ours.filled.find(key);
    const std::int64_t mine = at == ours.filled.end() ? 0 : at->second;
    if (mine != cents) {
      why = "customer " + std::to_string(key.first) + ", month " + std::to_string(key.second) +
            ": " + std::to_string(mine) + " cents against sqlite3's " + std::to_string(cents);
      return false;
    }
    if (cents == 0) ++zeroSums;
  }
  if (std::int64_t(ours.filled.size()) + zeroSums != std::int64_t(theirs.size())) {
    why = std::to_string(ours.filled.size()) + " filled cells against sqlite3's " +
          std::to_string(theirs.size()) + " groups";
    return false;
  }
  return true;
}

// The time spent grouping once the connector's rows are ready.
TGroupedCells RunGrouped(const fs::path& folder, double& groupingSeconds) {
  using namespace qy;
  FreeConfiguration();
  ProcessSetup().MainConfig = std::make_unique<TConfig>((folder / "Lumidesk.ini").string());
  TEnvironment env;
  env.SetPath(LUMI_SUITE_DIR);
  ProcessSetup().Env = &env;
  env.Connectors.Add("TextFile");
  TGroupedCells cells;
  {
    testing::KitHost host;
    testing::FillShopDatabase(host.database);
    TDataEngine engine(host);
    engine.Database = &host.database;
    engine.SetDataSourceType(dsTables);
    TGDataset* orders = engine.AddGDataset(host.database.FindDataset("Orders"), nullptr);
    orders->Select();
    TGField* customer = orders->FindGField("CustomerId");
    customer->Select();
    TGField* date = orders->FindGField("OrderDate");
    date->Select();
    TGField* amount = orders->FindGField("Amount");
    amount->Select();
    amount->SetSummarized(true);
    engine.Key(0).SetPrimaryGField(customer);
    engine.Key(1).SetPrimaryGField(date);
    engine.Key(1).SetPeriodicity(prMonth);
    engine.Key(1).SetCrosstabMode(crStandard);
    TRealDataset primary;
    primary.SetConnectorName("TextFile");
    primary.RegisterDatabase("Bench", folder.string(), "", "", false);
    primary.DoLogin("TextFile", "Bench", nullptr);
    host.capabilities = primary.MainCursor().DriverCapabilities;
    std::string sql;
    engine.MakeSqlQuery(sql);
    primary.SetSqlText(sql);
    primary.Open();
    const auto start = std::chrono::steady_clock::now();
    auto table = CreateGroupedMemTable(engine, primary);
    table->LoadSummarizedData();
    groupingSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cells = ReadCells(*table);
    table.reset();
    primary.Close();
  }
  env.Connectors.Clear();
  ProcessSetup().Env = nullptr;
  FreeConfiguration();
  return cells;
}

// sqlite3's groups: customer|month|sum, one line each.
TCells RunSqliteGroupBy(const fs::path& folder) {
  const fs::path script = folder / "bench.sql";
  std::ofstream(script)
      << "CREATE TABLE orders(Id INTEGER, CustomerId INTEGER, Amount REAL, Qty INTEGER, OrderDate "
         "TEXT);\n"
         ".mode csv\n.import --skip 1 "
      << (folder / "orders.csv").string()
      << " orders\n.mode list\n"
         "SELECT CustomerId, substr(OrderDate,4,2), SUM(Amount) FROM orders GROUP BY 1, 2;\n";
  FILE* p = ::popen(("sqlite3 :memory: < " + script.string()).c_str(), "r");
  TCells groups;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    long long customer = 0;
    int month = 0;
    double sum = 0;
    if (std::sscanf(line, "%lld|%d|%lf", &customer, &month, &sum) == 3)
      groups[{customer, month}] = Cents(sum);
  }
  ::pclose(p);
  return groups;
}

// DuckDB's groups (customer, month, sum in cents) of the same GROUP BY over
// the CSV file read directly (a view over read_csv); `inProcess` gets the
// seconds from the view's creation to the rows read, timed inside its
// process as ours is inside ours, `peakMiB` the whole node process's peak.
TCells RunDuckDbGroupBy(const fs::path& dir, const fs::path& folder, double& inProcess,
                        double& peakMiB) {
  const fs::path script = dir / "grouped.mjs";
  std::ofstream(script) << "import { DuckDBInstance } from '@duckdb/node-api';\n"
                           "const db = await DuckDBInstance.create(':memory:', { threads: '1' });\n"
                           "const c = await db.connect();\n"
                           "const t0 = performance.now();\n"
                           "await c.run(\"CREATE VIEW orders AS SELECT * FROM read_csv('"
                        << (folder / "orders.csv").string()
                        << "', header = true, columns = {'Id': 'INTEGER', 'CustomerId': 'INTEGER', "
                           "'Amount': 'DOUBLE', 'Qty': 'INTEGER', 'OrderDate': 'VARCHAR'})\");\n"
                           "const r = await c.runAndReadAll(\"SELECT CustomerId, "
                           "substr(OrderDate, 4, 2), SUM(Amount) FROM orders GROUP BY 1, 2\");\n"
                           "const rows = r.getRows();\n"
                           "const seconds = (performance.now() - t0) / 1000;\n"
                           "console.log(rows.map((x) => x.map(String).join('|')).join('\\n'));\n"
                           "console.log('time ' + seconds);\n";
  const fs::path peakFile = folder / "duckdb_peak";
  const std::string command = "cd '" + dir.string() + "' && node grouped.mjs";
  FILE* p = ::popen(
      fs::exists("/usr/bin/time")
          ? ("/usr/bin/time -f %M -o '" + peakFile.string() + "' sh -c \"" + command + "\"").c_str()
          : command.c_str(),
      "r");
  TCells groups;
  char line[512];
  inProcess = 0;
  while (p && std::fgets(line, sizeof line, p)) {
    long long customer = 0;
    int month = 0;
    double sum = 0;
    if (std::strncmp(line, "time ", 5) == 0) inProcess = std::atof(line + 5);
    else if (std::sscanf(line, "%lld|%d|%lf", &customer, &month, &sum) == 3)
      groups[{customer, month}] = Cents(sum);
  }
  if (p) ::pclose(p);
  std::ifstream in(peakFile);
  double kib = 0;
  peakMiB = in >> kib ? kib / 1024.0 : 0;
  return groups;
}

// User and system time of this process or of its ended children: on a
// machine other jobs load, a steadier comparison than the wall clock.
double CpuSeconds(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_GroupedLoadingCrossTab(benchmark::State& state) {
  qy::CurrentRun().qyMuteMode = true;
  const fs::path folder =
      fs::temp_directory_path() / ("lumi_grouped_bench_" + std::to_string(::getpid()));
  GenerateOrders(folder);
  double ours = 0, theirs = 0, grouping = 0, oursCpu = 0, theirsCpu = 0;
  TGroupedCells ourCells;
  TCells theirCells;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    const double c0 = CpuSeconds(RUSAGE_SELF);
    ourCells = RunGrouped(folder, grouping);
    oursCpu += CpuSeconds(RUSAGE_SELF) - c0;
    auto t1 = std::chrono::steady_clock::now();
    const double c1 = CpuSeconds(RUSAGE_CHILDREN);
    theirCells = RunSqliteGroupBy(folder);
    theirsCpu += CpuSeconds(RUSAGE_CHILDREN) - c1;
    auto t2 = std::chrono::steady_clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    theirs += std::chrono::duration<double>(t2 - t1).count();
  }
  const fs::path duckDir =
      fs::path(LUMI_BENCH_TOOLS_DIR) / (std::string("duckdb-") + kDuckDbVersion);
  const bool withDuck = DuckDbReady(duckDir);
  double duck = 0, duckPeak = 0;
  TCells duckCells;
  if (withDuck) duckCells = RunDuckDbGroupBy(duckDir, folder, duck, duckPeak);
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const double peak = double(usage.ru_maxrss) * 1024;
  fs::remove_all(folder);
  std::string why;
  if (!CheckCells(ourCells, theirCells, why)) {
    std::printf("the grouped table differs from sqlite3's GROUP BY: %s\n", why.c_str());
    state.SkipWithError("the grouped table differs from sqlite3's GROUP BY");
  }
  if (withDuck && !CheckCells(ourCells, duckCells, why)) {
    std::printf("the grouped table differs from DuckDB's GROUP BY: %s\n", why.c_str());
    state.SkipWithError("the grouped table differs from DuckDB's GROUP BY");
  }
  const double n = double(state.iterations());
  state.counters["ours_s"] = ours / n;
  state.counters["sqlite3_s"] = theirs / n;
  state.counters["speed_ratio"] = theirs / ours;  // above 1: faster than sqlite3
  state.counters["grouping_s"] = grouping / n;
  state.counters["rows_per_s"] = kBenchOrders / (ours / n);
  state.counters["peak_MiB"] = peak / 1048576.0;
  state.counters["ours_cpu_s"] = oursCpu / n;
  state.counters["sqlite3_cpu_s"] = theirsCpu / n;
  std::printf("grouping in the memory table (two passes over the rows) %.3f s; ", grouping / n);
  std::printf(
      "ours %.3f s (%.0f rows/s), sqlite3 import + GROUP BY %.3f s: sqlite3 time / ours = %.2f; "
      "peak memory %.1f MiB; %lld filled cells, as sqlite3's groups\n",
      ours / n, kBenchOrders / (ours / n), theirs / n, theirs / ours, peak / 1048576.0,
      static_cast<long long>(ourCells.filled.size()));
  std::printf("processor time: ours %.3f s, sqlite3 %.3f s: sqlite3 / ours = %.2f\n", oursCpu / n,
              theirsCpu / n, theirsCpu / oursCpu);
  if (withDuck) {
    state.counters["duckdb_s"] = duck;
    std::printf(
        "DuckDB %s, one thread, the GROUP BY over read_csv timed in its process %.3f s, peak "
        "%.1f MiB; ours / DuckDB = %.2f\n",
        kDuckDbVersion, duck, duckPeak, ours / n / duck);
  } else {
    std::printf("DuckDB: not compared (npm could not install @duckdb/node-api into %s)\n",
                duckDir.c_str());
  }
}
BENCHMARK(BM_GroupedLoadingCrossTab)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
