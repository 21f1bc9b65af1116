#include "connectors/file/generic_table.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <functional>
#include <limits>
#include <set>

#include "connectors/file/disk_index.h"
#include "connectors/file/generic_reader.h"
#include "connectors/file/packed_table.h"
#include "connectors/file/sql_exec.h"
#include "connectors/framework/connector_info.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/strings.h"
#include "platform/nocase.h"

namespace qy {

// ----------------------------------------------------------------- indexes

namespace {
std::vector<std::string> SplitKey(const std::string& key) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const auto semi = key.find(';', start);
    parts.push_back(key.substr(start, semi - start));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return parts;
}
}  // namespace

TMemIndex::TMemIndex(TGenericTable& table, bool sortedInsert)
    : TCustomIndex(table), index_(table.FieldDefs, sortedInsert, true) {
  index_.Position = -1;
}

std::vector<TKeyPart> ParseKeyExpression(const TQyFieldDefs& defs, const std::string& key) {
  std::vector<TKeyPart> parts;
  if (key == "#") return parts;
  for (std::string part : SplitKey(key)) {
    std::int8_t way = 1;
    if (!part.empty() && part[0] == '-') {
      way = -1;
      part.erase(0, 1);
    }
    // A key naming an unknown field cannot order anything: refuse it.
    const int n = defs.FieldNoByName(part);
    if (n < 0) RaiseError(Msg::ColumnNotFound, part);
    parts.push_back({n, way});
  }
  return parts;
}

void TMemIndex::SetUp(const std::string& key) {
  integerKeys_.reset();
  for (const TKeyPart& part : ParseKeyExpression(Table.FieldDefs, key))
    index_.AddKeyDef(Table.FieldDefs.GetFieldName(part.FieldNo), part.Way);
}

void TMemIndex::Clear() {
  integerKeys_.reset();
  index_.Clear();
  index_.Position = -1;
}

void TMemIndex::Validate() {
  integerKeys_.reset();
  index_.Sort();
  index_.Position = -1;
  Built = true;
}

std::int64_t TMemIndex::Current() const {
  const TDataRecord* keys = index_.KeysAtPos(index_.Position);
  return keys ? keys->RecNo : -1;
}

std::int64_t TMemIndex::Move(std::int64_t position) {
  index_.Position = std::max<std::int64_t>(-1, std::min(position, index_.Count()));
  return Current();
}

std::int64_t TMemIndex::FindKey(const TDataRecord& keys) {
  std::int64_t id;
  if (FindIntegerKey(keys, id)) return id;
  index_.FindKeys(keys);
  return Current();
}

void TMemIndex::BuildIntegerKeys() {
  integerKeys_ = TIntegerKeys{};
  const TQyFieldDefs& defs = index_.KeyDefs();
  const std::int64_t count = index_.Count();
  if (defs.Count() != 1 || defs.GetFieldType(0) != dtInteger ||
      count >= std::numeric_limits<std::int32_t>::max())
    return;
  const bool ascending = defs.Def(0).Way >= 0;
  TIntegerKeys& t = *integerKeys_;
  t.Keys.reserve(std::size_t(count));
  t.RecNos.reserve(std::size_t(count));
  for (std::int64_t i = 0; i < count; ++i) {
    const TDataRecord& item = *index_.KeysAtPos(i);
    const TValue& v = item.Value(0);
    if (!v.IsNull() && v.Type() != dtInteger) break;
    const std::int64_t k = v.IsNull() ? std::numeric_limits<std::int64_t>::min() : v.AsInteger();
    // Only keys in the index's own order can be searched by halves.
    if (!t.Keys.empty() && (ascending ? k < t.Keys.back() : k > t.Keys.back())) break;
    t.Keys.push_back(k);
    t.RecNos.push_back(item.RecNo);
  }
  if (std::int64_t(t.Keys.size()) != count) {
    t = {};
    return;
  }
  // Keys of a small range (numbered records) are found by their offset.
  const auto [low, high] = std::minmax_element(t.Keys.begin(), t.Keys.end());
  if (count == 0 || *low == std::numeric_limits<std::int64_t>::min() ||
      *high - *low >= 4 * count + 64)
    return;
  t.Low = *low;
  t.FirstAt.assign(std::size_t(*high - *low + 1), -1);
  for (std::int64_t i = count - 1; i >= 0; --i)
    t.FirstAt[std::size_t(t.Keys[std::size_t(i)] - t.Low)] = std::int32_t(i);
}

bool TMemIndex::FindIntegerKey(const TDataRecord& keys, std::int64_t& id) {
  if (!integerKeys_) BuildIntegerKeys();
  const TIntegerKeys& t = *integerKeys_;
  if (t.Keys.empty() || keys.Count() != 1) return false;
  const TValue& v = keys.Value(0);
  if (v.IsNull() || v.Type() != dtInteger) return false;
  const std::int64_t k = v.AsInteger();
  std::int64_t pos = -1;
  if (!t.FirstAt.empty()) {
    if (k >= t.Low && k - t.Low < std::int64_t(t.FirstAt.size()))
      pos = t.FirstAt[std::size_t(k - t.Low)];
  } else {
    const auto& all = t.Keys;
    const auto at = index_.KeyDefs().Def(0).Way >= 0
                        ? std::lower_bound(all.begin(), all.end(), k)
                        : std::lower_bound(all.begin(), all.end(), k, std::greater<>());
    // The first of a run of equal keys, as the search by records gives.
    if (at != all.end() && *at == k) pos = at - all.begin();
  }
  index_.Position = pos;
  id = pos >= 0 ? t.RecNos[std::size_t(pos)] : -1;
  return true;
}

std::int64_t TMemIndex::FindNext() {
  if (integerKeys_ && !integerKeys_->Keys.empty()) {
    // The next key equal to this one, from the array of keys.
    const TIntegerKeys& t = *integerKeys_;
    const std::int64_t pos = index_.Position;
    if (pos < 0 || pos + 1 >= std::int64_t(t.Keys.size()) ||
        t.Keys[std::size_t(pos + 1)] != t.Keys[std::size_t(pos)])
      return -1;
    index_.Position = pos + 1;
    return t.RecNos[std::size_t(pos + 1)];
  }
  return index_.FindNext() ? Current() : -1;
}

