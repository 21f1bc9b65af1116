/*
 * Writes exported rows as typed cells of an xlsx workbook through libxlsxwriter. OpenFile picks
 * the file to write and starts the workbook; WriteValue and WriteFieldValue step Col, turn one
 * value into a TCellValue and hand it through Put to the virtual PutCell, and FlushBuffer moves on
 * to the next row. Row and Col are the shared 1-based position, and rows must go out in ascending
 * order because finished ones leave memory. CloseFile completes the workbook, converting it when
 * the old format was asked for, or frees it unwritten when Failed is set.
 */
#include "report/run/devices/excel_device.h"

#include <xlsxwriter.h>

#include <cmath>
#include <filesystem>

#include "lib/conversions.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "platform/dynlib.h"
#include "platform/nocase.h"
#include "platform/text.h"
#include "platform/utf8.h"
#include "report/model/document.h"
#include "report/model/report_field.h"
#include "report/model/report_field_kinds.h"
#include "report/run/devices/office_convert.h"
#include "report/run/quillory.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

// The longest text a cell holds.
constexpr std::size_t kMaxCellText = 32767;

// The user's format wins when both readers accept the text; no value means that neither could read
// it.
std::optional<long double> ReadCellNumber(const std::string& text, const TFormatSettings& fs) {
  if (auto v = TryNewStrToFloat(text, fs)) return v;
  return TryQyStrToFloat(text);
}

std::optional<TDateTime> ReadCellDate(const std::string& text, const TFormatSettings& fs) {
  if (auto v = TryNewStrToDateTime(text, fs)) return v;
  return TryQyStrToDateTime(text);
}

// libxlsxwriter, loaded at the first workbook: a run to any other channel
// never maps it, nor the zip and crypto libraries it brings along. The entry
// points keep the library's own names and types.
#define QY_XLSX_ENTRIES(X)  \
  X(workbook_new_opt)       \
  X(workbook_add_worksheet) \
  X(workbook_add_format)    \
  X(workbook_close)         \
  X(lxw_workbook_free)      \
  X(format_set_bold)        \
  X(format_set_num_format)  \
  X(worksheet_write_string) \
  X(worksheet_write_number) \
  X(worksheet_write_boolean)

// One pointer per entry, typed from the library's own header, so that calls through the table are
// type-checked like direct ones.
struct TXlsxApi {
#define QY_XLSX_ENTRY(name) decltype(&::name) name = nullptr;
  QY_XLSX_ENTRIES(QY_XLSX_ENTRY)
#undef QY_XLSX_ENTRY
};

class TXlsxLibrary {
 public:
  TXlsxLibrary() {
    constexpr const char* kLibrary = "libxlsxwriter.so.4";  // the headers' ABI
    if (!library_.LoadForProcess(kLibrary))
      RaiseError(Msg::SystemLibraryNotLoaded, library_.LastError());
#define QY_XLSX_BIND(name)              \
  if (!library_.Bind(api_.name, #name)) \
    RaiseError(Msg::SystemLibraryNotLoaded, std::string(kLibrary) + ": " #name);
    // A missing entry raises here, so a table handed out by Api() holds no null pointer.
    QY_XLSX_ENTRIES(QY_XLSX_BIND)
#undef QY_XLSX_BIND
  }
  const TXlsxApi& Api() const { return api_; }

 private:
  DynLib library_;
  TXlsxApi api_;
};

// Loaded at the first call (again at the next one when loading failed) and
// kept until the process ends.
const TXlsxApi& Xlsx() {
  static const TXlsxLibrary library;
  return library.Api();
}

// Moves a file, also to another file system.
void MoveConvertedFile(const std::string& from, const std::string& to) {
  // A rename cannot cross file systems, and the work folder may be on another one than the target.
  // After any rename error the content is copied instead; failing to remove the source afterwards
  // is ignored.
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) return;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) RaiseError(Msg::CantCreateFile, to);
  fs::remove(from, ec);
}

}  // namespace

TExcelDevice::TExcelDevice(TQuillory& report) : TTextDevice(report) {}

// Cleans up after a run that did not reach its close. Xlsx() has no loading left to do here, since
// workbook_ is set only through the loaded library.
TExcelDevice::~TExcelDevice() {
  if (workbook_) Xlsx().lxw_workbook_free(workbook_);
  if (!workFolder_.empty()) DelTree(workFolder_, false);
}

void TExcelDevice::SetCol(std::int32_t col) {
  Col = col;
  MaxCol = std::max(MaxCol, col);
}

void TExcelDevice::SetRow(std::int32_t row) {
  Row = row;
  MaxRow = std::max(MaxRow, row);
}

// Base 26 without a zero digit, hence the n - 1, with the letters found from the right: 28 gives B
// (27 % 26 = 1), then n = 27 / 26 = 1 gives A, so "AB". Column 0 gives an empty text.
std::string TExcelDevice::ColumnLetters(std::int32_t col) {
  std::string letters;
  for (std::int32_t n = col; n > 0; n = (n - 1) / 26)
    letters.insert(letters.begin(), char('A' + (n - 1) % 26));
  return letters;
}

