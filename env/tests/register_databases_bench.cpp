// Registering 1,000 and 10,000 text-file databases one after another through
// the environment's data cursor and the text-file connector loaded by the
// host, each in a folder of its own, into a fresh configuration store (under
// TMPDIR). per_registration is the CPU time of one registration. What still
// grows with the number registered is the settings file, written whole at
// each registration (a file replaced at once, shared with other programs);
// on a disk its replacement also shows in the wall time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "env/data_connector.h"
#include "env/data_cursor.h"
#include "env/environment.h"
#include "lib/config.h"
#include "lib/run_context.h"

namespace fs = std::filesystem;

namespace {

// A private folder for the configuration store, the login file and the
// databases' folders, removed afterwards.
struct TBenchFolder {
  fs::path path;
  TBenchFolder() {
    std::string pattern = (fs::temp_directory_path() / "lumi_register_bench_XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TBenchFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

void RegisterAll(const fs::path& folder, int count) {
  using namespace qy;
  TDataCursor cursor;
  cursor.SetConnectorName("TextFile");
  for (int i = 0; i < count; ++i) {
    const std::string name = "Db" + std::to_string(i);
    cursor.RegisterDatabase(name, (folder / name).string(), "", "", false);
  }
}

void BM_RegisterDatabases(benchmark::State& state) {
  using namespace qy;
  const int count = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    TBenchFolder folder;
    setenv("XDG_CONFIG_HOME", (folder.path / "xdg").c_str(), 1);
    FreeConfiguration();
    ProcessSetup().MainConfig = std::make_unique<TConfig>((folder.path / "Lumidesk.ini").string());
    TEnvironment env;
    env.SetPath(LUMI_SUITE_DIR);
    ProcessSetup().Env = &env;
    CurrentRun().qyMuteMode = true;
    env.Connectors.Add("TextFile");
    state.ResumeTiming();

    RegisterAll(folder.path / "data", count);

    state.PauseTiming();
    env.Connectors.Clear();
    ProcessSetup().Env = nullptr;
    FreeConfiguration();
    state.ResumeTiming();
  }
  state.counters["per_registration"] =
      benchmark::Counter(double(count) * double(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RegisterDatabases)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
