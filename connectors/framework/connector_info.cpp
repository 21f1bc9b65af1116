#include "connectors/framework/connector_info.h"

#include "connectors/framework/data_reader.h"
#include "lib/config.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "lib/worklog.h"

namespace qy {

TConnectorLibrary& Library() {
  static TConnectorLibrary library;
  return library;
}

const std::string& ConnectorName() { return Library().Identity.Name; }

void CheckConfig() {
  if (!Process().MainConfig) RaiseError(Msg::InternalError, "MainConfig");
}

TNameValues ConfigValues(const std::string& key) {
  CheckConfig();
  TConfigCloser closer;
  std::vector<std::string> lines;
  GetConfigValues(crMachine, key, lines, true, false);
  TNameValues values;
  for (const auto& line : lines) values.emplace_back(NameOfLine(line), ValueOfLine(line));
  return values;
}

std::string ConfigValue(const std::string& key, const std::string& name) {
  CheckConfig();
  const TConfigKey at{crMachine, key};
  if (const TConfig* local = Process().LocalConfig.get(); local && local->ValueExistsAt(at, name))
    return local->ReadValue(at, name, false);
  return Process().MainConfig->ReadValue(at, name, false);
}

void WriteConfigValue(const std::string& key, const std::string& name, const std::string& value) {
  CheckConfig();
  Process().MainConfig->CheckKey({crMachine, key}, false);
  Process().MainConfig->WriteValue({crMachine, key}, name, value);
}

void DeleteConfigValueOf(const std::string& key, const std::string& name) {
  CheckConfig();
  const TConfig& store = *Process().MainConfig;
  if (store.KeyExists(crMachine, key)) store.DeleteValueAt({crMachine, key}, name);
}

void ClearConfigKey(const std::string& key) {
  CheckConfig();
  const TConfig& store = *Process().MainConfig;
  store.CheckKey({crMachine, key}, false);
  for (const auto& name : store.ValueNames({crMachine, key}))
    store.DeleteValueAt({crMachine, key}, name);
}

void DeleteConfigTree(const std::string& key) {
  CheckConfig();
  Process().MainConfig->DeleteKey(crMachine, key);
  CloseConfig();
}

void ConnectorTraceNew(const std::string& text) {
  if (Library().TraceOn) TraceNew(text);
}

void ConnectorTrace(const std::string& text) {
  if (Library().TraceOn) Trace(text);
}

void InitConnectorInfo(TConnectorIdentity identity) {
  // The library's process state and default run context come first, so that
  // they outlive the registration, whose end still frees readers and logs.
  ProcessSetup();
  DefaultRunContext();
  TConnectorLibrary& lib = Library();
  lib.Identity = std::move(identity);
  lib.ReaderList.clear();
  lib.ConnectorAnswers = lib.Identity.Answers;
  if (lib.Identity.StartEngine) {
    try {
      lib.Identity.StartEngine();
    } catch (...) {
      // The library stays loaded; the host refuses a negative level.
      SetValue(lib.ConnectorAnswers, "MaxLevel", "-1");
    }
  }
}

void FreeDataReaders() {
  TConnectorLibrary& lib = Library();
  ConnectorTrace("FreeDataReaders");
  if (lib.InWebSite) LogInfo("Unload connector " + lib.Identity.Name);
  std::lock_guard lock(lib.ReaderListMutex);
  while (!lib.ReaderList.empty()) {
    TDataReader* reader = lib.ReaderList.back();
    try {
      delete reader;
    } catch (...) {
    }
    // A reader whose destruction failed halfway is dropped from the list all
    // the same, so that the next one is tried.
    if (!lib.ReaderList.empty() && lib.ReaderList.back() == reader) lib.ReaderList.pop_back();
  }
}

void InstallConnector() {
  const std::string key = "DataConnectors\\" + ConnectorName();
  ClearConfigKey(key);
  for (const auto& line : Library().ConnectorAnswers)
    WriteConfigValue(key, NameOfLine(line), ValueOfLine(line));
}

TConnectorRegistration::~TConnectorRegistration() {
  TConnectorLibrary& lib = Library();
  if (lib.Identity.StopEngine) {
    try {
      lib.Identity.StopEngine();
    } catch (...) {
    }
  }
  // At unload this library's globals (the log file's name among them) are
  // destroyed in an order no file decides: nothing is logged from here.
  lib.InWebSite = false;
  FreeDataReaders();
  lib.ConnectorAnswers.clear();
}

}  // namespace qy
