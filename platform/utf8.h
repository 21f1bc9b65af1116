// UTF-8 helpers: limits and cuts given in characters count code points.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qy::utf8 {

// Number of code points in s (continuation bytes are not counted).
std::size_t Length(std::string_view s);

// The first n code points of s.
std::string Left(std::string_view s, std::size_t n);

// True when s is well-formed UTF-8.
bool IsValid(std::string_view s);

// Reads bytes as Windows-1252 and returns UTF-8 (files written on Windows).
std::string FromWindows1252(std::string_view s);

// Valid UTF-8 is returned as it is; anything else is taken as Windows-1252.
std::string FromExternal(std::string_view s);

// Appends code point cp in UTF-8.
void Append(std::string& out, char32_t cp);
// The code point starting at byte i, and i moved past it; a malformed byte is
// taken as one Windows-1252 character.
char32_t Next(std::string_view s, std::size_t& i);
// The Windows-1252 byte of a code point, or 0 when it has none.
unsigned char ToWindows1252(char32_t cp);

}  // namespace qy::utf8
