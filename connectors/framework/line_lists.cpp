/*
 * Builds, splits and edits the text lines of the connector interface; a name ends at the first
 * equals sign.
 */
#include "connectors/framework/line_lists.h"

namespace qy {

std::string JoinLines(const TLines& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

std::string NameOfLine(std::string_view line) {
  // Without an equals sign the whole line is the name.
  return std::string(line.substr(0, line.find('=')));
}

// For "a=b=c" the value is "b=c"; a line without an equals sign has an empty value.
std::string ValueOfLine(std::string_view line) {
  const auto eq = line.find('=');
  return eq == std::string_view::npos ? std::string() : std::string(line.substr(eq + 1));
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
  // Past this test text[n] exists: it is the first byte dropped, and while it continues a
  // character the cut moves back. "é" cut to 1 byte gives an empty string.
  if (text.size() <= n) return std::string(text);
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return std::string(text.substr(0, n));
}

}  // namespace qy
