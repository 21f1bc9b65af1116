/*
 * Turns text from database engines into date-times and booleans. IsoTextToDateTime walks the text
 * with one position that Digits, Expect and ReadTime move forward, and accepts the text only when
 * that position reaches its end. TextToBoolean compares known words first and then tries an
 * integer.
 */
#include "connectors/native/value_text.h"

#include <cctype>
#include <cmath>
#include <string>

#include "lib/formats.h"
#include "lib/strings.h"

namespace qy {

namespace {

// Reads `count` digits at `pos`.
bool Digits(std::string_view t, std::size_t& pos, std::size_t count, int& out) {
  if (pos + count > t.size()) return false;
  out = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = t[pos + i];
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    out = out * 10 + (c - '0');
  }
  pos += count;
  return true;
}

bool Expect(std::string_view t, std::size_t& pos, char c) {
  if (pos >= t.size() || t[pos] != c) return false;
  ++pos;
  return true;
}

// Gives the time as a fraction of a day: "06:30" becomes 23400 / 86400 = 0.270833. Seconds and
// their decimals may be missing; `pos` stops at the first character not read, so the caller can
// detect a suffix.
std::optional<double> ReadTime(std::string_view t, std::size_t& pos) {
  int h = 0, n = 0, s = 0;
  if (!Digits(t, pos, 2, h) || !Expect(t, pos, ':') || !Digits(t, pos, 2, n)) return std::nullopt;
  double fraction = 0;
  if (pos < t.size() && t[pos] == ':') {
    ++pos;
    if (!Digits(t, pos, 2, s)) return std::nullopt;
    if (pos < t.size() && (t[pos] == '.' || t[pos] == ',')) {
      double scale = 0.1;
      for (++pos; pos < t.size() && std::isdigit(static_cast<unsigned char>(t[pos])); ++pos) {
        fraction += (t[pos] - '0') * scale;
        scale /= 10;
      }
    }
  }
  if (h > 24 || n > 59 || s > 59) return std::nullopt;
  return (h * 3600.0 + n * 60.0 + s + fraction) / 86400.0;
}

}  // namespace

std::optional<TDateTime> IsoTextToDateTime(std::string_view text) {
  std::string_view t = text;
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  std::size_t pos = 0;
  // A colon at index 2 cannot occur in a date, whose first four characters are digits, so this
  // text can only be a time alone.
  if (t.size() >= 5 && t[2] == ':') {
    auto time = ReadTime(t, pos);
    return time && pos == t.size() ? time : std::nullopt;
  }
  int y = 0, m = 0, d = 0;
  if (!Digits(t, pos, 4, y) || !Expect(t, pos, '-') || !Digits(t, pos, 2, m) ||
      !Expect(t, pos, '-') || !Digits(t, pos, 2, d))
    return std::nullopt;
  TDateTime date = 0;
  if (!TryEncodeDate(y, m, d, date)) return std::nullopt;
  if (pos == t.size()) return date;
  if (t[pos] != ' ' && t[pos] != 'T') return std::nullopt;
  ++pos;
  const auto time = ReadTime(t, pos);
  // A time zone or other suffix is not read.
  if (!time || pos != t.size()) return std::nullopt;
  // Before 30 December 1899 the day counts down and the time still adds up.
  return date >= 0 ? date + *time : date - *time;
}

// Text that is neither a known word nor a readable integer gives false, not an error.
bool TextToBoolean(std::string_view text) {
  const std::string upper = AsciiUpperCase(text);
  if (upper == "T" || upper == "TRUE" || upper == "Y" || upper == "YES") return true;
  if (upper == "F" || upper == "FALSE" || upper == "N" || upper == "NO") return false;
  std::int32_t i = 0;
  return TryStrToInt(text, i) && i != 0;
}

}  // namespace qy
