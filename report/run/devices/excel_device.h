// The Excel device writes the rows of the text device's protocol (the same
// options, blocks, header modes, report or dataset source) into the cells
// of a workbook's first sheet instead of text lines: the header in bold on
// row 1, the data from row 2 always, each value in a cell of its type
// (numbers, dates with a date format, Booleans, texts kept as texts). A
// name ending in ".xls" is written as ".xlsx" and converted by LibreOffice.
#pragma once

#include <cstdint>
#include <string>

#include "report/run/devices/text_device.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace qy {

// One cell as the device writes it.
struct TCellValue {
  enum TKind : std::uint8_t { ckEmpty, ckText, ckNumber, ckDate, ckBoolean } Kind = ckEmpty;
  std::string Text;   // what the cell shows (the formatted value of a field)
  double Number = 0;  // a number, a date (days since 30 Dec 1899), a Boolean (0 or 1)
  bool Bold = false;
};

class TExcelDevice : public TTextDevice {
 public:
  // The largest sheet the format holds.
  static constexpr std::int32_t kMaxRows = 1048576, kMaxCols = 16384;

  explicit TExcelDevice(TQuillory& report);
  ~TExcelDevice() override;

  std::int32_t Col = 0, MaxCol = 0;  // the last column written in the row (0 before the first)
  std::int32_t Row = 0, MaxRow = 0;  // 1-based
  bool SaveWorkbook = true;
  bool ShowExcel = false;  // "Show": the file opened in its application once written

  void SetCol(std::int32_t col);
  void SetRow(std::int32_t row);
  // "A1:" and the last cell used ("A1:AB12").
  std::string MaxRange() const;
  // The column's letters: 1 "A", 26 "Z", 27 "AA", 16384 "XFD".
  static std::string ColumnLetters(std::int32_t col);

  void OpenDevice() override;
  void CloseDevice(bool print) override;
  void OpenFile() override;
  void CloseFile() override;
  void WriteFileHeader() override;
  void FlushBuffer() override;
  void WriteValue(const std::string& value, TDataType type) override;

 protected:
  void WriteFieldValue(const TReportField& field) override;
  // The old format asked by the name (".xls"), converted from ours by
  // LibreOffice at close; empty for our own format.
  virtual std::string OldFormatExtension() const { return ".xls"; }
  virtual std::string OwnFormatExtension() const { return ".xlsx"; }
  // Where the cells go: a sheet of a workbook here; the Word device keeps
  // a table instead. `file` is the file to write.
  virtual void BeginOutput(const std::string& file);
  virtual void PutCell(const TCellValue& cell);
  virtual void EndOutput();
  virtual void DiscardOutput();

 private:
  // The cell (Row, Col) must fit the sheet: 16650 otherwise.
  void CheckCellFits() const;
  void Put(TCellValue cell);

  std::string workFile_;    // the file written; differs from FileName when converting
  std::string workFolder_;  // the temporary folder of a conversion
  std::string officeProgram_;
  lxw_workbook* workbook_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  lxw_format* bold_ = nullptr;
  lxw_format* date_ = nullptr;
  lxw_format* dateTime_ = nullptr;
};

}  // namespace qy
