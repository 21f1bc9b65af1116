/*
 * Turns text into integers, floats, dates, booleans and colours, and turns such values back into
 * text, with rounding and display formats on top. The Qy routines mostly use the internal format,
 * while their counterparts follow the caller's TFormatSettings. Reading is built in two layers: a
 * Try function returns an empty optional for text it can't read, and the raising function calls it
 * first and then builds the error message. CheckType relies on the same pairing, as it asks
 * FitsType and then runs the raising reader for its error. Display formats choose their path by
 * their first character: "[" starts a period format and "{" a colour prefix.
 */
#include "lib/conversions.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "lib/messages.h"
#include "lib/periods.h"
#include "lib/strings.h"
#include "platform/utf8.h"

namespace qy {

// ----- Extended values -----

void ExtendedToBytes(long double x, unsigned char out[10]) {
  // Builds the 80-bit extended layout by hand: a little-endian 64-bit mantissa whose top bit is
  // the explicit leading 1, then a 15-bit exponent biased by 16383, with the sign in the last bit.
  // For 1.0, frexp gives 0.5 and e = 1, so the mantissa is 2^63 and the exponent 16383, stored as
  // FF 3F.
  std::uint64_t mantissa = 0;
  int exponent = 0;
  // The sign bit is read directly because a comparison with zero would lose the sign of -0.
  const bool negative = std::signbit(x);
  if (std::isnan(x)) {
    exponent = 0x7FFF;
    mantissa = 0xC000000000000000ull;
  } else if (std::isinf(x)) {
    exponent = 0x7FFF;
    mantissa = 0x8000000000000000ull;
  } else if (x != 0) {
    int e;
    const long double m = std::frexp(std::fabs(x), &e);  // [0.5, 1)
    mantissa = static_cast<std::uint64_t>(std::ldexp(m, 64));
    exponent = e - 1 + 16383;
    // An exponent field of 0 means the scale of exponent 1 without a leading 1, so the mantissa
    // moves right to make up the difference. For 2^-16445 the computed exponent is -62, the shift
    // is 63, and the mantissa left is 1.
    if (exponent <= 0) {  // denormal
      mantissa >>= (1 - exponent);
      exponent = 0;
    }
  }
  for (int k = 0; k < 8; ++k) out[k] = static_cast<unsigned char>(mantissa >> (8 * k));
  out[8] = static_cast<unsigned char>(exponent & 0xFF);
  out[9] = static_cast<unsigned char>((exponent >> 8) | (negative ? 0x80 : 0));
}

long double BytesToExtended(const unsigned char in[10]) {
  std::uint64_t mantissa = 0;
  // Starts at the most significant byte, which is stored last of the eight.
  for (int k = 7; k >= 0; --k) mantissa = (mantissa << 8) | in[k];
  const int exponent = in[8] | ((in[9] & 0x7F) << 8);
  const bool negative = in[9] & 0x80;
  long double v;
  // The shift drops the explicit leading bit, so the fraction alone decides between infinity
  // (zero) and NaN.
  if (exponent == 0x7FFF) {
    v = (mantissa << 1) == 0 ? HUGE_VALL : std::nanl("");
  } else {
    // The mantissa counts as a whole number, hence the extra 63: for 1.0 it is 2^63 scaled by
    // 2^-63. Exponent 0 is read with the scale of exponent 1, which mirrors the denormal shift in
    // ExtendedToBytes.
    v = std::ldexp(static_cast<long double>(mantissa), (exponent == 0 ? 1 : exponent) - 16383 - 63);
  }
  return negative ? -v : v;
}

// Decoded from its bytes on the first call and kept, so that each later caller compares against
// the same value.
long double NullFloat() {
  static const long double value = BytesToExtended(kNullFloatBytes);
  return value;
}

// Derived from the null value, so a change to kNullFloatBytes moves this limit as well.
long double MaxFloat() { return -NullFloat(); }

// ----- Colours -----

const std::array<TNamedColor, 16>& BasicColors() {
  // The names carry no "cl" prefix: IdentToColor strips it before it compares, and ColorToIdent
  // puts it back.
  static const std::array<TNamedColor, 16> colors = {{
      {"Black", RGB(0, 0, 0)},
      {"Maroon", RGB(128, 0, 0)},
      {"Green", RGB(0, 128, 0)},
      {"Olive", RGB(128, 128, 0)},
      {"Navy", RGB(0, 0, 128)},
      {"Purple", RGB(128, 0, 128)},
      {"Teal", RGB(0, 128, 128)},
      {"Gray", RGB(128, 128, 128)},
      {"Silver", RGB(192, 192, 192)},
      {"Red", RGB(255, 0, 0)},
      {"Lime", RGB(0, 255, 0)},
      {"Yellow", RGB(255, 255, 0)},
      {"Blue", RGB(0, 0, 255)},
      {"Fuchsia", RGB(255, 0, 255)},
      {"Aqua", RGB(0, 255, 255)},
      {"White", RGB(255, 255, 255)},
  }};
  return colors;
}

// System colours are their index with the high bit set.
static const std::pair<const char*, TColor> kOtherColors[] = {
    {"clMoneyGreen", RGB(192, 220, 192)},
    {"clSkyBlue", RGB(166, 202, 240)},
    {"clCream", RGB(255, 251, 240)},
    {"clMedGray", RGB(160, 160, 164)},
    {"clLtGray", RGB(192, 192, 192)},
    {"clDkGray", RGB(128, 128, 128)},
    {"clNone", 0x1FFFFFFF},
    {"clDefault", 0x20000000},
    {"clScrollBar", 0xFF000000},
    {"clBackground", 0xFF000001},
    {"clActiveCaption", 0xFF000002},
    {"clInactiveCaption", 0xFF000003},
    {"clMenu", 0xFF000004},
    {"clWindow", 0xFF000005},
    {"clWindowFrame", 0xFF000006},
    {"clMenuText", 0xFF000007},
    {"clWindowText", 0xFF000008},
    {"clCaptionText", 0xFF000009},
    {"clActiveBorder", 0xFF00000A},
    {"clInactiveBorder", 0xFF00000B},
    {"clAppWorkSpace", 0xFF00000C},
    {"clHighlight", 0xFF00000D},
    {"clHighlightText", 0xFF00000E},
    {"clBtnFace", 0xFF00000F},
    {"clBtnShadow", 0xFF000010},
    {"clGrayText", 0xFF000011},
    {"clBtnText", 0xFF000012},
    {"clInactiveCaptionText", 0xFF000013},
    {"clBtnHighlight", 0xFF000014},
    {"cl3DDkShadow", 0xFF000015},
    {"cl3DLight", 0xFF000016},
    {"clInfoText", 0xFF000017},
    {"clInfoBk", 0xFF000018},
};

// Ignores ASCII case and leaves `out` untouched when it returns false. A "cl" name that is not a
// basic colour goes on to the second table, whose names include the prefix.
bool IdentToColor(std::string_view ident, TColor& out) {
  if (ident.size() > 2 && SameTextAscii(ident.substr(0, 2), "cl")) {
    for (const auto& c : BasicColors())
      if (SameTextAscii(ident.substr(2), c.name)) {
        out = c.color;
        return true;
      }
  }
  for (const auto& [name, color] : kOtherColors)
    if (SameTextAscii(ident, name)) {
      out = color;
      return true;
    }
  return false;
}

// The basic colours are searched first, which settles values that have two names: RGB(128, 128,
// 128) gives "clGray" rather than "clDkGray", and RGB(192, 192, 192) gives "clSilver" rather than
// "clLtGray". A name read and written back may therefore change, but its colour does not.
bool ColorToIdent(TColor color, std::string& out) {
  for (const auto& c : BasicColors())
    if (c.color == color) {
      out = std::string("cl") + c.name;
      return true;
    }
  for (const auto& [name, value] : kOtherColors)
    if (value == color) {
      out = name;
      return true;
    }
  return false;
}

// ----- Text to value -----

namespace {

// Removes the thousands separator, spaces, and no-break spaces when the
// separator is a space.
std::string CleanNumber(std::string_view text, const TFormatSettings& fs) {
  std::string s(text);
  if (!fs.ThousandSeparator.empty()) s = Replace(fs.ThousandSeparator, "", s);
  DeleteChar(" ", s);
  // Lets a number grouped with no-break spaces read like one grouped with plain spaces.
  if (fs.ThousandSeparator == " ") DeleteChar("\u00A0", s);
  return s;
}

// Counts occurrences that don't overlap. An empty `part` gives 0; without that test the search
// would match at the same place for ever.
std::size_t Count(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t p = text.find(part); !part.empty() && p != std::string_view::npos;
       p = text.find(part, p + part.size()))
    ++n;
  return n;
}

}  // namespace