// ----------------------------------------------------------------- table

TGenericTable::TGenericTable(TGenericReader& reader) : Reader(reader) {}

TGenericTable::~TGenericTable() {
  ForgetTableEverywhere(this);
  Filter.Clear();
  KeyRecord.reset();
  Indexes.clear();
  FileBlock.reset();
}

TDataRecord& TGenericTable::OwnBuffer() {
  if (!OwnRecord || OwnRecord->Count() != FieldDefs.Count())
    OwnRecord = std::make_unique<TDataRecord>(FieldDefs, true);
  if (record_ != OwnRecord.get()) SetRecord(OwnRecord.get());
  return *OwnRecord;
}

std::int64_t TGenericTable::RecordCount() {
  return currentIndex_ ? currentIndex_->ItemCount() : -1;
}

void TGenericTable::Append() { EditState = 2; }

void TGenericTable::Post() {
  if (EditState == 2 && HasRecord())
    for (auto& [key, index] : Indexes) index->AddRecord(*Record());
  EditState = 0;
  InvalidateIndexes();
}

void TGenericTable::DeleteRecord() { InvalidateIndexes(); }

void TGenericTable::Empty() { InvalidateIndexes(); }

void TGenericTable::Open() {
  if (Reader.Creating) {
    if (State == 0) State = 3;
    return;
  }
  if (State == 0) State = 3;
  RefreshIndexes();
  First();
}

void TGenericTable::Close() {
  State = 0;
  for (auto& [key, index] : Indexes) index->Close();
  if (TableName.empty()) ClearIndexes();
  currentIndex_ = nullptr;
}

void TGenericTable::LoadFieldDefs() {
  if (!ReadTableSection(TableName)) ReadTableSection(TableFileName());
}

std::unique_ptr<TCustomIndex> TGenericTable::CreateIndex(const std::string& key) {
  std::unique_ptr<TCustomIndex> index;
  if (Reader.LargeTables) {
    const std::int64_t n = RecordCount();
    // A key with no part ("#") or longer than a disk key stays in memory.
    if ((n < 0 || n >= 50000) && TBTreeIndex::Fits(*this, key))
      index = std::make_unique<TBTreeIndex>(*this, true);
  }
  if (!index) index = std::make_unique<TMemIndex>(*this, false);
  index->SetUp(key);
  return index;
}

void TGenericTable::CreatePersistentIndex(const std::string& key) {
  if (!FileBlock) FileBlock = std::make_unique<TBTreeFileBlock>(this);
  if (!TBTreeIndex::Fits(*this, key)) RaiseError(Msg::InternalError, "TBTreeFileBlock.AddIndex");
  auto index = std::make_unique<TBTreeIndex>(*this, false);
  index->SetUp(key);
  Indexes.emplace_back(key, std::move(index));
}

// ----- navigation

void TGenericTable::MoveTo(std::int64_t id) {
  if (id < 0) State = 3;
  else GotoPosition(id);
}

void TGenericTable::First() {
  if (currentIndex_) {
    if (RangeActive) FindKeys();
    else MoveTo(currentIndex_->Reversed ? currentIndex_->Last() : currentIndex_->First());
  } else {
    Rewind();
    ReadNext();
  }
}

void TGenericTable::Next() {
  if (currentIndex_) {
    if (RangeActive) FindNext();
    else MoveTo(currentIndex_->Reversed ? currentIndex_->Prior() : currentIndex_->Next());
  } else {
    ReadNext();
  }
}

void TGenericTable::Last() {
  if (!currentIndex_) RaiseError(Msg::InternalError, "TGenericTable.Last");
  MoveTo(currentIndex_->Reversed ? currentIndex_->First() : currentIndex_->Last());
}

void TGenericTable::Prior() {
  if (!currentIndex_) RaiseError(Msg::InternalError, "TGenericTable.Prior");
  MoveTo(currentIndex_->Reversed ? currentIndex_->Next() : currentIndex_->Prior());
}

bool TGenericTable::Bof() const {
  if (currentIndex_) return State != 1 || currentIndex_->Bof();
  return State != 1;
}

std::int64_t TGenericTable::GetRecordID() const {
  if (currentIndex_) return currentIndex_->GetPosition();
  return State == 1 ? Position : -1;
}

void TGenericTable::GotoRecordID(std::int64_t id) {
  if (currentIndex_) MoveTo(currentIndex_->GotoPosition(id));
  else MoveTo(id);
}

void TGenericTable::ClearRecord() {
  ClearValues();
  State = 3;
}

void TGenericTable::ClearValues() {
  // The values a move left due first: a field of no known type keeps its value.
  if (recordDue_) FillRecord();
  TDataRecord& rec = OwnBuffer();
  for (int i = 0; i < rec.Count(); ++i) {
    switch (FieldDefs.GetFieldType(i)) {
      case dtString:
      case dtMemo:
      case dtImage: rec.SetValueAsLongString(i, ""); break;
      case dtInteger: rec.SetValueAsInteger(i, 0); break;
      case dtFloat: rec.SetValueAsFloat(i, 0, InternalFormat()); break;
      case dtDateTime: rec.SetValueAsDateTime(i, 0); break;
      case dtBoolean: rec.SetValueAsBoolean(i, false); break;
      default: break;
    }
  }
}

// ----- indexes

std::string TGenericTable::InvertKey(const std::string& key) {
  std::string out;
  bool first = true;
  for (const std::string& part : SplitKey(key)) {
    if (!first) out += ';';
    first = false;
    out += (!part.empty() && part[0] == '-') ? part.substr(1) : "-" + part;
  }
  return out;
}

bool TGenericTable::HasIndex(const std::string& key) const {
  for (const auto& [k, index] : Indexes)
    if (SameTextAscii(k, key)) return true;
  return false;
}

