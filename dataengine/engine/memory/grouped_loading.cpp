// Grouped loading of the memory table on the engine's break keys.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/memory/grouped_table.h"
#include "dataengine/engine/memory/keyword_filter.h"
#include "env/db_fields.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/periods.h"
#include "lib/value.h"

namespace qy {
namespace {

// The records of the groups met, by the bytes of their key values: open
// addressing over a power-of-two table of slots of 32 bytes, each with the
// hash, the record and a key of up to 12 bytes in place (a longer key lies in
// one string of bytes, the slot giving where). Every primary row looks its
// group up here: a known key is compared and its record found in the slot
// itself, without going through a list of entries and the records' rows.
class TGroupsByKeyBytes {
 public:
  // The record stored for `key`, or nullptr.
  TDataRecord* Find(std::string_view key, std::uint64_t hash) const {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const TSlot& slot = slots_[i];
      if (!slot.Record) return nullptr;
      if (slot.Hash == hash && slot.Length == key.size() &&
          std::memcmp(KeyOf(slot), key.data(), key.size()) == 0)
        return slot.Record;
    }
  }
  // Adds a key not in the table.
  void Add(std::string_view key, std::uint64_t hash, TDataRecord* record) {
    if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
    TSlot slot;
    slot.Hash = hash;
    slot.Record = record;
    slot.Length = std::uint32_t(key.size());
    if (key.size() <= sizeof slot.Inline) {
      if (!key.empty()) std::memcpy(slot.Inline, key.data(), key.size());
    } else {
      const std::size_t offset = bytes_.size();
      std::memcpy(slot.Inline, &offset, sizeof offset);
      bytes_.append(key);
    }
    Place(slot);
    ++count_;
  }
  // A key of up to 16 bytes (an integer, a date, a short text, two
  // integers) is hashed from two words, mixed as a 64-bit finalizer does;
  // a longer one by the library's hash of bytes.
  static std::uint64_t Hash(std::string_view key) {
    if (key.size() > 16) return std::hash<std::string_view>()(key);
    std::uint64_t words[2] = {0, 0};
    if (!key.empty()) std::memcpy(words, key.data(), key.size());
    std::uint64_t h = words[0] * 0x9E3779B97F4A7C15ull ^ words[1] * 0xC2B2AE3D27D4EB4Full ^
                      std::uint64_t(key.size());
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
  }

 private:
  struct alignas(32) TSlot {
    std::uint64_t Hash = 0;
    TDataRecord* Record = nullptr;  // nullptr: empty
    std::uint32_t Length = 0;
    char Inline[12] = {};
  };
  static_assert(sizeof(TSlot) == 32);
  const char* KeyOf(const TSlot& slot) const {
    if (slot.Length <= sizeof slot.Inline) return slot.Inline;
    std::size_t offset;
    std::memcpy(&offset, slot.Inline, sizeof offset);
    return bytes_.data() + offset;
  }
  void Place(const TSlot& slot) {
    std::size_t i = slot.Hash & mask_;
    while (slots_[i].Record) i = (i + 1) & mask_;
    slots_[i] = slot;
  }
  void Grow() {
    std::vector<TSlot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, TSlot{});
    mask_ = slots_.size() - 1;
    for (const TSlot& slot : old)
      if (slot.Record) Place(slot);
  }
  std::vector<TSlot> slots_;
  std::size_t mask_ = 0, count_ = 0;
  std::string bytes_;
};

// Bytes written one value after another, without the calls of a string's
// appends (a row's key bytes, at every primary row).
class TKeyBytes {
 public:
  void Clear() { size_ = 0; }
  // Room for `n` more bytes, counted in.
  char* Room(std::size_t n) {
    if (size_ + n > data_.size()) data_.resize(std::max(2 * data_.size(), size_ + n));
    char* at = data_.data() + size_;
    size_ += n;
    return at;
  }
  std::string_view View() const { return {data_.data(), size_}; }

 private:
  std::vector<char> data_ = std::vector<char>(64);
  std::size_t size_ = 0;
};

// A key's value read straight from the current primary row's field, as the
// bytes ExactKeyBytes gives for the value WriteGroupedKeyValue writes into a
// key record field of type `keyType`: an integer field, a date-time field, a
// text field, or the period of a date-time field. The row of a known group is
// found by these bytes without writing its key record first. Any other key
// (a prefix, a field the key record converts) is not Usable.
class TDirectKey {
 public:
  TDirectKey(const TKeyInfo& key, TRealDataset& primary, TDataType keyType) {
    TDbField& f = primary.GetFields(key.PrimaryGField->GetPrimaryIndex());
    if (key.PrefixLength > 0) return;
    periodicity_ = key.Periodicity;
    if (periodicity_ != prNone) {
      date_ = dynamic_cast<const TDateTimeDbField*>(&f);
      if (date_ && keyType == dtInteger) kind_ = kPeriod;
    } else if (keyType == dtInteger) {
      integer_ = dynamic_cast<const TIntegerDbField*>(&f);
      if (integer_) kind_ = kInteger;
    } else if (keyType == dtDateTime) {
      date_ = dynamic_cast<const TDateTimeDbField*>(&f);
      if (date_) kind_ = kDate;
    } else if (keyType == dtString) {
      text_ = dynamic_cast<const TStringDbField*>(&f);
      if (text_) kind_ = kText;
    }
  }
  bool Usable() const { return kind_ != kNone; }
  // An integer key or a period: its value is one integer.
  bool IsInteger() const { return kind_ == kInteger || kind_ == kPeriod; }