std::optional<std::int32_t> TryQyStrToInt(std::string_view text, const TFormatSettings& fs) {
  std::int32_t v;
  if (TryStrToInt(CleanNumber(text, fs), v)) return v;
  return std::nullopt;
}

// With `raise` false, unreadable text gives 0 just as "0" does; callers that must tell them apart
// need TryQyStrToInt.
std::int32_t QyStrToInt(std::string_view text, bool raise, const TFormatSettings& fs) {
  if (const auto v = TryQyStrToInt(text, fs)) return *v;
  if (raise) RaiseError(Msg::BadIntegerValue, CleanNumber(text, fs));
  return 0;
}

std::optional<long double> TryNewStrToFloat(std::string_view text, const TFormatSettings& fs) {
  std::string s = CleanNumber(text, fs);
  // The sign is tested after the cleaning, so "12.5 %" reads like "12.5%" and gives 0.125. A
  // single percent sign is taken off.
  const bool percent = !s.empty() && s.back() == '%';
  if (percent) s.pop_back();
  long double v;
  if (!TryStrToFloat(s, v, fs)) return std::nullopt;
  return percent ? v / 100 : v;
}

// The extended reader decides whether the text is a number at all. The second reading avoids
// rounding twice, to extended and then to double, which can differ in the last bit from rounding
// once.
std::optional<double> TryQyStrToDouble(std::string_view text) {
  const std::optional<long double> extended = TryQyStrToFloat(text);
  if (!extended) return std::nullopt;
  // A plain number ("-12.5", "3e-4") is read again by the double reader; the
  // other forms (thousands separators, percents) are rounded from the
  // extended value.
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // std::from_chars does not accept a leading plus sign.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double d = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), d);
  // The whole text must have been used. For "50%" the double reader stops at the percent sign with
  // 50, so the extended value 0.5 is returned instead.
  if (r.ec == std::errc() && r.ptr == text.data() + text.size()) return d;
  return static_cast<double>(*extended);
}

