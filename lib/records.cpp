#include "lib/records.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <system_error>

#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/strings.h"
#include "platform/utf8.h"

namespace qy {

namespace {

bool IsText(TDataType t) { return t == dtString || t == dtMemo || t == dtImage; }

// Bytes of a number or boolean buffer in memory. Floats are held as native
// long double and converted to the 10-byte form only at the file's edge.
std::size_t StorageSize(TDataType t) {
  switch (t) {
    case dtInteger: return 4;
    case dtFloat: return sizeof(long double);
    case dtDateTime: return 8;
    case dtBoolean: return 1;
    default: return 0;
  }
}

// Short texts hold at most 255 characters.
std::string Short(const std::string& s) { return utf8::Left(s, 255); }

void PutLE(std::string& out, std::uint64_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
}

std::uint64_t GetLE(const unsigned char* p, int bytes) {
  std::uint64_t v = 0;
  for (int k = bytes - 1; k >= 0; --k) v = (v << 8) | p[k];
  return v;
}

}  // namespace

std::uint16_t DefaultFieldSize(TDataType type) {
  switch (type) {
    case dtInteger: return 4;
    case dtFloat: return 10;
    case dtDateTime: return 8;
    case dtBoolean: return 1;
    default: return 0;
  }
}

// ----- TQyFieldDefs -----

void TQyFieldDefs::AddFieldDef(std::string_view name, TDataType type, std::uint16_t size) {
  if (FieldNoByName(name) >= 0) RaiseError(Msg::NameAlreadyExists, std::string(name));
  TFieldDef def;
  def.Name = std::string(name);
  def.DataType = type;
  def.Size = size != 0 ? size : DefaultFieldSize(static_cast<TDataType>(type & 0x7F));
  defs_.push_back(std::move(def));
}

void TQyFieldDefs::AddFieldDefAndNo(std::string_view name, TDataType type, std::uint16_t size,
                                    std::uint16_t dataFieldNo) {
  AddFieldDef(name, type, size);
  defs_.back().DataFieldNo = dataFieldNo;
}

void TQyFieldDefs::Assign(const TQyFieldDefs& other) {
  if (&other == this) return;
  Clear();
  for (const auto& d : other.defs_) AddFieldDef(d.Name, d.DataType, d.Size);
}

int TQyFieldDefs::FieldNoByName(std::string_view name) const {
  const std::string upper = LocaleUpperCase(name);
  for (std::size_t i = 0; i < defs_.size(); ++i)
    if (LocaleUpperCase(defs_[i].Name) == upper) return static_cast<int>(i);
  return -1;
}

int TQyFieldDefs::FindFieldNo(std::string_view name) const {
  const int i = FieldNoByName(name);
  if (i < 0) RaiseError(Msg::ColumnNotFound, std::string(name));
  return i;
}

std::size_t TQyFieldDefs::GetFieldMemSize(int i) const {
  switch (GetFieldType(i)) {
    case dtString: return Def(i).Size == 0 ? 31 : Def(i).Size + 1u;
    case dtMemo:
    case dtImage: return 255;
    default: return DefaultFieldSize(GetFieldType(i));
  }
}

std::size_t TQyFieldDefs::RecordMemSize() const {
  std::size_t total = 0;
  for (int i = 0; i < Count(); ++i) total += GetFieldMemSize(i);
  return total;
}

std::string TQyFieldDefs::GetText() const {
  std::string out;
  for (const auto& d : defs_) {
    out += d.Name + "\r\n";
    out += std::to_string(static_cast<unsigned>(d.DataType)) + "\r\n";
    out += std::to_string(d.Size) + "\r\n";
    out += std::to_string(d.DataFieldNo) + "\r\n";
    out += std::to_string(static_cast<int>(d.Way)) + "\r\n";
  }
  return out;
}

void TQyFieldDefs::SetText(std::string_view text) {
  const TLines lines = SplitLines(text);
  Clear();
  for (std::size_t g = 0; g + 5 <= lines.size(); g += 5) {
    const auto size = static_cast<std::uint16_t>(QyStrToInt(lines[g + 2], false));
    const auto type = static_cast<TDataType>(QyStrToInt(lines[g + 1], false) & 0xFF);
    AddFieldDef(lines[g], type, size);
    defs_.back().DataFieldNo = static_cast<std::uint16_t>(QyStrToInt(lines[g + 3], false));
    defs_.back().Way = static_cast<std::int8_t>(QyStrToInt(lines[g + 4], false));
  }
}

bool TQyFieldDefs::IsEqualTo(const TQyFieldDefs& other) const {
  if (Count() != other.Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (defs_[i].DataType != other.defs_[i].DataType ||
        LocaleUpperCase(defs_[i].Name) != LocaleUpperCase(other.defs_[i].Name))
      return false;
  return true;
}

// ----- TDataRecord -----

TDataRecord::TDataRecord(const TQyFieldDefs& defs, bool allocValues)
    : defs_(&defs), allocValues_(allocValues), values_(defs.Count()) {
  if (allocValues) AllocFields();
}

TDataRecord::~TDataRecord() {
  for (int i = 0; i < Count(); ++i) FreeValue(i);
}

void TDataRecord::FreeValue(int i) {
  Slot& s = values_[i];
  if (s.owned && s.ptr) {
    if (s.text) delete static_cast<std::string*>(s.ptr);
    else delete[] static_cast<unsigned char*>(s.ptr);
  }
  s = Slot{};
}

void TDataRecord::AllocField(int i) {
  const std::size_t n = StorageSize(Type(i));
  if (n == 0) return;
  FreeValue(i);
  values_.at(i) = Slot{new unsigned char[n](), true, false};
}

void TDataRecord::AllocFields() {
  for (int i = 0; i < Count(); ++i) AllocField(i);
}

unsigned char* TDataRecord::Buffer(int i) const {
  if (StorageSize(Type(i)) == 0) return nullptr;
  return static_cast<unsigned char*>(values_.at(i).ptr);
}

void TDataRecord::ShareValue(int i, const TDataRecord& other, int j) {
  FreeValue(i);
  values_.at(i) = Slot{other.values_.at(j).ptr, false};
}

// Raw access reads and writes at most the field's own width (a boolean field
// read as an integer gives its one byte, not three bytes beyond it).
std::int32_t TDataRecord::GetValueAsInteger(int i) const {
  const unsigned char* b = Buffer(i);
  if (!b) return 0;
  const int width = std::min<int>(4, DefaultFieldSize(Type(i)));
  std::uint32_t v = static_cast<std::uint32_t>(GetLE(b, width));
  return static_cast<std::int32_t>(v);
}

TDateTime TDataRecord::GetValueAsDateTime(int i) const {
  const unsigned char* b = Buffer(i);
  if (!b) return 0;
  unsigned char bytes[8] = {};
  std::memcpy(bytes, b, std::min<std::size_t>(8, StorageSize(Type(i))));
  double d;
  std::memcpy(&d, bytes, 8);
  return d;
}

bool TDataRecord::GetValueAsBoolean(int i) const {
  const unsigned char* b = Buffer(i);
  return b && b[0] != 0;
}

void TDataRecord::SetValueAsInteger(int i, std::int32_t v) {
  unsigned char* b = Buffer(i);
  if (b) std::memcpy(b, &v, std::min<std::size_t>(4, DefaultFieldSize(Type(i))));
}

void TDataRecord::SetValueAsDateTime(int i, TDateTime d) {
  unsigned char* b = Buffer(i);
  if (b) std::memcpy(b, &d, std::min<std::size_t>(8, StorageSize(Type(i))));
}

void TDataRecord::SetValueAsBoolean(int i, bool v) {
  unsigned char* b = Buffer(i);
  if (b) b[0] = v ? 1 : 0;
}

const std::string* TDataRecord::GetValueAsPChar(int i) const {
  if (!IsText(Type(i))) return nullptr;
  return static_cast<const std::string*>(values_.at(i).ptr);
}

std::string TDataRecord::GetValueAsLongString(int i) const {
  const std::string* s = GetValueAsPChar(i);
  return s ? *s : std::string();
}

void TDataRecord::SetOwnedText(int i, std::string text) {
  if (!IsText(Type(i))) RaiseError(Msg::InternalError, "TDataRecord.SetValueAsPChar");
  Slot& s = values_.at(i);
  if (s.owned && s.ptr && s.text) {
    *static_cast<std::string*>(s.ptr) = std::move(text);
    return;
  }
  FreeValue(i);
  values_.at(i) = Slot{new std::string(std::move(text)), true, true};
}

void TDataRecord::SetValueAsPChar(int i, const std::string* text) {
  if (!text) {
    if (!IsText(Type(i))) RaiseError(Msg::InternalError, "TDataRecord.SetValueAsPChar");
    FreeValue(i);
    return;
  }
  SetOwnedText(i, *text);
}

void TDataRecord::SetValueAsLongString(int i, std::string_view text) {
  SetOwnedText(i, std::string(text));
}

long double TDataRecord::GetValueAsFloat(int i) const {
  switch (Type(i)) {
    case dtString: return QyStrToFloat(Short(GetValueAsLongString(i)), false);
    case dtInteger: return GetValueAsInteger(i);
    case dtFloat: {
      const unsigned char* b = Buffer(i);
      if (!b) return 0;
      long double x;
      std::memcpy(&x, b, sizeof x);
      return x;
    }
    case dtDateTime: return GetValueAsDateTime(i);
    case dtBoolean: return GetValueAsBoolean(i) ? 1 : 0;
    default: return 0;
  }
}

void TDataRecord::SetValueAsFloat(int i, long double x, const TFormatSettings& fs) {
  switch (Type(i)) {
    case dtString: SetValueAsLongString(i, FloatToStrGeneral(x, fs)); break;
    case dtInteger: SetValueAsInteger(i, static_cast<std::int32_t>(std::llrint(x))); break;
    case dtFloat:
      if (unsigned char* b = Buffer(i)) std::memcpy(b, &x, sizeof x);
      break;
    case dtDateTime: SetValueAsDateTime(i, static_cast<double>(x)); break;
    case dtBoolean:
      if (unsigned char* b = Buffer(i)) b[0] = static_cast<unsigned char>(std::llrint(x));
      break;
    default: break;
  }
}

std::string TDataRecord::GetValueAsString(int i, const TFormatSettings& fs) const {
  switch (Type(i)) {
    case dtString:
    case dtMemo:
    case dtImage: return GetValueAsLongString(i);  // whole: no cut loses user data
    case dtInteger: return std::to_string(GetValueAsInteger(i));
    case dtFloat: return FloatToStrGeneral(GetValueAsFloat(i), fs);
    case dtDateTime: return DateTimeToStr(GetValueAsDateTime(i), fs);
    case dtBoolean: return GetValueAsBoolean(i) ? "1" : "0";
    default: return {};
  }
}

void TDataRecord::SetValueAsString(int i, std::string_view s) {
  switch (Type(i)) {
    case dtString:
    case dtMemo:
    case dtImage: SetValueAsLongString(i, s); break;
    case dtInteger: SetValueAsInteger(i, QyStrToInt(s, false)); break;
    case dtFloat: SetValueAsFloat(i, QyStrToFloat(s, false), InternalFormat()); break;
    case dtDateTime: SetValueAsDateTime(i, QyStrToDateTime(s, false)); break;
    case dtBoolean: SetValueAsBoolean(i, QyStrToBool(s, false, false)); break;
    default: break;
  }
}

void TDataRecord::CopyField(int i, TDataRecord& dest, int j) const {
  switch (Type(i)) {
    case dtInteger: dest.SetValueAsInteger(j, GetValueAsInteger(i)); break;
    case dtFloat: dest.SetValueAsFloat(j, GetValueAsFloat(i), InternalFormat()); break;
    case dtDateTime: dest.SetValueAsDateTime(j, GetValueAsDateTime(i)); break;
    case dtBoolean: dest.SetValueAsBoolean(j, GetValueAsBoolean(i)); break;
    case dtString:
    case dtMemo:
    case dtImage:
      // Texts are copied whole, a missing text stays missing.
      if (IsText(dest.Type(j))) dest.SetValueAsPChar(j, GetValueAsPChar(i));
      else dest.SetValueAsString(j, GetValueAsLongString(i));
      break;
    default: break;
  }
}

void TDataRecord::CopyToRecord(TDataRecord& dest) const {
  for (int i = 0; i < Count() && i < dest.Count(); ++i) CopyField(i, dest, i);
}

bool TDataRecord::IsEqualTo(const TDataRecord& other) const {
  if (Count() != other.Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (CompareValues(Value(i), other.Value(i), Type(i), true) != 0) return false;
  return true;
}

bool TDataRecord::IsFieldEqualTo(int i, const TDataRecord& other, int j) const {
  return CompareValues(Value(i), other.Value(j), Type(i), true) == 0;
}

std::string TDataRecord::ValueAsFormatted(int i, std::string_view format,
                                          const TFormatSettings& fs) const {
  switch (Type(i)) {
    case dtString: return FormatStr(format, GetValueAsString(i, fs), fs);
    case dtInteger:
    case dtFloat: return FormatNum(format, GetValueAsFloat(i), fs);
    case dtDateTime: {
      const TDateTime d = GetValueAsDateTime(i);
      if (d == 0) return {};
      if (!format.empty()) return FormatEnhancedDate(format, d, fs);
      return FormatDateTime(fs.ShortDateFormat, d, fs);
    }
    case dtBoolean: return FormatBool(format, GetValueAsBoolean(i), fs);
    default: return {};
  }
}

std::string TDataRecord::Packed() const {
  std::string out;
  for (int i = 0; i < Count(); ++i) {
    switch (Type(i)) {
      case dtInteger: PutLE(out, static_cast<std::uint32_t>(GetValueAsInteger(i)), 4); break;
      case dtFloat: {
        unsigned char bytes[10] = {};
        if (HasValue(i)) ExtendedToBytes(GetValueAsFloat(i), bytes);
        out.append(reinterpret_cast<const char*>(bytes), 10);
        break;
      }
      case dtDateTime:
        PutLE(out, HasValue(i) ? std::bit_cast<std::uint64_t>(GetValueAsDateTime(i)) : 0, 8);
        break;
      case dtBoolean: out += static_cast<char>(GetValueAsBoolean(i) ? 1 : 0); break;
      case dtString:
      case dtMemo:
      case dtImage: {
        const std::string* s = GetValueAsPChar(i);
        if (s) out.append(s->c_str());  // a text ends at its first NUL
        out += '\0';
        break;
      }
      default: RaiseError(Msg::BadType, Defs().GetFieldName(i));
    }
  }
  return out;
}

void TDataRecord::WriteToFile(int fd) const {
  const std::string bytes = Packed();
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "TDataRecord.WriteToFile");
    }
    done += static_cast<std::size_t>(n);
  }
}

