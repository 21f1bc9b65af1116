// Join + filter + group + order over generated orders files of 1,000,000 and
// 3,000,000 rows and a 10,000-row customers file: the text-file connector
// library loaded by the host, sqlite3 importing the same CSV files and, when
// npm can install it, DuckDB on one thread, in the same run. Reports each
// engine's time and peak memory and their ratios to ours.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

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
    "SELECT customers.City, COUNT(orders.Id) AS N, SUM(orders.Amount) AS Total, MAX(orders.Qty) AS "
    "Most "
    "FROM orders, customers WHERE orders.Customer = customers.Id AND orders.Qty >= 3 AND "
    "customers.Score < 8 "
    "GROUP BY customers.City ORDER BY customers.City DESC";
const char* const kSqlite =
    "SELECT customers.City, COUNT(orders.Id), SUM(orders.Amount), MAX(orders.Qty) "
    "FROM orders, customers WHERE orders.Customer = customers.Id AND orders.Qty >= 3 AND "
    "customers.Score < 8 "
    "GROUP BY customers.City ORDER BY customers.City DESC";

std::uintmax_t Generate(const fs::path& folder, int orders) {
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
    for (int i = 1; i <= orders; ++i) {
      const int n = std::snprintf(line, sizeof line, "%d,%u,%u.%02u,%u\n", i, 1 + rand(kCustomers),
                                  rand(1000), rand(100), rand(10));
      o.write(line, n);
    }
  }
  std::ofstream(folder / "Bench.cvn", std::ios::binary)
      << "[*Database]\nFileExtension=.csv\nFieldSeparator=,\nDecimalSeparator=.\nHasHeader=1\n"
         "[customers]\nId=Integer\nName=String\nCity=String\nScore=Integer\n"
         "[orders]\nId=Integer\nCustomer=Integer\nAmount=Float\nQty=Integer\n";
  return fs::file_size(folder / "customers.csv") + fs::file_size(folder / "orders.csv");
}

int RunOursHere(const fs::path& folder) {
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

// What one engine did on one data set: rows returned, wall time, peak memory.
struct TRunFigures {
  int Rows = -1;
  double Seconds = 0;
  double PeakBytes = 0;
};

double Since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Our statement in a child process of its own, so that its peak memory is
// that of this one run (the figures of several data sizes stay apart).
TRunFigures RunOurs(const fs::path& folder) {
  TRunFigures f;
  int fds[2];
  if (::pipe(fds) != 0) return f;
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const int rows = RunOursHere(folder);
    (void)!::write(fds[1], &rows, sizeof rows);
    ::_exit(0);
  }
  ::close(fds[1]);
  if (pid < 0 || ::read(fds[0], &f.Rows, sizeof f.Rows) != sizeof f.Rows) f.Rows = -1;
  ::close(fds[0]);
  rusage usage{};
  int status = 0;
  if (pid > 0) ::wait4(pid, &status, 0, &usage);
  f.Seconds = Since(t0);
  f.PeakBytes = double(usage.ru_maxrss) * 1024;
  return f;
}

// Runs a program with its input from a file and counts the lines it prints;
// no shell between (argument vector).
TRunFigures RunCounted(const std::vector<std::string>& argv, const fs::path& input,
                       std::string* last = nullptr) {
  TRunFigures f;
  int fds[2];
  if (::pipe(fds) != 0) return f;
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
    ::dup2(in, 0);
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  FILE* out = ::fdopen(fds[0], "r");
  int rows = 0;
  char line[512];
  while (out && std::fgets(line, sizeof line, out)) {
    ++rows;
    if (last) *last = line;
  }
  if (out) std::fclose(out);
  rusage usage{};
  int status = 0;
  if (pid > 0) ::wait4(pid, &status, 0, &usage);
  f.Seconds = Since(t0);
  f.PeakBytes = double(usage.ru_maxrss) * 1024;
  f.Rows = pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? rows : -1;
  return f;
}

TRunFigures RunSqlite(const fs::path& folder) {
  const fs::path script = folder / "bench.sql";
  std::ofstream(script)
      << "CREATE TABLE customers(Id INTEGER, Name TEXT, City TEXT, Score INTEGER);\n"
         "CREATE TABLE orders(Id INTEGER, Customer INTEGER, Amount REAL, Qty INTEGER);\n"
         ".mode csv\n.import --skip 1 "
      << (folder / "customers.csv").string() << " customers\n.import --skip 1 "
      << (folder / "orders.csv").string() << " orders\n.mode list\n"
      << kSqlite << ";\n";
  return RunCounted({"sqlite3", ":memory:"}, script);
}

