/*
 * Carries out the reader's calls on a file database by passing them to one current table, either a
 * named table or the output of a SQL statement. Naming a database sets its folder and opens the
 * definition file there, from which the settings and the table list are read. For a statement the
 * output table is made first and the executor second, and Open runs the executor before it opens
 * the table. Choosing another table or statement drops the executor before the table. The list of
 * registered databases is one copy shared by the readers of the process.
 */
#include "connectors/file/generic_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "connectors/file/fast_table.h"
#include "connectors/file/mem_reader.h"
#include "connectors/file/packed_table.h"
#include "connectors/file/sql_exec.h"
#include "connectors/framework/connector_abi.h"
#include "connectors/framework/connector_info.h"
#include "lib/config.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/strings.h"
#include "platform/utf8.h"

namespace qy {

namespace {
// The definition file's section for the settings of the database itself; ReadTableList leaves it
// out, as it takes the other sections for tables.
const char* const kDatabase = "*Database";

// Registered databases of the library: names, sorted on their upper-case
// forms (kept too, for binary searches), and their locations.
struct TRegistered {
  // Parallel vectors: index i is the same database in all three, so an entry is inserted or erased
  // at the same place in each.
  std::vector<std::string> names, folded, locations;
  std::string stores;  // those it was read from (StoresInForce)
  // Where `name` is or would go.
  std::size_t LowerBound(const std::string& upper) const {
    // Needs `folded` in ascending order. A name past the last one gives folded.size(), so the
    // result is tested before it is used as an index.
    return std::size_t(std::lower_bound(folded.begin(), folded.end(), upper) - folded.begin());
  }
  // The index of `name`, or -1.
  int Find(const std::string& name) const {
    const std::string upper = AsciiUpperCase(name);
    const std::size_t i = LowerBound(upper);
    return i < folded.size() && folded[i] == upper ? int(i) : -1;
  }
};
// Built at the first call and kept until the process ends.
TRegistered& Registered() {
  static TRegistered r;
  return r;
}

// The configuration stores in force: a new handshake may name others, whose
// list of databases is another.
std::string StoresInForce() {
  // A store that is not set counts as an empty text, so setting one later changes the result too.
  const TProcessState& p = Process();
  return (p.MainConfig ? p.MainConfig->Location() : std::string()) + "|" +
         (p.LocalConfig ? p.LocalConfig->Location() : std::string());
}

// Either kind of slash makes the name a folder path: "sales" is looked up among the registered
// databases, "./sales" is opened as a folder.
bool IsFolderName(const std::string& name) {
  return name.find('\\') != std::string::npos || name.find('/') != std::string::npos;
}

// Stored locations may come in Windows form.
std::string LocalPath(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}
}  // namespace

void ForgetTableEverywhere(TGenericTable* table) {
  // A table nobody borrowed is only in its own reader's executor: the readers
  // of other runs, which their threads use and free meanwhile, are not
  // visited.
  if (!table->Lent) {
    if (TSqlExec* exec = table->Reader.Executor()) exec->ForgetTable(table);
    return;
  }
  // A lent table may be known to the executor of another reader, so the library's whole list is
  // visited, under its lock; readers of other kinds fail the cast and are passed over.
  std::lock_guard lock(Library().ReaderListMutex);
  for (TDataReader* r : Library().ReaderList)
    if (auto* g = dynamic_cast<TGenericReader*>(r); g && g->Executor())
      g->Executor()->ForgetTable(table);
}

TGenericReader::TGenericReader() = default;

TGenericReader::~TGenericReader() {
  // The executor was built on this reader, so it goes first, while the reader's tables still
  // exist.
  SqlExec.reset();
  CurrentTable.reset();
  formTables_.clear();
  DefinitionTable.reset();
}

// Gives the current table or raises CursorClosed with the name of the operation, so callers need
// no null test.
TGenericTable& TGenericReader::Current(const char* operation) {
  if (!CurrentTable) RaiseError(Msg::CursorClosed, operation);
  return *CurrentTable;
}

// Checks the number against the table's definitions, so callers may use it as an index: with 3
// fields, 0 to 2 pass and 3 is refused.
TGenericTable& TGenericReader::CurrentField(int field, const char* operation) {
  TGenericTable& t = Current(operation);
  if (field < 0 || field >= t.FieldDefs.Count())
    RaiseError(Msg::FieldNumberNotFound, std::to_string(field));
  return t;
}

std::string TGenericReader::StoreDatabaseLocation(const std::string& name,
                                                  const std::string& location) {
  if (name.find_first_of("/\\") != std::string::npos || name == "." || name == "..")
    RaiseAndLogError(Msg::UnknownTable, name);
  // Nothing is written for an empty location, and the empty result tells the caller so.
  if (location.empty()) return {};
  std::string path = location;
  std::replace(path.begin(), path.end(), '\\', '/');
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  WriteConfigValue(DatabasesKey(), name, path);
  return path;
}

std::string TGenericReader::GetDatabaseFolder() const {
  std::string folder = LocalPath(DatabaseLocation);
  // The slash lets a file name be appended directly. An empty location stays empty, since adding a
  // slash would make it the root folder.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// An unknown name gives an empty text rather than an error; SetDatabaseName makes its own test for
// unknown names.
std::string TGenericReader::RegisteredLocation(const std::string& name) {
  if (Registered().names.empty()) ReadRegisteredDatabases();
  const auto& r = Registered();
  const int i = r.Find(name);
  return i < 0 ? std::string() : r.locations[std::size_t(i)];
}

void TGenericReader::ReadRegisteredDatabases() {
  TRegistered& r = Registered();
  r.names.clear();
  r.folded.clear();
  r.locations.clear();
  r.stores = StoresInForce();
  // The vectors were emptied above, so a store that cannot be read leaves them empty, and callers
  // that test names.empty() read again at their next call.
  try {
    // Sorted on the names folded once each, not at every comparison.
    std::vector<std::pair<std::string, std::pair<std::string, std::string>>> sorted;
    for (auto& [name, location] : ConfigValues(DatabasesKey())) {
      std::string upper = AsciiUpperCase(name);
      sorted.emplace_back(std::move(upper), std::pair(std::move(name), std::move(location)));
    }
    // Names that fold alike keep the order the store gave them, and Find returns the first of
    // them.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    r.names.reserve(sorted.size());
    r.folded.reserve(sorted.size());
    r.locations.reserve(sorted.size());
    for (auto& [folded, entry] : sorted) {
      r.names.push_back(std::move(entry.first));
      r.folded.push_back(std::move(folded));
      r.locations.push_back(LocalPath(std::move(entry.second)));
    }
  } catch (...) {
  }
}

// Brings the list up to date for one name from what the store now holds: an empty value there
// means that the database is gone.
void TGenericReader::NoteRegisteredDatabase(const std::string& name) {
  // The one entry is put in place in the list read before: read whole again
  // at every registration, the list made registering N databases take
  // N squared steps. A list not read yet is read when first needed.
  TRegistered& r = Registered();
  if (r.names.empty()) return;
  // The list came from other stores, so correcting one entry would not make it right.
  if (r.stores != StoresInForce()) {
    ReadRegisteredDatabases();
    return;
  }
  std::string location;
  try {
    location = ConfigValue(DatabasesKey(), name);
  } catch (...) {
    ReadRegisteredDatabases();
    return;
  }
  std::string upper = AsciiUpperCase(name);
  const std::size_t i = r.LowerBound(upper);
  // With A and C in the list, B gets index 1, where C stands: it is not present and goes in before
  // C, which keeps the order that the binary search needs.
  const bool present = i < r.folded.size() && r.folded[i] == upper;
  const auto at = [&](auto& v) { return v.begin() + std::ptrdiff_t(i); };
  if (location.empty()) {
    if (present) {
      r.names.erase(at(r.names));
      r.folded.erase(at(r.folded));
      r.locations.erase(at(r.locations));
    }
  } else if (present) {  // the store keeps the name as first written
    r.locations[i] = LocalPath(std::move(location));
  } else {
    r.names.insert(at(r.names), name);
    r.folded.insert(at(r.folded), std::move(upper));
    r.locations.insert(at(r.locations), LocalPath(std::move(location)));
  }
}

void TGenericReader::GetDatabaseNames(TLines& lines) {
  if (Registered().names.empty()) ReadRegisteredDatabases();
  lines = Registered().names;
}

void TGenericReader::SetDatabaseName(const std::string& name) {
  // The database already in use, compared without regard to case, is not opened again; only the
  // capabilities and preferences below are set anew.
  if (!SameTextAscii(name, DatabaseName)) {
    // The configuration form's pending changes were the other database's.
    ForgetFormDefinitions();
    const std::string previousName = DatabaseName, previousLocation = DatabaseLocation;
    try {
      if (!IsFolderName(name)) {
        if (Registered().names.empty()) ReadRegisteredDatabases();
        // While Creating, an unregistered name is let through with an empty location. An empty
        // name passes too: OpenDefinitionFile then closes the old file and opens none.
        if (!name.empty() && Registered().Find(name) < 0 && !Creating)
          RaiseError(Msg::UnknownDatabase, name);
        SetDatabaseLocation(RegisteredLocation(name));
      } else {
        std::error_code ec;
        if (!std::filesystem::is_directory(LocalPath(name), ec))
          RaiseError(Msg::UnknownDatabase, name);
        SetDatabaseLocation(LocalPath(name));
      }
      // Name and location must both be set before OpenDefinitionFile, which builds the path of the
      // file from them.
      DatabaseName = name;
      OpenDefinitionFile();
    } catch (...) {
      // A failed change leaves the reader on the database it had.
      DatabaseName = previousName;
      // Assigned directly, because SetDatabaseLocation may refuse a folder and would then raise
      // inside this handler.
      DatabaseLocation = previousLocation;
      CloseDefinitionFile();
      if (!previousName.empty()) try {
          // Reading the old file again also brings back its settings and table list. An error here
          // is dropped, so that the rethrow below reports why the change itself failed.
          OpenDefinitionFile();
        } catch (...) {
        }
      throw;
    }
  }
  LoadDriverCapabilities();
  // These follow the load, so they stand whatever it put in the list.
  SetValue(DriverCapabilities, "SupportsDistinct", "0");
  SetValue(DriverCapabilities, "CanExtractTables", "1");
  SetValue(DriverCapabilities, "SupportsFullOuterJoin", "0");
  SetValue(DriverCapabilities, "SupportsAutoJoins", "0");
  SetValue(DriverCapabilities, "SupportsFormulae", "0");
  SetValue(DatabasePreferences, "FileExtension", DefaultExtension);
  SetValue(DatabasePreferences, "DropDefaultExtensions", DropDefaultExtensions ? "1" : "0");
}

void TGenericReader::OpenDefinitionFile() {
  CloseDefinitionFile();
  if (DatabaseName.empty()) return;
  // A database given as a folder is described by the file named after the folder.
  std::string name = DatabaseName;
  if (IsFolderName(name)) {
    name = LocalPath(name);
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    // For /data/sales/ the name is sales and the file /data/sales/sales.cvn. When no slash is
    // left, npos + 1 is 0 and the whole text is kept.
    name = name.substr(name.rfind('/') + 1);
  }
  const std::string base = GetDatabaseFolder() + name;
  const std::string file = base + ".cvn";
  std::error_code ec;
  if (Creating) {
    // copy_file refuses an existing target, so the earlier copy is removed first. A failure stays
    // in `ec` and does not stop the opening; while Creating, a missing definition file is accepted
    // as well.
    std::filesystem::remove(base + ".~cv", ec);
    if (std::filesystem::exists(file, ec)) std::filesystem::copy_file(file, base + ".~cv", ec);
  } else if (!std::filesystem::exists(file, ec)) {
    RaiseError(Msg::FileNotFound, file);
  }
  DefinitionFile = std::make_unique<TDefinitionFile>(file);
  ReadDatabaseSettings();
  ReadTableList();
}

// Starts from the internal formats, so whatever the database does not set keeps its internal form.
// A later change to one of these members needs another call to reach the formats.
void TGenericReader::SetFileFormats() {
  TFormatSettings fs = TFormatSettings::Internal();
  fs.DecimalSeparator = DecimalSeparator;
  fs.ThousandSeparator = ThousandSeparator;
  fs.ShortDateFormat = DateFormat;
  fs.DateSeparator = DateSeparator;
  fs.TimeSeparator = TimeSeparator;
  fs.DefaultFormats[dtBoolean] = BooleanFormat;
  SetFormats(fs);
}

// Needs DefinitionFile to be set, as OpenDefinitionFile does just before the call. A missing key
// gets its default, so nothing is carried over from the database used before.
void TGenericReader::ReadDatabaseSettings() {
  const TDefinitionFile& f = *DefinitionFile;
  const TFormatSettings internal = TFormatSettings::Internal();
  // Any number other than 0 counts as set.
  auto flag = [&](const char* key, bool def) {
    return QyStrToInt(f.Read(kDatabase, key, def ? "1" : "0"), false) != 0;
  };
  // A missing key gives the default, but a key that is present and empty refuses the file, as
  // these separators may not be empty. Of a longer value the first UTF-8 character is kept.
  auto one = [&](const char* key, const std::string& def) {
    if (!f.HasKey(kDatabase, key)) return def;
    const std::string v = f.Read(kDatabase, key, def);
    if (v.empty()) RaiseError(Msg::CantReadDatabaseStructure, f.FileName());
    return utf8::Left(v, 1);
  };
  DropDefaultExtensions = flag("DropDefaultExtensions", true);
  if (f.HasKey(kDatabase, "FileExtension")) {
    std::string ext = f.Read(kDatabase, "FileExtension", "");
    // The extension is kept with its dot: "csv" becomes ".csv", and an empty value becomes a lone
    // dot.
    if (ext.empty() || ext[0] != '.') ext = "." + ext;
    DefaultExtension = ext;
  } else {
    DefaultExtension = GetDefaultExtension();
  }
  const std::string sep = f.Read(kDatabase, "FieldSeparator", "TAB");
  // TAB is recognised in any case. Of any other text the first byte is used, as the separator is a
  // single char: ";;" gives ';'.
  FieldSeparator = (sep.empty() || SameTextAscii(sep, "TAB")) ? '\t' : sep[0];
  DecimalSeparator = one("DecimalSeparator", ".");
  // A missing key means no thousand separator, while a key that is present and empty means the
  // no-break space. That character takes two bytes in UTF-8, which is why the member is a string.
  if (f.HasKey(kDatabase, "ThousandSeparator")) {
    const std::string t = f.Read(kDatabase, "ThousandSeparator", "");
    ThousandSeparator = t.empty() ? "\u00A0" : utf8::Left(t, 1);
  } else {
    ThousandSeparator = "";
  }
  DateFormat = f.Read(kDatabase, "DateFormat", "dd/mm/yyyy");
  DateSeparator = one("DateSeparator", "/");
  TimeSeparator = one("TimeSeparator", ":");
  BooleanFormat = AsciiUpperCase(f.Read(kDatabase, "BooleanFormat", "TRUE;FALSE"));
  HasHeader = flag("HasHeader", false);
  Secure = flag("Secure", false);
  LargeTables = flag("LargeTables", false);
  AbortOnLock = flag("AbortOnLock", false);
  AdviseIndexes = flag("AdviseIndexes", false);
  // Comes last because it copies the separators and formats read above.
  SetFileFormats();
}

void TGenericReader::WriteDatabaseSettings() {
  if (!DefinitionFile) return;
  TDefinitionFile& f = *DefinitionFile;
  // The section is changed from what it holds now, so keys not handled here, such as Secure or
  // LargeTables, are written back as they were.
  auto keys = f.Section(kDatabase);
  auto put = [&](const std::string& k, const std::string& v) {
    auto it = std::find_if(keys.begin(), keys.end(),
                           [&](const auto& kv) { return SameTextAscii(kv.first, k); });
    if (it == keys.end()) keys.emplace_back(k, v);
    else it->second = v;
  };
  // Without an extension both keys are taken out, so the next read falls back on
  // GetDefaultExtension and on dropping default extensions.
  if (DefaultExtension.empty()) {
    std::erase_if(keys, [](const auto& kv) {
      return SameTextAscii(kv.first, "FileExtension") ||
             SameTextAscii(kv.first, "DropDefaultExtensions");
    });
  } else {
    put("FileExtension", DefaultExtension);
    put("DropDefaultExtensions", DropDefaultExtensions ? "1" : "0");
  }
  // A tab is written as the word that ReadDatabaseSettings turns back into a tab.
  put("FieldSeparator",
      FieldSeparator == '\t' ? std::string("TAB") : std::string(1, FieldSeparator));
  put("HasHeader", HasHeader ? "1" : "0");
  put("DecimalSeparator", DecimalSeparator);
  put("ThousandSeparator", ThousandSeparator);
  put("DateFormat", DateFormat);
  put("DateSeparator", DateSeparator);
  put("TimeSeparator", TimeSeparator);
  put("BooleanFormat", BooleanFormat);
  f.WriteSection(kDatabase, keys);
}

void TGenericReader::ReadTableList() {
  // Without a definition file the names already listed are kept.
  if (!DefinitionFile) return;
  TableNames.clear();
  for (const std::string& s : DefinitionFile->SectionNames())
    if (!SameTextAscii(s, kDatabase)) TableNames.push_back(ShortTableName(s));
}

// The list is searched as it stands and rebuilt only on a miss, so a section added since the last
// read is found, and a known name costs no rebuild.
bool TGenericReader::TableExists(const std::string& tableName) {
  const std::string name = ShortTableName(tableName);
  auto has = [&] {
    return std::any_of(TableNames.begin(), TableNames.end(),
                       [&](const auto& n) { return SameTextAscii(n, name); });
  };
  if (has()) return true;
  ReadTableList();
  return has();
}

// With `borrowed` false the pointer is the caller's to free. Until the name is accepted the table
// is held by a unique_ptr, so a SetTableName that raises does not leak it.
TGenericTable* TGenericReader::NewTable(const std::string& name, bool& borrowed) {
  borrowed = false;
  auto table = NewTableObject();
  table->SetTableName(name);
  return table.release();
}

std::unique_ptr<TGenericTable> TGenericReader::NewOutputTable() {
  // Large results go to a record file rather than memory.
  if (LargeTables) return std::make_unique<TFastTable>(*this);
  return std::make_unique<TPackedTable>(*this);
}

std::string TGenericReader::NewTemporaryTableName() {
  std::string name;
  // When the name made from the clock is taken, the clock is asked again until it gives a free
  // one.
  do {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    name = "Temp_" +
           std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
  } while (TableExists(name));
  return name;
}

// ----- table operations

void TGenericReader::AppendRecord() {
  TGenericTable& t = Current("AppendRecord");
  t.Append();
}

bool TGenericReader::GetBof() {
  // Comes before CurrentTable is dereferenced, which is done without a test of its own here and in
  // the movement methods below.
  CheckActive("BOF");
  return CurrentTable->Bof();
}

bool TGenericReader::GetEof() {
  CheckActive("EOF");
  return CurrentTable->Eof();
}

void TGenericReader::First() {
  CheckActive("First");
  CurrentTable->First();
}

void TGenericReader::Next() {
  CheckActive("Next");
  CurrentTable->Next();
}

void TGenericReader::Last() {
  CheckActive("Last");
  CurrentTable->Last();
}

void TGenericReader::Prior() {
  CheckActive("Prior");
  try {
    // Whatever the table raises is replaced by NotSupportedByDatabase, so the caller does not
    // learn the first cause.
    CurrentTable->Prior();
  } catch (...) {
    RaiseError(Msg::NotSupportedByDatabase);
  }
}

void TGenericReader::CancelFilter() {
  TGenericTable& t = Current("CancelFilter");
  t.CancelFilter();
  // The filter is gone by now, so the indexes of an open table are refreshed without it; a closed
  // table is left alone.
  if (t.IsActive()) t.RefreshIndexes();
}

void TGenericReader::ClearIndexes() { Current("ClearIndexes").ClearIndexes(); }

void TGenericReader::Close() {
  if (CurrentTable) CurrentTable->Close();
}

void TGenericReader::CreateTable(std::string& name, const std::string& fieldDefs, int keyCount) {
  TDataReader::CreateTable(name, fieldDefs, keyCount);
  // The executor of an earlier statement goes before its output table is replaced.
  SqlExec.reset();
  CurrentTable = NewTableObject();
  // The generated name goes back to the caller through `name`.
  if (name.empty()) name = NewTemporaryTableName();
  // A new table may become a file of the database folder: a name holding a
  // path would create it elsewhere.
  if (name.find_first_of("/\\") != std::string::npos || name == "..")
    RaiseAndLogError(Msg::UnknownTable, name);
  if (TableExists(name)) RaiseError(Msg::NameAlreadyExists, name);
  CurrentTable->AssignName(name);
  // Added by hand, as ReadTableList finds the name only once the definition file has a section for
  // it.
  TableNames.push_back(ShortTableName(name));
  CurrentTable->FieldDefs.SetText(fieldDefs);
  // The first keyCount fields form the key: with fields A, B, C and a count of 2 it is "A;B". A
  // count beyond the last field takes them all.
  if (keyCount > 0) {
    std::string key;
    for (int i = 0; i < keyCount && i < CurrentTable->FieldDefs.Count(); ++i)
      key += (i ? ";" : "") + CurrentTable->FieldDefs.GetFieldName(i);
    CurrentTable->SetIndex(key);
  }
}

void TGenericReader::DeleteRecord() {
  TGenericTable& t = Current("DeleteRecord");
  // On a table without records the call does nothing.
  if (t.RecordCount() > 0) t.DeleteRecord();
}

void TGenericReader::DeleteTable() {
  TGenericTable& t = Current("DeleteTable");
  // The object is released only after this returns: when it raises, the table stays current.
  t.DeleteTable();
  CurrentTable.reset();
}

void TGenericReader::EditKeys() { Current("EditKeys").EditKeys(); }

void TGenericReader::Empty() {
  if (!CurrentTable) return;
  // Noted before the Close below, so that a table that was closed is not left open at the end.
  const bool active = CurrentTable->IsActive();
  try {
    CurrentTable->Close();
    CurrentTable->Empty();
  } catch (...) {
  }
  // A table that could not be emptied (locked) is open again all the same.
  try {
    if (active) CurrentTable->Open();
  } catch (...) {
  }
}

int TGenericReader::GetFieldCount() { return CurrentTable ? CurrentTable->FieldDefs.Count() : 0; }
std::string TGenericReader::GetFieldName(int i) {
  return CurrentField(i, "GetFieldName").FieldDefs.GetFieldName(i);
}
int TGenericReader::GetFieldSize(int i) {
  return CurrentField(i, "GetFieldSize").FieldDefs.GetFieldSize(i);
}
std::uint8_t TGenericReader::GetFieldType(int i) {
  return CurrentField(i, "GetFieldType").FieldDefs.GetFieldType(i);
}

bool TGenericReader::HasCurrentRecord() {
  return CurrentTable && CurrentTable->State == 1 && CurrentTable->HasRecord();
}

// Gives the value as text in the internal format. Without a current record the text is empty,
// where the typed reads below raise CursorClosed.
std::string TGenericReader::GetField(int field) {
  TGenericTable& t = CurrentField(field, "GetField");
  if (t.Bof() && t.Eof()) return {};
  if (t.State != 1 || !t.HasRecord()) return {};
  const TDataRecord& r = *t.Record();
  switch (t.FieldDefs.GetFieldType(field)) {
    case dtString: return r.GetValueAsLongString(field);
    case dtBoolean: return r.GetValueAsBoolean(field) ? "1" : "0";
    case dtMemo: {
      std::string text;
      // The field holds the path of the memo's file; a file that cannot be opened gives an empty
      // text.
      if (FILE* f = std::fopen(r.GetValueAsLongString(field).c_str(), "rb")) {
        char buffer[65521];
        std::size_t n;
        // Each block counts up to its first zero byte. The size is tested before the append, so
        // the text can pass the limit by up to 65520 bytes.
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 &&
               text.size() < QY_TEXT_BUFFER_SIZE)
          text.append(buffer, strnlen(buffer, n));
        std::fclose(f);
      }
      return text;
    }
    case dtImage: return {};
    case dtDateTime: return NewDateTimeToStr(r.GetValueAsDateTime(field), InternalFormat());
    default: return r.GetValueAsString(field, InternalFormat());
  }
}

std::string TGenericReader::GetParamList() {
  if (!SqlExec) return {};
  TLines names;
  for (const auto& p : SqlExec->Params) names.push_back(p->Name);
  return JoinLines(names);
}

int TGenericReader::GetRecordCount(int) { return int(Current("GetRecordCount").RecordCount()); }
int TGenericReader::GetRecordID() { return int(Current("GetRecordID").GetRecordID()); }

void TGenericReader::GetTableNames(TLines& lines) {
  TDataReader::GetTableNames(lines);
  ReadTableList();
  lines = TableNames;
}

void TGenericReader::GotoRecordID(int id) { Current("GotoRecordID").GotoRecordID(id); }
bool TGenericReader::KeyExists() { return Current("KeyExists").FindKeys(); }

void TGenericReader::Open() {
  TGenericTable& t = Current("Open");
  // The statement runs before its output table is opened; without a statement the named table is
  // opened directly.
  if (SqlExec) SqlExec->Execute();
  t.Open();
}

void TGenericReader::PostRecord() { Current("PostRecord").Post(); }

namespace {
// Gives the typed reads their record, or raises CursorClosed when the table does not stand on one.
const TDataRecord& RecordOf(TGenericTable& t) {
  if (t.State != 1 || !t.HasRecord()) RaiseError(Msg::CursorClosed, "EOF");
  return *t.Record();
}
}  // namespace

bool TGenericReader::ReadNativeBooleanField(int f) {
  return RecordOf(CurrentField(f, "Read")).GetValueAsBoolean(f);
}
double TGenericReader::ReadNativeDateTimeField(int f) {
  return RecordOf(CurrentField(f, "Read")).GetValueAsDateTime(f);
}
long double TGenericReader::ReadNativeFloatField(int f) {
  return RecordOf(CurrentField(f, "Read")).GetValueAsFloat(f);
}
std::int32_t TGenericReader::ReadNativeIntegerField(int f) {
  return RecordOf(CurrentField(f, "Read")).GetValueAsInteger(f);
}
// A negative maximum sets no limit. Otherwise the limit is compared with the length in bytes, and
// a field without a text pointer reads as empty.
std::string TGenericReader::ReadNativeStringField(int f, int maximum) {
  const std::string* s = RecordOf(CurrentField(f, "Read")).GetValueAsPChar(f);
  if (!s) return {};
  // Read at every text field of every row: a text that fits is not looked at.
  return maximum < 0 || s->size() <= std::size_t(maximum) ? *s : CutUtf8(*s, std::size_t(maximum));
}

void TGenericReader::ReadNativeRow(TNativeRow& row) {
  // The table and its record are found once for the row's fields; each
  // value is read as the ReadNative*Field of its type reads it: a value of
  // the asked kind in a field of that type straight from the record's value
  // (what the record's converting read gives it), any other through that read.
  TGenericTable& t = Current("Read");
  // A row a packed table has not decoded is read from its bytes (never
  // when a field is not the table's: that is refused below).
  if (t.State == 1 && t.ReadNativeRowInPlace(row)) return;
  // All field numbers are checked before the first value is put, so a number too high leaves no
  // half-filled row on this path.
  const int fieldCount = t.FieldDefs.Count();
  for (int i = 0; i < row.Count; ++i)
    if (row.Fields[i] >= fieldCount)
      RaiseError(Msg::FieldNumberNotFound, std::to_string(row.Fields[i]));
  const TDataRecord& r = RecordOf(t);
  const TQyFieldDefs& defs = r.Defs();
  for (int i = 0; i < row.Count; ++i) {
    const int f = row.Fields[i];
    const TDataType asked = static_cast<TDataType>(row.Types[i]);
    const TDataType type = defs.GetFieldType(f);
    const TValue& v = r.Value(f);
    switch (asked) {
      case dtString: {
        // Only text fields are asked for their text; any other field, or one without a text
        // pointer, is put as an empty string. Longer texts are cut to 255 bytes.
        const std::string* s = TValue::IsTextType(type) ? v.TextPtr() : nullptr;
        if (!s) row.PutString({});
        else if (s->size() <= 255) row.PutString(*s);
        else row.PutString(CutUtf8(*s, 255));
        break;
      }
      case dtInteger: {
        const std::int32_t* n = type == dtInteger ? v.IntegerPtr() : nullptr;
        row.PutInteger(n ? *n : r.GetValueAsInteger(f));
        break;
      }
      case dtFloat: {
        long double x;
        if (type != dtFloat || !v.FloatIn(x)) x = r.GetValueAsFloat(f);
        row.PutFloat(x);
        break;
      }
      case dtDateTime: {
        const TDateTime* d = type == dtDateTime ? v.DateTimePtr() : nullptr;
        row.PutDateTime(d ? *d : r.GetValueAsDateTime(f));
        break;
      }
      case dtBoolean: row.PutBoolean(r.GetValueAsBoolean(f)); break;
      // Memos and images cannot be asked for in a native row. The fields before such a one have
      // already been put when this raises.
      default: RaiseError(Msg::InternalError, "ReadNativeRow");
    }
  }
}

void TGenericReader::SelectInfoTable(const std::string& tableName) {
  // Kept apart from CurrentTable, so that looking up the fields of one table does not disturb the
  // cursor or statement in use on another.
  if (!DefinitionTable) DefinitionTable = NewTableObject();
  DefinitionTable->Close();
  try {
    DefinitionTable->SetTableName(tableName);
  } catch (const ECorvalenError&) {
    // The library's own errors pass unchanged; any other exception becomes UnknownTable with the
    // name asked for.
    throw;
  } catch (...) {
    RaiseError(Msg::UnknownTable, tableName);
  }
}

void TGenericReader::SelectTable(const std::string& tableName) {
  // The same name keeps the table with its cursor. The comparison is exact, so a name in another
  // case selects the table anew.
  if (CurrentTable && CurrentTable->TableName == tableName) return;
  SqlExec.reset();
  CurrentTable.reset();
  // Becomes current only once its name is accepted: when SetTableName raises, the reader is left
  // without a current table.
  auto table = NewTableObject();
  table->SetTableName(tableName);
  CurrentTable = std::move(table);
}

// Takes text in the internal format, the form GetField gives. Memo and image fields are left
// unchanged without an error.
void TGenericReader::SetField(int field, const std::string& value) {
  TGenericTable& t = CurrentField(field, "SetField");
  switch (t.FieldDefs.GetFieldType(field)) {
    case dtString: WriteNativeStringField(field, value); break;
    case dtInteger: WriteNativeIntegerField(field, QyStrToInt(value, true)); break;
    case dtFloat: {
      long double x;
      if (!TryStrToFloat(value, x, InternalFormat())) RaiseError(Msg::BadNumericValue, value);
      WriteNativeFloatField(field, x);
      break;
    }
    case dtDateTime:
      WriteNativeDateTimeField(field, NewStrToDateTime(value, InternalFormat()));
      break;
    // Only the low byte decides: 1 is true, 256 is false.
    case dtBoolean: WriteNativeBooleanField(field, (QyStrToInt(value, true) & 0xFF) != 0); break;
    default: break;
  }
}

void TGenericReader::Filter(const TLines& fields, const TLines& conditions) {
  Current("Filter").SetFilter(fields, conditions);
}

void TGenericReader::SetIndex(const std::string& keyFields, std::uint8_t) {
  Current("SetIndex").SetIndex(keyFields);
}

void TGenericReader::SetParam(int index, std::uint8_t, const std::string& value) {
  // Without a statement the count is 0, so any index is refused before SqlExec is dereferenced.
  const int count = SqlExec ? int(SqlExec->Params.size()) : 0;
  if (index < 0 || index >= count) RaiseError(Msg::BadParameterNumberOrType, std::to_string(index));
  SqlExec->Params[std::size_t(index)]->SetText(utf8::Left(value, 255));
}

void TGenericReader::SetSql(const std::string& statement) {
  SqlExec.reset();
  CurrentTable.reset();
  // Made before the executor, which is handed just this reader and can find its output there.
  CurrentTable = NewOutputTable();
  if (Library().TraceOn)
    ConnectorTrace(LargeTables ? "Création table de sortie (FastTable)"
                               : "Création table de sortie (MemTable)");
  SqlExec = std::make_unique<TSqlExec>(*this);
  SqlExec->SetSql(statement);
}

int TGenericReader::GetTableFieldCount() {
  return DefinitionTable ? DefinitionTable->FieldDefs.Count() : 0;
}

namespace {
// Without a selected table any index is refused with the same message as one out of range.
const TQyFieldDefs& InfoDefs(const std::unique_ptr<TGenericTable>& t, int i) {
  if (!t || i < 0 || i >= t->FieldDefs.Count())
    RaiseError(Msg::FieldNumberNotFound, std::to_string(i));
  return t->FieldDefs;
}
}  // namespace

std::string TGenericReader::GetTableFieldName(int i) {
  return InfoDefs(DefinitionTable, i).GetFieldName(i);
}
int TGenericReader::GetTableFieldSize(int i) {
  return InfoDefs(DefinitionTable, i).GetFieldSize(i);
}
std::uint8_t TGenericReader::GetTableFieldType(int i) {
  return InfoDefs(DefinitionTable, i).GetFieldType(i);
}

namespace {
// In edit state 3 the values go to the key record, if there is one, and the current record is
// neither changed nor marked. Otherwise they go to the current record, which is marked as written.
TDataRecord& WriteTarget(TGenericTable& t) {
  if (t.EditState == 3 && t.KeyRecord) return *t.KeyRecord;
  if (!t.HasRecord()) RaiseError(Msg::CursorClosed, "Write");
  TDataRecord& r = *t.Record();
  t.RecordWritten = true;
  return r;
}
// Counts the fields of the record written to, as the key record may have another number of them
// than the current one.
void CheckWriteField(const TDataRecord& r, int f) {
  if (f < 0 || f >= r.Count()) RaiseError(Msg::FieldNumberNotFound, std::to_string(f));
}
}  // namespace

void TGenericReader::WriteNativeBooleanField(int f, bool v) {
  TDataRecord& r = WriteTarget(Current("Write"));
  CheckWriteField(r, f);
  r.SetValueAsBoolean(f, v);
}
void TGenericReader::WriteNativeDateTimeField(int f, double v) {
  TDataRecord& r = WriteTarget(Current("Write"));
  CheckWriteField(r, f);
  r.SetValueAsDateTime(f, v);
}
void TGenericReader::WriteNativeFloatField(int f, long double v) {
  TDataRecord& r = WriteTarget(Current("Write"));
  CheckWriteField(r, f);
  r.SetValueAsFloat(f, v, InternalFormat());
}
void TGenericReader::WriteNativeIntegerField(int f, std::int32_t v) {
  TDataRecord& r = WriteTarget(Current("Write"));
  CheckWriteField(r, f);
  r.SetValueAsInteger(f, v);
}
void TGenericReader::WriteNativeStringField(int f, const std::string& v) {
  TDataRecord& r = WriteTarget(Current("Write"));
  CheckWriteField(r, f);
  r.SetValueAsLongString(f, v);
}

// ----- analysis

int TGenericReader::AnalyseTable(const std::string& tableName, TQyFieldDefs& defs, bool write) {
  defs.Clear();
  // A member that other methods test during the analysis, so it is cleared on both ways out, the
  // exception included.
  Creating = true;
  int result = 0;
  try {
    SelectTable(tableName);
    result = CurrentTable->ConfigureFields(defs);
    // AutoConfigureDatabase makes the same test on the result to choose the tables whose fields it
    // renames.
    if (result > 1 && write) CurrentTable->SaveFieldDefs();
  } catch (...) {
    Creating = false;
    throw;
  }
  Creating = false;
  return result;
}

bool TGenericReader::TableHasHeader(const std::string& name) {
  SelectTable(name);
  // Its first line is read from the file: the table must be open.
  // Opened as for an analysis: no record is read with the field types, as
  // the first line may be the header that fits none of them.
  bool answer = false;
  // Put back to its former value rather than cleared, since the caller may itself be creating.
  const bool wasCreating = Creating;
  try {
    Creating = true;
    CurrentTable->Open();
    // Restored as soon as the table is open, so that HasHeader runs in the caller's mode.
    Creating = wasCreating;
    answer = CurrentTable->HasHeader();
  } catch (...) {
    Creating = wasCreating;
    CurrentTable.reset();
    throw;
  }
  // The table was opened in the mode for an analysis, so it is dropped: kept, it would be handed
  // on by SelectTable, which returns at once for the same name.
  CurrentTable.reset();
  return answer;
}

void TGenericReader::AutoConfigureDatabase() {
  const std::vector<std::string> list = ListTableFiles();
  std::vector<int> results;
  // The files are analysed as if they had a header; whether one really has is found out afterwards
  // with TableHasHeader.
  HasHeader = true;
  TQyFieldDefs scratch;
  for (const std::string& name : list) {
    const int r = AnalyseTable(name, scratch);
    // One table with result 0 ends the whole configuration. Otherwise each name adds one entry, so
    // results[i] belongs to list[i].
    if (r == 0) RaiseError(Msg::AutoConfigNeedsCreateTableRight, name);
    results.push_back(r);
  }
  CurrentTable.reset();
  ReadTableList();
  // The setting is one for the whole database, so the first table found with a header settles it
  // and the rest are not opened.
  HasHeader = false;
  for (const std::string& name : list)
    if (TableHasHeader(name)) {
      HasHeader = true;
      break;
    }
  if (!HasHeader)
    for (std::size_t i = 0; i < list.size(); ++i)
      if (results[i] > 1) {
        // With no header anywhere, the names saved under the first assumption are replaced by
        // default ones, numbered from 1: field 0 gets DefaultFieldName(1).
        SelectTable(list[i]);
        for (int f = 0; f < CurrentTable->FieldDefs.Count(); ++f)
          CurrentTable->FieldDefs.SetFieldName(f, TGenericTable::DefaultFieldName(f + 1));
        CurrentTable->SaveFieldDefs();
      }
  // Leaves no table selected, so the next SelectTable makes a new one under the HasHeader value
  // now settled.
  CurrentTable.reset();
  if (DefinitionFile) DefinitionFile->Write(kDatabase, "HasHeader", QyBoolToStr(HasHeader));
}

}  // namespace qy