  // Appends the value's bytes to `out`; false when it has none (a NaN date).
  bool Append(TKeyBytes& out) {
    switch (kind_) {
      case kInteger:
      case kPeriod: {
        std::int32_t n = 0;
        if (!Integer(n)) break;
        char* at = out.Room(1 + sizeof n);
        at[0] = 'i';
        std::memcpy(at + 1, &n, sizeof n);
        return true;
      }
      case kDate: {
        if (date_->IsNull()) break;
        double d = date_->Shown();
        if (d != d) return false;
        if (d == 0) d = 0;
        char* at = out.Room(1 + sizeof d);
        at[0] = 'd';
        std::memcpy(at + 1, &d, sizeof d);
        return true;
      }
      case kText: {
        if (text_->IsNull()) break;
        const std::string& text = text_->Shown();
        const auto size = std::uint32_t(text.size());
        char* at = out.Room(1 + sizeof size + text.size());
        at[0] = 't';
        std::memcpy(at + 1, &size, sizeof size);
        std::memcpy(at + 1 + sizeof size, text.data(), text.size());
        return true;
      }
      case kNone: return false;
    }
    *out.Room(1) = 'n';
    return true;
  }

  // The value of an integer key or a period into `n`; false when null.
  bool Integer(std::int32_t& n) {
    if (kind_ == kInteger) {
      if (integer_->IsNull()) return false;
      n = integer_->Shown();
      return true;
    }
    if (date_->IsNull()) return false;
    n = Period(date_->Shown());
    return true;
  }

 private:
  enum TKind : std::uint8_t { kNone, kInteger, kPeriod, kDate, kText };
  // The period of `date`, from the last dates met: a date's period costs a
  // decoding of the date, and rows repeat the same days.
  std::int32_t Period(double date) {
    if (!(date > -1e8 && date < 1e8)) return DateToPeriod(date, periodicity_);
    TCached& c = cache_[std::size_t(std::int64_t(date)) & (cache_.size() - 1)];
    if (!c.Set || c.Date != date) c = {date, DateToPeriod(date, periodicity_), true};
    return c.Period;
  }
  struct TCached {
    double Date = 0;
    std::int32_t Period = 0;
    bool Set = false;
  };
  TKind kind_ = kNone;
  TPeriodicity periodicity_ = prNone;
  const TIntegerDbField* integer_ = nullptr;
  const TDateTimeDbField* date_ = nullptr;
  const TStringDbField* text_ = nullptr;
  std::array<TCached, 512> cache_{};
};

// The direct keys of every field of `keys` (engine key k in field k), or none
// when one of them is not Usable.
std::vector<TDirectKey> DirectKeys(TDataEngine& engine, TRealDataset& primary,
                                   const TDataRecord& keys) {
  std::vector<TDirectKey> direct;
  for (int k = 0; k < keys.Count(); ++k) {
    direct.emplace_back(engine.Key(k), primary, keys.Defs().GetFieldType(k));
    if (!direct.back().Usable()) return {};
  }
  return direct;
}

// The type a key's value takes in the table and the indexes.
TDataType GroupedKeyType(const TKeyInfo& key) {
  if (key.PrefixLength > 0) return dtString;
  if (key.Periodicity != prNone) return dtInteger;
  return key.MemGField()->DataType();
}

// Writes the current primary row's value of `key` into field `n` of `record`.
void WriteGroupedKeyValue(const TKeyInfo& key, TRealDataset& primary, TDataRecord& record, int n) {
  TDbField& f = primary.GetFields(key.PrimaryGField->GetPrimaryIndex());
  if (key.Periodicity != prNone && key.PrefixLength == 0 && !f.IsNull()) {
    // The period number, set at once (the field is an integer), in place
    // once the field holds a number.
    const std::int32_t period = DateToPeriod(f.GetAsDateTime(), key.Periodicity);
    if (record.HasValue(n)) record.SetValueAsInteger(n, period);
    else record.SetValue(n, TValue::Integer(period));
    return;
  }
  record.SetValue(n, TValue());
  if (f.IsNull()) return;
  if (key.PrefixLength > 0) {
    record.SetValueAsLongString(n, f.GetAsString().substr(0, key.PrefixLength));
  } else {
    f.CopyToRecord(record, n);
  }
}

bool IsGroupedKeyField(const TGField* g) { return g && g->KeyStatus != ksNone; }

void AddCrossTabColumns(TMemoryTable& table, const std::vector<TGField*>& collective,
                        TCrosstabMode mode) {
  const std::int64_t values = table.CrossTabIndex->Count();
  auto valueText = [&](std::int64_t i) {
    return table.CrossTabIndex->KeysAtPos(i)->GetValueAsString(0, table.Formats);
  };
  if (mode == crInterleaved) {
    for (std::int64_t v = 0; v < values; ++v)
      for (TGField* g : collective)
        table.AddTableField(g->Name + ":" + valueText(v), g->DataType(), g, std::int32_t(v));
    for (TGField* g : collective) table.AddTableField(g->Name, g->DataType(), g, -1);
    return;
  }
  for (TGField* g : collective) {
    for (std::int64_t v = 0; v < values; ++v)
      table.AddTableField(g->Name + ":" + valueText(v), g->DataType(), g, std::int32_t(v));
    table.AddTableField(g->Name, g->DataType(), g, -1);
  }
}