std::string TExcelDevice::MaxRange() const {
  return "A1:" + ColumnLetters(MaxCol) + std::to_string(MaxRow);
}

void TExcelDevice::OpenDevice() {
  if (SaveWorkbook) ShowExcel = QyStrToBool(ValueOf(Report().ChannelParams, "Show"), false, false);
  TTextDevice::OpenDevice();
}

void TExcelDevice::OpenFile() {
  if (FileName.empty() || fs::is_directory(FileName)) RaiseError(Msg::BadFilePath, FileName);
  workFile_ = FileName;
  const fs::path name(FileName);
  if (nocase::Equal(name.extension().string(), OldFormatExtension())) {
    // Nothing is written when the converter is missing.
    officeProgram_ = OfficeProgram();
    if (officeProgram_.empty()) RaiseError(Msg::OfficeConnectionFailed, "LibreOffice");
    // The workbook is built in a folder of its own, "out.xls" as "out.xlsx", and no output for
    // FileName is opened until the conversion has succeeded.
    workFolder_ = MakeTempDir();
    workFile_ = WithEndSlash(workFolder_) + name.stem().string() + OwnFormatExtension();
  } else {
    // Written to a temporary that takes the file's place when the export ends well.
    workFile_ = OpenOutputFile(FileName);
  }
  BeginOutput(workFile_);
  // Row 1 is kept for the header. Column 0 means nothing written yet, as both writers step Col
  // before using it.
  SetRow(1);
  SetCol(0);
}

void TExcelDevice::CloseFile() {
  if (Failed) {
    DiscardOutput();
  } else {
    // The workbook must be complete on disk before the converter reads it.
    EndOutput();
    if (!workFolder_.empty()) {
      // The converter takes the format without its dot: ".xls" becomes "xls".
      const std::string format = OldFormatExtension().substr(1);
      const std::string converted =
          WithEndSlash(workFolder_) + fs::path(workFile_).stem().string() + OldFormatExtension();
      // Success needs both the converter's own answer and the result file in the folder.
      if (!ConvertWithOffice(officeProgram_, {workFile_}, format, workFolder_) ||
          !fs::exists(converted)) {
        DelTree(workFolder_, false);
        workFolder_.clear();
        RaiseError(Msg::OfficeConnectionFailed, "LibreOffice");
      }
      // The moved file becomes the output's temporary, which takes the place of FileName when the
      // outputs are placed after a good run.
      MoveConvertedFile(converted, OpenOutputFile(FileName));
    }
  }
  if (!workFolder_.empty()) DelTree(workFolder_, false);
  workFolder_.clear();
}

void TExcelDevice::CloseDevice(bool print) {
  TTextDevice::CloseDevice(print);
  // Tested after the base close, because files are registered during closing; when none was, there
  // is nothing to show.
  if (print && ShowExcel && !Report().ExportedFiles.empty())
    Report().DisplayFile(Report().ExportedFiles.back());
}

void TExcelDevice::WriteFileHeader() {
  TTextDevice::WriteFileHeader();
  // The data starts on row 2, also without a header.
  SetRow(2);
  SetCol(0);
}

void TExcelDevice::FlushBuffer() {
  // Only a row that took a column advances, so a repeated flush leaves no blank row. Columns left
  // empty count as taken.
  if (Col > 0) SetRow(Row + 1);
  SetCol(0);
}

void TExcelDevice::WriteValue(const std::string& value, TDataType type) {
  // The column is taken even when the value proves unreadable and its cell stays empty, so that
  // later values remain under their own headers.
  SetCol(Col + 1);
  TCellValue cell;
  cell.Text = value;
  // Data starts on row 2, so row 1 can only hold titles; they stay texts whatever the type of
  // their column.
  if (Row == 1 && HeaderMode != 0) {
    cell.Kind = TCellValue::ckText;
    cell.Bold = true;
    return Put(std::move(cell));
  }
  switch (type) {
    case dtFloat:
    case dtInteger:
      if (auto v = ReadCellNumber(value, UserFormat()))
        cell.Kind = TCellValue::ckNumber, cell.Number = double(*v);
      break;
    case dtDateTime:
      if (auto v = ReadCellDate(value, UserFormat()))
        cell.Kind = TCellValue::ckDate, cell.Number = *v;
      break;
    case dtBoolean:
      if (auto v = TryStrToBool(value, UserFormat()))
        cell.Kind = TCellValue::ckBoolean, cell.Number = *v;
      break;
    case dtString: cell.Kind = TCellValue::ckText; break;
    default: break;  // memos, pictures: the column stays empty
  }
  Put(std::move(cell));
}

