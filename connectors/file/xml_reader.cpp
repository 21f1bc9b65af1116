/*
 * Serves a folder of XML data packets as a database whose tables can be read and appended to. The
 * reader lists the packets and creates table objects; a table takes its field definitions from its
 * packet and numbers stored rows first, then appended ones. A posted row is turned into packet
 * text and held in memory until Close, which writes the whole file anew. Position, State and the
 * current record, shared with the base class, say which row is loaded: State is 1 with a row and 3
 * without.
 */
#include "connectors/file/xml_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "connectors/framework/connector_abi.h"
#include "connectors/framework/connector_info.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/strings.h"
#include "platform/atomic_file.h"
#include "platform/nocase.h"

namespace qy {

// ----------------------------------------------------------------- table

TXmlTable::~TXmlTable() {
  // The qualified call names the version that runs: during destruction no override of a derived
  // class can be reached.
  try {
    TXmlTable::Close();
  } catch (...) {
    // A destructor cannot report a failing save.
  }
}

// The modification time in nanoseconds since the epoch, so two saves within one second can still
// differ; 0 when the file cannot be examined.
std::int64_t TXmlTable::GetFileAge() const {
  struct stat st {};
  if (::stat(FilePath().c_str(), &st) != 0) return 0;
  return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

void TXmlTable::LoadFieldDefs() {
  const std::string path = FilePath();
  // A local packet is used, so definitions can be loaded without opening or disturbing packet_,
  // which belongs to Open and Close.
  TPacketFile packet;
  if (!packet.Open(path) || !packet.ReadFields(fields_))
    RaiseError(Msg::UnsupportedXmlStructure, path);
  FieldDefs.Clear();
  // The width is clamped before the cast, which would otherwise wrap: 70000 becomes 65535 rather
  // than 4464, and a negative width becomes 0.
  for (const TPacketField& f : fields_)
    FieldDefs.AddFieldDef(f.Name, FieldTypeToDataType(f.Type),
                          std::uint16_t(std::clamp(f.Width, 0, 65535)));
  // A record built for the previous definitions must not survive them.
  OwnRecord.reset();
  SetRecord(nullptr);
}

void TXmlTable::StartNewPacket() {
  fields_.clear();
  for (int i = 0; i < FieldDefs.Count(); ++i)
    fields_.push_back({FieldDefs.GetFieldName(i),
                       {},
                       DataTypeToFieldType(FieldDefs.GetFieldType(i)),
                       FieldDefs.GetFieldSize(i)});
  // This flag lets Open succeed without a file and makes Close write one even when no row was
  // appended.
  newFile_ = true;
}

void TXmlTable::Open() {
  if (!open_) {
    const std::string path = FilePath();
    // A file that exists is read even when newFile_ is set, and the flag is then cleared so that
    // saving keeps the stored rows. Only a new table may lack its file.
    if (::access(path.c_str(), F_OK) == 0 || !newFile_) {
      if (::access(path.c_str(), F_OK) != 0) RaiseAndLogError(Msg::FileNotFound, path);
      if (!packet_.Open(path) || !packet_.ReadChangeLog())
        RaiseError(Msg::UnsupportedXmlStructure, path);
      newFile_ = false;
    }
    open_ = true;
    appended_.clear();
    modified_ = false;
    OwnRecord.reset();
    OwnBuffer();
  }
  // Opening a table that is already open only rewinds it; its appended rows stay.
  Rewind();
  TGenericTable::Open();
}

void TXmlTable::Close() {
  // Saving comes first because it needs the state cleared below: the appended rows, the flags and
  // the open packet whose content is copied.
  if (open_ && (modified_ || newFile_)) Save();
  open_ = false;
  newFile_ = false;
  modified_ = false;
  appended_.clear();
  packet_.Close();
  SetRecord(nullptr);
  OwnRecord.reset();
  TGenericTable::Close();
}

void TXmlTable::Save() {
  std::string rows;
  for (const std::string& row : appended_) rows += row;
  const std::string path = FilePath();
  // The rows go to a replacement file, which takes the table's path only through Place, after
  // everything was written.
  ReplacementFile file(path);
  bool written = file.Fd() >= 0;
  // An existing packet is copied with the new rows added; a new one is built from the definitions,
  // and with no rows it is just head and tail.
  if (written && !newFile_) written = packet_.CopyWithRows(file.Fd(), rows);
  else if (written) written = WriteAll(file.Fd(), PacketHead(fields_) + rows + PacketTail());
  if (!written || !file.Place()) RaiseError(Msg::CantCreateFile, path);
}

void TXmlTable::DeleteTable() {
  // The table goes: what was appended to it goes with it.
  modified_ = false;
  // With both flags down, Close skips Save and cannot write the file again just before it is
  // unlinked.
  newFile_ = false;
  Close();
  ::unlink(FilePath().c_str());
  Reader.ReadTableList();
}

void TXmlTable::Rewind() {
  // Position 0 lies before the first row, so the next ReadNext asks for row 1.
  Position = 0;
  State = 3;
}

std::int64_t TXmlTable::RecordCount() {
  // With an index selected the count is the index's, which may differ from the number of rows
  // held. GotoPosition therefore checks its range against the rows themselves.
  if (CurrentIndex()) return CurrentIndex()->ItemCount();
  return packet_.RowCount() + std::int64_t(appended_.size());
}

void TXmlTable::GotoPosition(std::int64_t n) {
  // With 10 stored and 2 appended rows, 1 to 12 are valid. Any other number leaves Position as it
  // was and only marks that no row is loaded.
  if (!open_ || n < 1 || n > packet_.RowCount() + std::int64_t(appended_.size())) {
    State = 3;
    return;
  }
  Position = n;
  ReadCurrent();
}

void TXmlTable::ReadCurrent() {
  // Every field is set: a value the row lacks is an empty text, 0 or false.
  ClearValues();
  TDataRecord& rec = *Record();
  // Matches an attribute of the row to fields by the packet's own attribute name, or by one
  // derived from the field name when none is given, as in a new table. Unknown attributes are
  // ignored.
  auto store = [&](std::string_view name, std::string_view value) {
    for (std::size_t i = 0; i < fields_.size() && int(i) < rec.Count(); ++i) {
      const TPacketField& f = fields_[i];
      if ((f.Attribute.empty() ? RowAttributeName(f.Name) : f.Attribute) == name)
        StorePacketValue(rec, int(i), f.Type, value);
    }
  };
  // Positions count from 1, both row sources from 0. With 10 stored rows, position 10 reads stored
  // row 9 and position 12 reads appended_[1].
  const std::int64_t stored = packet_.RowCount();
  const bool ok = Position <= stored
                      ? packet_.ReadRow(Position - 1, store)
                      : ReadRowElement(appended_[std::size_t(Position - stored - 1)], store);
  if (!ok) RaiseError(Msg::UnsupportedXmlStructure, FilePath());
  rec.RecNo = std::int32_t(Position);
  State = 1;
}

void TXmlTable::Append() {
  if (!open_) RaiseError(Msg::CursorClosed, "AppendRecord");
  TGenericTable::Append();
  OwnRecord = std::make_unique<TDataRecord>(FieldDefs, true);
  SetRecord(OwnRecord.get());
  // Texts stay missing until written, numbers and booleans start at 0.
  Record()->AllocFields();
  // Without an index, 10 stored and 2 appended rows give the new row number 13. It is counted only
  // once Post has added it.
  Position = RecordCount() + 1;
  Record()->RecNo = std::int32_t(Position);
  State = 1;
}

void TXmlTable::Post() {
  if (!open_ || !HasRecord()) RaiseError(Msg::CursorClosed, "PostRecord");
  // Rows are only ever added: a row read is never written back.
  if (EditState != 2) RaiseError(Msg::NotSupportedByDatabase);
  // The row is kept as packet text, so later changes to the record do not reach it, and
  // ReadCurrent can parse it like a stored row.
  appended_.push_back(PacketRow(fields_, *Record()));
  modified_ = true;
  TGenericTable::Post();
}

// ----------------------------------------------------------------- reader

void TXmlReader::OpenDefinitionFile() {
  // The packets describe themselves: only the settings every packet shares.
  DefaultExtension = GetDefaultExtension();
  // These settings must precede ReadTableList, which searches the folder by DefaultExtension.
  DropDefaultExtensions = true;
  HasHeader = false;
  SetFormats(TFormatSettings::Internal());
  ReadTableList();
}

std::vector<std::string> TXmlReader::ListTableFiles() {
  std::vector<std::string> names;
  const std::string folder = GetDatabaseFolder();
  if (DatabaseLocation.empty()) return names;
  for (const std::string& f : FilesWithExtension(folder, DefaultExtension))
    if (IsDataPacket(folder + f)) names.push_back(ShortTableName(f));
  return names;
}

void TXmlReader::CreateTable(std::string& name, const std::string& fieldDefs, int keyCount) {
  TGenericReader::CreateTable(name, fieldDefs, keyCount);
  // The base call must come first, since StartNewPacket copies the definitions of the current
  // table. The cast relies on NewTableObject creating nothing but TXmlTable.
  static_cast<TXmlTable&>(*CurrentTable).StartNewPacket();
}

void TXmlReader::SelectInfoTable(const std::string& tableName) {
  TGenericReader::SelectInfoTable(tableName);
  if (DefinitionTable) DefinitionTable->Close();
}

void TXmlReader::RegisterDatabase(const std::string& name, const std::string& location,
                                  const std::string& user, const std::string& password) {
  if (StoreDatabaseLocation(name, location).empty()) return;
  TDataReader::RegisterDatabase(name, location, user, password);
}

void TXmlReader::CopyDatabase(const std::string& name, const std::string& destination) {
  SetDatabaseName(name);
  std::string folder = destination;
  std::replace(folder.begin(), folder.end(), '\\', '/');
  // The error code keeps create_directories from throwing; the check that follows decides, so a
  // folder that already exists is accepted.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!DirExists(folder)) RaiseError(Msg::CantCreateDirectory, destination);
  CopyTree(GetDatabaseFolder(), folder);
}

std::string TXmlReader::GetField(int field) {
  TGenericTable& t = CurrentField(field, "GetField");
  const TDataType type = t.FieldDefs.GetFieldType(field);
  if (type != dtMemo && type != dtImage) return TGenericReader::GetField(field);
  // An image, or a memo with no row loaded, reads as empty text.
  if (type == dtImage || t.State != 1 || !t.HasRecord()) return {};
  return CutUtf8(t.Record()->GetValueAsLongString(field), QY_TEXT_BUFFER_SIZE - 1);
}

void TXmlReader::SetField(int field, const std::string& value) {
  TGenericTable& t = CurrentField(field, "SetField");
  if (t.FieldDefs.GetFieldType(field) == dtMemo) WriteNativeStringField(field, value);
  else TGenericReader::SetField(field, value);
}

}  // namespace qy
