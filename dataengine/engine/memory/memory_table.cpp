/*
 * Keeps report rows in memory and serves them through the dataset interface. Columns are declared
 * first, Open builds the matching fields, and LoadData copies the primary rows. Each record's
 * RecNo is its place in rows_, while position_ counts in the order shown, which is that of the
 * active index when there is one. Reads by position therefore go through GetRecords, and edits
 * that shift rows are refused while an index is active, since they renumber the records it lists.
 * Moving the cursor copies the record into the dataset's fields; PostRecord copies them back.
 */
#include "dataengine/engine/memory/memory_table.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "dataengine/engine/data_engine.h"
#include "env/db_fields.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "platform/nocase.h"

namespace qy {

// Defined here because delete needs the complete type; a holder of the pointer can then do with a
// forward declaration.
void TMemoryTableDeleter::operator()(TMemoryTable* table) const { delete table; }

TMemoryTable::TMemoryTable(TDataEngine& engine, TRealDataset& primary)
    : engine_(engine), primary_(primary) {}

// Indexes go before the records they list.
TMemoryTable::~TMemoryTable() {
  ClearIndexes();
  rows_.clear();
}

// FieldDefs, FieldGFields and FieldColumns are parallel, so a column must be added to all three at
// once. Add columns before any record or Open: both take their layout from FieldDefs. DataFieldNo
// becomes 0 without a GField or with a negative final index, so 0 alone does not prove a link to
// final field 0.
void TMemoryTable::AddTableField(const std::string& name, TDataType type, TGField* gfield,
                                 std::int32_t column) {
  FieldDefs.AddFieldDef(name, type, 0);
  FieldDefs.Def(FieldDefs.Count() - 1).DataFieldNo =
      std::uint16_t(gfield && gfield->GetFinalIndex() >= 0 ? gfield->GetFinalIndex() : 0);
  FieldGFields.push_back(gfield);
  FieldColumns.push_back(column);
}

void TMemoryTable::CheckNoIndex(const char* operation) const {
  if (activeIndex_) RaiseError(Msg::BadFunctionCall, std::string("TMemoryTable.") + operation);
}

std::int64_t TMemoryTable::RecordCount() const {
  return activeIndex_ ? activeIndex_->Count() : std::int64_t(rows_.size());
}

// Translates a shown position into a record: with an index, the key at that position gives the
// RecNo, which is the place in rows_. Outside the range the result is null, which the navigation
// methods use to detect that there is no current record.
TDataRecord* TMemoryTable::GetRecords(std::int64_t position) const {
  if (position < 0 || position >= RecordCount()) return nullptr;
  if (!activeIndex_) return rows_[std::size_t(position)].Record.get();
  return rows_.at(std::size_t(activeIndex_->KeysAtPos(position)->RecNo)).Record.get();
}

const TDataRecord* TMemoryTable::CurrentRecord() { return GetRecords(position_); }

// --- Records ---

TDataRecord& TMemoryTable::NewRecord(std::int64_t position) {
  // Counts and positions are 64-bit, but a record's identifier and the
  // dataset interface's positions are 32-bit: the table stops there rather
  // than give two records one identifier.
  if (rows_.size() >= std::size_t(std::numeric_limits<std::int32_t>::max()))
    RaiseError(Msg::DataTooLarge, "");
  // The row is built before the insertion, so running out of memory leaves rows_ as it was and
  // reaches the caller as the engine's own error.
  try {
    TRow row;
    row.Record = std::make_unique<TDataRecord>(FieldDefs, false);
    rows_.insert(rows_.begin() + position, std::move(row));
  } catch (const std::bad_alloc&) {
    RaiseError(Msg::DataTooLarge, "");
  }
  // Records behind the insertion point have moved up by one and need new identifiers. The returned
  // reference outlives later insertions, because rows_ owns each record through a pointer and
  // moves only the pointer.
  Renumber(std::size_t(position));
  position_ = position;
  return *rows_[std::size_t(position)].Record;
}

void TMemoryTable::Renumber(std::size_t from) {
  for (std::size_t i = from; i < rows_.size(); ++i) rows_[i].Record->RecNo = std::int32_t(i);
}

void TMemoryTable::AppendRecord() {
  CheckNoIndex("AppendRecord");
  NewRecord(std::int64_t(rows_.size()));
}

void TMemoryTable::InsertRecord(std::int64_t position) {
  CheckNoIndex("InsertRecord");
  // A position equal to the number of rows is allowed and appends.
  if (position < 0 || position > std::int64_t(rows_.size()))
    RaiseError(Msg::BadFunctionCall, "TMemoryTable.InsertRecord");
  NewRecord(position);
}

void TMemoryTable::DeleteRecord() {
  CheckNoIndex("DeleteRecord");
  if (position_ < 0 || position_ >= std::int64_t(rows_.size()))
    RaiseError(Msg::BadFunctionCall, "TMemoryTable.DeleteRecord");
  rows_.erase(rows_.begin() + position_);
  // position_ keeps its number and so designates the record that followed the deleted one, or the
  // end when the last was deleted.
  Renumber(std::size_t(position_));
}

std::int64_t TMemoryTable::DeleteRecordsFrom(std::int64_t position) {
  CheckNoIndex("DeleteRecordsFrom");
  if (position < 0) position = 0;
  if (position >= std::int64_t(rows_.size())) return 0;
  const std::int64_t removed = std::int64_t(rows_.size()) - position;
  // Only the tail is cut, so the remaining identifiers are still right and no renumbering is
  // needed.
  rows_.resize(std::size_t(position));
  return removed;
}

std::int64_t TMemoryTable::DeleteRecordsWhere(
    const std::function<bool(const TDataRecord&)>& doomed) {
  CheckNoIndex("DeleteRecordsWhere");
  // The predicate still sees the old RecNo values, since renumbering waits until the sweep is
  // over. Deleting records 1 and 3 out of 0 to 4 leaves three, renumbered 0 to 2.
  const auto kept = std::remove_if(rows_.begin(), rows_.end(),
                                   [&](const TRow& row) { return doomed(*row.Record); });
  const std::int64_t removed = rows_.end() - kept;
  rows_.erase(kept, rows_.end());
  Renumber(0);
  position_ = rows_.empty() ? -1 : 0;
  return removed;
}

// Leaves Status and the column definitions alone: LoadData calls this in the middle of loading,
// and Close sets the status itself.
void TMemoryTable::Empty() {
  TotalRecord.reset();
  ClearIndexes();
  rows_.clear();
  position_ = -1;
}

std::string TMemoryTable::CreateTable(const std::string&, const TQyFieldDefs&, std::uint8_t) {
  RaiseError(Msg::BadFunctionCall, "TMemoryTable.CreateTable");
}
void TMemoryTable::DeleteTable() { RaiseError(Msg::BadFunctionCall, "TMemoryTable.DeleteTable"); }
void TMemoryTable::Filter(const TStringList&, const TStringList&) {
  RaiseError(Msg::BadFunctionCall, "TMemoryTable.Filter");
}
void TMemoryTable::SelectTable(const std::string&) {
  RaiseError(Msg::BadFunctionCall, "TMemoryTable.SelectTable");
}

// --- Plain copy ---

void TMemoryTable::CopyPrimaryRow(TDataRecord& record) {
  for (int i = 0; i < FieldDefs.Count(); ++i) {
    TGField* g = FieldGFields[std::size_t(i)];
    // Only fields that come straight from a primary field are copied; the others stay as the new
    // record made them.
    if (!g || g->Origin != orData || g->GetPrimaryIndex() < 0) continue;
    TDbField& f = primary_.GetFields(g->GetPrimaryIndex());
    switch (FieldDefs.GetFieldType(i)) {
      case dtImage: break;  // fetched on demand by ReadImage
      case dtMemo:
        // A memo is read on demand: its null flag is that of the last row
        // it was read in until it is read for this one.
        f.ReadValue();
        if (!f.IsNull()) record.SetValueAsLongString(i, f.GetAsLongString());
        break;
      default:
        if (!f.IsNull()) f.CopyToRecord(record, i);
    }
  }
}

// Does nothing while a load runs or once the table is full, but a partial or stopped load starts
// again from the first row. Afterwards the primary dataset is back on its first row and this table
// is before its own, so callers must call First before reading.
void TMemoryTable::LoadData(std::int64_t limit, const TLoadProgress& progress) {
  if (Status == lsLoading || Status == lsLoaded) return;
  Status = lsLoading;
  Empty();
  bool stop = false;
  std::int64_t row = 0;
  for (primary_.First(); !primary_.GetEOF(); primary_.Next(), ++row) {
    if (limit > 0 && row >= limit) break;
    // Asked at rows 0, 100, 200 and so on, before the row is copied: a stop at row 200 leaves rows
    // 0 to 199.
    if (progress && row % 100 == 0) {
      progress(row, stop);
      if (stop) break;
    }
    TDataRecord& record = NewRecord(std::int64_t(rows_.size()));
    rows_.back().PrimaryRow = row;
    try {
      CopyPrimaryRow(record);
    } catch (const std::bad_alloc&) {
      RaiseError(Msg::DataTooLarge, "");
    }
  }
  // The end of the primary rows decides first. With a limit of 10, a dataset of 10 rows ends as
  // lsLoaded, since the last Next reached the end; one of 11 rows ends as lsPreLoaded.
  Status = primary_.GetEOF() ? lsLoaded : stop ? lsStopped : lsPreLoaded;
  primary_.First();
  position_ = -1;
}

// Walks forward from the first row, so the cost grows with the row number. It may stop at the end
// if there are fewer rows than asked; ReadImage checks for that.
void TMemoryTable::MovePrimaryTo(std::int64_t row) {
  primary_.First();
  for (std::int64_t i = 0; i < row && !primary_.GetEOF(); ++i) primary_.Next();
}

void TMemoryTable::ReadImage(std::uint16_t fieldNo) {
  const TDataRecord* record = CurrentRecord();
  TDbField& field = primary_.GetFields(fieldNo);
  // The place in rows_, not the shown position, leads to the primary row: after a sort, position 0
  // may show record 7, whose picture lies on record 7's primary row.
  const std::int64_t row = record ? rows_[std::size_t(record->RecNo)].PrimaryRow : -1;
  if (row < 0) {
    // A grouped or added record has no primary row: no picture.
    field.SetIsNull(true);
    return;
  }
  MovePrimaryTo(row);
  if (primary_.GetEOF()) {
    field.SetIsNull(true);
    return;
  }
  field.ReadValue();
}

// Returns 0 whenever there is no picture to show. Otherwise the primary dataset is left on the
// record's row, so code walking the primary rows must not call this midway.
std::uint32_t TMemoryTable::ReadPicture(std::uint16_t fieldNo) {
  if (fieldNo >= FieldGFields.size() || FieldDefs.GetFieldType(fieldNo) != dtImage) return 0;
  const TGField* g = FieldGFields[fieldNo];
  if (!g || g->Origin != orData || FieldColumns[fieldNo] >= 0) return 0;
  const int primaryNo = g->GetPrimaryIndex();
  if (primaryNo < 0 || primaryNo >= primary_.GetFieldCount()) return 0;
  ReadImage(std::uint16_t(primaryNo));
  auto* picture = dynamic_cast<TImageDbField*>(&primary_.GetFields(primaryNo));
  return picture && !picture->IsNull() ? picture->Handle : 0;
}

// --- Indexes ---

void TMemoryTable::ClearIndexes() {
  KeyRecord.reset();
  KeyDefs.reset();
  activeIndex_.reset();
  savedIndex_.reset();
}

void TMemoryTable::SetIndex(const TStringList& names, std::uint8_t flag, bool descending) {
  auto index = std::make_unique<TDataIndex>(FieldDefs, flag != 0, false);
  index->CaseSensitive = true;
  for (const std::string& name : names) index->AddKeyDef(name, descending ? -1 : 1);
  // Goes through the active index if there is one, so a filtered table is indexed on its shown
  // records only. For that reason the old indexes are cleared only after this loop.
  for (std::int64_t i = 0; i < RecordCount(); ++i) index->AddRecord(*GetRecords(i));
  if (!index->SortedInsert) index->Sort();
  ClearIndexes();
  KeyDefs = std::make_unique<TQyFieldDefs>();
  KeyDefs->Assign(index->KeyDefs());
  // KeyRecord is what the caller fills before KeyExists or GotoKey; it must be made while `index`
  // still owns the new index.
  KeyRecord = index->NewKeyRecord();
  activeIndex_ = std::move(index);
}

namespace {

// The records' places in the order of `index`'s keys when every key is a
// number, a date or a boolean (compared as numbers, nulls first, by each
// key's way), none a NaN: the order of a stable sort of the records on the
// index's comparison, got by sorting their places on values read once, the
// place last. Empty otherwise.
template <typename TRows>
std::vector<std::uint32_t> NumberSortOrder(const TDataIndex& index, const TRows& rows) {
  const TQyFieldDefs& keys = index.KeyDefs();
  const std::size_t count = std::size_t(keys.Count()), n = rows.size();
  for (std::size_t k = 0; k < count; ++k) {
    const TDataType t = keys.GetFieldType(int(k));
    if (t != dtInteger && t != dtFloat && t != dtDateTime && t != dtBoolean) return {};
  }
  if (count == 0 || n >= std::numeric_limits<std::uint32_t>::max()) return {};
  std::vector<long double> values(n * count);
  std::vector<std::uint8_t> nulls(n * count);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t k = 0; k < count; ++k) {
      const TValue& v = rows[i].Record->Value(keys.GetDataFieldNo(int(k)));
      if (v.IsNull()) {
        nulls[i * count + k] = 1;
        continue;
      }
      // A value carrying text despite its field type cannot be ranked as a number here; the empty
      // result sends the caller to the general sort.
      if (v.TextPtr()) return {};
      const long double x = v.AsFloat();
      // A NaN compares false both ways and would break the strict ordering std::sort requires.
      if (x != x) return {};
      values[i * count + k] = x;
    }
  std::vector<std::uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = std::uint32_t(i);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t x = a * count + k, y = b * count + k;
      int c;
      if (nulls[x] || nulls[y]) c = nulls[x] == nulls[y] ? 0 : nulls[x] ? -1 : 1;
      else c = values[x] < values[y] ? -1 : values[y] < values[x] ? 1 : 0;
      // The way also turns the nulls round. For the values 5, null, 3, 5 the ascending order is
      // places 1, 2, 0, 3 and the descending one 0, 3, 2, 1.
      c *= keys.GetFieldWay(int(k));
      if (c != 0) return c < 0;
    }
    // Equal keys keep their original order in both directions, because the place is not multiplied
    // by the way.
    return a < b;
  });
  return order;
}

}  // namespace

