// TValue: one typed value, as records, restrictions, query parameters and
// the data engine hold them. A value has a data type and a payload: null, a
// 32-bit integer, an extended float, a date-time (double days since
// 30 December 1899), a boolean or a text (string, memo and image values are
// texts: a memo or image text names its file).
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "lib/datatypes.h"
#include "lib/dates.h"
#include "lib/formats.h"

namespace qy {

class TValue {
 public:
  // Null, without type (dtUnknown).
  TValue() = default;
  static TValue Null(TDataType type);
  static TValue Integer(std::int32_t v);
  static TValue Float(long double v);
  static TValue DateTime(TDateTime v);
  static TValue Boolean(bool v);
  // `type` is dtString, dtMemo or dtImage.
  static TValue Text(std::string v, TDataType type = dtString);
  // 0, 0.0, day 0, false or an empty text; null for dtUnknown.
  static TValue Zero(TDataType type);

  static bool IsTextType(TDataType type) {
    return type == dtString || type == dtMemo || type == dtImage;
  }

  TDataType Type() const { return type_; }
  bool IsNull() const { return payload_.index() == 0; }
  // The text of a text value; nullptr for null and for other kinds.
  const std::string* TextPtr() const { return std::get_if<std::string>(&payload_); }
  // The integer of an integer value; nullptr for null and for other kinds.
  const std::int32_t* IntegerPtr() const { return std::get_if<std::int32_t>(&payload_); }
  // The number of a float value into `x`: false (x untouched) for null and
  // for other kinds.
  bool FloatIn(long double& x) const {
    const TExtended* e = std::get_if<TExtended>(&payload_);
    if (!e) return false;
    x = e->Get();
    return true;
  }
  // The same for a date-time value.
  const TDateTime* DateTimePtr() const { return std::get_if<TDateTime>(&payload_); }

  // Reads converting between kinds. Numbers convert among themselves
  // (booleans are 0 and 1; a float or date-time becomes the nearest integer,
  // ties to even; anything not 0 is true). A text is read in the internal
  // format, 0 or false when it does not read. Null reads 0, false or "".
  std::int32_t AsInteger() const;
  long double AsFloat() const;
  TDateTime AsDateTime() const;
  bool AsBoolean() const;
  // A text as it stands; other kinds in the internal format.
  std::string AsText() const {
    if (const std::string* s = TextPtr()) return *s;
    return Format(InternalFormat());
  }

  // Makes this the text `text` of `type` (a text type; any other type gives
  // dtString), reusing the storage of the text it holds: rows read one after
  // another into one record allocate nothing once their texts have grown.
  // In line when this is already a text of `type` at least as long as
  // `text`: the bytes are moved over its own and the length cut, without a
  // call into the string's general replacing (a row's cursor values and
  // record slots, every row). `text` may lie in this value's own text.
  void AssignText(std::string_view text, TDataType type = dtString);
  // AssignText's general path, for every other case; public for the test
  // that holds the in-line path to it.
  void AssignTextGeneral(std::string_view text, TDataType type);
  // Makes this a number, date-time or boolean where it lies, without a
  // temporary value: rows decoded one after another into one record.
  void AssignInteger(std::int32_t v);
  void AssignFloat(long double v);
  void AssignDateTime(TDateTime v);
  void AssignBoolean(bool v);

  // The value converted to `type` as the reads above do; null stays null.
  TValue CastTo(TDataType type) const;

  // Reads a text typed by a user or a file in the settings `fs`; nullopt
  // when it does not read. A blank text is null, except for the text types.
  static std::optional<TValue> Parse(std::string_view text, TDataType type,
                                     const TFormatSettings& fs);
  // Reads a stored text in the internal format: a text that does not read
  // gives the type's zero (Zero).
  static TValue FromInternal(std::string_view text, TDataType type);
  // The text of the value in `fs`, which Parse reads back to the same value:
  // floats with as many digits as that takes (15 at least), date-times as
  // the short date and the long time, with the milliseconds when there are
  // some (so exact to the millisecond), booleans as the words of `fs`; ""
  // for null.
  std::string Format(const TFormatSettings& fs) const;

