// TGenericReader: the reader of the connectors that hold their data
// themselves. It answers the reader operations from a catalogue of tables
// described by the database definition file, sends record operations to its
// current table and runs SELECT statements through its SQL executor into an
// output table that then becomes the current table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connectors/file/definition_file.h"
#include "connectors/file/generic_table.h"
#include "connectors/file/sql_exec.h"
#include "connectors/framework/data_reader.h"
#include "lib/formats.h"

namespace qy {

class TSqlExec;

class TGenericReader : public TDataReader {
 public:
  TGenericReader();
  ~TGenericReader() override;

  // ----- Reader operations -----
  std::string GetDatabaseLocation() override { return DatabaseLocation; }
  std::string GetDatabaseName() override { return DatabaseName; }
  void SetDatabaseLocation(const std::string& location) override { DatabaseLocation = location; }
  void SetDatabaseName(const std::string& name) override;
  bool GetActive() override { return CurrentTable && CurrentTable->IsActive(); }
  void AppendRecord() override;
  bool GetBof() override;
  void CancelFilter() override;
  void ClearIndexes() override;
  void Close() override;
  void CreateTable(std::string& name, const std::string& fieldDefs, int keyCount) override;
  void DeleteRecord() override;
  void DeleteTable() override;
  std::string GetDriverName() override { return {}; }
  void EditKeys() override;
  void Empty() override;
  bool GetEof() override;
  int GetFieldCount() override;
  std::string GetFieldName(int index) override;
  int GetFieldSize(int index) override;
  std::uint8_t GetFieldType(int index) override;
  void First() override;
  void GetDatabaseNames(TLines& lines) override;
  std::string GetField(int field) override;
  bool HasCurrentRecord() override;
  std::string GetParamList() override;
  int GetRecordCount(int maximum) override;
  int GetRecordID() override;
  void GetTableNames(TLines& lines) override;
  void GotoRecordID(int id) override;
  bool KeyExists() override;
  void Last() override;
  bool LoginPossible(const std::string&) override { return false; }
  void Next() override;
  void Open() override;
  void PostRecord() override;
  void Prior() override;
  bool ReadNativeBooleanField(int field) override;
  double ReadNativeDateTimeField(int field) override;
  long double ReadNativeFloatField(int field) override;
  std::int32_t ReadNativeIntegerField(int field) override;
  std::string ReadNativeStringField(int field, int maximum) override;
  void ReadNativeRow(TNativeRow& row) override;
  void ReadRegisteredDatabases() override;
  void NoteRegisteredDatabase(const std::string& name) override;
  void SelectInfoTable(const std::string& tableName) override;
  void SelectTable(const std::string& tableName) override;
  void SetField(int field, const std::string& value) override;
  void Filter(const TLines& fields, const TLines& conditions) override;
  void SetIndex(const std::string& keyFields, std::uint8_t flag) override;
  void SetParam(int index, std::uint8_t dataType, const std::string& value) override;
  void SetSql(const std::string& statement) override;
  bool TableExists(const std::string& tableName) override;
  int GetTableFieldCount() override;
  std::string GetTableFieldName(int index) override;
  int GetTableFieldSize(int index) override;
  std::uint8_t GetTableFieldType(int index) override;
  void WriteNativeBooleanField(int field, bool value) override;
  void WriteNativeDateTimeField(int field, double value) override;
  void WriteNativeFloatField(int field, long double value) override;
  void WriteNativeIntegerField(int field, std::int32_t value) override;
  void WriteNativeStringField(int field, const std::string& value) override;

  // The configuration form's operations (generic_reader_form.cpp).
  std::string Perform(const std::string& verb, const std::string& argument) override;
  virtual TLines FormSettings();
  virtual void ApplyFormSettings(const TLines& settings);