// Unlike SetIndex, this reads rows_ directly, so a filter in force is dropped and every record is
// listed. It creates no KeyRecord, so KeyExists answers false afterwards. `descending` needs an
// entry for each name.
void TMemoryTable::SetSortIndex(const TStringList& names, const std::vector<bool>& descending) {
  auto index = std::make_unique<TDataIndex>(FieldDefs, false, false);
  index->CaseSensitive = true;
  for (std::size_t k = 0; k < names.size(); ++k)
    index->AddKeyDef(names[k], descending.at(k) ? -1 : 1);
  const std::vector<std::uint32_t> order = NumberSortOrder(*index, rows_);
  // Records already in order are added without a further Sort. An empty order also occurs for a
  // table without rows, where the other branch has nothing to add.
  if (!order.empty()) {
    for (std::uint32_t i : order) index->AddRecord(*rows_[i].Record);
  } else {
    for (const TRow& row : rows_) index->AddRecord(*row.Record);
    index->Sort();
  }
  ClearIndexes();
  activeIndex_ = std::move(index);
}

void TMemoryTable::SetSingleIndex(const std::string& name, std::uint8_t flag, bool descending) {
  SetIndex(TStringList{name}, flag, descending);
}

namespace {
// A null never matches. Dates match on the whole day: 45000.25 and 45000.75 both have the floor
// 45000. Floats match when their rounded difference is zero, and other types as text without
// regard to case.
bool MemoryFilterMatches(const TDataRecord& r, int n, TDataType type, const std::string& text) {
  if (!r.HasValue(n)) return false;
  switch (type) {
    case dtInteger: return r.GetValueAsInteger(n) == QyStrToInt(text, true);
    case dtFloat: return QyRound(r.GetValueAsFloat(n) - QyStrToFloat(text, true), 3) == 0;
    case dtDateTime:
      return std::floor(r.GetValueAsDateTime(n)) == std::floor(QyStrToDateTime(text, true));
    case dtBoolean: return r.GetValueAsBoolean(n) == QyStrToBool(text, true, false);
    default: return nocase::Upper(r.GetValueAsLongString(n)) == nocase::Upper(text);
  }
}
}  // namespace

