/*
 * Trims and splits text and looks up "name=value" lines; ValueOf builds on IndexOfName.
 */
#include "platform/text.h"

#include "platform/nocase.h"

namespace qy {

std::string_view TrimView(std::string_view s, std::string_view chars) {
  const auto first = s.find_first_not_of(chars);
  // Nothing but trimmed characters, or an empty text: stop before npos enters the length sum
  // below.
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(chars) - first + 1);
}

TLines SplitLines(std::string_view text) {
  TLines lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // CR LF counts as one break; without the skip it would add an empty line.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

int IndexOfName(const TLines& lines, std::string_view name) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto eq = lines[i].find('=');
    if (eq != std::string::npos && nocase::Equal(std::string_view(lines[i]).substr(0, eq), name))
      return static_cast<int>(i);
  }
  return -1;
}

std::string ValueOf(const TLines& lines, std::string_view name) {
  const int i = IndexOfName(lines, name);
  if (i < 0) return {};
  const std::string& line = lines[static_cast<std::size_t>(i)];
  // Cut at the first '=', so "a=b=c" gives "b=c".
  return line.substr(line.find('=') + 1);
}

}  // namespace qy
