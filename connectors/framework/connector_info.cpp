#include "connectors/framework/connector_info.h"

#include "connectors/framework/data_reader.h"
#include "lib/config.h"
#include "lib/messages.h"
#include "lib/worklog.h"

namespace qy {

TConnectorLibrary& Library() {
  static TConnectorLibrary library;
  return library;
}

const std::string& ConnectorName() { return Library().Identity.Name; }

void CheckConfig() {
  if (!MainConfig) RaiseError(Msg::InternalError, "MainConfig");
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

void WriteConfigValue(const std::string& key, const std::string& name, const std::string& value) {
  CheckConfig();
  TConfigCloser closer;
  MainConfig->Open(crMachine, key, false);
  MainConfig->Write(name, value);
}

void DeleteConfigValueOf(const std::string& key, const std::string& name) {
  CheckConfig();
  TConfigCloser closer;
  try {
    MainConfig->Open(crMachine, key, true);
  } catch (const ECorvalenError&) {
    return;  // no key, no value
  }
  MainConfig->DeleteValue(name);
}

void ClearConfigKey(const std::string& key) {
  CheckConfig();
  TConfigCloser closer;
  MainConfig->Open(crMachine, key, false);
  std::vector<std::string> names;
  MainConfig->GetValues(names);
  for (const auto& name : names) MainConfig->DeleteValue(name);
}

void DeleteConfigTree(const std::string& key) {
  CheckConfig();
  MainConfig->DeleteKey(crMachine, key);
  CloseConfig();
}

void ConnectorTraceNew(const std::string& text) {
  if (Library().TraceOn) TraceNew(text);
}

void ConnectorTrace(const std::string& text) {
  if (Library().TraceOn) Trace(text);
}

void InitConnectorInfo(TConnectorIdentity identity) {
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
  FreeDataReaders();
  lib.ConnectorAnswers.clear();
}

}  // namespace qy
