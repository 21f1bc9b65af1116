/*
 * Finds a text by binary search, which relies on the table being sorted by number, and copies
 * texts out cut to whole characters.
 */
#include <algorithm>
#include <cstring>

#include "platform/utf8.h"
#include "support/lang/src/text_table.h"

namespace qy::lang {

std::string_view FindText(std::uint16_t number) {
  const TextEntry* end = kTexts + kTextCount;
  const TextEntry* it = std::lower_bound(
      kTexts, end, number, [](const TextEntry& e, std::uint16_t n) { return e.number < n; });
  // The search stops at the first number not below the one sought, which may be a later one.
  if (it == end || it->number != number) return {};
  return it->text;
}

void CopyCut(std::string_view text, std::size_t maxChars, char* out) {
  const std::string cut = utf8::Left(text, maxChars);
  std::memcpy(out, cut.data(), cut.size());
  out[cut.size()] = '\0';
}

}  // namespace qy::lang
