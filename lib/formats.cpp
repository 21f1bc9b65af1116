/*
 * Turns numbers and date-times into text and reads them back, following separators, names and
 * patterns held in a settings object. A number first becomes plain decimal digits with a power of
 * ten. These are laid out in a general form, or rounded and poured into the placeholders of a
 * format section. Date-times are written by walking a pattern that may call on other patterns from
 * the settings. The readers move an index through the trimmed text and succeed when nothing is
 * left over.
 */
#include "lib/formats.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "lib/float_digits.h"
#include "lib/periods.h"
#include "platform/text.h"

namespace qy {

// ----- Settings -----

TFormatSettings TFormatSettings::French() {
  TFormatSettings fs;
  fs.ShortMonthNames = {"janv.", "févr.", "mars",  "avr.", "mai",  "juin",
                        "juil.", "août",  "sept.", "oct.", "nov.", "déc."};
  fs.LongMonthNames = {"janvier", "février", "mars",      "avril",   "mai",      "juin",
                       "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};
  // Sunday stands first because AppendDateTime looks names up with DayOfWeek(d) - 1.
  fs.ShortDayNames = {"dim.", "lun.", "mar.", "mer.", "jeu.", "ven.", "sam."};
  fs.LongDayNames = {"dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"};
  // The position in this list is the TDataType value; WithInternal overwrites the dtBoolean entry
  // by that index, so the order must follow the enum.
  fs.DefaultFormats = {"", "#,##0", "#,##0.00", "dd/mm/yyyy", "TRUE;FALSE", "", "", ""};
  for (int p = 0; p < kPeriodicityCount; ++p)
    fs.DefaultPeriodFormats[p] = InitialPeriodFormat(static_cast<TPeriodicity>(p));
  return fs;
}

// Works on a copy and replaces just the settings that matter for `kind`; dtUnknown passes all
// three tests and so replaces every group. Month and day names are kept.
TFormatSettings TFormatSettings::WithInternal(TDataType kind) const {
  TFormatSettings fs = *this;
  if (kind == dtFloat || kind == dtUnknown) {
    fs.DecimalSeparator = ".";
    fs.ThousandSeparator = " ";
  }
  if (kind == dtDateTime || kind == dtUnknown) {
    fs.DateSeparator = "/";
    fs.ShortDateFormat = "dd/mm/yyyy";
    fs.TimeSeparator = ":";
  }
  if (kind == dtBoolean || kind == dtUnknown) fs.DefaultFormats[dtBoolean] = "1;0";
  return fs;
}

TFormatSettings TFormatSettings::Internal() { return French().WithInternal(dtUnknown); }

// Built on the first call and then shared, so callers get a reference that stays valid between
// calls without rebuilding the name lists.
const TFormatSettings& InternalFormat() {
  static const TFormatSettings internal = TFormatSettings::Internal();
  return internal;
}

// ----- Decimal digits -----

namespace {

// A finite value as decimal digits: |x| = 0.Digits * 10^Exp, at most 18
// significant digits (what an 80-bit value holds), no trailing zeros.
struct Decimal {
  // Taken from the sign bit, so it is also set for negative zero.
  bool negative = false;
  std::string digits;  // empty for zero
  // 12.5 is "125" with exp 2, and 0.05 is "5" with exp -1.
  int exp = 0;
};

// The digits of |x| when it is a whole number of at most `significant`
// digits (counts, row numbers, amounts without cents): they stand as they
// are, no rounding. 0 when it is not.
std::size_t WholeNumberDigits(long double x, int significant, char* out) {
  const long double a = std::fabs(x);
  // The test is written in the negative so that NaN, which fails both comparisons, also leaves
  // here. The upper bound must come before the cast, since converting a value too large for 64
  // bits is undefined.
  if (!(a >= 1 && a < 18446744073709551616.0L)) return 0;  // 2^64
  const auto whole = std::uint64_t(a);
  // The cast drops a fraction, so 12.5 comes back as 12 and is refused.
  if (static_cast<long double>(whole) != a) return 0;
  // 20 characters hold the longest 64-bit number.
  const auto r = std::to_chars(out, out + 20, whole);
  const auto n = std::size_t(r.ptr - out);
  // With too many digits the number needs rounding; 0 sends the caller on to another way, which
  // overwrites what was put in `out`.
  return n <= std::size_t(significant) ? n : 0;
}

// |x| = 0.d1d2...dn x 10^exp: at most `significant` digits into `out`
// (room for 128), trailing zeros dropped; n, 0 for zero.
std::size_t SignificantDigits(long double x, int significant, char* out, int& exp) {
  exp = 0;
  if (x == 0) return 0;
  std::size_t n = WholeNumberDigits(x, significant, out);
  int exp10 = 0;
  if (n > 0) {
    // The point follows all n digits: 1200 is "1200" with exp 4, and the trimming at the end
    // leaves "12" without touching exp.
    exp = int(n);
  } else if (ScientificDigits(x, significant, out, exp10)) {
    n = std::size_t(significant);
    // ScientificDigits puts the point after the first digit, Decimal before it, hence one more
    // power of ten.
    exp = exp10 + 1;
  } else {
    // The library's way, for values ScientificDigits declines. "1.25e+50" is taken apart into the
    // digits "125" and the exponent 50, which gives exp 51.
    char buf[128];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific,
                                 significant - 1);
    const std::string_view s(buf, r.ptr - buf);
    const std::size_t e = s.find('e');
    for (std::size_t i = 0; i < e; ++i)
      if (s[i] != '.') out[n++] = s[i];
    int e10 = 0;
    // from_chars accepts a minus but no plus, so a plus is stepped over.
    std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), e10);
    exp = e10 + 1;
  }
  while (n > 0 && out[n - 1] == '0') --n;
  return n;
}

