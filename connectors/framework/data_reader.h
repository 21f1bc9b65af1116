// TDataReader: the abstract reader behind every connector handle. Each export
// of the connector interface calls one of its virtual operations. The base
// owns what all readers share: connection parameters, the preferences of the
// current database, the driver capability list with its registry overrides,
// the reader's own number, date and boolean formats, the registered databases
// with their logins, the automatic probing of a database's SQL dialect and
// table-name shortening.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

#include "connectors/framework/connector_abi.h"
#include "connectors/framework/line_lists.h"

namespace qy {

// An operation the reader does not implement; the interface answers code 2.
class EAbstractError : public std::logic_error {
 public:
  explicit EAbstractError(const std::string& operation);
};

// Capability lines every reader starts from.
const TLines& DefaultCapabilities();

// The values of one row read in one call (the ReadNativeRow export): the
// fields asked, their types, and the caller's buffer the values go to one
// after another (see FReadNativeRow).
class TNativeRow {
 public:
  TNativeRow(const std::uint16_t* fields, const std::uint8_t* types, int count, unsigned char* out,
             std::size_t size)
      : Fields(fields), Types(types), Count(count), out_(out), size_(size) {}
  const std::uint16_t* const Fields;
  const std::uint8_t* const Types;
  const int Count;
  // Each raises 2 when the value does not fit. A text is its length byte
  // and its bytes (the caller cut it to a short text already). Inline: read
  // for every text of every row.
  [[gnu::always_inline]] void PutString(std::string_view text) {
    if (text.size() > 255 || text.size() + 1 > size_ - used_) Overflow();
    out_[used_] = static_cast<unsigned char>(text.size());
    // An empty view may hold no pointer at all.
    if (!text.empty()) std::memcpy(out_ + used_ + 1, text.data(), text.size());
    used_ += text.size() + 1;
  }
  [[gnu::always_inline]] void PutInteger(std::int32_t v) { Put(&v, sizeof v); }
  // The value's own bytes, the slot's rest zero: an x87 extended value is
  // ten bytes in a sixteen-byte slot whose padding is never written.
  [[gnu::always_inline]] void PutFloat(long double v) {
    static_assert(kFloatValueBytes <= QY_NATIVE_FLOAT_SIZE);
    if (QY_NATIVE_FLOAT_SIZE > size_ - used_) Overflow();
    std::memcpy(out_ + used_, &v, kFloatValueBytes);
    std::memset(out_ + used_ + kFloatValueBytes, 0, QY_NATIVE_FLOAT_SIZE - kFloatValueBytes);
    used_ += QY_NATIVE_FLOAT_SIZE;
  }
  [[gnu::always_inline]] void PutDateTime(double v) { Put(&v, sizeof v); }
  [[gnu::always_inline]] void PutBoolean(bool v) {
    const unsigned char b = v ? 1 : 0;
    Put(&b, 1);
  }

 private:
  // Read for every field of every row: inline, the refusal out of line.
  [[gnu::always_inline]] void Put(const void* bytes, std::size_t n) {
    if (n > size_ - used_) Overflow();
    std::memcpy(out_ + used_, bytes, n);
    used_ += n;
  }
  static constexpr std::size_t kFloatValueBytes =
      std::numeric_limits<long double>::digits == 64 ? 10 : sizeof(long double);
  [[noreturn]] static void Overflow();
  unsigned char* out_;
  std::size_t size_;
  std::size_t used_ = 0;
};

class TDataReader {
 public:
  TDataReader();
  virtual ~TDataReader();
  TDataReader(const TDataReader&) = delete;
  TDataReader& operator=(const TDataReader&) = delete;

  // The handle the host holds: a number never given twice in one library.
  std::uintptr_t Handle() const { return handle_; }

  TLines ConnectionParams;
  TLines DatabasePreferences;
  TLines DriverCapabilities;
  bool Creating = false;
  bool DropDefaultExtensions = true;
  bool DropTableOwner = true;
  std::string BooleanFormat = "TRUE;FALSE";
  std::string DateSeparator = "/";
  std::string DecimalSeparator = ".";
  std::string DateFormat = "dd/mm/yyyy";
  std::string ThousandSeparator;
  std::string TimeSeparator = ":";
  bool UseStoredCapabilities = false;
  std::string DefaultExtension;