void AddCrossTabLayout(TMemoryTable& table, TDataEngine& engine) {
  for (int k = 0; k + 1 < engine.KeyCount; ++k) {
    const TKeyInfo& key = engine.Key(k);
    if (key.SystemGFields.empty())
      table.AddTableField(key.PrimaryGField->Name, GroupedKeyType(key), key.PrimaryGField, -1);
    for (TGField* s : key.SystemGFields)
      table.AddTableField(s->Name, s == key.MemGField() ? GroupedKeyType(key) : s->DataType(), s,
                          -1);
  }
  std::vector<TGField*> collective;
  for (TGField* g : engine.FinalGFields) {
    if (IsGroupedKeyField(g)) continue;
    if (g->Summarized) collective.push_back(g);
    else table.AddTableField(g->Name, g->DataType(), g, -1);
  }
  AddCrossTabColumns(table, collective, engine.CrosstabMode());
}

}  // namespace

std::unique_ptr<TMemoryTable> CreateGroupedMemTable(TDataEngine& engine, TRealDataset& primary) {
  engine.DataAccessMode = daIndirect;
  for (int i = engine.FinalGFieldCount() - 1; i >= 0; --i)
    if (engine.GetFinalGFields(i)->DataType() == dtImage)
      engine.GetFinalGFields(i)->Unselect(false);
  for (int k = 0; k < engine.KeyCount; ++k) engine.Key(k).Validate();
  engine.CheckGFieldOrder();
  auto table = std::make_unique<TMemoryTable>(engine, primary);
  if (engine.CrosstabMode() != crNone) {
    table->ComputeCrossTabValues();
    AddCrossTabLayout(*table, engine);
  } else {
    for (TGField* g : engine.FinalGFields) {
      const TKeyInfo* key = g->KeyInfo();
      const bool keyValue = key && key->MemGField() == g;
      table->AddTableField(g->Name, keyValue ? GroupedKeyType(*key) : g->DataType(), g, -1);
    }
  }
  table->Open();
  table->SetFieldMetaFields(engine.Host.GlossaryText("_Total"));
  for (int i = 0; i < table->FieldDefs.Count(); ++i) {
    TGField* g = table->FieldGFields[std::size_t(i)];
    if (!g) continue;
    if (engine.CrosstabMode() == crPercent && g->Collective() && g->DataType() != dtFloat)
      RaiseError(Msg::CrossTabColumnTypeIncompatible, table->FieldDefs.GetFieldName(i));
    if (table->FieldColumns[std::size_t(i)] < 0) g->MemFieldIndex = i;
  }
  return table;
}

void TMemoryTable::SetFieldMetaFields(const std::string& totalTerm) {
  FieldMetaFields.clear();
  columnMetaFields_.clear();
  for (int i = 0; i < FieldDefs.Count(); ++i) {
    const TGField* g = FieldGFields[std::size_t(i)];
    const TEngineMetaField* own = g ? g->MetaField : nullptr;
    if (!own || !g->Collective()) {
      FieldMetaFields.push_back(own);
      continue;
    }
    const std::int32_t column = FieldColumns[std::size_t(i)];
    auto meta = std::make_unique<TTempMetaField>(*own);
    meta->SetDescription(
        own->Description() + " " +
        (column < 0 ? totalTerm : CrossTabIndex->KeysAtPos(column)->GetValueAsString(0, Formats)));
    meta->SetFormat(g->CollectiveFieldFormat());
    FieldMetaFields.push_back(meta.get());
    columnMetaFields_.push_back(std::move(meta));
  }
}

// --- Cross-tab values ---

void TMemoryTable::ComputeCrossTabKeyRecord() {
  const TKeyInfo& key = engine_.Key(engine_.KeyCount - 1);
  WriteGroupedKeyValue(key, primary_, *CrossTabKeyRecord, 0);
}

void TMemoryTable::ComputeCrossTabValues() {
  const TKeyInfo& key = engine_.Key(engine_.KeyCount - 1);
  crossTabDefs_.Clear();
  crossTabDefs_.AddFieldDef(key.MemGField()->Name, GroupedKeyType(key), 0);
  CrossTabIndex = std::make_unique<TDataIndex>(crossTabDefs_, true, true);
  CrossTabIndex->CaseSensitive = false;
  CrossTabIndex->AddTypedKeyDef(key.MemGField()->Name, GroupedKeyType(key), 1);
  CrossTabKeyRecord = std::make_unique<TDataRecord>(crossTabDefs_, false);
  const std::vector<std::string> keywords = SplitKeywords(engine_.KeywordFilter);
  // Integer values already met are passed over without a search of the
  // index; an integer key or a period is read from its field directly.
  std::vector<std::int32_t> met;
  std::int32_t lastMet = 0;
  TDirectKey direct(key, primary_, GroupedKeyType(key));
  // Without keywords to look for, the rows are read for the key's field alone.
  struct TWholeRowsAgain {
    TRealDataset& primary;
    ~TWholeRowsAgain() { primary.ReadAllFields(); }
  } wholeRowsAgain{primary_};
  // Without keywords, the rows are read for the fields the grouping reads
  // alone, and kept: the grouping then takes its rows from them instead of
  // reading them again from the connector.
  replayKeptRows_ = false;
  if (keywords.empty()) {
    primary_.LimitReadFields(GroupingPrimaryFields());
    primary_.KeepRows(kKeptRowsLimit);
  }
  std::int64_t rows = 0;
  primary_.First();
  for (; !primary_.GetEOF(); primary_.Next()) {
    ++rows;
    if (!keywords.empty() && !RowHoldsKeywords(primary_, keywords)) continue;
    std::int32_t n = 0;
    // Rows in the order of their keys repeat the last row's value.
    if (direct.IsInteger() && direct.Integer(n) &&
        ((!met.empty() && n == lastMet) || std::binary_search(met.begin(), met.end(), n))) {
      lastMet = n;
      continue;
    }
    ComputeCrossTabKeyRecord();
    const TValue& v = CrossTabKeyRecord->Value(0);
    const bool integer = !v.IsNull() && v.Type() == dtInteger;
    const auto at = integer ? std::lower_bound(met.begin(), met.end(), v.AsInteger()) : met.end();
    if (integer && at != met.end() && *at == v.AsInteger()) continue;
    if (!CrossTabIndex->FindKeys(*CrossTabKeyRecord)) CrossTabIndex->AddRecord(*CrossTabKeyRecord);
    if (integer) met.insert(at, v.AsInteger());
    if (integer) lastMet = v.AsInteger();
  }
  if (keywords.empty()) {
    keptRows_ = primary_.StopKeepingRows();
    replayKeptRows_ = keptRows_ > 0 && keptRows_ == rows;
    if (!replayKeptRows_) primary_.DropKeptRows();
  }
  primary_.ReadAllFields();
  primary_.First();
}

