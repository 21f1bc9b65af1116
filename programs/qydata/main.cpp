// qydata: opens the data of a report from the command line and prints its
// final table, tab-separated under a header line of the field names; the
// data engine's own check and the developers' probe.
//
//   qydata [--database NAME=FOLDER]... REPORT [PARAMETER=VALUE]...
//
// Each --database registers a text-file database over a folder of CSV files
// (its definition file beside them) before the report's DATA section is
// loaded and opened. Each PARAMETER=VALUE gives a parameter of the report's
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
#include "lib/file_script.h"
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

int RunQyData(const TQyDataArguments& args) {
  using namespace qy;
  TProgramEnvironment env;
  for (const auto& [name, folder] : args.databases) {
    TDataCursor cursor;
    cursor.SetConnectorName("TextFile");
    cursor.RegisterDatabase(name, folder, "", "", false);
  }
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