// SignificantDigits fills the array and d.exp while the arguments are evaluated, so the characters
// are in place when assign copies them.
Decimal ToDecimal(long double x, int significant = 18) {
  Decimal d;
  d.negative = std::signbit(x);
  char digits[128];
  d.digits.assign(digits, SignificantDigits(x, significant, digits, d.exp));
  return d;
}

// Rounds d, half away from zero, to `decimals` digits after the point.
// intPart gets the integer digits (empty for 0), frac exactly `decimals` digits.
void RoundDecimal(const Decimal& d, int decimals, std::string& intPart, std::string& frac) {
  // All digits up to the rounding place, the point after `d.exp` of them.
  const int keep = d.exp + decimals;
  // 12.345 to 2 decimals: keep is 2 + 2 = 4, `all` is "1234", the next digit 5 rounds it to
  // "1235", and the split gives "12" and "35".
  std::string all;
  if (keep > 0) {
    all = d.digits.substr(0, std::min<std::size_t>(keep, d.digits.size()));
    // A value with fewer digits than the places asked for is filled with zeros up to the rounding
    // place.
    all.resize(keep, '0');
    if (keep < static_cast<int>(d.digits.size()) && d.digits[keep] >= '5') {
      // The carry turns trailing nines into zeros. If every digit was a nine a 1 goes in front:
      // 9.99 to 1 decimal goes from "99" to "100", so "10" and "0".
      int i = keep - 1;
      while (i >= 0 && all[i] == '9') all[i--] = '0';
      if (i >= 0) ++all[i];
      else all.insert(all.begin(), '1');
    }
  } else if (keep == 0 && !d.digits.empty() && d.digits[0] >= '5') {
    // The first digit lies just past the last place kept, so the result is one unit of that place
    // or nothing: 0.06 to 1 decimal gives 0.1. With keep below 0 the value is too small to round
    // up.
    all = "1";
  }
  // `all` holds the value's digits times 10^decimals.
  if (static_cast<int>(all.size()) < decimals) all.insert(0, decimals - all.size(), '0');
  // The padding above guarantees at least `decimals` characters, so the subtraction cannot wrap.
  intPart = all.substr(0, all.size() - decimals);
  frac = all.substr(all.size() - decimals);
  // An integer part of zero must come out empty: RoundsToZero tests for that, and ApplySection
  // decides itself how many zeros to show.
  const std::size_t nz = intPart.find_first_not_of('0');
  intPart = nz == std::string::npos ? std::string() : intPart.substr(nz);
}

// These words depend on neither settings nor format. Both number writers return them before any
// digit work, which expects finite values.
std::string NonFinite(long double x) {
  if (std::isnan(x)) return "NAN";
  return x < 0 ? "-INF" : "INF";
}

}  // namespace