long double NewStrToFloat(std::string_view text, const TFormatSettings& fs) {
  if (const auto v = TryNewStrToFloat(text, fs)) return *v;
  std::string s = CleanNumber(text, fs);
  if (!s.empty() && s.back() == '%') s.pop_back();
  RaiseError(Msg::BadNumericValue, s);
}

long double QyStrToFloat(std::string_view text, bool raise) {
  if (const auto v = TryQyStrToFloat(text)) return *v;
  if (raise) NewStrToFloat(text, InternalFormat());  // raises 27
  return 0;
}

// Demands a date or time separator, so that a plain number is never taken for a date; FindType
// depends on this because it tries dates first. A time alone gives a value below 1 and is exempt
// from the rule on date separators.
std::optional<TDateTime> TryNewStrToDateTime(std::string_view text, const TFormatSettings& fs) {
  if (text.find(fs.DateSeparator) == std::string_view::npos &&
      text.find(fs.TimeSeparator) == std::string_view::npos)
    return std::nullopt;
  const auto d = TryStrToDateTime(text, fs);
  // A day and month without a year is refused.
  if (!d || (*d > 1 && Count(text, fs.DateSeparator) < 2)) return std::nullopt;
  return d;
}

TDateTime NewStrToDateTime(std::string_view text, const TFormatSettings& fs) {
  if (const auto d = TryNewStrToDateTime(text, fs)) return *d;
  // A text with separators that does not read fails as the date-time reader does.
  if (text.find(fs.DateSeparator) != std::string_view::npos ||
      text.find(fs.TimeSeparator) != std::string_view::npos)
    StrToDateTime(text, fs);
  // Reached by text without separators, and also by text that the date-time reader accepts but the
  // year rule refuses, such as a day and month alone.
  RaiseError(Msg::BadDateTime, std::string(text));
}

