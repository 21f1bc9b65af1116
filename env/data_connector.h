// TDataConnector: the host's object for one connector library. It loads the
// library "<Name>Feed.so" from the suite's bin folder on first use, binds the
// entry points by name, exchanges the capability handshake and binds the
// further groups of entry points the answered level and flags call for.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "connectors/framework/connector_abi.h"
#include "connectors/framework/host_ui_abi.h"
#include "connectors/framework/line_lists.h"
#include "platform/dynlib.h"

namespace qy {

class TDataCursor;

// Entry points of a connector library; nullptr until bound.
struct TConnectorEntryPoints {
  FAllocDataReader* AllocDataReader = nullptr;
  FReaderOnly* AutoConfigure = nullptr;
  FReaderText* BrowseDatabaseLocation = nullptr;
  FReaderOnly* Close = nullptr;
  FReaderText* Configure = nullptr;
  FCopyDatabase* CopyDatabase = nullptr;
  FReaderOnly* First = nullptr;
  FReaderOnly* FreeDataReader = nullptr;
  FReaderBool* GetActive = nullptr;
  FReaderBool* GetBof = nullptr;
  FTextOnly* GetConnectorCapabilities = nullptr;
  FReaderText* GetDatabaseNames = nullptr;
  FReaderText* GetDriverCapabilities = nullptr;
  FReaderBool* GetEof = nullptr;
  FTextOnly* GetErrorInfo = nullptr;
  FGetField* GetField = nullptr;
  FReaderText* GetFieldDefs = nullptr;
  FGetRecordCount* GetRecordCount = nullptr;
  FReaderText* GetTableFieldDefs = nullptr;
  FReaderText* GetTableNames = nullptr;
  FReaderOnly* Last = nullptr;
  FLoginQuery* LoginPossible = nullptr;
  FLoginQuery* LoginRequired = nullptr;
  FReaderOnly* Next = nullptr;
  // Optional: Next and the state after it in one call.
  FNextWithState* NextWithState = nullptr;
  FReaderOnly* Open = nullptr;
  FReaderOnly* Prior = nullptr;
  FRegisterDatabase* RegisterDatabase = nullptr;
  FReaderConstText* SetConnectionParams = nullptr;
  FReaderText* SetDatabaseName = nullptr;
  FSetParam* SetParam = nullptr;
  FReaderText* SetSql = nullptr;
  FReaderConstText* UnregisterDatabase = nullptr;
  // Level 1.
  FReaderConstText* SelectTable = nullptr;
  // Level 2.
  FReaderOnly* AppendRecord = nullptr;
  FCreateTable* CreateTable = nullptr;
  FReaderOnly* DeleteTable = nullptr;
  FReaderOnly* PostRecord = nullptr;
  FSetField* SetField = nullptr;
  // Level 3.
  FReaderOnly* CancelFilter = nullptr;
  FReaderOnly* ClearIndexes = nullptr;
  FReaderOnly* DeleteRecord = nullptr;
  FReaderOnly* EditKeys = nullptr;
  FReaderOnly* Empty = nullptr;
  FFilter* Filter = nullptr;
  FGetRecordID* GetRecordID = nullptr;
  FGotoRecordID* GotoRecordID = nullptr;
  FReaderBool* KeyExists = nullptr;
  FSetIndex* SetIndex = nullptr;
  // Native reads and writes.
  FReadNativeBoolean* ReadNativeBooleanField = nullptr;
  FReadNativeDateTime* ReadNativeDateTimeField = nullptr;
  FReadNativeFloat* ReadNativeFloatField = nullptr;
  FReadNativeInteger* ReadNativeIntegerField = nullptr;
  FReadNativeString* ReadNativeStringField = nullptr;
  // Optional: a row's values in one call; a library without it is read field by field.
  FReadNativeRow* ReadNativeRow = nullptr;
  FWriteNativeBoolean* WriteNativeBooleanField = nullptr;
  FWriteNativeDateTime* WriteNativeDateTimeField = nullptr;
  FWriteNativeFloat* WriteNativeFloatField = nullptr;
  FWriteNativeInteger* WriteNativeIntegerField = nullptr;
  FWriteNativeString* WriteNativeStringField = nullptr;
  // Rich definitions.
  FReaderText* GetTableDescriptions = nullptr;
  FIndexedText* GetTableFieldRichDef = nullptr;
  FIndexedText* GetJoinRichDef = nullptr;
  // The host's UI service; a library built before it has none.
  FSetHostUI* SetHostUI = nullptr;
};

class TDataConnector {
 public:
  explicit TDataConnector(const std::string& name);
  virtual ~TDataConnector();
  TDataConnector(const TDataConnector&) = delete;
  TDataConnector& operator=(const TDataConnector&) = delete;

  bool Active = false;
  TLines Capabilities;
  std::string Description;
  std::string Name;
  std::int32_t MaxLevel = 0;
  bool NativeData = false;
  bool RichDefs = false;
  TConnectorEntryPoints Entry;

  // "<Name>Feed.so", looked up ignoring case in the suite's bin folder.
  std::string LibraryFileName() const;
  bool LibraryLoaded() const { return lib_.Loaded(); }
  // Counts the activations: a reader handle is valid only in the activation
  // that gave it.
  std::uint64_t Generation() const { return generation_; }
  // Counts the calls made to the library's readers (TDataCursor::Call) and
  // the activations and deactivations: an answer a cursor keeps holds only
  // while the count is the one it was kept at.
  // Cursors of several threads may call one library.
  std::uint64_t CallCount() const { return callCount_.load(std::memory_order_relaxed); }
  void CountCall() { callCount_.fetch_add(1, std::memory_order_relaxed); }

  void Activate();
  void Deactivate();
  bool IsLoginPossible(const std::string& databaseName);
  bool IsLoginRequired(const std::string& databaseName);

  virtual ReaderHandle RegisterCursor(TDataCursor& cursor);
  virtual void UnRegisterCursor(TDataCursor& cursor);

 private:
  void BindGroups();

  DynLib lib_;
  std::uint64_t generation_ = 0;
  std::atomic<std::uint64_t> callCount_{0};
};

// The environment's connectors, sorted by name (compared ignoring case); the
// list owns them.
class TConnectors {
 public:
  TConnectors();
  ~TConnectors();
  TConnectors(const TConnectors&) = delete;
  TConnectors& operator=(const TConnectors&) = delete;

  // Creates and lists a connector (an existing one of that name is returned).
  TDataConnector& Add(const std::string& name);
  // nullptr when absent.
  TDataConnector* Find(const std::string& name) const;
  int Count() const { return static_cast<int>(items_.size()); }
  TDataConnector& Item(int i) const { return *items_.at(i); }
  // Drops a connector from the list without freeing it.
  void Remove(const TDataConnector* connector);
  // Frees the connectors from the last to the first.
  void Clear();

 private:
  std::vector<TDataConnector*> items_;
};

// The object held by the environment's list for that name; 1270 when absent.
TDataConnector& ConnectorByName(const std::string& name);

}  // namespace qy
