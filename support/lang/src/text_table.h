// The numbered texts of one language, compiled in from its catalogue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qy::lang {

struct TextEntry {
  std::uint16_t number;
  const char* text;  // UTF-8
};

// The most characters a short text (LangStr) and a long text
// (GetLangLongString) give: a short one the string loader's 254 places less
// the NUL.
inline constexpr std::size_t kShortTextChars = 253;
inline constexpr std::size_t kLongTextChars = 1023;

// Generated from the catalogue: entries sorted by number, no number twice.
extern const TextEntry kTexts[];
extern const std::size_t kTextCount;

// The text of `number`; empty when the table has none.
std::string_view FindText(std::uint16_t number);

// Copies the first `maxChars` characters of `text` into `out` (which has room
// for `maxChars` characters of UTF-8 and the NUL), NUL-terminated.
void CopyCut(std::string_view text, std::size_t maxChars, char* out);

}  // namespace qy::lang