// Takes numbers, dates and Booleans from the field itself instead of parsing its formatted text,
// so the display format cannot make them unreadable.
void TExcelDevice::WriteFieldValue(const TReportField& field) {
  SetCol(Col + 1);
  TCellValue cell;
  cell.Text = field.GetAsFormatted();
  switch (field.GetDataType()) {
    case dtFloat: {
      // Rounded first, then a percentage becomes a fraction: 12.25 shown
      // as "12.25%" is 0.1225.
      std::string format = field.Format();
      if (const TDocument* doc = ReportDocument()) format = doc->RealFormat(format);
      format = Trim(format);
      long double v = QyRound(field.GetAsFloat(), 3);
      if (!format.empty() && format.back() == '%') v /= 100;
      cell.Kind = TCellValue::ckNumber;
      cell.Number = double(v);
      break;
    }
    case dtInteger:
      cell.Kind = TCellValue::ckNumber;
      cell.Number = double(field.GetAsFloat());
      break;
    case dtDateTime:
      // A date of 0 means no date: the cell stays empty instead of showing 30 Dec 1899.
      if (field.GetAsFloat() != 0)
        cell.Kind = TCellValue::ckDate, cell.Number = double(field.GetAsFloat());
      break;
    case dtBoolean:
      if (auto* flag = dynamic_cast<const TReportBooleanField*>(&field))
        cell.Kind = TCellValue::ckBoolean, cell.Number = flag->GetAsBoolean();
      break;
    case dtString: cell.Kind = TCellValue::ckText; break;
    default: cell.Text.clear(); break;  // memos, pictures: the column stays empty
  }
  Put(std::move(cell));
}

void TExcelDevice::Put(TCellValue cell) { PutCell(cell); }

void TExcelDevice::CheckCellFits() const {
  if (Row > kMaxRows || Col > kMaxCols) RaiseError(Msg::SheetTooLarge, FileName);
}

void TExcelDevice::BeginOutput(const std::string& file) {
  // Rows are written out as they end: a million rows take little memory.
  lxw_workbook_options options{};
  // In this mode the library holds only the current row, so a cell of an earlier row can no longer
  // be written.
  options.constant_memory = LXW_TRUE;
  workbook_ = Xlsx().workbook_new_opt(file.c_str(), &options);
  if (!workbook_) RaiseError(Msg::CantCreateFile, file);
  // The sheet and the formats belong to the workbook and are freed with it.
  sheet_ = Xlsx().workbook_add_worksheet(workbook_, nullptr);
  bold_ = Xlsx().workbook_add_format(workbook_);
  Xlsx().format_set_bold(bold_);
  date_ = Xlsx().workbook_add_format(workbook_);
  Xlsx().format_set_num_format(date_, "dd/mm/yyyy");
  dateTime_ = Xlsx().workbook_add_format(workbook_);
  Xlsx().format_set_num_format(dateTime_, "dd/mm/yyyy hh:mm:ss");
}

void TExcelDevice::PutCell(const TCellValue& cell) {
  // Checked before the test for empty cells, so an empty value beyond the last row or column
  // raises too.
  CheckCellFits();
  if (!sheet_ || cell.Kind == TCellValue::ckEmpty) return;
  // The library counts from 0: cell A1 is Row 1, Col 1 here and (0, 0) there.
  const auto row = lxw_row_t(Row - 1);
  const auto col = lxw_col_t(Col - 1);
  switch (cell.Kind) {
    case TCellValue::ckText:
      if (cell.Text.empty()) return;
      // Longer texts than a cell holds keep what fits.
      Xlsx().worksheet_write_string(sheet_, row, col,
                                    utf8::Length(cell.Text) > kMaxCellText
                                        ? utf8::Left(cell.Text, kMaxCellText).c_str()
                                        : cell.Text.c_str(),
                                    cell.Bold ? bold_ : nullptr);
      break;
    case TCellValue::ckNumber:
      Xlsx().worksheet_write_number(sheet_, row, col, cell.Number, nullptr);
      break;
    case TCellValue::ckDate:
      // From 1 March 1900 on the sheet counts days as TDateTime does, so the number goes in
      // unchanged. A whole one such as 45000 shows the date alone; 45000.5 also shows 12:00:00.
      Xlsx().worksheet_write_number(sheet_, row, col, cell.Number,
                                    cell.Number == std::floor(cell.Number) ? date_ : dateTime_);
      break;
    case TCellValue::ckBoolean:
      Xlsx().worksheet_write_boolean(sheet_, row, col, cell.Number != 0, nullptr);
      break;
    case TCellValue::ckEmpty: break;
  }
}

void TExcelDevice::EndOutput() {
  if (!workbook_) return;
  // workbook_close frees the workbook even when it fails. The members are cleared first, or the
  // destructor would free it a second time after the error is raised.
  lxw_workbook* workbook = workbook_;
  workbook_ = nullptr;
  sheet_ = nullptr;
  if (Xlsx().workbook_close(workbook) != LXW_NO_ERROR) RaiseError(Msg::CantCreateFile, workFile_);
}

// Frees the workbook without packing it into a file. The cleared pointers keep the destructor from
// freeing it again and make PutCell write nothing more.
void TExcelDevice::DiscardOutput() {
  if (workbook_) Xlsx().lxw_workbook_free(workbook_);
  workbook_ = nullptr;
  sheet_ = nullptr;
}

}  // namespace qy
