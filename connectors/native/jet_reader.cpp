/*
 * Runs the engine's Jet SQL on the cached SQLite copy of a database. SetDatabaseName turns a name
 * or path into Location and connects; Open rewrites Sql with JetToSqlite, executes it and stores
 * the complete result in rows_. From then on navigation only moves position_, and the ReadNative
 * methods convert the stored value found there through Value. Close drops the result but keeps the
 * database, so another statement can be opened without connecting again.
 */
#include "connectors/native/jet_reader.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <mutex>

#include "connectors/framework/connector_info.h"
#include "connectors/native/value_text.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/strings.h"
#include "lib/worklog.h"
#include "platform/nocase.h"

namespace qy {

namespace {

// One list of registered databases serves all readers of the library.
TRegisteredDatabases& JetDatabases() {
  static TRegisteredDatabases databases;
  return databases;
}

// A "#...#" literal's text as a day number.
double JetDate(const std::string& text, const TFormatSettings& dates) {
  // ISO is tried first, so such a literal reads the same whatever date format is set. Failures of
  // the second attempt become a query error showing the literal.
  if (const auto iso = IsoTextToDateTime(text)) return *iso;
  try {
    return StrToDateTime(text, dates);
  } catch (...) {
    RaiseError(Msg::BadQuery, "#" + text + "#");
  }
}

// Seventeen significant digits bring the same double back when SQLite parses the text. A whole day
// such as 45000.0 is written 45000, which SQLite compares as equal to the stored number.
std::string DayNumber(double d) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", d);
  return text;
}

}  // namespace

// One pass over the text, each branch consuming a whole quoted region so that characters inside it
// are not taken for openers. A "#" within [Item#] therefore starts no date.
std::string JetToSqlite(const std::string& sql, const TFormatSettings& dates) {
  std::string out;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (c == '\'' || c == '[') {
      // Single-quoted texts and bracketed names go through as they are.
      const char end = c == '[' ? ']' : '\'';
      // A doubled quote needs no special case: 'it''s' is copied as two adjoining regions, with
      // the same text as result. An unclosed region is copied to the end.
      const auto close = sql.find(end, i + 1);
      const std::size_t stop = close == std::string::npos ? sql.size() : close + 1;
      out.append(sql, i, stop - i);
      // The loop's own increment then moves past the closing character.
      i = stop - 1;
    } else if (c == '"') {
      std::string text;
      std::size_t j = i + 1;
      // A doubled quote stands for one: "a""b" becomes 'a"b'. The single quotes of the text are
      // doubled in turn, so "O'Brien" becomes 'O''Brien'.
      for (; j < sql.size(); ++j) {
        if (sql[j] == '"') {
          if (j + 1 < sql.size() && sql[j + 1] == '"') {
            text += '"';
            ++j;
            continue;
          }
          break;
        }
        text += sql[j];
      }
      out += "'" + Replace("'", "''", text) + "'";
      i = j;
    } else if (c == '#') {
      const auto close = sql.find('#', i + 1);
      if (close == std::string::npos) RaiseError(Msg::BadQuery, sql.substr(i));
      out += DayNumber(JetDate(sql.substr(i + 1, close - i - 1), dates));
      i = close;
    } else {
      out += c;
    }
  }
  return out;
}

void InitializeJetReader() {
  // Library-wide state made before the registration completes goes after it.
  StartJetDatabases();
  JetDatabases();
}

// The cached copies are forgotten only after FreeDataReaders has run.
void FinalizeJetReader() {
  FreeDataReaders();
  ClearJetDatabases();
}

TJetReader::TJetReader() { UseStoredCapabilities = true; }

// An exception leaving a destructor would end the process, so errors of Close are dropped.
TJetReader::~TJetReader() {
  try {
    Close();
  } catch (...) {
  }
}

// ----- Capabilities, preferences, databases -----

void TJetReader::LoadDriverCapabilities() {
  TNativeReader::LoadDriverCapabilities();
  // These settings must agree with JetToSqlite. SqlConstant quotes texts with ConstDelimiterChar
  // and, when JetDateDelimiter is 1, writes dates between "#"; JetToSqlite then turns both into
  // what SQLite reads.
  ConstDelimiterChar = '"';
  SetValue(DriverCapabilities, "Level", "1");
  SetValue(DriverCapabilities, "NameDelimiter", "[");
  SetValue(DriverCapabilities, "ConstDelimiter", "\"");
  SetValue(DriverCapabilities, "JetDateDelimiter", "1");
}

