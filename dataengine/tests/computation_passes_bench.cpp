// A report over 1,000,000 generated orders grouped on two levels (2,000
// customers x 12 months, grouped in memory), with a count of the orders of
// each group, the share of each group in
// the grand total and its rank after sorting on the amount descending, end
// to end from the CSV file: the engine's statement run by the text-file
// connector, the grouping and the computation passes. Beside it, in the same
// run, sqlite3 importing the same file and computing the same table with
// window functions, and, when npm can install it into a private folder,
// DuckDB on one thread. Prints the times and the peak memory of each.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "dataengine/engine/memory/memory_table.h"
#include "dataengine/engine/open/engine_progress.h"
#include "dataengine/engine/passes/computation_passes.h"
#include "dataengine/tests/bench_orders.h"
#include "dataengine/tests/engine_test_kit.h"
#include "env/data_cursor.h"
#include "env/environment.h"
#include "lib/config.h"
#include "lib/run_context.h"

namespace fs = std::filesystem;

namespace {

using qy::testing::DuckDbReady;
using qy::testing::kDuckDbVersion;

const int kPassOrders = qy::testing::BenchRows();
constexpr int kPassCustomers = 2000;

void GeneratePassOrders(const fs::path& folder) {
  qy::testing::WriteBenchOrders(folder, kPassOrders, kPassCustomers, 4321);
}

// The kit's dictionary, with the benchmark's dataset as the engine's primary
// dataset.
class TBenchPrimary : public qy::testing::KitPrimaryDataset {
 public:
  TBenchPrimary(qy::TCapabilityList* capabilities, qy::TRealDataset* real)
      : KitPrimaryDataset(capabilities), real_(real) {}
  qy::TRealDataset* Real() override { return real_; }

 private:
  qy::TRealDataset* real_;
};

class TBenchHost : public qy::testing::KitHost {
 public:
  explicit TBenchHost(qy::TRealDataset* real) : real_(real) {}
  std::unique_ptr<qy::TEnginePrimaryDataset> NewPrimaryDataset() override {
    return std::make_unique<TBenchPrimary>(&capabilities, real_);
  }