  // ----- Added operations -----
  virtual std::string GetDefaultExtension() = 0;
  virtual std::unique_ptr<TGenericTable> NewTableObject() = 0;
  virtual std::vector<std::string> ListTableFiles() { return {}; }
  virtual void ReadTableList();
  // A table object given the name (definitions loaded); the caller owns it,
  // unless `borrowed` comes back true (a table of another reader).
  virtual TGenericTable* NewTable(const std::string& name, bool& borrowed);
  virtual void OpenDefinitionFile();
  void CloseDefinitionFile() { DefinitionFile.reset(); }
  virtual void ReadDatabaseSettings();
  virtual void WriteDatabaseSettings();
  // The folder of the database's files, with a trailing slash.
  virtual std::string GetDatabaseFolder() const;
  // The first step of registering a file database: refuses a name that is a
  // path (its ".cvn" file would land elsewhere: UnknownTable), and
  // stores the location with forward slashes and no trailing one. Returns
  // that location, empty when none was given (nothing stored).
  std::string StoreDatabaseLocation(const std::string& name, const std::string& location);
  std::string NewTemporaryTableName();
  // `write`: a changed table's definitions are written at once (the
  // configuration form writes them only at its OK).
  int AnalyseTable(const std::string& tableName, TQyFieldDefs& defs, bool write = true);
  void AutoConfigureDatabase();
  // Whether the table's first record reads as a header (AutoConfigureDatabase's vote).
  virtual bool TableHasHeader(const std::string& name);
  // The output table of a query (a memory table).
  virtual std::unique_ptr<TGenericTable> NewOutputTable();
  // The formats of the database, used to read and write its files.
  const TFormatSettings& FileFormats() const { return fileFormats_; }
  void SetFileFormats();
  // Changes at every change of FileFormats: what a table worked out of the
  // formats (the order of a date's parts) holds while it stays the same.
  std::uint64_t FileFormatsVersion() const { return fileFormatsVersion_; }
  // Name of this connector for message 1225.
  TGenericTable* Table() const { return CurrentTable.get(); }
  TSqlExec* Executor() const { return SqlExec.get(); }
  // The table the reader works on; 1211 when there is none.
  TGenericTable& Current(const char* operation);
  // Field number check of the record operations: 1210 when out of range.
  TGenericTable& CurrentField(int field, const char* operation);

  std::unique_ptr<TDefinitionFile> DefinitionFile;
  char FieldSeparator = '\t';
  bool HasHeader = false;
  bool AbortOnLock = false;
  bool AdviseIndexes = false;
  bool LargeTables = false;
  // The most lines of one chunk of a plain result over a text file that is
  // packed from the file as it is read (TTextTable::PackRows; tests shorten it).
  std::int64_t ChunkRows = 8192;
  bool Secure = false;
  bool WriteMode = false;
  std::string DatabaseLocation;
  std::string DatabaseName;
  std::vector<std::string> TableNames;
  std::unique_ptr<TGenericTable> DefinitionTable;
  std::unique_ptr<TGenericTable> CurrentTable;
  std::unique_ptr<TSqlExec> SqlExec;

 protected:
  // A table's analysis for the form: its result, its fields with the types
  // its samples allow, its first records.
  std::string AnalyseForForm(const std::string& table);
  void SetFormField(const std::string& argument);
  void MoveDefinitions(const std::string& argument);
  // The form's changes to table definitions wait for its OK: the tables
  // changed (analysed anew or edited) keep their definitions in memory, the
  // current one as CurrentTable and those the form left in formTables_; the
  // catalogued tables whose file is gone wait in formDropped_.
  bool FormChanged(const std::string& table) const;
  void MarkFormChanged(const std::string& table, bool changed);
  // Makes `table` current, from formTables_ when the form changed it.
  void SelectFormTable(const std::string& table);
  void DropFormTable(const std::string& table);
  // The catalogue as it will be once the changes are written.
  TLines FormCatalogue();
  void WriteFormDefinitions();
  void ForgetFormDefinitions();
  TLines formChanged_, formDropped_;
  std::vector<std::unique_ptr<TGenericTable>> formTables_;

  // Set through SetFormats only, which moves fileFormatsVersion_ on.
  TFormatSettings fileFormats_ = TFormatSettings::Internal();
  std::uint64_t fileFormatsVersion_ = 1;
  void SetFormats(const TFormatSettings& fs) {
    fileFormats_ = fs;
    ++fileFormatsVersion_;
  }
  // The location registered for a database name ("" when none).
  std::string RegisteredLocation(const std::string& name);
};

// Forgets `table` in the executors that may hold it (it is being freed): its
// reader's, and every reader's of the library when it was lent.
void ForgetTableEverywhere(TGenericTable* table);

}  // namespace qy