void TJetReader::LoadPreferences(const std::string& databaseName, TLines& lines) {
  // IMAGE is the default that a stored preference can replace; MappedType looks it up.
  lines = StoredPreferences(databaseName, {"BinaryFieldType=IMAGE"});
  // Jet table names are used as they are.
  DefaultExtension.clear();
  DropDefaultExtensions = false;
  DropTableOwner = false;
}

void TJetReader::ReadRegisteredDatabases() { JetDatabases().Read(DatabasesKey()); }

void TJetReader::GetDatabaseNames(TLines& lines) {
  lines = JetDatabases().NamesReading(DatabasesKey());
}

void TJetReader::SetDatabaseName(const std::string& name) {
  if (name.empty()) return;
  // Naming the connected database again changes nothing, so an open result survives.
  if (database_ && nocase::Equal(name, DatabaseName)) return;
  Close();
  LoadDriverCapabilities();
  DatabaseName = name;
  // Dropped before the lookup and the connection, which can raise. A later call with the same name
  // then tries again instead of returning early.
  database_.reset();
  // A slash or backslash marks a path: "data/sales.mdb" is used as it is, while "Sales" is looked
  // up among the registered names and raises when unknown.
  if (name.find_first_of("\\/") != std::string::npos) {
    Location = name;
  } else {
    Location = JetDatabases().LocationOf(DatabasesKey(), name);
  }
  LoadDatabasePreferences();
  Connect();
}

void TJetReader::Connect() {
  // The host's or the stored login is taken as given: without the workgroup
  // file's security there is nothing to check it against.
  database_ = OpenJetDatabase(Location);
}

// Copies the Jet file itself, not its SQLite copy, over a file of the same name if there is one.
// The reader stays connected to the named database afterwards.
void TJetReader::CopyDatabase(const std::string& name, const std::string& destination) {
  SetDatabaseName(name);
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(destination, ec);
  if (ec) RaiseError(Msg::CantCreateDirectory, destination);
  if (!fs::exists(Location)) RaiseError(Msg::FileNotFound, Location);
  fs::copy_file(Location, fs::path(destination) / fs::path(Location).filename(),
                fs::copy_options::overwrite_existing, ec);
  if (ec) RaiseError(Msg::FileNotFound, Location);
}

void TJetReader::GetTableNames(TLines& lines) {
  TDataReader::GetTableNames(lines);
  if (!database_) RaiseError(Msg::DatabaseNotDefined);
  // Whatever the base method put into the list is replaced by the tables of the copy.
  lines.clear();
  for (const auto& t : database_->Tables()) lines.push_back(t.Name);
}

// Image columns keep their type only under the IMAGE preference; otherwise they are reported as
// dtUnknown. Other types pass unchanged.
TDataType TJetReader::MappedType(TDataType type) const {
  if (type == dtImage && !SameTextAscii(ValueOf(DatabasePreferences, "BinaryFieldType"), "IMAGE"))
    return dtUnknown;
  return type;
}

void TJetReader::SelectInfoTable(const std::string& tableName) {
  if (!database_) RaiseError(Msg::DatabaseNotDefined);
  const TJetTable* table = database_->FindTable(AddDefaultExtension(tableName));
  if (!table) RaiseError(Msg::TableNotInDatabase, tableName);
  infoFieldDefs_.Clear();
  for (const auto& c : table->Columns) infoFieldDefs_.AddFieldDef(c.Name, MappedType(c.Type), 0);
}

// ----- Statements -----

