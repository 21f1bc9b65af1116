// TNativeReader: the base of the readers that hand the engine's SQL to a
// database engine (ODBC, ADO, Jet). It keeps the statement with its named
// parameters, writes parameter values into it as SQL constants, keeps the
// columns of the result and of the table last selected for information,
// sends memo and image fields to two extra operations, runs the login of a
// database and registers a database's location under the connector's key.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "connectors/framework/data_reader.h"
#include "lib/records.h"

namespace qy {

// The host's text buffer holds a memo of this many bytes at most.
inline constexpr std::size_t kHostMemoLimit = 65514;

// The databases registered in a connector library's configuration key,
// shared by its readers (the web server runs readers on several threads).
struct TRegisteredDatabases {
  std::mutex Mutex;
  TLines Names;
  TLines Locations;

  // Reads the names and locations under `key` again (as far as they read).
  void Read(const std::string& key);
  // The names, read from `key` first when none are known.
  TLines NamesReading(const std::string& key);
  // The location registered for `name` (any case), the names read from `key`
  // first when none are known; an unknown name is refused.
  std::string LocationOf(const std::string& key, const std::string& name);
};

class TNativeReader : public TDataReader {
 public:
  TNativeReader() = default;
  ~TNativeReader() override = default;

  // Quote of string constants in the engine's SQL; set by the subclass's
  // LoadDriverCapabilities.
  char ConstDelimiterChar = 0;
  std::string DatabaseName;
  // Names of the statement's parameters in order of first appearance.
  TLines ParamNames;
  // The statement as it runs: the prepared one with the values set so far.
  std::string Sql;
  // The statement as last set, each parameter written "?" + name.
  std::string PreparedSql;

  std::string GetDatabaseName() override;
  void SetSql(const std::string& statement) override;
  std::string GetParamList() override;
  void SetParam(int index, std::uint8_t dataType, const std::string& value) override;
  // Forgets the parameter values and the result's columns.
  void Close() override;
  bool GetActive() override { return active_; }
  std::string GetFieldName(int index) override { return fieldDefs_.GetFieldName(index); }
  std::uint8_t GetFieldType(int index) override { return fieldDefs_.GetFieldType(index); }
  int GetTableFieldCount() override { return infoFieldDefs_.Count(); }
  std::string GetTableFieldName(int i) override { return infoFieldDefs_.GetFieldName(i); }
  std::uint8_t GetTableFieldType(int i) override { return infoFieldDefs_.GetFieldType(i); }
  bool IsFileBased() override { return false; }
  std::string GetField(int field) override;
  void RegisterDatabase(const std::string& name, const std::string& location,
                        const std::string& user, const std::string& password) override;

  // Pictures have no handle form in this system yet: refused with 1208.
  virtual std::string GetImageField(int field);
  virtual std::string GetMemoField(int field);

  // The SQL constant of a value of `dataType` (1215 when the value does not
  // read as that type; images are refused).
  std::string SqlConstant(std::uint8_t dataType, const std::string& value);

 protected:
  // The result's columns (set by Open) and those of the table SelectInfoTable
  // chose; the result is open while `active_`.
  TQyFieldDefs fieldDefs_;
  TQyFieldDefs infoFieldDefs_;
  bool active_ = false;

  // The stored preferences of `databaseName` over `defaults`.
  TLines StoredPreferences(const std::string& databaseName, TLines defaults);
  // Refuses a result of more columns than the host takes.
  void CheckColumnCount(int count);
  // Adds a result column; a name an earlier column has gets "_1", "_2"...
  void AddResultField(const std::string& name, TDataType type);
  // Checks that the result is open and has column `field`.
  void CheckField(int field);

  // A float value as the engine writes it (already checked as a number).
  virtual std::string FloatConstant(const std::string& value) { return value; }

  // Logs in to the current database: the host's "User" and "Password", else
  // the stored login, else no user. `connect` answers whether it connected;
  // with `quiet` false it raises its failures instead.
  using TConnectFunction =
      std::function<bool(const std::string& user, const std::string& password, bool quiet)>;
  void Login(const TConnectFunction& connect);

 private:
  // The prepared statement in pieces: text, or a reference to a parameter.
  struct TSqlPiece {
    std::string Text;
    int Param = -1;
  };
  std::vector<TSqlPiece> pieces_;
  std::vector<std::optional<std::string>> values_;
  void BuildSql();
};

// "User!" with an empty password means no login.
bool IsNoLogin(const std::string& user, const std::string& password);

}  // namespace qy

namespace qy {

// Raises `number` with `parameter` and, when `detail` (the engine's own
// message) is not empty, "[Message du serveur : detail]" after two line
// breaks, all under number 74 so that the composed text reaches the host.
[[noreturn]] void RaiseConnectorError(int number, const std::string& parameter,
                                      const std::string& detail);

}  // namespace qy
