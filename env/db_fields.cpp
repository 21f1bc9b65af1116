#include "env/db_fields.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>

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

std::int32_t TruncToInt32(long double x) {
  const long double t = std::trunc(x);
  if (!(t >= INT32_MIN && t <= INT32_MAX)) throw std::range_error("Range check error");
  return static_cast<std::int32_t>(t);
}

}  // namespace

// ----------------------------------------------------------------- base

TDbField::TDbField(const std::string& name, TRealDataset& dataset, TDataType type, std::uint16_t fieldNo)
    : Dataset(&dataset), DataType(type), FieldNo(fieldNo), Name(name), valueSlot_(&dataset.ValueSlot) {}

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
void TDbField::SetIsNull(bool flag) { SetNullFlag(flag); }
std::string TDbField::AsFormatted(const std::string&) { Unsupported("AsFormatted"); }
void TDbField::AssignPriorValue() { Unsupported("AssignPriorValue"); }
bool TDbField::Changed() { Unsupported("Changed"); }
void TDbField::CopyFromRecord(const TDataRecord&, int) { Unsupported("CopyFromRecord"); }
void TDbField::CopyToField(TDbField&, bool) {}
void TDbField::CopyToRecord(TDataRecord&, int) { Unsupported("CopyToRecord"); }
std::string TDbField::TextIn(const TFormatSettings&) { Unsupported("TextIn"); }

bool TDbField::NativeAccess() const {
  const TDataConnector* c = Dataset->CurrentCursor().Connector();
  return c && c->NativeData;
}

std::string TDbField::ReadText() {
  TDataCursor& c = Dataset->CurrentCursor();
  if (Dataset->LastReadField == this) return c.BufferText();
  std::string text = c.GetField(FieldNo);
  SetIsNull(text.empty());
  Dataset->LastReadField = this;
  return text;
}

void TDbField::ReadValue() { ReadText(); }

void TDbField::WriteValue() {
  if (IsNull()) return;
  TDataCursor& c = Dataset->CurrentCursor();
  const std::string text = TextIn(InternalFormat());
  c.Call(QY_CURSOR_ENTRY(c, SetField)(c.Reader(), FieldNo, text.c_str()));
}

// ----------------------------------------------------------------- typed base

template <typename T>
bool TTypedDbField<T>::Changed() {
  return Dataset->NoPriorRow || slots_[Slot()] != Prior();
}

template <typename T>
void TTypedDbField<T>::Store(const T& value) {
  Current() = value;
  SetNullFlag(false);
  Dataset->SetRecordModified();
}

template class TTypedDbField<std::string>;
template class TTypedDbField<std::int32_t>;
template class TTypedDbField<long double>;
template class TTypedDbField<double>;
template class TTypedDbField<bool>;

// ----------------------------------------------------------------- string

TValue TStringDbField::Value() { return IsNull() ? TValue::Null(dtString) : TValue::Text(Shown()); }

void TStringDbField::CopyValueTo(TValue& target) {
  if (IsNull()) target = TValue::Null(dtString);
  else target.AssignText(Shown());
}

std::string TStringDbField::AsFormatted(const std::string& format) {
  return FormatStr(format.empty() ? Format() : format, Shown(), UserFormats());
}

void TStringDbField::CopyFromRecord(const TDataRecord& record, int index) {
  Current() = record.GetValueAsLongString(index);
  SetNullFlag(false);
}

void TStringDbField::CopyToField(TDbField& target, bool) {
  if (!IsNull()) target.SetAsString(Shown());
}

void TStringDbField::CopyToRecord(TDataRecord& record, int index) {
  record.SetValue(index, TValue::Text(Shown()));
}

void TStringDbField::ReadValue() {
  if (!NativeAccess()) {
    Current() = ReadText();
    return;
  }
  TDataCursor& c = Dataset->CurrentCursor();
  // Read into the slot's own string: its storage serves row after row.
  std::string& text = Current();
  c.ReadNativeStringInto(FieldNo, text, 255);
  // Texts longer than a short text come whole through the text read.
  if (text.size() >= kNativeTextCut) text = c.GetField(FieldNo);
  SetNullFlag(text.empty());
}