void TMemoryTable::SetSingleFilter(int fieldNo, const std::string& value) {
  auto index = std::make_unique<TDataIndex>(FieldDefs, false, false);
  const TDataType type = FieldDefs.GetFieldType(fieldNo);
  const TDataRecord* current = CurrentRecord();
  std::int64_t newPosition = position_;
  for (std::int64_t i = 0; i < RecordCount(); ++i) {
    const TDataRecord& r = *GetRecords(i);
    if (!MemoryFilterMatches(r, fieldNo, type, value)) continue;
    const std::int64_t at = index->AddRecord(r);
    // Compared by address, so the cursor follows the current record to its place among the
    // matches.
    if (&r == current) newPosition = at;
  }
  // The former index, or null when there was none, is set aside for CancelFilter to put back.
  savedIndex_ = std::move(activeIndex_);
  activeIndex_ = std::move(index);
  position_ = newPosition;
}

void TMemoryTable::CancelFilter() { activeIndex_ = std::move(savedIndex_); }

void TMemoryTable::Reverse() {
  if (!activeIndex_) RaiseError(Msg::BadFunctionCall, "TMemoryTable.Reverse");
  activeIndex_->Reverse();
  // Keeps the cursor on the same record: among 5 records, position 1 becomes 3.
  if (position_ >= 0 && position_ < RecordCount()) position_ = RecordCount() - position_ - 1;
}