void TGenericTable::SetIndex(const std::string& key) {
  KeyRecord.reset();
  if (key.empty()) {
    currentIndex_ = nullptr;
    return;
  }
  currentIndex_ = nullptr;
  for (auto& [k, index] : Indexes)
    if (SameTextAscii(k, key)) {
      currentIndex_ = index.get();
      currentIndex_->Reversed = false;
      break;
    }
  if (!currentIndex_) {
    auto index = CreateIndex(key);
    currentIndex_ = index.get();
    // The natural-order index keeps an empty key: "#" names no field.
    Indexes.emplace_back(key == "#" ? std::string() : key, std::move(index));
  }
  if (Library().TraceOn) ConnectorTrace("SetIndex sur " + DisplayName() + ": \"" + key + "\"");
  KeyRecord = std::make_unique<TDataRecord>(currentIndex_->KeyDefs(), true);
  if (IsActive() && !currentIndex_->Built) RefreshIndexes();
}

void TGenericTable::SetRange(const std::string& key, const std::vector<std::string>& values) {
  SetIndex(key);
  if (!currentIndex_) {
    RangeActive = false;
    return;
  }
  RangeActive = true;
  for (int i = 0; i < KeyRecord->Count() && i < int(values.size()); ++i)
    KeyRecord->SetValueAsString(i, values[i]);
}

void TGenericTable::RefreshIndexes() {
  bool any = false;
  for (auto& [key, index] : Indexes)
    if (!index->Built) {
      index->Clear();
      any = true;
    }
  if (!any) return;
  TCustomIndex* saved = currentIndex_;
  currentIndex_ = nullptr;
  const bool filtered = Filter.Count() > 0;
  Rewind();
  for (ReadNext(); State == 1; ReadNext()) {
    if (filtered && !Filter.AllMatch()) continue;
    for (auto& [key, index] : Indexes)
      if (!index->Built) index->AddRecord(*Record());
  }
  for (auto& [key, index] : Indexes)
    if (!index->Built) index->Validate();
  currentIndex_ = saved;
}

void TGenericTable::InvalidateIndexes() {
  for (auto& [key, index] : Indexes) index->Invalidate();
}

void TGenericTable::ClearIndexes() {
  currentIndex_ = nullptr;
  KeyRecord.reset();
  Indexes.clear();
}

void TGenericTable::EditKeys() {
  if (!KeyRecord) RaiseError(Msg::InternalError, "TGenericTable.EditKeys");
  EditState = 3;
}

bool TGenericTable::FindKeys() {
  if (!currentIndex_ || !KeyRecord) RaiseError(Msg::InternalError, "TGenericTable.FindKeys");
  EditState = 0;
  MoveTo(currentIndex_->FindKey(*KeyRecord));
  return State == 1;
}

bool TGenericTable::FindNext() {
  if (!currentIndex_) RaiseError(Msg::InternalError, "TGenericTable.FindKeys");
  const std::int64_t id = currentIndex_->FindNext();
  if (id < 0) {
    State = 3;
    return false;
  }
  MoveTo(id);
  return true;
}

void TGenericTable::SetFilter(const std::vector<std::string>& names,
                              const std::vector<std::string>& values) {
  CancelFilter();
  for (std::size_t i = 0; i < names.size(); ++i) {
    const int n = FieldDefs.FieldNoByName(names[i]);
    if (n < 0) RaiseError(Msg::ColumnNotFound, names[i]);
    TQxRestriction::CreateEqual(*this, i < values.size() ? values[i] : std::string(), n);
  }
  InvalidateIndexes();
  if (Indexes.empty()) SetIndex("#");
  RefreshIndexes();
}

void TGenericTable::CancelFilter() {
  Filter.Clear();
  InvalidateIndexes();
}

// ----- definitions

void TGenericTable::SetTableName(const std::string& name) {
  // A table is a file of the database folder: a name holding a path would
  // read or create a file elsewhere.
  if (name.find_first_of("/\\") != std::string::npos || name == "..")
    RaiseAndLogError(Msg::UnknownTable, name);
  if (!name.empty() && !Reader.TableExists(name) && !Reader.Creating)
    RaiseAndLogError(Msg::UnknownTable, name);
  TableName = name;
  if (!name.empty()) LoadFieldDefs();
}

std::string TGenericTable::TableFileName() const {
  if (TableName.find('.') != std::string::npos) return TableName;
  return TableName + Reader.DefaultExtension;
}

namespace {
const std::vector<std::string>& TypeNames() {
  static const std::vector<std::string> names = {"String",  "Integer", "Float", "DateTime",
                                                 "Boolean", "Memo",    "Image", "None"};
  return names;
}
}  // namespace

bool TGenericTable::ReadTableSection(const std::string& section) {
  FieldDefs.Clear();
  if (!Reader.DefinitionFile) return false;
  // A field named twice would shift every later column onto the wrong values.
  std::set<std::string> names;
  for (const std::string& key : Reader.DefinitionFile->KeyNames(section))
    if (!key.empty() && key[0] != '*' && !names.insert(nocase::Upper(key)).second)
      RaiseError(Msg::NameAlreadyExists, key);
  const auto keys = Reader.DefinitionFile->Section(section);
  std::vector<std::string> persistent;
  for (const auto& [key, value] : keys) {
    if (!key.empty() && key[0] == '*') {
      if (SameTextAscii(key.substr(0, 6), "*INDEX")) persistent.push_back(value);
      continue;
    }
    if (value.empty()) continue;
    const auto comma = value.find(',');
    const std::string typeName = value.substr(0, comma);
    int size = 0;
    if (comma != std::string::npos) size = QyStrToInt(value.substr(comma + 1), false);
    int type = 0;
    for (std::size_t t = 0; t < TypeNames().size(); ++t)
      if (SameTextAscii(TypeNames()[t], typeName)) type = int(t);
    FieldDefs.AddFieldDef(key, TDataType(type), std::uint16_t(std::max(0, std::min(size, 65535))));
  }
  // The persistent indexes, once every field they may name is known.
  if (!persistent.empty() || FileBlock) {
    ClearIndexes();
    FileBlock.reset();
    for (const std::string& key : persistent) CreatePersistentIndex(key);
  }
  return !keys.empty();
}

const std::string& TGenericTable::TypeName(int type) {
  return TypeNames()[std::size_t(std::clamp(type, 0, 7))];
}

void TGenericTable::SaveFieldDefs() {
  if (!Reader.DefinitionFile) return;
  if (!SameTextAscii(TableFileName(), TableName))
    Reader.DefinitionFile->EraseSection(TableFileName());
  TDefinitionFile::TKeyValues keys;
  for (int i = 0; i < FieldDefs.Count(); ++i)
    keys.emplace_back(FieldDefs.GetFieldName(i), DefinitionValue(FieldDefs, i));
  Reader.DefinitionFile->WriteSection(TableName, keys);
}

