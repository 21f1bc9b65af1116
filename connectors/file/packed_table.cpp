#include "connectors/file/packed_table.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>

#include "connectors/framework/data_reader.h"
#include "connectors/framework/line_lists.h"
#include "lib/messages.h"

namespace qy {

namespace {

// Rows go into shared blocks of this size; a longer row has a block of its own.
constexpr std::size_t kPackedBlockSize = std::size_t(1) << 20;
constexpr std::size_t kPackedOwnBlockFrom = kPackedBlockSize / 8;
constexpr int kPackedOffsetBits = 24;
// The bytes of an extended float that hold its value (the rest is padding).
constexpr std::size_t kPackedFloatBytes = TPackedTable::kFloatBytes;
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

// A text's length: seven bits a byte, low bits first, the high bit set on
// every byte but the last.
std::size_t ReadPackedLength(const char*& p) {
  std::size_t n = 0;
  int shift = 0;
  std::uint8_t b;
  do {
    b = static_cast<std::uint8_t>(*p++);
    n |= std::size_t(b & 0x7F) << shift;
    shift += 7;
  } while (b & 0x80);
  return n;
}

// Reads one value of a field of type `fieldType` at `p` and leaves `p`
// after it. A value of a number, date or boolean field always takes the
// same bytes, nil or not, so that such a field is found at a fixed place.
TPackedValue ReadPacked(const char*& p, TDataType fieldType) {
  TPackedValue v;
  const auto kind = static_cast<std::uint8_t>(*p++);
  v.Type = static_cast<TDataType>(kind & 0x7F);
  v.Nil = (kind & kPackedNil) != 0;
  if (PackedIsText(fieldType)) {
    if (v.Nil) return v;
    const std::size_t n = ReadPackedLength(p);
    v.Text = std::string_view(p, n);
    p += n;
    return v;
  }
  if (!v.Nil) switch (v.Type) {
      case dtInteger: std::memcpy(&v.Integer, p, 4); break;
      case dtFloat: std::memcpy(&v.Float, p, kPackedFloatBytes); break;
      case dtDateTime: std::memcpy(&v.Date, p, 8); break;
      case dtBoolean: v.Boolean = *p != 0; break;
      default: break;
    }
  p += PackedPayloadSize(fieldType);
  return v;
}

// A present value: the kind byte with a number's payload in one append
// (every value of every row passes here).
template <typename Out>
void WritePackedNumber(TDataType kind, const void* payload, std::size_t size, Out& out) {
  char head[1 + 16];
  head[0] = static_cast<char>(kind);
  std::memcpy(head + 1, payload, size);
  out.append(head, 1 + size);
}

// A present text: the kind byte, the length in 7-bit groups, the bytes.
template <typename Out>
void WritePackedText(std::string_view text, TDataType kind, Out& out) {
  char head[1 + 10];
  std::size_t n = 0;
  head[n++] = static_cast<char>(kind);
  std::size_t length = text.size();
  do {
    const auto b = std::uint8_t(length & 0x7F);
    length >>= 7;
    head[n++] = static_cast<char>(length ? b | 0x80 : b);
  } while (length);
  out.append(head, n);
  out.append(text.data(), text.size());
}

// A value of the field's own type, or null.
template <typename Out>
void WritePackedOwn(const TValue& value, TDataType fieldType, Out& out) {
  const TDataType t = value.Type();
  if (value.IsNull() || t == dtUnknown) {
    char head[1 + 16];
    std::size_t n = 0;
    head[n++] = static_cast<char>(std::uint8_t(t) | kPackedNil);
    if (!PackedIsText(fieldType)) {
      std::memset(head + n, 0, PackedPayloadSize(fieldType));
      n += PackedPayloadSize(fieldType);
    }
    out.append(head, n);
    return;
  }
  switch (t) {
    case dtInteger: {
      const std::int32_t x = value.AsInteger();
      WritePackedNumber(t, &x, 4, out);
      break;
    }
    case dtFloat: {
      const long double x = value.AsFloat();
      WritePackedNumber(t, &x, kPackedFloatBytes, out);
      break;
    }
    case dtDateTime: {
      const double x = value.AsDateTime();
      WritePackedNumber(t, &x, 8, out);
      break;
    }
    case dtBoolean: {
      const char x = value.AsBoolean() ? '\1' : '\0';
      WritePackedNumber(t, &x, 1, out);
      break;
    }
    default: WritePackedText(*value.TextPtr(), t, out); break;
  }
}

template <typename Out>
void WritePacked(const TValue& stored, TDataType fieldType, Out& out) {
  // Stored as a value of the field's own type (what a record holds).
  if (!stored.IsNull() && stored.Type() != fieldType)
    WritePackedOwn(stored.CastTo(fieldType), fieldType, out);
  else WritePackedOwn(stored, fieldType, out);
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

// Two values of a number or date field, each at its fixed place: nil first.
int CompareFixed(const char* a, const char* b, TDataType type) {
  const bool nilA = (static_cast<std::uint8_t>(*a) & kPackedNil) != 0;
  const bool nilB = (static_cast<std::uint8_t>(*b) & kPackedNil) != 0;
  if (nilA || nilB) return nilA == nilB ? 0 : (nilA ? -1 : 1);
  ++a;
  ++b;
  switch (type) {
    case dtInteger: {
      std::int32_t x, y;
      std::memcpy(&x, a, 4);
      std::memcpy(&y, b, 4);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    case dtDateTime: {
      double x, y;
      std::memcpy(&x, a, 8);
      std::memcpy(&y, b, 8);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    default: {
      long double x = 0, y = 0;
      std::memcpy(&x, a, kPackedFloatBytes);
      std::memcpy(&y, b, kPackedFloatBytes);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
  }
}

// Words that order as a value of a number or date field at its fixed place
// compares (nil first; zero without sign); false for NaN.
bool OrderWords(const char* at, TDataType type, std::uint64_t* words, int& count) {
  const bool nil = (static_cast<std::uint8_t>(*at) & kPackedNil) != 0;
  ++at;
  switch (type) {
    case dtInteger: {
      std::int32_t x = 0;
      if (!nil) std::memcpy(&x, at, 4);
      words[count++] = nil ? 0 : std::uint64_t(std::int64_t(x) + 0x80000000ll) + 1;
      return true;
    }
    case dtDateTime: {
      double d = 0;
      if (!nil) std::memcpy(&d, at, 8);
      if (d != d) return false;
      if (d == 0) d = 0;
      std::uint64_t bits;
      std::memcpy(&bits, &d, 8);
      words[count++] = nil ? 0 : (bits >> 63 ? ~bits : bits | (std::uint64_t(1) << 63));
      return true;
    }
    default: {
      long double x = 0;
      if (!nil) std::memcpy(&x, at, kPackedFloatBytes);
      if (x != x) return false;
      if (x == 0) x = 0;
      std::uint64_t mantissa;
      std::uint16_t high;
      std::memcpy(&mantissa, &x, 8);
      std::memcpy(&high, reinterpret_cast<const char*>(&x) + 8, 2);
      const bool negative = (high & 0x8000) != 0;
      words[count++] =
          nil ? 0
              : std::uint64_t(negative ? std::uint16_t(~high) : std::uint16_t(high | 0x8000)) + 1;
      words[count++] = nil ? 0 : (negative ? ~mantissa : mantissa);
      return true;
    }
  }
}

// A radix pass's counts of each byte turned into where each byte's entries start.
void ToStarts(std::array<std::uint32_t, 256>& counts) {
  std::uint32_t start = 0;
  for (std::uint32_t& n : counts) {
    const std::uint32_t here = n;
    n = start;
    start += here;
  }
}

// Sorts the places by words of their keys, then by their present order
// (which keeps rows of equal keys in that order).
template <std::size_t W>
bool SortPlacesByWords(std::vector<std::uint64_t>& places,
                       const std::function<bool(std::uint64_t, std::uint64_t*)>& fill) {
  struct TEntry {
    std::uint64_t Words[W];
    std::uint32_t Row;
  };
  std::vector<TEntry> entries(places.size());
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (!fill(places[i], entries[i].Words)) return false;
    entries[i].Row = std::uint32_t(i);
  }
  // A stable radix sort from the last word's lowest byte up: entries of
  // equal words keep their present order, as the comparison on Row gives.
  // One count of every byte place first; a place where all entries have
  // the same byte moves nothing and is left out.
  constexpr std::size_t kBytes = W * 8;
  std::vector<std::array<std::uint32_t, 256>> counts(kBytes);
  for (auto& c : counts) c.fill(0);
  for (const TEntry& e : entries)
    for (std::size_t w = 0; w < W; ++w)
      for (std::size_t b = 0; b < 8; ++b) ++counts[w * 8 + b][(e.Words[w] >> (b * 8)) & 0xff];
  const auto constant = [&](const std::array<std::uint32_t, 256>& c) {
    return std::find(c.begin(), c.end(), std::uint32_t(entries.size())) != c.end();
  };
  // The byte places that differ, lowest first: up to eight of them make one
  // word that orders as all the words do, sorted in smaller entries.
  std::vector<std::size_t> varying;
  for (std::size_t pass = 0; pass < kBytes; ++pass) {
    const std::size_t at = (W - 1 - pass / 8) * 8 + pass % 8;
    if (!constant(counts[at])) varying.push_back(at);
  }
  if (varying.size() <= 8) {
    struct TShort {
      std::uint64_t Key;
      std::uint32_t Row;
    };
    std::vector<TShort> shorts(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      std::uint64_t key = 0;
      for (std::size_t j = 0; j < varying.size(); ++j)
        key |= ((entries[i].Words[varying[j] / 8] >> (varying[j] % 8 * 8)) & 0xff) << (j * 8);
      shorts[i] = {key, entries[i].Row};
    }
    std::vector<TEntry>().swap(entries);
    std::vector<TShort> other(shorts.size());
    for (std::size_t j = 0; j < varying.size(); ++j) {
      auto& c = counts[varying[j]];
      ToStarts(c);
      const unsigned shift = unsigned(j * 8);
      for (const TShort& e : shorts) other[c[(e.Key >> shift) & 0xff]++] = e;
      shorts.swap(other);
    }
    std::vector<TShort>().swap(other);
    std::vector<std::uint64_t> sorted(places.size());
    for (std::size_t i = 0; i < shorts.size(); ++i) sorted[i] = places[shorts[i].Row];
    places.swap(sorted);
    return true;
  }
  std::vector<TEntry> other(entries.size());
  for (std::size_t pass = 0; pass < kBytes; ++pass) {
    // From the last word's lowest byte to the first word's highest.
    const std::size_t w = W - 1 - pass / 8, b = pass % 8;
    auto& c = counts[w * 8 + b];
    if (constant(c)) continue;
    ToStarts(c);
    const unsigned shift = unsigned(b * 8);
    for (const TEntry& e : entries) other[c[(e.Words[w] >> shift) & 0xff]++] = e;
    entries.swap(other);
  }
  std::vector<std::uint64_t> sorted(places.size());
  for (std::size_t i = 0; i < entries.size(); ++i) sorted[i] = places[entries[i].Row];
  places.swap(sorted);
  return true;
}

}  // namespace

bool TPackedTable::SortByWords(const std::vector<TSortPart>& parts) {
  // Keys of numbers and dates at fixed places only, on at most four words.
  int words = 0;
  for (const TSortPart& part : parts) {
    if (part.Place < 0) return false;
    words += part.Type == dtFloat ? 2 : 1;
  }
  if (words > 4 || rows_.size() >= std::size_t(UINT32_MAX)) return false;
  const auto fill = [&](std::uint64_t place, std::uint64_t* out) {
    const char* row = RowBytes(place);
    int count = 0;
    for (const TSortPart& part : parts) {
      const int first = count;
      if (!OrderWords(row + part.Place, part.Type, out, count)) return false;
      if (part.Way < 0)
        for (int w = first; w < count; ++w) out[w] = ~out[w];
    }
    return true;
  };
  switch (words) {
    case 1: return SortPlacesByWords<1>(rows_, fill);
    case 2: return SortPlacesByWords<2>(rows_, fill);
    case 3: return SortPlacesByWords<3>(rows_, fill);
    default: return SortPlacesByWords<4>(rows_, fill);
  }
}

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
    if (a.Type == b.Type && a.Type == dtInteger)
      return a.Integer < b.Integer ? -1 : (a.Integer > b.Integer ? 1 : 0);
    if (a.Type == b.Type && a.Type == dtDateTime)
      return a.Date < b.Date ? -1 : (a.Date > b.Date ? 1 : 0);
    return PackedThree(PackedAsFloat(a), PackedAsFloat(b));
  }
  return Compare(a.ToValue(), b.ToValue(), true);
}

// ----------------------------------------------------------------- table

// The chunk packed ahead: the worker that packs it, its table (rows added
// as a source adds a chunk's), and the first row of the chunk once packed.
struct TPackedTable::TAhead {
  std::unique_ptr<TPackedTable> Table;
  std::thread Worker;
  // The worker's phase: 0 not begun, 1 packing, 2 given up before it began
  // (the reader packs the chunk itself rather than wait for the worker to
  // be given a core). Each worker has its own.
  std::shared_ptr<std::atomic<int>> Phase;
  // Workers given up, joined later (they end as soon as they run).
  std::vector<std::thread> Left;
  void JoinLeft() {
    for (std::thread& t : Left) t.join();
    Left.clear();
  }
  std::int64_t Row = -1;    // the row whose chunk is packed (-1: none)
  std::int64_t First = -1;  // the chunk's first row, as PackChunk returned it
  bool Failed = false;      // PackChunk raised: the reader packs the chunk itself
};

TPackedTable::TPackedTable(TGenericReader& reader) : TGenericTable(reader) {}

TPackedTable::~TPackedTable() {
  DropAhead();
  if (ahead_) ahead_->JoinLeft();
  Close();
  ClearIndexes();
  SetRecord(nullptr);
}

const char* TPackedTable::RowBytes(TPlace place) const {
  return blocks_[std::size_t(place >> kPackedOffsetBits)].get() +
         (place & ((TPlace(1) << kPackedOffsetBits) - 1));
}

std::size_t TPackedTable::RowSize(const char* row) const {
  const char* p = row;
  for (int i = 0; i < FieldDefs.Count(); ++i) ReadPacked(p, FieldDefs.GetFieldType(i));
  return std::size_t(p - row);
}

void TPackedTable::PlaceFields() {
  // A field after texts only has no fixed place.
  fixedPlaces_.assign(std::size_t(FieldDefs.Count()), -1);
  int at = 0;
  for (int i = 0; i < FieldDefs.Count(); ++i) {
    fixedPlaces_[std::size_t(i)] = at;
    const TDataType t = FieldDefs.GetFieldType(i);
    if (PackedIsText(t)) {
      for (int j = i + 1; j < FieldDefs.Count(); ++j) fixedPlaces_[std::size_t(j)] = -1;
      break;
    }
    at += 1 + int(PackedPayloadSize(t));
  }
}

TPackedValue TPackedTable::ValueIn(const char* row, int field) const {
  const int fixed =
      std::size_t(field) < fixedPlaces_.size() ? fixedPlaces_[std::size_t(field)] : -1;
  const char* p = row;
  if (fixed >= 0) {
    p += fixed;
  } else {
    for (int i = 0; i < field; ++i) ReadPacked(p, FieldDefs.GetFieldType(i));
  }
  return ReadPacked(p, FieldDefs.GetFieldType(field));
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
  for (int i = 0; i < record.Count(); ++i)
    WritePacked(record.Value(i), record.Defs().GetFieldType(i), out);
}

void TPackedTable::Decode(const char* row, TDataRecord& record) const {
  // Every row read passes here: each value is set from its bytes at once.
  const char* p = row;
  const TQyFieldDefs& defs = record.Defs();
  for (int i = 0; i < record.Count(); ++i) {
    const TDataType fieldType = defs.GetFieldType(i);
    const auto kind = static_cast<std::uint8_t>(*p++);
    const auto type = static_cast<TDataType>(kind & 0x7F);
    TValue& dest = record.MutableValue(i);
    const bool text = PackedIsText(fieldType);
    if (kind & kPackedNil) {
      dest = type == dtUnknown ? TValue() : TValue::Null(type);
      if (!text) p += PackedPayloadSize(fieldType);
      continue;
    }
    if (text) {
      const std::size_t n = ReadPackedLength(p);
      if (PackedIsText(type)) dest.AssignText(std::string_view(p, n), type);
      else dest = TValue::Text(std::string(), type);
      p += n;
      continue;
    }
    switch (type) {
      case dtInteger: {
        std::int32_t x;
        std::memcpy(&x, p, 4);
        dest.AssignInteger(x);
        break;
      }
      case dtFloat: {
        long double x = 0;
        std::memcpy(&x, p, kPackedFloatBytes);
        dest.AssignFloat(x);
        break;
      }
      case dtDateTime: {
        double x;
        std::memcpy(&x, p, 8);
        dest.AssignDateTime(x);
        break;
      }
      case dtBoolean: dest.AssignBoolean(*p != 0); break;
      default: dest = TValue::Text(std::string(), type); break;
    }
    p += PackedPayloadSize(fieldType);
  }
}

void TPackedTable::Store() {
  Encode(*Record(), scratch_);
  TPlace& place = rows_[std::size_t(Position)];
  const std::size_t size = RowSize(RowBytes(place));
  if (size == scratch_.size()) {
    std::memcpy(const_cast<char*>(RowBytes(place)), scratch_.data(), scratch_.size());
    return;
  }
  // A row that ends the shared block (the row just appended, as a query
  // fills its result) grows or shrinks where it lies: its blank bytes are
  // not left unused behind it at every row.
  const std::size_t offset = std::size_t(place & ((TPlace(1) << kPackedOffsetBits) - 1));
  if (lastSize_ != 0 && std::size_t(place >> kPackedOffsetBits) == current_ &&
      offset + size == lastUsed_ && scratch_.size() < kPackedOwnBlockFrom &&
      offset + scratch_.size() <= lastSize_) {
    lastUsed_ = offset + scratch_.size();
    std::memcpy(const_cast<char*>(RowBytes(place)), scratch_.data(), scratch_.size());
    return;
  }
  // The former bytes stay unused in their block.
  const TPlace moved = Allocate(scratch_.size());
  std::memcpy(const_cast<char*>(RowBytes(moved)), scratch_.data(), scratch_.size());
  place = moved;
}

void TPackedTable::KeepWrites() {
  if (RecordWritten && State == 1 && IsOwnRecord() && Position >= 0 && Position < RowCount()) {
    // A row written keeps its values: every row is packed to hold them.
    PackAllRows();
    Store();
  }
  RecordWritten = false;
}

void TPackedTable::SetRowSource(std::unique_ptr<TPackedRowSource> source, bool firstChunk) {
  Settle();
  KeepWrites();
  DropAhead();
  if (!firstChunk) {
    rows_.clear();
    rows_.shrink_to_fit();
    blocks_.clear();
    lastUsed_ = lastSize_ = 0;
  }
  source_ = std::move(source);
  base_ = 0;
  PlaceFields();
  InvalidateIndexes();
  Position = -1;
  if (State != 0) State = 3;
  // A result is mostly read forward from its first row: the second chunk is
  // packed while the first is read.
  if (firstChunk) StartAhead();
}

void TPackedTable::SwapRows(TPackedTable& other) {
  rows_.swap(other.rows_);
  blocks_.swap(other.blocks_);
  std::swap(current_, other.current_);
  std::swap(lastUsed_, other.lastUsed_);
  std::swap(lastSize_, other.lastSize_);
}

void TPackedTable::StartAhead() {
  if (!source_ || !source_->PacksAhead()) return;
  const std::int64_t next = base_ + std::int64_t(rows_.size());
  if (rows_.empty() || next >= source_->RowCount()) return;
  DropAhead();
  if (!ahead_) {
    ahead_ = std::make_unique<TAhead>();
    ahead_->Table = std::make_unique<TPackedTable>(Reader);
    // Its rows are a chunk's: FinishRow only stores them.
    ahead_->Table->filling_ = true;
  }
  TAhead* ahead = ahead_.get();
  TPackedRowSource* source = source_.get();
  ahead->Row = next;
  ahead->First = -1;
  ahead->Failed = false;
  if (ahead->Left.size() >= 8) ahead->JoinLeft();
  auto phase = std::make_shared<std::atomic<int>>(0);
  ahead->Phase = phase;
  // The worker touches only the source and the ahead table until joined,
  // and nothing but its phase when given up before it began.
  ahead->Worker = std::thread([ahead, source, phase] {
    int waiting = 0;
    if (!phase->compare_exchange_strong(waiting, 1, std::memory_order_acq_rel)) return;
    try {
      ahead->First = source->PackChunk(ahead->Row, *ahead->Table);
    } catch (...) {
      // Raised again on the reading thread, which packs the chunk itself
      // when it needs it: the error is the one reading it there gives.
      ahead->Failed = true;
    }
  });
}

void TPackedTable::JoinAhead() {
  if (!ahead_ || !ahead_->Worker.joinable()) return;
  int waiting = 0;
  if (ahead_->Phase->compare_exchange_strong(waiting, 2, std::memory_order_acq_rel)) {
    // Not begun: it will pack nothing, and First stays -1.
    ahead_->Left.push_back(std::move(ahead_->Worker));
    return;
  }
  ahead_->Worker.join();
}

void TPackedTable::DropAhead() {
  if (!ahead_) return;
  JoinAhead();
  TPackedTable& t = *ahead_->Table;
  t.rows_.clear();
  t.blocks_.clear();
  t.lastUsed_ = t.lastSize_ = 0;
  ahead_->Row = ahead_->First = -1;
  ahead_->Failed = false;
}

void TPackedTable::PackAllRows() {
  if (!source_ || filling_) return;
  // The chunk in hand may go.
  Settle();
  DropAhead();
  std::unique_ptr<TPackedRowSource> source = std::move(source_);
  const std::int64_t count = source->RowCount();
  // The first chunk, when in hand, is kept: the others follow it.
  if (base_ != 0) {
    rows_.clear();
    blocks_.clear();
    lastUsed_ = lastSize_ = 0;
  }
  base_ = 0;
  filling_ = true;
  try {
    while (std::int64_t(rows_.size()) < count) {
      const std::size_t before = rows_.size();
      if (source->PackChunk(std::int64_t(before), *this) != std::int64_t(before) ||
          rows_.size() == before)
        RaiseError(Msg::FileCorrupted, DisplayName());
    }
  } catch (...) {
    // The rows are packed on demand again, from the chunk the next read needs.
    filling_ = false;
    rows_.clear();
    blocks_.clear();
    lastUsed_ = lastSize_ = 0;
    source_ = std::move(source);
    throw;
  }
  filling_ = false;
  PlaceFields();
}

TPackedTable::TPlace TPackedTable::PlaceOf(std::int64_t id) {
  if (!source_) return rows_[std::size_t(id)];
  if (id < base_ || id >= base_ + std::int64_t(rows_.size())) {
    const bool forward = !rows_.empty() && id == base_ + std::int64_t(rows_.size());
    JoinAhead();
    if (ahead_ && !ahead_->Failed && ahead_->First >= 0 && id >= ahead_->First &&
        id < ahead_->First + std::int64_t(ahead_->Table->rows_.size())) {
      // The chunk packed ahead becomes the chunk in hand; the one left goes.
      SwapRows(*ahead_->Table);
      base_ = ahead_->First;
      DropAhead();
      StartAhead();
      return rows_[std::size_t(id - base_)];
    }
    DropAhead();
    // The chunk in hand makes room for the one that holds the row.
    rows_.clear();
    blocks_.clear();
    lastUsed_ = lastSize_ = 0;
    base_ = 0;
    filling_ = true;
    try {
      base_ = source_->PackChunk(id, *this);
    } catch (...) {
      filling_ = false;
      rows_.clear();
      base_ = 0;
      throw;
    }
    filling_ = false;
    if (id < base_ || id >= base_ + std::int64_t(rows_.size())) {
      rows_.clear();
      base_ = 0;
      RaiseError(Msg::FileCorrupted, DisplayName());
    }
    // Read on from the chunk before: the next one is packed meanwhile.
    if (forward) StartAhead();
  }
  return rows_[std::size_t(id - base_)];
}

TPackedValue TPackedTable::FieldValue(std::int64_t row, int field) const {
  // A value looked at in place may be any row's: every row is packed first.
  if (source_) const_cast<TPackedTable*>(this)->PackAllRows();
  return ValueIn(RowBytes(rows_.at(std::size_t(row))), field);
}

void TPackedTable::CellsOf(std::int64_t row, std::vector<char*>& cells) {
  // The record is not told of what is written in the cells.
  Settle();
  PackAllRows();
  const char* p = RowBytes(rows_.at(std::size_t(row)));
  const int count = FieldDefs.Count();
  cells.resize(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    cells[std::size_t(i)] = const_cast<char*>(p);
    const TDataType t = FieldDefs.GetFieldType(i);
    if (!PackedIsText(t)) {
      p += 1 + PackedPayloadSize(t);
    } else if (i + 1 < count) {
      ReadPacked(p, t);
    }
  }
}

char* TPackedTable::FixedCellOf(std::int64_t row, int field) {
  PackAllRows();
  return const_cast<char*>(RowBytes(rows_[std::size_t(row)])) + fixedPlaces_[std::size_t(field)];
}

void TPackedTable::AddToFloatAt(char* at, int field, long double x) const {
  if ((static_cast<std::uint8_t>(*at) & kPackedNil) != 0 ||
      FieldDefs.GetFieldType(field) != dtFloat)
    return;
  long double sum = 0;
  std::memcpy(&sum, at + 1, kPackedFloatBytes);
  sum += x;
  std::memcpy(at + 1, &sum, kPackedFloatBytes);
}

void TPackedTable::SetNumberAt(char* at, int field, std::int32_t n) const {
  if ((static_cast<std::uint8_t>(*at) & kPackedNil) != 0) return;
  switch (FieldDefs.GetFieldType(field)) {
    case dtInteger: std::memcpy(at + 1, &n, 4); break;
    case dtFloat: {
      const long double x = n;
      std::memcpy(at + 1, &x, kPackedFloatBytes);
      break;
    }
    default: break;
  }
}

void TPackedTable::AddFloatAtCell(char* at, long double x) {
  if ((static_cast<std::uint8_t>(*at) & kPackedNil) != 0) return;
  long double sum = 0;
  std::memcpy(&sum, at + 1, kPackedFloatBytes);
  sum += x;
  std::memcpy(at + 1, &sum, kPackedFloatBytes);
}

void TPackedTable::SetCountAtCell(char* at, TDataType type, std::int32_t n) {
  if ((static_cast<std::uint8_t>(*at) & kPackedNil) != 0) return;
  if (type == dtInteger) {
    std::memcpy(at + 1, &n, 4);
  } else if (type == dtFloat) {
    const long double x = n;
    std::memcpy(at + 1, &x, kPackedFloatBytes);
  }
}

bool TPackedTable::KeepIntegerExtremeAtCell(char* at, std::int32_t v, bool max) {
  const auto kind = static_cast<std::uint8_t>(*at);
  if ((kind & kPackedNil) != 0) return true;
  if ((kind & 0x7F) != dtInteger) return false;
  std::int32_t current = 0;
  std::memcpy(&current, at + 1, 4);
  if (max ? v > current : v < current) std::memcpy(at + 1, &v, 4);
  return true;
}

void TPackedTable::KeepExtremeAt(char* at, int field, const TValue& v, bool max) const {
  const TDataType type = FieldDefs.GetFieldType(field);
  if ((static_cast<std::uint8_t>(*at) & kPackedNil) != 0 || v.Type() != type || v.IsNull()) return;
  const char* p = at;
  const TPackedValue now = ReadPacked(p, type);
  long double current = 0;
  switch (now.Type) {
    case dtInteger: current = now.Integer; break;
    case dtFloat: current = now.Float; break;
    case dtDateTime: current = now.Date; break;
    default: return;
  }
  const long double x = v.AsFloat();
  if (max ? !(x > current) : !(x < current)) return;
  at[0] = static_cast<char>(type);
  switch (type) {
    case dtInteger: {
      const std::int32_t n = v.AsInteger();
      std::memcpy(at + 1, &n, 4);
      break;
    }
    case dtFloat: std::memcpy(at + 1, &x, kPackedFloatBytes); break;
    case dtDateTime: {
      const double d = v.AsDateTime();
      std::memcpy(at + 1, &d, 8);
      break;
    }
    default: break;
  }
}

void TPackedTable::Rewind() {
  Settle();
  KeepWrites();
  Position = -1;
  TGenericTable::Rewind();
}

void TPackedTable::GotoPosition(std::int64_t id) {
  KeepWrites();
  if (id < 0 || id >= RowCount()) {
    Settle();
    Position = id;
    State = 3;
    return;
  }
  // The row left is decoded before its chunk goes (rows of another chunk).
  if (recordDue_ && (id < base_ || id >= base_ + std::int64_t(rows_.size()))) Settle();
  Position = id;
  const TPlace place = PlaceOf(id);
  TDataRecord& record = OwnBuffer();
  record.RecNo = std::int32_t(id);
  // Its values are read when asked for: a report reads the row's bytes.
  dueAt_ = place;
  recordDue_ = true;
  State = 1;
}

void TPackedTable::FillRecord() {
  recordDue_ = false;
  if (IsOwnRecord()) Decode(RowBytes(dueAt_), *OwnRecord);
}

namespace {
// A native plan's steps besides the types read (dtInteger to dtBoolean).
constexpr std::uint8_t kPlanNoText = 0x40;  // a text asked of another field: none
constexpr std::uint8_t kPlanText = 0x41;    // the text field's text

// The `n` bytes at `a` and `b` compared eight at a time (an asked list is a
// few values: one or two words, without a call).
bool SameBytes(const void* a, const void* b, std::size_t n) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  std::uint64_t u, v;
  for (; n >= 8; n -= 8, x += 8, y += 8) {
    std::memcpy(&u, x, 8);
    std::memcpy(&v, y, 8);
    if (u != v) return false;
  }
  for (; n > 0; --n)
    if (*x++ != *y++) return false;
  return true;
}
}  // namespace

void TPackedTable::MakeNativePlan(const TNativeRow& row) {
  TNativePlan& plan = plan_;
  plan.InPlace = false;
  plan.Count = -1;
  plan.FieldCount = FieldDefs.Count();
  plan.Last = -1;
  if (row.Count <= 0 || row.Count > TNativePlan::kMost) return;
  plan.Count = row.Count;
  std::memcpy(plan.Fields, row.Fields, std::size_t(row.Count) * sizeof(std::uint16_t));
  std::memcpy(plan.Asked, row.Types, std::size_t(row.Count));
  int last = -1;
  for (int i = 0; i < row.Count; ++i) last = std::max(last, int(row.Fields[i]));
  if (last >= plan.FieldCount || last >= TNativePlan::kMost) return;
  plan.Last = last;
  for (int i = 0; i <= last; ++i)
    plan.Types[i] = static_cast<std::uint8_t>(FieldDefs.GetFieldType(i));
  // The cells up to the first text lie at fixed places, the rest are walked.
  int places[TNativePlan::kMost];
  int at = 0;
  plan.WalkFrom = last + 1;
  for (int i = 0; i <= last; ++i) {
    const auto t = static_cast<TDataType>(plan.Types[i]);
    places[i] = at;
    plan.Sizes[i] = PackedIsText(t) ? 0 : static_cast<std::uint8_t>(1 + PackedPayloadSize(t));
    if (PackedIsText(t) && plan.WalkFrom > last) {
      plan.WalkFrom = i;
      plan.WalkPlace = at;
    }
    if (plan.WalkFrom > last) at += plan.Sizes[i];
  }
  for (int i = 0; i < row.Count; ++i) {
    const auto asked = static_cast<TDataType>(row.Types[i]);
    const int f = row.Fields[i];
    const auto type = static_cast<TDataType>(plan.Types[f]);
    plan.Places[i] = f < plan.WalkFrom ? places[f] : -1;
    if (asked == dtString) {
      plan.Ops[i] = PackedIsText(type) ? kPlanText : kPlanNoText;
      continue;
    }
    // Another kind than the field's is converted by the record's read.
    if (asked != type ||
        (asked != dtInteger && asked != dtFloat && asked != dtDateTime && asked != dtBoolean))
      return;
    plan.Ops[i] = static_cast<std::uint8_t>(asked);
  }
  plan.InPlace = true;
}

bool TPackedTable::ReadNativeRowInPlace(TNativeRow& row) {
  // What TGenericReader::ReadNativeRow reads from the decoded record: a text
  // field's text (none for nil or a value of another kind) cut at 255 bytes,
  // nothing for another field asked as a text, and a number, date or boolean
  // of its field's type as it stands; any other value (nil, another kind)
  // is left to the record's converting read. The fields' places and what
  // each asked value needs come from the plan, made again when the asked
  // list or the field types are not those it was made for.
  if (!recordDue_ || State != 1 || !IsOwnRecord()) return false;
  const int n = row.Count;
  {
    TNativePlan& plan = plan_;
    bool fits = plan.Count == n && plan.FieldCount == FieldDefs.Count() && n > 0 &&
                SameBytes(row.Fields, plan.Fields, std::size_t(n) * sizeof(std::uint16_t)) &&
                SameBytes(row.Types, plan.Asked, std::size_t(n));
    if (fits && plan.Last >= 0) {
      // The definitions lie one after another (read once a field, without
      // the checked look-up of each).
      const TFieldDef* defs = &std::as_const(FieldDefs).Def(0);
      for (int i = 0; fits && i <= plan.Last; ++i)
        fits = static_cast<std::uint8_t>(defs[i].DataType & 0x7F) == plan.Types[i];
    }
    if (!fits) MakeNativePlan(row);
  }
  const TNativePlan& plan = plan_;
  if (!plan.InPlace) return false;
  const char* bytes = RowBytes(dueAt_);
  const char* walked[TNativePlan::kMost];
  const int last = plan.Last;
  if (plan.WalkFrom <= last) {
    const char* p = bytes + plan.WalkPlace;
    for (int i = plan.WalkFrom;; ++i) {
      walked[i] = p;
      if (i == last) break;
      const std::uint8_t size = plan.Sizes[i];
      if (size != 0) {
        p += size;
      } else if ((static_cast<std::uint8_t>(*p++) & kPackedNil) == 0) {
        const std::size_t length = ReadPackedLength(p);
        p += length;
      }
    }
  }
  const char* cells[TNativePlan::kMost];
  for (int i = 0; i < n; ++i) {
    const int place = plan.Places[i];
    const char* cell = place >= 0 ? bytes + place : walked[row.Fields[i]];
    cells[i] = cell;
    // A number, date or boolean must be present and of the field's kind.
    if (plan.Ops[i] < kPlanNoText && static_cast<std::uint8_t>(*cell) != plan.Ops[i]) return false;
  }
  for (int i = 0; i < n; ++i) {
    const char* cell = cells[i];
    switch (plan.Ops[i]) {
      case kPlanNoText: row.PutString({}); break;
      case kPlanText: {
        const auto kind = static_cast<std::uint8_t>(*cell++);
        if ((kind & kPackedNil) || !PackedIsText(static_cast<TDataType>(kind))) {
          row.PutString({});
          break;
        }
        const std::size_t length = ReadPackedLength(cell);
        const std::string_view text(cell, length);
        if (length <= 255) row.PutString(text);
        else row.PutString(CutUtf8(text, 255));
        break;
      }
      case dtInteger: {
        std::int32_t x;
        std::memcpy(&x, cell + 1, 4);
        row.PutInteger(x);
        break;
      }
      case dtFloat: {
        long double x = 0;
        std::memcpy(&x, cell + 1, kPackedFloatBytes);
        row.PutFloat(x);
        break;
      }
      case dtDateTime: {
        double x;
        std::memcpy(&x, cell + 1, 8);
        row.PutDateTime(x);
        break;
      }
      default: row.PutBoolean(cell[1] != 0); break;
    }
  }
  return true;
}

std::int64_t TPackedTable::RecordCount() {
  return CurrentIndex() ? CurrentIndex()->ItemCount() : RowCount();
}

void TPackedTable::Append() {
  Settle();
  KeepWrites();
  PackAllRows();
  TGenericTable::Append();
  if (State == 0) State = 3;
  if (rows_.empty()) PlaceFields();
  TDataRecord& record = OwnBuffer();
  // Numbers zero, texts nil, as a record that allocates its values starts.
  if (rows_.empty() || blankFields_ != record.Count()) {
    for (int i = 0; i < record.Count(); ++i) {
      const TDataType t = FieldDefs.GetFieldType(i);
      if (PackedIsText(t) || t == dtUnknown) record.MutableValue(i) = TValue();
      else record.AllocField(i);
    }
    Encode(record, blank_);
    blankValues_.clear();
    for (int i = 0; i < record.Count(); ++i) blankValues_.push_back(record.Value(i));
    blankFields_ = record.Count();
  } else {
    for (int i = 0; i < record.Count(); ++i) record.MutableValue(i) = blankValues_[std::size_t(i)];
  }
  const TPlace place = Allocate(blank_.size());
  std::memcpy(const_cast<char*>(RowBytes(place)), blank_.data(), blank_.size());
  rows_.push_back(place);
  Position = RowCount() - 1;
  record.RecNo = std::int32_t(Position);
  State = 1;
}

void TPackedTable::TRowBuffer::Grow(std::size_t need) {
  const std::size_t capacity = std::max<std::size_t>(need, Capacity * 2 + 64);
  auto bytes = std::make_unique<char[]>(capacity);
  if (Size) std::memcpy(bytes.get(), Bytes.get(), Size);
  Bytes = std::move(bytes);
  Capacity = capacity;
}

void TPackedTable::PutValue(const TValue& value, TDataType fieldType) {
  WritePacked(value, fieldType, row_);
}

void TPackedTable::PutLongText(std::string_view text, TDataType type) {
  WritePackedText(text, type, row_);
}

void TPackedTable::StartRow() {
  row_.Size = 0;
  if (filling_) return;
  // The record's pending writes are stored first: they go through the same bytes.
  Settle();
  KeepWrites();
  PackAllRows();
}

void TPackedTable::FinishRow() {
  if (filling_) {
    // A row of the chunk a source packs: the table's state is not the reader's.
    const TPlace place = Allocate(row_.Size);
    if (row_.Size) std::memcpy(const_cast<char*>(RowBytes(place)), row_.Bytes.get(), row_.Size);
    rows_.push_back(place);
    return;
  }
  Settle();
  if (rows_.empty()) PlaceFields();
  const TPlace place = Allocate(row_.Size);
  // A row of no column has no bytes, and its buffer perhaps none yet.
  if (row_.Size) std::memcpy(const_cast<char*>(RowBytes(place)), row_.Bytes.get(), row_.Size);
  rows_.push_back(place);
  Position = RowCount() - 1;
  OwnBuffer().RecNo = std::int32_t(Position);
  State = 1;
  RecordWritten = false;
  EditState = 0;
  InvalidateIndexes();
}

void TPackedTable::Post() {
  PackAllRows();
  if (State == 1 && IsOwnRecord() && Position >= 0 && Position < RowCount()) Store();
  RecordWritten = false;
  TGenericTable::Post();
}

void TPackedTable::DeleteRecord() {
  if (State != 1 || Position < 0 || Position >= RowCount()) return;
  Settle();
  PackAllRows();
  const std::int64_t rank = GetRecordID();
  rows_.erase(rows_.begin() + Position);
  RecordWritten = false;
  SetRecord(nullptr);
  // Every index is rebuilt at once: the rows after the removed one moved, so
  // no index may keep their former positions.
  TGenericTable::DeleteRecord();
  RefreshIndexes();
  if (rank >= 0 && rank < RecordCount()) GotoRecordID(rank);
  else State = 3;
}

void TPackedTable::Empty() {
  SetRecord(nullptr);
  RecordWritten = false;
  DropAhead();
  source_.reset();
  base_ = 0;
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
  // An index reads the rows in its own order: they are all packed.
  PackAllRows();
  // A first index stays in order while rows are appended.
  auto index = std::make_unique<TMemIndex>(*this, Indexes.empty());
  index->SetUp(key);
  return index;
}

void TPackedTable::SortRows(const std::string& key) {
  Settle();
  KeepWrites();
  PackAllRows();
  const std::vector<TKeyPart> parts = ParseKeyExpression(FieldDefs, key);
  if (parts.empty() || rows_.size() < 2) return;
  // Numbers at a fixed place compare where they lie, others as values.
  std::vector<TSortPart> sortParts;
  for (const TKeyPart& part : parts) {
    const TDataType t = FieldDefs.GetFieldType(part.FieldNo);
    const int place = t == dtInteger || t == dtFloat || t == dtDateTime
                          ? fixedPlaces_.at(std::size_t(part.FieldNo))
                          : -1;
    sortParts.push_back({part.FieldNo, place, part.Way, t});
  }
  if (!SortByWords(sortParts))
    std::stable_sort(rows_.begin(), rows_.end(), [&](TPlace a, TPlace b) {
      const char* ra = RowBytes(a);
      const char* rb = RowBytes(b);
      for (const TSortPart& part : sortParts) {
        const int c = part.Place >= 0
                          ? CompareFixed(ra + part.Place, rb + part.Place, part.Type)
                          : ComparePacked(ValueIn(ra, part.Field), ValueIn(rb, part.Field));
        if (c != 0) return c * part.Way < 0;
      }
      return false;
    });
  LayRowsInOrder();
  InvalidateIndexes();
  Position = -1;
  State = State == 0 ? 0 : 3;
}

void TPackedTable::LayRowsInOrder() {
  // The rows sorted lie where they were added, each far from the next: read
  // in their new order (as every pass over a sorted result reads them), each
  // would be a miss of the caches. Copied once in that order, they are read
  // one after another.
  if (rows_.size() < 2 || FieldDefs.Count() == 0) return;
  std::vector<std::unique_ptr<char[]>> old;
  old.swap(blocks_);
  current_ = 0;
  lastUsed_ = lastSize_ = 0;
  const TPlace offsetMask = (TPlace(1) << kPackedOffsetBits) - 1;
  // Rows of numbers only are all the same size.
  const std::size_t fixed =
      fixedPlaces_.size() == std::size_t(FieldDefs.Count()) && fixedPlaces_.back() >= 0 &&
              !PackedIsText(FieldDefs.GetFieldType(FieldDefs.Count() - 1))
          ? std::size_t(fixedPlaces_.back()) + 1 +
                PackedPayloadSize(FieldDefs.GetFieldType(FieldDefs.Count() - 1))
          : 0;
  for (TPlace& place : rows_) {
    const char* from = old[std::size_t(place >> kPackedOffsetBits)].get() + (place & offsetMask);
    const std::size_t size = fixed ? fixed : RowSize(from);
    const TPlace to = Allocate(size);
    std::memcpy(const_cast<char*>(RowBytes(to)), from, size);
    place = to;
  }
}

// ----------------------------------------------------------------- row order

namespace {

// The rows of a packed table in their own order, which SortRows made the
// order of the index's key: positions are row numbers (under a filter, the
// numbers of the rows it accepts, in order), and a key is found by halving
// over them.
class TPackedRowOrder : public TCustomIndex {
 public:
  TPackedRowOrder(TPackedTable& table, const std::string& key)
      : TCustomIndex(table), table_(table), parts_(ParseKeyExpression(table.FieldDefs, key)) {
    for (const TKeyPart& part : parts_) {
      keyDefs_.AddFieldDefAndNo(table.FieldDefs.GetFieldName(part.FieldNo),
                                table.FieldDefs.GetFieldType(part.FieldNo), 0,
                                std::uint16_t(part.FieldNo));
      keyDefs_.Def(keyDefs_.Count() - 1).Way = part.Way;
    }
    Built = true;
  }
  void SetUp(const std::string&) override {}
  const TQyFieldDefs& KeyDefs() const override { return keyDefs_; }
  void Clear() override {
    position_ = -1;
    accepted_.clear();
    filtered_ = table_.Filter.Count() > 0;
  }
  void AddRecord(const TDataRecord& record) override {
    if (filtered_) accepted_.push_back(record.RecNo);
  }
  std::int64_t ItemCount() const override {
    return filtered_ ? std::int64_t(accepted_.size()) : table_.RowCount();
  }
  std::int64_t First() override { return Move(0); }
  std::int64_t Last() override { return Move(ItemCount() - 1); }
  std::int64_t Next() override { return Move(position_ + 1); }
  std::int64_t Prior() override { return Move(position_ - 1); }
  std::int64_t GotoPosition(std::int64_t rank) override { return Move(rank); }
  std::int64_t GetPosition() const override { return position_; }
  bool Bof() const override { return position_ < 0; }
  bool Eof() const override { return position_ >= ItemCount(); }