void TStringDbField::WriteValue() {
  if (IsNull()) return;
  const std::string& text = Shown();
  if (!NativeAccess() || text.size() > 255) {
    TDbField::WriteValue();
    return;
  }
  unsigned char shortText[256];
  shortText[0] = static_cast<unsigned char>(text.size());
  std::memcpy(shortText + 1, text.data(), text.size());
  TDataCursor& c = Dataset->CurrentCursor();
  c.Call(QY_CURSOR_ENTRY(c, WriteNativeStringField)(c.Reader(), FieldNo, shortText, 255));
}

// ----------------------------------------------------------------- integer

TValue TIntegerDbField::Value() { return IsNull() ? TValue::Null(dtInteger) : TValue::Integer(Shown()); }

std::string TIntegerDbField::GetAsString() { return IsNull() ? std::string() : std::to_string(Shown()); }

void TIntegerDbField::SetAsFloat(long double value) { Store(TruncToInt32(value)); }

void TIntegerDbField::SetAsString(const std::string& value) {
  if (const auto v = TryQyStrToInt(value, UserFormats())) {
    Store(*v);
  } else {
    SetIsNull(true);
    Dataset->SetRecordModified();
  }
}

std::string TIntegerDbField::AsFormatted(const std::string& format) {
  if (IsNull()) return {};
  const std::string f = format.empty() ? Format() : format;
  return f.empty() ? std::to_string(Shown()) : FormatNum(f, Shown(), UserFormats());
}

void TIntegerDbField::CopyFromRecord(const TDataRecord& record, int index) {
  Current() = record.GetValueAsInteger(index);
  SetNullFlag(false);
}

void TIntegerDbField::CopyToField(TDbField& target, bool add) {
  if (IsNull()) return;
  if (target.DataType == dtInteger)
    target.SetAsInteger(add ? target.GetAsInteger() + Shown() : Shown());
  else
    target.SetAsFloat(add ? target.GetAsFloat() + Shown() : Shown());
}

void TIntegerDbField::CopyToRecord(TDataRecord& record, int index) {
  record.SetValue(index, TValue::Integer(Shown()));
}

void TIntegerDbField::ReadValue() {
  if (NativeAccess()) {
    const std::int32_t v = Dataset->CurrentCursor().ReadNativeInteger(FieldNo);
    if (v == kNativeNullInteger) {
      SetIsNull(true);
    } else {
      Current() = v;
      SetNullFlag(false);
    }
    return;
  }
  const std::string text = ReadText();
  if (IsNull()) return;
  if (const auto v = TryQyStrToInt(text)) Current() = *v;
  else SetIsNull(true);
}

void TIntegerDbField::WriteValue() {
  if (IsNull()) return;
  if (!NativeAccess()) return TDbField::WriteValue();
  TDataCursor& c = Dataset->CurrentCursor();
  const std::int32_t v = Shown();
  c.Call(QY_CURSOR_ENTRY(c, WriteNativeIntegerField)(c.Reader(), FieldNo, &v));
}

// ----------------------------------------------------------------- float

TValue TFloatDbField::Value() { return IsNull() ? TValue::Null(dtFloat) : TValue::Float(Shown()); }

std::int32_t TFloatDbField::GetAsInteger() { return TruncToInt32(Shown()); }

std::string TFloatDbField::GetAsString() { return IsNull() ? std::string() : TextIn(UserFormats()); }

std::string TFloatDbField::TextIn(const TFormatSettings& fs) { return FloatToStrGeneral(Shown(), fs); }

void TFloatDbField::SetAsString(const std::string& value) {
  if (const auto v = TryNewStrToFloat(value, UserFormats())) {
    Store(*v);
  } else {
    SetIsNull(true);
    Dataset->SetRecordModified();
  }
}