TDateTime QyStrToDateTime(std::string_view text, bool raise) {
  if (const auto d = TryQyStrToDateTime(text)) return *d;
  if (raise) RaiseError(Msg::BadDateTime, std::string(text));
  return 0;
}

std::optional<bool> TryQyStrToBool(std::string_view text) {
  // Flags are read on every printed row ("1" and "0" most): no list to build.
  if (text == "1" || SameTextAscii(text, "TRUE")) return true;
  if (text == "0" || SameTextAscii(text, "FALSE")) return false;
  return std::nullopt;
}

// `defaultValue` counts only when `raise` is false; otherwise unreadable text, empty text
// included, raises.
bool QyStrToBool(std::string_view text, bool raise, bool defaultValue) {
  if (const auto b = TryQyStrToBool(text)) return *b;
  if (raise) RaiseError(Msg::BadBooleanValue, std::string(text));
  return defaultValue;
}

// Empty text is handle 0 even when `raise` is set. The number is read as signed and its bits are
// kept, so "-1" gives 0xFFFFFFFF.
std::uint32_t QyStrToHandle(std::string_view text, bool raise) {
  if (text.empty()) return 0;
  return static_cast<std::uint32_t>(QyStrToInt(text, raise));
}

// The words of the boolean format come before the built-in ones: with the format "0;1", the text
// "0" reads as true. Case is ignored for ASCII letters only.
std::optional<bool> TryStrToBool(std::string_view text, const TFormatSettings& fs) {
  const std::string& w = fs.DefaultFormats[dtBoolean];
  const std::size_t p = w.find(';');
  const std::string trueWord = p == std::string::npos ? std::string() : w.substr(0, p);
  const std::string falseWord = p == std::string::npos ? w : w.substr(p + 1);
  const std::string upper = AsciiUpperCase(text);
  if (upper == AsciiUpperCase(trueWord)) return true;
  if (upper == AsciiUpperCase(falseWord)) return false;
  return TryQyStrToBool(text);
}

bool StrToBool(std::string_view text, const TFormatSettings& fs) {
  if (const auto b = TryStrToBool(text, fs)) return *b;
  RaiseError(Msg::BadBooleanValue, std::string(text));
}

// ----- Value to text -----

std::string QyFloatToStr(long double x) { return FormatFloat("0.########", x, InternalFormat()); }

std::string QyDateToStr(TDateTime d) {
  return FormatDateTime(InternalFormat().ShortDateFormat, d, InternalFormat());
}

// The date keeps the internal layout whatever `fs` says. Only the time layout comes from `fs`, and
// its separator is forced to a colon in a copy, since the caller's settings must not change.
std::string QyDateTimeToStr(TDateTime d, const TFormatSettings& fs) {
  TFormatSettings timeFs = fs;
  timeFs.TimeSeparator = ":";
  return QyDateToStr(d) + " " + FormatDateTime(fs.LongTimeFormat, d, timeFs);
}

std::string BoolToStr(bool b, const TFormatSettings& fs) { return FormatBool("", b, fs); }

