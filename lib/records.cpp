/*
 * Implements column definitions, records typed by them, and an index that orders key records. A
 * record keeps one slot per definition, which either owns its value or points at a value in
 * another record; it refers to its definitions, so they must outlive it. The index builds a key
 * record from each data record and compares key by key. Its items lie in one flat list until a
 * large sorted index gets an insertion inside; then they move into blocks, and whole-list
 * operations such as Reverse first bring them back.
 */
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
#include "platform/fd.h"
#include "platform/utf8.h"

namespace qy {

namespace {

// Images count as texts here, so they take the text paths throughout, including the one that ends
// a packed text at its first NUL.
bool IsText(TDataType t) { return t == dtString || t == dtMemo || t == dtImage; }

// Short texts hold at most 255 characters.
std::string Short(const std::string& s) { return utf8::Left(s, 255); }

// Lowest byte first, whatever the machine's own order: 258 in four bytes gives 02 01 00 00. GetLE
// is the inverse.
void PutLE(std::string& out, std::uint64_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
}

std::uint64_t GetLE(const unsigned char* p, int bytes) {
  std::uint64_t v = 0;
  for (int k = bytes - 1; k >= 0; --k) v = (v << 8) | p[k];
  return v;
}

}  // namespace

// These are also the widths that Packed writes and ReadFromFile expects, so a change here breaks
// stored records. Zero means no fixed width: texts, and types that ReadFromFile refuses.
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
  // Names are unique without regard to case when a field is added. The check comes before any
  // change, so a refused name leaves the definitions as they were.
  std::string upper = LocaleUpperCase(name);
  if (positions_.count(upper)) RaiseError(Msg::NameAlreadyExists, std::string(name));
  TFieldDef def;
  def.Name = std::string(name);
  def.DataType = type;
  // Only the low seven bits of the type choose the default size, while DataType above keeps the
  // eighth bit as given.
  def.Size = size != 0 ? size : DefaultFieldSize(static_cast<TDataType>(type & 0x7F));
  defs_.push_back(std::move(def));
  positions_.emplace(std::move(upper), Count() - 1);
}

void TQyFieldDefs::SetFieldName(int i, std::string_view name) {
  TFieldDef& def = defs_.at(i);
  // The old name must still be in place here, as it is the key to search. Several fields may share
  // that name, so only the entry of field i goes. The new name is not checked against the others,
  // which is how one name can come to stand for two fields.
  const auto [first, last] = positions_.equal_range(LocaleUpperCase(def.Name));
  for (auto it = first; it != last; ++it)
    if (it->second == i) {
      positions_.erase(it);
      break;
    }
  def.Name = std::string(name);
  positions_.emplace(LocaleUpperCase(name), i);
}

void TQyFieldDefs::AddFieldDefAndNo(std::string_view name, TDataType type, std::uint16_t size,
                                    std::uint16_t dataFieldNo) {
  AddFieldDef(name, type, size);
  defs_.back().DataFieldNo = dataFieldNo;
}

void TQyFieldDefs::Assign(const TQyFieldDefs& other) {
  // Without this test, Clear would empty the source as well.
  if (&other == this) return;
  Clear();
  // Only name, type and size are carried over; DataFieldNo and Way start at their defaults.
  // AddFieldDef raises if the source holds one name twice.
  for (const auto& d : other.defs_) AddFieldDef(d.Name, d.DataType, d.Size);
}

int TQyFieldDefs::FieldNoByName(std::string_view name) const {
  // The first of the places that hold the name.
  const auto [first, last] = positions_.equal_range(LocaleUpperCase(name));
  // Entries with equal names come in no promised field order, so the lowest position is searched
  // for: a name held by fields 4 and 2 gives 2, an unknown name -1.
  int found = -1;
  for (auto it = first; it != last; ++it)
    if (found < 0 || it->second < found) found = it->second;
  return found;
}

