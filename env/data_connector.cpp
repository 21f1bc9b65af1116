/*
 * Keeps the environment's sorted list of connectors and loads, binds and unloads each connector's
 * library. A connector is looked up by name, activated on demand and then gives readers to
 * cursors. Activation runs in a fixed order: load, bind the common entry points, exchange
 * capabilities, then bind the groups that the answers allow. The generation and the call count
 * link the connector to its cursors: the first tells which activation a reader handle came from,
 * the second when an answer a cursor has kept is out of date.
 */
#include "env/data_connector.h"

#include <algorithm>
#include <cstring>

#include "env/data_cursor.h"
#include "env/environment.h"
#include "env/host_ui_table.h"
#include "lib/config.h"
#include "lib/conversions.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "lib/strings.h"
#include "platform/app_info.h"
#include "platform/paths.h"

namespace qy {

// ----- The environment's list -----

TConnectors::TConnectors() = default;
TConnectors::~TConnectors() { Clear(); }

// The insertion point is searched with the Name the constructor settled on, in the same case-blind
// order Find matches by. With ADO and XML listed, a new ODBC goes between them.
TDataConnector& TConnectors::Add(const std::string& name) {
  if (TDataConnector* c = Find(name)) return *c;
  auto* c = new TDataConnector(name);
  const auto pos = std::lower_bound(items_.begin(), items_.end(), c->Name,
                                    [](const TDataConnector* a, const std::string& n) {
                                      return AsciiUpperCase(a->Name) < AsciiUpperCase(n);
                                    });
  items_.insert(pos, c);
  return *c;
}

TDataConnector* TConnectors::Find(const std::string& name) const {
  for (TDataConnector* c : items_)
    if (SameTextAscii(c->Name, name)) return c;
  return nullptr;
}

// Also called from the connector's destructor, so a connector deleted on its own leaves no
// dangling pointer in the list.
void TConnectors::Remove(const TDataConnector* connector) { std::erase(items_, connector); }

void TConnectors::Clear() {
  while (!items_.empty()) {
    TDataConnector* c = items_.back();
    // The entry leaves the list before the delete, because the destructor calls Remove on the
    // environment's list and would otherwise change it around a half-destroyed object.
    items_.pop_back();
    delete c;
  }
}

TDataConnector& ConnectorByName(const std::string& name) {
  TDataConnector* c = Environment().Connectors.Find(name);
  if (!c) RaiseError(Msg::ConnectorNotSupported, name);
  return *c;
}

// ----- TDataConnector -----

TDataConnector::TDataConnector(const std::string& name) : Name(name) {
  // Name becomes part of the library's file name, so the names in this table get one spelling, in
  // capitals; other names keep the caller's.
  if (TabIndex(name, {"ADO", "BDE", "ODBC", "XML"}, 3) >= 0) Name = AsciiUpperCase(name);
}

TDataConnector::~TDataConnector() {
  Deactivate();
  // The environment pointer may already be cleared at shutdown, so it is tested first.
  if (Process().Env) Process().Env->Connectors.Remove(this);
}

std::string TDataConnector::LibraryFileName() const { return Name + "Feed.so"; }

namespace {

template <typename F>
void Bind(const DynLib& lib, F*& slot, const char* name) {
  slot = reinterpret_cast<F*>(LoadFunction(name, lib));
}

}  // namespace

// The member of Entry and the library's export share one spelling, so a single name gives both the
// slot and the text to look up.
#define QY_BIND(name) Bind(lib_, Entry.name, #name)

// Active is set only near the end, so a failure on the way leaves the connector inactive and the
// next use tries again. A library that is still loaded from such a try is not loaded a second
// time.
void TDataConnector::Activate() {
  if (!ConnectorSupported(Name)) {
    MaxLevel = -1;
    RaiseError(Msg::ConnectorNotSupported, Name);
  }
  if (!lib_.Loaded()) {
    const std::string folder = paths::Join(Process().qyLumideskPath, "bin");
    if (!lib_.LoadFrom(folder, LibraryFileName())) {
      // The loader's error text is what separates a missing file from one that is present but does
      // not load.
      const bool missing = lib_.LastError() == "file not found";
      RaiseAndLogError(missing ? Msg::FileNotFound : Msg::CantLoad, lib_.Path());
    }
  }
  // Slots from an earlier activation are cleared, since the optional groups are bound only if this
  // handshake asks for them.
  Entry = {};
  QY_BIND(AllocDataReader);
  QY_BIND(AutoConfigure);
  QY_BIND(BrowseDatabaseLocation);
  QY_BIND(Close);
  QY_BIND(Configure);
  QY_BIND(CopyDatabase);
  QY_BIND(First);
  QY_BIND(FreeDataReader);
  QY_BIND(GetActive);
  QY_BIND(GetBof);
  QY_BIND(GetConnectorCapabilities);
  QY_BIND(GetDatabaseNames);
  QY_BIND(GetDriverCapabilities);
  QY_BIND(GetEof);
  QY_BIND(GetErrorInfo);
  QY_BIND(GetField);
  QY_BIND(GetFieldDefs);
  QY_BIND(GetRecordCount);
  QY_BIND(GetTableFieldDefs);
  QY_BIND(GetTableNames);
  QY_BIND(Last);
  QY_BIND(LoginPossible);
  QY_BIND(LoginRequired);
  QY_BIND(Next);
  QY_BIND(Open);
  QY_BIND(Prior);
  QY_BIND(RegisterDatabase);
  QY_BIND(SetConnectionParams);
  QY_BIND(SetDatabaseName);
  QY_BIND(SetParam);
  QY_BIND(SetSql);
  QY_BIND(UnregisterDatabase);

  // The handshake: the host's lines in, the connector's answers out.
  TLines lines;
  SetValue(lines, "MainConfig", Process().MainConfig ? Process().MainConfig->Location() : "");
  SetValue(lines, "LocalConfig", Process().LocalConfig ? Process().LocalConfig->Location() : "");
  SetValue(lines, "Application", ApplicationTitle());
  SetValue(lines, "Trace", Process().Env ? Process().Env->TraceData() : "");
  SetValue(lines, "InWebSite", QyBoolToStr(CurrentRun().qyMuteMode));
  SetValue(lines, "WebsiteRootPath", Process().qyWebsiteRootPath);
  SetValue(lines, "LumideskPath", Process().qyLumideskPath);
  SetValue(lines, "ExeName", ProgramFileName());
  char buffer[QY_CAPABILITY_BUFFER_SIZE] = {};
  // One buffer carries the request in and the answer out. The cut leaves a byte for the
  // terminator, which the copy of size() + 1 bytes includes.
  const std::string text = CutUtf8(JoinLines(lines), QY_CAPABILITY_BUFFER_SIZE - 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  Entry.GetConnectorCapabilities(buffer);
  // Ends the text even if the library filled the whole buffer, so SplitLines stays inside it.
  buffer[sizeof buffer - 1] = '\0';
  Capabilities = SplitLines(buffer);
  NativeData = ValueOf(Capabilities, "NativeData") == "1";
  RichDefs = ValueOf(Capabilities, "RichDefs") == "1";

  const std::int32_t level = QyStrToInt(ValueOf(Capabilities, "MaxLevel"), false);
  // The configuration is written only when the level differs from the one held, not at each
  // activation.
  if (level != MaxLevel) {
    MaxLevel = level;
    // The cached level is kept only for a connector the store registers.
    const std::string key = "DataConnectors\\" + Name;
    if (Process().MainConfig && Process().MainConfig->KeyExists(crMachine, key)) {
      OpenConfig(crMachine, key, true);
      WriteStringConfig("MaxLevel", std::to_string(level));
      CloseConfig();
    }
  }
  // Tested after the store above, so a negative answer is kept in the configuration too.
  if (MaxLevel < 0) RaiseError(Msg::ConnectorNotSupported, Name);
  // Needs MaxLevel, NativeData and RichDefs, so it can only run after the handshake.
  BindGroups();
  Entry.NextWithState = lib_.Function<FNextWithState*>("NextWithState");
  // A GUI host lends the library its UI service; a server's run leaves it mute.
  Entry.SetHostUI = lib_.Function<FSetHostUI*>("SetHostUI");
  if (Entry.SetHostUI && !CurrentRun().qyMuteMode) Entry.SetHostUI(&HostUITable());
  // Handles given out before this point now carry an older number and no longer match.
  ++generation_;
  Active = true;
  // The answers cursors kept from the former activation no longer hold.
  CountCall();
}

// Levels add up: level 2 binds the groups of levels 1 and 2 but not 3. Native writes need both the
// NativeData flag and level 2. Slots left out stay null, which the cursor's Bound turns into
// message 30.
void TDataConnector::BindGroups() {
  if (MaxLevel >= 1) QY_BIND(SelectTable);
  if (MaxLevel >= 2) {
    QY_BIND(AppendRecord);
    QY_BIND(CreateTable);
    QY_BIND(DeleteTable);
    QY_BIND(PostRecord);
    QY_BIND(SetField);
  }
  if (MaxLevel >= 3) {
    QY_BIND(CancelFilter);
    QY_BIND(ClearIndexes);
    QY_BIND(DeleteRecord);
    QY_BIND(EditKeys);
    QY_BIND(Empty);
    QY_BIND(Filter);
    QY_BIND(GetRecordID);
    QY_BIND(GotoRecordID);
    QY_BIND(KeyExists);
    QY_BIND(SetIndex);
  }
  if (NativeData) {
    QY_BIND(ReadNativeBooleanField);
    QY_BIND(ReadNativeDateTimeField);
    QY_BIND(ReadNativeFloatField);
    QY_BIND(ReadNativeIntegerField);
    QY_BIND(ReadNativeStringField);
    Entry.ReadNativeRow = lib_.Function<FReadNativeRow*>("ReadNativeRow");
    if (MaxLevel >= 2) {
      QY_BIND(WriteNativeBooleanField);
      QY_BIND(WriteNativeDateTimeField);
      QY_BIND(WriteNativeFloatField);
      QY_BIND(WriteNativeIntegerField);
      QY_BIND(WriteNativeStringField);
    }
  }
  if (RichDefs) {
    QY_BIND(GetTableDescriptions);
    QY_BIND(GetTableFieldRichDef);
    QY_BIND(GetJoinRichDef);
  }
}

#undef QY_BIND

void TDataConnector::Deactivate() {
  if (!Active) return;
  Active = false;
  CountCall();
  // The library's last code (its unload included) must not reach back into the host.
  if (Entry.SetHostUI) Entry.SetHostUI(nullptr);
  // The pointers are dropped before the code they point to is unloaded.
  Entry = {};
  lib_.Unload();
}

// Works without a reader and loads the library if needed. The result is the answer itself, not a
// status, so it does not go through a cursor's Call.
bool TDataConnector::IsLoginPossible(const std::string& databaseName) {
  if (!Active) Activate();
  return Entry.LoginPossible(CutUtf8(databaseName, QY_NAME_BUFFER_SIZE - 1).c_str()) != 0;
}

bool TDataConnector::IsLoginRequired(const std::string& databaseName) {
  if (!Active) Activate();
  return Entry.LoginRequired(CutUtf8(databaseName, QY_NAME_BUFFER_SIZE - 1).c_str()) != 0;
}

// The connector must be active, as Entry is used directly. Call raises on a failed status, so a
// handle is attached only after a successful allocation, together with the generation that gave
// it.
ReaderHandle TDataConnector::RegisterCursor(TDataCursor& cursor) {
  ReaderHandle handle = nullptr;
  cursor.Call(Entry.AllocDataReader(&handle));
  cursor.AttachReader(handle, generation_);
  return handle;
}

// With the library inactive or the handle outdated there is nothing to free, so the cursor just
// forgets the handle.
void TDataConnector::UnRegisterCursor(TDataCursor& cursor) {
  if (!Active || !cursor.HasLiveReader()) {
    cursor.AttachReader(nullptr, 0);
    return;
  }
  cursor.Close();
  const ReaderHandle handle = cursor.Reader();
  // Detached before the free, so that a failing FreeDataReader, which raises, does not leave the
  // cursor holding a handle already given back.
  cursor.AttachReader(nullptr, 0);
  cursor.Call(Entry.FreeDataReader(handle));
}

}  // namespace qy
