// Identity and library-wide state of one connector library: its name, reader
// class and answers, the list of live readers, the last error text, the trace
// and web-site modes. One copy lives in each loaded connector library. The
// configuration stores the handshake opens are the library's own
// Process().MainConfig and LocalConfig: each library links its own
// foundation, so it has a process state and a default run context of its own.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "connectors/framework/line_lists.h"
#include "connectors/framework/reader_table.h"
#include "platform/dynlib.h"

namespace qy {

class TDataReader;
struct THostUILink;

// What a connector library tells about itself; fixed when it is built.
struct TConnectorIdentity {
  std::string Name;  // used in registry keys and texts ("TextFile", "ODBC")
  TLines Answers;    // "Description", "ProductVersion", ... in handshake order
  std::function<std::unique_ptr<TDataReader>()> ReaderClass;
  // Shows the configuration form for a database; replaces `lines` with the
  // form's result lines. Unset: nothing is shown and the lines stay.
  std::function<void(TDataReader&, const std::string&, TLines&)> ShowConfiguration;
  // Starts the connector's database engine; a failure makes "MaxLevel" "-1".
  std::function<void()> StartEngine;
  // Closes the engine's connections and stops it, before the readers go.
  std::function<void()> StopEngine;
};

// Called once when the library is loaded (from a static registration object
// of the connector): creates the reader list and the answers, starts the engine.
void InitConnectorInfo(TConnectorIdentity identity);

// Library-wide state of the interface layer.
struct TConnectorLibrary {
  TConnectorIdentity Identity;
  TLines ConnectorAnswers;
  std::vector<TDataReader*> ReaderList;  // live readers in creation order
  // Guards ReaderList: a web server's requests create and free readers on
  // several threads. Recursive, as freeing a reader leaves the list.
  std::recursive_mutex ReaderListMutex;
  // The live readers by handle, changed under ReaderListMutex and read
  // without it by every export.
  TReaderTable Readers;
  std::string LastErrorText;
  bool TraceOn = false;
  bool TraceErrors = false;
  bool InWebSite = false;
  std::string WebsiteRootPath;
  std::string LumideskPath;
  std::string ExeName;
  // The host's language library, for the texts of messages: named by
  // SetLang, loaded at the first text (LangLibPending names it until then).
  std::mutex LangLibMutex;
  std::string LangLibPath;
  std::string LangLibPending;
  DynLib LangLib;
  void (*LangStr)(std::uint16_t, char*) = nullptr;
  // The host's UI table in force (host_ui_service.h); none: mute.
  std::shared_ptr<THostUILink> HostUILink;
  // The companion showing the configuration form, once a host with windows
  // asked for it; kept loaded, as it brought a GUI toolkit into the process.
  std::mutex ConfigFormMutex;
  DynLib ConfigForm;
};

TConnectorLibrary& Library();
const std::string& ConnectorName();

// The library's configuration, keys of the machine root. Each routine raises
// message 2 ("MainConfig") when the handshake opened no store.
void CheckConfig();
// The values of a key, those of the local store replacing the main store's.
TNameValues ConfigValues(const std::string& key);
// One value of a key as ConfigValues gives it; empty when missing.
std::string ConfigValue(const std::string& key, const std::string& name);
// Writes to the main store (an empty value deletes); the key is created.
void WriteConfigValue(const std::string& key, const std::string& name, const std::string& value);
// Deletes one value of an existing key; a missing key is left missing.
void DeleteConfigValueOf(const std::string& key, const std::string& name);
// Deletes every value of the key (created when missing); its sub-keys stay.
void ClearConfigKey(const std::string& key);
// Deletes the key with everything under it.
void DeleteConfigTree(const std::string& key);

// Frees every live reader from the last to the first, ignoring failures.
void FreeDataReaders();
// Writes the answers under "DataConnectors\" + name (all other values removed).
void InstallConnector();

// Trace helpers: nothing unless the trace is on.
void ConnectorTraceNew(const std::string& text);
void ConnectorTrace(const std::string& text);

// Registration object: a connector defines one at namespace scope. Its
// construction starts the library; its destruction, when the library is
// unloaded, stops the engine and frees the readers the host forgot.
struct TConnectorRegistration {
  explicit TConnectorRegistration(TConnectorIdentity identity) {
    InitConnectorInfo(std::move(identity));
  }
  ~TConnectorRegistration();
  TConnectorRegistration(const TConnectorRegistration&) = delete;
  TConnectorRegistration& operator=(const TConnectorRegistration&) = delete;
};

}  // namespace qy
