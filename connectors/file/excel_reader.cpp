/*
 * Reads the worksheets of one Excel workbook as read-only tables, a record being one sheet row.
 * The reader opens the workbook when the database name is set, or later when a table asks for it,
 * and each table takes its own sheet from it in Open. Open measures the sheet and settles the
 * header row before Rewind, because reading starts just below that row. ReadNext and GotoPosition
 * both go through ReadCurrent, which loads the row into the shared buffer row_, converts its cells
 * to the field types and leaves the outcome in State: 1 for a record, 2 for a row to skip, 3 for
 * none. Field definitions, the header row and the row options are kept in the definition file, not
 * in the workbook.
 */
#include "connectors/file/excel_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "connectors/file/file_browse.h"
#include "connectors/framework/connector_info.h"
#include "lib/conversions.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/strings.h"

namespace qy {

namespace {
const char* const kExcelDatabase = "*Database";
const char* const kHeaderRowKey = "*HeaderRow";

std::string WithForwardSlashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// A number as a sheet shows it in General format, with the database's
// decimal separator.
std::string SheetNumberText(double x, const TFormatSettings& fs) {
  // Whole numbers below 1e15 are written without an exponent or decimals, others with up to 15
  // significant digits: 1200 gives "1200", 1e15 gives "1e+15", and 12.5 gives "12,5" when the
  // separator is a comma.
  char text[64];
  if (std::fabs(x) < 1e15 && x == std::trunc(x)) std::snprintf(text, sizeof text, "%.0f", x);
  else std::snprintf(text, sizeof text, "%.15g", x);
  std::string out = text;
  if (fs.DecimalSeparator != ".")
    if (const auto dot = out.find('.'); dot != std::string::npos)
      out.replace(dot, 1, fs.DecimalSeparator);
  return out;
}

// Rounded to the nearest integer, halves to even; none out of range.
std::optional<std::int32_t> SheetInteger(double x) {
  // The range is tested after rounding and before the cast, since casting a double outside the
  // 32-bit range is undefined. 2.5 gives 2 and 3.5 gives 4; 2147483647.5 rounds to 2147483648 and
  // gives none.
  const double r = std::nearbyint(x);
  if (!std::isfinite(r) || r < INT32_MIN || r > INT32_MAX) return std::nullopt;
  return std::int32_t(r);
}

// A cell value that does not fit its field.
struct ECellConversion {};
}  // namespace

// ----------------------------------------------------------------- table

TExcelTable::TExcelTable(TExcelReader& reader) : TGenericTable(reader), excel_(reader) {}

std::string TExcelTable::GetBlobFolder() const {
  return excel_.GetDatabaseFolder() + TableName + "/";
}

std::unique_ptr<TCustomIndex> TExcelTable::CreateIndex(const std::string& key) {
  auto index = std::make_unique<TMemIndex>(*this, false);
  index->SetUp(key);
  return index;
}

std::int64_t TExcelTable::RecordCount() {
  // The sheet cannot give the count itself: LastRow also includes the header and the rows that
  // ReadCurrent marks as skipped. So a current index is required.
  if (!CurrentIndex()) RaiseError(Msg::InternalError, "TExcelTable.RecordCount");
  return CurrentIndex()->ItemCount();
}

// The stamp is the workbook file's modification time in nanoseconds, 0 when the file cannot be
// examined. All sheets share it, so a change to one sheet alters the age of every table.
std::int64_t TExcelTable::GetFileAge() const {
  struct stat st {};
  if (::stat(excel_.WorkbookPath().c_str(), &st) != 0) return 0;
  return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

void TExcelTable::LoadFieldDefs() {
  TGenericTable::LoadFieldDefs();
  // 0 means not known yet and makes Open detect the row. A negative stored value is raised to 0
  // and so has the same effect.
  HeaderRow = 0;
  if (Reader.HasHeader && Reader.DefinitionFile) {
    // Both sections are tried and the later one wins: a header row found under TableFileName()
    // replaces the one found under TableName.
    for (const std::string& section : {TableName, TableFileName()})
      if (Reader.DefinitionFile->HasKey(section, kHeaderRowKey))
        HeaderRow = std::max(
            0, QyStrToInt(Reader.DefinitionFile->Read(section, kHeaderRowKey, "0"), false));
  }
  // The record buffer belongs to the former field definitions, so it is dropped here and Open
  // makes a new one with OwnBuffer.
  OwnRecord.reset();
  SetRecord(nullptr);
}

void TExcelTable::SaveFieldDefs() {
  if (!Reader.DefinitionFile) return;
  // Erased first, because LoadFieldDefs would let a header row left in this section override the
  // one written below. Should both names be equal, the order also keeps the new section from being
  // erased.
  Reader.DefinitionFile->EraseSection(TableFileName());
  TDefinitionFile::TKeyValues keys;
  if (Reader.HasHeader && FieldDefs.Count() > 0)
    keys.emplace_back(kHeaderRowKey, std::to_string(HeaderRow));
  for (int i = 0; i < FieldDefs.Count(); ++i)
    keys.emplace_back(FieldDefs.GetFieldName(i), DefinitionValue(FieldDefs, i));
  Reader.DefinitionFile->WriteSection(TableName, keys);
}

void TExcelTable::Open() {
  // The sheet is measured only when it is first opened; calling Open again keeps the sheet but
  // still rewinds the table.
  if (!sheet_) {
    sheet_ = excel_.Workbook().OpenSheet(TableName);
    if (!sheet_) RaiseError(Msg::CantOpenFile, TableName);
    LastRow = sheet_->LastRow();
    LastColumn = sheet_->LastColumn();
    // Detection needs LastRow and LastColumn, and Rewind needs its result. A header row already
    // loaded or set is kept.
    if (Reader.HasHeader && HeaderRow == 0) DetectHeaderRow();
  }
  OwnBuffer();
  Rewind();
  TGenericTable::Open();
}

void TExcelTable::Close() {
  sheet_.reset();
  TGenericTable::Close();
}

void TExcelTable::ReadRowOrFail(int row) {
  // Every read replaces the contents of row_, whichever method asked for it. The error names the
  // sheet and row, as in "Sheet1!L7".
  if (!sheet_ || !sheet_->ReadRow(row, row_))
    RaiseError(Msg::CantLoad, TableName + "!L" + std::to_string(row));
}

int TExcelTable::CountFilledCells(int row) {
  ReadRowOrFail(row);
  int count = 0;
  // Cells past LastColumn are not counted, so the result never exceeds LastColumn and
  // DetectHeaderRow can test for a full row by equality.
  for (int c = 0; c < LastColumn && c < int(row_.Cells.size()); ++c)
    if (row_.Cells[std::size_t(c)].Kind != TCellKind::Empty) ++count;
  return count;
}

void TExcelTable::DetectHeaderRow() {
  HeaderRow = 0;
  if (!Reader.HasHeader) return;
  int best = 0, bestCount = 0;
  for (int r = 1; r <= std::min(LastRow, 20); ++r) {
    const int count = CountFilledCells(r);
    // The first completely filled row wins at once. With 5 columns and rows of 1, 3, 3 and 5
    // filled cells, row 4 is chosen.
    if (count == LastColumn) {
      HeaderRow = r;
      return;
    }
    // The strict comparison keeps the earliest of equal rows: with 1, 3 and 3 filled cells out of
    // 5, row 2 is chosen. If nothing is filled, row 1 serves.
    if (count > bestCount) {
      best = r;
      bestCount = count;
    }
  }
  HeaderRow = bestCount > 0 ? best : 1;
}

bool TExcelTable::CheckStructure() {
  if (LastColumn == 0) return true;
  const bool same = FieldDefs.Count() == LastColumn;
  // A different column count discards all definitions, not just the surplus. With 3 definitions
  // and 4 columns, the loop below adds 4 untyped fields and the method returns false; with equal
  // counts it adds none.
  if (!same) FieldDefs.Clear();
  for (int j = FieldDefs.Count(); j < LastColumn; ++j)
    FieldDefs.AddFieldDef(DefaultFieldName(j + 1), dtUnknown, 0);
  if (Reader.HasHeader && HeaderRow > 0) {
    ReadRowOrFail(HeaderRow);
    // Only fields still bearing their default name take the header cell's text, so names already
    // chosen in the definitions survive. A header row shorter than the table supplies an empty
    // text to CheckedFieldName.
    for (int j = 0; j < FieldDefs.Count(); ++j)
      if (FieldDefs.GetFieldName(j) == DefaultFieldName(j + 1)) {
        const std::string text =
            j < int(row_.Cells.size()) ? CellText(row_.Cells[std::size_t(j)]) : std::string();
        FieldDefs.SetFieldName(j, CheckedFieldName(text, FieldDefs, j));
      }
  }
  OwnRecord.reset();
  SetRecord(nullptr);
  return same;
}

void TExcelTable::Rewind() {
  // ReadNext advances before it reads, so standing on the header row makes the next row the first
  // record; with 0 that is row 1.
  Position = HeaderRow;
  State = 3;
}

void TExcelTable::ReadNext() {
  // Skipped rows give State 2 and the loop goes on. It must end, because a position past LastRow
  // gives State 3.
  do {
    ++Position;
    ReadCurrent();
  } while (State == 2);
}

void TExcelTable::GotoPosition(std::int64_t row) {
  // Unlike ReadNext, this does not move on from a skipped row: State may be 2 afterwards.
  Position = row;
  ReadCurrent();
}

std::string TExcelTable::CellText(const TCell& cell) const {
  const TFormatSettings& fs = Reader.FileFormats();
  switch (cell.Kind) {
    case TCellKind::Text: return cell.Text;
    case TCellKind::Number: return SheetNumberText(cell.Number, fs);
    case TCellKind::Date: return NewDateTimeToStr(cell.Number, fs);
    case TCellKind::Boolean: return BoolToStr(cell.Number != 0, fs);
    case TCellKind::Empty: break;
  }
  return {};
}

void TExcelTable::StoreCell(int field, const TCell& cell) {
  TDataRecord& rec = *Record();
  const TFormatSettings& fs = Reader.FileFormats();
  // Text cells are parsed with the database's formats; other kinds use the cell's number directly,
  // so a date cell in an integer field gives its rounded day number.
  const bool isText = cell.Kind == TCellKind::Text;
  switch (FieldDefs.GetFieldType(field)) {
    case dtString: rec.SetValueAsLongString(field, CellText(cell)); break;
    case dtInteger: {
      const auto v = isText ? TryQyStrToInt(cell.Text, fs) : SheetInteger(cell.Number);
      if (!v) throw ECellConversion();
      rec.SetValueAsInteger(field, *v);
      break;
    }
    case dtFloat: {
      const auto v =
          isText ? TryNewStrToFloat(cell.Text, fs) : std::optional<long double>(cell.Number);
      if (!v) throw ECellConversion();
      rec.SetValueAsFloat(field, *v, fs);
      break;
    }
    case dtDateTime: {
      const auto v =
          isText ? TryNewStrToDateTime(cell.Text, fs) : std::optional<TDateTime>(cell.Number);
      if (!v) throw ECellConversion();
      rec.SetValueAsDateTime(field, *v);
      break;
    }
    case dtBoolean: {
      const auto v = isText ? TryStrToBool(cell.Text, fs) : std::optional<bool>(cell.Number != 0);
      if (!v) throw ECellConversion();
      rec.SetValueAsBoolean(field, *v);
      break;
    }
    case dtMemo:
    case dtImage:
      rec.SetValueAsLongString(field, BlobPath(CellText(cell), FieldDefs.GetFieldType(field)));
      break;
    default: break;
  }
}

void TExcelTable::ReadCurrent() {
  // Position 0, where Rewind stands without a header, is also outside the sheet and yields no
  // record.
  if (Position < 1 || Position > LastRow) {
    State = 3;
    return;
  }
  const int row = int(Position);
  ReadRowOrFail(row);
  if (excel_.IgnoreStyledRows && row_.Styled) {
    State = 2;
    return;
  }
  // Every field is set: an empty cell leaves an empty text, 0 or false.
  ClearValues();
  bool allEmpty = true;
  // Cells beyond the defined fields are ignored, even when deciding whether the row is empty.
  // Fields beyond a short row keep their cleared values.
  const int columns = std::min(FieldDefs.Count(), int(row_.Cells.size()));
  for (int c = 0; c < columns; ++c) {
    const TCell& cell = row_.Cells[std::size_t(c)];
    if (cell.Kind == TCellKind::Empty) continue;
    allEmpty = false;
    try {
      StoreCell(c, cell);
    } catch (...) {
      // Any failure, including a value that does not fit, is reported with its cell: row 5, third
      // column gives "Sheet1!L5C3".
      RaiseError(Msg::CantLoad,
                 TableName + "!L" + std::to_string(row) + "C" + std::to_string(c + 1));
    }
  }
  // The record number is the sheet row, the same value GotoPosition takes.
  Record()->RecNo = row;
  State = allEmpty ? 2 : 1;
}

// ----------------------------------------------------------------- reader

TExcelReader::TExcelReader() { UseStoredCapabilities = false; }

std::string TExcelReader::WorkbookPath() const { return WithForwardSlashes(DatabaseLocation); }

std::string TExcelReader::GetDatabaseFolder() const {
  // "C:\data\book.xlsx" gives "C:/data/"; a bare file name gives the current folder.
  const std::string path = WorkbookPath();
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

void TExcelReader::SetDatabaseLocation(const std::string& location) {
  // Only the check uses forward slashes; the location is stored as given and converted by
  // WorkbookPath on each use. An empty location is accepted.
  if (!location.empty() && !FileExists(WithForwardSlashes(location)))
    RaiseError(Msg::FileNotFound, location);
  TGenericReader::SetDatabaseLocation(location);
}

bool TExcelReader::BrowseDatabaseLocation(std::string& location, int maxLength) {
  return BrowseDatabaseFile(*this, location, maxLength, Msg::DatabaseLocationCaption,
                            Msg::AllFilesFilter);
}

void TExcelReader::SetDatabaseName(const std::string& name) {
  // Compared before the base call receives the new name. An unchanged name keeps the open
  // workbook, unless none is open.
  const bool changed = !SameTextAscii(name, DatabaseName) || !workbook_;
  TGenericReader::SetDatabaseName(name);
  SetValue(DriverCapabilities, "Level", "1");
  if (!changed || name.empty()) return;
  // Released before the checks, so that a failure cannot leave the former database's workbook in
  // use under the new name.
  workbook_.reset();
  workbookPath_.clear();
  if (!FileExists(WorkbookPath())) RaiseError(Msg::FileNotFound, DatabaseLocation);
  workbook_ = OpenWorkbook(WorkbookPath());
  if (!workbook_) RaiseError(Msg::DatabaseConnectionFailed, name);
  workbookPath_ = WorkbookPath();
}

TWorkbook& TExcelReader::Workbook() {
  // The path is compared as well, because the location can change without SetDatabaseName being
  // called. After a failed opening workbook_ is null, so the next call tries again.
  if (!workbook_ || workbookPath_ != WorkbookPath()) {
    workbook_ = OpenWorkbook(WorkbookPath());
    workbookPath_ = WorkbookPath();
  }
  if (!workbook_) RaiseError(Msg::DatabaseConnectionFailed, DatabaseName);
  return *workbook_;
}

std::vector<std::string> TExcelReader::ListTableFiles() { return Workbook().SheetNames(); }

void TExcelReader::AutoConfigure() {
  AutoConfigureDatabase();
  SaveDriverCapabilities();
  ConnectorTraceNew("AutoConfiguration");
  for (const auto& line : DriverCapabilities) ConnectorTrace(line);
}

bool TExcelReader::TableHasHeader(const std::string& name) {
  const bool ignoreStyled = IgnoreStyledRows;
  // The option is shared by all tables of this reader, so it is put back both on return and on an
  // exception.
  IgnoreStyledRows = false;
  try {
    const bool answer = TGenericReader::TableHasHeader(name);
    IgnoreStyledRows = ignoreStyled;
    return answer;
  } catch (...) {
    IgnoreStyledRows = ignoreStyled;
    throw;
  }
}

void TExcelReader::ReadDatabaseSettings() {
  try {
    TGenericReader::ReadDatabaseSettings();
    const TDefinitionFile& f = *DefinitionFile;
    auto flag = [&](const char* key) {
      // A missing key counts as "1", so each of these options is on unless the file turns it off.
      return QyStrToInt(f.Read(kExcelDatabase, key, "1"), false) != 0;
    };
    HasHeader = flag("HasHeader");
    IgnoreEmptyRows = flag("IgnoreEmptyRows");
    IgnoreStyledRows = flag("IgnoreStyledRows");
  } catch (const ECorvalenError&) {
    RaiseError(Msg::CantReadDatabaseStructure,
               DefinitionFile ? DefinitionFile->FileName() : DatabaseName);
  }
  // Set after the base call, so that values it may have read for these two do not remain.
  DefaultExtension.clear();
  FieldSeparator = '\t';
}

void TExcelReader::WriteDatabaseSettings() {
  TGenericReader::WriteDatabaseSettings();
  if (!DefinitionFile) return;
  // The section is read back after the base call has written it. The old row options are removed
  // before being appended, which avoids duplicate keys, and FieldSeparator is dropped.
  auto keys = DefinitionFile->Section(kExcelDatabase);
  std::erase_if(keys, [](const auto& kv) {
    return SameTextAscii(kv.first, "FieldSeparator") ||
           SameTextAscii(kv.first, "IgnoreEmptyRows") ||
           SameTextAscii(kv.first, "IgnoreStyledRows");
  });
  keys.emplace_back("IgnoreEmptyRows", IgnoreEmptyRows ? "1" : "0");
  keys.emplace_back("IgnoreStyledRows", IgnoreStyledRows ? "1" : "0");
  DefinitionFile->WriteSection(kExcelDatabase, keys);
}

void TExcelReader::CopyDatabase(const std::string& name, const std::string& destination) {
  SetDatabaseName(name);
  const std::string folder = WithForwardSlashes(destination);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // The folder's existence decides, not the error code: a folder that was already there is fine.
  if (!DirExists(folder)) RaiseError(Msg::CantCreateDirectory, destination);
  CopyFile(WorkbookPath(), WithEndSlash(folder));
}

void TExcelReader::CreateTable(std::string& name, const std::string& fieldDefs, int keyCount) {
  TGenericReader::CreateTable(name, fieldDefs, keyCount);
  CurrentTable->SaveFieldDefs();
}

void TExcelReader::RegisterDatabase(const std::string& name, const std::string& location,
                                    const std::string& user, const std::string& password) {
  // The name becomes "<name>.cvn" beside the workbook: a path would put the
  // file anywhere else.
  const std::string path = StoreDatabaseLocation(name, location);
  if (path.empty()) return;
  const auto slash = path.rfind('/');
  // For the name "Sales", "/data/book.xlsx" gives "/data/Sales.cvn".
  const std::string cvn =
      (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + name + ".cvn";
  std::error_code ec;
  // An existing definition file is left untouched, so registering a workbook again keeps its
  // settings.
  if (!std::filesystem::exists(cvn, ec)) {
    TDefinitionFile f(cvn);
    f.WriteSection(kExcelDatabase, {{"DecimalSeparator", "."},
                                    {"ThousandSeparator", " "},
                                    {"DateSeparator", "/"},
                                    {"TimeSeparator", ":"},
                                    {"DateFormat", "dd/mm/yyyy"},
                                    {"HasHeader", "0"},
                                    {"BooleanFormat", "1;0"},
                                    {"IgnoreEmptyRows", "1"},
                                    {"IgnoreStyledRows", "1"}});
  }
  TDataReader::RegisterDatabase(name, location, user, password);
}

TLines TExcelReader::FormSettings() {
  TLines lines = TGenericReader::FormSettings();
  lines.push_back(std::string("IgnoreEmptyRows=") + (IgnoreEmptyRows ? "1" : "0"));
  lines.push_back(std::string("IgnoreStyledRows=") + (IgnoreStyledRows ? "1" : "0"));
  return lines;
}

void TExcelReader::ApplyFormSettings(const TLines& settings) {
  TGenericReader::ApplyFormSettings(settings);
  // A setting absent from the form leaves its option unchanged; a present one turns it on only
  // when it is exactly "1".
  if (IndexOfName(settings, "IgnoreEmptyRows") >= 0)
    IgnoreEmptyRows = ValueOf(settings, "IgnoreEmptyRows") == "1";
  if (IndexOfName(settings, "IgnoreStyledRows") >= 0)
    IgnoreStyledRows = ValueOf(settings, "IgnoreStyledRows") == "1";
}

std::string TExcelReader::Perform(const std::string& verb, const std::string& argument) {
  if (verb != "HeaderRow" && verb != "SetHeaderRow") return TGenericReader::Perform(verb, argument);
  auto* table = dynamic_cast<TExcelTable*>(&Current(verb.c_str()));
  if (!table) RaiseError(Msg::InternalError, verb);
  if (verb == "HeaderRow") return std::to_string(table->HeaderRow);
  // Negative input becomes 0, which asks for detection the next time the sheet is opened. The new
  // row affects reading from the next Rewind and is saved at once.
  table->HeaderRow = std::max(0, QyStrToInt(argument, 0));
  table->SaveFieldDefs();
  return {};
}

}  // namespace qy
