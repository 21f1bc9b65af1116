// qydata: opens the data of a report from the command line and prints its
// final table, tab-separated under a header line of the field names; the
// data engine's own check and the developers' probe.
//
//   qydata [--database NAME=FOLDER]... REPORT [PARAMETER=VALUE]...
//
// Each --database names the folder of a text-file database (its CSV files
// and its definition file) for this run only: the registered databases of
// the configuration, which every program shares, stay as they are. A folder
// that does not exist stops the run (17). Each PARAMETER=VALUE gives a parameter of the report's
// query its value, typed as the user types it; the run asks for none, so a
// parameter left without a value and without a default stops it. Errors go
// to the standard error as "[number] text".
#include <filesystem>
#include <fstream>
#include <iostream>

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/host/report_engine_host.h"
#include "dataengine/engine/memory/memory_table.h"
#include "env/data_cursor.h"
#include "env/data_params.h"
#include "env/dictionary/QyRepository.h"
#include "env/startup.h"
#include "lib/QyLib.h"
#include "lib/config.h"
#include "lib/file_script.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "platform/app_info.h"
#include "platform/nocase.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

// The suite folder's configuration names the suite folder; the start-up
// fills in the rest (languages, connectors) on the first run.
void EnsureQyDataConfiguration(const std::string& suiteFolder) {
  const fs::path ini = fs::path(suiteFolder) / "bin" / "Lumidesk.ini";
  if (fs::exists(ini)) return;
  std::ofstream(ini) << "[General]\nPath=" << suiteFolder << "/\n";
}

struct TQyDataArguments {
  std::vector<std::pair<std::string, std::string>> databases;
  std::string report;
  std::vector<std::pair<std::string, std::string>> params;
};

bool ParseQyDataArguments(int argc, char** argv, TQyDataArguments& args) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--database" && i + 1 < argc) {
      const std::string value = argv[++i];
      const auto equal = value.find('=');
      if (equal == std::string::npos || equal == 0) return false;
      args.databases.emplace_back(value.substr(0, equal),
                                  fs::absolute(value.substr(equal + 1)).string());
    } else if (args.report.empty() && !arg.empty() && arg[0] != '-') {
      args.report = fs::absolute(arg).string();
    } else if (const auto equal = arg.find('=');
               !args.report.empty() && equal != std::string::npos && equal > 0) {
      args.params.emplace_back(arg.substr(0, equal), arg.substr(equal + 1));
    } else {
      return false;
    }
  }
  return !args.report.empty();
}

// The report's parameter declarations, one level up: the "Parameter" lines of
// its RESOURCES section with their descriptions and entry properties (a
// default among them). The DATA section only names the parameters it uses.
std::vector<std::string> ParameterDeclarations(const std::string& reportFile) {
  qy::TFileScript file(reportFile, qy::smRead);
  file.Open();
  std::vector<std::string> lines;
  bool inResources = false, inParameter = false;
  while (!file.Eof()) {
    file.ReadRecord();
    const std::string& line = file.Line;
    if (line.empty() || line[0] != '\t') {
      inResources = qy::nocase::Equal(line, "RESOURCES");
      continue;
    }
    if (line.size() > 1 && line[1] != '\t')
      inParameter = qy::nocase::StartsWith(line, "\tParameter=");
    if (inResources && inParameter) lines.push_back(line.substr(1));
  }
  return lines;
}

void PrintTable(qy::TMemoryTable& table, std::ostream& out) {
  using namespace qy;
  const TFormatSettings formats = TFormatSettings::Internal();
  for (int i = 0; i < table.FieldDefs.Count(); ++i)
    out << (i ? "\t" : "") << table.FieldDefs.GetFieldName(i);
  out << "\n";
  for (std::int64_t p = 0; p < table.RecordCount(); ++p) {
    const TDataRecord& record = *table.GetRecords(p);
    for (int i = 0; i < record.Count(); ++i)
      out << (i ? "\t" : "") << (record.HasValue(i) ? record.GetValueAsString(i, formats) : "");
    out << "\n";
  }
}

// The databases of the command line, for this run alone: a local store of
// the run's own, in a private folder, takes the place of the configuration's
// (a copy of its values when it had one) with the databases added. Its values
// replace the main store's for every reader, the connectors' among them (the
// stores in force are handed to them when they start); writes still go to
// the main store. The folder goes, and the stores come back, at the end.
class TRunDatabases {
 public:
  explicit TRunDatabases(const std::vector<std::pair<std::string, std::string>>& databases) {
    using namespace qy;
    if (databases.empty()) return;
    for (const auto& [name, folder] : databases) {
      std::error_code ec;
      if (!fs::is_directory(folder, ec)) RaiseError(Msg::DirectoryNotFound, folder);
    }
    bool canEdit = false;
    InitConfiguration({}, canEdit);
    folder_ = GetTempFileName(fs::temp_directory_path().string(), "");
    const std::string file = folder_ + "/Lumidesk.ini";
    TProcessState& process = ProcessSetup();
    if (process.LocalConfig && process.LocalConfig->Mode() == cfIniFile)
      fs::copy_file(process.LocalConfig->Location(), file);
    auto local = std::make_unique<TConfig>(file);
    for (auto [name, folder] : databases) {
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      local->WriteValue({crMachine, "DataConnectors\\TextFile\\Databases"}, name, folder);
    }
    shared_ = std::move(process.LocalConfig);
    process.LocalConfig = std::move(local);
  }
  ~TRunDatabases() {
    if (folder_.empty()) return;
    qy::ProcessSetup().LocalConfig = std::move(shared_);
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  TRunDatabases(const TRunDatabases&) = delete;
  TRunDatabases& operator=(const TRunDatabases&) = delete;

 private:
  std::string folder_;
  std::unique_ptr<const qy::TConfig> shared_;
};

int RunQyData(const TQyDataArguments& args) {
  using namespace qy;
  // Before the environment, whose connectors read the stores in force.
  const TRunDatabases databases(args.databases);
  TProgramEnvironment env;
  TRepository repository(*env);
  repository.Open();
  TReportFileData data(*env, repository, args.report);
  TMemScript declarations(smRead);
  declarations.Lines = ParameterDeclarations(args.report);
  declarations.SetBof();
  data.Link.EngineParams().LoadFromScript(declarations);
  TDataEngine& engine = data.Load({});
  for (const auto& [name, value] : args.params)
    data.Link.EngineParams().ParamByName(name).SetValue(value);
  engine.OpenData(false);
  if (!engine.MemTable()) engine.LoadMemTable(0, {});
  PrintTable(*engine.MemTable(), std::cout);
  engine.CloseData(false, false);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qy;
  TQyDataArguments args;
  if (!ParseQyDataArguments(argc, argv, args)) {
    std::cerr << "usage: qydata [--database NAME=FOLDER]... REPORT [PARAMETER=VALUE]...\n";
    return 2;
  }
  SetApplicationTitle("Quillory");
  CurrentRun().qyMuteMode = true;  // a batch run: no box is ever shown
  try {
    EnsureQyDataConfiguration(paths::FolderOf(paths::FolderOf(ProgramFileName())));
    return RunQyData(args);
  } catch (const ECorvalenError& e) {
    std::cerr << "[" << e.Number() << "] " << e.what() << "\n";
    return 1;
  }
}