bool TQyFieldDefs::NameTakenBesides(std::string_view name, int self) const {
  // The upper-cased names hold every name equal without ASCII case, and more.
  const auto [first, last] = positions_.equal_range(LocaleUpperCase(name));
  for (auto it = first; it != last; ++it)
    if (it->second != self && SameTextAscii(defs_[std::size_t(it->second)].Name, name)) return true;
  return false;
}

int TQyFieldDefs::FindFieldNo(std::string_view name) const {
  const int i = FieldNoByName(name);
  if (i < 0) RaiseError(Msg::ColumnNotFound, std::string(name));
  return i;
}

std::size_t TQyFieldDefs::GetFieldMemSize(int i) const {
  // A string of size 20 takes 21 with its closing NUL, and one without a size counts as 31. For
  // memos and images 255 is only an estimate: ReadFromFile uses the sum as its first window and
  // reads on when a text is longer.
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
  // Five lines for each field, in the order SetText reads them back: name, type, size, data field
  // number, way.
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
  // An incomplete group at the end is dropped: 12 lines give two fields and the last two lines are
  // ignored. A repeated name raises in the middle and leaves the fields before it defined.
  for (std::size_t g = 0; g + 5 <= lines.size(); g += 5) {
    const auto size = static_cast<std::uint16_t>(QyStrToInt(lines[g + 2], false));
    const auto type = static_cast<TDataType>(QyStrToInt(lines[g + 1], false) & 0xFF);
    AddFieldDef(lines[g], type, size);
    defs_.back().DataFieldNo = static_cast<std::uint16_t>(QyStrToInt(lines[g + 3], false));
    defs_.back().Way = static_cast<std::int8_t>(QyStrToInt(lines[g + 4], false));
  }
}

// Equal means the same types and the same names, ignoring case, in the same order. Size,
// DataFieldNo and Way do not count.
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
  // The slots were counted when the record was built, so a field defined later has none here.
  // Without allocation the fields start null, and the setters that go through SetPresent then
  // leave them so.
  if (allocValues) AllocFields();
}

TDataRecord::~TDataRecord() = default;

void TDataRecord::AllocField(int i) {
  const TDataType t = Type(i);
  // A text needs no preparation, since setting it also works on a null field. Numbers, dates and
  // booleans get a zero, because SetPresent writes only to fields that have a value.
  if (IsText(t) || t == dtUnknown) return;
  values_.at(i) = Slot{TValue::Zero(t), nullptr};
}

void TDataRecord::AllocFields() {
  for (int i = 0; i < Count(); ++i) AllocField(i);
}

void TDataRecord::ShareValue(int i, const TDataRecord& other, int j) {
  const TValue& v = other.Value(j);
  // Keeps the address of the value, not a copy: the record it lies in must outlive this one, and a
  // change there shows here. A null is not pointed at but leaves an empty slot.
  values_.at(i) = v.IsNull() ? Slot{} : Slot{TValue(), &v};
}

// Unlike SetPresent, this also fills a null field and accepts texts, converting to the field's
// type.
void TDataRecord::SetValue(int i, const TValue& v) { Own(i) = v.CastTo(Type(i)); }

void TDataRecord::SetPresent(int i, const TValue& v) {
  const TDataType t = Type(i);
  if (IsText(t) || !HasValue(i)) return;
  Slot& s = values_[i];
  // Dropping the pointer makes the new value this record's own; the record it was shared from
  // keeps its value.
  s.shared = nullptr;
  if (v.Type() == t) s.own = v;  // assigned in place: no temporary per row
  else s.own = v.CastTo(t);
}

// The integer, date and boolean getters do not parse texts but give 0 or false; only
// GetValueAsFloat reads a number out of a string field.
std::int32_t TDataRecord::GetValueAsInteger(int i) const {
  return IsText(Type(i)) ? 0 : Value(i).AsInteger();
}

TDateTime TDataRecord::GetValueAsDateTime(int i) const {
  return IsText(Type(i)) ? 0 : Value(i).AsDateTime();
}