  // ----- Virtual operations -----
  virtual void AssignDefaultCapabilities();
  virtual bool ExecSql(const std::string& statement);
  virtual std::string GetDatabaseLocation();
  virtual std::string GetDatabaseName();
  virtual void GetJoinRichDef(int index, TLines& lines);
  virtual void GetTableDescriptions(TLines& lines);
  virtual void GetTableFieldRichDef(int tableIndex, TLines& lines);
  virtual void SetDatabaseLocation(const std::string& location);
  virtual void SetDatabaseName(const std::string& name);
  virtual bool GetActive();
  virtual void AppendRecord();
  virtual void AutoConfigure();
  // An operation of the configuration form that only some kinds of reader
  // know (the file connectors' settings and table definitions): the answer
  // as text; an unknown verb is message 2. Every reader answers
  // "TableNames" and "CustomLocations" (lines).
  virtual std::string Perform(const std::string& verb, const std::string& argument);
  virtual bool GetBof();
  virtual bool BrowseDatabaseLocation(std::string& location, int maxLength);
  virtual void CancelFilter();
  virtual void ClearIndexes();
  virtual void Close();
  virtual void CopyDatabase(const std::string& name, const std::string& destination);
  virtual void CreateTable(std::string& name, const std::string& fieldDefs, int keyCount);
  virtual TLines CustomLocations();
  virtual void DeleteRecord();
  virtual void DeleteTable();
  virtual std::string GetDriverName();
  virtual void EditKeys();
  virtual void Empty();
  virtual bool GetEof();
  virtual int GetFieldCount();
  virtual std::string GetFieldLabel(int index);
  virtual std::string GetFieldName(int index);
  virtual int GetFieldSize(int index);
  virtual std::uint8_t GetFieldType(int index);
  virtual void First();
  virtual void GetDatabaseNames(TLines& lines);
  // Base: 1211 when not active, 1210 for a field number out of range.
  virtual std::string GetField(int field);
  // False at Bof or Eof, where GetField has no value to give and the host's
  // buffer keeps what it held.
  virtual bool HasCurrentRecord() { return true; }
  virtual std::string GetParamList();
  virtual int GetRecordCount(int maximum);
  virtual int GetRecordID();
  virtual void GetTableNames(TLines& lines);
  virtual void GotoRecordID(int id);
  virtual bool IsFileBased();
  virtual bool KeyExists();
  virtual void Last();
  virtual void LoadDriverCapabilities();
  virtual void LoadPreferences(const std::string& databaseName, TLines& lines);
  virtual bool LoginPossible(const std::string& databaseName);
  virtual void Next();
  virtual void Open();
  virtual void PostRecord();
  virtual void Prior();
  virtual bool ReadNativeBooleanField(int field);
  virtual double ReadNativeDateTimeField(int field);
  virtual long double ReadNativeFloatField(int field);
  virtual std::int32_t ReadNativeIntegerField(int field);
  virtual std::string ReadNativeStringField(int field, int maximum);
  // Every field of `row` as the ReadNative*Field of its type reads it; a
  // reader that holds its row in one place overrides it to look once.
  virtual void ReadNativeRow(TNativeRow& row);
  virtual void ReadRegisteredDatabases();
  // Brings the list of registered databases up to date once `name` was
  // registered; by default reads the whole list again.
  virtual void NoteRegisteredDatabase(const std::string& name);
  virtual void RegisterDatabase(const std::string& name, const std::string& location,
                                const std::string& user, const std::string& password);
  virtual void SaveDatabasePreferences(const std::string& databaseName);
  virtual void SaveDriverCapabilities();
  virtual void SelectInfoTable(const std::string& tableName);
  virtual void SelectTable(const std::string& tableName);
  virtual void SetField(int field, const std::string& value);
  virtual void Filter(const TLines& fields, const TLines& conditions);
  virtual void SetIndex(const std::string& keyFields, std::uint8_t flag);
  virtual void SetParam(int index, std::uint8_t dataType, const std::string& value);
  virtual void SetSql(const std::string& statement);
  virtual bool TableExists(const std::string& tableName);
  virtual int GetTableFieldCount();
  virtual std::string GetTableFieldName(int index);
  virtual int GetTableFieldSize(int index);
  virtual std::uint8_t GetTableFieldType(int index);
  virtual void UnregisterDatabase(const std::string& databaseName);
  virtual void WriteNativeBooleanField(int field, bool value);
  virtual void WriteNativeDateTimeField(int field, double value);
  virtual void WriteNativeFloatField(int field, long double value);
  virtual void WriteNativeIntegerField(int field, std::int32_t value);
  virtual void WriteNativeStringField(int field, const std::string& value);

  // ----- Non-virtual operations -----
  bool DatabaseRegistered(const std::string& name);
  bool HasCapability(const std::string& name) const;
  bool LoginRequired(const std::string& databaseName);
  std::string AddDefaultExtension(const std::string& tableName) const;
  std::string ShortTableName(const std::string& tableName) const;
  void LoadDatabasePreferences();

  // Registry keys of this connector.
  static std::string ConnectorKey();
  static std::string DatabasesKey();
  static std::string DatabaseKey(const std::string& name);

 protected:
  [[noreturn]] static void Abstract(const char* operation);
  // 1211 with `detail` when the reader is not active.
  void CheckActive(const char* detail);
  std::string CapabilitiesKey();

 private:
  std::uintptr_t handle_;
  bool TryExec(const std::string& statement);
  void DropProbe(const std::string& table);
  bool CreateProbe(const std::string& table, const std::string& type);
  bool CreateProbeOfTypes(std::initializer_list<const char*> types);
};

}  // namespace qy