// Tries the short form N / 10^4 first, then general digits in one of three layouts chosen by exp:
// plain, "0." with leading zeros, or with an exponent. With digits = 15, 0.00001234 (exp -4) stays
// plain and 0.000001234 (exp -5) becomes "1.234E-6".
std::string FloatToStrGeneral(long double x, const TFormatSettings& fs, int digits) {
  if (!std::isfinite(x)) return NonFinite(x);
  const std::string& point = fs.DecimalSeparator;
  // Whole numbers and amounts with up to four decimals: N / 10^4 written
  // as it stands, the point put in and the fraction's trailing zeros dropped.
  if (point.size() <= 32)
    if (const std::optional<std::uint64_t> n = ShortDecimal(x, digits)) {
      // The 10000 and the 4 places written out below hold for this value alone.
      static_assert(kShortDecimalPlaces == 4);
      // Room for a sign, the whole part, a separator of up to 32 bytes and 4 decimals.
      char buf[64];
      std::size_t len = 0;
      if (std::signbit(x)) buf[len++] = '-';
      // For 12.5, N is 125000: the whole part is 12 and the rest 5000, which shrinks to 5 with one
      // place.
      len = std::size_t(std::to_chars(buf + len, buf + 24, *n / 10000).ptr - buf);
      auto frac = unsigned(*n % 10000);
      if (frac != 0) {
        std::memcpy(buf + len, point.data(), point.size());
        len += point.size();
        int places = 4;
        while (frac % 10 == 0) frac /= 10, --places;
        // Filled from the right over `places` characters, so zeros after the point survive: a rest
        // of 525 with 4 places is written "0525".
        for (int i = places - 1; i >= 0; --i, frac /= 10)
          buf[len + std::size_t(i)] = char('0' + frac % 10);
        len += std::size_t(places);
      }
      return std::string(buf, len);
    }
  // Written once into one string: numbers are printed on every row.
  char d[128];
  int exp = 0;
  const std::size_t n = SignificantDigits(x, digits, d, exp);
  // Negative zero ends here as well and gets no minus.
  if (n == 0) return "0";
  // Put together on the stack and made a string once (n and a plain
  // exponent are at most 128; a long separator takes the string's way).
  char buf[320];
  std::size_t len = 0;
  const auto put = [&](const char* p, std::size_t k) {
    std::memcpy(buf + len, p, k);
    len += k;
  };
  const auto zeros = [&](std::size_t k) {
    std::memset(buf + len, '0', k);
    len += k;
  };
  // The cases that might not fit `buf`. This branch must lay the number out exactly as the stack
  // branch below, so change both together.
  if (point.size() > 32 || n > 128 || (exp > 0 && exp <= digits && exp > 128)) {
    std::string out;
    if (std::signbit(x)) out += '-';
    if (exp > digits || exp < -4) {
      out += d[0];
      if (n > 1) out.append(point).append(d + 1, n - 1);
      out += 'E';
      out += std::to_string(exp - 1);
    } else if (exp <= 0) {
      out += '0';
      out.append(point).append(std::size_t(-exp), '0').append(d, n);
    } else if (n <= std::size_t(exp)) {
      out.append(d, n).append(std::size_t(exp) - n, '0');
    } else {
      out.append(d, std::size_t(exp)).append(point).append(d + exp, n - std::size_t(exp));
    }
    return out;
  }
  if (std::signbit(x)) buf[len++] = '-';
  if (exp > digits || exp < -4) {
    buf[len++] = d[0];
    if (n > 1) put(point.data(), point.size()), put(d + 1, n - 1);
    buf[len++] = 'E';
    // The exponent counts from after the first digit: 1.5e20 has the digits "15" and exp 21 and is
    // written "1.5E20", with no plus sign.
    const auto r = std::to_chars(buf + len, buf + sizeof buf, exp - 1);
    len = std::size_t(r.ptr - buf);
  } else if (exp <= 0) {
    buf[len++] = '0';
    put(point.data(), point.size());
    zeros(std::size_t(-exp));
    put(d, n);
  } else if (n <= std::size_t(exp)) {
    put(d, n);
    // Puts back the zeros SignificantDigits dropped: "12" with exp 7 is 1200000.
    zeros(std::size_t(exp) - n);
  } else {
    put(d, std::size_t(exp));
    put(point.data(), point.size());
    put(d + exp, n - std::size_t(exp));
  }
  return std::string(buf, len);
}

// ----- Number format texts -----