// Zero stands for no date and gives empty text. From 1 up both date and time are written; below
// that there is no day part, so 0.5 shows as the time 12 hours into the day.
std::string NewDateTimeToStr(TDateTime d, const TFormatSettings& fs) {
  if (d == 0) return {};
  if (d >= 1) return DateTimeToStr(d, fs);
  return FormatDateTime(fs.LongTimeFormat, d, fs);
}

// ----- Rounding -----

namespace {

std::int64_t TruncInt64(long double x) {
  // Converting a value beyond 64 bits would be undefined behaviour. The test is written as a
  // negation so that NaN, for which every comparison is false, is refused too.
  if (!(std::fabs(x) < 9223372036854775808.0L)) throw std::overflow_error("Integer overflow");
  return static_cast<std::int64_t>(x);
}

// 10 to the power |digits|, at most the largest power of ten a long double
// holds: past it every rounding gives the same result.
long double PowerOfTen(std::int32_t digits) {
  long double f = 1;
  // The magnitude is taken in 64 bits because that of the lowest 32-bit integer does not fit in
  // 32.
  const std::int64_t n = std::min<std::int64_t>(std::llabs(digits), LDBL_MAX_10_EXP);
  for (std::int64_t k = n; k > 0; --k) f *= 10;
  return f;
}

}  // namespace

// Sends positive halves up: 2.5 truncates to 2, equals 2 + 0.5 and gives 3. Without that test
// nearbyint would give 2, as it rounds halves to even in the default rounding mode; it handles the
// remaining values.
std::int64_t Round45(long double x) {
  const std::int64_t t = TruncInt64(x);
  if (x == static_cast<long double>(t) + 0.5L) return t + 1;
  return TruncInt64(std::nearbyint(x));
}

// Positive `digits` count decimals, negative ones places left of the point: 1250 with -2 is
// divided by 100, rounded from 12.5 to 13 and returned as 1300. A value too large for the 64-bit
// step comes back unrounded.
long double QyRound(long double x, std::int32_t digits) {
  try {
    const long double f = PowerOfTen(digits);
    if (digits > 0) return static_cast<long double>(Round45(x * f)) / f;
    return static_cast<long double>(Round45(x / f)) * f;
  } catch (const std::exception&) {
    return x;
  }
}

// Cuts toward zero: 1.29 with 1 digit gives 1.2, and -1.29 gives -1.2. Unlike QyRound it lets the
// overflow error reach the caller.
long double QyRoundInf(long double x, std::int32_t digits) {
  const long double f = PowerOfTen(digits);
  if (digits > 0) return static_cast<long double>(TruncInt64(x * f)) / f;
  return static_cast<long double>(TruncInt64(x / f)) * f;
}

long double QyRoundSup(long double x, std::int32_t digits) {
  const long double f = PowerOfTen(digits);
  const long double y = digits > 0 ? x * f : x / f;
  const std::int64_t t = TruncInt64(y);
  // A scaled value that is already whole stays as it is; otherwise the next integer is taken, so
  // 1.21 with 1 digit goes from 12.1 to 13 and returns 1.3.
  const long double r = static_cast<long double>(t) == y ? y : static_cast<long double>(t + 1);
  return digits > 0 ? r / f : r * f;
}

// ----- Display formatting -----

std::string FormatBool(std::string_view format, bool value, const TFormatSettings& fs) {
  const std::string_view f =
      format.empty() ? std::string_view(fs.DefaultFormats[dtBoolean]) : format;
  const std::size_t p = f.find(';');
  // Without a semicolon `p` is npos and the whole format is the word for true, while false gives
  // empty text.
  if (value) return std::string(f.substr(0, p));
  return p == std::string_view::npos ? std::string() : std::string(f.substr(p + 1));
}

