/*
 * Converts, parses, formats and orders typed values whose payload is one of six variant
 * alternatives. The As... reads switch on the payload's index, and CastTo builds on them. Format
 * writes a number, date-time or boolean so that Parse can read it back, and Compare uses both, in
 * the internal format, when a text meets a value of another kind. The case numbers follow the
 * order of the alternatives in value.h, so reordering them there changes what every switch on an
 * index here selects.
 */
#include "lib/value.h"

#include <cmath>
#include <functional>

#include "lib/conversions.h"

namespace qy {

static_assert(sizeof(TValue) <= 40, "a value stays small: records and indexes hold millions");

namespace {

// Neither side being less counts as equal, so a NaN gives 0 against any number.
template <typename T>
int Three(const T& x, const T& y) {
  return x < y ? -1 : (y < x ? 1 : 0);
}

// llrint follows the current rounding mode, by default ties to even: 2.5 gives 2 and 3.5 gives 4.
std::int32_t Nearest(long double x) { return static_cast<std::int32_t>(std::llrint(x)); }

// A float written with the fewest of 15, 18 or 21 significant digits that
// reads back to the same value (21 digits hold every 80-bit extended).
std::string FloatText(long double x, const TFormatSettings& fs) {
  // The extended nearest to 0.1 stops at 15 digits. The double 0.1 widened to extended is about
  // 0.100000000000000005551, so neither 15 nor 18 digits read back to it and the 21-digit text is
  // used.
  for (int digits : {15, 18}) {
    std::string s = FloatToStrGeneral(x, fs, digits);
    long double back;
    if (TryStrToFloat(s, back, fs) && back == x) return s;
  }
  return FloatToStrGeneral(x, fs, 21);
}

// The short date and the long time, and the milliseconds when there are some
// and the long time ends with the seconds.
std::string DateTimeText(TDateTime d, const TFormatSettings& fs) {
  std::string s = DateTimeToStr(d, fs);
  int h, n, sec, ms;
  DecodeTime(d, h, n, sec, ms);
  const std::string& t = fs.LongTimeFormat;
  if (ms != 0 && !t.empty() && (t.back() == 's' || t.back() == 'S')) {
    // Adding 1000 keeps the leading zeros: 7 ms becomes 1007, which gives "007".
    const std::string digits = std::to_string(1000 + ms).substr(1);
    s += fs.DecimalSeparator + digits;
  }
  return s;
}

}  // namespace

TValue TValue::Text(std::string text, TDataType type) {
  TValue v;
  v.type_ = IsTextType(type) ? type : dtString;
  v.payload_ = std::move(text);
  return v;
}

void TValue::AssignTextGeneral(std::string_view text, TDataType type) {
  type_ = IsTextType(type) ? type : dtString;
  std::string* s = std::get_if<std::string>(&payload_);
  if (!s) {
    payload_ = std::string(text);
    return;
  }
  // A text from elsewhere into room the string has (a row's value kept
  // over the rows): written over it without assign's general replacing.
  const char* own = s->data();
  // clear() writes a terminator at the start of the buffer, which would damage a text lying there.
  // Only a text wholly outside the buffer that also fits takes this path; assign handles the rest.
  if (text.size() <= s->capacity() &&
      (text.data() > own + s->capacity() || text.data() + text.size() < own)) {
    s->clear();
    s->append(text.data(), text.size());
  } else {
    s->assign(text);
  }
}

TValue TValue::Zero(TDataType type) {
  switch (type) {
    case dtInteger: return Integer(0);
    case dtFloat: return Float(0);
    case dtDateTime: return DateTime(0);
    case dtBoolean: return Boolean(false);
    case dtString:
    case dtMemo:
    case dtImage: return Text({}, type);
    default: return {};
  }
}

std::int32_t TValue::AsInteger() const {
  switch (payload_.index()) {
    case 1: return std::get<std::int32_t>(payload_);
    case 2: return Nearest(FloatPayload());
    case 3: return Nearest(std::get<TDateTime>(payload_));
    case 4: return std::get<bool>(payload_) ? 1 : 0;
    case 5: return QyStrToInt(std::get<std::string>(payload_), false);
    default: return 0;
  }
}

long double TValue::AsFloat() const {
  switch (payload_.index()) {
    case 1: return std::get<std::int32_t>(payload_);
    case 2: return FloatPayload();
    case 3: return std::get<TDateTime>(payload_);
    case 4: return std::get<bool>(payload_) ? 1 : 0;
    case 5: return QyStrToFloat(std::get<std::string>(payload_), false);
    default: return 0;
  }
}

TDateTime TValue::AsDateTime() const {
  switch (payload_.index()) {
    case 1: return std::get<std::int32_t>(payload_);
    case 2: return static_cast<TDateTime>(FloatPayload());
    case 3: return std::get<TDateTime>(payload_);
    case 4: return std::get<bool>(payload_) ? 1 : 0;
    case 5: return QyStrToDateTime(std::get<std::string>(payload_), false);
    default: return 0;
  }
}

// A fraction counts as true: 0.25 is true here, although AsInteger gives 0 for it.
bool TValue::AsBoolean() const {
  switch (payload_.index()) {
    case 1: return std::get<std::int32_t>(payload_) != 0;
    case 2: return FloatPayload() != 0;
    case 3: return std::get<TDateTime>(payload_) != 0;
    case 4: return std::get<bool>(payload_);
    case 5: return QyStrToBool(std::get<std::string>(payload_), false, false);
    default: return false;
  }
}

TValue TValue::CastTo(TDataType type) const {
  // Null is handled first because the reads below would turn it into 0, false or an empty text.
  if (IsNull()) return Null(type);
  if (type == type_) return *this;
  switch (type) {
    case dtInteger: return Integer(AsInteger());
    case dtFloat: return Float(AsFloat());
    case dtDateTime: return DateTime(AsDateTime());
    case dtBoolean: return Boolean(AsBoolean());
    case dtString:
    case dtMemo:
    case dtImage: return Text(AsText(), type);
    default: return {};
  }
}

std::optional<TValue> TValue::Parse(std::string_view text, TDataType type,
                                    const TFormatSettings& fs) {
  // This comes ahead of the blank test, so a string of spaces stays a text and does not become
  // null.
  if (IsTextType(type)) return Text(std::string(text), type);
  if (text.find_first_not_of(" \t") == std::string_view::npos) return Null(type);
  switch (type) {
    case dtInteger:
      if (const auto v = TryQyStrToInt(text, fs)) return Integer(*v);
      break;
    case dtFloat:
      if (const auto v = TryNewStrToFloat(text, fs)) return Float(*v);
      break;
    case dtDateTime:
      if (const auto v = TryNewStrToDateTime(text, fs)) return DateTime(*v);
      break;
    case dtBoolean:
      if (const auto v = TryStrToBool(text, fs)) return Boolean(*v);
      break;
    default: break;
  }
  return std::nullopt;
}

// There is no blank test as in Parse: a blank text for a number, date-time or boolean goes to its
// reader like any other and does not become null.
TValue TValue::FromInternal(std::string_view text, TDataType type) {
  switch (type) {
    case dtInteger: return Integer(QyStrToInt(text, false));
    case dtFloat: return Float(QyStrToFloat(text, false));
    case dtDateTime: return DateTime(QyStrToDateTime(text, false));
    case dtBoolean: return Boolean(QyStrToBool(text, false, false));
    case dtString:
    case dtMemo:
    case dtImage: return Text(std::string(text), type);
    default: return {};
  }
}

std::string TValue::Format(const TFormatSettings& fs) const {
  switch (payload_.index()) {
    case 1: return std::to_string(std::get<std::int32_t>(payload_));
    case 2: return FloatText(FloatPayload(), fs);
    case 3: return DateTimeText(std::get<TDateTime>(payload_), fs);
    case 4: return BoolToStr(std::get<bool>(payload_), fs);
    case 5: return std::get<std::string>(payload_);
    default: return {};
  }
}

int CompareTexts(std::string_view a, std::string_view b, bool caseSensitive) {
  if (caseSensitive) {
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  // Letters fold to upper case, which also decides where the signs between 'Z' and 'a' sort: '_'
  // (95) comes after 'B' (66) here, but before 'b' (98) when case counts. The unsigned bytes keep
  // those above 127 after ASCII, as in the case-sensitive branch.
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return x < y ? -1 : 1;
  }
  return Three(a.size(), b.size());
}

int Compare(const TValue& a, const TValue& b, bool caseSensitive) {
  const std::size_t ka = a.payload_.index(), kb = b.payload_.index();
  // Two nulls are equal whatever their types.
  if (ka == 0 || kb == 0) return ka == kb ? 0 : (ka == 0 ? -1 : 1);
  if (ka == kb) {
    switch (ka) {
      case 1: return Three(std::get<std::int32_t>(a.payload_), std::get<std::int32_t>(b.payload_));
      case 2: return Three(a.FloatPayload(), b.FloatPayload());
      case 3: return Three(std::get<TDateTime>(a.payload_), std::get<TDateTime>(b.payload_));
      case 4: return Three(std::get<bool>(a.payload_), std::get<bool>(b.payload_));
      default:
        return CompareTexts(std::get<std::string>(a.payload_), std::get<std::string>(b.payload_),
                            caseSensitive);
    }
  }
  // Extended floats hold every 32-bit integer and double exactly, so nothing is lost: integer 2
  // sorts before date-time 2.5, and true equals integer 1.
  if (ka != 5 && kb != 5) return Three(a.AsFloat(), b.AsFloat());
  // One text and one value of another kind.
  const bool textFirst = ka == 5;
  const TValue& text = textFirst ? a : b;
  const TValue& other = textFirst ? b : a;
  // Against integer 9 the text "10" reads as 10 and sorts after it, where a text comparison would
  // put it before. A value that was read has the other's kind, so the nested Compare does not come
  // back here. A blank text reads as null and is compared as a text instead.
  const auto read = TValue::Parse(*text.TextPtr(), other.Type(), InternalFormat());
  const int c = read && !read->IsNull()
                    ? Compare(*read, other, caseSensitive)
                    : CompareTexts(*text.TextPtr(), other.Format(InternalFormat()), caseSensitive);
  // c is the text against the other value, so it changes sign when the text was the second
  // argument: integer 9 against "10" has c = 1 and returns -1.
  return textFirst ? c : -c;
}

}  // namespace qy