std::vector<int> TMemoryTable::GroupingPrimaryFields() const {
  std::vector<int> fields;
  auto add = [&](const TGField* g, bool key) {
    if (!g || (!key && g->Origin != orData)) return;
    if (const int i = g->GetPrimaryIndex(); i >= 0) fields.push_back(i);
  };
  for (int k = 0; k < engine_.KeyCount; ++k) {
    const TKeyInfo& key = engine_.Key(k);
    add(key.PrimaryGField, true);
    for (const TGField* s : key.SystemGFields) add(s, false);
  }
  for (const TGField* g : engine_.FinalGFields) add(g, false);
  std::sort(fields.begin(), fields.end());
  fields.erase(std::unique(fields.begin(), fields.end()), fields.end());
  return fields;
}

void TMemoryTable::ListIntegerColumns() {
  integerColumns_.clear();
  if (!IsCrossTab()) return;
  for (std::int64_t i = 0; i < CrossTabIndex->Count(); ++i) {
    const TValue& v = CrossTabIndex->KeysAtPos(i)->Value(0);
    const bool ascending = integerColumns_.empty() || v.AsInteger() > integerColumns_.back();
    if (v.IsNull() || v.Type() != dtInteger || !ascending) {
      integerColumns_.clear();
      return;
    }
    integerColumns_.push_back(v.AsInteger());
  }
}

std::int32_t TMemoryTable::CurrentColumn() {
  if (!IsCrossTab()) return -1;
  ComputeCrossTabKeyRecord();
  const TValue& v = CrossTabKeyRecord->Value(0);
  if (!integerColumns_.empty() && !v.IsNull() && v.Type() == dtInteger) {
    const auto at = std::lower_bound(integerColumns_.begin(), integerColumns_.end(), v.AsInteger());
    if (at != integerColumns_.end() && *at == v.AsInteger())
      return std::int32_t(at - integerColumns_.begin());
  }
  if (!CrossTabIndex->FindKeys(*CrossTabKeyRecord))
    RaiseError(Msg::InternalError, "TMemoryTable.CumulatePrimaryRecord");
  return std::int32_t(CrossTabIndex->Position);
}

// --- Analysis index and records of keys ---

void TMemoryTable::SetAnalysisIndex() {
  if (engine_.KeyCount == 0) RaiseError(Msg::InternalError, "TMemoryTable.SetAnalysisIndex");
  const int keys = engine_.KeyCount - (engine_.CrosstabMode() != crNone ? 1 : 0);
  TStringList names;
  for (int k = 0; k < keys; ++k) names.push_back(engine_.Key(k).MemGField()->Name);
  SetIndex(names, 1, false);
}

void TMemoryTable::WriteKeyRecord() {
  for (int k = 0; k < KeyRecord->Count(); ++k)
    WriteGroupedKeyValue(engine_.Key(k), primary_, *KeyRecord, k);
}

bool TMemoryTable::IsKeyField(int field) const {
  return IsGroupedKeyField(FieldGFields[std::size_t(field)]);
}

// A new record keyed on the key record, its first key replaced by
// `firstKeyValue` when `replaceFirst` (a period filling a gap).
void TMemoryTable::AppendKeyedRecord(std::int32_t firstKeyValue, bool replaceFirst, bool indexed) {
  TDataRecord& record = NewRecord(std::int64_t(rows_.size()));
  for (int i = 0; i < FieldDefs.Count(); ++i) {
    const TGField* g = FieldGFields[std::size_t(i)];
    if (g && (g->Summarized || (g->Origin == orCalc && g->CalcMode == caCount)) && !IsKeyField(i) &&
        FieldDefs.GetFieldType(i) != dtString)
      record.AllocField(i);
  }
  for (int k = 0; k < KeyRecord->Count(); ++k)
    record.SetValue(activeIndex_->KeyDefs().GetDataFieldNo(k), KeyRecord->Value(k));
  if (replaceFirst)
    record.SetValue(activeIndex_->KeyDefs().GetDataFieldNo(0), TValue::Integer(firstKeyValue));
  if (indexed) SetCurrentRecordID(activeIndex_->AddRecord(record));
}

void TMemoryTable::IndexRecordsFrom(std::size_t from) {
  if (from >= rows_.size()) return;
  // Appended unsorted, then sorted once (stable): the same order as one
  // sorted insertion after another, the keys being distinct.
  activeIndex_->SortedInsert = false;
  if (!IndexIntegerKeysInOrder(from)) {
    for (std::size_t i = from; i < rows_.size(); ++i) activeIndex_->AddRecord(*rows_[i].Record);
    activeIndex_->Sort();
  }
  activeIndex_->SortedInsert = true;
}