bool TJetReader::ExecSql(const std::string& statement) {
  ConnectorTraceNew("ExecSql");
  ConnectorTrace(statement);
  // The copy is read-only: only a query can succeed.
  bool ok = false;
  if (database_ && AsciiUpperCase(statement.substr(0, 7)) == "SELECT ") {
    sqlite3_stmt* raw = nullptr;
    try {
      TFormatSettings dates = InternalFormat();
      dates.ShortDateFormat = DateFormat;
      dates.DateSeparator = DateSeparator;
      ok = sqlite3_prepare_v2(database_->Db(), JetToSqlite(statement, dates).c_str(), -1, &raw,
                              nullptr) == SQLITE_OK;
    } catch (...) {
    }
    sqlite3_finalize(raw);
  }
  ConnectorTrace(ok ? "Succès" : "Echec");
  return ok;
}

// Reads the whole result at once. Calling Close here instead would put back PreparedSql and lose
// the parameter values already in Sql.
void TJetReader::Open() {
  if (Sql.empty()) RaiseError(Msg::QueryNotDefined);
  if (!database_) RaiseError(Msg::DatabaseNotDefined);
  // The statement keeps its parameter values: only the last result goes.
  rows_.clear();
  fieldDefs_.Clear();
  active_ = false;
  TFormatSettings dates = InternalFormat();
  dates.ShortDateFormat = DateFormat;
  dates.DateSeparator = DateSeparator;
  dates.TimeSeparator = TimeSeparator;
  const std::string sql = JetToSqlite(Sql, dates);
  sqlite3* db = database_->Db();
  sqlite3_stmt* raw = nullptr;
  // A text that is empty or only a comment prepares without error but yields no statement, hence
  // the second test.
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK || !raw) {
    sqlite3_finalize(raw);
    RaiseConnectorError(Msg::BadQuery, "", sqlite3_errmsg(db));
  }
  std::unique_ptr<sqlite3_stmt, TStatementCloser> statement(raw);
  const int count = sqlite3_column_count(raw);
  // Checked before any row is fetched.
  CheckColumnCount(count);
  int step;
  while ((step = sqlite3_step(raw)) == SQLITE_ROW) {
    std::vector<TValue> row(static_cast<std::size_t>(count));
    for (int c = 0; c < count; ++c) {
      switch (sqlite3_column_type(raw, c)) {
        case SQLITE_INTEGER:
          row[c] = static_cast<std::int64_t>(sqlite3_column_int64(raw, c));
          break;
        case SQLITE_FLOAT: row[c] = sqlite3_column_double(raw, c); break;
        case SQLITE_TEXT:
          // The byte count is passed along so that a text holding a zero character is not cut
          // there.
          row[c] = std::string(reinterpret_cast<const char*>(sqlite3_column_text(raw, c)),
                               static_cast<std::size_t>(sqlite3_column_bytes(raw, c)));
          break;
        // Nulls and blobs leave the value as monostate, which the readers below treat as null.
        default: break;
      }
    }
    rows_.push_back(std::move(row));
  }
  // A result that broke off is discarded whole, and active_ is still false.
  if (step != SQLITE_DONE) {
    rows_.clear();
    RaiseConnectorError(Msg::BadQuery, "", sqlite3_errmsg(db));
  }
  // Columns of a table keep the Jet type; an expression takes the type of
  // its first value.
  for (int c = 0; c < count; ++c) {
    // SQLite gives a declared type only for a plain table column, and null for an expression. An
    // expression whose rows hold null, then 3, becomes dtInteger; one with nulls only, or no rows,
    // stays dtString.
    TDataType type = JetDeclaredType(sqlite3_column_decltype(raw, c));
    if (!sqlite3_column_decltype(raw, c)) {
      type = dtString;
      for (const auto& row : rows_) {
        if (std::holds_alternative<std::int64_t>(row[c])) type = dtInteger;
        else if (std::holds_alternative<double>(row[c])) type = dtFloat;
        else if (std::holds_alternative<std::monostate>(row[c])) continue;
        break;
      }
    }
    AddResultField(sqlite3_column_name(raw, c), MappedType(type));
  }
  active_ = true;
  position_ = 0;
}

void TJetReader::Close() {
  TNativeReader::Close();
  rows_.clear();
  position_ = 0;
}

int TJetReader::GetFieldCount() {
  if (Sql.empty()) RaiseError(Msg::QueryNotDefined);
  return fieldDefs_.Count();
}

