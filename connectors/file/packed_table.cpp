#include "connectors/file/packed_table.h"

#include <algorithm>
#include <cstring>

#include "lib/messages.h"

namespace qy {

namespace {

// Rows go into shared blocks of this size; a longer row has a block of its own.
constexpr std::size_t kPackedBlockSize = std::size_t(1) << 20;
constexpr std::size_t kPackedOwnBlockFrom = kPackedBlockSize / 8;
constexpr int kPackedOffsetBits = 24;
// The bytes of an extended float that hold its value (the rest is padding).
constexpr std::size_t kPackedFloatBytes = 10;
constexpr std::uint8_t kPackedNil = 0x80;

bool PackedIsText(TDataType t) { return t == dtString || t == dtMemo || t == dtImage; }

std::size_t PackedPayloadSize(TDataType t) {
  switch (t) {
    case dtInteger: return 4;
    case dtFloat: return kPackedFloatBytes;
    case dtDateTime: return 8;
    case dtBoolean: return 1;
    default: return 0;
  }
}

// Reads one value at `p` and leaves `p` after it.
TPackedValue ReadPacked(const char*& p) {
  TPackedValue v;
  const auto kind = static_cast<std::uint8_t>(*p++);
  v.Type = static_cast<TDataType>(kind & 0x7F);
  v.Nil = (kind & kPackedNil) != 0;
  if (v.Nil) return v;
  switch (v.Type) {
    case dtInteger: std::memcpy(&v.Integer, p, 4); break;
    case dtFloat: std::memcpy(&v.Float, p, kPackedFloatBytes); break;
    case dtDateTime: std::memcpy(&v.Date, p, 8); break;
    case dtBoolean: v.Boolean = *p != 0; break;
    default:
      if (PackedIsText(v.Type)) {
        std::size_t n = 0;
        int shift = 0;
        std::uint8_t b;
        do {
          b = static_cast<std::uint8_t>(*p++);
          n |= std::size_t(b & 0x7F) << shift;
          shift += 7;
        } while (b & 0x80);
        v.Text = std::string_view(p, n);
        p += n;
        return v;
      }
      break;
  }
  p += PackedPayloadSize(v.Type);
  return v;
}

void WritePacked(const TValue& value, std::string& out) {
  const TDataType t = value.Type();
  if (value.IsNull() || t == dtUnknown) {
    out += static_cast<char>(std::uint8_t(t) | kPackedNil);
    return;
  }
  out += static_cast<char>(t);
  switch (t) {
    case dtInteger: {
      const std::int32_t x = value.AsInteger();
      out.append(reinterpret_cast<const char*>(&x), 4);
      break;
    }
    case dtFloat: {
      const long double x = value.AsFloat();
      out.append(reinterpret_cast<const char*>(&x), kPackedFloatBytes);
      break;
    }
    case dtDateTime: {
      const double x = value.AsDateTime();
      out.append(reinterpret_cast<const char*>(&x), 8);
      break;
    }
    case dtBoolean: out += value.AsBoolean() ? '\1' : '\0'; break;
    default: {
      const std::string& text = *value.TextPtr();
      std::size_t n = text.size();
      do {
        const auto b = std::uint8_t(n & 0x7F);
        n >>= 7;
        out += static_cast<char>(n ? b | 0x80 : b);
      } while (n);
      out += text;
      break;
    }
  }
}

int PackedThree(long double x, long double y) { return x < y ? -1 : (x > y ? 1 : 0); }

long double PackedAsFloat(const TPackedValue& v) {
  switch (v.Type) {
    case dtInteger: return v.Integer;
    case dtFloat: return v.Float;
    case dtDateTime: return v.Date;
    case dtBoolean: return v.Boolean ? 1 : 0;
    default: return 0;
  }
}

}  // namespace

TPackedValue TPackedValue::Of(const TValue& value) {
  TPackedValue v;
  v.Type = value.Type();
  v.Nil = value.IsNull() || v.Type == dtUnknown;
  if (v.Nil) return v;
  switch (v.Type) {
    case dtInteger: v.Integer = value.AsInteger(); break;
    case dtFloat: v.Float = value.AsFloat(); break;
    case dtDateTime: v.Date = value.AsDateTime(); break;
    case dtBoolean: v.Boolean = value.AsBoolean(); break;
    default: v.Text = *value.TextPtr(); break;
  }
  return v;
}

TValue TPackedValue::ToValue() const {
  if (Nil) return Type == dtUnknown ? TValue() : TValue::Null(Type);
  switch (Type) {
    case dtInteger: return TValue::Integer(Integer);
    case dtFloat: return TValue::Float(Float);
    case dtDateTime: return TValue::DateTime(Date);
    case dtBoolean: return TValue::Boolean(Boolean);
    default: return TValue::Text(std::string(Text), Type);
  }
}

int ComparePacked(const TPackedValue& a, const TPackedValue& b) {
  if (a.Nil || b.Nil) return a.Nil == b.Nil ? 0 : (a.Nil ? -1 : 1);
  const bool ta = PackedIsText(a.Type), tb = PackedIsText(b.Type);
  if (ta && tb) return CompareTexts(a.Text, b.Text, true);
  if (!ta && !tb) {
    if (a.Type == b.Type && a.Type == dtInteger) return a.Integer < b.Integer ? -1 : (a.Integer > b.Integer ? 1 : 0);
    if (a.Type == b.Type && a.Type == dtDateTime) return a.Date < b.Date ? -1 : (a.Date > b.Date ? 1 : 0);
    return PackedThree(PackedAsFloat(a), PackedAsFloat(b));
  }
  return Compare(a.ToValue(), b.ToValue(), true);
}

// ----------------------------------------------------------------- table

TPackedTable::~TPackedTable() {
  Close();
  ClearIndexes();
  Record = nullptr;
}

const char* TPackedTable::RowBytes(TPlace place) const {
  return blocks_[std::size_t(place >> kPackedOffsetBits)].get() + (place & ((TPlace(1) << kPackedOffsetBits) - 1));
}

std::size_t TPackedTable::RowSize(const char* row) const {
  const char* p = row;
  for (int i = 0; i < FieldDefs.Count(); ++i) ReadPacked(p);
  return std::size_t(p - row);
}

TPackedTable::TPlace TPackedTable::Allocate(std::size_t size) {
  if (size >= kPackedOwnBlockFrom) {
    blocks_.emplace_back(new char[size]);
    return TPlace(blocks_.size() - 1) << kPackedOffsetBits;
  }
  if (lastSize_ == 0 || lastUsed_ + size > lastSize_) {
    blocks_.emplace_back(new char[kPackedBlockSize]);
    current_ = blocks_.size() - 1;
    lastSize_ = kPackedBlockSize;
    lastUsed_ = 0;
  }
  const TPlace place = (TPlace(current_) << kPackedOffsetBits) | lastUsed_;
  lastUsed_ += size;
  return place;
}

void TPackedTable::Encode(const TDataRecord& record, std::string& out) const {
  out.clear();
  for (int i = 0; i < record.Count(); ++i) WritePacked(record.Value(i), out);
}

void TPackedTable::Decode(const char* row, TDataRecord& record) const {
  const char* p = row;
  for (int i = 0; i < record.Count(); ++i) {
    const TPackedValue v = ReadPacked(p);
    TValue& dest = record.MutableValue(i);
    if (!v.Nil && PackedIsText(v.Type)) dest.AssignText(v.Text, v.Type);
    else dest = v.ToValue();
  }
}

void TPackedTable::Store() {
  Encode(*Record, scratch_);
  TPlace& place = rows_[std::size_t(Position)];
  if (RowSize(RowBytes(place)) == scratch_.size()) {
    std::memcpy(const_cast<char*>(RowBytes(place)), scratch_.data(), scratch_.size());
    return;
  }
  // The former bytes stay unused in their block.
  const TPlace moved = Allocate(scratch_.size());
  std::memcpy(const_cast<char*>(RowBytes(moved)), scratch_.data(), scratch_.size());
  place = moved;
}

void TPackedTable::KeepWrites() {
  if (RecordWritten && State == 1 && Record && Record == OwnRecord.get() && Position >= 0 && Position < RowCount())
    Store();
  RecordWritten = false;
}

TPackedValue TPackedTable::FieldValue(std::int64_t row, int field) const {
  const char* p = RowBytes(rows_.at(std::size_t(row)));
  for (int i = 0; i < field; ++i) ReadPacked(p);
  return ReadPacked(p);
}

void TPackedTable::Rewind() {
  KeepWrites();
  Position = -1;
  TGenericTable::Rewind();
}

void TPackedTable::GotoPosition(std::int64_t id) {
  KeepWrites();
  Position = id;
  if (id < 0 || id >= RowCount()) {
    State = 3;
    return;
  }
  TDataRecord& record = OwnBuffer();
  Decode(RowBytes(rows_[std::size_t(id)]), record);
  record.RecNo = std::int32_t(id);
  State = 1;
}

std::int64_t TPackedTable::RecordCount() { return CurrentIndex() ? CurrentIndex()->ItemCount() : RowCount(); }

void TPackedTable::Append() {
  KeepWrites();
  TGenericTable::Append();
  if (State == 0) State = 3;
  TDataRecord& record = OwnBuffer();
  for (int i = 0; i < record.Count(); ++i) record.MutableValue(i) = TValue();
  record.AllocFields();
  Encode(record, scratch_);
  const TPlace place = Allocate(scratch_.size());
  std::memcpy(const_cast<char*>(RowBytes(place)), scratch_.data(), scratch_.size());
  rows_.push_back(place);
  Position = RowCount() - 1;
  record.RecNo = std::int32_t(Position);
  State = 1;
}

void TPackedTable::Post() {
  if (State == 1 && Record && Record == OwnRecord.get() && Position >= 0 && Position < RowCount()) Store();
  RecordWritten = false;
  TGenericTable::Post();
}

void TPackedTable::DeleteRecord() {
  if (State != 1 || Position < 0 || Position >= RowCount()) return;
  const std::int64_t rank = GetRecordID();
  rows_.erase(rows_.begin() + Position);
  RecordWritten = false;
  Record = nullptr;
  // Every index is rebuilt at once: the rows after the removed one moved, so
  // no index may keep their former positions.
  TGenericTable::DeleteRecord();
  RefreshIndexes();
  if (rank >= 0 && rank < RecordCount()) GotoRecordID(rank);
  else State = 3;
}

void TPackedTable::Empty() {
  Record = nullptr;
  RecordWritten = false;
  rows_.clear();
  rows_.shrink_to_fit();
  blocks_.clear();
  lastUsed_ = lastSize_ = 0;
  ClearIndexes();
  TGenericTable::Empty();
  Position = -1;
  if (State != 0) State = 3;
}

std::unique_ptr<TCustomIndex> TPackedTable::CreateIndex(const std::string& key) {
  // A first index stays in order while rows are appended.
  auto index = std::make_unique<TMemIndex>(*this, Indexes.empty());
  index->SetUp(key);
  return index;
}

void TPackedTable::SortRows(const std::string& key) {
  KeepWrites();
  const std::vector<TKeyPart> parts = ParseKeyExpression(FieldDefs, key);
  if (parts.empty()) return;
  const auto valueOf = [&](TPlace place, int field) {
    const char* p = RowBytes(place);
    for (int i = 0; i < field; ++i) ReadPacked(p);
    return ReadPacked(p);
  };
  std::stable_sort(rows_.begin(), rows_.end(), [&](TPlace a, TPlace b) {
    for (const TKeyPart& part : parts) {
      const int c = ComparePacked(valueOf(a, part.FieldNo), valueOf(b, part.FieldNo)) * part.Way;
      if (c != 0) return c < 0;
    }
    return false;
  });
  InvalidateIndexes();
  Position = -1;
  State = State == 0 ? 0 : 3;
}

}  // namespace qy