// Ascending integer keys, the index empty: the records are sorted on words
// that order as the values do (null first, then the integers in order, the
// record's place last, so equal keys keep their order as a stable sort
// leaves them) and added in that order. False, adding nothing, otherwise.
bool TMemoryTable::IndexIntegerKeysInOrder(std::size_t from) {
  const TQyFieldDefs& keys = activeIndex_->KeyDefs();
  const std::size_t count = std::size_t(keys.Count());
  if (activeIndex_->Count() != 0 || count == 0) return false;
  for (std::size_t k = 0; k < count; ++k)
    if (keys.GetFieldType(int(k)) != dtInteger || keys.GetFieldWay(int(k)) != 1) return false;
  const std::size_t n = rows_.size() - from, width = count + 1;
  std::vector<std::uint64_t> words(n * width);
  for (std::size_t i = 0; i < n; ++i) {
    const TDataRecord& r = *rows_[from + i].Record;
    for (std::size_t k = 0; k < count; ++k) {
      const TValue& v = r.Value(keys.GetDataFieldNo(int(k)));
      if (v.IsNull()) continue;  // 0: before every integer
      if (!(v == TValue::Integer(v.AsInteger()))) return false;
      words[i * width + k] = std::uint64_t(std::uint32_t(v.AsInteger()) ^ 0x80000000u) + 1;
    }
    words[i * width + count] = i;
  }
  std::vector<std::uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = std::uint32_t(i);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const std::uint64_t* x = &words[a * width];
    const std::uint64_t* y = &words[b * width];
    return std::lexicographical_compare(x, x + width, y, y + width);
  });
  for (std::uint32_t i : order) activeIndex_->AddRecord(*rows_[from + i].Record);
  return true;
}

bool TMemoryTable::FindOrCreateRecordOnKey() {
  if (!activeIndex_) RaiseError(Msg::BadFunctionCall, "TMemoryTable.FindOrCreateRecordOnKey");
  if (KeyExists()) {
    SetCurrentRecordID(activeIndex_->Position);
    return false;
  }
  if (!rows_.empty() && engine_.Key(0).Periodicity != prNone && KeyRecord->HasValue(0)) {
    const TDataRecord* last = activeIndex_->KeysAtPos(activeIndex_->Count() - 1);
    if (last->HasValue(0)) {
      const std::int64_t p = KeyRecord->GetValueAsInteger(0);
      for (std::int64_t q = std::int64_t(last->GetValueAsInteger(0)) + 1; q < p; ++q)
        AppendKeyedRecord(std::int32_t(q), true);
    }
  }
  AppendKeyedRecord(0, false);
  return true;
}

// --- Cumulation ---

namespace {

// Integer cells raise on an overflow instead of wrapping.
std::int32_t CheckedIntSum(std::int32_t a, std::int64_t b, const char* operation) {
  const std::int64_t s = std::int64_t(a) + b;
  if (s < std::numeric_limits<std::int32_t>::min() || s > std::numeric_limits<std::int32_t>::max())
    RaiseError(Msg::InternalError, operation);
  return std::int32_t(s);
}

void CumulateValue(TDataRecord& r, int i, const TGField& g, TDbField& f, int sign,
                   const TFormatSettings& fs) {
  const TDataType type = r.Defs().GetFieldType(i);
  if (type == dtMemo || type == dtImage) return;
  if (f.IsNull()) return;  // a missing value adds nothing, as in SQL
  if (!g.Summarized || type == dtString || type == dtBoolean) {
    f.CopyToRecord(r, i);
    return;
  }
  if (!r.HasValue(i)) r.AllocField(i);
  if (type == dtInteger) {
    const std::int64_t v = std::int64_t(f.GetAsInteger()) * sign;
    const std::int32_t cur = r.GetValueAsInteger(i);
    if (g.SummaryMode == smSum || g.SummaryMode == smAvg)
      r.SetValueAsInteger(i, CheckedIntSum(cur, v, "TMemoryTable.CumulatePrimaryRecord"));
    else if ((g.SummaryMode == smMin && v < cur) || (g.SummaryMode == smMax && v > cur))
      r.SetValueAsInteger(i, std::int32_t(v));
  } else if (type == dtFloat) {
    const long double v = f.GetAsFloat() * sign;
    const long double cur = r.GetValueAsFloat(i);
    // The cell holds a number by now: it is written in place.
    if (g.SummaryMode == smSum || g.SummaryMode == smAvg) r.SetValueAsFloat(i, cur + v, fs);
    else if ((g.SummaryMode == smMin && v < cur) || (g.SummaryMode == smMax && v > cur))
      r.SetValueAsFloat(i, v, fs);
  } else if (type == dtDateTime) {
    const TDateTime v = f.GetAsDateTime();
    const TDateTime cur = r.GetValueAsDateTime(i);
    if ((g.SummaryMode == smMin && v < cur) || (g.SummaryMode == smMax && v > cur))
      r.SetValueAsDateTime(i, v);
  }
}

bool IsMinMax(const TGField* g) {
  return g && g->Summarized && (g->SummaryMode == smMin || g->SummaryMode == smMax);
}

}  // namespace