// A period format takes the number as a period index, with its fraction cut off. A closed colour
// prefix is skipped, so "{Red}0.00" formats as "0.00"; the colour itself is found by
// FindFormatColor.
std::string FormatNum(std::string_view format, long double x, const TFormatSettings& fs) {
  if (!format.empty() && format[0] == '[')
    return FormatPeriod(format, static_cast<std::int32_t>(TruncInt64(x)), FindPeriodicity(format),
                        fs);
  if (!format.empty() && format[0] == '{') {
    const std::size_t close = format.find('}');
    if (close != std::string_view::npos) format.remove_prefix(close + 1);
  }
  return FormatFloat(format, x, fs);
}

std::string FormatEnhancedDate(std::string_view format, TDateTime d, const TFormatSettings& fs) {
  if (!format.empty() && format[0] == '[') {
    // The time of day is dropped before the period is looked up, and any failure on the way shows
    // as empty text instead of an error.
    try {
      const TPeriodicity p = FindPeriodicity(format);
      return FormatPeriod(format, DateToPeriod(std::trunc(d), p, fs.WeekStartsOnMonday), p, fs);
    } catch (...) {
      return {};
    }
  }
  if (!format.empty()) return FormatDateTime(format, d, fs);
  return NewDateTimeToStr(d, fs);
}

// "A" puts the whole text in capitals, "Aa" the first character, and "Aa A" the first character
// and each one after a word separator, so "new-york city" becomes "New-York City". The other
// characters keep their case. A "[" format applies to text that reads as a number.
std::string FormatStr(std::string_view caseFormat, const std::string& text,
                      const TFormatSettings& fs) {
  if (text.empty()) return text;
  if (caseFormat == "A") return LocaleUpperCase(text);
  if (caseFormat == "Aa" || caseFormat == "Aa A") {
    static constexpr std::string_view kWordStarts = " !,-./:;?";
    const bool everyWord = caseFormat == "Aa A";
    std::string out;
    std::size_t i = 0;
    bool upper = true;
    while (i < text.size()) {
      const std::size_t start = i;
      // Advances `i` past one whole character, so a letter of several bytes reaches
      // LocaleUpperCase complete.
      const char32_t c = utf8::Next(text, i);
      const std::string_view ch(text.data() + start, i - start);
      out += upper ? LocaleUpperCase(ch) : std::string(ch);
      // The range test must come before the narrowing to char: U+0120 would otherwise be cut to
      // 0x20 and pass for a space.
      upper = everyWord && c < 0x80 && kWordStarts.find(static_cast<char>(c)) != std::string::npos;
    }
    return out;
  }
  if (!caseFormat.empty() && caseFormat[0] == '[') {
    const auto x = TryNewStrToFloat(text, fs);
    if (!x) return text;
    try {
      return FormatNum(caseFormat, *x, fs);
    } catch (const ECorvalenError&) {
      return text;  // not a period format after all
    }
  }
  return text;
}

// Picks a colour name by value. With "{(100;50)Green;Yellow;Red}0", 120 gives Green, 70 Yellow and
// 10 Red. Without thresholds both limits are 0, so negative values take the third choice and the
// others the first. `color` changes only when the result is true.
bool FindFormatColor(std::string_view format, long double value, TColor& color) {
  if (!MayHoldFormatColor(format) || utf8::Length(format) <= 8) return false;
  long double upper = 0, lower = 0;
  std::size_t namesStart = 1;
  if (format[1] == '(') {
    const std::size_t close = format.find(')', 2);
    if (close == std::string_view::npos) return false;
    const std::string_view thresholds = format.substr(2, close - 2);
    const std::size_t semi = thresholds.find(';');
    const auto first = TryQyStrToFloat(thresholds.substr(0, semi));
    if (!first) return false;
    upper = *first;
    // A single threshold, or an unreadable second one, makes both limits equal; the middle choice
    // then can't occur.
    lower = semi == std::string_view::npos
                ? upper
                : TryQyStrToFloat(thresholds.substr(semi + 1)).value_or(upper);
    namesStart = close + 1;
  }
  const int choice = value >= upper ? 1 : (value >= lower ? 2 : 3);
  const std::size_t end = format.find('}', namesStart);
  if (end == std::string_view::npos) return false;
  TStringList names;
  SegmentStringToList(format.substr(namesStart, end - namesStart), ";", names);
  if (names.empty()) return false;
  // A choice beyond the list takes the last name: in "{Black;Red}0" the value -5 makes choice 3,
  // which is cut to 2 and gives Red.
  const std::string& name = names[std::min<std::size_t>(choice, names.size()) - 1];
  TColor c;
  if (!IdentToColor("cl" + name, c)) return false;
  color = c;
  return true;
}

