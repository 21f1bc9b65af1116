/*
 * Turns an enumeration into the rows of a selection box and maps rows and values onto each other.
 * The functions share one value-ordered list, so a row number got from one is valid in the others.
 */
#include "api/activex/page_rules.h"

#include <algorithm>

#include "api/activex/member_table.h"

namespace qy::ocx {

namespace {

std::vector<std::pair<std::string, std::int32_t>> Sorted(const char* enumeration) {
  const TEnumeration* e = FindEnumeration(enumeration);
  std::vector<std::pair<std::string, std::int32_t>> values;
  if (e) values = e->Values();
  // Stable, so names sharing a value keep the enumeration's own order.
  std::stable_sort(values.begin(), values.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
  return values;
}

}  // namespace

std::vector<std::string> EnumerationItems(const char* enumeration) {
  std::vector<std::string> items;
  for (const auto& [name, value] : Sorted(enumeration))
    items.push_back(std::to_string(value) + " - " + name);
  return items;
}

std::optional<int> ItemOfValue(const char* enumeration, std::int32_t value) {
  const auto values = Sorted(enumeration);
  for (std::size_t i = 0; i < values.size(); ++i)
    if (values[i].second == value) return int(i);
  return std::nullopt;
}

std::int32_t AppliedChannel(std::optional<int> selectedItem, std::int32_t current) {
  const auto values = Sorted("enumOutputChannel");
  // With members 0, 2 and 3, row 1 yields 2; a negative or too large row counts as no selection.
  if (!selectedItem || *selectedItem < 0 || std::size_t(*selectedItem) >= values.size())
    return current;
  return values[std::size_t(*selectedItem)].second;
}

}  // namespace qy::ocx