void TMemoryTable::CumulatePrimaryRecord(bool subtract) {
  const std::int32_t column = CurrentColumn();
  TDataRecord* record = GetRecords(position_);
  if (!record) RaiseError(Msg::BadFunctionCall, "TMemoryTable.CumulatePrimaryRecord");
  IncCounter(record->RecNo, column);
  for (int i = 0; i < FieldDefs.Count(); ++i) {
    const TGField* g = FieldGFields[std::size_t(i)];
    if (!g || g->Origin != orData || IsKeyField(i) || g->GetPrimaryIndex() < 0) continue;
    const std::int32_t c = FieldColumns[std::size_t(i)];
    if (c != -1 && c != column) continue;
    CumulateValue(*record, i, *g, primary_.GetFields(g->GetPrimaryIndex()), subtract ? -1 : 1,
                  Formats);
  }
}

std::vector<TMemoryTable::TCumulated> TMemoryTable::CumulatedFields() const {
  std::vector<TCumulated> fields;
  for (int i = 0; i < FieldDefs.Count(); ++i) {
    const TGField* g = FieldGFields[std::size_t(i)];
    if (!g || g->Origin != orData || IsKeyField(i) || g->GetPrimaryIndex() < 0) continue;
    TCumulated c{i, g, g->GetPrimaryIndex(), FieldColumns[std::size_t(i)]};
    const TDbField& f = primary_.GetFields(c.PrimaryIndex);
    const TDataType type = FieldDefs.GetFieldType(i);
    const bool sum = g->Summarized && (g->SummaryMode == smSum || g->SummaryMode == smAvg);
    if (sum && type == dtFloat &&
        (dynamic_cast<const TFloatDbField*>(&f) || dynamic_cast<const TIntegerDbField*>(&f)))
      c.Direct = 1;
    else if (sum && type == dtInteger && dynamic_cast<const TIntegerDbField*>(&f)) c.Direct = 2;
    if (c.Direct) c.Source = &f;
    fields.push_back(c);
  }
  return fields;
}

void TMemoryTable::CumulateInto(TDataRecord& record, std::int32_t column,
                                const std::vector<TCumulated>& fields,
                                std::vector<std::int64_t>* counts) {
  if (counts && !IsCrossTab()) {
    // One counter a record, kept in one list for the time of the load.
    const std::size_t n = std::size_t(record.RecNo);
    if (n >= counts->size()) counts->resize(std::max(2 * counts->size(), n + 1), 0);
    ++(*counts)[n];
  } else if (std::vector<std::int64_t>& counters = rows_.at(std::size_t(record.RecNo)).Counters;
             IsCrossTab() && column >= 0 && std::size_t(column) < counters.size()) {
    // The row's column has its counter already: what IncCounter does.
    ++counters[std::size_t(column)];
  } else {
    IncCounter(record.RecNo, column);
  }
  for (const TCumulated& f : fields) {
    if (f.Column != -1 && f.Column != column) continue;
    if (f.Direct == 0) {
      CumulateValue(record, f.Field, *f.GField, primary_.GetFields(f.PrimaryIndex), 1, Formats);
      continue;
    }
    // What CumulateValue does for these sums, without its tests and
    // conversions: the value of the field, added where the cell lies.
    if (f.Source->IsNull()) continue;
    if (!record.HasValue(f.Field)) record.AllocField(f.Field);
    TValue& cell = record.MutableValue(f.Field);
    if (f.Direct == 2) {
      const std::int32_t v = static_cast<const TIntegerDbField*>(f.Source)->Shown();
      cell.AssignInteger(CheckedIntSum(cell.AsInteger(), v, "TMemoryTable.CumulatePrimaryRecord"));
    } else {
      const long double v = f.Source->DataType == dtFloat
                                ? static_cast<const TFloatDbField*>(f.Source)->Shown()
                                : static_cast<const TIntegerDbField*>(f.Source)->Shown();
      // A float cell's number read in place; any other kind as AsFloat reads it.
      long double sum = 0;
      if (!cell.FloatIn(sum)) sum = cell.AsFloat();
      cell.AssignFloat(sum + v);
    }
  }
}

// Seeds every Min and Max cell of the current record, whatever its column:
// a column first reached by a later row must not start from 0.
void TMemoryTable::InitializeRecordForMinMax() {
  if (TDataRecord* record = GetRecords(position_)) InitializeMinMax(*record);
}

void TMemoryTable::InitializeMinMax(TDataRecord& record) {
  TDataRecord* const r = &record;
  for (int i = 0; i < FieldDefs.Count(); ++i) {
    const TGField* g = FieldGFields[std::size_t(i)];
    if (!IsMinMax(g) || g->Origin != orData || IsKeyField(i)) continue;
    const bool min = g->SummaryMode == smMin;
    switch (FieldDefs.GetFieldType(i)) {
      case dtInteger: r->SetValue(i, TValue::Integer(min ? 2147483647 : -2147483647 - 1)); break;
      case dtFloat: r->SetValue(i, TValue::Float(min ? MaxFloat() : -MaxFloat())); break;
      case dtDateTime: r->SetValue(i, TValue::DateTime(min ? 1e10 : -1e10)); break;
      default: break;
    }
  }
}

// --- Counters ---

void TMemoryTable::IncCounter(std::int64_t id, std::int32_t column) {
  std::vector<std::int64_t>& counters = rows_.at(std::size_t(id)).Counters;
  const std::size_t slot = IsCrossTab() && column >= 0 ? std::size_t(column) : 0;
  if (IsCrossTab() && column < 0) return;
  if (counters.size() <= slot) counters.resize(slot + 1, 0);
  ++counters[slot];
}