  std::int64_t FindKey(const TDataRecord& keys) override {
    // The first row whose key is not below the searched one.
    std::int64_t low = 0, high = ItemCount();
    while (low < high) {
      const std::int64_t mid = low + (high - low) / 2;
      if (table_.CompareRowKeys(RowAt(mid), parts_, keys) < 0) low = mid + 1;
      else high = mid;
    }
    position_ =
        low < ItemCount() && table_.CompareRowKeys(RowAt(low), parts_, keys) == 0 ? low : -1;
    return position_ >= 0 ? RowAt(position_) : -1;
  }

  std::int64_t FindNext() override {
    // The next row while its key equals the one of the row found.
    if (position_ < 0 || position_ + 1 >= ItemCount()) return -1;
    const std::int64_t row = RowAt(position_), next = RowAt(position_ + 1);
    for (const TKeyPart& part : parts_)
      if (ComparePacked(table_.FieldValue(row, part.FieldNo),
                        table_.FieldValue(next, part.FieldNo)) != 0)
        return -1;
    return RowAt(++position_);
  }

 private:
  std::int64_t RowAt(std::int64_t position) const {
    return filtered_ ? accepted_[std::size_t(position)] : position;
  }
  std::int64_t Move(std::int64_t position) {
    position_ = std::max<std::int64_t>(-1, std::min(position, ItemCount()));
    return position_ >= 0 && position_ < ItemCount() ? RowAt(position_) : -1;
  }

  TPackedTable& table_;
  std::vector<TKeyPart> parts_;
  TQyFieldDefs keyDefs_;
  std::int64_t position_ = -1;
  bool filtered_ = false;
  std::vector<std::int64_t> accepted_;
};

}  // namespace

int TPackedTable::CompareRowKeys(std::int64_t row, const std::vector<TKeyPart>& parts,
                                 const TDataRecord& keys) const {
  for (std::size_t k = 0; k < parts.size() && int(k) < keys.Count(); ++k) {
    const int c =
        ComparePacked(FieldValue(row, parts[k].FieldNo), TPackedValue::Of(keys.Value(int(k)))) *
        parts[k].Way;
    if (c != 0) return c;
  }
  return 0;
}

void TPackedTable::UseRowOrderAsIndex(const std::string& key) {
  PackAllRows();
  Indexes.emplace_back(key, std::make_unique<TPackedRowOrder>(*this, key));
  SetIndex(key);
}

}  // namespace qy