bool TDataRecord::ReadFromFile(int fd) {
  if (!allocValues_) RaiseError(Msg::InternalError, "TDataRecord.ReadFromFile");
  // The record is read in windows of its fields' sizes; a record whose texts
  // are longer than the windows reads on until its last field is complete.
  const std::size_t window = std::max<std::size_t>(Defs().RecordMemSize(), 64);
  std::vector<unsigned char> buf;
  bool atEnd = false;
  auto readMore = [&] {
    const std::size_t old = buf.size();
    buf.resize(old + window);
    std::size_t got = 0;
    while (got < window) {
      const ssize_t n = ::read(fd, buf.data() + old + got, window - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw std::system_error(errno, std::generic_category(), "TDataRecord.ReadFromFile");
      if (n == 0) {
        atEnd = true;
        break;
      }
      got += static_cast<std::size_t>(n);
    }
    buf.resize(old + got);
  };
  readMore();
  if (buf.empty()) return false;
  for (;;) {
    std::size_t pos = 0;
    bool complete = true;
    for (int i = 0; i < Count() && complete; ++i) {
      const TDataType t = Type(i);
      if (IsText(t)) {
        const auto nul = std::find(buf.begin() + pos, buf.end(), 0);
        if (nul == buf.end()) {
          complete = false;
          break;
        }
        const std::string text(buf.begin() + pos, nul);
        SetValueAsLongString(i, text);
        pos = static_cast<std::size_t>(nul - buf.begin()) + 1;
        continue;
      }
      const std::size_t width = DefaultFieldSize(t);
      if (width == 0) RaiseError(Msg::BadType, Defs().GetFieldName(i));
      if (buf.size() - pos < width) {
        complete = false;
        break;
      }
      if (!HasValue(i)) AllocField(i);
      if (t == dtFloat) {
        const long double x = BytesToExtended(buf.data() + pos);
        std::memcpy(Buffer(i), &x, sizeof x);
      } else {
        std::memcpy(Buffer(i), buf.data() + pos, width);
      }
      pos += width;
    }
    if (complete) {
      const std::size_t beyond = buf.size() - pos;
      if (beyond > 0 && ::lseek(fd, -static_cast<off_t>(beyond), SEEK_CUR) < 0)
        throw std::system_error(errno, std::generic_category(), "TDataRecord.ReadFromFile");
      return true;
    }
    if (atEnd) return false;  // the file ends inside the record
    readMore();
  }
}

// ----- Comparisons -----

namespace {

int FoldedCompare(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

template <typename T>
int CompareBuffers(const void* a, const void* b) {
  T x, y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  return x < y ? -1 : (y < x ? 1 : 0);
}

}  // namespace

int CompareValues(const void* a, const void* b, TDataType type, bool caseSensitive) {
  if (type > dtBoolean) RaiseError(Msg::InternalError, "CompareValues");
  // A missing value sorts before every present one.
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  switch (type) {
    case dtString: {
      const auto& x = *static_cast<const std::string*>(a);
      const auto& y = *static_cast<const std::string*>(b);
      if (caseSensitive) {
        const int c = x.compare(y);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
      }
      return FoldedCompare(x, y);
    }
    case dtInteger: return CompareBuffers<std::int32_t>(a, b);
    case dtFloat: return CompareBuffers<long double>(a, b);
    case dtDateTime: return CompareBuffers<double>(a, b);
    default: return CompareBuffers<std::uint8_t>(a, b);
  }
}

// ----- TDataIndex -----

TDataIndex::TDataIndex(const TQyFieldDefs& fieldDefs, bool sortedInsert, bool copyValues)
    : SortedInsert(sortedInsert), CopyValues(copyValues), fieldDefs_(&fieldDefs) {}

TDataIndex::~TDataIndex() { Clear(); }

void TDataIndex::CheckEmpty(const char* routine) const {
  if (!items_.empty()) RaiseError(Msg::InternalError, routine);
}

void TDataIndex::AddKeyDef(std::string_view name, std::int8_t way) {
  CheckEmpty("TDataIndex.AddKeyDef");
  const int n = fieldDefs_->FindFieldNo(name);
  keyDefs_.AddFieldDef(name, fieldDefs_->GetFieldType(n), 0);
  TFieldDef& key = keyDefs_.Def(keyDefs_.Count() - 1);
  key.DataFieldNo = static_cast<std::uint16_t>(n);
  key.Way = way;
}

void TDataIndex::AddTypedKeyDef(std::string_view name, TDataType type, std::int8_t way) {
  CheckEmpty("TDataIndex.AddTypedKeyDef");
  keyDefs_.AddFieldDef(name, type, 0);
  TFieldDef& key = keyDefs_.Def(keyDefs_.Count() - 1);
  key.DataFieldNo = static_cast<std::uint16_t>(keyDefs_.Count() - 1);
  key.Way = way;
}

std::unique_ptr<TDataRecord> TDataIndex::NewKeyRecord() const {
  return std::make_unique<TDataRecord>(keyDefs_, true);
}

std::int64_t TDataIndex::AddRecord(const TDataRecord& record) {
  try {
    auto keys = std::make_unique<TDataRecord>(keyDefs_, CopyValues);
    for (int k = 0; k < keyDefs_.Count(); ++k) {
      const int n = keyDefs_.GetDataFieldNo(k);
      if (!CopyValues && record.Defs().GetFieldType(n) == keyDefs_.GetFieldType(k)) {
        keys->ShareValue(k, record, n);
      } else {
        if (!keys->HasValue(k)) keys->AllocField(k);
        record.CopyField(n, *keys, k);
      }
    }
    keys->RecNo = record.RecNo;
    if (SortedInsert && keyDefs_.Count() > 0) {
      const std::int64_t pos = FindInsertPosition(*keys);
      items_.insert(items_.begin() + pos, std::move(keys));
      return pos;
    }
    items_.push_back(std::move(keys));
    return Count() - 1;
  } catch (const std::bad_alloc&) {
    RaiseError(Msg::DataTooLarge, "");
  }
}

int TDataIndex::Compare(const TDataRecord& a, const TDataRecord& b, bool caseSensitive) const {
  for (int k = 0; k < keyDefs_.Count(); ++k) {
    const TFieldDef& key = keyDefs_.Def(k);
    const int c = CompareValues(a.Value(k), b.Value(k), static_cast<TDataType>(key.DataType & 0x7F),
                                caseSensitive) *
                  key.Way;
    if (c != 0) return c;
  }
  return 0;
}

int TDataIndex::CompareItems(const TDataRecord& a, const TDataRecord& b) const {
  return Compare(a, b, CaseSensitive);
}

int TDataIndex::CompareWithKeys(std::int64_t i, const TDataRecord& keys) const {
  return CompareItems(*items_.at(i), keys);
}

TDataRecord* TDataIndex::KeysAtPos(std::int64_t i) const {
  if (i < 0 || i >= Count()) return nullptr;
  return items_[i].get();
}

std::int64_t TDataIndex::FindInsertPosition(const TDataRecord& keys) const {
  const std::int64_t count = Count();
  if (count == 0 || CompareItems(*items_[0], keys) > 0) return 0;
  if (CompareItems(*items_[count - 1], keys) <= 0) return count;
  std::int64_t lo = 0, hi = count - 1;  // record lo <= keys < record hi
  while (lo + 1 < hi) {
    const std::int64_t mid = (lo + hi) / 2;
    if (CompareItems(*items_[mid], keys) > 0) hi = mid;
    else lo = mid;
  }
  return hi;
}

bool TDataIndex::FindKeys(const TDataRecord& keys) {
  Position = -1;
  if (items_.empty()) return false;
  std::int64_t lo = 0, hi = Count() - 1;
  do {
    const std::int64_t mid = (lo + hi) / 2;
    if (CompareItems(*items_[mid], keys) >= 0) hi = mid;
    else lo = mid;
  } while (lo + 1 < hi);
  if (CompareItems(*items_[lo], keys) == 0) Position = lo;
  else if (hi > lo && CompareItems(*items_[hi], keys) == 0) Position = hi;
  return Position >= 0;
}

bool TDataIndex::FindNext() {
  if (Position < 0 || Position >= Count() - 1) return false;
  if (CompareItems(*items_[Position + 1], *items_[Position]) != 0) return false;
  ++Position;
  return true;
}

void TDataIndex::FindBest(const TDataRecord& keys) {
  if (FindKeys(keys)) return;
  Position = std::min(FindInsertPosition(keys), Count() - 1);
}

void TDataIndex::Sort() {
  if (keyDefs_.Count() == 0 || SortedInsert) return;
  const bool cs = CaseSensitive;
  std::stable_sort(items_.begin(), items_.end(),
                   [&](const auto& a, const auto& b) { return Compare(*a, *b, cs) < 0; });
}

void TDataIndex::Reverse() {
  std::reverse(items_.begin(), items_.end());
  reversed_ = !reversed_;
}

void TDataIndex::ReductToDistinct() {
  // Keeps a record only when the next one has other keys.
  std::vector<std::unique_ptr<TDataRecord>> kept;
  kept.reserve(items_.size());
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (i + 1 == items_.size() || CompareItems(*items_[i], *items_[i + 1]) != 0)
      kept.push_back(std::move(items_[i]));
  items_ = std::move(kept);
}

void TDataIndex::Clear() {
  items_.clear();
  reversed_ = false;
}

}  // namespace qy
