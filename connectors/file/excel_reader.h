// The Excel connector: a database is one workbook (".xlsx" or ".xls"), each
// worksheet a read-only table named after the sheet. The definition file
// lies beside the workbook; a table's position is its sheet row (from 1).
// A row read sets every field: an empty cell gives an empty text, 0 or
// false, never the value of the row read before.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "connectors/file/generic_reader.h"
#include "connectors/file/workbook.h"

namespace qy {

class TExcelReader;

class TExcelTable : public TGenericTable {
 public:
  explicit TExcelTable(TExcelReader& reader);

  // The workbook's folder, the table name and a slash.
  std::string GetBlobFolder() const override;
  // Always in memory, whatever the table's size.
  std::unique_ptr<TCustomIndex> CreateIndex(const std::string& key) override;
  bool CheckStructure() override;
  // To the header row (0 without one), no record.
  void Rewind() override;
  // The next row that is not skipped (styled, or empty in the table's columns).
  void ReadNext() override;
  void GotoPosition(std::int64_t row) override;
  void Open() override;
  void Close() override;
  // The current index's count; 2 without an index.
  std::int64_t RecordCount() override;
  std::int64_t GetFileAge() const override;
  void LoadFieldDefs() override;
  // The table's section: "*HeaderRow" (with a header) then one key per field.
  void SaveFieldDefs() override;
  // Chooses the header row among the first 20 rows.
  void DetectHeaderRow();

  int HeaderRow = 0;
  int LastRow = 0;
  int LastColumn = 0;

 private:
  void ReadCurrent();
  int CountFilledCells(int row);
  // A cell as the text the type analysis and string fields see.
  std::string CellText(const TCell& cell) const;
  void StoreCell(int field, const TCell& cell);
  void ReadRowOrFail(int row);

  TExcelReader& excel_;
  std::unique_ptr<TWorksheet> sheet_;
  TSheetRow row_;
};

class TExcelReader : public TGenericReader {
 public:
  TExcelReader();

  // The workbook path; 4 when the file does not exist.
  void SetDatabaseLocation(const std::string& location) override;
  // Then "Level" 1 and the workbook opened (1200 when it cannot be read).
  void SetDatabaseName(const std::string& name) override;
  void AutoConfigure() override;
  // The workbook chosen in the file chooser (texts 8615 and 8616).
  bool BrowseDatabaseLocation(std::string& location, int maxLength) override;
  // A header row is often bold: its sheet's first row is read as it stands,
  // styled or not.
  bool TableHasHeader(const std::string& name) override;
  // Copies the workbook file only.
  void CopyDatabase(const std::string& name, const std::string& destination) override;
  // The table's definitions only: no sheet is made.
  void CreateTable(std::string& name, const std::string& fieldDefs, int keyCount) override;
  void RegisterDatabase(const std::string& name, const std::string& location,
                        const std::string& user, const std::string& password) override;
  std::string GetDefaultExtension() override { return ".xls"; }
  std::string GetDatabaseFolder() const override;
  std::vector<std::string> ListTableFiles() override;
  void ReadDatabaseSettings() override;
  void WriteDatabaseSettings() override;
  std::unique_ptr<TGenericTable> NewTableObject() override {
    return std::make_unique<TExcelTable>(*this);
  }
  // The form also sets the two row options and the current table's header row.
  TLines FormSettings() override;
  void ApplyFormSettings(const TLines& settings) override;
  std::string Perform(const std::string& verb, const std::string& argument) override;

  // The open workbook; 1200 when none is open.
  TWorkbook& Workbook();
  std::string WorkbookPath() const;

  bool IgnoreEmptyRows = true;
  bool IgnoreStyledRows = true;

 private:
  std::unique_ptr<TWorkbook> workbook_;
  std::string workbookPath_;
};

}  // namespace qy
