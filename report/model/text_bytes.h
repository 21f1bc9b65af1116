// Quick looks for a few bytes in a printed text, eight bytes at a time: a
// field's text is asked whether it breaks a line, and the PDF device whether
// it may be an address, on every row. A text without any of the bytes needs
// no further look.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace qy::textbytes {

namespace detail {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

inline std::uint64_t Load8(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline std::uint64_t Load4(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Some byte of `w` is below `limit` (at most 128): exact as a yes or no
// (the lowest such byte sets its high bit, and one does when any is).
inline bool HasByteBelow(std::uint64_t w, unsigned limit) {
  return ((w - kOnes * limit) & ~w & kHighs) != 0;
}

// Some byte of `w` is `c`.
inline bool HasByte(std::uint64_t w, unsigned char c) { return HasByteBelow(w ^ (kOnes * c), 1); }

// `test` of the words covering text, the last read again from the end
// (never past it); texts under four bytes a byte at a time.
template <class WordTest, class ByteTest>
bool AnyWord(std::string_view text, WordTest test, ByteTest byte) {
  const std::size_t n = text.size();
  const char* p = text.data();
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8)
      if (test(Load8(p + i))) return true;
    return test(Load8(p + n - 8));
  }
  // Four-byte words widened with bytes that match nothing (0xff is no byte
  // below 128 and none of the ASCII bytes asked for).
  constexpr std::uint64_t kFill = 0xffffffff00000000ULL;
  if (n >= 4) return test(Load4(p) | kFill) || test(Load4(p + n - 4) | kFill);
  for (std::size_t i = 0; i < n; ++i)
    if (byte(static_cast<unsigned char>(p[i]))) return true;
  return false;
}

}  // namespace detail

// Some byte of `text` is below `limit` (1 to 128).
inline bool AnyByteBelow(std::string_view text, unsigned limit) {
  return detail::AnyWord(
      text, [limit](std::uint64_t w) { return detail::HasByteBelow(w, limit); },
      [limit](unsigned char c) { return c < limit; });
}

// Some byte of `text` is `a` or `b` (ASCII bytes, below 128).
inline bool AnyByteOf(std::string_view text, char a, char b) {
  const auto ua = static_cast<unsigned char>(a), ub = static_cast<unsigned char>(b);
  return detail::AnyWord(
      text, [ua, ub](std::uint64_t w) { return detail::HasByte(w, ua) || detail::HasByte(w, ub); },
      [ua, ub](unsigned char c) { return c == ua || c == ub; });
}

}  // namespace qy::textbytes
