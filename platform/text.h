// Small text helpers every layer shares: trimming, line splitting and the
// "name=value" lines of parameter lists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qy {

using TLines = std::vector<std::string>;

// Blanks: space and tab.
inline constexpr std::string_view kBlanks = " \t";
// Blanks and every control character (all bytes up to the space).
inline constexpr std::string_view kBlanksAndControls{
    "\0\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F"
    "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F ",
    33};

// `s` without the characters of `chars` at either end.
std::string_view TrimView(std::string_view s, std::string_view chars = kBlanks);
inline std::string Trim(std::string_view s, std::string_view chars = kBlanks) {
  return std::string(TrimView(s, chars));
}

// CR LF, CR or LF end a line; a final line break adds no empty line.
TLines SplitLines(std::string_view text);

// Index of the first line "name=value" whose name equals `name` ignoring
// the case of ASCII letters; -1 when none.
int IndexOfName(const TLines& lines, std::string_view name);
// The value of that line; empty when there is none.
std::string ValueOf(const TLines& lines, std::string_view name);

}  // namespace qy