std::int64_t TMemoryTable::CounterValue(std::int64_t id, std::int32_t column) const {
  const std::vector<std::int64_t>& counters = rows_.at(std::size_t(id)).Counters;
  if (!IsCrossTab() || column < 0) {
    if (!IsCrossTab()) return counters.empty() ? 0 : counters[0];
    std::int64_t sum = 0;
    for (std::int64_t n : counters) sum += n;
    return sum;
  }
  return std::size_t(column) < counters.size() ? counters[std::size_t(column)] : 0;
}

void TMemoryTable::ComputeCountAndAverage() {
  for (TRow& row : rows_) {
    TDataRecord& r = *row.Record;
    for (int i = 0; i < FieldDefs.Count(); ++i) {
      const TGField* g = FieldGFields[std::size_t(i)];
      if (!g) continue;
      const std::int64_t n = CounterValue(r.RecNo, FieldColumns[std::size_t(i)]);
      if (g->Origin == orCalc && g->CalcMode == caCount) {
        // Rows are counted on 64 bits; the field holds 32.
        r.SetValue(i, TValue::Integer(CheckedIntSum(0, n, "TMemoryTable.ComputeCountAndAverage")));
      } else if (g->Origin == orData && g->Summarized && g->SummaryMode == smAvg && r.HasValue(i)) {
        const TDataType type = FieldDefs.GetFieldType(i);
        if (type == dtInteger)
          r.SetValue(i, TValue::Integer(n ? std::int32_t(std::nearbyint(
                                                double(r.GetValueAsInteger(i)) / double(n)))
                                          : 0));
        else if (type == dtFloat)
          r.SetValue(i, TValue::Float(n ? r.GetValueAsFloat(i) / (long double)n : 0));
      }
    }
  }
}

void TMemoryTable::EmptyUnreachedSeeds() {
  for (TRow& row : rows_)
    for (int i = 0; i < FieldDefs.Count(); ++i)
      if (IsMinMax(FieldGFields[std::size_t(i)]) && !IsKeyField(i) &&
          CounterValue(row.Record->RecNo, FieldColumns[std::size_t(i)]) == 0)
        row.Record->SetValue(i, TValue());
}

void TMemoryTable::ComputeCrossTabPercent() {
  // The total column of each cross-tab GField.
  std::vector<int> totalOf(std::size_t(FieldDefs.Count()), -1);
  for (int i = 0; i < FieldDefs.Count(); ++i)
    for (int t = 0; t < FieldDefs.Count(); ++t)
      if (FieldColumns[std::size_t(i)] >= 0 && FieldColumns[std::size_t(t)] < 0 &&
          FieldGFields[std::size_t(t)] == FieldGFields[std::size_t(i)])
        totalOf[std::size_t(i)] = t;
  for (TRow& row : rows_) {
    TDataRecord& r = *row.Record;
    for (int i = 0; i < FieldDefs.Count(); ++i) {
      const int t = totalOf[std::size_t(i)];
      if (t < 0 || !r.HasValue(i) || !r.HasValue(t) || FieldDefs.GetFieldType(i) != dtFloat)
        continue;
      const long double total = r.GetValueAsFloat(t);
      if (total != 0) r.SetValue(i, TValue::Float(r.GetValueAsFloat(i) * 100 / total));
    }
  }
}

void TMemoryTable::ClearCounters() {
  for (TRow& row : rows_) std::vector<std::int64_t>().swap(row.Counters);
}

// --- Loading ---