namespace {

// Splits a format into its ";" sections, quotes respected.
std::vector<std::string_view> Sections(std::string_view format) {
  // The pieces are views into `format`, so its text must outlive them. There is at least one
  // piece, even for an empty format, so callers may read element 0.
  std::vector<std::string_view> out;
  std::size_t start = 0;
  char quote = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (quote) {
      // A quote is closed by the same character that opened it; one left open runs to the end of
      // the format and hides later semicolons.
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      out.push_back(format.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(format.substr(start));
  return out;
}

// What one section of a number format asks for.
struct NumberSection {
  int intPlaceholders = 0;
  int minIntDigits = 0;  // placeholders from the first "0" to the point
  int fracPlaceholders = 0;
  int minFracDigits = 0;  // up to the last "0" after the point
  // Set by a comma anywhere outside quotes, whatever its place among the placeholders.
  bool grouping = false;
  bool scientific = false;
};

// Reads a section without writing anything, so that rounding and padding are known before the
// first character goes out. "#,##0.0#" gives 4 integer placeholders with at least 1 digit, 2
// decimals with at least 1, and grouping. It must recognise the same codes as ApplySection, or
// counts and output drift apart.
NumberSection Analyse(std::string_view s) {
  NumberSection a;
  bool afterPoint = false;
  bool inExponent = false;
  int firstZero = -1;
  char quote = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    // The exponent's "0"s are its digits; whatever follows them counts again
    // as ApplySection reads it.
    if (inExponent) {
      if (c == '0') continue;
      inExponent = false;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '0' || c == '#') {
      if (afterPoint) {
        ++a.fracPlaceholders;
        if (c == '0') a.minFracDigits = a.fracPlaceholders;
      } else {
        if (c == '0' && firstZero < 0) firstZero = a.intPlaceholders;
        ++a.intPlaceholders;
      }
    } else if (c == '.' && !afterPoint) {
      afterPoint = true;
    } else if (c == ',') {
      a.grouping = true;
    } else if ((c == 'E' || c == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
      a.scientific = true;
      inExponent = true;
      ++i;
    }
  }
  // Placeholders after the first "0" are required too: "0##" asks for 3 digits.
  if (firstZero >= 0) a.minIntDigits = a.intPlaceholders - firstZero;
  return a;
}

// True when x written with the section's decimals shows only zeros.
bool RoundsToZero(long double x, const NumberSection& a) {
  // In scientific form the exponent keeps small values visible, so just zero itself counts.
  if (a.scientific || x == 0) return x == 0;
  std::string i, f;
  RoundDecimal(ToDecimal(x), a.fracPlaceholders, i, f);
  return i.empty() && f.find_first_not_of('0') == std::string::npos;
}

// Rounds the digits to what Analyse counted, then walks the section again and swaps placeholders
// for digits, copying other text. The minus goes ahead of everything, literal text included.
std::string ApplySection(std::string_view s, long double x, bool writeMinus,
                         const TFormatSettings& fs) {
  const NumberSection a = Analyse(s);
  const Decimal d = ToDecimal(x);
  std::string intDigits, frac;
  int exponent = 0;
  if (a.scientific) {
    // The mantissa gets as many integer digits as there are placeholders: 12345 under "0.00E+00"
    // has exponent 5 - 1 = 4 and becomes "1.23E+04". Zero has no digits and keeps exponent 0.
    const int intCount = std::max(1, a.intPlaceholders);
    Decimal m = d;
    if (!m.digits.empty()) {
      exponent = d.exp - intCount;
      m.exp = intCount;
    }
    RoundDecimal(m, a.fracPlaceholders, intDigits, frac);
    if (static_cast<int>(intDigits.size()) > intCount) {  // 9.99 rounded up to 10.0
      ++exponent;
      m.exp = intCount - 1;
      RoundDecimal(m, a.fracPlaceholders, intDigits, frac);
      // A carry into a new digit leaves a 1 followed by zeros, so the mantissa is written
      // directly.
      intDigits = "1" + std::string(intCount - 1, '0');
      frac.assign(a.fracPlaceholders, '0');
    }
  } else {
    RoundDecimal(d, a.fracPlaceholders, intDigits, frac);
  }
  // Zeros are added up to the required digits; then the optional decimals lose their trailing
  // zeros, so 1.5 under "0.0##" keeps one decimal.
  if (static_cast<int>(intDigits.size()) < a.minIntDigits)
    intDigits.insert(0, a.minIntDigits - intDigits.size(), '0');
  while (static_cast<int>(frac.size()) > a.minFracDigits && frac.back() == '0') frac.pop_back();

  std::string out = writeMinus ? "-" : "";
  const int n = static_cast<int>(intDigits.size());
  auto emitDigit = [&](int k) {
    if (k < 0 || k >= n) return;
    out += intDigits[std::size_t(k)];
    // A separator follows a digit when a multiple of three digits remains: in 1234567 that is
    // after the 1 and after the 4.
    if (a.grouping && k < n - 1 && (n - 1 - k) % 3 == 0) out += fs.ThousandSeparator;
  };
  int intSeen = 0, fracSeen = 0;
  bool afterPoint = false;
  char quote = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
      else out += c;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if ((c == '0' || c == '#') && !afterPoint) {
      if (intSeen == 0)  // digits beyond the placeholders go with the first one
        for (int k = 0; k < n - a.intPlaceholders; ++k) emitDigit(k);
      // Lines the digits up with the placeholders from the right. 5 under "#,##0" has n = 1, so k
      // runs from -3 to 0 and the first three placeholders write nothing.
      const int k = n - a.intPlaceholders + intSeen;
      if (k >= 0) emitDigit(k);
      ++intSeen;
    } else if ((c == '0' || c == '#') && afterPoint) {
      if (fracSeen < static_cast<int>(frac.size())) out += frac[fracSeen];
      ++fracSeen;
    } else if (c == '.' && !afterPoint) {
      afterPoint = true;
      // Without decimals left the point goes too: 5 under "0.##" is "5".
      if (!frac.empty()) out += fs.DecimalSeparator;
    } else if (c == ',') {
      // grouping: already applied to the digits
    } else if ((c == 'E' || c == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
      const bool alwaysSign = s[i + 1] == '+';
      ++i;
      int minDigits = 0;
      while (i + 1 < s.size() && s[i + 1] == '0') {
        ++minDigits;
        ++i;
      }
      out += c;
      if (exponent < 0) out += '-';
      else if (alwaysSign) out += '+';
      std::string e = std::to_string(std::abs(exponent));
      // Zeros in the exponent pattern beyond the fourth add no padding.
      if (static_cast<int>(e.size()) < std::min(minDigits, 4))
        e.insert(0, std::min(minDigits, 4) - e.size(), '0');
      out += e;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// Picks the section by sign, then checks whether the value would show as zero in it, and only then
// writes.
std::string FormatFloat(std::string_view format, long double x, const TFormatSettings& fs) {
  if (!std::isfinite(x)) return NonFinite(x);
  if (format.empty()) return FloatToStrGeneral(x, fs);
  const std::vector<std::string_view> sections = Sections(format);
  if (sections[0].empty() && sections.size() == 1) return FloatToStrGeneral(x, fs);
  std::string_view s = sections[0];
  bool writeMinus = x < 0;
  if (x < 0 && sections.size() > 1 && !sections[1].empty()) {
    s = sections[1];
    // The second section carries its own sign or brackets.
    writeMinus = false;
  }
  // Tested on the rounded value: -0.004 under "0.00" loses its minus, and with a third section it
  // is shown by that one.
  if (RoundsToZero(x, Analyse(s))) {
    writeMinus = false;
    if (sections.size() > 2 && !sections[2].empty()) s = sections[2];
  }
  if (s.empty()) s = sections[0];
  // Reached with an empty first section, as for 5 under ";-0".
  if (s.empty()) return FloatToStrGeneral(x, fs);
  return ApplySection(s, x, writeMinus, fs);
}

// ----- Date-time format texts -----

namespace {

// Changes ASCII letters alone, so the bytes of accented UTF-8 letters pass through.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// `word` must be in lower case, and i must not exceed s.size(), or the subtraction wraps.
bool StartsWithNoCase(std::string_view s, std::size_t i, std::string_view word) {
  if (s.size() - i < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k)
    if (Lower(s[i + k]) != word[k]) return false;
  return true;
}

// `width` is a minimum; longer numbers are not cut.
std::string Pad(int v, int width) {
  std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), '0');
  return s;
}

// Needs the whole pattern in advance, because the hour is usually written before the marker that
// makes it a 12-hour one.
bool HasAmPm(std::string_view f) {
  char quote = 0;
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (quote) {
      if (f[i] == quote) quote = 0;
    } else if (f[i] == '"' || f[i] == '\'') {
      quote = f[i];
    } else if (StartsWithNoCase(f, i, "am/pm") || StartsWithNoCase(f, i, "a/p") ||
               StartsWithNoCase(f, i, "ampm")) {
      return true;
    }
  }
  return false;
}

void AppendDateTime(std::string& out, std::string_view f, TDateTime d, const TFormatSettings& fs,
                    int depth) {
  // Patterns can name other patterns, even themselves through the settings ("c" inside
  // ShortDateFormat). The limit ends such a loop.
  if (depth > 2) return;
  int year, month, day, hour, minute, second, msec;
  DecodeDate(d, year, month, day);
  DecodeTime(d, hour, minute, second, msec);
  const bool twelve = HasAmPm(f);
  bool lastWasHour = false;
  std::size_t i = 0;
  while (i < f.size()) {
    const char c = f[i];
    const char l = Lower(c);
    auto run = [&](char letter) {
      std::size_t n = 0;
      while (i + n < f.size() && Lower(f[i + n]) == letter) ++n;
      return static_cast<int>(n);
    };
    if (c == '"' || c == '\'') {
      const std::size_t end = f.find(c, i + 1);
      out += f.substr(i + 1, (end == std::string_view::npos ? f.size() : end) - i - 1);
      i = end == std::string_view::npos ? f.size() : end + 1;
      continue;
    }
    bool wroteHour = false;
    if (l == 'c') {
      AppendDateTime(out, fs.ShortDateFormat, d, fs, depth + 1);
      // The time is left out at exactly midnight.
      if (hour + minute + second + msec != 0) {
        out += ' ';
        AppendDateTime(out, fs.LongTimeFormat, d, fs, depth + 1);
      }
      ++i;
    } else if (l == 'd') {
      // The cap selects the form, while the index below moves past the whole run, so surplus
      // letters write nothing.
      const int n = std::min(run('d'), 6);
      if (n <= 2) out += Pad(day, n);
      else if (n == 3) out += fs.ShortDayNames[DayOfWeek(d) - 1];
      else if (n == 4) out += fs.LongDayNames[DayOfWeek(d) - 1];
      else AppendDateTime(out, n == 5 ? fs.ShortDateFormat : fs.LongDateFormat, d, fs, depth + 1);
      i += run('d');
    } else if (l == 'm') {
      const int n = std::min(run('m'), 4);
      // "m" is the minute after an hour and the month elsewhere: "hh:mm" against "dd/mm". Three or
      // more letters name the month in either place.
      if (lastWasHour && n <= 2) out += Pad(minute, n);
      else if (n <= 2) out += Pad(month, n);
      else if (n == 3) out += fs.ShortMonthNames[month - 1];
      else out += fs.LongMonthNames[month - 1];
      i += run('m');
    } else if (l == 'y') {
      const int n = run('y');
      out += n <= 2 ? Pad(year % 100, 2) : Pad(year, 4);
      i += n;
    } else if (l == 'h') {
      const int n = run('h');
      int h = hour;
      // Hour 0 and hour 12 show as 12, and 13 shows as 1.
      if (twelve) h = hour % 12 == 0 ? 12 : hour % 12;
      out += Pad(h, n >= 2 ? 2 : 1);
      i += n;
      wroteHour = true;
    } else if (l == 'n') {
      const int n = run('n');
      out += Pad(minute, n >= 2 ? 2 : 1);
      i += n;
    } else if (l == 's') {
      const int n = run('s');
      out += Pad(second, n >= 2 ? 2 : 1);
      i += n;
    } else if (l == 'z') {
      const int n = run('z');
      out += Pad(msec, n >= 3 ? 3 : 1);
      i += n;
    } else if (l == 't') {
      const int n = run('t');
      AppendDateTime(out, n >= 2 ? fs.LongTimeFormat : fs.ShortTimeFormat, d, fs, depth + 1);
      i += n;
    } else if (StartsWithNoCase(f, i, "am/pm")) {
      const bool upper = c == 'A';
      out += hour < 12 ? (upper ? "AM" : "am") : (upper ? "PM" : "pm");
      i += 5;
    } else if (StartsWithNoCase(f, i, "a/p")) {
      const bool upper = c == 'A';
      out += hour < 12 ? (upper ? 'A' : 'a') : (upper ? 'P' : 'p');
      i += 3;
    } else if (StartsWithNoCase(f, i, "ampm")) {
      out += hour < 12 ? fs.TimeAMString : fs.TimePMString;
      i += 4;
    } else if (c == '/') {
      out += fs.DateSeparator;
      ++i;
    } else if (c == ':') {
      out += fs.TimeSeparator;
      ++i;
    } else {
      out += c;
      ++i;
      if (c == ' ') continue;  // "hh mm" still reads minutes
    }
    // A colon keeps the memory of the hour, as do blanks and quoted text, which skip this line.
    // Other characters and codes clear it.
    lastWasHour = wroteHour || (lastWasHour && c == ':');
  }
}

}  // namespace

std::string FormatDateTime(std::string_view format, TDateTime d, const TFormatSettings& fs) {
  std::string out;
  AppendDateTime(out, format.empty() ? std::string_view("c") : format, d, fs, 0);
  return out;
}

std::string DateTimeToStr(TDateTime d, const TFormatSettings& fs) {
  return FormatDateTime("c", d, fs);
}

// ----- Parsers -----

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads unsigned decimal digits at s[i]; false when there are none.
bool ScanNumber(std::string_view s, std::size_t& i, int& value, int& digits) {
  value = 0;
  digits = 0;
  while (i < s.size() && IsDigit(s[i])) {
    // Checked before multiplying, so the value stays at or below 1000009 and cannot overflow an
    // int.
    if (value > 100000) return false;
    value = value * 10 + (s[i] - '0');
    ++digits;
    ++i;
  }
  return digits > 0;
}

// An empty word never matches, so an empty separator cannot be taken as found. The index moves on
// success alone.
bool ScanText(std::string_view s, std::size_t& i, std::string_view word) {
  if (word.empty() || s.substr(i, word.size()) != word) return false;
  i += word.size();
  return true;
}

void SkipBlanks(std::string_view s, std::size_t& i) {
  while (i < s.size() && s[i] == ' ') ++i;
}

// The order of day, month and year in a short date format: "DMY", "MDY" or "YMD".
std::string DateOrder(std::string_view format) {
  // Each letter counts at its first appearance: "dd/mm/yyyy" gives "DMY". Any other order is read
  // as "DMY".
  std::string order;
  for (char c : format) {
    const char u = static_cast<char>(Lower(c) - 32);
    if ((u == 'D' || u == 'M' || u == 'Y') && order.find(u) == std::string::npos) order += u;
  }
  if (order == "DMY" || order == "MDY" || order == "YMD") return order;
  return "DMY";
}

bool ScanDate(std::string_view s, std::size_t& i, const TFormatSettings& fs, TDateTime& out) {
  int n[3], len[3];
  int count = 0;
  if (!ScanNumber(s, i, n[0], len[0])) return false;
  count = 1;
  while (count < 3) {
    // A separate index is tried, so a separator without a number after it stays unread.
    std::size_t j = i;
    if (!ScanText(s, j, fs.DateSeparator) || !ScanNumber(s, j, n[count], len[count])) break;
    i = j;
    ++count;
  }
  if (count < 2) return false;
  const std::string order = DateOrder(fs.ShortDateFormat);
  int y, m, d, yearLen = 4;
  if (count == 3) {
    const int iy = static_cast<int>(order.find('Y')), im = static_cast<int>(order.find('M')),
              id = static_cast<int>(order.find('D'));
    y = n[iy];
    m = n[im];
    d = n[id];
    yearLen = len[iy];
  } else {
    int dummy;
    // With two numbers the year is the current one; yearLen stays 4, so no century is added to it.
    DecodeDate(Now(), y, dummy, dummy);
    if (order == "DMY") {
      d = n[0];
      m = n[1];
    } else {
      m = n[0];
      d = n[1];
    }
  }
  // Goes by the digits typed: 49 means 2049 and 50 means 1950, while "0049" stays as it is.
  if (yearLen <= 2) y += y < 50 ? 2000 : 1900;
  return TryEncodeDate(y, m, d, out);
}

bool ScanTime(std::string_view s, std::size_t& i, const TFormatSettings& fs, TDateTime& out) {
  int h, m = 0, sec = 0, ms = 0, len;
  if (!ScanNumber(s, i, h, len)) return false;
  if (ScanText(s, i, fs.TimeSeparator)) {
    if (!ScanNumber(s, i, m, len)) return false;
    if (ScanText(s, i, fs.TimeSeparator)) {
      if (!ScanNumber(s, i, sec, len)) return false;
      if (ScanText(s, i, fs.DecimalSeparator) || ScanText(s, i, ".")) {
        // The digits are a fraction of a second, so ".5" is scaled to 500 and ".25" to 250.
        if (!ScanNumber(s, i, ms, len) || len > 3) return false;
        while (len++ < 3) ms *= 10;
      }
    }
  } else {
    // A lone number is a time only with an AM/PM word.
    SkipBlanks(s, i);
    if (i == s.size()) return false;
  }
  SkipBlanks(s, i);
  int ampm = 0;
  // The first match wins, so whole words stand before single letters; otherwise "A" would match in
  // "AM" and leave the "M" unread.
  for (const auto& [word, value] : {std::pair<std::string_view, int>{fs.TimeAMString, 1},
                                    {fs.TimePMString, 2},
                                    {"AM", 1},
                                    {"PM", 2},
                                    {"am", 1},
                                    {"pm", 2},
                                    {"A", 1},
                                    {"P", 2}}) {
    if (!word.empty() && s.substr(i, word.size()) == word) {
      ampm = value;
      i += word.size();
      break;
    }
  }
  if (ampm) {
    if (h < 1 || h > 12) return false;
    // 12 AM becomes 0, 12 PM stays 12 and 3 PM becomes 15.
    h = h % 12 + (ampm == 2 ? 12 : 0);
  }
  return TryEncodeTime(h, m, sec, ms, out);
}

}  // namespace

bool TryStrToInt(std::string_view text, std::int32_t& out) {
  std::string_view s = TrimView(text);
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s[0] == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return false;
  std::uint64_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, base);
  // Fails on overflow of 64 bits and on anything left after the digits, a second sign included.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  // "$FFFFFFFF" gives -1. A hex number with a minus goes through the range check below instead.
  if (base == 16 && !negative && v <= 0xFFFFFFFFu) {  // a hex bit pattern
    out = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return true;
  }
  // The negative side reaches one further, to -2147483648; negating in 64 bits below keeps that
  // value representable.
  if (negative ? v > 2147483648ull : v > 2147483647ull) return false;
  out = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(v)
                                           : static_cast<std::int64_t>(v));
  return true;
}

