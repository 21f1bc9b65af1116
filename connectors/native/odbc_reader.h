// TOdbcReader: the reader of the ODBC connector library. A database is an
// ODBC data source; the reader connects through the driver manager bound at
// run time, runs the engine's statements with SQLExecDirect, binds every short
// column to a text buffer, reads memo columns with SQLGetData and lists data
// sources, tables and columns with the catalogue functions. Connections are
// pooled by data source and login and shared by the readers of the library.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "connectors/native/connection_pool.h"
#include "connectors/native/native_reader.h"
#include "connectors/native/odbc_api.h"

namespace qy {

// Starts and stops the library's driver manager, environment and pool.
void InitializeOdbcReader(const std::string& driverManager = kOdbcDriverManager);
void FinalizeOdbcReader();

// The ODBC SQL type of a column as a data type (version-2 and version-3
// date and time codes alike); long binary columns are images when
// `binaryIsImage`.
TDataType SqlTypeToQytype(int sqlType, bool binaryIsImage);

class TOdbcReader : public TNativeReader {
 public:
  TOdbcReader();
  ~TOdbcReader() override;

  void AssignDefaultCapabilities() override;
  bool ExecSql(const std::string& statement) override;
  std::string GetDatabaseLocation() override;
  void SetDatabaseName(const std::string& name) override;
  bool GetBof() override;
  bool GetEof() override;
  void Close() override;
  std::string GetDriverName() override;
  int GetFieldCount() override { return fieldDefs_.Count(); }
  int GetFieldSize(int index) override { return fieldDefs_.GetFieldSize(index); }
  void First() override;
  void Next() override;
  void Last() override;
  void Prior() override;
  void GetDatabaseNames(TLines& lines) override;
  void GetTableNames(TLines& lines) override;
  void LoadDriverCapabilities() override;
  void LoadPreferences(const std::string& databaseName, TLines& lines) override;
  void Open() override;
  bool ReadNativeBooleanField(int field) override;
  double ReadNativeDateTimeField(int field) override;
  long double ReadNativeFloatField(int field) override;
  std::int32_t ReadNativeIntegerField(int field) override;
  std::string ReadNativeStringField(int field, int maximum) override;
  void SelectInfoTable(const std::string& tableName) override;
  int GetTableFieldSize(int i) override { return infoFieldDefs_.GetFieldSize(i); }
  std::string GetMemoField(int field) override;

  // The pooled connection in use (null when none or given by the host).
  const TPooledConnection* Connection() const { return connection_; }
  int MaxConnections = 0;
  bool DecimalComma = false;

 protected:
  std::string FloatConstant(const std::string& value) override;
  // The stored preferences of `databaseName` over the defaults, with
  // `tableTypes` as the default table filter; sets the table-name switches.
  void LoadOdbcPreferences(const std::string& databaseName, const std::string& tableTypes,
                           TLines& lines);
  // The table types SQLTables lists ("'TABLE','VIEW'").
  virtual std::string TableTypes() { return ValueOf(DatabasePreferences, "TableListFilter"); }
  // Where the connection goes: the data source name here, the location for ADO.
  virtual std::string PoolLocation() { return DatabaseName; }
  // Opens `hdbc` for the current database; answers the driver's diagnostic
  // on failure (empty on success, with `ok` set).
  virtual bool OpenConnection(SQLHDBC hdbc, const std::string& user, const std::string& password,
                              std::string& diagnostic);
  // Selects the current database's connection: from the pool, or a new login.
  void SelectConnection(bool readWrite);
  // Connects with a user and password; a quiet call answers false on failure.
  bool Connect(const std::string& user, const std::string& password, bool readWrite, bool quiet);
  // The text with every occurrence of the password masked.
  static std::string Masked(const std::string& text, const std::string& password);
  [[noreturn]] void RaiseConnectorFailure(int number, const std::string& parameter,
                                          SQLSMALLINT handleType, SQLHANDLE handle);
  const TOdbcApi& Api() const;
  SQLHDBC Hdbc = SQL_NULL_HDBC;
  SQLHSTMT Hstmt = SQL_NULL_HSTMT;

 private:
  struct TColumn {
    std::vector<char> Buffer;
    SQLLEN Length = SQL_NULL_DATA;
    std::optional<std::string> Memo;  // read once per row
  };
  TPooledConnection* connection_ = nullptr;
  bool bof_ = false;
  bool eof_ = false;
  int odbcVersion_ = 3;
  std::vector<TColumn> columns_;

  void Fetch(SQLSMALLINT direction);
  void CheckConnected();
  SQLHSTMT AllocStatement(int failure);
  void CheckFunctions();
  bool SetConnectionOptions(SQLHDBC hdbc, bool readWrite, std::string& diagnostic);
  void PruneConnections();
  // The value of a bound column of the current row; nullopt for null.
  std::optional<std::string> ColumnText(int field);
  bool BinaryIsImage() const;
};

}  // namespace qy
