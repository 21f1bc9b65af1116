/*
 * Moves a cursor over rows held as heap records, and lets readers reach each other's tables
 * through the library's reader list. Append and GotoPosition point the table's current record at
 * the stored row, so an edit needs no copying back, but that pointer must be dropped when its row
 * goes. State is 1 while a row is current and 3 when the cursor is off the rows. Names are looked
 * up afresh among live readers; NewTable lends out the table it finds instead of copying it.
 */
#include "connectors/file/mem_reader.h"

#include "connectors/framework/connector_info.h"
#include "lib/messages.h"

namespace qy {

TMemTable::~TMemTable() {
  Close();
  ClearIndexes();
  SetRecord(nullptr);
  Records.clear();
}

void TMemTable::Rewind() {
  Position = -1;
  TGenericTable::Rewind();
}

// An id outside the rows is still kept in Position. After Rewind sets -1, ReadNext therefore lands
// on row 0. RecNo is written at each visit because a deletion shifts the rows behind it.
void TMemTable::GotoPosition(std::int64_t id) {
  Position = id;
  if (id >= 0 && id < std::int64_t(Records.size())) {
    State = 1;
    SetRecord(Records[std::size_t(id)].get());
    Record()->RecNo = std::int32_t(id);
  } else {
    State = 3;
  }
}

std::int64_t TMemTable::RecordCount() {
  return CurrentIndex() ? CurrentIndex()->ItemCount() : std::int64_t(Records.size());
}

void TMemTable::Append() {
  TGenericTable::Append();
  if (State == 0) State = 3;
  // Growing the vector moves only the pointers, so records already handed out stay where they are.
  Records.push_back(std::make_unique<TDataRecord>(FieldDefs, true));
  Position = std::int64_t(Records.size()) - 1;
  SetRecord(Records.back().get());
  Record()->RecNo = std::int32_t(Position);
  State = 1;
}

void TMemTable::DeleteRecord() {
  if (State != 1 || Position < 0 || Position >= std::int64_t(Records.size())) return;
  // The rank is taken while the row still exists, to return to the same place afterwards. With
  // five rows and rank 4, four remain, 4 < 4 fails and State becomes 3; rank 2 would land on the
  // row that followed.
  const std::int64_t rank = GetRecordID();
  Records.erase(Records.begin() + Position);
  SetRecord(nullptr);
  // Every index is rebuilt at once: the rows after the removed one moved, so
  // no index may keep their former positions.
  TGenericTable::DeleteRecord();
  RefreshIndexes();
  if (rank >= 0 && rank < RecordCount()) GotoRecordID(rank);
  else State = 3;
}

void TMemTable::Empty() {
  SetRecord(nullptr);
  Records.clear();
  ClearIndexes();
  TGenericTable::Empty();
  Position = -1;
  if (State != 0) State = 3;
}

std::unique_ptr<TCustomIndex> TMemTable::CreateIndex(const std::string& key) {
  // A first index stays in order while rows are appended.
  auto index = std::make_unique<TMemIndex>(*this, Indexes.empty());
  index->SetUp(key);
  return index;
}

// ----------------------------------------------------------------- reader

TMemReader::TMemReader() {
  UseStoredCapabilities = false;
  TMemReader::SetDatabaseName("");
}

void TMemReader::RaiseError2(const char* detail) { RaiseError(Msg::InternalError, detail); }

void TMemReader::SetDatabaseName(const std::string& name) {
  DatabaseName = name;
  LoadDriverCapabilities();
  // Set after the load, so these values replace any it gave.
  SetValue(DriverCapabilities, "Level", "4");
  SetValue(DriverCapabilities, "SupportsDistinct", "0");
  SetValue(DriverCapabilities, "SupportsFullOuterJoin", "0");
  SetValue(DriverCapabilities, "SupportsFormulae", "0");
}

void TMemReader::ReadTableList() {
  TableNames.clear();
  for (TDataReader* r : Library().ReaderList)
    if (auto* m = dynamic_cast<TMemReader*>(r);
        m && m->CurrentTable && !m->CurrentTable->TableName.empty())
      TableNames.push_back(m->CurrentTable->TableName);
}

bool TMemReader::TableExists(const std::string& tableName) {
  ReadTableList();
  for (const auto& n : TableNames)
    if (SameTextAscii(n, tableName)) return true;
  return false;
}

void TMemReader::SelectTable(const std::string& tableName) {
  if (CurrentTable && CurrentTable->TableName == tableName) return;
  // Checked before anything is replaced: an unknown name raises with SqlExec and the current table
  // untouched.
  if (!TableExists(tableName)) RaiseError(Msg::UnknownTable, tableName);
  SqlExec.reset();
  CurrentTable = NewTableObject();
  CurrentTable->AssignName(tableName);
}

// The first match in list order wins, ignoring ASCII case. The table still belongs to the other
// reader, which borrowed and Lent record.
TGenericTable* TMemReader::NewTable(const std::string& name, bool& borrowed) {
  std::lock_guard lock(Library().ReaderListMutex);
  for (TDataReader* r : Library().ReaderList)
    if (auto* m = dynamic_cast<TMemReader*>(r); m && m->CurrentTable &&
                                                !m->CurrentTable->TableName.empty() &&
                                                SameTextAscii(m->CurrentTable->TableName, name)) {
      borrowed = true;
      m->CurrentTable->Lent = true;
      return m->CurrentTable.get();
    }
  RaiseError(Msg::UnknownTable, name);
}

namespace {
bool HeldAsText(std::uint8_t type) { return type == dtMemo || type == dtImage; }
}  // namespace

std::string TMemReader::GetField(int field) {
  TGenericTable& t = CurrentField(field, "GetField");
  if (!HeldAsText(t.FieldDefs.GetFieldType(field))) return TGenericReader::GetField(field);
  // Without a current row the text is empty.
  if ((t.Bof() && t.Eof()) || t.State != 1 || !t.HasRecord()) return {};
  return t.Record()->GetValueAsLongString(field);
}

void TMemReader::SetField(int field, const std::string& value) {
  if (HeldAsText(CurrentField(field, "SetField").FieldDefs.GetFieldType(field)))
    WriteNativeStringField(field, value);
  else TGenericReader::SetField(field, value);
}

}  // namespace qy
