// Memory tables and the memory connector's reader. A memory table holds its
// rows as records in insertion order (a row's identifier is its position);
// its current record is the stored row itself. It is also the output table of
// every query of a generic reader. The memory connector's tables are the
// current tables of its live readers: a SELECT of one reader finds the table
// another reader filled, by name.
#pragma once

#include <memory>
#include <vector>

#include "connectors/file/generic_reader.h"

namespace qy {

class TMemTable : public TGenericTable {
 public:
  explicit TMemTable(TGenericReader& reader) : TGenericTable(reader) {}
  ~TMemTable() override;

  void Rewind() override;
  void ReadNext() override { GotoPosition(Position + 1); }
  void GotoPosition(std::int64_t id) override;
  std::int64_t RecordCount() override;
  void Append() override;
  void DeleteRecord() override;
  void Empty() override;
  void LoadFieldDefs() override {}
  std::unique_ptr<TCustomIndex> CreateIndex(const std::string& key) override;

  std::vector<std::unique_ptr<TDataRecord>> Records;
};

class TMemReader : public TGenericReader {
 public:
  TMemReader();
  void SetDatabaseName(const std::string& name) override;
  void ReadRegisteredDatabases() override {}
  void GetDatabaseNames(TLines& lines) override { lines.clear(); }
  void ReadTableList() override;
  void GetTableNames(TLines& lines) override {
    ReadTableList();
    lines = TableNames;
  }
  bool TableExists(const std::string& tableName) override;
  void SelectTable(const std::string& tableName) override;
  void OpenDefinitionFile() override {}
  TGenericTable* NewTable(const std::string& name, bool& borrowed) override;
  std::string GetDefaultExtension() override { return {}; }
  std::unique_ptr<TGenericTable> NewTableObject() override {
    return std::make_unique<TMemTable>(*this);
  }
  void AutoConfigure() override { RaiseError2("TMemReader.AutoConfigure"); }
  // A memo column holds its text, a picture column the picture's handle, as
  // the host wrote them (a pushed row's, a copied row's): given back as they
  // are, never read as the name of a blob file as a file table's column is.
  std::string GetField(int field) override;
  void SetField(int field, const std::string& value) override;

 private:
  [[noreturn]] static void RaiseError2(const char* detail);
};

}  // namespace qy
