/*
 * Converts numbers and multi-line text to the one-line form a script parameter can hold, and back.
 * Both number parsers trim first, drop a leading plus and accept a value only when the whole rest
 * was consumed, so a caller gets nothing rather than a partial number. The functions keep no
 * state, so they can be called in any order.
 */
#include "lib/script_routines.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace qy::script_routines {

namespace {
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// The cast to unsigned char keeps bytes from 0x80 up, as in UTF-8 letters, from counting as
// negative and being trimmed.
std::string TrimControl(std::string_view s) {
  std::size_t first = 0, last = s.size();
  while (first < last && static_cast<unsigned char>(s[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(s[last - 1]) <= ' ') --last;
  return std::string(s.substr(first, last - first));
}

std::optional<std::int32_t> ParseInt32(std::string_view s) {
  const std::string t = TrimControl(s);
  std::string_view v = t;
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
  // "12x" stops before the x and 2147483648 is out of range; both give nothing.
  if (ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  return value;
}

std::optional<long double> ParseInternalFloat(std::string_view s) {
  const std::string t = TrimControl(s);
  std::string_view v = t;
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  // Only digits, one point, a sign and an exponent: no "inf", "nan" or hex.
  for (char c : v)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return std::nullopt;
  long double value = 0;
  const auto [end, ec] =
      std::from_chars(v.data(), v.data() + v.size(), value, std::chars_format::general);
  if (ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  return value;
}

std::string InternalFloatToStr(long double x) {
  char buffer[128];
  const int n = std::snprintf(buffer, sizeof buffer, "%.8Lf", x);
  // snprintf returns the length it needed, so 128 or more means the text was cut off; s then stays
  // empty and the notation below takes over.
  std::string s(buffer, n > 0 && n < static_cast<int>(sizeof buffer) ? n : 0);
  if (s.empty()) {  // out of the fixed notation's range
    std::snprintf(buffer, sizeof buffer, "%.18Lg", x);
    return buffer;
  }
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    // 100.00000000 loses its zeros and then the point; 1.50000000 stops at 1.5.
    if (s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

long double RoundTo(long double x, int decimals) {
  // 0.125 with 2 decimals becomes 12.5, then 13, then 0.13.
  const long double scale = std::pow(10.0L, decimals);
  return std::round(x * scale) / scale;
}

std::string EncodeMultiLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "||";
      ++i;
    } else if (text[i] == '\n') {
      out += "||";
    } else {
      out += text[i];
    }
  }
  return out;
}

// Pairs are taken from the left, so three bars give a line break and one bar.
std::string DecodeMultiLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '|' && i + 1 < text.size() && text[i + 1] == '|') {
      out += "\r\n";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace qy::script_routines