bool TDataRecord::GetValueAsBoolean(int i) const {
  return !IsText(Type(i)) && Value(i).AsBoolean();
}

// A field of the value's own type takes it where its value lies, without a
// temporary value (rows read one after another into one record); a nil
// value stays nil, as SetPresent leaves it.
void TDataRecord::SetValueAsInteger(int i, std::int32_t v) {
  if (Type(i) != dtInteger) SetPresent(i, TValue::Integer(v));
  else if (HasValue(i)) Own(i).AssignInteger(v);
}

void TDataRecord::SetValueAsDateTime(int i, TDateTime d) {
  if (Type(i) != dtDateTime) SetPresent(i, TValue::DateTime(d));
  else if (HasValue(i)) Own(i).AssignDateTime(d);
}

void TDataRecord::SetValueAsBoolean(int i, bool v) { SetPresent(i, TValue::Boolean(v)); }

// Null for a field that is no text and for a missing text, which callers can thus tell from an
// empty one. The pointer leads into the value itself, so it must not be kept across a change of
// the field.
const std::string* TDataRecord::GetValueAsPChar(int i) const {
  if (!IsText(Type(i))) return nullptr;
  return Value(i).TextPtr();
}

std::string TDataRecord::GetValueAsLongString(int i) const {
  const std::string* s = GetValueAsPChar(i);
  return s ? *s : std::string();
}

void TDataRecord::SetOwnedText(int i, std::string_view text) {
  // A field of another type raises here, where SetPresent would skip a field that does not suit
  // it.
  if (!IsText(Type(i))) RaiseError(Msg::InternalError, "TDataRecord.SetValueAsPChar");
  Slot& s = values_.at(i);
  s.shared = nullptr;
  s.own.AssignText(text, Type(i));
}

void TDataRecord::SetValueAsPChar(int i, const std::string* text) {
  if (!text) {
    if (!IsText(Type(i))) RaiseError(Msg::InternalError, "TDataRecord.SetValueAsPChar");
    // Stores a null of the field's own type, which is not the same as an empty text.
    values_.at(i) = Slot{TValue::Null(Type(i)), nullptr};
    return;
  }
  SetOwnedText(i, *text);
}

void TDataRecord::SetValueAsLongString(int i, std::string_view text) { SetOwnedText(i, text); }

long double TDataRecord::GetValueAsFloat(int i) const {
  switch (Type(i)) {
    // Only the first 255 characters are parsed. Memos and images fall to the default and give 0.
    case dtString: return QyStrToFloat(Short(GetValueAsLongString(i)), false);
    case dtInteger:
    case dtFloat:
    case dtDateTime:
    case dtBoolean: return Value(i).AsFloat();
    default: return 0;
  }
}

void TDataRecord::SetValueAsFloat(int i, long double x, const TFormatSettings& fs) {
  if (Type(i) == dtFloat) {
    if (HasValue(i)) Own(i).AssignFloat(x);
  } else if (Type(i) == dtString) {
    SetValueAsLongString(i, FloatToStrGeneral(x, fs));
  } else {
    // SetPresent skips texts, so a memo or image field is left unchanged here.
    SetPresent(i, TValue::Float(x));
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
  // A null number, date or boolean stays null whatever the text says, because the setters below
  // write only to fields that have a value.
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
  // The source type picks the path: text to text keeps a null, text to another type is parsed, and
  // an integer, date or boolean leaves a text field as it was.
  const TDataType t = Type(i);
  if (IsText(t)) {
    // Texts are copied whole, a missing text stays missing.
    if (IsText(dest.Type(j))) dest.SetValueAsPChar(j, GetValueAsPChar(i));
    else dest.SetValueAsString(j, GetValueAsLongString(i));
    return;
  }
  if (t == dtUnknown) return;
  if (IsText(dest.Type(j))) {
    // Of the numbers only a float is written into a text field.
    if (t == dtFloat) dest.SetValueAsFloat(j, GetValueAsFloat(i), InternalFormat());
    return;
  }
  const TValue& v = Value(i);
  // The target decides too: SetPresent leaves a null target null, so a caller that wants the value
  // must allocate the field first, as AddRecord does.
  dest.SetPresent(j, v.IsNull() ? TValue::Zero(t) : v);  // a nil number copies as 0
}

// Fields are paired by position, not by name; those beyond the shorter record are left alone.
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
      // Date 0 stands for no date and shows as nothing, whatever the format. Integers are
      // formatted as floats above, and memos and images give an empty text.
      if (d == 0) return {};
      if (!format.empty()) return FormatEnhancedDate(format, d, fs);
      return FormatDateTime(fs.ShortDateFormat, d, fs);
    }
    case dtBoolean: return FormatBool(format, GetValueAsBoolean(i), fs);
    default: return {};
  }
}