std::string TGenericTable::DefinitionValue(const TQyFieldDefs& defs, int field) {
  const int type = defs.GetFieldType(field);
  const std::string& name = TypeName(type);
  const int size = defs.Def(field).Size;
  // The length of a string is what it holds: without it, 30 characters.
  return type == dtString && size > 0 ? name + "," + std::to_string(size) : name;
}

void TGenericTable::DeleteTable() {
  Close();
  if (Reader.DefinitionFile) {
    Reader.DefinitionFile->EraseSection(TableName);
    Reader.DefinitionFile->EraseSection(TableFileName());
  }
  Reader.ReadTableList();
}

std::string TGenericTable::DefaultFieldName(int fieldNo) {
  return MessageText(Msg::DefaultFieldName) + std::to_string(fieldNo);
}

// ----- analysis

int TGenericTable::ConfigureFields(TQyFieldDefs& result) {
  int answer = FieldDefs.Count() > 0 ? 1 : 3;
  try {
    const std::string before = FieldDefs.GetText();
    Open();
    if (!CheckStructure() && answer == 1) answer = 2;
    if (FieldDefs.GetText() != before && answer == 1) answer = 2;
    if (FieldDefs.Count() == 0) answer = 4;
    const int n = FieldDefs.Count();
    std::vector<unsigned> candidates(n, 0x7F);
    result.Clear();
    for (int i = 0; i < n; ++i) result.AddFieldDef(FieldDefs.GetFieldName(i), dtString, 0);
    // Read every value as raw text.
    TQyFieldDefs saved;
    saved.Assign(FieldDefs);
    for (int i = 0; i < n; ++i) FieldDefs.Def(i).DataType = dtString;
    OwnRecord.reset();
    Rewind();
    const TFormatSettings& fs = Reader.FileFormats();
    for (int row = 0; row < 1001; ++row) {
      ReadNext();
      if (State != 1) break;
      bool ambiguous = false;
      for (int i = 0; i < n; ++i) {
        const std::string text = Record()->GetValueAsLongString(i);
        if (text.empty()) {
          ambiguous = true;
          continue;
        }
        int fits = 0;
        for (int t = dtString; t <= dtBoolean; ++t) {
          if (!(candidates[i] & (1u << t))) continue;
          if (FitsType(text, TDataType(t), false, fs)) ++fits;
          else candidates[i] &= ~(1u << t);
        }
        // Memo and image values name files; plain text tables hold none.
        candidates[i] &= ~((1u << dtMemo) | (1u << dtImage));
        if (fits > 1) ambiguous = true;
      }
      if (!ambiguous) break;
    }
    FieldDefs.Assign(saved);
    OwnRecord.reset();
    for (int i = 0; i < n; ++i) {
      // A declared type that every value fits stays as it is, with its
      // length: a declared text of digits is not made a number. Memo and
      // image values name files, which the scan does not look at.
      const TDataType declared = FieldDefs.GetFieldType(i);
      if (declared == dtMemo || declared == dtImage ||
          (declared < dtUnknown && (candidates[i] & (1u << declared)))) {
        result.Def(i).DataType = declared;
        continue;
      }
      TDataType type = dtString;
      for (TDataType t : {dtBoolean, dtDateTime, dtInteger, dtFloat})
        if (candidates[i] & (1u << t)) {
          type = t;
          break;
        }
      if (answer == 1) answer = 2;
      result.Def(i).DataType = type;
      FieldDefs.Def(i).DataType = type;
      FieldDefs.Def(i).Size = type == dtString ? 0 : DefaultFieldSize(type);
    }
  } catch (...) {
    answer = 0;
    FieldDefs.Clear();
    Close();
    throw;
  }
  Close();
  return answer;
}

