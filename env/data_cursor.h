// TDataCursor: one open reader of one connector library. It holds the reader
// handle, the connector and database names, the text buffer through which
// values cross the library boundary, the connection settings the connector
// needs and the driver capabilities that say how SQL constants are written
// for the database. Every status an entry point returns goes through Call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connectors/framework/connector_abi.h"
#include "connectors/framework/line_lists.h"
#include "env/data_connector.h"
#include "lib/datatypes.h"

namespace qy {

class TDataConnector;
class TQyFieldDefs;
class TRealDataset;

class TDataCursor {
 public:
  // `dataset` is the owning dataset (borrowed, may be null).
  explicit TDataCursor(TRealDataset* dataset = nullptr);
  ~TDataCursor();
  TDataCursor(const TDataCursor&) = delete;
  TDataCursor& operator=(const TDataCursor&) = delete;

  bool CanExtractTables = false;
  TLines ConnectionProps;
  std::string ConnectorName;
  std::string DatabaseName;
  TLines DatabasePreferences;
  TRealDataset* Dataset;
  TLines DriverCapabilities;
  std::uint8_t Level = 0;
  char DateDelimiter = '"';
  std::string DateFormat;
  char DateSeparator = '/';
  char DecimalSeparator = '.';
  char ConstDelimiter = '"';

  TDataConnector* Connector() const { return connector_; }
  ReaderHandle Reader() const { return reader_; }
  // The reader is set and was given by the connector's current activation.
  bool HasLiveReader() const {
    return reader_ && connector_ && connector_->Active && connector_->Generation() == generation_;
  }
  // Used by the connector when it gives or frees the reader.
  void AttachReader(ReaderHandle reader, std::uint64_t generation);

  // Asked before every call to the library: the live reader of this
  // activation is answered inline, anything else out of line.
  void CheckConnector() {
    if (!HasLiveReader()) CheckConnectorAgain();
  }
  // Raises the connector's failure with its number and text. Counts the
  // call (TDataConnector::CallCount): it may change what the library answers.
  void Call(QyStatus status);
  void SetConnectorName(const std::string& name);
  void SetDatabaseName(const std::string& name);
  void RefreshDatabasePreferences();
  void SetSqlText(const std::string& sql, TLines* params = nullptr);
  void AssignParam(std::uint16_t number, TDataType type, const std::string& value);
  void Open();
  void Close();
  // Asked at every value of every row: the answer of this activation's
  // reader, with no call to the library since, is given inline.
  bool Active() {
    // (Activating or deactivating the library changes the count too.)
    const TDataConnector* c = connector_;
    if (activeKnown_ && c && activeAskedAt_ == c->CallCount()) return activeAnswer_;
    return AskActive();
  }
  void First();
  void Last();
  void Next();
  // Next for a caller that has just found the cursor active.
  void NextOfActive();
  void Prior();
  // Asked twice a row (by the row move and by the report): the answer of
  // this activation's reader, with no call to the library since.
  bool Eof() {
    // (Activating or deactivating the library changes the count too.)
    const TDataConnector* c = connector_;
    if (eofKnown_ && c && eofAskedAt_ == c->CallCount()) return eofAnswer_;
    return AskEof();
  }
  bool Bof();
  void GetFieldDefs(TQyFieldDefs& defs);
  void GetTableFieldDefs(const std::string& table, TQyFieldDefs& defs);
  void GetTableNames(TLines& names, TLines* descriptions = nullptr);
  void GetTableRichFieldDefs(std::int32_t table, TLines& lines);
  void GetDatabaseNames(TLines& names);
  std::int32_t GetRecordCount(std::int32_t limit);
  void RegisterDatabase(const std::string& name, const std::string& location,
                        const std::string& user, const std::string& password, bool keepLogin);
  void UnregisterDatabase(const std::string& name);
  void ConfigureConnector(bool withDatabase);
  void AutoConfigure();
  bool BrowseDatabaseLocation(std::string& location, std::size_t maxLength);

  // Values of the current row: as text (empty for null) and native.
  std::string GetField(std::uint16_t field);
  std::string ReadNativeString(std::uint16_t field, std::int32_t maximum = 255);
  // The same text written into `out`, whose storage is kept: a field reads
  // its text row after row into its own string.
  void ReadNativeStringInto(std::uint16_t field, std::string& out, std::int32_t maximum = 255);
  std::int32_t ReadNativeInteger(std::uint16_t field);
  long double ReadNativeFloat(std::uint16_t field);
  double ReadNativeDateTime(std::uint16_t field);
  bool ReadNativeBoolean(std::uint16_t field);
  // The native values of `count` fields of the current row in one call, into
  // `values` (`size` bytes) as FReadNativeRow lays them out; false (nothing
  // read) when the connector reads no typed values or no row in one call.
  bool ReadNativeRow(const std::uint16_t* fields, const std::uint8_t* types, std::uint16_t count,
                     unsigned char* values, std::size_t size);

  // The text now in the exchange buffer.
  std::string BufferText() const { return buffer_.data(); }

 private:
  void ToBuffer(const std::string& text);
  // CheckConnector when the reader is not this activation's live one.
  void CheckConnectorAgain();
  // Active and Eof when no kept answer holds: the library is asked.
  bool AskActive();
  bool AskEof();
  // Call for an entry that only reads: a value, or whether the reader is
  // open or at an end. Not counted when it succeeds.
  void CallToRead(QyStatus status);
  TLines DriverCapabilityLines();
  void ReadCapabilities();
  template <typename F>
  F* Bound(F* entry, const char* name) const;

  TDataConnector* connector_ = nullptr;
  ReaderHandle reader_ = nullptr;
  std::uint64_t generation_ = 0;
  std::vector<char> buffer_;
  // The reader's last answers to "open?" and "at the end?" and the library's
  // call count just after each: the report asks at every value of every row,
  // and nothing opens, closes or moves the reader but a call to its library
  // that does more than read.
  bool activeAnswer_ = false;
  std::uint64_t activeAskedAt_ = 0;
  bool activeKnown_ = false;
  bool eofAnswer_ = false;
  std::uint64_t eofAskedAt_ = 0;
  bool eofKnown_ = false;
};

}  // namespace qy