// position_ runs from -1 to the row count. With three rows, 0 to 2 are rows, -1 is before the
// first and 3 is past the last. An empty result is at both ends at once.
bool TJetReader::GetBof() {
  TDataReader::GetBof();
  return rows_.empty() || position_ < 0;
}

bool TJetReader::GetEof() {
  TDataReader::GetEof();
  return position_ >= static_cast<long>(rows_.size());
}

void TJetReader::First() {
  TDataReader::First();
  position_ = 0;
}

void TJetReader::Last() {
  TDataReader::Last();
  // With no rows, 0 already counts as past the end.
  position_ = rows_.empty() ? 0 : static_cast<long>(rows_.size()) - 1;
}

void TJetReader::Next() {
  TDataReader::Next();
  // Stops one past the last row, so further calls change nothing.
  if (position_ < static_cast<long>(rows_.size())) ++position_;
}

void TJetReader::Prior() {
  TDataReader::Prior();
  // Stops at -1; from past the end it steps back onto the last row.
  if (position_ >= 0 && !rows_.empty()) --position_;
}

// ----- Values -----

const TJetReader::TValue& TJetReader::Value(int field) {
  static const TValue null;
  CheckField(field);
  if (position_ < 0 || position_ >= static_cast<long>(rows_.size())) return null;
  return rows_[static_cast<std::size_t>(position_)][static_cast<std::size_t>(field)];
}

// Any number but zero is true, so both 1 and -1 are; null is false.
bool TJetReader::ReadNativeBooleanField(int field) {
  const TValue& v = Value(field);
  if (auto* i = std::get_if<std::int64_t>(&v)) return *i != 0;
  if (auto* d = std::get_if<double>(&v)) return *d != 0;
  if (auto* s = std::get_if<std::string>(&v)) return TextToBoolean(*s);
  return false;
}

// Numbers are taken as day numbers, texts as ISO dates. Null and unreadable text give 0.
double TJetReader::ReadNativeDateTimeField(int field) {
  const TValue& v = Value(field);
  if (auto* d = std::get_if<double>(&v)) return *d;
  if (auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  if (auto* s = std::get_if<std::string>(&v)) return IsoTextToDateTime(*s).value_or(0);
  return 0;
}

long double TJetReader::ReadNativeFloatField(int field) {
  const TValue& v = Value(field);
  if (auto* d = std::get_if<double>(&v)) return *d;
  if (auto* i = std::get_if<std::int64_t>(&v)) return static_cast<long double>(*i);
  long double f = 0;
  if (auto* s = std::get_if<std::string>(&v); s && TryStrToFloat(*s, f, InternalFormat())) return f;
  return NullFloat();
}

// INT_MIN is the answer for null, for unreadable text and for integers beyond 32 bits, such as
// 3000000000.
std::int32_t TJetReader::ReadNativeIntegerField(int field) {
  const TValue& v = Value(field);
  if (auto* i = std::get_if<std::int64_t>(&v); i && *i >= INT_MIN && *i <= INT_MAX)
    return static_cast<std::int32_t>(*i);
  std::int32_t n = 0;
  if (auto* s = std::get_if<std::string>(&v); s && TryStrToInt(*s, n)) return n;
  return INT_MIN;
}

std::string TJetReader::ReadNativeStringField(int field, int maximum) {
  const TValue& v = Value(field);
  std::string text;
  if (auto* s = std::get_if<std::string>(&v)) text = *s;
  else if (auto* i = std::get_if<std::int64_t>(&v)) text = std::to_string(*i);
  else if (auto* d = std::get_if<double>(&v)) text = FloatToStrGeneral(*d, InternalFormat());
  // Allows four bytes, the longest UTF-8 sequence, per unit of maximum: 10 gives a limit of 40,
  // and a negative maximum gives 0.
  return CutUtf8(text, static_cast<std::size_t>(std::max(0, maximum)) * 4);
}

// A memo over the limit raises instead of being cut; a value that is not text gives an empty memo.
std::string TJetReader::GetMemoField(int field) {
  const TValue& v = Value(field);
  const auto* s = std::get_if<std::string>(&v);
  if (!s) return {};
  if (s->size() > kHostMemoLimit) RaiseError(Msg::MemoFieldTooLong, GetFieldName(field));
  return *s;
}

}  // namespace qy
