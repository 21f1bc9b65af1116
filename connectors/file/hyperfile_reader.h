// The HyperFile connector, read only: a database is an analysis (".wdd",
// a ".wdl" library or an ".exe" holding one) that describes the tables;
// each table is a data file (".fic") read record by record by position,
// with its memo file (".mmo") beside it. The analysis takes the place of
// the definition file, and the database's settings are registry values.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "connectors/file/generic_reader.h"
#include "connectors/file/hf_analysis.h"

namespace qy {

class THyperfileReader;

class THyperfileTable : public TGenericTable {
 public:
  explicit THyperfileTable(THyperfileReader& reader);
  ~THyperfileTable() override;

  void LoadFieldDefs() override;
  void Open() override;
  void Close() override;
  void Rewind() override;
  void ReadNext() override;
  void GotoPosition(std::int64_t position) override;
  // Records of the data file, deleted ones included.
  std::int64_t RecordCount() override;
  std::int64_t GetFileAge() const override;

  // The full path of the data file.
  std::string DataFileName() const;
  const THfTableLayout& Layout() const { return layout_; }
  const THfFile& IndexFile() const { return indexFile_; }
  int RecordLength() const { return recordLength_; }

 private:
  void DataRead();
  void CheckLayout() const;
  void CreateHfIndexes();

  THyperfileReader& hf_;
  THfTableLayout layout_;
  THfFile dataFile_;
  THfFile indexFile_;
  std::string memoFile_;
  std::string recordBuffer_;
  int recordLength_ = 0;
};

class THyperfileReader : public TGenericReader {
 public:
  THyperfileReader();

  void GetJoinRichDef(int, TLines& lines) override { lines.clear(); }
  // A memo field gives its memo's text.
  std::string GetField(int field) override;
  void GetTableDescriptions(TLines& lines) override;
  void GetTableFieldRichDef(int index, TLines& lines) override;
  // 4 when the file does not exist.
  void SetDatabaseLocation(const std::string& location) override;
  void SetDatabaseName(const std::string& name) override;
  // The analysis file chosen in the file chooser (texts 8718 and 8719).
  bool BrowseDatabaseLocation(std::string& location, int maxLength) override;
  void AutoConfigure() override;
  void CopyDatabase(const std::string& name, const std::string& destination) override;
  TLines CustomLocations() override;
  // Also "SetCustomLocations": the per-table folders (table=folder lines)
  // the next SaveDatabasePreferences writes.
  std::string Perform(const std::string& verb, const std::string& argument) override;
  void RegisterDatabase(const std::string& name, const std::string& location,
                        const std::string& user, const std::string& password) override;
  void SaveDatabasePreferences(const std::string& name) override;
  std::string GetDefaultExtension() override { return ".fic"; }
  std::string GetDatabaseFolder() const override;
  void OpenDefinitionFile() override;
  void ReadDatabaseSettings() override;
  void WriteDatabaseSettings() override {}
  void ReadTableList() override;
  std::unique_ptr<TGenericTable> NewTableObject() override {
    return std::make_unique<THyperfileTable>(*this);
  }

  // The catalogue entry of a table; 2 ("TGenericTable.TableIndex") when absent.
  std::size_t TableIndex(const std::string& name) const;
  // The full path of catalogue table `table`'s data file, and of its memo file.
  std::string DataFileOf(std::size_t table) const;
  std::string MemoFileOf(std::size_t table) const;
  // A memo field's text; empty for address 0. The link must name the memo
  // file of a table of the database (2 otherwise): a link never opens
  // another file.
  std::string ReadMemoField(const std::string& link);
  // An image field's picture bytes (a Windows bitmap); empty for address 0.
  std::string ReadImageField(const std::string& link);

  THfAnalysis Analysis;
  std::string DataPath;
  TNameValues TableLocations;
};

}  // namespace qy
