/*
 * Fills a plain document's colour table with the basic colours and searches it in order both ways,
 * so the first match wins; names match without regard to case.
 */
#include "report/run/device_document.h"

#include "platform/nocase.h"

namespace qy {

TPlainDocument::TPlainDocument() {
  for (const auto& c : BasicColors()) Colors.emplace_back(c.name, c.color);
}

std::optional<TColor> TPlainDocument::ColorByName(const std::string& name) const {
  for (const auto& [n, c] : Colors)
    if (nocase::Equal(n, name)) return c;
  return std::nullopt;
}

std::optional<std::string> TPlainDocument::ColorName(TColor color) const {
  for (const auto& [n, c] : Colors)
    if (c == color) return n;
  return std::nullopt;
}

}  // namespace qy
