// A workbook read as the Excel connector sees it: named worksheets, each a
// grid of cells read one row at a time by row number (from 1). Two forms
// serve it: ".xlsx" workbooks (a zip of XML parts) and ".xls" workbooks
// (the older binary form); the form is told by the file's first bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qy {

// The value of one cell. Dates are day serials from 30 Dec 1899.
enum class TCellKind : std::uint8_t { Empty, Number, Text, Boolean, Date };

struct TCell {
  TCellKind Kind = TCellKind::Empty;
  double Number = 0;  // Number, Date, Boolean (1 or 0)
  std::string Text;   // Text
};

// One row: its cells from column 1 on, and whether its first cell is bold or
// italic (a styled row: a title or a subtotal rather than data).
struct TSheetRow {
  std::vector<TCell> Cells;
  bool Styled = false;
};

class TWorksheet {
 public:
  virtual ~TWorksheet() = default;
  // The last row and the last column holding a value; 0 for an empty sheet.
  virtual int LastRow() const = 0;
  virtual int LastColumn() const = 0;
  // Reads the row into `row` (its cells cleared first); a row the sheet does
  // not hold leaves no cell. False when the row cannot be read.
  virtual bool ReadRow(int row, TSheetRow& out) = 0;
};

class TWorkbook {
 public:
  virtual ~TWorkbook() = default;
  // The sheet names in workbook order.
  virtual std::vector<std::string> SheetNames() const = 0;
  // The named sheet (names compared without regard to case); null when the
  // workbook has none of that name or it cannot be read.
  virtual std::unique_ptr<TWorksheet> OpenSheet(const std::string& name) = 0;
};

// Opens a workbook file of either form; null when it is neither or damaged.
std::unique_ptr<TWorkbook> OpenWorkbook(const std::string& path);

// The number of a column's letters ("A" 1, "AB" 28) at the start of a cell
// reference ("AB12"); 0 when there are none or the number is too large.
int ColumnOfReference(const std::string& reference);

// "2024-03-05", "2024-03-05T10:20:30" (or a blank for the "T"), "10:20:30"
// as a day serial; none when the text is no such date.
std::optional<double> ParseIsoDate(const std::string& text);

}  // namespace qy
