/*
 * Moves column values between a dataset's cursor, data records, other fields and display text. On
 * a row read a typed field fills its current slot, natively when the connector has typed access
 * and otherwise from text parsed by its traits; TakeNativeRow does the same for a row read in one
 * call. Writing back goes the same two ways, with text as the fallback. A null typed slot is kept
 * cleared to T{}, and typed writes advance the counter behind ValueStamp. Memo and picture fields
 * skip the traits and fetch their value on demand from a memory table, a pull dataset or the
 * cursor.
 */
#include "env/db_fields.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include "env/cursor_entry.h"
#include "env/real_dataset.h"
#include "env/real_table.h"
#include "lib/conversions.h"
#include "lib/records.h"

namespace qy {

namespace {

// The native null of an integer column.
constexpr std::int32_t kNativeNullInteger = INT32_MIN;
// A native text that fills the short text may have been cut there.
constexpr std::size_t kNativeTextCut = 255 - 4;

// Cuts toward zero before the range test: -2.9 gives -2, and 2147483647.9 still fits, while
// 2147483648 throws.
std::int32_t TruncToInt32(long double x) {
  const long double t = std::trunc(x);
  // Written as a negated "in range" because comparisons with NaN are false: NaN throws here
  // instead of reaching the cast, whose result would be undefined.
  if (!(t >= INT32_MIN && t <= INT32_MAX)) throw std::range_error("Range check error");
  return static_cast<std::int32_t>(t);
}

}  // namespace

// ----------------------------------------------------------------- base

TDbField::TDbField(const std::string& name, TRealDataset& dataset, TDataType type,
                   std::uint16_t fieldNo)
    : Dataset(&dataset),
      DataType(type),
      FieldNo(fieldNo),
      Name(name),
      valueSlot_(&dataset.ValueSlot) {}

const TFormatSettings& TDbField::UserFormats() const { return Dataset->Formats; }

std::string TDbField::Description() const { return MetaField ? MetaField->GetDescription() : Name; }

std::string TDbField::Format() const {
  if (MetaField) {
    std::string f = MetaField->GetFormat();
    if (!f.empty()) return f;
  }
  return UserFormats().DefaultFormats[DataType];
}

void TDbField::Unsupported(const char* operation) const {
  RaiseError(Msg::InternalError, "TDbField." + std::string(operation) + " (" + Name + ")");
}

// Subclasses override the conversions they support. What stays with the base raises an error
// naming the operation and the field, as GetAsDateTime does on an integer field.
TValue TDbField::Value() { return TValue::Null(DataType); }
bool TDbField::GetAsBoolean() { Unsupported("GetAsBoolean"); }
TDateTime TDbField::GetAsDateTime() { Unsupported("GetAsDateTime"); }
long double TDbField::GetAsFloat() { Unsupported("GetAsFloat"); }
std::int32_t TDbField::GetAsInteger() { Unsupported("GetAsInteger"); }
std::string TDbField::GetAsLongString() { return GetAsString(); }
std::string TDbField::GetAsString() { Unsupported("GetAsString"); }
void TDbField::SetAsBoolean(bool) { Unsupported("SetAsBoolean"); }
void TDbField::SetAsDateTime(TDateTime) { Unsupported("SetAsDateTime"); }
void TDbField::SetAsFloat(long double) { Unsupported("SetAsFloat"); }
void TDbField::SetAsInteger(std::int32_t) { Unsupported("SetAsInteger"); }
void TDbField::SetAsLongString(const std::string&) { Unsupported("SetAsLongString"); }
void TDbField::SetAsString(const std::string&) { Unsupported("SetAsString"); }
// For memo and picture fields this sets the flag alone: Text or Handle keeps its content. Typed
// fields override it and clear the slot as well.
void TDbField::SetIsNull(bool flag) { SetNullFlag(flag); }
std::string TDbField::AsFormatted(const std::string&) { Unsupported("AsFormatted"); }
void TDbField::AssignPriorValue() { Unsupported("AssignPriorValue"); }
bool TDbField::Changed() { Unsupported("Changed"); }
void TDbField::CopyFromRecord(const TDataRecord&, int) { Unsupported("CopyFromRecord"); }
void TDbField::CopyToField(TDbField&, bool) {}
void TDbField::CopyToRecord(TDataRecord&, int) { Unsupported("CopyToRecord"); }
std::string TDbField::TextIn(const TFormatSettings&) { Unsupported("TextIn"); }

// A cursor without a connector counts as not native, so reads and writes then go through text.
bool TDbField::NativeAccess() const {
  const TDataConnector* c = Dataset->CurrentCursor().Connector();
  return c && c->NativeData;
}

// LastReadField says whose text the cursor's buffer holds. A repeated read takes the buffer and
// leaves the null flag as it is. After a row move LastReadField must no longer name this field, or
// the text of the old row would come back.
std::string TDbField::ReadText() {
  TDataCursor& c = Dataset->CurrentCursor();
  if (Dataset->LastReadField == this) return c.BufferText();
  std::string text = c.GetField(FieldNo);
  // The call is virtual: on a typed field an empty text also clears the slot, not just the flag.
  SetIsNull(text.empty());
  Dataset->LastReadField = this;
  return text;
}

void TDbField::ReadValue() { ReadText(); }

void TDbField::TakeNativeValue(TDataCursor&, const unsigned char*&) {
  Unsupported("TakeNativeValue");
}

// A null is not sent at all. Other values go out in the internal format, not the user's, so that
// what is stored does not depend on the settings of whoever wrote it.
void TDbField::WriteValue() {
  if (IsNull()) return;
  TDataCursor& c = Dataset->CurrentCursor();
  const std::string text = TextIn(InternalFormat());
  c.Call(QY_CURSOR_ENTRY(c, SetField)(c.Reader(), FieldNo, text.c_str()));
}

// ----------------------------------------------------------------- typed base

namespace {

// What each small type does its own way. Every traits class has:
//   Make(v)                      the value as a TValue
//   FromRecord(record, index)    a record's value
//   CopyTo(target, v, add)       v into another field (added for numbers)
//   Text(v, fs)                  the value's text in `fs`
//   ReadNative(c, no, slot)      reads the connector's typed value into the
//                                slot; true when it is null
//   FromNativeRow(c, no, p, slot) the same from a row read in one call, at p
//   FromStoredText(text, user)   a connector's text read back; nullopt when
//                                it is no value (not for texts)
//   WriteNative(c, no, v)        writes the typed value; false when the type
//                                cannot take it and the text is written instead
template <typename T>
struct TDbFieldTraits;

// For texts null and empty are the same thing: both native reads report null by slot.empty().
// There is no FromStoredText here, since a stored text needs no parsing.
template <>
struct TDbFieldTraits<std::string> {
  static TValue Make(const std::string& v) { return TValue::Text(v); }
  static void Assign(TValue& target, const std::string& v) { target.AssignText(v); }
  static std::string FromRecord(const TDataRecord& record, int index) {
    return record.GetValueAsLongString(index);
  }
  static void CopyTo(TDbField& target, const std::string& v, bool) { target.SetAsString(v); }
  static std::string Text(const std::string& v, const TFormatSettings&) { return v; }
  static bool ReadNative(TDataCursor& c, std::uint16_t fieldNo, std::string& slot) {
    // Read into the slot's own string: its storage serves row after row.
    c.ReadNativeStringInto(fieldNo, slot, 255);
    // Texts longer than a short text come whole through the text read.
    if (slot.size() >= kNativeTextCut) slot = c.GetField(fieldNo);
    return slot.empty();
  }
  static bool FromNativeRow(TDataCursor& c, std::uint16_t fieldNo, const unsigned char*& p,
                            std::string& slot) {
    // The row holds a length byte and then that many bytes, with no terminator: "abc" takes four
    // bytes, so p moves by 3 + 1.
    const std::size_t n = *p;
    // Cleared and appended: the copy into the slot's own storage, without
    // the checks of a replacement that may overlap its source.
    slot.clear();
    slot.append(reinterpret_cast<const char*>(p + 1), n);
    p += n + 1;
    // A text of 250 bytes is kept as it came; from 251 on it is fetched again in full. p has
    // already moved by the length in the row, so the longer text does not disturb the position of
    // the next field.
    if (slot.size() >= kNativeTextCut) slot = c.GetField(fieldNo);
    return slot.empty();
  }
  static bool WriteNative(TDataCursor& c, std::uint16_t fieldNo, const std::string& v) {
    // The length must fit one byte. Returning false sends a longer text through
    // TDbField::WriteValue, which passes it whole.
    if (v.size() > 255) return false;
    unsigned char shortText[256];
    shortText[0] = static_cast<unsigned char>(v.size());
    std::memcpy(shortText + 1, v.data(), v.size());
    c.Call(QY_CURSOR_ENTRY(c, WriteNativeStringField)(c.Reader(), fieldNo, shortText, 255));
    return true;
  }
};

template <>
struct TDbFieldTraits<std::int32_t> {
  static TValue Make(std::int32_t v) { return TValue::Integer(v); }
  static void Assign(TValue& target, std::int32_t v) { target.AssignInteger(v); }
  static std::int32_t FromRecord(const TDataRecord& record, int index) {
    return record.GetValueAsInteger(index);
  }
  static void CopyTo(TDbField& target, std::int32_t v, bool add) {
    // The sum is made in the target's own type. A target that is not an integer gets SetAsFloat,
    // which raises an error on fields that do not take floats, such as text or date fields.
    if (target.DataType == dtInteger) target.SetAsInteger(add ? target.GetAsInteger() + v : v);
    else target.SetAsFloat(add ? target.GetAsFloat() + v : v);
  }
  static std::string Text(std::int32_t v, const TFormatSettings&) { return std::to_string(v); }
  static bool ReadNative(TDataCursor& c, std::uint16_t fieldNo, std::int32_t& slot) {
    slot = c.ReadNativeInteger(fieldNo);
    // INT32_MIN is taken by the null, so a column value of -2147483648 read natively becomes null
    // too.
    return slot == kNativeNullInteger;
  }
  static bool FromNativeRow(TDataCursor&, std::uint16_t, const unsigned char*& p,
                            std::int32_t& slot) {
    std::memcpy(&slot, p, sizeof slot);
    p += sizeof slot;
    return slot == kNativeNullInteger;
  }
  static std::optional<std::int32_t> FromStoredText(const std::string& text,
                                                    const TFormatSettings&) {
    return TryQyStrToInt(text);
  }
  static bool WriteNative(TDataCursor& c, std::uint16_t fieldNo, std::int32_t v) {
    c.Call(QY_CURSOR_ENTRY(c, WriteNativeIntegerField)(c.Reader(), fieldNo, &v));
    return true;
  }
};

template <>
struct TDbFieldTraits<long double> {
  static TValue Make(long double v) { return TValue::Float(v); }
  static void Assign(TValue& target, long double v) { target.AssignFloat(v); }
  static long double FromRecord(const TDataRecord& record, int index) {
    return record.GetValueAsFloat(index);
  }
  static void CopyTo(TDbField& target, long double v, bool add) {
    target.SetAsFloat(add ? target.GetAsFloat() + v : v);
  }
  static std::string Text(long double v, const TFormatSettings& fs) {
    return FloatToStrGeneral(v, fs);
  }
  static bool ReadNative(TDataCursor& c, std::uint16_t fieldNo, long double& slot) {
    slot = c.ReadNativeFloat(fieldNo);
    return slot == NullFloat();
  }
  static bool FromNativeRow(TDataCursor&, std::uint16_t, const unsigned char*& p,
                            long double& slot) {
    std::memcpy(&slot, p, sizeof slot);
    // The null float is a normal number: where the value is the processor's
    // ten bytes, it equals them alone, which are compared without a load of
    // the number.
    bool null = false;
    // A 64-bit mantissa marks the ten-byte format, whose remaining storage is padding that must
    // stay out of the comparison. Other formats, such as a long double equal to double, compare as
    // numbers.
    if constexpr (std::numeric_limits<long double>::digits == 64)
      null = std::memcmp(p, kNullFloatBytes, sizeof kNullFloatBytes) == 0;
    else null = slot == NullFloat();
    // The step to the next field is the size the row uses, which need not equal sizeof slot.
    p += QY_NATIVE_FLOAT_SIZE;
    return null;
  }
  static std::optional<long double> FromStoredText(const std::string& text,
                                                   const TFormatSettings&) {
    return TryQyStrToFloat(text);
  }
  static bool WriteNative(TDataCursor& c, std::uint16_t fieldNo, long double v) {
    c.Call(QY_CURSOR_ENTRY(c, WriteNativeFloatField)(c.Reader(), fieldNo, &v));
    return true;
  }
};

template <>
struct TDbFieldTraits<double> {
  static TValue Make(double v) { return TValue::DateTime(v); }
  static void Assign(TValue& target, double v) { target.AssignDateTime(v); }
  static double FromRecord(const TDataRecord& record, int index) {
    return record.GetValueAsDateTime(index);
  }
  static void CopyTo(TDbField& target, double v, bool) { target.SetAsDateTime(v); }
  static std::string Text(double v, const TFormatSettings& fs) { return NewDateTimeToStr(v, fs); }
  static bool ReadNative(TDataCursor& c, std::uint16_t fieldNo, double& slot) {
    slot = c.ReadNativeDateTime(fieldNo);
    // Zero is the null of a date-time, here and in FromNativeRow, so the day number 0 at midnight
    // cannot be told from a missing value.
    return slot == 0;
  }
  static bool FromNativeRow(TDataCursor&, std::uint16_t, const unsigned char*& p, double& slot) {
    std::memcpy(&slot, p, sizeof slot);
    p += sizeof slot;
    return slot == 0;
  }
  static std::optional<double> FromStoredText(const std::string& text,
                                              const TFormatSettings& user) {
    // A date is written in the internal format; a time of day alone in the user's.
    return text.find('/') != std::string::npos ? TryQyStrToDateTime(text)
                                               : TryStrToDateTime(text, user);
  }
  static bool WriteNative(TDataCursor& c, std::uint16_t fieldNo, double v) {
    c.Call(QY_CURSOR_ENTRY(c, WriteNativeDateTimeField)(c.Reader(), fieldNo, &v));
    return true;
  }
};

template <>
struct TDbFieldTraits<bool> {
  static TValue Make(bool v) { return TValue::Boolean(v); }
  static void Assign(TValue& target, bool v) { target.AssignBoolean(v); }
  static bool FromRecord(const TDataRecord& record, int index) {
    return record.GetValueAsBoolean(index);
  }
  static void CopyTo(TDbField& target, bool v, bool) { target.SetAsBoolean(v); }
  static std::string Text(bool v, const TFormatSettings& fs) { return BoolToStr(v, fs); }
  static bool ReadNative(TDataCursor& c, std::uint16_t fieldNo, bool& slot) {
    slot = c.ReadNativeBoolean(fieldNo);
    // The native form of a boolean carries no null, so natively read boolean fields are never
    // null; only the text path can make them so.
    return false;
  }
  static bool FromNativeRow(TDataCursor&, std::uint16_t, const unsigned char*& p, bool& slot) {
    slot = *p++ != 0;
    return false;
  }
  static std::optional<bool> FromStoredText(const std::string& text, const TFormatSettings&) {
    return TryQyStrToBool(text);
  }
  static bool WriteNative(TDataCursor& c, std::uint16_t fieldNo, bool v) {
    const std::uint8_t byte = v ? 1 : 0;
    c.Call(QY_CURSOR_ENTRY(c, WriteNativeBooleanField)(c.Reader(), fieldNo, &byte));
    return true;
  }
};

}  // namespace

template <typename T>
TValue TTypedDbField<T>::Value() {
  // The null keeps the field's data type, so a formula still learns which type it reads.
  return IsNull() ? TValue::Null(DataType) : TDbFieldTraits<T>::Make(Shown());
}

template <typename T>
void TTypedDbField<T>::CopyValueTo(TValue& target) {
  if (IsNull()) target = TValue::Null(DataType);
  else TDbFieldTraits<T>::Assign(target, Shown());
}

template <typename T>
std::string TTypedDbField<T>::GetAsString() {
  return IsNull() ? std::string() : TextIn(UserFormats());
}

template <typename T>
std::string TTypedDbField<T>::TextIn(const TFormatSettings& fs) {
  return TDbFieldTraits<T>::Text(Shown(), fs);
}

// Compares the two slots, not their null flags. Since a null slot holds T{}, an integer going from
// 0 to null counts as unchanged, and so does a text going from empty to null. Without a prior row
// the other slot means nothing, and the answer is true.
template <typename T>
bool TTypedDbField<T>::Changed() {
  return Dataset->NoPriorRow || slots_[Slot()] != Prior();
}

// Touches the current slot only, so the previous row's value stays available to Changed and
// AssignPriorValue.
template <typename T>
void TTypedDbField<T>::Store(const T& value) {
  Current() = value;
  SetNullFlag(false);
  Dataset->SetRecordModified();
}

template <typename T>
void TTypedDbField<T>::StoreOrNull(const std::optional<T>& value) {
  if (value) {
    Store(*value);
  } else {
    SetIsNull(true);
    Dataset->SetRecordModified();
  }
}

// Loads a value rather than editing it: unlike Store it does not mark the record modified. The
// null flag is cleared whatever the record holds.
template <typename T>
void TTypedDbField<T>::CopyFromRecord(const TDataRecord& record, int index) {
  Current() = TDbFieldTraits<T>::FromRecord(record, index);
  SetNullFlag(false);
}

template <typename T>
void TTypedDbField<T>::CopyToField(TDbField& target, bool add) {
  // A null source leaves the target as it was, so adding a column into a total skips its nulls: 5,
  // null and 3 add up to 8.
  if (!IsNull()) TDbFieldTraits<T>::CopyTo(target, Shown(), add);
}

template <typename T>
void TTypedDbField<T>::CopyToRecord(TDataRecord& record, int index) {
  // The null flag is not passed on: a null field writes its cleared slot, such as 0 or an empty
  // text.
  record.SetValue(index, TDbFieldTraits<T>::Make(Shown()));
}

template <typename T>
void TTypedDbField<T>::ReadValue() {
  // The native path does not go through ReadText, so it leaves the cursor's text buffer and
  // LastReadField alone.
  if (NativeAccess()) {
    // A null clears the slot the native read filled.
    SetIsNull(TDbFieldTraits<T>::ReadNative(Dataset->CurrentCursor(), FieldNo, Current()));
    return;
  }
  // ReadText has already set the null flag when it fetched the text. The branch below must be "if
  // constexpr", because the string traits have no FromStoredText to compile against.
  std::string text = ReadText();
  if constexpr (std::is_same_v<T, std::string>) {
    // A text is its own value; an empty one is null.
    Current() = std::move(text);
  } else {
    if (IsNull()) return;
    // A stored text that cannot be parsed makes the field null instead of raising an error, so one
    // bad value does not stop the row.
    if (const auto v = TDbFieldTraits<T>::FromStoredText(text, UserFormats())) Current() = *v;
    else SetIsNull(true);
  }
}

// Fills the slot from the row read in one call and leaves p at the next field's value, also when
// this value is null.
template <typename T>
void TTypedDbField<T>::TakeNativeValue(TDataCursor& c, const unsigned char*& p) {
  // The slot is found once: nothing the value's read does moves the dataset.
  const std::uint8_t s = Slot();
  T& slot = slots_[s];
  const bool null = TDbFieldTraits<T>::FromNativeRow(c, FieldNo, p, slot);
  // The slot was written without Current(), so this call is also what advances the change counter.
  // Without it a reader holding an old ValueStamp would go on using the previous value.
  SetNullFlagAt(s, null);
  if (null) slot = T{};
}

// The fields must come in the order of the row's values, since each value's width decides where
// the next one starts: an integer, a boolean and the text "ab" take 4 + 1 + 3 = 8 bytes. types[i]
// must be the data type of fields[i], because the casts are not checked.
void TakeNativeRow(TDataCursor& c, TDbField* const* fields, const std::uint8_t* types,
                   std::size_t count, const unsigned char*& p) {
  for (std::size_t i = 0; i < count; ++i) {
    TDbField* const f = fields[i];
    // Each type is made by one class only (TRealDataset::AddField).
    switch (types[i]) {
      case dtString:
        // The qualified name makes this a direct call. It cannot miss an override, as
        // TakeNativeValue is final in TTypedDbField.
        static_cast<TTypedDbField<std::string>*>(f)->TTypedDbField<std::string>::TakeNativeValue(c,
                                                                                                 p);
        break;
      case dtInteger:
        static_cast<TTypedDbField<std::int32_t>*>(f)->TTypedDbField<std::int32_t>::TakeNativeValue(
            c, p);
        break;
      case dtFloat:
        static_cast<TTypedDbField<long double>*>(f)->TTypedDbField<long double>::TakeNativeValue(c,
                                                                                                 p);
        break;
      case dtDateTime:
        static_cast<TTypedDbField<double>*>(f)->TTypedDbField<double>::TakeNativeValue(c, p);
        break;
      case dtBoolean:
        static_cast<TTypedDbField<bool>*>(f)->TTypedDbField<bool>::TakeNativeValue(c, p);
        break;
      // Memo and picture fields do not override TakeNativeValue, so one in the list raises an
      // error here instead of misreading the bytes that follow.
      default: f->TakeNativeValue(c, p); break;
    }
  }
}

// Text is written when the connector has no typed access or when the traits decline the value,
// which only the string traits do, for texts over 255 bytes.
template <typename T>
void TTypedDbField<T>::WriteValue() {
  if (IsNull()) return;
  if (!NativeAccess() ||
      !TDbFieldTraits<T>::WriteNative(Dataset->CurrentCursor(), FieldNo, Shown()))
    TDbField::WriteValue();
}

// The template bodies and their traits live in this file, so other files can link only to the
// types instantiated here. A further type needs its traits and a line in this list.
template class TTypedDbField<std::string>;
template class TTypedDbField<std::int32_t>;
template class TTypedDbField<long double>;
template class TTypedDbField<double>;
template class TTypedDbField<bool>;

// ----------------------------------------------------------------- string

std::string TStringDbField::AsFormatted(const std::string& format) {
  // No null test is needed: a null text has an empty slot, so FormatStr is given "".
  return FormatStr(format.empty() ? Format() : format, Shown(), UserFormats());
}

// ----------------------------------------------------------------- integer

void TIntegerDbField::SetAsFloat(long double value) { Store(TruncToInt32(value)); }

// Text that is no integer makes the field null and still marks the record modified.
void TIntegerDbField::SetAsString(const std::string& value) {
  StoreOrNull(TryQyStrToInt(value, UserFormats()));
}

std::string TIntegerDbField::AsFormatted(const std::string& format) {
  if (IsNull()) return {};
  const std::string f = format.empty() ? Format() : format;
  // FormatNum is used only when the caller, the meta field or the type's default supplies a
  // format; otherwise the plain digits are shown.
  return f.empty() ? std::to_string(Shown()) : FormatNum(f, Shown(), UserFormats());
}

// ----------------------------------------------------------------- float

std::int32_t TFloatDbField::GetAsInteger() { return TruncToInt32(Shown()); }

void TFloatDbField::SetAsString(const std::string& value) {
  StoreOrNull(TryNewStrToFloat(value, UserFormats()));
}

std::string TFloatDbField::AsFormatted(const std::string& format) {
  if (IsNull()) return {};
  const std::string f = format.empty() ? Format() : format;
  // Without any format the text is the same as GetAsString gives, with the user's separators.
  return f.empty() ? TextIn(UserFormats()) : FormatNum(f, Shown(), UserFormats());
}

// ----------------------------------------------------------------- date-time

void TDateTimeDbField::SetAsString(const std::string& value) {
  // An empty text becomes null before any parsing, so clearing a date does not depend on how the
  // parser treats "".
  StoreOrNull(value.empty() ? std::nullopt : TryNewStrToDateTime(value, UserFormats()));
}

std::string TDateTimeDbField::AsFormatted(const std::string& format) {
  if (IsNull()) return {};
  return FormatEnhancedDate(format.empty() ? Format() : format, Shown(), UserFormats());
}

// ----------------------------------------------------------------- boolean

void TBooleanDbField::SetAsString(const std::string& value) {
  // Takes a number, not a word, and looks at its low byte only: "1" and "-1" give true, "0" and
  // "256" give false (256 & 0xFF is 0), and a text that is no number gives null.
  std::int32_t v = 0;
  StoreOrNull(TryStrToInt(value, v) ? std::optional<bool>((v & 0xFF) != 0) : std::nullopt);
}

std::string TBooleanDbField::AsFormatted(const std::string& format) {
  if (IsNull()) return {};
  return FormatBool(format.empty() ? Format() : format, Shown(), UserFormats());
}

// ----------------------------------------------------------------- memo

TValue TMemoDbField::Value() {
  // The read comes first because a row move does not fill memo fields; until then Text may still
  // belong to an earlier row.
  ReadValue();
  return IsNull() ? TValue::Null(dtMemo) : TValue::Text(Text, dtMemo);
}

std::string TMemoDbField::GetAsLongString() {
  ReadValue();
  return Text;
}

// Does not mark the record modified, unlike the setters of typed fields. A caller making an edit
// has to do that itself, as CopyToField does.
void TMemoDbField::SetAsLongString(const std::string& value) {
  Text = value;
  SetNullFlag(false);
}

void TMemoDbField::CopyFromRecord(const TDataRecord& record, int index) {
  Text = record.GetValueAsLongString(index);
  SetNullFlag(false);
}

void TMemoDbField::CopyToField(TDbField& target, bool) {
  ReadValue();
  if (IsNull()) return;
  // Among the fields only a memo implements SetAsLongString, so any other target raises an error.
  // A null memo returns before this and leaves every kind of target untouched.
  target.SetAsLongString(Text);
  target.Dataset->SetRecordModified();
}

void TMemoDbField::CopyToRecord(TDataRecord& record, int index) {
  // Writes Text as it stands, without reading first, so the memo must have been read for the
  // current row before this call.
  record.SetValueAsLongString(index, Text);
}

// The source depends on the dataset's kind. A memory table without a current record leaves both
// Text and the null flag unchanged; a pull dataset is asked to read the field itself; otherwise
// the text comes through the cursor.
void TMemoDbField::ReadValue() {
  if (auto* table = dynamic_cast<TCustomMemoryTable*>(Dataset)) {
    if (const TDataRecord* record = table->CurrentRecord()) CopyFromRecord(*record, FieldNo);
    return;
  }
  if (auto* pull = dynamic_cast<TCustomPullDataset*>(Dataset)) {
    pull->ReadField(FieldNo);
    return;
  }
  Text = ReadText();
}

// Long texts have no native form here, so the text goes out through SetField even when the
// connector has typed access.
void TMemoDbField::WriteValue() {
  if (IsNull()) return;
  TDataCursor& c = Dataset->CurrentCursor();
  c.Call(QY_CURSOR_ENTRY(c, SetField)(c.Reader(), FieldNo, pText()));
}

// ----------------------------------------------------------------- picture

TValue TImageDbField::Value() {
  ReadValue();
  // Both tests are needed: on the cursor path the flag only says whether the text was empty, so a
  // handle of 0 can occur with the flag clear. Handle 12 gives the text "12" typed as a picture.
  return IsNull() || Handle == 0 ? TValue::Null(dtImage)
                                 : TValue::Text(std::to_string(Handle), dtImage);
}

void TImageDbField::CopyToField(TDbField& target, bool) {
  ReadValue();
  if (IsNull()) return;
  auto* picture = dynamic_cast<TImageDbField*>(&target);
  // Reached only with a picture to copy: a null source has returned already, whatever the target's
  // type. Both fields then hold the same handle number; the image itself is not duplicated.
  if (!picture) Unsupported("CopyToField");
  picture->Handle = Handle;
  picture->SetNullFlag(false);
  target.Dataset->SetRecordModified();
}

void TImageDbField::ReadValue() {
  // A memory table reads its pictures back from the rows it copied.
  if (auto* table = dynamic_cast<TCustomMemoryTable*>(Dataset)) {
    Handle = table->ReadPicture(FieldNo);
    // Handle 0 means no picture, so the flag follows from the handle here.
    SetNullFlag(Handle == 0);
    return;
  }
  if (auto* pull = dynamic_cast<TCustomPullDataset*>(Dataset)) {
    pull->ReadField(FieldNo);
    return;
  }
  Handle = QyStrToHandle(ReadText(), true);
}

// Writes the handle's decimal digits, the same text form that ReadValue parses from a cursor.
void TImageDbField::WriteValue() {
  if (IsNull()) return;
  TDataCursor& c = Dataset->CurrentCursor();
  const std::string text = std::to_string(Handle);
  c.Call(QY_CURSOR_ENTRY(c, SetField)(c.Reader(), FieldNo, text.c_str()));
}

}  // namespace qy