std::string TFloatDbField::AsFormatted(const std::string& format) {
  if (IsNull()) return {};
  const std::string f = format.empty() ? Format() : format;
  return f.empty() ? TextIn(UserFormats()) : FormatNum(f, Shown(), UserFormats());
}

void TFloatDbField::CopyFromRecord(const TDataRecord& record, int index) {
  Current() = record.GetValueAsFloat(index);
  SetNullFlag(false);
}

void TFloatDbField::CopyToField(TDbField& target, bool add) {
  if (IsNull()) return;
  target.SetAsFloat(add ? target.GetAsFloat() + Shown() : Shown());
}

void TFloatDbField::CopyToRecord(TDataRecord& record, int index) {
  record.SetValue(index, TValue::Float(Shown()));
}

void TFloatDbField::ReadValue() {
  if (NativeAccess()) {
    const long double v = Dataset->CurrentCursor().ReadNativeFloat(FieldNo);
    if (v == NullFloat()) {
      SetIsNull(true);
    } else {
      Current() = v;
      SetNullFlag(false);
    }
    return;
  }
  const std::string text = ReadText();
  if (IsNull()) return;
  if (const auto v = TryQyStrToFloat(text)) Current() = *v;
  else SetIsNull(true);
}

void TFloatDbField::WriteValue() {
  if (IsNull()) return;
  if (!NativeAccess()) return TDbField::WriteValue();
  TDataCursor& c = Dataset->CurrentCursor();
  const long double v = Shown();
  c.Call(QY_CURSOR_ENTRY(c, WriteNativeFloatField)(c.Reader(), FieldNo, &v));
}

// ----------------------------------------------------------------- date-time

TValue TDateTimeDbField::Value() {
  return IsNull() ? TValue::Null(dtDateTime) : TValue::DateTime(Shown());
}

std::string TDateTimeDbField::GetAsString() { return IsNull() ? std::string() : TextIn(UserFormats()); }

std::string TDateTimeDbField::TextIn(const TFormatSettings& fs) { return NewDateTimeToStr(Shown(), fs); }

void TDateTimeDbField::SetAsString(const std::string& value) {
  const auto d = value.empty() ? std::nullopt : TryNewStrToDateTime(value, UserFormats());
  if (d) {
    Store(*d);
  } else {
    SetIsNull(true);
    Dataset->SetRecordModified();
  }
}

std::string TDateTimeDbField::AsFormatted(const std::string& format) {
  if (IsNull()) return {};
  return FormatEnhancedDate(format.empty() ? Format() : format, Shown(), UserFormats());
}

void TDateTimeDbField::CopyFromRecord(const TDataRecord& record, int index) {
  Current() = record.GetValueAsDateTime(index);
  SetNullFlag(false);
}

void TDateTimeDbField::CopyToField(TDbField& target, bool) {
  if (!IsNull()) target.SetAsDateTime(Shown());
}

void TDateTimeDbField::CopyToRecord(TDataRecord& record, int index) {
  record.SetValue(index, TValue::DateTime(Shown()));
}

void TDateTimeDbField::ReadValue() {
  if (NativeAccess()) {
    const double v = Dataset->CurrentCursor().ReadNativeDateTime(FieldNo);
    Current() = v;
    SetNullFlag(v == 0);
    return;
  }
  const std::string text = ReadText();
  if (IsNull()) return;
  // A date is written in the internal format; a time of day alone in the user's.
  const auto d = text.find('/') != std::string::npos ? TryQyStrToDateTime(text)
                                                       : TryStrToDateTime(text, UserFormats());
  if (d) Current() = *d;
  else SetIsNull(true);
}

void TDateTimeDbField::WriteValue() {
  if (IsNull()) return;
  if (!NativeAccess()) return TDbField::WriteValue();
  TDataCursor& c = Dataset->CurrentCursor();
  const double v = Shown();
  c.Call(QY_CURSOR_ENTRY(c, WriteNativeDateTimeField)(c.Reader(), FieldNo, &v));
}

// ----------------------------------------------------------------- boolean

TValue TBooleanDbField::Value() { return IsNull() ? TValue::Null(dtBoolean) : TValue::Boolean(Shown()); }

