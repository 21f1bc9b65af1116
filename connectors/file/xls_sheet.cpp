/*
 * Serves the binary workbook form by turning libfreexl's cell values into the connector's cells.
 * One open handle is shared by the workbook object and the sheets it gives out, and it closes with
 * the last of them. Opening a sheet reads it through once to find the used range; later reads
 * fetch one row at a time from the same handle. A sheet that cannot be selected or measured comes
 * back as null.
 */
#include "connectors/file/xls_sheet.h"

#include <freexl.h>

#include <algorithm>
#include <vector>

#include "platform/nocase.h"

namespace qy {

namespace {

// One open workbook of libfreexl: a handle with one active sheet at a time,
// so every read selects its sheet first.
class TFreeXlHandle {
 public:
  explicit TFreeXlHandle(const std::string& path) {
    ok_ = freexl_open(path.c_str(), &handle_) == FREEXL_OK;
  }
  ~TFreeXlHandle() {
    // Goes by the handle rather than by ok_, so whatever freexl_open left there is closed.
    if (handle_) freexl_close(handle_);
  }
  // A copy would close the same handle a second time.
  TFreeXlHandle(const TFreeXlHandle&) = delete;
  TFreeXlHandle& operator=(const TFreeXlHandle&) = delete;
  bool Ok() const { return ok_; }
  const void* Get() const { return handle_; }

 private:
  const void* handle_ = nullptr;
  bool ok_ = false;
};

TCell CellOf(const FreeXL_CellValue& v) {
  TCell cell;
  switch (v.type) {
    case FREEXL_CELL_INT:
      cell.Kind = TCellKind::Number;
      cell.Number = v.value.int_value;
      break;
    case FREEXL_CELL_DOUBLE:
      cell.Kind = TCellKind::Number;
      cell.Number = v.value.double_value;
      break;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
      // An empty text leaves the cell Empty, so it does not widen the used range.
      if (v.value.text_value && *v.value.text_value) {
        cell.Kind = TCellKind::Text;
        cell.Text = v.value.text_value;
      }
      break;
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
      if (v.value.text_value) {
        // The library gives dates as ISO texts, which become day serials here; a text that does
        // not parse leaves the cell Empty.
        if (const auto d = ParseIsoDate(v.value.text_value)) {
          cell.Kind = TCellKind::Date;
          cell.Number = *d;
        }
      }
      break;
    default: break;
  }
  return cell;
}

class TXlsSheet : public TWorksheet {
 public:
  TXlsSheet(std::shared_ptr<TFreeXlHandle> handle, unsigned short index)
      : handle_(std::move(handle)), index_(index) {}

  bool Load() {
    if (freexl_select_active_worksheet(handle_->Get(), index_) != FREEXL_OK) return false;
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(handle_->Get(), &rows, &columns) != FREEXL_OK) return false;
    // Capped before the cast: the counts are unsigned, and the limits keep them within an int and
    // the column within an unsigned short.
    rows_ = int(std::min(rows, 1048576u));
    columns_ = int(std::min<unsigned>(columns, 16384u));
    // The used range is where values are, whatever the dimensions record says.
    TSheetRow row;
    for (int r = 1; r <= rows_; ++r) {
      if (!Read(r, row)) return false;
      for (std::size_t c = 0; c < row.Cells.size(); ++c)
        if (row.Cells[c].Kind != TCellKind::Empty) {
          // Rows come in rising order, so the last assignment is the highest row with a value;
          // columns need the maximum, as a later row may be shorter.
          lastRow_ = r;
          lastColumn_ = std::max(lastColumn_, int(c) + 1);
        }
    }
    return true;
  }

  int LastRow() const override { return lastRow_; }
  int LastColumn() const override { return lastColumn_; }
  bool ReadRow(int row, TSheetRow& out) override {
    // Another sheet of the workbook may have been read since, leaving that one active.
    return freexl_select_active_worksheet(handle_->Get(), index_) == FREEXL_OK && Read(row, out);
  }

 private:
  bool Read(int row, TSheetRow& out) {
    out.Cells.clear();
    out.Styled = false;
    // A row outside the sheet's dimensions is a successful read with no cells.
    if (row < 1 || row > rows_) return true;
    out.Cells.resize(std::size_t(columns_));
    for (int c = 0; c < columns_; ++c) {
      FreeXL_CellValue v;
      // The library counts rows and columns from 0, the connector counts rows from 1: row 1 is
      // fetched as 0. A cell it cannot give stays Empty.
      if (freexl_get_cell_value(handle_->Get(), unsigned(row - 1), static_cast<unsigned short>(c),
                                &v) == FREEXL_OK)
        out.Cells[std::size_t(c)] = CellOf(v);
    }
    return true;
  }

  // Shared ownership lets a sheet outlive the workbook object that opened it.
  std::shared_ptr<TFreeXlHandle> handle_;
  unsigned short index_;
  int rows_ = 0, columns_ = 0, lastRow_ = 0, lastColumn_ = 0;
};

class TXlsWorkbook : public TWorkbook {
 public:
  explicit TXlsWorkbook(std::shared_ptr<TFreeXlHandle> handle) : handle_(std::move(handle)) {
    unsigned int count = 0;
    if (freexl_get_info(handle_->Get(), FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) return;
    for (unsigned short i = 0; i < count && i < 65535; ++i) {
      const char* name = nullptr;
      if (freexl_get_worksheet_name(handle_->Get(), i, &name) == FREEXL_OK && name)
        names_.push_back(name);
    }
  }

  std::vector<std::string> SheetNames() const override { return names_; }

  std::unique_ptr<TWorksheet> OpenSheet(const std::string& name) override {
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (!nocase::Equal(names_[i], name)) continue;
      auto sheet = std::make_unique<TXlsSheet>(handle_, static_cast<unsigned short>(i));
      if (!sheet->Load()) return nullptr;
      return sheet;
    }
    return nullptr;
  }

 private:
  std::shared_ptr<TFreeXlHandle> handle_;
  std::vector<std::string> names_;
};

}  // namespace

std::unique_ptr<TWorkbook> OpenXlsWorkbook(const std::string& path) {
  auto handle = std::make_shared<TFreeXlHandle>(path);
  if (!handle->Ok()) return nullptr;
  return std::make_unique<TXlsWorkbook>(handle);
}

}  // namespace qy
