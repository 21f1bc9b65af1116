// Grouped loading of 1,000,000 generated orders into 2,000 customers x 12
// monthly cross-tab columns: the engine's statement run by the text-file
// connector through the host and grouped in the memory table, against
// sqlite3 importing the same CSV file and running the equivalent GROUP BY,
// in the same run. Reports both times, rows per second and our peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "dataengine/tests/bench_orders.h"
#include "dataengine/engine/grouped_table.h"
#include "dataengine/tests/engine_test_kit.h"
#include "env/data_cursor.h"
#include "env/environment.h"
#include "lib/config.h"
#include "lib/messages.h"
#include "lib/run_context.h"

namespace fs = std::filesystem;

namespace {

const int kBenchOrders = qy::testing::BenchRows();
constexpr int kBenchCustomers = 2000;

void GenerateOrders(const fs::path& folder) { qy::testing::WriteBenchOrders(folder, kBenchOrders, kBenchCustomers, 12345); }

// The time spent grouping once the connector's rows are ready.
std::int64_t RunGrouped(const fs::path& folder, double& groupingSeconds) {
  using namespace qy;
  FreeConfiguration();
  ProcessSetup().MainConfig = std::make_unique<TConfig>((folder / "Lumidesk.ini").string());
  TEnvironment env;
  env.SetPath(LUMI_SUITE_DIR);
  ProcessSetup().Env = &env;
  env.Connectors.Add("TextFile");
  std::int64_t records = 0;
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
    groupingSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    records = table->RecordCount() * (table->CrossTabIndex ? table->CrossTabIndex->Count() : 1);
    table.reset();
    primary.Close();
  }
  env.Connectors.Clear();
  ProcessSetup().Env = nullptr;
  FreeConfiguration();
  return records;
}

std::int64_t RunSqliteGroupBy(const fs::path& folder) {
  const fs::path script = folder / "bench.sql";
  std::ofstream(script) << "CREATE TABLE orders(Id INTEGER, CustomerId INTEGER, Amount REAL, Qty INTEGER, OrderDate TEXT);\n"
                           ".mode csv\n.import --skip 1 "
                        << (folder / "orders.csv").string()
                        << " orders\n.mode list\n"
                           "SELECT CustomerId, substr(OrderDate,4,2), SUM(Amount) FROM orders GROUP BY 1, 2;\n";
  FILE* p = ::popen(("sqlite3 :memory: < " + script.string()).c_str(), "r");
  std::int64_t rows = 0;
  char line[512];
  while (std::fgets(line, sizeof line, p)) ++rows;
  ::pclose(p);
  return rows;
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
  const fs::path folder = fs::temp_directory_path() / ("lumi_grouped_bench_" + std::to_string(::getpid()));
  GenerateOrders(folder);
  double ours = 0, theirs = 0, grouping = 0, oursCpu = 0, theirsCpu = 0;
  std::int64_t ourCells = 0, theirCells = 0;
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
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const double peak = double(usage.ru_maxrss) * 1024;
  fs::remove_all(folder);
  if (ourCells != theirCells) state.SkipWithError("the two runs gave different numbers of cells");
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
  std::printf("ours %.3f s (%.0f rows/s), sqlite3 import + GROUP BY %.3f s: sqlite3 time / ours = %.2f; "
              "peak memory %.1f MiB; %lld cells\n",
              ours / n, kBenchOrders / (ours / n), theirs / n, theirs / ours, peak / 1048576.0,
              static_cast<long long>(ourCells));
  std::printf("processor time: ours %.3f s, sqlite3 %.3f s: sqlite3 / ours = %.2f\n", oursCpu / n, theirsCpu / n,
              theirsCpu / oursCpu);
}
BENCHMARK(BM_GroupedLoadingCrossTab)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