bool TMemoryTable::Reversed() const { return activeIndex_ && activeIndex_->Reversed(); }

// Makes the shown order the stored one. Records the index does not list are dropped, so a filter
// becomes permanent. The rows move whole, keeping their primary row, and with the index gone,
// insertions and deletions are allowed again.
void TMemoryTable::FreezeOrder() {
  if (!activeIndex_) return;
  std::vector<TRow> ordered;
  ordered.reserve(std::size_t(activeIndex_->Count()));
  for (std::int64_t i = 0; i < activeIndex_->Count(); ++i)
    ordered.push_back(std::move(rows_[std::size_t(activeIndex_->KeysAtPos(i)->RecNo)]));
  ClearIndexes();
  rows_ = std::move(ordered);
  Renumber(0);
}

bool TMemoryTable::KeyExists() {
  if (!activeIndex_ || !KeyRecord) return false;
  return activeIndex_->FindKeys(*KeyRecord);
}

bool TMemoryTable::GotoKey() {
  if (!KeyExists()) return false;
  // The argument is a position in the index, as GotoRecordID expects despite its name.
  GotoRecordID(std::int32_t(activeIndex_->Position));
  return true;
}

// --- Navigation ---

void TMemoryTable::SetCurrentRecordID(std::int64_t position) {
  position_ = position;
  if (activeIndex_) activeIndex_->Position = position;
}

