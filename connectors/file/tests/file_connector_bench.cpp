// Join + filter + group + order over generated orders files of 1,000,000 and
// 3,000,000 rows and a 10,000-row customers file: the text-file connector
// library loaded by the host, sqlite3 importing the same CSV files and, when
// npm can install it, DuckDB on one thread, in the same run. Every engine's
// rows are compared value by value with ours (texts and counts exactly, sums
// to a relative 1e-9) before each engine's time and peak memory and their
// ratios to ours are printed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

// 1,000,000 and three times as many; LUMI_BENCH_ROWS sets another first
// count (a profile on fewer rows), LUMI_BENCH_ONE_SIZE=1 runs that count
// alone, LUMI_BENCH_OURS_ONLY=1 runs ours alone.
int OrdersCount() {
  const char* rows = std::getenv("LUMI_BENCH_ROWS");
  return rows && std::atoi(rows) > 0 ? std::atoi(rows) : 1000000;
}
const int kOrders = OrdersCount();
const bool kOursOnly = std::getenv("LUMI_BENCH_OURS_ONLY") != nullptr;
const bool kOneSize = std::getenv("LUMI_BENCH_ONE_SIZE") != nullptr;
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

// A file just written is written out to disk and read through once, so that
// every engine finds it the same way, whichever runs first: in the page
// cache, nothing left to write.
void Settle(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) return;
  ::fsync(fd);
  std::vector<char> buffer(std::size_t(1) << 20);
  while (::read(fd, buffer.data(), buffer.size()) > 0) {
  }
  ::close(fd);
}

// Our result rows, values joined by "|" as sqlite3 prints them.
std::string RunOursHere(const fs::path& folder) {
  using namespace qy;
  FreeConfiguration();
  ProcessSetup().MainConfig = std::make_unique<TConfig>((folder / "Lumidesk.ini").string());
  TEnvironment env;
  env.SetPath(LUMI_SUITE_DIR);
  ProcessSetup().Env = &env;
  env.Connectors.Add("TextFile");
  std::string rows;
  {
    TDataCursor cursor;
    cursor.SetConnectorName("TextFile");
    cursor.RegisterDatabase("Bench", folder.string(), "", "", false);
    cursor.SetSqlText(kOurs);
    cursor.Open();
    for (cursor.First(); !cursor.Eof(); cursor.Next())
      for (std::uint16_t f = 0; f < 4; ++f) rows += cursor.GetField(f) + (f < 3 ? "|" : "\n");
    cursor.Close();
  }
  env.Connectors.Clear();
  ProcessSetup().Env = nullptr;
  FreeConfiguration();
  return rows;
}

// What one engine did on one data set: rows returned (-1 on failure), the
// rows' lines, wall time, peak memory.
struct TRunFigures {
  int Rows = -1;
  std::vector<std::string> Lines;
  double Seconds = 0;
  double WholeSeconds = 0;  // DuckDB: the whole node process, start included
  double PeakBytes = 0;
  double CpuSeconds = 0;  // user and system time of the process
};

