/*
 * Works on bytes through string views and keeps no state between calls, so calls may come in any
 * order. Delimiters may be several bytes long, and a closing delimiter inside a text is escaped by
 * writing it twice. IsQuoted checks a whole delimited text, while Undouble expects only the part
 * between the delimiters. The UTF-8 helpers let callers cut whole characters.
 */
#include "dataengine/sql_text.h"

namespace qy::sqltext {

bool IsQuoted(std::string_view text, std::string_view open, std::string_view close) {
  if (open.empty() || close.empty()) return false;
  // Keeps one delimiter from serving as both ends, and the length subtraction below from wrapping
  // around.
  if (text.size() < open.size() + close.size()) return false;
  if (text.substr(0, open.size()) != open) return false;
  if (text.substr(text.size() - close.size()) != close) return false;
  std::string_view inner = text.substr(open.size(), text.size() - open.size() - close.size());
  for (std::size_t p = 0; p < inner.size();) {
    if (inner.compare(p, close.size(), close) == 0) {
      // At the end of inner the rest is empty and compares unequal, so "a"b" is refused while
      // "a""b" passes.
      if (inner.compare(p + close.size(), close.size(), close) != 0) return false;
      p += 2 * close.size();
    } else {
      ++p;
    }
  }
  return true;
}

std::string Undouble(std::string_view inner, std::string_view close) {
  std::string out;
  out.reserve(inner.size());
  for (std::size_t p = 0; p < inner.size();) {
    // A closer that stands alone fails the second comparison and is copied as it is.
    if (!close.empty() && inner.compare(p, close.size(), close) == 0 &&
        inner.compare(p + close.size(), close.size(), close) == 0) {
      out.append(close);
      p += 2 * close.size();
    } else {
      out.push_back(inner[p++]);
    }
  }
  return out;
}

std::string_view FirstChar(std::string_view s) {
  if (s.empty()) return s;
  const unsigned char c = static_cast<unsigned char>(s[0]);
  // The lead byte gives the length; a stray continuation byte or a truncated sequence counts as
  // one byte.
  std::size_t n = c < 0x80           ? 1
                  : (c >> 5) == 0x6  ? 2
                  : (c >> 4) == 0xE  ? 3
                  : (c >> 3) == 0x1E ? 4
                                     : 1;
  return s.substr(0, n <= s.size() ? n : 1);
}

std::size_t LastCharSize(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size() && n < 4) {
    ++n;
    // Continuation bytes have the form 10xxxxxx, so stepping back ends at the lead byte, or after
    // four bytes.
    if ((static_cast<unsigned char>(s[s.size() - n]) & 0xC0) != 0x80) break;
  }
  return n;
}

bool IsNumber(std::string_view text, std::string_view decimal, std::string_view thousand) {
  static constexpr std::string_view kNoBreakSpace = "\xC2\xA0";
  std::string clean;
  clean.reserve(text.size());
  for (std::size_t p = 0; p < text.size();) {
    // Tested before the decimal separator: with "." for thousands and "," for decimals, "1.234,5"
    // becomes "1234.5". Grouping is not checked, so "1,2,3" passes when "," separates thousands.
    if (!thousand.empty() && text.compare(p, thousand.size(), thousand) == 0) {
      p += thousand.size();
    } else if (thousand == " " && text.compare(p, kNoBreakSpace.size(), kNoBreakSpace) == 0) {
      p += kNoBreakSpace.size();
    } else if (text[p] == ' ') {
      ++p;
    } else if (!decimal.empty() && decimal != "." &&
               text.compare(p, decimal.size(), decimal) == 0) {
      clean.push_back('.');
      p += decimal.size();
    } else {
      clean.push_back(text[p++]);
    }
  }
  if (!clean.empty() && clean.back() == '%') clean.pop_back();
  std::size_t p = 0;
  const std::size_t n = clean.size();
  if (p < n && (clean[p] == '+' || clean[p] == '-')) ++p;
  std::size_t digits = 0;
  while (p < n && clean[p] >= '0' && clean[p] <= '9') ++p, ++digits;
  if (p < n && clean[p] == '.') {
    ++p;
    while (p < n && clean[p] >= '0' && clean[p] <= '9') ++p, ++digits;
  }
  // Digits on both sides of the point count together: "5." and ".5" pass, "." alone does not.
  if (digits == 0) return false;
  if (p < n && (clean[p] == 'e' || clean[p] == 'E')) {
    ++p;
    if (p < n && (clean[p] == '+' || clean[p] == '-')) ++p;
    std::size_t expDigits = 0;
    while (p < n && clean[p] >= '0' && clean[p] <= '9') ++p, ++expDigits;
    if (expDigits == 0) return false;
  }
  return p == n;
}

}  // namespace qy::sqltext
