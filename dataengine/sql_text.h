// Small text routines of the SQL parser: ASCII case folding, comparisons
// without regard to case, delimiter handling and the lenient number check.
#pragma once

#include <string>
#include <string_view>

namespace qy::sqltext {

constexpr char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Plain ASCII upper-casing (other bytes unchanged).
std::string UpperCase(std::string_view s);

// Equality without regard to ASCII case.
bool SameText(std::string_view a, std::string_view b);

// True when `text` starts with `open`, ends with `close` after it, and holds
// `close` inside only as doubled pairs (the SQL way of writing the delimiter).
bool IsQuoted(std::string_view text, std::string_view open, std::string_view close);

// `inner` with every doubled `close` read as one.
std::string Undouble(std::string_view inner, std::string_view close);

// Whether the text reads as a number: blanks and thousand separators (and the
// no-break space when the thousand separator is a blank) are dropped, either
// `decimal` or "." is accepted as decimal separator, an optional sign, digits,
// an optional exponent and a final "%" are allowed; the whole text must be used.
bool IsNumber(std::string_view text, std::string_view decimal, std::string_view thousand);

// Byte length of the last UTF-8 character of `s` (0 for an empty text).
std::size_t LastCharSize(std::string_view s);

// The first UTF-8 character of `s` (empty for an empty text).
std::string_view FirstChar(std::string_view s);

}  // namespace qy::sqltext
