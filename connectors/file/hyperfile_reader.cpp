#include "connectors/file/hyperfile_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "connectors/file/fast_table.h"
#include "connectors/file/file_browse.h"
#include "connectors/file/hf_data.h"
#include "connectors/file/hf_index.h"
#include "connectors/file/hf_memo.h"
#include "connectors/framework/connector_abi.h"
#include "connectors/framework/connector_info.h"
#include "connectors/framework/line_lists.h"
#include "lib/conversions.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/strings.h"
#include "platform/paths.h"

namespace qy {

namespace {
// Bytes a value of the type needs in the record (texts, dates and times:
// their size).
int HfValueWidth(int hfType, int size) {
  switch (hfType) {
    case 3:
    case 9: return 2;
    case 4:
    case 12:
    case 19: return 1;
    case 5:
    case 6:
    case 16:
    case 17: return 4;
    case 7:
    case 15: return 8;
    default: return size;
  }
}

bool HfFlag(const TLines& prefs, const char* name) {
  return QyStrToBool(ValueOf(prefs, name), false, false);
}

bool HfHasValue(const TLines& prefs, const std::string& name) {
  return IndexOfName(prefs, name) >= 0;
}
}  // namespace

// ----------------------------------------------------------------- table

THyperfileTable::THyperfileTable(THyperfileReader& reader) : TGenericTable(reader), hf_(reader) {}

THyperfileTable::~THyperfileTable() { THyperfileTable::Close(); }

std::string THyperfileTable::DataFileName() const {
  return hf_.DataFileOf(hf_.TableIndex(TableName));
}

void THyperfileTable::LoadFieldDefs() {
  ClearIndexes();
  FieldDefs.Clear();
  layout_ = {};
  layout_ = hf_.Analysis.TableLayout(hf_.TableIndex(TableName));
  for (const THfField& f : layout_.Fields)
    FieldDefs.AddFieldDef(f.Name, TDataType(HfTypeToDataType(f.HfType)), std::uint16_t(f.Size));
  OwnRecord.reset();
  SetRecord(nullptr);
  CreateHfIndexes();
}

void THyperfileTable::CreateHfIndexes() {
  for (const THfKey& key : layout_.Keys) {
    // A key that cannot be set up is left out; the table reads without it.
    try {
      auto index = std::make_unique<THyperfileIndex>(*this, key.Number);
      index->SetUp(key.Expression);
      Indexes.emplace_back(key.Expression, std::move(index));
    } catch (const ECorvalenError&) {
      continue;
    }
    if (Library().TraceOn)
      ConnectorTrace(std::string("Index Hyperfile ") + (key.Unique ? "unique" : "à doublons") +
                     ": " + key.FieldName + " = \"" + key.Expression + "\"");
  }
}

void THyperfileTable::CheckLayout() const {
  for (const THfField& f : layout_.Fields) {
    const int stored = HfStoredWidth(f.HfType, f.Size);
    if (f.Size < 0 || HfValueWidth(f.HfType, f.Size) > stored || f.Position < 1 ||
        f.Position > recordLength_ - stored)
      RaiseError(Msg::FileCorrupted, dataFile_.Path());
  }
}

void THyperfileTable::Open() {
  if (!dataFile_.IsOpen()) {
    const std::string path = DataFileName();
    dataFile_.Adopt(OpenTableFile(Reader, path), path);
    const std::string header = dataFile_.ReadAt(0, 16);
    if (header.size() < 16) {
      dataFile_.Close();
      RaiseError(Msg::FileCorrupted, path);
    }
    if (header.compare(5, 2, "  ") != 0) {
      dataFile_.Close();
      RaiseError(Msg::EncryptedFile, path);
    }
    const auto length = TryQyStrToInt(Trim(header.substr(7, 4)), TFormatSettings::Internal());
    if (!length || *length < 1) {
      dataFile_.Close();
      RaiseError(Msg::BadIntegerValue, header.substr(7, 4));
    }
    recordLength_ = *length;
    try {
      CheckLayout();
    } catch (...) {
      dataFile_.Close();
      throw;
    }
    recordBuffer_.clear();
    memoFile_ = hf_.MemoFileOf(hf_.TableIndex(TableName));
  }
  if (!Indexes.empty() && !indexFile_.IsOpen()) {
    const std::string path = paths::FromWindows(paths::WithoutExtension(dataFile_.Path()) + ".ndx");
    indexFile_.Adopt(OpenTableFile(Reader, path), path);
  }
  OwnBuffer();
  Rewind();
  TGenericTable::Open();
}

void THyperfileTable::Close() {
  dataFile_.Close();
  indexFile_.Close();
  recordBuffer_.clear();
  TGenericTable::Close();
}

void THyperfileTable::Rewind() {
  Position = 0;
  State = 3;
}

void THyperfileTable::ReadNext() {
  if (!dataFile_.IsOpen()) {
    State = 3;
    return;
  }
  do {
    Position += recordLength_;
    DataRead();
  } while (State == 2);
}

void THyperfileTable::GotoPosition(std::int64_t position) {
  Position = position;
  DataRead();
}

void THyperfileTable::DataRead() {
  if (!dataFile_.IsOpen() || Position < recordLength_) {
    State = 3;
    return;
  }
  recordBuffer_ = dataFile_.ReadAt(Position, std::size_t(recordLength_));
  if (recordBuffer_.size() < std::size_t(recordLength_)) {
    State = 3;
    return;
  }
  if (recordBuffer_[0] == '*') {
    State = 2;
    return;
  }
  if (recordBuffer_[0] != ' ') RaiseError(Msg::InternalError, "THyperfileTable.DataRead");
  TDataRecord& rec = OwnBuffer();
  SetRecord(&rec);
  for (std::size_t i = 0; i < layout_.Fields.size(); ++i)
    HfDecodeField(layout_.Fields[i], recordBuffer_, layout_.AnsiStrings, memoFile_, rec, int(i));
  rec.RecNo = Position;
  State = 1;
}

std::int64_t THyperfileTable::RecordCount() {
  // A HyperFile index does not count its records: 2.
  if (CurrentIndex()) return CurrentIndex()->ItemCount();
  if (!dataFile_.IsOpen() || recordLength_ < 1) return 0;
  return std::int64_t(std::nearbyint(double(dataFile_.Size()) / recordLength_ - 1));
}

std::int64_t THyperfileTable::GetFileAge() const {
  struct stat st {};
  if (::stat(DataFileName().c_str(), &st) != 0) return 0;
  return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// ----------------------------------------------------------------- reader

THyperfileReader::THyperfileReader() {
  UseStoredCapabilities = false;
  DefaultExtension = ".fic";
}

std::string THyperfileReader::GetDatabaseFolder() const {
  const std::string folder = paths::FolderOf(paths::FromWindows(DatabaseLocation));
  return folder.empty() ? std::string("./") : folder + "/";
}

void THyperfileReader::SetDatabaseLocation(const std::string& location) {
  if (!location.empty() && !FileExists(paths::FromWindows(location)))
    RaiseError(Msg::FileNotFound, location);
  TGenericReader::SetDatabaseLocation(location);
}

bool THyperfileReader::BrowseDatabaseLocation(std::string& location, int maxLength) {
  return BrowseDatabaseFile(*this, location, maxLength, Msg::SelectAnalysisFile,
                            Msg::AnalysisFileFilter);
}

void THyperfileReader::SetDatabaseName(const std::string& name) {
  TGenericReader::SetDatabaseName(name);
  SetValue(DriverCapabilities, "Level", "1");
  ReadDatabaseSettings();
}

void THyperfileReader::OpenDefinitionFile() {
  Analysis.Close();
  TableNames.clear();
  DefinitionTable.reset();
  if (DatabaseName.empty()) return;
  Analysis.Open(paths::FromWindows(DatabaseLocation));
}

void THyperfileReader::ReadDatabaseSettings() {
  if (DatabaseName.empty()) return;
  for (const auto& [key, value] : ConfigValues(DatabaseKey(DatabaseName)))
    SetValue(DatabasePreferences, key, value);
  const std::string dataPath = ValueOf(DatabasePreferences, "DataPath");
  DataPath = dataPath.empty() ? std::string() : WithEndSlash(paths::FromWindows(dataPath));
  Secure = HfHasValue(DatabasePreferences, "Secure") ? HfFlag(DatabasePreferences, "Secure")
                                                     : !HfFlag(DatabasePreferences, "DirtyRead");
  LargeTables = HfFlag(DatabasePreferences, "LargeTables");
  AbortOnLock = HfFlag(DatabasePreferences, "AbortOnLock");
  AdviseIndexes = HfFlag(DatabasePreferences, "AdviseIndexes");
  TableLocations.clear();
  for (auto& [table, folder] : ConfigValues(DatabaseKey(DatabaseName) + "\\CustomLocations"))
    TableLocations.emplace_back(table, paths::FromWindows(folder));
}

void THyperfileReader::ReadTableList() {
  TableNames.clear();
  if (!Analysis.IsOpen()) return;
  Analysis.LoadCatalogue();
  if (DataPath.empty()) {
    const std::string name = paths::NameOf(paths::WithoutExtension(Analysis.Location)) + ".rep";
    const std::string rep = paths::FromWindows("/hsf/" + name);
    if (FileExists(rep)) Analysis.ApplyRepFile(rep);
  }
  for (const THfCatalogueTable& t : Analysis.Tables) TableNames.push_back(t.Name);
}

std::size_t THyperfileReader::TableIndex(const std::string& name) const {
  for (std::size_t i = 0; i < Analysis.Tables.size(); ++i)
    if (SameTextAscii(Analysis.Tables[i].Name, name)) return i;
  RaiseError(Msg::InternalError, "TGenericTable.TableIndex");
}

std::string THyperfileReader::DataFileOf(std::size_t table) const {
  const THfCatalogueTable& t = Analysis.Tables.at(table);
  std::string file = paths::ToLocalForm(t.File);
  for (const auto& [name, folder] : TableLocations)
    if (SameTextAscii(name, t.Name))
      return paths::FromWindows(paths::Join(folder, paths::NameOf(file)));
  if (file.find('/') == std::string::npos)
    file = (DataPath.empty() ? GetDatabaseFolder() : DataPath) + file;
  return paths::FromWindows(file);
}

std::string THyperfileReader::MemoFileOf(std::size_t table) const {
  return paths::FromWindows(paths::WithoutExtension(DataFileOf(table)) + ".mmo");
}

namespace {
// The memo file a link names, when it is the memo file of one of the tables.
std::string HfCheckedMemoFile(THyperfileReader& reader, const std::string& file) {
  if (reader.TableNames.empty()) reader.ReadTableList();
  for (std::size_t i = 0; i < reader.Analysis.Tables.size(); ++i)
    if (reader.MemoFileOf(i) == file) return file;
  RaiseError(Msg::InternalError, "THyperfileReader.OpenBlobFile");
}
}  // namespace

std::string THyperfileReader::GetField(int field) {
  TGenericTable& t = CurrentField(field, "GetField");
  if (t.FieldDefs.GetFieldType(field) != dtMemo || t.State != 1 || !t.HasRecord())
    return TGenericReader::GetField(field);
  // No link (an outer join's missing row): no memo.
  const std::string link = t.Record()->GetValueAsLongString(field);
  return link.empty() ? std::string() : CutUtf8(ReadMemoField(link), QY_TEXT_BUFFER_SIZE - 1);
}

std::string THyperfileReader::ReadMemoField(const std::string& link) {
  const THfMemoLink l = ParseHfMemoLink(link);
  if (l.Address == 0) return {};
  const std::string file = HfCheckedMemoFile(*this, l.File);
  return THfMemoFile(OpenTableFile(*this, file), file, link).ReadText(l.Address);
}

std::string THyperfileReader::ReadImageField(const std::string& link) {
  const THfMemoLink l = ParseHfMemoLink(link);
  if (l.Address == 0) return {};
  const std::string file = HfCheckedMemoFile(*this, l.File);
  return THfMemoFile(OpenTableFile(*this, file), file, link).ReadImage(l.Address);
}

void THyperfileReader::GetTableDescriptions(TLines& lines) {
  if (TableNames.empty()) ReadTableList();
  lines.clear();
  for (const THfCatalogueTable& t : Analysis.Tables) lines.push_back(t.Description);
}

void THyperfileReader::GetTableFieldRichDef(int index, TLines& lines) {
  auto* table = dynamic_cast<THyperfileTable*>(DefinitionTable.get());
  if (!table || index < 0 || index >= int(table->Layout().Fields.size()))
    RaiseError(Msg::FieldNumberNotFound, std::to_string(index));
  lines = table->Layout().Fields[std::size_t(index)].RichDef;
}

void THyperfileReader::AutoConfigure() {
  SaveDriverCapabilities();
  ConnectorTraceNew("AutoConfiguration");
  for (const auto& line : DriverCapabilities) ConnectorTrace(line);
}

TLines THyperfileReader::CustomLocations() {
  TLines lines;
  for (const auto& [table, folder] : TableLocations) lines.push_back(table + "=" + folder);
  return lines;
}

std::string THyperfileReader::Perform(const std::string& verb, const std::string& argument) {
  if (verb != "SetCustomLocations") return TGenericReader::Perform(verb, argument);
  TableLocations.clear();
  for (const std::string& line : SplitLines(argument))
    TableLocations.emplace_back(NameOfLine(line), ValueOfLine(line));
  return {};
}

void THyperfileReader::RegisterDatabase(const std::string& name, const std::string& location,
                                        const std::string&, const std::string&) {
  if (location.empty()) return;
  std::string path = location;
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  WriteConfigValue(DatabasesKey(), name, path);
  ReadRegisteredDatabases();
}

void THyperfileReader::SaveDatabasePreferences(const std::string& name) {
  TDataReader::SaveDatabasePreferences(name);
  const std::string key = DatabaseKey(name) + "\\CustomLocations";
  ClearConfigKey(key);
  for (const auto& [table, folder] : TableLocations) WriteConfigValue(key, table, folder);
}

void THyperfileReader::CopyDatabase(const std::string& name, const std::string& destination) {
  SetDatabaseName(name);
  const std::string folder = WithEndSlash(paths::FromWindows(destination));
  MakeDir(folder);
  CopyFileIfExists(Analysis.Location, folder);
  ReadTableList();
  for (std::size_t i = 0; i < Analysis.Tables.size(); ++i) {
    const std::string data = DataFileOf(i);
    const std::string base = paths::WithoutExtension(data);
    // The index and memo files are found whatever the case of their names.
    for (const std::string& file : {data, base + ".mmo", base + ".ndx"})
      CopyFileIfExists(paths::FromWindows(file), folder);
  }
}

}  // namespace qy