// Takes a RecNo, unlike SetCurrentRecordID, and searches the index for its position one key at a
// time. A record the index leaves out gives -1.
void TMemoryTable::SetCurrentDataPosition(std::int64_t id) {
  if (!activeIndex_) return SetCurrentRecordID(id);
  for (std::int64_t i = 0; i < activeIndex_->Count(); ++i)
    if (activeIndex_->KeysAtPos(i)->RecNo == id) return SetCurrentRecordID(i);
  SetCurrentRecordID(-1);
}

void TMemoryTable::ReadSmallFields() {
  const TDataRecord* record = CurrentRecord();
  if (!record) return;
  ToggleValues();
  for (int i = 0; i < GetFieldCount() && i < record->Count(); ++i)
    GetFields(i).CopyFromRecord(*record, i);
}

void TMemoryTable::PostRecord() {
  TDataRecord* record = GetRecords(position_);
  if (!record) RaiseError(Msg::BadFunctionCall, "TMemoryTable.PostRecord");
  for (int i = 0; i < GetFieldCount() && i < record->Count(); ++i)
    GetFields(i).CopyToRecord(*record, i);
  RecordModified = false;
}

// On a table already active this only returns to the first record. Fields are created in FieldDefs
// order because ReadSmallFields and PostRecord pair field i with record value i.
void TMemoryTable::Open() {
  if (!GetActive()) {
    ClearFields();
    for (int i = 0; i < FieldDefs.Count(); ++i) {
      TDbField& f = AddField(FieldDefs.GetFieldType(i), FieldDefs.GetFieldName(i));
      f.EngineField = FieldGFields[std::size_t(i)];
    }
    Status = lsOpen;
  }
  First();
}

void TMemoryTable::Close() {
  Empty();
  Status = lsClosed;
}

// On an empty table position 0 equals the record count, so GetEOF is true at once and no fields
// are read.
void TMemoryTable::First() {
  SetCurrentRecordID(0);
  if (!GetEOF()) ReadSmallFields();
  NoPriorRow = true;
}

void TMemoryTable::Last() {
  SetCurrentRecordID(RecordCount() - 1);
  if (RecordCount() > 0) ReadSmallFields();
  NoPriorRow = true;
}

void TMemoryTable::Next() {
  SetCurrentRecordID(position_ + 1);
  if (!GetEOF()) ReadSmallFields();
  NoPriorRow = false;
}

void TMemoryTable::Prior() {
  // Stops at 0 instead of going to -1, so stepping back does not make GetBOF true.
  SetCurrentRecordID(position_ > 0 ? position_ - 1 : 0);
  if (CurrentRecord()) ReadSmallFields();
  NoPriorRow = false;
}

void TMemoryTable::GotoRecordID(std::int32_t id) {
  SetCurrentRecordID(id);
  if (CurrentRecord()) ReadSmallFields();
}

}  // namespace qy