  // Same type and same payload.
  bool operator==(const TValue& other) const {
    return type_ == other.type_ && payload_ == other.payload_;
  }

  // -1, 0 or 1. Null sorts before every value. Two texts compare byte by
  // byte, or without regard to ASCII letter case. Two values of the other
  // kinds compare as numbers. A text and a value of another kind: the text
  // is read (internal format) as that kind and compared as such; a text that
  // does not read compares as a text with the other value's internal text.
  friend int Compare(const TValue& a, const TValue& b, bool caseSensitive);

 private:
  // An extended float held in 8-byte aligned storage: a long double member
  // would align the whole value on 16 bytes and make it 64 bytes long, and
  // records and indexes hold millions of values.
  struct TExtended {
    alignas(8) unsigned char bytes[sizeof(long double)];
    explicit TExtended(long double x);
    long double Get() const;
    bool operator==(const TExtended& other) const { return Get() == other.Get(); }
  };
  long double FloatPayload() const { return std::get<TExtended>(payload_).Get(); }

  // Its tail padding holds type_.
  [[no_unique_address]] std::variant<std::monostate, std::int32_t, TExtended, TDateTime, bool,
                                     std::string>
      payload_;
  TDataType type_ = dtUnknown;
};

int Compare(const TValue& a, const TValue& b, bool caseSensitive);

inline TValue::TExtended::TExtended(long double x) { std::memcpy(bytes, &x, sizeof x); }
inline long double TValue::TExtended::Get() const {
  long double x;
  std::memcpy(&x, bytes, sizeof x);
  return x;
}

inline TValue TValue::Null(TDataType type) {
  TValue v;
  v.type_ = type;
  return v;
}

inline TValue TValue::Integer(std::int32_t x) {
  TValue v;
  v.payload_ = x;
  v.type_ = dtInteger;
  return v;
}

inline TValue TValue::Float(long double x) {
  TValue v;
  v.payload_ = TExtended(x);
  v.type_ = dtFloat;
  return v;
}

inline TValue TValue::DateTime(TDateTime d) {
  TValue v;
  v.payload_ = d;
  v.type_ = dtDateTime;
  return v;
}

inline TValue TValue::Boolean(bool b) {
  TValue v;
  v.payload_ = b;
  v.type_ = dtBoolean;
  return v;
}

inline void TValue::AssignText(std::string_view text, TDataType type) {
  // A string payload always has a text type (every way of making one sets
  // it), so type == type_ leaves the type as the general path would.
  std::string* s = std::get_if<std::string>(&payload_);
  const std::size_t n = text.size();
  if (s && type == type_ && n <= s->size()) {
    // memmove: the text may be a piece of this one. An empty view may have
    // no data at all.
    if (n != 0) std::memmove(s->data(), text.data(), n);
    s->resize(n);  // never longer: only the length is cut
    return;
  }
  AssignTextGeneral(text, type);
}

inline void TValue::AssignInteger(std::int32_t x) {
  if (auto* p = std::get_if<std::int32_t>(&payload_)) *p = x;
  else payload_ = x;
  type_ = dtInteger;
}

inline void TValue::AssignFloat(long double x) {
  if (auto* p = std::get_if<TExtended>(&payload_)) *p = TExtended(x);
  else payload_ = TExtended(x);
  type_ = dtFloat;
}

inline void TValue::AssignDateTime(TDateTime d) {
  if (auto* p = std::get_if<TDateTime>(&payload_)) *p = d;
  else payload_ = d;
  type_ = dtDateTime;
}

inline void TValue::AssignBoolean(bool b) {
  if (auto* p = std::get_if<bool>(&payload_)) *p = b;
  else payload_ = b;
  type_ = dtBoolean;
}

// Texts compared byte by byte (caseSensitive) or with ASCII letters folded.
int CompareTexts(std::string_view a, std::string_view b, bool caseSensitive);

}  // namespace qy