double CpuOf(const rusage& usage) {
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::vector<std::string> SplitValues(const std::string& line) {
  std::vector<std::string> values(1);
  for (char c : line) {
    if (c == '|') values.emplace_back();
    else if (c != '\r') values.back() += c;
  }
  return values;
}

// The rows of another engine against ours: the city and the two counts
// exactly, the sum of amounts to a relative 1e-9 (each engine adds its
// floats in its own order and precision). Empty when they agree, else the
// first difference.
std::string Difference(const TRunFigures& ours, const TRunFigures& other) {
  if (other.Lines.size() != ours.Lines.size())
    return std::to_string(other.Lines.size()) + " rows against our " +
           std::to_string(ours.Lines.size());
  for (std::size_t i = 0; i < ours.Lines.size(); ++i) {
    const auto a = SplitValues(ours.Lines[i]), b = SplitValues(other.Lines[i]);
    bool same = a.size() == 4 && b.size() == 4 && a[0] == b[0] &&
                std::atoll(a[1].c_str()) == std::atoll(b[1].c_str()) &&
                std::atoll(a[3].c_str()) == std::atoll(b[3].c_str());
    if (same) {
      const double x = std::strtod(a[2].c_str(), nullptr), y = std::strtod(b[2].c_str(), nullptr);
      same = std::fabs(x - y) <= 1e-9 * std::max(std::fabs(x), std::fabs(y));
    }
    if (!same)
      return "row " + std::to_string(i + 1) + ": " + other.Lines[i] + " against our " +
             ours.Lines[i];
  }
  return {};
}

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
    const std::string rows = RunOursHere(folder);
    for (std::size_t at = 0; at < rows.size();) {
      const ssize_t n = ::write(fds[1], rows.data() + at, rows.size() - at);
      if (n <= 0) ::_exit(1);
      at += std::size_t(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; pid > 0 && (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, std::size_t(n));
  ::close(fds[0]);
  rusage usage{};
  int status = 0;
  if (pid > 0) ::wait4(pid, &status, 0, &usage);
  f.Seconds = Since(t0);
  f.PeakBytes = double(usage.ru_maxrss) * 1024;
  f.CpuSeconds = CpuOf(usage);
  if (pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    f.Lines = SplitLines(text);
    f.Rows = int(f.Lines.size());
  }
  return f;
}

// Runs a program with its input from a file and keeps the lines it prints;
// no shell between (argument vector).
TRunFigures RunCounted(const std::vector<std::string>& argv, const fs::path& input) {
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
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    f.Lines.push_back(std::move(text));
  }
  if (out) std::fclose(out);
  rusage usage{};
  int status = 0;
  if (pid > 0) ::wait4(pid, &status, 0, &usage);
  f.Seconds = Since(t0);
  f.PeakBytes = double(usage.ru_maxrss) * 1024;
  f.CpuSeconds = CpuOf(usage);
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
  TRunFigures f = RunCounted({"node", (dir / "bench.js").string(), folder.string(), kSqlite}, {});
  if (f.Rows < 1 || f.Lines.back().rfind("time ", 0) != 0) return TRunFigures{};
  // Its time inside node; the whole process's stays beside it.
  f.Rows -= 1;
  f.WholeSeconds = f.Seconds;
  f.Seconds = std::atof(f.Lines.back().c_str() + 5);
  f.Lines.pop_back();
  return f;
}

void PrintRun(const char* engine, const TRunFigures& f, const TRunFigures& ours) {
  std::printf(
      "  %-28s %8.3f s %9.1f MB   time / ours %5.2f   memory / ours %5.2f   processor time of "
      "the process %.3f s\n",
      engine, f.Seconds, f.PeakBytes / 1e6, f.Seconds / ours.Seconds, f.PeakBytes / ours.PeakBytes,
      f.CpuSeconds);
}

void BM_JoinFilterGroupOrder(benchmark::State& state) {
  qy::CurrentRun().qyMuteMode = true;
  const fs::path duckDir = fs::path(LUMI_BENCH_WORK_DIR) / "duckdb_node_1.5.6-r.1";
  const bool duck = !kOursOnly && DuckDbReady(duckDir);
  if (!duck && !kOursOnly)
    std::printf("DuckDB skipped: npm could not install @duckdb/node-api into %s\n",
                duckDir.c_str());
  bool same = true;
  for (auto _ : state) {
    for (const int orders : {kOrders, 3 * kOrders}) {
      if (kOneSize && orders != kOrders) break;
      const fs::path folder =
          fs::temp_directory_path() /
          ("lumi_file_bench_" + std::to_string(::getpid()) + "_" + std::to_string(orders));
      const double csvBytes = double(Generate(folder, orders));
      for (const char* file : {"customers.csv", "orders.csv"}) Settle(folder / file);
      const TRunFigures ours = RunOurs(folder);
      const TRunFigures lite = kOursOnly ? ours : RunSqlite(folder);
      const TRunFigures dk = duck ? RunDuckDb(duckDir, folder) : TRunFigures{};
      fs::remove_all(folder);
      std::printf("%d orders x %d customers, %.1f MB of CSV, %d result rows:\n", orders, kCustomers,
                  csvBytes / 1e6, ours.Rows);
      const std::string liteDiff = Difference(ours, lite);
      const std::string duckDiff = duck ? Difference(ours, dk) : std::string();
      if (!liteDiff.empty()) std::printf("  sqlite3 differs: %s\n", liteDiff.c_str());
      if (!duckDiff.empty()) std::printf("  DuckDB differs: %s\n", duckDiff.c_str());
      same = same && ours.Rows > 0 && liteDiff.empty() && duckDiff.empty();
      PrintRun("ours (TextFileFeed)", ours, ours);
      if (!kOursOnly) PrintRun("sqlite3 (import + query)", lite, ours);
      if (duck) {
        PrintRun("DuckDB (1 thread, in node)", dk, ours);
        std::printf("  %-28s %8.3f s\n", "DuckDB's whole node process", dk.WholeSeconds);
      }
      const std::string suffix = orders == kOrders ? "" : "_3M";
      state.counters["ours_s" + suffix] = ours.Seconds;
      state.counters["ours_cpu_s" + suffix] = ours.CpuSeconds;
      state.counters["ours_peak_MB" + suffix] = ours.PeakBytes / 1e6;
      state.counters["sqlite3_s" + suffix] = lite.Seconds;
      if (duck) state.counters["duckdb_s" + suffix] = dk.Seconds;
    }
  }
  if (!same) state.SkipWithError("the engines gave different rows");
}
BENCHMARK(BM_JoinFilterGroupOrder)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