namespace {

// A checked number ("-12.5", "3e-4") read exactly without the library when
// its digits fit (DecimalToFloat); nullopt leaves it to the library.
std::optional<long double> QuickDecimal(std::string_view ascii) {
  // Relies on the form TryStrToFloat has checked: not empty, "." as the point, and at least one
  // digit after an exponent letter.
  std::size_t i = 0;
  const bool negative = ascii[0] == '-';
  if (ascii[0] == '-' || ascii[0] == '+') ++i;
  std::uint64_t mantissa = 0;
  int digits = 0, exp10 = 0;
  bool afterPoint = false;
  for (; i < ascii.size() && ascii[i] != 'e' && ascii[i] != 'E'; ++i) {
    if (ascii[i] == '.') {
      afterPoint = true;
      continue;
    }
    if (mantissa == 0 && ascii[i] == '0') {  // leading zeros carry no digit
      if (afterPoint) --exp10;
      continue;
    }
    // Nineteen digits fit in 64 bits; a twentieth might not.
    if (++digits > 19) return std::nullopt;
    mantissa = mantissa * 10 + std::uint64_t(ascii[i] - '0');
    // Each decimal lowers the power: "12.5" is 125 with exp10 -1, and "1.5e3" is 15 with -1 + 3 =
    // 2.
    if (afterPoint) --exp10;
  }
  if (i < ascii.size()) {  // the exponent: a sign and at most three digits
    std::string_view e = ascii.substr(i + 1);
    const bool minus = e[0] == '-';
    if (e[0] == '-' || e[0] == '+') e.remove_prefix(1);
    if (e.size() > 3) return std::nullopt;
    int value = 0;
    for (char c : e) value = value * 10 + (c - '0');
    exp10 += minus ? -value : value;
  }
  const std::optional<long double> v = DecimalToFloat(mantissa, exp10);
  if (!v) return std::nullopt;
  return negative ? -*v : *v;
}

}  // namespace