// DuckDB through node, installed by npm into a private folder of the build
// tree on first use. Its time is measured inside node (the start of node
// itself not counted); its peak memory is that of the whole node process.
const char* const kDuckScript = R"(const { DuckDBInstance } = require('@duckdb/node-api');
(async () => {
  const dir = process.argv[2];
  const instance = await DuckDBInstance.create(':memory:', { threads: '1' });
  const con = await instance.connect();
  const t0 = process.hrtime.bigint();
  await con.run(`CREATE VIEW customers AS SELECT * FROM read_csv('${dir}/customers.csv', header = true,
    columns = {'Id': 'INTEGER', 'Name': 'VARCHAR', 'City': 'VARCHAR', 'Score': 'INTEGER'})`);
  await con.run(`CREATE VIEW orders AS SELECT * FROM read_csv('${dir}/orders.csv', header = true,
    columns = {'Id': 'INTEGER', 'Customer': 'INTEGER', 'Amount': 'DOUBLE', 'Qty': 'INTEGER'})`);
  const reader = await con.runAndReadAll(process.argv[3]);
  const rows = reader.getRows();
  const seconds = Number(process.hrtime.bigint() - t0) / 1e9;
  for (const r of rows) console.log(r.join('|'));
  console.log('time ' + seconds);
})().catch((e) => { console.error(e.message); process.exit(1); });
)";

// The one DuckDB every run compares with: its node package at this version.
constexpr const char* kDuckDbPackage = "@duckdb/node-api@1.5.6-r.1";

bool DuckDbReady(const fs::path& dir) {
  if (fs::exists(dir / "node_modules" / "@duckdb" / "node-api" / "package.json")) return true;
  fs::create_directories(dir);
  std::printf("installing %s into %s ...\n", kDuckDbPackage, dir.c_str());
  std::fflush(stdout);
  const TRunFigures npm = RunCounted({"npm", "install", "--no-audit", "--no-fund", "--silent",
                                      "--prefix", dir.string(), kDuckDbPackage},
                                     {});
  return npm.Rows >= 0 &&
         fs::exists(dir / "node_modules" / "@duckdb" / "node-api" / "package.json");
}

TRunFigures RunDuckDb(const fs::path& dir, const fs::path& folder) {
  std::ofstream(dir / "bench.js") << kDuckScript;
  std::string last;
  TRunFigures f =
      RunCounted({"node", (dir / "bench.js").string(), folder.string(), kSqlite}, {}, &last);
  if (f.Rows < 0 || last.rfind("time ", 0) != 0) return TRunFigures{};
  f.Rows -= 1;
  f.Seconds = std::atof(last.c_str() + 5);
  return f;
}

void PrintRun(const char* engine, const TRunFigures& f, const TRunFigures& ours) {
  std::printf("  %-28s %8.3f s %9.1f MB   time / ours %5.2f   memory / ours %5.2f\n", engine,
              f.Seconds, f.PeakBytes / 1e6, f.Seconds / ours.Seconds, f.PeakBytes / ours.PeakBytes);
}

void BM_JoinFilterGroupOrder(benchmark::State& state) {
  qy::CurrentRun().qyMuteMode = true;
  const fs::path duckDir = fs::path(LUMI_BENCH_WORK_DIR) / "duckdb_node_1.5.6-r.1";
  const bool duck = DuckDbReady(duckDir);
  if (!duck)
    std::printf("DuckDB skipped: npm could not install @duckdb/node-api into %s\n",
                duckDir.c_str());
  bool same = true;
  for (auto _ : state) {
    for (const int orders : {kOrders, 3 * kOrders}) {
      const fs::path folder =
          fs::temp_directory_path() /
          ("lumi_file_bench_" + std::to_string(::getpid()) + "_" + std::to_string(orders));
      const double csvBytes = double(Generate(folder, orders));
      const TRunFigures ours = RunOurs(folder);
      const TRunFigures lite = RunSqlite(folder);
      const TRunFigures dk = duck ? RunDuckDb(duckDir, folder) : TRunFigures{};
      fs::remove_all(folder);
      same = same && ours.Rows > 0 && ours.Rows == lite.Rows && (!duck || dk.Rows == ours.Rows);
      std::printf("%d orders x %d customers, %.1f MB of CSV, %d result rows:\n", orders, kCustomers,
                  csvBytes / 1e6, ours.Rows);
      PrintRun("ours (TextFileFeed)", ours, ours);
      PrintRun("sqlite3 (import + query)", lite, ours);
      if (duck) PrintRun("DuckDB (1 thread, node)", dk, ours);
      const std::string suffix = orders == kOrders ? "" : "_3M";
      state.counters["ours_s" + suffix] = ours.Seconds;
      state.counters["ours_peak_MB" + suffix] = ours.PeakBytes / 1e6;
      state.counters["sqlite3_s" + suffix] = lite.Seconds;
      if (duck) state.counters["duckdb_s" + suffix] = dk.Seconds;
    }
  }
  if (!same) state.SkipWithError("the engines gave different row counts");
}
BENCHMARK(BM_JoinFilterGroupOrder)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
