#include "connectors/framework/line_lists.h"

#include <algorithm>

namespace qy {

std::string JoinLines(const TLines& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

std::string NameOfLine(std::string_view line) {
  return std::string(line.substr(0, line.find('=')));
}

std::string ValueOfLine(std::string_view line) {
  const auto eq = line.find('=');
  return eq == std::string_view::npos ? std::string() : std::string(line.substr(eq + 1));
}

int IndexOfName(const TLines& lines, std::string_view name) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto eq = lines[i].find('=');
    if (eq != std::string::npos && SameText(std::string_view(lines[i]).substr(0, eq), name))
      return static_cast<int>(i);
  }
  return -1;
}

std::string ValueOf(const TLines& lines, std::string_view name) {
  const int i = IndexOfName(lines, name);
  return i < 0 ? std::string() : ValueOfLine(lines[i]);
}

void SetValue(TLines& lines, std::string_view name, std::string_view value) {
  const int i = IndexOfName(lines, name);
  if (value.empty()) {
    if (i >= 0) lines.erase(lines.begin() + i);
    return;
  }
  std::string line = std::string(name) + "=" + std::string(value);
  if (i >= 0) lines[i] = std::move(line);
  else lines.push_back(std::move(line));
}

std::string CutUtf8(std::string_view text, std::size_t n) {
  if (text.size() <= n) return std::string(text);
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return std::string(text.substr(0, n));
}

}  // namespace qy
