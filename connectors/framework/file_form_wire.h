// The texts the file connectors' readers and their configuration form
// exchange through the Perform operation of the reader table: settings as
// "name=value" lines, a table's analysis as "Result=", "Field=" and "Row="
// lines whose parts are split by the unit separator (values may hold tabs,
// commas or semicolons).
#pragma once

#include <string>
#include <vector>

namespace qy::filewire {

inline constexpr char kPartSeparator = '\x1F';

inline std::string JoinParts(const std::vector<std::string>& parts) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) text += kPartSeparator;
    text += parts[i];
  }
  return text;
}

inline std::vector<std::string> SplitParts(const std::string& text) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == kPartSeparator) parts.emplace_back();
    else parts.back() += c;
  }
  return parts;
}

}  // namespace qy::filewire