// Copies the text into `ascii` with "." for the settings' separator, checking the form on the way,
// since both converters expect that spelling. Thousand separators are refused. `out` is written on
// success alone.
bool TryStrToFloat(std::string_view text, long double& out, const TFormatSettings& fs) {
  const std::string_view s = TrimView(text);
  std::string ascii;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ascii += s[i++];
  std::size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ascii += s[i++], ++digits;
  if (!fs.DecimalSeparator.empty() &&
      s.substr(i, fs.DecimalSeparator.size()) == fs.DecimalSeparator) {
    i += fs.DecimalSeparator.size();
    ascii += '.';
    while (i < s.size() && IsDigit(s[i])) ascii += s[i++], ++digits;
  }
  // A digit on either side of the point is enough, but a bare sign or point is not a number.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ascii += s[i++];
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ascii += s[i++];
    std::size_t expDigits = 0;
    while (i < s.size() && IsDigit(s[i])) ascii += s[i++], ++expDigits;
    if (expDigits == 0) return false;
  }
  if (i != s.size()) return false;
  if (const std::optional<long double> quick = QuickDecimal(ascii)) {
    out = *quick;
    return true;
  }
  // from_chars does not accept a leading plus.
  const char* begin = ascii.data() + (ascii[0] == '+' ? 1 : 0);
  long double v = 0;
  const auto r = std::from_chars(begin, ascii.data() + ascii.size(), v);
  if (r.ec != std::errc() || r.ptr != ascii.data() + ascii.size()) return false;
  out = v;
  return true;
}

std::optional<TDateTime> TryStrToDateTime(std::string_view text, const TFormatSettings& fs) {
  const std::string_view s = TrimView(text);
  std::size_t i = 0;
  TDateTime date = 0, time = 0;
  bool ok;
  // A date separator anywhere decides that a date comes first, with an optional time after it;
  // otherwise the text must be a time alone, on date 0.
  if (s.find(fs.DateSeparator) != std::string_view::npos) {
    ok = ScanDate(s, i, fs, date);
    SkipBlanks(s, i);
    if (ok && i < s.size()) ok = ScanTime(s, i, fs, time);
  } else {
    ok = ScanTime(s, i, fs, time);
  }
  SkipBlanks(s, i);
  if (!ok || i != s.size()) return std::nullopt;
  // Before day 0 the time counts away from zero: date -2 with time 0.25 is -2.25, not -1.75.
  return date < 0 ? date - time : date + time;
}

// For callers that treat bad text as an error; the message quotes the text as given, blanks
// included.
TDateTime StrToDateTime(std::string_view text, const TFormatSettings& fs) {
  if (const auto d = TryStrToDateTime(text, fs)) return *d;
  throw EConvertError("'" + std::string(text) + "' is not a valid date and time");
}

}  // namespace qy
