// TJetReader: the reader of the Jet connector library. A database is a Jet
// file (".mdb") read with mdbtools into a cached SQLite copy; the reader runs
// the engine's Jet SQL there after rewriting what SQLite reads otherwise
// ("#date#" literals, double-quoted texts). Read-only; a workgroup file's
// users and rights are not available, so a login is not checked.
#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "connectors/native/jet_database.h"
#include "connectors/native/native_reader.h"
#include "lib/formats.h"

namespace qy {

// Jet SQL as SQLite runs it: "#...#" date literals (in `dates`' short date
// format, or ISO) become the day numbers the copy stores, texts between
// double quotes become single-quoted texts. Raises 1207 for a date literal
// that does not read.
std::string JetToSqlite(const std::string& sql, const TFormatSettings& dates);

class TJetReader : public TNativeReader {
 public:
  TJetReader();
  ~TJetReader() override;

  std::string Location;

  bool ExecSql(const std::string& statement) override;
  std::string GetDatabaseLocation() override { return Location; }
  void SetDatabaseLocation(const std::string& location) override { Location = location; }
  void SetDatabaseName(const std::string& name) override;
  bool GetBof() override;
  bool GetEof() override;
  void Close() override;
  void CopyDatabase(const std::string& name, const std::string& destination) override;
  std::string GetDriverName() override { return {}; }
  int GetFieldCount() override;
  int GetFieldSize(int) override { return 0; }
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
  void ReadRegisteredDatabases() override;
  void SelectInfoTable(const std::string& tableName) override;
  int GetTableFieldSize(int) override { return 0; }
  std::string GetMemoField(int field) override;

 private:
  using TValue = std::variant<std::monostate, std::int64_t, double, std::string>;
  std::shared_ptr<TJetDatabase> database_;
  std::vector<std::vector<TValue>> rows_;
  long position_ = 0;

  void Connect();
  const TValue& Value(int field);
  TDataType MappedType(TDataType type) const;
};

void InitializeJetReader();
void FinalizeJetReader();

}  // namespace qy