std::string TDataRecord::Packed() const {
  // The fields follow one another with no header or separator, so only the same definitions can
  // read them back. An integer 258 and a text "ab" give 02 01 00 00 61 62 00. A null float or date
  // is written as zero bytes and a null text as an empty one, so those nulls come back as values.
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
  if (!WriteAll(fd, Packed()))
    throw std::system_error(errno, std::generic_category(), "TDataRecord.WriteToFile");
}

bool TDataRecord::ReadFromFile(int fd) {
  // Reads one record at the current file position and leaves the position right after it. The
  // result is false at the end of the file, and also when the file ends inside the record; the
  // fields parsed by then have already been replaced.
  if (!allocValues_) RaiseError(Msg::InternalError, "TDataRecord.ReadFromFile");
  // The record is read in a window of its fields' sizes; a record whose texts
  // are longer reads on in windows that double each time, so that a long
  // text (or one that lacks its closing NUL) is read in linear time.
  std::size_t window = std::max<std::size_t>(Defs().RecordMemSize(), 64);
  std::vector<unsigned char> buf;
  bool atEnd = false;
  auto readMore = [&] {
    // From 64 bytes the buffer grows to 128, 256 and 512, each further read being as large as all
    // that came before.
    if (!buf.empty()) window = std::max(window, buf.size());
    const std::size_t old = buf.size();
    buf.resize(old + window);
    const ssize_t n = ReadUpTo(fd, buf.data() + old, window);
    if (n < 0) throw std::system_error(errno, std::generic_category(), "TDataRecord.ReadFromFile");
    const std::size_t got = static_cast<std::size_t>(n);
    // A window that comes back short is taken as the end of the file, so no further read is tried.
    atEnd = got < window;
    buf.resize(old + got);
  };
  readMore();
  if (buf.empty()) return false;
  for (;;) {
    // Parsing starts again at the first field after each further read; the fields already set
    // simply get the same values once more.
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
      // The position never passes the end of the buffer, so this subtraction cannot wrap.
      if (buf.size() - pos < width) {
        complete = false;
        break;
      }
      const unsigned char* p = buf.data() + pos;
      TValue v;
      switch (t) {
        case dtInteger: v = TValue::Integer(static_cast<std::int32_t>(GetLE(p, 4))); break;
        case dtFloat: v = TValue::Float(BytesToExtended(p)); break;
        case dtDateTime: v = TValue::DateTime(std::bit_cast<double>(GetLE(p, 8))); break;
        default: v = TValue::Boolean(p[0] != 0); break;
      }
      values_[i] = Slot{std::move(v), nullptr};
      pos += width;
    }
    if (complete) {
      // The window usually takes in bytes of the next record, which must be given back: a 20-byte
      // record read in a window of 64 seeks back 44. The file must therefore allow seeking.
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

int CompareValues(const TValue& a, const TValue& b, TDataType type, bool caseSensitive) {
  // The type serves only for this check; the comparison goes by the values themselves. A type with
  // its eighth bit set would fail here, which is why TDataIndex::Compare masks it off.
  if (type > dtBoolean) RaiseError(Msg::InternalError, "CompareValues");
  return Compare(a, b, caseSensitive);
}

// ----- TDataIndex -----

TDataIndex::TDataIndex(const TQyFieldDefs& fieldDefs, bool sortedInsert, bool copyValues)
    : SortedInsert(sortedInsert), CopyValues(copyValues), fieldDefs_(&fieldDefs) {}

TDataIndex::~TDataIndex() { Clear(); }

void TDataIndex::CheckEmpty(const char* routine) const {
  // Key records get their slots from the key definitions when they are built, so a key added later
  // would be missing from the existing ones.
  if (Count() != 0) RaiseError(Msg::InternalError, routine);
}

void TDataIndex::AddKeyDef(std::string_view name, std::int8_t way) {
  CheckEmpty("TDataIndex.AddKeyDef");
  const int n = fieldDefs_->FindFieldNo(name);
  keyDefs_.AddFieldDef(name, fieldDefs_->GetFieldType(n), 0);
  TFieldDef& key = keyDefs_.Def(keyDefs_.Count() - 1);
  // For a key, DataFieldNo is the column of the data record that AddRecord takes the value from.
  key.DataFieldNo = static_cast<std::uint16_t>(n);
  key.Way = way;
}

void TDataIndex::AddTypedKeyDef(std::string_view name, TDataType type, std::int8_t way) {
  CheckEmpty("TDataIndex.AddTypedKeyDef");
  keyDefs_.AddFieldDef(name, type, 0);
  TFieldDef& key = keyDefs_.Def(keyDefs_.Count() - 1);
  // The name is not looked up in the field definitions: key number k takes field k of the records
  // added, so these must hold their fields in key order.
  key.DataFieldNo = static_cast<std::uint16_t>(keyDefs_.Count() - 1);
  key.Way = way;
}

// The fields other than texts start at zero rather than null, so that the setters take effect on a
// record prepared for a search.
std::unique_ptr<TDataRecord> TDataIndex::NewKeyRecord() const {
  return std::make_unique<TDataRecord>(keyDefs_, true);
}

std::int64_t TDataIndex::AddRecord(const TDataRecord& record) {
  try {
    auto keys = std::make_unique<TDataRecord>(keyDefs_, CopyValues);
    for (int k = 0; k < keyDefs_.Count(); ++k) {
      const int n = keyDefs_.GetDataFieldNo(k);
      // Values are shared only if the index does not copy and the types agree; then the data
      // record must outlive the index entry. A key of another type needs a converted copy of its
      // own.
      if (!CopyValues && record.Defs().GetFieldType(n) == keyDefs_.GetFieldType(k)) {
        keys->ShareValue(k, record, n);
      } else {
        // CopyField does not write to a null number, date or boolean, so the key needs a value
        // first.
        if (!keys->HasValue(k)) keys->AllocField(k);
        record.CopyField(n, *keys, k);
      }
    }
    // The record number leads from the key entry back to the data record.
    keys->RecNo = record.RecNo;
    if (SortedInsert && keyDefs_.Count() > 0) return InsertSorted(std::move(keys));
    // The flat list and the blocks are never in use together; appending to the list while blocks
    // exist would hide the new item from At.
    Settle();
    items_.push_back(std::move(keys));
    return Count() - 1;
  } catch (const std::bad_alloc&) {
    RaiseError(Msg::DataTooLarge, "");
  }
}

namespace {
// A sorted index of at least this many items goes into blocks of this many
// at its first insertion inside.
constexpr std::size_t kIndexBlocksFrom = 4096;
// MakeBlocks fills blocks to this size, half of the smallest split limit, so each has room to
// grow.
constexpr std::size_t kIndexBlockHalf = 512;
// A block past this size is split in two halves. An insertion moves half a
// block's pointers and counts itself in the ends of the blocks after its
// own: blocks growing as the square root of the count keep both small.
std::size_t IndexBlockLimit(std::int64_t count) {
  // The limit stays at 1024 up to about 4.2 million items; at 16 million it is 2000.
  return std::max<std::size_t>(2 * kIndexBlockHalf,
                               static_cast<std::size_t>(std::sqrt(double(count) / 4)));
}
}  // namespace

const TDataRecord& TDataIndex::At(std::int64_t i) const {
  if (blocks_.empty()) return *items_[static_cast<std::size_t>(i)];
  // Each entry of blockEnds_ is the position just past its block. With ends 512 and 1024, position
  // 512 belongs to block 1 at offset 0, hence the search for the first end greater than i. The
  // range of i is not checked here but by the callers.
  const auto b = static_cast<std::size_t>(
      std::upper_bound(blockEnds_.begin(), blockEnds_.end(), i) - blockEnds_.begin());
  return *blocks_[b][static_cast<std::size_t>(i - BlockStart(b))];
}

std::int64_t TDataIndex::FirstAbove(const TDataRecord& keys, bool orEqual) const {
  // Needs the items in the order of CompareItems. With keys 10, 20, 20, 30 a search for 20 gives 1
  // when orEqual is set, the first match, and 3 when it is not, the place after the last match. If
  // nothing is above, the result is the item count.
  const auto above = [&](const TDataRecord& item) {
    const int c = CompareItems(item, keys);
    return orEqual ? c >= 0 : c > 0;
  };
  const auto inList = [&](const TItems& items) -> std::int64_t {
    // Keys that come in order go to the end at the cost of one comparison.
    if (items.empty() || !above(*items.back())) return static_cast<std::int64_t>(items.size());
    return std::partition_point(items.begin(), items.end(),
                                [&](const auto& item) { return !above(*item); }) -
           items.begin();
  };
  if (blocks_.empty()) return inList(items_);
  // The last item of a block tells whether the place can lie in it, so the first block whose last
  // item is above holds the answer. This relies on no block being empty.
  const auto b = static_cast<std::size_t>(
      std::partition_point(blocks_.begin(), blocks_.end(),
                           [&](const TItems& block) { return !above(*block.back()); }) -
      blocks_.begin());
  if (b == blocks_.size()) return blockedCount_;
  return BlockStart(b) + inList(blocks_[b]);
}

std::int64_t TDataIndex::InsertSorted(std::unique_ptr<TDataRecord> keys) {
  // Equal keys go after those already present, so they stay in order of arrival. The position
  // remains right after MakeBlocks, which keeps the order of the items.
  const std::int64_t pos = FirstAbove(*keys, false);
  if (blocks_.empty()) {
    if (pos == Count() || items_.size() < kIndexBlocksFrom) {
      items_.insert(items_.begin() + pos, std::move(keys));
      return pos;
    }
    MakeBlocks();
  }
  // The block that holds the position, the earlier one at a boundary.
  const auto b = std::min(
      static_cast<std::size_t>(std::lower_bound(blockEnds_.begin(), blockEnds_.end(), pos) -
                               blockEnds_.begin()),
      blocks_.size() - 1);
  TItems& block = blocks_[b];
  block.insert(block.begin() + (pos - BlockStart(b)), std::move(keys));
  ++blockedCount_;
  // The block's own end and those of the blocks behind it move by one. This comes before a split,
  // which computes the new end from these numbers.
  for (std::size_t i = b; i < blockEnds_.size(); ++i) ++blockEnds_[i];
  if (block.size() > IndexBlockLimit(blockedCount_)) SplitBlock(b);
  return pos;
}

void TDataIndex::MakeBlocks() {
  // Rounded up: 5000 items need 10 blocks, nine of 512 and a last one of 392, whose end is cut to
  // 5000 below.
  std::vector<TItems> blocks((items_.size() + kIndexBlockHalf - 1) / kIndexBlockHalf);
  std::vector<std::int64_t> ends(blocks.size());
  // Every allocation before the first item moves: a failure loses nothing.
  for (TItems& block : blocks) block.reserve(kIndexBlockHalf);
  for (std::size_t i = 0; i < items_.size(); ++i)
    blocks[i / kIndexBlockHalf].push_back(std::move(items_[i]));
  for (std::size_t b = 0; b < blocks.size(); ++b)
    ends[b] = std::int64_t(std::min((b + 1) * kIndexBlockHalf, items_.size()));
  blockedCount_ = static_cast<std::int64_t>(items_.size());
  TItems().swap(items_);
  blocks_ = std::move(blocks);
  blockEnds_ = std::move(ends);
}

void TDataIndex::SplitBlock(std::size_t b) {
  // Room first (moving the blocks), then the new half, then the moves,
  // which cannot fail.
  if (blocks_.size() == blocks_.capacity()) blocks_.reserve(2 * blocks_.size());
  if (blockEnds_.size() == blockEnds_.capacity()) blockEnds_.reserve(2 * blockEnds_.size());
  // Taken only after the reservations, which may move the blocks and would leave an earlier
  // reference dangling.
  TItems& block = blocks_[b];
  const std::size_t half = block.size() / 2;
  TItems tail(std::make_move_iterator(block.begin() + std::ptrdiff_t(half)),
              std::make_move_iterator(block.end()));
  block.resize(half);
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(tail));
  // The front half gets a new end and the old end passes to the tail: a block from 512 to 1537
  // splits into 512 to 1024 and 1024 to 1537.
  blockEnds_.insert(blockEnds_.begin() + static_cast<std::ptrdiff_t>(b),
                    BlockStart(b) + std::int64_t(half));
}

void TDataIndex::Settle() {
  if (blocks_.empty()) return;
  TItems items;
  // Reserved before the first move, so a failed allocation leaves the blocks whole. Only pointers
  // move, so the key records keep their addresses.
  items.reserve(static_cast<std::size_t>(blockedCount_));
  for (TItems& block : blocks_)
    for (auto& item : block) items.push_back(std::move(item));
  items_ = std::move(items);
  blocks_.clear();
  blockEnds_.clear();
  blockedCount_ = 0;
}

int TDataIndex::Compare(const TDataRecord& a, const TDataRecord& b, bool caseSensitive) const {
  for (int k = 0; k < keyDefs_.Count(); ++k) {
    const TFieldDef& key = keyDefs_.Def(k);
    // The first key that differs decides. Way multiplies the result: with -1, comparing 5 with 7
    // turns from negative to positive and 7 comes first.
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
  if (i < 0 || i >= Count()) RaiseError(Msg::InternalError, "TDataIndex.CompareWithKeys");
  return CompareItems(At(i), keys);
}

TDataRecord* TDataIndex::KeysAtPos(std::int64_t i) const {
  if (i < 0 || i >= Count()) return nullptr;
  // The caller gets a record it may write to, but changing key values in a sorted index would
  // break the order that the searches rely on.
  return const_cast<TDataRecord*>(&At(i));
}

std::int64_t TDataIndex::FindInsertPosition(const TDataRecord& keys) const {
  return FirstAbove(keys, false);
}

bool TDataIndex::FindKeys(const TDataRecord& keys) {
  const std::int64_t first = FirstAbove(keys, true);
  // FirstAbove gives the first item not below the keys, which is a match only if it is also equal.
  // Position is the first of several matches, or -1.
  Position = first < Count() && CompareItems(At(first), keys) == 0 ? first : -1;
  return Position >= 0;
}

bool TDataIndex::FindNext() {
  if (Position < 0 || Position >= Count() - 1) return false;
  // Goes on only while the next item has equal keys; at the end of the run Position stays on the
  // last match.
  if (CompareItems(At(Position + 1), At(Position)) != 0) return false;
  ++Position;
  return true;
}

void TDataIndex::FindBest(const TDataRecord& keys) {
  if (FindKeys(keys)) return;
  // Without a match, takes the first item above the keys, or the last item if none is: among 10,
  // 20, 30 a search for 25 or for 40 lands on 30. An empty index gives -1.
  Position = std::min(FindInsertPosition(keys), Count() - 1);
}

void TDataIndex::Sort() {
  // With SortedInsert the insertions already keep the order. The stable sort below leaves items
  // with equal keys in their order of arrival.
  if (keyDefs_.Count() == 0 || SortedInsert) return;
  Settle();
  const bool cs = CaseSensitive;
  std::stable_sort(items_.begin(), items_.end(),
                   [&](const auto& a, const auto& b) { return Compare(*a, *b, cs) < 0; });
}

void TDataIndex::Reverse() {
  Settle();
  std::reverse(items_.begin(), items_.end());
  reversed_ = !reversed_;
}

void TDataIndex::ReductToDistinct() {
  // Keeps a record only when the next one has other keys.
  Settle();
  // Only neighbours are compared, so equal keys must lie together: A A B A keeps the second A, the
  // B and the last A. Each item is moved after its comparison, so both sides of a comparison are
  // still there.
  std::vector<std::unique_ptr<TDataRecord>> kept;
  kept.reserve(items_.size());
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (i + 1 == items_.size() || CompareItems(*items_[i], *items_[i + 1]) != 0)
      kept.push_back(std::move(items_[i]));
  items_ = std::move(kept);
}

void TDataIndex::Clear() {
  // The key definitions stay, and since the index is empty again, further keys may be added.
  items_.clear();
  blocks_.clear();
  blockEnds_.clear();
  blockedCount_ = 0;
  reversed_ = false;
}

bool ExactKeyBytes(const TDataRecord& keys, std::string& out, bool floatsAndDates) {
  // Builds a byte string in which a letter marks the kind of each value, so a null, an empty text
  // and a zero differ. When a value has no exact form the result is false and the string is
  // incomplete, not to be used.
  out.clear();
  for (int i = 0; i < keys.Count(); ++i) {
    const TValue& v = keys.Value(i);
    if (v.IsNull()) {
      out += 'n';
    } else if (const std::string* text = v.TextPtr()) {
      // The length keeps neighbouring texts apart: "ab", "c" and "a", "bc" would otherwise run
      // together alike. It is written in the machine's own byte order, so these bytes suit
      // comparisons in memory.
      const auto size = std::uint32_t(text->size());
      out += 't';
      out.append(reinterpret_cast<const char*>(&size), sizeof size);
      out += *text;
    } else if (v.Type() == dtInteger && v == TValue::Integer(v.AsInteger())) {
      const std::int32_t n = v.AsInteger();
      out += 'i';
      out.append(reinterpret_cast<const char*>(&n), sizeof n);
    } else if (v.Type() == dtBoolean && v == TValue::Boolean(v.AsBoolean())) {
      out += v.AsBoolean() ? 'T' : 'F';
    } else if (floatsAndDates && v.Type() == dtDateTime) {
      double d = v.AsDateTime();
      if (d != d) return false;
      // Turns a negative zero into a positive one, as the two compare equal but differ in their
      // bytes. A NaN, unequal even to itself, was refused above.
      if (d == 0) d = 0;
      out += 'd';
      out.append(reinterpret_cast<const char*>(&d), sizeof d);
    } else if (floatsAndDates && v.Type() == dtFloat) {
      long double x = v.AsFloat();
      if (x != x) return false;
      unsigned char raw[sizeof(long double)] = {};
      if (x == 0) x = 0;
      // Only the ten bytes that carry the value are taken; the padding of a long double may hold
      // anything and would make equal numbers differ.
      std::memcpy(raw, &x, 10);
      out += 'f';
      out.append(reinterpret_cast<const char*>(raw), 10);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace qy