// ----- Types -----

TDataType FindType(std::string_view text, const TFormatSettings& fs) {
  // The order decides the type. Integer comes before float, which would also read whole numbers,
  // and boolean comes after both, so "1" is an integer and not a flag.
  if (TryNewStrToDateTime(text, fs)) return dtDateTime;
  std::int32_t i;
  if (TryStrToInt(text, i)) return dtInteger;
  long double f;
  if (TryStrToFloat(text, f, fs)) return dtFloat;
  if (TryStrToBool(text, fs)) return dtBoolean;
  return dtString;
}

namespace {

// The file exists as named, or with one of the extensions.
bool FileWithExtensionExists(std::string_view name, std::initializer_list<const char*> exts) {
  namespace fs = std::filesystem;
  const fs::path p{std::string(name)};
  const bool hasDot = name.find('.') != std::string_view::npos;
  // With an error code passed, a failed file query counts as a missing file instead of throwing.
  std::error_code ec;
  for (const char* ext : exts) {
    // A name with a dot is tried as it stands and then with its extension replaced; one without a
    // dot is tried only with each extension added.
    if (hasDot) {
      if (fs::exists(p, ec)) return true;
      if (fs::exists(fs::path(p).replace_extension(ext), ec)) return true;
    } else if (fs::exists(fs::path(std::string(name) + ext), ec)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Empty text fits both number types, while for dates and booleans the reader decides. Memo and
// image texts are file names and fit when such a file exists; types not listed accept any text.
bool FitsType(std::string_view text, TDataType type, bool internal, const TFormatSettings& fs) {
  switch (type) {
    case dtInteger: return text.empty() || TryQyStrToInt(text, fs);  // reads either form
    case dtFloat:
      return text.empty() || (internal ? TryQyStrToFloat(text) : TryNewStrToFloat(text, fs));
    case dtDateTime:
      return (internal ? TryQyStrToDateTime(text) : TryNewStrToDateTime(text, fs)).has_value();
    case dtBoolean: return (internal ? TryQyStrToBool(text) : TryStrToBool(text, fs)).has_value();
    case dtMemo: return FileWithExtensionExists(text, {".txt", ".rtf"});
    case dtImage: return FileWithExtensionExists(text, {".bmp", ".jpg", ".wmf", ".emf", ".ico"});
    default: return true;
  }
}

// The readers below must match those in FitsType for the same `internal` flag, or a refused text
// could pass its reader and be reported as a missing file. Memo and image go straight to that last
// error.
void CheckType(std::string_view text, TDataType type, bool internal, const TFormatSettings& fs) {
  if (FitsType(text, type, internal, fs)) return;
  // The throwing reader raises its own error.
  switch (type) {
    case dtInteger: QyStrToInt(text, true, fs); break;
    case dtFloat: internal ? QyStrToFloat(text, true) : NewStrToFloat(text, fs); break;
    case dtDateTime: internal ? QyStrToDateTime(text, true) : NewStrToDateTime(text, fs); break;
    case dtBoolean: internal ? QyStrToBool(text, true, false) : StrToBool(text, fs); break;
    default: break;
  }
  RaiseError(Msg::FileNotFound, std::string(text));
}

// Integer and float mix freely; any other type is compatible with itself alone.
bool DataTypesCompatible(TDataType a, TDataType b) {
  if (a == dtInteger || a == dtFloat) return b == dtInteger || b == dtFloat;
  return a == b;
}

}  // namespace qy