void TMemoryTable::LoadSummarizedData() {
  SetAnalysisIndex();
  Status = lsLoading;
  const bool minMax = engine_.SummaryModeRequested(smMin) || engine_.SummaryModeRequested(smMax);
  bool counts = engine_.SummaryModeRequested(smAvg);
  for (TGField* g : engine_.FinalGFields)
    counts = counts || (g->Origin == orCalc && g->CalcMode == caCount);
  // The keyword filter keeps the primary rows the grouped records are made of.
  const std::vector<std::string> keywords = SplitKeywords(engine_.KeywordFilter);
  const std::vector<TCumulated> cumulated = CumulatedFields();
  ListIntegerColumns();
  // The record of each key already met, by the bytes of its values: the
  // next rows of a group are added without a search of the index.
  TGroupsByKeyBytes groups;
  std::string bytes;
  TKeyBytes directBytes;
  // The rows kept by the pass over the cross-tab values, when it kept them
  // all: the same values, in the same order, without the connector.
  const bool replay = replayKeptRows_ && primary_.KeptRows() == keptRows_;
  replayKeptRows_ = false;
  loadedFromKeptRows_ = replay;
  bool more = replay ? primary_.NextKeptRow() : (primary_.First(), !primary_.GetEOF());
  // A row's key bytes read from its fields (no key record written), when
  // every key allows it; the key record is written for new groups only.
  std::vector<TDirectKey> direct = DirectKeys(engine_, primary_, *KeyRecord);
  // The cross-tab column of a row from its integer key or period.
  std::optional<TDirectKey> column;
  if (IsCrossTab() && !integerColumns_.empty()) {
    column.emplace(engine_.Key(engine_.KeyCount - 1), primary_, crossTabDefs_.GetFieldType(0));
    if (!column->IsInteger()) column.reset();
  }
  // Without period gaps to fill, the new groups of exact keys (of types
  // whose bytes differ exactly when the index tells them apart) join the
  // analysis index at the end, in one sort, instead of one sorted insertion
  // each; a key without exact bytes puts them there first.
  bool deferred =
      engine_.Key(0).Periodicity == prNone && rows_.empty() && activeIndex_->Count() == 0;
  for (int k = 0; k < KeyRecord->Count(); ++k) {
    const TDataType type = KeyRecord->Defs().GetFieldType(k);
    deferred = deferred &&
               (type == dtInteger || type == dtString || type == dtDateTime || type == dtBoolean);
  }
  // The fields each integer cross-tab column adds into: its own and the totals.
  std::vector<std::vector<TCumulated>> cumulatedOfColumn(column ? integerColumns_.size() : 0);
  for (std::size_t c = 0; c < cumulatedOfColumn.size(); ++c)
    for (const TCumulated& f : cumulated)
      if (f.Column == -1 || f.Column == std::int32_t(c)) cumulatedOfColumn[c].push_back(f);
  // The last row's group, by its key bytes read from the fields, while the
  // rows of a group mostly come one after another.
  TKeyBytes lastBytes;
  TDataRecord* lastRecord = nullptr;
  bool useLast = true;
  std::int64_t lastHits = 0, lastMisses = 0;
  // The last row's integer cross-tab column.
  std::int32_t lastColumn = -1;
  TDataRecord* record = nullptr;
  bool lastFound = false, keyRecordWritten = false;
  // Without cross-tab, the rows of each record, by its identifier.
  std::vector<std::int64_t> rowCounts;
  std::int64_t row = 0;
  for (; more; more = replay ? primary_.NextKeptRow() : (primary_.Next(), !primary_.GetEOF())) {
    engine_.StepProgress(row++);
    if (!keywords.empty() && !RowHoldsKeywords(primary_, keywords)) continue;
    record = nullptr;
    bool directExact = !direct.empty();
    if (directExact) {
      directBytes.Clear();
      for (TDirectKey& key : direct) directExact = directExact && key.Append(directBytes);
      if (directExact) {
        // The rows of a group often come one after another: the last row's
        // key is compared first.
        const std::string_view key = directBytes.View();
        if (lastRecord && key == lastBytes.View()) {
          record = lastRecord;
          ++lastHits;
        } else {
          record = groups.Find(key, TGroupsByKeyBytes::Hash(key));
          // Rows in no order of their keys: the comparison is left out.
          if (lastRecord && ++lastMisses == 4096 && lastHits < lastMisses) {
            useLast = false;
            lastRecord = nullptr;
          }
        }
      }
    }
    keyRecordWritten = record == nullptr;
    if (!record) {
      WriteKeyRecord();
      const bool exact = ExactKeyBytes(*KeyRecord, bytes, true);
      // The bytes read from the fields are those of the key record: were
      // they not, the rest of the rows would go the written way.
      if (directExact && !(exact && bytes == directBytes.View())) direct.clear();
      const std::uint64_t hash = exact ? TGroupsByKeyBytes::Hash(bytes) : 0;
      TDataRecord* const known = exact ? groups.Find(bytes, hash) : nullptr;
      record = known;
      lastFound = record != nullptr;
      if (!record && deferred && !exact) {
        IndexRecordsFrom(0);
        deferred = false;
      }
      if (!record && deferred) {
        AppendKeyedRecord(0, false, false);
        record = rows_.back().Record.get();
        if (minMax) InitializeMinMax(*record);
      } else if (!record) {
        if (FindOrCreateRecordOnKey() && minMax) InitializeRecordForMinMax();
        record = GetRecords(position_);
        if (!record) RaiseError(Msg::BadFunctionCall, "TMemoryTable.CumulatePrimaryRecord");
      }
      if (exact && !known) groups.Add(bytes, hash, record);
    } else {
      lastFound = true;
    }
    if (useLast && directExact && !direct.empty() && record != lastRecord) {
      std::swap(lastBytes, directBytes);
      lastRecord = record;
    }
    std::int32_t integer = 0, at = -1;
    if (column && column->Integer(integer)) {
      if (lastColumn >= 0 && integer == integerColumns_[std::size_t(lastColumn)]) {
        at = lastColumn;
      } else {
        const auto it = std::lower_bound(integerColumns_.begin(), integerColumns_.end(), integer);
        if (it != integerColumns_.end() && *it == integer)
          at = lastColumn = std::int32_t(it - integerColumns_.begin());
      }
    }
    if (at >= 0) CumulateInto(*record, at, cumulatedOfColumn[std::size_t(at)], &rowCounts);
    else CumulateInto(*record, CurrentColumn(), cumulated, &rowCounts);
  }
  // The counts of the load join the records' counters.
  for (std::size_t i = 0; i < rowCounts.size() && i < rows_.size(); ++i) {
    if (rowCounts[i] == 0) continue;
    std::vector<std::int64_t>& counters = rows_[i].Counters;
    if (counters.empty()) counters.push_back(rowCounts[i]);
    else counters[0] += rowCounts[i];
  }
  if (deferred) IndexRecordsFrom(0);
  // The table stays on the last row's record, as a search would leave it,
  // and the key record holds that row's key.
  if (record && !keyRecordWritten)
    for (int k = 0; k < KeyRecord->Count(); ++k)
      KeyRecord->SetValue(k, record->Value(activeIndex_->KeyDefs().GetDataFieldNo(k)));
  if (record && (lastFound || deferred) && KeyExists()) SetCurrentRecordID(activeIndex_->Position);
  integerColumns_.clear();
  if (counts) ComputeCountAndAverage();
  EmptyUnreachedSeeds();
  ClearCounters();
  Status = lsLoaded;
  primary_.DropKeptRows();
  primary_.First();
}

}  // namespace qy