std::vector<std::vector<std::string>> TGenericTable::SampleTexts(int count) {
  std::vector<std::vector<std::string>> rows;
  TQyFieldDefs saved;
  saved.Assign(FieldDefs);
  auto restore = [&] {
    FieldDefs.Assign(saved);
    OwnRecord.reset();
    Close();
  };
  try {
    Open();
    for (int i = 0; i < FieldDefs.Count(); ++i) FieldDefs.Def(i).DataType = dtString;
    OwnRecord.reset();
    Rewind();
    while (static_cast<int>(rows.size()) < count) {
      ReadNext();
      if (State != 1) break;
      std::vector<std::string> row;
      for (int i = 0; i < FieldDefs.Count(); ++i) row.push_back(Record()->GetValueAsLongString(i));
      rows.push_back(std::move(row));
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return rows;
}

bool TGenericTable::HasHeader() {
  if (Reader.HasHeader) RaiseError(Msg::InternalError, "TGenericTable.HasHeader");
  TQyFieldDefs saved;
  saved.Assign(FieldDefs);
  for (int i = 0; i < FieldDefs.Count(); ++i) FieldDefs.Def(i).DataType = dtString;
  OwnRecord.reset();
  Rewind();
  ReadNext();
  bool header = false;
  if (State == 1) {
    std::vector<std::string> values;
    bool data = false;
    for (int i = 0; i < FieldDefs.Count(); ++i) {
      values.push_back(Record()->GetValueAsLongString(i));
      const std::string& v = values.back();
      if (v.empty() || std::isdigit(static_cast<unsigned char>(v[0])) || v[0] == ',' || v[0] == '.')
        data = true;
    }
    if (!data)
      for (int i = 0; i < saved.Count() && !header; ++i) {
        if (!FitsType(values[i], saved.GetFieldType(i), false, Reader.FileFormats())) header = true;
      }
  }
  FieldDefs.Assign(saved);
  OwnRecord.reset();
  return header;
}

// ----- parsing a text line

namespace {
// A plain integer between optional spaces ("42", " -7 ", "+3"); false for
// any other text and for a value outside 32 bits, which the full reader takes.
bool FastInt(std::string_view s, std::int32_t& out) {
  std::size_t i = 0, end = s.size();
  while (i < end && s[i] == ' ') ++i;
  while (end > i && s[end - 1] == ' ') --end;
  if (i < end && s[i] == '+') ++i;
  const bool negative = i < end && s[i] == '-';
  if (negative) ++i;
  if (i == end || end - i > 10) return false;
  std::int64_t value = 0;
  for (; i < end; ++i) {
    const unsigned digit = static_cast<unsigned char>(s[i]) - unsigned('0');
    if (digit > 9) return false;
    value = value * 10 + digit;
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return false;
  out = static_cast<std::int32_t>(value);
  return true;
}

// A plain decimal of at most 15 digits ("-123.45"): its digits as an
// integer and the power of ten are exact doubles, so one division gives the
// correctly rounded value, the same as the full conversion.
constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
// A plain integer or decimal (as FastInt and PlainDecimal read them) that
// starts at `p` and fills its field, converted while the field is scanned:
// the value in `out` and where the field ends (its separator or `end`), or
// null for any other text, which goes to the field's full reading.
struct TPlainNumber {
  std::int32_t Integer = 0;
  double Float = 0;
};
[[gnu::always_inline]] inline const char* ScanPlainNumber(const char* p, const char* end, char sep,
                                                          char decimal, bool decimals, bool integer,
                                                          TPlainNumber& out) {
  const char* q = p;
  const bool negative = q < end && *q == '-';
  if (negative) ++q;
  const char* const first = q;
  std::uint64_t digits = 0;
  while (q < end && static_cast<unsigned char>(*q - '0') <= 9)
    digits = digits * 10 + unsigned(*q++ - '0');
  std::size_t count = std::size_t(q - first);
  if (integer) {
    if (count == 0 || count > 10 || (q != end && *q != sep)) return nullptr;
    const std::int64_t v = negative ? -std::int64_t(digits) : std::int64_t(digits);
    if (v < INT32_MIN || v > INT32_MAX) return nullptr;
    out.Integer = static_cast<std::int32_t>(v);
    return q;
  }
  int fraction = 0;
  if (decimals && q < end && *q == decimal) {
    const char* const point = ++q;
    while (q < end && static_cast<unsigned char>(*q - '0') <= 9)
      digits = digits * 10 + unsigned(*q++ - '0');
    fraction = int(q - point);
    count += std::size_t(fraction);
  }
  if (count == 0 || count > 15 || (q != end && *q != sep)) return nullptr;
  const double value = fraction > 0 ? double(digits) / kPowers[fraction] : double(digits);
  out.Float = negative ? -value : value;
  return q;
}

bool PlainDecimal(std::string_view s, char decimal, double& out) {
  std::size_t i = s.size() > 0 && s[0] == '-' ? 1 : 0;
  std::int64_t digits = 0;
  int count = 0, fraction = -1;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      if (++count > 15) return false;
      digits = digits * 10 + (c - '0');
      if (fraction >= 0) ++fraction;
    } else if (c == decimal && fraction < 0) {
      fraction = 0;
    } else {
      return false;
    }
  }
  if (count == 0) return false;
  const double value = fraction > 0 ? double(digits) / kPowers[fraction] : double(digits);
  out = s[0] == '-' ? -value : value;
  return true;
}

bool FastFloat(std::string_view s, char decimal, long double& out) {
  if (double plain; PlainDecimal(s, decimal, plain)) {
    out = plain;
    return true;
  }
  if (s.empty() || s.size() > 60) return false;
  char buf[64];
  std::size_t n = 0;
  for (char c : s) {
    if (c == decimal) c = '.';
    else if (c == '.' && decimal != '.') return false;
    buf[n++] = c;
  }
  double d;
  const auto r = std::from_chars(buf, buf + n, d);
  if (r.ec != std::errc() || r.ptr != buf + n) return false;
  out = d;
  return true;
}

// Where day, month and year stand in a short date format (0, 1, 2), as the
// full reader orders them: day-month-year unless the format says
// month-day-year or year-month-day.
void FileDateOrder(std::string_view format, int& day, int& month, int& year) {
  std::string order;
  for (char c : format) {
    const char u = c >= 'a' && c <= 'z' ? char(c - 32) : c;
    if ((u == 'D' || u == 'M' || u == 'Y') && order.find(u) == std::string::npos) order += u;
  }
  if (order != "MDY" && order != "YMD") order = "DMY";
  day = int(order.find('D'));
  month = int(order.find('M'));
  year = int(order.find('Y'));
}

// A plain date of three numbers between two separators ("15/03/2024"), the
// year of four digits, read as the full date reader reads it; false for any
// other text, which goes to that reader. `order` holds the places of day,
// month and year (FileDateOrder).
bool FastDate(std::string_view s, const TFormatSettings& fs, const int (&order)[3],
              TDateTime& out) {
  if (fs.DateSeparator.size() != 1) return false;
  const char sep = fs.DateSeparator[0];
  const char* p = s.data();
  const char* const end = p + s.size();
  // One number of one to four digits (a fifth makes it no plain date).
  const auto number = [&](int& value, int& length) {
    const char* const start = p;
    unsigned v = 0;
    while (p < end && static_cast<unsigned char>(*p - '0') <= 9 && p - start < 5)
      v = v * 10 + unsigned(*p++ - '0');
    length = int(p - start);
    value = int(v);
    return length >= 1 && length <= 4;
  };
  int n[3], len[3];
  if (!number(n[0], len[0]) || p == end || *p++ != sep || !number(n[1], len[1]) || p == end ||
      *p++ != sep || !number(n[2], len[2]) || p != end)
    return false;
  if (len[order[2]] != 4) return false;
  const int year = n[order[2]], month = n[order[1]], day = n[order[0]];
  // As TryEncodeDate, its days counted here: those before the year, then
  // before the month, then the day's own.
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kBefore[2][12] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
                                         {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};
  static constexpr int kDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                       {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
  const unsigned y = unsigned(year);
  const int leap = (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) ? 1 : 0;
  if (day > kDays[leap][month - 1]) return false;
  // The serial of 1 January of year 1, from which the days are counted.
  static const double kFirstDay = [] {
    TDateTime d = 0;
    TryEncodeDate(1, 1, 1, d);
    return d;
  }();
  const unsigned past = y - 1;
  const std::int64_t days = std::int64_t(365) * past + past / 4 - past / 100 + past / 400 +
                            kBefore[leap][month - 1] + (day - 1);
  out = kFirstDay + double(days);
  return true;
}
}  // namespace

void TGenericTable::SetReadColumns(std::vector<char> columns) {
  readColumns_ = std::move(columns);
  readPlan_.clear();
  planSlots_.clear();
  planRecord_ = nullptr;
  for (int i = 0; i < FieldDefs.Count() && std::size_t(i) < readColumns_.size(); ++i)
    if (readColumns_[std::size_t(i)]) readPlan_.push_back({i, FieldDefs.GetFieldType(i)});
  if (readColumns_.empty() || !HasRecord()) return;
  // A field no longer read must not show what an earlier line held: it
  // takes the value of a new record (numbers 0, texts nil), which the
  // setters of a later whole reading write over.
  TDataRecord& rec = *Record();
  for (int i = 0; i < rec.Count(); ++i)
    if (std::size_t(i) >= readColumns_.size() || !readColumns_[std::size_t(i)]) {
      rec.SetValue(i, TValue());
      rec.AllocField(i);
    }
}

void TGenericTable::SplitLine(std::string_view line, int count) {
  const char sep = Reader.FieldSeparator;
  const bool quotes = sep != '\t';
  if (fields_.size() != std::size_t(std::max(count, 0)))
    fields_.resize(std::size_t(std::max(count, 0)));
  // Unquoting only drops characters: the quoted values of one line fit in
  // its length, so the views into unquoted_ stay valid while it fills.
  unquoted_.clear();
  if (unquoted_.capacity() < line.size()) unquoted_.reserve(line.size());
  const char* const text = line.data();
  const std::size_t size = line.size();
  // Where the next field starts; past the end once the line is used up, and
  // the fields after that are empty.
  std::size_t p = 0;
  for (int i = 0; i < count; ++i) {
    std::string_view& value = fields_[std::size_t(i)];
    if (p > size) {
      value = {};
      continue;
    }
    // A value starting with a quote runs to its closing quote; doubled
    // quotes inside it stand for one quote.
    if (quotes && p < size && text[p] == '"') {
      const std::size_t start = unquoted_.size();
      std::size_t q = p + 1;
      while (q < size) {
        if (text[q] == '"') {
          if (q + 1 < size && text[q + 1] == '"') {
            unquoted_ += '"';
            q += 2;
            continue;
          }
          ++q;
          break;
        }
        unquoted_ += text[q++];
      }
      // Text after the closing quote up to the separator belongs to the value.
      const auto end = line.find(sep, q);
      if (q < size)
        unquoted_.append(line.substr(q, (end == std::string_view::npos ? size : end) - q));
      p = end == std::string_view::npos ? size + 1 : end + 1;
      value = std::string_view(unquoted_).substr(start);
      continue;
    }
    // Fields are short: a plain loop finds the separator sooner than a call.
    std::size_t end = p;
    while (end < size && text[end] != sep) ++end;
    value = std::string_view(text + p, end - p);
    p = end + 1;
  }
}

template <typename Sink>
void TGenericTable::ReadField(int i, std::string_view text, Sink& sink) {
  ReadFieldAs(FieldDefs.GetFieldType(i), text, Reader.FileFormats(), sink);
}

template <typename Sink>
void TGenericTable::ReadFieldAs(TDataType type, std::string_view text, const TFormatSettings& fs,
                                Sink& sink) {
  switch (type) {
    case dtString: sink.Text(text, dtString); break;
    case dtInteger: {
      std::int32_t v;
      if (!FastInt(text, v)) v = QyStrToInt(text, false, fs);
      sink.Integer(v);
      break;
    }
    case dtFloat: {
      const char decimal = fs.DecimalSeparator.size() == 1 ? fs.DecimalSeparator[0] : '.';
      long double v;
      if (!FastFloat(text, decimal, v)) v = TryNewStrToFloat(text, fs).value_or(0);
      sink.Float(v);
      break;
    }
    case dtDateTime: {
      KnowDateOrder(fs);
      TDateTime d;
      sink.DateTime(FastDate(text, fs, dateOrder_, d) ? d
                                                      : TryNewStrToDateTime(text, fs).value_or(0));
      break;
    }
    case dtBoolean: sink.Boolean(TryStrToBool(text, fs).value_or(false)); break;
    case dtMemo:
    case dtImage: sink.Text(BlobPath(text, type), type); break;
    default: break;
  }
}

namespace {
// Values of a line set into a field of the table's record.
struct TLineToRecord {
  TDataRecord& Rec;
  const TFormatSettings& Formats;
  int Field = 0;
  void Text(std::string_view v, TDataType) { Rec.SetValueAsLongString(Field, v); }
  void Integer(std::int32_t v) { Rec.SetValueAsInteger(Field, v); }
  void Float(long double v) { Rec.SetValueAsFloat(Field, v, Formats); }
  void DateTime(TDateTime v) { Rec.SetValueAsDateTime(Field, v); }
  void Boolean(bool v) { Rec.SetValueAsBoolean(Field, v); }
};

// Values of a line put into a packed row, as its record's copy stores them.
struct TLineToPacked {
  TPackedTable& Out;
  void Text(std::string_view v, TDataType type) { Out.PutText(v, type); }
  void Integer(std::int32_t v) { Out.PutInteger(v); }
  void Float(long double v) { Out.PutFloat(v); }
  void DateTime(TDateTime v) { Out.PutDateTime(v); }
  void Boolean(bool v) { Out.PutBoolean(v); }
};
}  // namespace

bool TGenericTable::ParsePlanned(std::string_view line, TDataRecord& rec) {
  if (&rec.Defs() != &FieldDefs || readPlan_.empty()) return false;
  // Where the record holds the planned fields' own values, found again when
  // the record or the place of its values changed: a record's values lie one
  // after another, so the first one's place vouches for the others. A
  // table's own record never borrows values (only an index's key records do).
  if (planRecord_ != &rec || planSlots_.size() != readPlan_.size() ||
      &rec.Value(readPlan_[0].Field) != planSlots_[0]) {
    planSlots_.resize(readPlan_.size());
    for (std::size_t k = 0; k < readPlan_.size(); ++k)
      planSlots_[k] = &rec.MutableValue(readPlan_[k].Field);
    planRecord_ = &rec;
  }
  const char sep = Reader.FieldSeparator;
  const bool quotes = sep != '\t';
  const TFormatSettings& fs = Reader.FileFormats();
  const char decimal = fs.DecimalSeparator.size() == 1 ? fs.DecimalSeparator[0] : '.';
  // The decimal separator is the field separator: no field holds it.
  const bool decimals = decimal != sep;
  const TReadField* const plan = readPlan_.data();
  const std::size_t planned = readPlan_.size();
  TValue** const slots = planSlots_.data();
  const char* const end = line.data() + line.size();
  // Where the next field starts, and its number; `over` once the line is
  // used up (SplitLine's position past the end): the fields after it are empty.
  const char* p = line.data();
  bool over = false;
  int at = 0;
  for (std::size_t k = 0; k < planned; ++k) {
    const TReadField& f = plan[k];
    for (; at < f.Field && !over; ++at) {
      if (quotes && p < end && *p == '"') return false;
      while (p < end && *p != sep) ++p;
      if (p == end) over = true;
      else ++p;
    }
    at = f.Field + 1;
    if (!over && quotes && p < end && *p == '"') return false;
    if (!over && p < end) {
      if (f.Type == dtDateTime) {
        const char* r = p;
        if (TDateTime d; PlannedDate(r, end, sep, fs, d)) {
          if (TValue* slot = slots[k]; !slot->IsNull()) slot->AssignDateTime(d);
          if (r == end) over = true;
          else p = r + 1;
          continue;
        }
      } else if (f.Type == dtInteger || f.Type == dtFloat) {
        // A plain number converted while its field is scanned; any other
        // text of the field goes to the field's full reading below.
        const bool integer = f.Type == dtInteger;
        if (TPlainNumber n;
            const char* q = ScanPlainNumber(p, end, sep, decimal, decimals, integer, n)) {
          if (TValue* slot = slots[k]; !slot->IsNull()) {
            if (integer) slot->AssignInteger(n.Integer);
            else slot->AssignFloat(n.Float);
          }
          if (q == end) over = true;
          else p = q + 1;
          continue;
        }
      }
    }
    std::string_view value;
    if (!over) {
      const char* const start = p;
      while (p < end && *p != sep) ++p;
      value = std::string_view(start, std::size_t(p - start));
      if (p == end) over = true;
      else ++p;
    }
    ReadPlannedField(k, value, rec);
  }
  return true;
}

void TGenericTable::KnowDateOrder(const TFormatSettings& fs) {
  // The reader's own formats, unchanged since the order was worked out: the
  // order holds without comparing the format's text (every line's date).
  const bool own = &fs == &Reader.FileFormats();
  if (own && dateOrder_[0] >= 0 && dateOrderVersion_ == Reader.FileFormatsVersion()) return;
  if (dateOrder_[0] < 0 || fs.ShortDateFormat != dateOrderFormat_) {
    FileDateOrder(fs.ShortDateFormat, dateOrder_[0], dateOrder_[1], dateOrder_[2]);
    dateOrderFormat_ = fs.ShortDateFormat;
  }
  dateOrderVersion_ = own ? Reader.FileFormatsVersion() : 0;
}

bool TGenericTable::PlannedDate(const char*& p, const char* end, char sep,
                                const TFormatSettings& fs, TDateTime& out) {
  if (fs.DateSeparator.size() != 1 || fs.DateSeparator[0] == sep) return false;
  const char dateSep = fs.DateSeparator[0];
  KnowDateOrder(fs);
  // Three runs of one to four digits between two date separators, then the
  // field's end, as FastDate reads them.
  int n[3] = {0, 0, 0}, len[3] = {0, 0, 0};
  const char* q = p;
  const auto digit = [](char c) { return static_cast<unsigned char>(c - '0') <= 9; };
  // The usual shape first: two, two and four digits.
  if (end - p >= 10 && p[2] == dateSep && p[5] == dateSep && (end - p == 10 || p[10] == sep) &&
      digit(p[0]) && digit(p[1]) && digit(p[3]) && digit(p[4]) && digit(p[6]) && digit(p[7]) &&
      digit(p[8]) && digit(p[9])) {
    n[0] = (p[0] - '0') * 10 + (p[1] - '0');
    n[1] = (p[3] - '0') * 10 + (p[4] - '0');
    n[2] = ((p[6] - '0') * 10 + (p[7] - '0')) * 100 + (p[8] - '0') * 10 + (p[9] - '0');
    len[0] = len[1] = 2;
    len[2] = 4;
    q = p + 10;
  } else {
    for (int k = 0; k < 3; ++k) {
      if (k > 0) {
        if (q == end || *q != dateSep) return false;
        ++q;
      }
      while (q < end && static_cast<unsigned char>(*q - '0') <= 9 && len[k] < 5)
        n[k] = n[k] * 10 + (*q++ - '0'), ++len[k];
      if (len[k] == 0 || len[k] > 4) return false;
    }
    if (q != end && *q != sep) return false;
  }
  const int year = n[dateOrder_[2]], month = n[dateOrder_[1]], day = n[dateOrder_[0]];
  if (len[dateOrder_[2]] != 4 || year < 1 || month < 1 || month > 12 || day < 1) return false;
  if (year != planYear_) {
    TDateTime first;
    if (!TryEncodeDate(year, 1, 1, first)) return false;
    planYear_ = year;
    planYearStart_ = static_cast<std::int64_t>(first);
    planYearLeap_ = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  }
  // Days before each month, and each month's days, in a common and a leap year.
  static constexpr int kBefore[2][12] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
                                         {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};
  static constexpr int kDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                       {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
  const int leap = planYearLeap_ ? 1 : 0;
  if (day > kDays[leap][month - 1]) return false;
  out = static_cast<double>(planYearStart_ + kBefore[leap][month - 1] + day - 1);
  p = q;
  return true;
}

void TGenericTable::ReadPlannedField(std::size_t k, std::string_view value, TDataRecord& rec) {
  const TReadField& f = readPlan_[k];
  if (f.Type == dtString) {
    planSlots_[k]->AssignText(value, dtString);
    return;
  }
  const TFormatSettings& fs = Reader.FileFormats();
  TLineToRecord sink{rec, fs, f.Field};
  ReadFieldAs(f.Type, value, fs, sink);
}

void TGenericTable::ParseLine(std::string_view line) {
  TDataRecord& rec = HasRecord() ? *Record() : OwnBuffer();
  if (!readPlan_.empty()) {
    if (ParsePlanned(line, rec)) return;
    SplitLine(line, readPlan_.back().Field + 1);
    TLineToRecord sink{rec, Reader.FileFormats()};
    for (const TReadField& f : readPlan_) {
      sink.Field = f.Field;
      ReadFieldAs(f.Type, fields_[std::size_t(f.Field)], sink.Formats, sink);
    }
    return;
  }
  const auto reads = [&](int i) {
    return readColumns_.empty() ||
           (std::size_t(i) < readColumns_.size() && readColumns_[std::size_t(i)]);
  };
  // Fields from `last` on are not read: the line is not split further.
  int last = FieldDefs.Count();
  while (last > 0 && !reads(last - 1)) --last;
  SplitLine(line, last);
  TLineToRecord sink{rec, Reader.FileFormats()};
  for (int i = 0; i < last; ++i) {
    if (!reads(i)) continue;
    sink.Field = i;
    ReadField(i, fields_[std::size_t(i)], sink);
  }
}

bool TGenericTable::PackPlanned(std::string_view line, const std::vector<int>& columns,
                                TPackedTable& out) {
  const char sep = Reader.FieldSeparator;
  const bool quotes = sep != '\t';
  const TFormatSettings& fs = Reader.FileFormats();
  const char decimal = fs.DecimalSeparator.size() == 1 ? fs.DecimalSeparator[0] : '.';
  // The decimal separator is the field separator: no field holds it.
  const bool decimals = decimal != sep;
  const char* const end = line.data() + line.size();
  TLineToPacked sink{out};
  // Puts the value of the field of type `type` that starts at `p` (null: a
  // field past the line's end, empty), converted as it is scanned, and
  // returns where the next field starts (null once the line is used up).
  const auto pack = [&](TDataType type, const char* p) __attribute__((always_inline))->const char* {
    if (p && p < end && (type == dtInteger || type == dtFloat)) {
      if (TPlainNumber n;
          const char* q = ScanPlainNumber(p, end, sep, decimal, decimals, type == dtInteger, n)) {
        if (type == dtInteger) out.PutInteger(n.Integer);
        else out.PutFloat(n.Float);
        return q == end ? nullptr : q + 1;
      }
    }
    std::string_view value;
    const char* next = nullptr;
    if (p) {
      const char* q = p;
      while (q < end && *q != sep) ++q;
      value = std::string_view(p, std::size_t(q - p));
      if (q < end) next = q + 1;
    }
    if (type == dtString) {
      out.PutText(value, dtString);
      return next;
    }
    if (type == dtDateTime) {
      // A plain date of the file's format, as ReadFieldAs reads it first.
      KnowDateOrder(fs);
      if (TDateTime d; FastDate(value, fs, dateOrder_, d)) {
        out.PutDateTime(d);
        return next;
      }
    }
    ReadFieldAs(type, value, fs, sink);
    return next;
  };
  // Passes over the field that starts at `p`; false for a quoted one.
  const auto skip = [&](const char*& p) __attribute__((always_inline)) {
    if (quotes && p < end && *p == '"') return false;
    while (p < end && *p != sep) ++p;
    p = p < end ? p + 1 : nullptr;
    return true;
  };
  bool ascending = true;
  int last = -1;
  for (const int c : columns) {
    ascending = ascending && c > last;
    last = std::max(last, c);
  }
  out.StartRow();
  if (ascending) {
    // One pass: each field packed as it is met.
    const char* p = line.data();
    int at = 0;
    for (const int c : columns) {
      for (; at < c && p; ++at)
        if (!skip(p)) return false;
      at = c + 1;
      if (p && quotes && p < end && *p == '"') return false;
      p = pack(FieldDefs.GetFieldType(c), p);
    }
  } else {
    // Where each field up to the last packed starts, then each packed from there.
    fieldStarts_.assign(std::size_t(last + 1), nullptr);
    const char* p = line.data();
    for (int i = 0; i <= last && p; ++i) {
      fieldStarts_[std::size_t(i)] = p;
      if (!skip(p)) return false;
    }
    for (const int c : columns) pack(FieldDefs.GetFieldType(c), fieldStarts_[std::size_t(c)]);
  }
  out.FinishRow();
  return true;
}

void TGenericTable::PackLine(std::string_view line, const std::vector<int>& columns,
                             TPackedTable& out) {
  if (PackPlanned(line, columns, out)) return;
  int count = 0;
  for (int c : columns) count = std::max(count, c + 1);
  SplitLine(line, count);
  TLineToPacked sink{out};
  out.StartRow();
  for (int c : columns) ReadField(c, fields_[std::size_t(c)], sink);
  out.FinishRow();
}

std::string TGenericTable::BlobPath(std::string_view value, TDataType type) const {
  // A file of the blob folder: a bare name only, never a path out of it.
  if (value.empty() || value.find('/') != std::string_view::npos ||
      value.find('\\') != std::string_view::npos || value == "." || value == "..")
    return {};
  std::string path = GetBlobFolder() + std::string(value);
  if (value.find('.') == std::string_view::npos) {
    const bool memo = type == dtMemo;
    const std::string first = path + (memo ? ".rtf" : ".jpg");
    path = (::access(first.c_str(), F_OK) == 0) ? first : path + (memo ? ".txt" : ".bmp");
  }
  return path;
}

std::string CheckedFieldName(std::string name, const TQyFieldDefs& defs, int self) {
  std::erase_if(name, [](char c) { return std::strchr("'&\"()+-*/\\,;.=", c) != nullptr; });
  while (!name.empty() && name.front() == ' ') name.erase(0, 1);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty()) name = "Champ";
  auto taken = [&](const std::string& n) { return defs.NameTakenBesides(n, self); };
  std::string candidate = name;
  for (int k = 1; taken(candidate); ++k) candidate = name + std::to_string(k);
  return candidate;
}

}  // namespace qy