 private:
  qy::TRealDataset* real_;
};

// The first row of a result: group amount, share and rank.
struct TTopRow {
  std::int64_t rows = 0;
  double amount = 0, share = 0, rank = 0;
  // Ours: the connector running the statement, then the grouping and passes.
  double connectorSeconds = 0, passesSeconds = 0;
};

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

TTopRow RunReport(const fs::path& folder) {
  using namespace qy;
  FreeConfiguration();
  ProcessSetup().MainConfig = std::make_unique<TConfig>((folder / "Lumidesk.ini").string());
  TEnvironment env;
  env.SetPath(LUMI_SUITE_DIR);
  ProcessSetup().Env = &env;
  env.Connectors.Add("TextFile");
  TTopRow top;
  {
    TRealDataset primary;
    TBenchHost host(&primary);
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
    amount->SetSummarized(true);
    amount->Totalized = true;
    engine.Key(0).SetPrimaryGField(customer);
    engine.Key(1).SetPrimaryGField(date);
    engine.Key(1).SetPeriodicity(prMonth);
    // The count makes the connector send the rows as they are: the grouping
    // is the memory table's.
    engine.AddCountGField(kAppend);
    TGField* share = engine.AddShareGField(amount, kAppend);
    TGField* rank = engine.AddRankGField(kAppend);
    amount->SortDescending = true;
    engine.SetSortGFields(0, amount);
    primary.SetConnectorName("TextFile");
    primary.RegisterDatabase("Bench", folder.string(), "", "", false);
    primary.DoLogin("TextFile", "Bench", nullptr);
    host.capabilities = primary.MainCursor().DriverCapabilities;
    std::string sql;
    engine.MakeSqlQuery(sql);
    engine.MakeSort(true, engine.LastSort);
    primary.SetSqlText(sql);
    auto start = std::chrono::steady_clock::now();
    primary.Open();
    top.connectorSeconds = Seconds(start);
    engine.DataAccessMode = daDirect;
    start = std::chrono::steady_clock::now();
    {
      TEngineProgress progress(engine);
      RunComputationPasses(engine, true);
    }
    top.passesSeconds = Seconds(start);
    const TMemoryTable* table = engine.MemTable();
    top.rows = table->RecordCount();
    const TDataRecord& first = *table->GetRecords(0);
    top.amount = double(first.GetValueAsFloat(amount->MemFieldIndex));
    top.share = double(first.GetValueAsFloat(share->MemFieldIndex));
    top.rank = first.GetValueAsInteger(rank->MemFieldIndex);
    engine.DropMemTable();
    primary.Close();
  }
  env.Connectors.Clear();
  ProcessSetup().Env = nullptr;
  FreeConfiguration();
  return top;
}

const char* kWindowQuery =
    "WITH g AS (SELECT CustomerId, substr(OrderDate, 4, 2) AS m, SUM(Amount) AS a FROM orders "
    "GROUP BY 1, 2) "
    "SELECT count(*) OVER (), a, a * 100 / SUM(a) OVER (), ROW_NUMBER() OVER (ORDER BY a DESC) "
    "FROM g "
    "ORDER BY a DESC LIMIT 1";

// A command run under /usr/bin/time when there is one, which writes the
// child's peak memory in KiB to `peakFile`.
std::string Measured(const std::string& command, const fs::path& peakFile) {
  if (!fs::exists("/usr/bin/time")) return command;
  return "/usr/bin/time -f %M -o '" + peakFile.string() + "' sh -c '" + command + "'";
}

double MeasuredPeakMiB(const fs::path& peakFile) {
  std::ifstream in(peakFile);
  double kib = 0;
  return in >> kib ? kib / 1024.0 : 0;
}

TTopRow ReadTopRow(FILE* p) {
  TTopRow top;
  char line[512];
  if (std::fgets(line, sizeof line, p)) {
    long long rows = 0;
    std::sscanf(line, "%lld|%lf|%lf|%lf", &rows, &top.amount, &top.share, &top.rank);
    top.rows = rows;
  }
  return top;
}

TTopRow RunSqliteWindows(const fs::path& folder) {
  const fs::path script = folder / "bench.sql";
  std::ofstream(script) << "CREATE TABLE orders(Id INTEGER, CustomerId INTEGER, Amount REAL, Qty "
                           "INTEGER, OrderDate TEXT);\n"
                           ".mode csv\n.import --skip 1 "
                        << (folder / "orders.csv").string() << " orders\n.mode list\n"
                        << kWindowQuery << ";\n";
  FILE* p = ::popen(
      Measured("sqlite3 :memory: < " + script.string(), folder / "sqlite_peak").c_str(), "r");
  const TTopRow top = ReadTopRow(p);
  ::pclose(p);
  return top;
}

// DuckDB's first row; `inProcess` gets the seconds its query took inside its
// process (the query reads the CSV file itself, through a view), the time
// that compares with ours, measured inside this process.
TTopRow RunDuckDb(const fs::path& dir, const fs::path& folder, double& inProcess) {
  const fs::path script = dir / "bench.mjs";
  std::ofstream(script) << "import { DuckDBInstance } from '@duckdb/node-api';\n"
                           "const db = await DuckDBInstance.create(':memory:', { threads: '1' });\n"
                           "const c = await db.connect();\n"
                           "const t0 = performance.now();\n"
                           "await c.run(\"CREATE VIEW orders AS SELECT * FROM read_csv('"
                        << (folder / "orders.csv").string()
                        << "', header = true, columns = {'Id': 'INTEGER', 'CustomerId': 'INTEGER', "
                           "'Amount': 'DOUBLE', "
                           "'Qty': 'INTEGER', 'OrderDate': 'VARCHAR'})\");\n"
                           "const r = await c.runAndReadAll(\""
                        << kWindowQuery
                        << "\");\n"
                           "const rows = r.getRows();\n"
                           "const seconds = (performance.now() - t0) / 1000;\n"
                           "console.log(rows[0].map(String).join('|'));\n"
                           "console.log(seconds);\n";
  FILE* p = ::popen(
      Measured("cd " + dir.string() + " && node bench.mjs", folder / "duckdb_peak").c_str(), "r");
  const TTopRow top = ReadTopRow(p);
  char line[64];
  inProcess = std::fgets(line, sizeof line, p) ? std::atof(line) : 0;
  ::pclose(p);
  return top;
}

bool SameTop(const TTopRow& a, const TTopRow& b) {
  return a.rows == b.rows && std::fabs(a.amount - b.amount) < 0.005 &&
         std::fabs(a.share - b.share) < 1e-9 && a.rank == b.rank;
}

double OwnPeakMiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

void BM_GroupedReportWithSharesAndRanks(benchmark::State& state) {
  qy::CurrentRun().qyMuteMode = true;
  const fs::path folder =
      fs::temp_directory_path() / ("lumi_passes_bench_" + std::to_string(::getpid()));
  const fs::path duckDir =
      fs::path(LUMI_BENCH_TOOLS_DIR) / (std::string("duckdb-") + kDuckDbVersion);
  GeneratePassOrders(folder);
  double ours = 0, sqlite = 0, duck = 0, duckInProcess = 0;
  TTopRow ourTop, sqliteTop, duckTop;
  const bool withDuck = DuckDbReady(duckDir);
  double sqlitePeak = 0, duckPeak = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    ourTop = RunReport(folder);
    ours += Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    sqliteTop = RunSqliteWindows(folder);
    sqlite += Seconds(t0);
    sqlitePeak = MeasuredPeakMiB(folder / "sqlite_peak");
    if (withDuck) {
      t0 = std::chrono::steady_clock::now();
      double query = 0;
      duckTop = RunDuckDb(duckDir, folder, query);
      duck += Seconds(t0);
      duckInProcess += query;
      duckPeak = MeasuredPeakMiB(folder / "duckdb_peak");
    }
  }
  const double ourPeak = OwnPeakMiB();
  fs::remove_all(folder);
  if (!SameTop(ourTop, sqliteTop)) state.SkipWithError("sqlite3 computed another first row");
  if (withDuck && !SameTop(ourTop, duckTop))
    state.SkipWithError("DuckDB computed another first row");
  const double n = double(state.iterations());
  state.counters["ours_s"] = ours / n;
  state.counters["sqlite3_s"] = sqlite / n;
  state.counters["peak_MiB"] = ourPeak;
  std::printf("%lld groups; first: amount %.2f, share %.6f %%, rank %.0f\n",
              static_cast<long long>(ourTop.rows), ourTop.amount, ourTop.share, ourTop.rank);
  std::printf(
      "ours %.3f s, peak %.1f MiB: the connector's statement %.3f s, "
      "grouping in memory and computation passes %.3f s\n",
      ours / n, ourPeak, ourTop.connectorSeconds, ourTop.passesSeconds);
  std::printf("sqlite3 (import + window functions)  %.3f s, peak %.1f MiB\n", sqlite / n,
              sqlitePeak);
  if (withDuck) {
    state.counters["duckdb_s"] = duckInProcess / n;
    std::printf(
        "DuckDB %s, one thread, the query over read_csv timed in its process %.3f s "
        "(the whole node process %.3f s), peak %.1f MiB; ours / DuckDB = %.2f\n",
        kDuckDbVersion, duckInProcess / n, duck / n, duckPeak, ours / duckInProcess);
  } else {
    std::printf("DuckDB: not compared (npm could not install @duckdb/node-api into %s)\n",
                duckDir.c_str());
  }
}
BENCHMARK(BM_GroupedReportWithSharesAndRanks)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