std::string TBooleanDbField::GetAsString() { return TextIn(UserFormats()); }

std::string TBooleanDbField::TextIn(const TFormatSettings& fs) { return BoolToStr(Shown(), fs); }

void TBooleanDbField::SetAsString(const std::string& value) {
  std::int32_t v = 0;
  if (TryStrToInt(value, v)) {
    Store((v & 0xFF) != 0);
  } else {
    SetIsNull(true);
    Dataset->SetRecordModified();
  }
}

std::string TBooleanDbField::AsFormatted(const std::string& format) {
  if (IsNull()) return {};
  return FormatBool(format.empty() ? Format() : format, Shown(), UserFormats());
}

void TBooleanDbField::CopyFromRecord(const TDataRecord& record, int index) {
  Current() = record.GetValueAsBoolean(index);
  SetNullFlag(false);
}

void TBooleanDbField::CopyToField(TDbField& target, bool) {
  if (!IsNull()) target.SetAsBoolean(Shown());
}

void TBooleanDbField::CopyToRecord(TDataRecord& record, int index) {
  record.SetValue(index, TValue::Boolean(Shown()));
}

void TBooleanDbField::ReadValue() {
  if (NativeAccess()) {
    Current() = Dataset->CurrentCursor().ReadNativeBoolean(FieldNo);
    SetNullFlag(false);
    return;
  }
  const std::string text = ReadText();
  if (IsNull()) return;
  if (const auto b = TryQyStrToBool(text)) Current() = *b;
  else SetIsNull(true);
}

void TBooleanDbField::WriteValue() {
  if (IsNull()) return;
  if (!NativeAccess()) return TDbField::WriteValue();
  TDataCursor& c = Dataset->CurrentCursor();
  const std::uint8_t v = Shown() ? 1 : 0;
  c.Call(QY_CURSOR_ENTRY(c, WriteNativeBooleanField)(c.Reader(), FieldNo, &v));
}

// ----------------------------------------------------------------- memo

TValue TMemoDbField::Value() {
  ReadValue();
  return IsNull() ? TValue::Null(dtMemo) : TValue::Text(Text, dtMemo);
}

std::string TMemoDbField::GetAsLongString() {
  ReadValue();
  return Text;
}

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
  target.SetAsLongString(Text);
  target.Dataset->SetRecordModified();
}

void TMemoDbField::CopyToRecord(TDataRecord& record, int index) { record.SetValueAsLongString(index, Text); }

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

void TMemoDbField::WriteValue() {
  if (IsNull()) return;
  TDataCursor& c = Dataset->CurrentCursor();
  c.Call(QY_CURSOR_ENTRY(c, SetField)(c.Reader(), FieldNo, pText()));
}

// ----------------------------------------------------------------- picture

TValue TImageDbField::Value() {
  ReadValue();
  return IsNull() || Handle == 0 ? TValue::Null(dtImage) : TValue::Text(std::to_string(Handle), dtImage);
}

void TImageDbField::CopyToField(TDbField& target, bool) {
  ReadValue();
  if (IsNull()) return;
  auto* picture = dynamic_cast<TImageDbField*>(&target);
  if (!picture) Unsupported("CopyToField");
  picture->Handle = Handle;
  picture->SetNullFlag(false);
  target.Dataset->SetRecordModified();
}

void TImageDbField::ReadValue() {
  // A memory table supplies its pictures itself.
  if (dynamic_cast<TCustomMemoryTable*>(Dataset)) return;
  if (auto* pull = dynamic_cast<TCustomPullDataset*>(Dataset)) {
    pull->ReadField(FieldNo);
    return;
  }
  Handle = QyStrToHandle(ReadText(), true);
}

void TImageDbField::WriteValue() {
  if (IsNull()) return;
  TDataCursor& c = Dataset->CurrentCursor();
  const std::string text = std::to_string(Handle);
  c.Call(QY_CURSOR_ENTRY(c, SetField)(c.Reader(), FieldNo, text.c_str()));
}

}  // namespace qy
