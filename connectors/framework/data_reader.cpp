/*
 * Gives database readers their common base: operations a derived reader leaves alone either raise
 * EAbstractError or fall back on a plain default. Construction enters the reader in the library's
 * handle table and list, and destruction takes it out again, both under one mutex. Capabilities
 * start from built-in lines, take stored overrides on top and are saved as differences from those
 * lines. AutoConfigure finds them instead by running trial statements through the derived reader's
 * ExecSql. Database registrations, preferences and logins are kept under configuration keys built
 * from the connector's name.
 */
#include "connectors/framework/data_reader.h"

#include <algorithm>
#include <cstring>

#include "connectors/framework/connector_info.h"
#include "connectors/framework/login_store.h"
#include "lib/datatypes.h"
#include "lib/messages.h"

namespace qy {

// The operation's name ends the message, so "Open" gives "Abstract call: TDataReader.Open".
EAbstractError::EAbstractError(const std::string& operation)
    : std::logic_error("Abstract call: TDataReader." + operation) {}

// Built on the first call and shared from then on. AssignDefaultCapabilities copies the list, so a
// reader can change its own lines without touching these.
const TLines& DefaultCapabilities() {
  static const TLines lines = {
      "SupportsDistinct=1",   "SupportsBetween=1",        "SupportsStartingWith=1",
      "SupportsContaining=1", "SupportsLike=1",           "SupportsIn=1",
      "SupportsIsNull=1",     "SupportsInnerJoin=1",      "NameDelimiter=\"",
      "ConstDelimiter=\"",    "BooleanFormat=TRUE;FALSE", "DateFormat=dd/mm/yyyy",
      "DateSeparator=/",      "DecimalSeparator=.",       "TimeSeparator=:"};
  return lines;
}

TDataReader::TDataReader() {
  std::lock_guard lock(Library().ReaderListMutex);
  // Room is made before the handle is given out, so the push_back below cannot fail for lack of
  // memory and leave a handle to a reader whose construction failed.
  Library().ReaderList.reserve(Library().ReaderList.size() + 1);
  Library().Readers.Add(this, handle_);
  Library().ReaderList.push_back(this);
  ConnectorTraceNew("Create DataReader");
}

TDataReader::~TDataReader() {
  // A derived reader closes itself in its own destructor; by now only the base
  // is left, so just leave the library's list.
  std::lock_guard lock(Library().ReaderListMutex);
  // Handle and list entry go under the same lock, so code holding that lock sees both or neither.
  Library().Readers.Remove(handle_);
  auto& list = Library().ReaderList;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Does not return, which is why the value-returning operations below need no return statement.
void TDataReader::Abstract(const char* operation) { throw EAbstractError(operation); }

// GetActive is itself abstract here, so a reader without it raises EAbstractError rather than the
// closed-cursor message.
void TDataReader::CheckActive(const char* detail) {
  if (!GetActive()) RaiseError(Msg::CursorClosed, detail);
}

std::string TDataReader::ConnectorKey() { return "DataConnectors\\" + ConnectorName(); }
std::string TDataReader::DatabasesKey() { return ConnectorKey() + "\\Databases"; }
// A database named Sales gets a key ending in "\Databases\Sales"; its preferences and login are
// stored there as values.
std::string TDataReader::DatabaseKey(const std::string& name) {
  return DatabasesKey() + "\\" + name;
}

// ----- Abstract operations -----
bool TDataReader::ExecSql(const std::string&) { Abstract("ExecSql"); }
std::string TDataReader::GetDatabaseLocation() { Abstract("GetDatabaseLocation"); }
std::string TDataReader::GetDatabaseName() { Abstract("GetDatabaseName"); }
void TDataReader::SetDatabaseLocation(const std::string&) { Abstract("SetDatabaseLocation"); }
void TDataReader::SetDatabaseName(const std::string&) { Abstract("SetDatabaseName"); }
bool TDataReader::GetActive() { Abstract("GetActive"); }
void TDataReader::AppendRecord() { Abstract("AppendRecord"); }
bool TDataReader::BrowseDatabaseLocation(std::string&, int) { Abstract("BrowseDatabaseLocation"); }
void TDataReader::CancelFilter() { Abstract("CancelFilter"); }
void TDataReader::ClearIndexes() { Abstract("ClearIndexes"); }
void TDataReader::Close() { Abstract("Close"); }
TLines TDataReader::CustomLocations() { Abstract("CustomLocations"); }
void TDataReader::DeleteRecord() { Abstract("DeleteRecord"); }
void TDataReader::DeleteTable() { Abstract("DeleteTable"); }
std::string TDataReader::GetDriverName() { Abstract("GetDriverName"); }
void TDataReader::EditKeys() { Abstract("EditKeys"); }
void TDataReader::Empty() { Abstract("Empty"); }
int TDataReader::GetFieldCount() { Abstract("GetFieldCount"); }
std::string TDataReader::GetFieldName(int) { Abstract("GetFieldName"); }
int TDataReader::GetFieldSize(int) { Abstract("GetFieldSize"); }
std::uint8_t TDataReader::GetFieldType(int) { Abstract("GetFieldType"); }
void TDataReader::GetDatabaseNames(TLines&) { Abstract("GetDatabaseNames"); }
std::string TDataReader::GetParamList() { Abstract("GetParamList"); }
int TDataReader::GetRecordID() { Abstract("GetRecordID"); }
void TDataReader::GotoRecordID(int) { Abstract("GotoRecordID"); }
bool TDataReader::KeyExists() { Abstract("KeyExists"); }
void TDataReader::Open() { Abstract("Open"); }
void TDataReader::PostRecord() { Abstract("PostRecord"); }
bool TDataReader::ReadNativeBooleanField(int) { Abstract("ReadNativeBooleanField"); }
double TDataReader::ReadNativeDateTimeField(int) { Abstract("ReadNativeDateTimeField"); }
long double TDataReader::ReadNativeFloatField(int) { Abstract("ReadNativeFloatField"); }
std::int32_t TDataReader::ReadNativeIntegerField(int) { Abstract("ReadNativeIntegerField"); }
std::string TDataReader::ReadNativeStringField(int, int) { Abstract("ReadNativeStringField"); }

// The Put methods call this before writing any byte of the value, so the buffer then ends with the
// last value that fitted whole.
void TNativeRow::Overflow() { RaiseError(Msg::InternalError, "ReadNativeRow"); }

// Values are packed in the order asked, not by field number: fields 3 and 1 with types integer and
// boolean give four bytes for field 3, then one byte for field 1. An error in the middle leaves
// the earlier values in the buffer.
void TDataReader::ReadNativeRow(TNativeRow& row) {
  for (int i = 0; i < row.Count; ++i) {
    const int f = row.Fields[i];
    switch (row.Types[i]) {
      case dtString: {
        const std::string s = ReadNativeStringField(f, 255);
        // PutString keeps the length in one byte and raises above 255, so a longer text is cut
        // here instead of failing the row.
        row.PutString(s.size() > 255 ? CutUtf8(s, 255) : s);
        break;
      }
      case dtInteger: row.PutInteger(ReadNativeIntegerField(f)); break;
      case dtFloat: row.PutFloat(ReadNativeFloatField(f)); break;
      case dtDateTime: row.PutDateTime(ReadNativeDateTimeField(f)); break;
      case dtBoolean: row.PutBoolean(ReadNativeBooleanField(f)); break;
      // A type with no layout here stops the row, since skipping it would shift the values after
      // it.
      default: RaiseError(Msg::InternalError, "ReadNativeRow");
    }
  }
}
void TDataReader::SelectInfoTable(const std::string&) { Abstract("SelectInfoTable"); }
void TDataReader::SelectTable(const std::string&) { Abstract("SelectTable"); }
void TDataReader::SetField(int, const std::string&) { Abstract("SetField"); }
void TDataReader::Filter(const TLines&, const TLines&) { Abstract("Filter"); }
void TDataReader::SetIndex(const std::string&, std::uint8_t) { Abstract("SetIndex"); }
void TDataReader::SetParam(int, std::uint8_t, const std::string&) { Abstract("SetParam"); }
void TDataReader::SetSql(const std::string&) { Abstract("SetSql"); }
bool TDataReader::TableExists(const std::string&) { Abstract("TableExists"); }
int TDataReader::GetTableFieldCount() { Abstract("GetTableFieldCount"); }
std::string TDataReader::GetTableFieldName(int) { Abstract("GetTableFieldName"); }
int TDataReader::GetTableFieldSize(int) { Abstract("GetTableFieldSize"); }
std::uint8_t TDataReader::GetTableFieldType(int) { Abstract("GetTableFieldType"); }
void TDataReader::WriteNativeBooleanField(int, bool) { Abstract("WriteNativeBooleanField"); }
void TDataReader::WriteNativeDateTimeField(int, double) { Abstract("WriteNativeDateTimeField"); }
void TDataReader::WriteNativeFloatField(int, long double) { Abstract("WriteNativeFloatField"); }
void TDataReader::WriteNativeIntegerField(int, std::int32_t) {
  Abstract("WriteNativeIntegerField");
}
void TDataReader::WriteNativeStringField(int, const std::string&) {
  Abstract("WriteNativeStringField");
}

// ----- Operations with a base behaviour -----
void TDataReader::AssignDefaultCapabilities() { DriverCapabilities = DefaultCapabilities(); }
// Cleared so that a caller reusing its list does not take old lines for an answer.
void TDataReader::GetJoinRichDef(int, TLines& lines) { lines.clear(); }
void TDataReader::GetTableDescriptions(TLines& lines) { GetTableNames(lines); }
void TDataReader::GetTableFieldRichDef(int, TLines& lines) { lines.clear(); }
// Checks only that the reader is open; a reader that can stand before its first record has to
// override this.
bool TDataReader::GetBof() {
  CheckActive("BOF");
  return false;
}
bool TDataReader::GetEof() {
  CheckActive("EOF");
  return false;
}
// The four base moves check that the reader is open and move nothing.
void TDataReader::First() { CheckActive("First"); }
void TDataReader::Last() { CheckActive("Last"); }
void TDataReader::Next() { CheckActive("Next"); }
void TDataReader::Prior() { CheckActive("Prior"); }
void TDataReader::CopyDatabase(const std::string&, const std::string&) {}
// Makes room for the new table but creates none; that is left to the derived reader. DeleteTable
// takes no name, so the old table has to be selected first.
void TDataReader::CreateTable(std::string& name, const std::string&, int) {
  if (TableExists(name)) {
    SelectTable(name);
    DeleteTable();
  }
}
std::string TDataReader::GetFieldLabel(int index) { return GetFieldName(index); }

std::string TDataReader::GetField(int field) {
  CheckActive("");
  // Field numbers start at 0: with three fields, 0 to 2 pass and 3 raises.
  if (field < 0 || field >= GetFieldCount())
    RaiseError(Msg::FieldNumberNotFound, std::to_string(field));
  return {};
}

// Counts by walking from the first record to the end and does not go back to the record it started
// from. The loop ends only if the derived reader overrides GetEof, as the base answer is false.
int TDataReader::GetRecordCount(int maximum) {
  First();
  int count = 0;
  while (!GetEof()) {
    ++count;
    // A maximum of 0 or less means no limit. With a maximum of 2, two records return 2, while a
    // third makes the count 3 and returns -1.
    if (maximum > 0 && count > maximum) return -1;
    Next();
  }
  return count;
}

// Checks only that a database is named and leaves the list as it was.
void TDataReader::GetTableNames(TLines&) {
  if (GetDatabaseName().empty()) RaiseError(Msg::DatabaseNotDefined);
}

bool TDataReader::IsFileBased() { return true; }
// Adds nothing and does not clear the list, so callers pass an empty one.
void TDataReader::LoadPreferences(const std::string&, TLines&) {}
bool TDataReader::LoginPossible(const std::string&) { return true; }
void TDataReader::ReadRegisteredDatabases() {}
void TDataReader::NoteRegisteredDatabase(const std::string&) { ReadRegisteredDatabases(); }

// Each driver has a subkey of its own; an empty driver name uses the connector's common
// Capabilities key.
std::string TDataReader::CapabilitiesKey() {
  std::string key = ConnectorKey() + "\\Capabilities";
  const std::string driver = GetDriverName();
  if (!driver.empty()) key += "\\" + driver;
  return key;
}

// Defaults come first so that stored values replace them. The reader's own format fields are set
// only when stored capabilities are in use; otherwise they keep what they held.
void TDataReader::LoadDriverCapabilities() {
  AssignDefaultCapabilities();
  if (UseStoredCapabilities) {
    const std::string key = CapabilitiesKey();
    const TNameValues values = ConfigValues(key);
    for (const auto& [name, value] : values) SetValue(DriverCapabilities, name, value);
    auto take = [&](const char* name, std::string& field, bool firstOnly) {
      const std::string v = ValueOf(DriverCapabilities, name);
      // An empty value leaves the field alone, and separators keep one character only.
      // ThousandSeparator has no default line, so it usually changes only when one is stored.
      if (!v.empty()) field = firstOnly ? CutUtf8(v, 1) : v;
    };
    take("BooleanFormat", BooleanFormat, false);
    take("DateSeparator", DateSeparator, true);
    take("DecimalSeparator", DecimalSeparator, true);
    take("DateFormat", DateFormat, false);
    take("TimeSeparator", TimeSeparator, true);
    take("ThousandSeparator", ThousandSeparator, true);
  }
  // Set last, so a stored DriverName cannot replace the one the reader reports.
  SetValue(DriverCapabilities, "DriverName", GetDriverName());
}

// Clearing the key first removes overrides that have gone back to their defaults. Whole lines are
// compared, ignoring ASCII case: "SupportsLike=1" is a default and is skipped, "SupportsLike=0" is
// written.
void TDataReader::SaveDriverCapabilities() {
  const std::string key = CapabilitiesKey();
  ClearConfigKey(key);
  const TLines& defaults = DefaultCapabilities();
  for (const auto& line : DriverCapabilities) {
    const bool isDefault = std::any_of(defaults.begin(), defaults.end(),
                                       [&](const auto& d) { return SameTextAscii(d, line); });
    if (!isDefault && line.find('=') != std::string::npos)
      WriteConfigValue(key, NameOfLine(line), ValueOfLine(line));
  }
}

void TDataReader::SaveDatabasePreferences(const std::string& databaseName) {
  const std::string key = DatabaseKey(databaseName);
  // An empty list removes the key with all below it. Otherwise the key is cleared and rewritten,
  // so a preference dropped from the list does not linger.
  if (DatabasePreferences.empty()) {
    DeleteConfigTree(key);
    return;
  }
  ClearConfigKey(key);
  for (const auto& line : DatabasePreferences)
    if (line.find('=') != std::string::npos)
      WriteConfigValue(key, NameOfLine(line), ValueOfLine(line));
}

// The location is not used here; a reader that needs it has to store it in its override.
void TDataReader::RegisterDatabase(const std::string& name, const std::string&,
                                   const std::string& user, const std::string& password) {
  const std::string key = DatabaseKey(name);
  if (!user.empty()) {
    // The shared store keeps the user only; the password goes to the
    // per-user login file that only its owner can read.
    WriteConfigValue(key, "Login", user + ",");
    StoreLoginPassword(ConnectorName(), name, password);
  } else {
    // No user means no stored login. Errors while removing an old one are ignored, so the
    // registration still goes on.
    try {
      DeleteConfigValueOf(key, "Login");
      StoreLoginPassword(ConnectorName(), name, {});
    } catch (...) {
    }
  }
  NoteRegisteredDatabase(name);
}

// Errors in the removals are ignored, and the list is read again in either case.
void TDataReader::UnregisterDatabase(const std::string& databaseName) {
  try {
    DeleteConfigValueOf(DatabasesKey(), databaseName);
    DeleteConfigTree(DatabaseKey(databaseName));
    StoreLoginPassword(ConnectorName(), databaseName, {});
  } catch (...) {
  }
  ReadRegisteredDatabases();
}

bool TDataReader::DatabaseRegistered(const std::string& name) {
  TLines names;
  GetDatabaseNames(names);
  return std::any_of(names.begin(), names.end(),
                     [&](const auto& n) { return SameTextAscii(n, name); });
}

// A missing line counts as false, and so does a value other than "1", such as that of DateFormat.
bool TDataReader::HasCapability(const std::string& name) const {
  return ValueOf(DriverCapabilities, name) == "1";
}

// For another database the preferences are read into a local list, so those of the current one
// stay untouched. The names are compared exactly, with case.
bool TDataReader::LoginRequired(const std::string& databaseName) {
  if (!LoginPossible(databaseName)) return false;
  if (databaseName != GetDatabaseName()) {
    TLines prefs;
    LoadPreferences(databaseName, prefs);
    return ValueOf(prefs, "Login").empty();
  }
  return ValueOf(DatabasePreferences, "Login").empty();
}

// DefaultExtension must hold its own dot, as none is added. With ".dbf", "orders" becomes
// "orders.dbf", while "orders.txt" stays as it is.
std::string TDataReader::AddDefaultExtension(const std::string& tableName) const {
  if (DefaultExtension.empty() || tableName.find('.') != std::string::npos) return tableName;
  return tableName + DefaultExtension;
}

// With a default extension set, only that extension is cut, at the last dot: for ".dbf", "a.b.DBF"
// becomes "a.b" and "a.txt" stays.
std::string TDataReader::ShortTableName(const std::string& tableName) const {
  if (!DefaultExtension.empty()) {
    const auto dot = tableName.rfind('.');
    if (DropDefaultExtensions && dot != std::string::npos &&
        SameTextAscii(tableName.substr(dot), DefaultExtension))
      return tableName.substr(0, dot);
    return tableName;
  }
  // Without a default extension the part before the first dot counts as the owner: "dbo.orders"
  // becomes "orders".
  const auto dot = tableName.find('.');
  if (DropTableOwner && dot != std::string::npos) return tableName.substr(dot + 1);
  return tableName;
}

void TDataReader::LoadDatabasePreferences() {
  DatabasePreferences.clear();
  LoadPreferences(GetDatabaseName(), DatabasePreferences);
}

// ----- Automatic configuration -----
namespace {
// AutoConfigure drops tables with these two names before and after its tests, so they must not
// match a real table.
constexpr const char* kProbe = "CO_RVA_LEN";
constexpr const char* kProbe1 = "CO_RVA_LEN_1";
constexpr const char* kColumn = "abc";
}  // namespace

// Turns a refused statement into false. EAbstractError passes through, because a reader without
// ExecSql would otherwise look like a database that refuses everything.
bool TDataReader::TryExec(const std::string& statement) {
  try {
    return ExecSql(statement);
  } catch (const EAbstractError&) {
    throw;
  } catch (...) {
    return false;
  }
}

// The result is ignored, since the table often does not exist.
void TDataReader::DropProbe(const std::string& table) { TryExec("DROP TABLE " + table); }

bool TDataReader::CreateProbe(const std::string& table, const std::string& type) {
  return TryExec("CREATE TABLE " + table + " (" + kColumn + " " + type + ")");
}

bool TDataReader::CreateProbeOfTypes(std::initializer_list<const char*> types) {
  // Stops at the first type accepted, so only one table is created and the order of the list is
  // the order of preference.
  return std::any_of(types.begin(), types.end(),
                     [&](const char* t) { return CreateProbe(kProbe, t); });
}

// An override should pass verbs it does not know to this one, or the two common verbs are lost.
std::string TDataReader::Perform(const std::string& verb, const std::string&) {
  if (verb == "TableNames") {
    TLines names;
    GetTableNames(names);
    return JoinLines(names);
  }
  if (verb == "CustomLocations") return JoinLines(CustomLocations());
  RaiseError(Msg::InternalError, "Perform " + verb);
}

// The steps build on each other: the constant delimiter found early is used in the later
// conditions, and the probe table is recreated whenever a test needs another column type.
void TDataReader::AutoConfigure() {
  const std::string col = kColumn;
  // No rows are ever inserted; what counts is whether the database accepts the statement.
  auto where = [&](const std::string& condition) {
    return TryExec(std::string("SELECT * FROM ") + kProbe + " WHERE " + condition);
  };
  auto flag = [&](const char* name, bool ok) {
    SetValue(DriverCapabilities, name, ok ? "1" : "0");
  };
  try {
    // Tables left by an interrupted run would make the CREATE statements fail.
    DropProbe(kProbe);
    DropProbe(kProbe1);
    // Tried with a plain type first, so that a later failure can be blamed on the type and not on
    // a missing right.
    if (!CreateProbe(kProbe, "INTEGER")) RaiseError(Msg::AutoConfigNeedsCreateTableRight);
    DropProbe(kProbe);
    if (!CreateProbeOfTypes({"CHARACTER", "CHAR", "CHARACTER(1)", "CHAR(1)", "VARCHAR(1)"}))
      RaiseError(Msg::NoCharacterTypeInDatabase);
    std::string d;
    // A database that reads "A" as a column name refuses this, as the table has only abc, and the
    // single quote is tried next.
    if (where(col + "=\"A\"")) d = "\"";
    else if (where(col + "='A'")) d = "'";
    else RaiseError(Msg::UnknownConstantDelimiter);
    SetValue(DriverCapabilities, "ConstDelimiter", d);
    flag("SupportsDistinct", TryExec(std::string("SELECT DISTINCT * FROM ") + kProbe));
    const std::string a = d + "A" + d;
    flag("SupportsBetween", where(col + " BETWEEN " + a + " AND " + d + "C" + d));
    flag("SupportsStartingWith", where(col + " STARTING WITH " + a));
    flag("SupportsContaining", where(col + " CONTAINING " + a));
    flag("SupportsLike", where(col + " LIKE " + d + "A%" + d));
    flag("SupportsIn", where(col + " IN (" + a + "," + d + "B" + d + ")"));
    flag("SupportsIsNull", where(col + " IS NULL"));
    DropProbe(kProbe);
    // The join needs two tables with matching columns, so the character probe gives way to two
    // integer ones.
    if (!CreateProbe(kProbe, "INTEGER") || !CreateProbe(kProbe1, "INTEGER"))
      RaiseError(Msg::AutoConfigNeedsCreateTableRight);
    flag("SupportsInnerJoin", TryExec(std::string("SELECT * FROM ") + kProbe + " T1 JOIN " +
                                      kProbe1 + " T2 ON T1." + col + "=T2." + col));
    DropProbe(kProbe);
    DropProbe(kProbe1);
    if (!CreateProbeOfTypes({"DECIMAL", "NUMERIC", "FLOAT", "FLOAT(2)", "FLOAT(10,2)"}))
      RaiseError(Msg::NoDecimalTypeInDatabase);
    if (where(col + "=123.45")) SetValue(DriverCapabilities, "DecimalSeparator", ".");
    else if (where(col + "=123,45")) SetValue(DriverCapabilities, "DecimalSeparator", ",");
    else RaiseError(Msg::UnknownDecimalSeparator);
    DropProbe(kProbe);
    if (!CreateProbeOfTypes({"DATE", "DATETIME"})) RaiseError(Msg::NoDateTypeInDatabase);
    bool found = false;
    // Up to 18 forms are tried, two delimiters by three separators by three orders, and the first
    // accepted wins. The found flag carries the exit through the outer loops.
    for (const std::string& delimiter : {std::string("#"), d}) {
      for (const char* sep : {"/", "-", "."}) {
        // No month is 31, so a database that expects the other order of day and month should
        // refuse the text.
        for (const char* date : {"31/12/2002", "12/31/2002", "2002/12/31"}) {
          std::string text = date;
          std::replace(text.begin(), text.end(), '/', sep[0]);
          if (!where(col + "=" + delimiter + text + delimiter)) continue;
          // Made from the date with slashes, so the format keeps "/" even when the separator found
          // is "-": "31/12/2002" becomes "dd/mm/yyyy". Each number occurs once in the date, so
          // find always hits.
          std::string format = date;
          for (auto [from, to] : {std::pair{"2002", "yyyy"}, {"12", "mm"}, {"31", "dd"}})
            format.replace(format.find(from), std::strlen(from), to);
          SetValue(DriverCapabilities, "DateSeparator", sep);
          SetValue(DriverCapabilities, "DateFormat", format);
          SetValue(DriverCapabilities, "JetDateDelimiter", delimiter == "#" ? "1" : "0");
          found = true;
          break;
        }
        if (found) break;
      }
      if (found) break;
    }
    if (!found) RaiseError(Msg::UnknownDateFormat);
    DropProbe(kProbe);
    if (!CreateProbe(kProbe, "INTEGER")) RaiseError(Msg::AutoConfigNeedsCreateTableRight);
    // Stays the double quote when no form is accepted; this test does not raise.
    std::string nameDelimiter = "\"";
    for (auto [open, close] : {std::pair{"\"", "\""}, {"'", "'"}, {"[", "]"}}) {
      // The "S." prefix makes the quoted text a column name; without it, 'abc' would pass as a
      // plain constant.
      if (TryExec(std::string("SELECT S.") + open + col + close + " FROM " + kProbe + " S")) {
        nameDelimiter = open;
        break;
      }
    }
    SetValue(DriverCapabilities, "NameDelimiter", nameDelimiter);
    DropProbe(kProbe);
  } catch (...) {
    // A failed probe leaves no table behind.
    DropProbe(kProbe);
    DropProbe(kProbe1);
    // The original error goes on to the caller. Values found before it stay in DriverCapabilities,
    // but nothing is saved.
    throw;
  }
  SaveDriverCapabilities();
  ConnectorTraceNew("AutoConfiguration");
  for (const auto& line : DriverCapabilities) ConnectorTrace(line);
}

}  // namespace qy
