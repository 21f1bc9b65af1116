/*
 * Holds field definitions in memory and converts them to text and back. GetText and SetText mirror
 * each other, five lines a field, and both AddFieldDef and SetText refuse a name already in the
 * list. Only AddFieldDef fills in a default size.
 */
#include "connectors/framework/field_def_text.h"

#include <algorithm>
#include <charconv>

#include "lib/messages.h"

namespace qy {

namespace {

// The lambda takes unsigned char because tolower is undefined for most negative values.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// Apart from spaces around it, the whole text must be a number: " 12 " gives 12, while "12x" gives
// 0.
long ReadNumber(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  long v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return (r.ec == std::errc() && r.ptr == s.data() + s.size()) ? v : 0;
}

}  // namespace

std::uint16_t DefaultSizeOfType(std::uint8_t type) {
  switch (type) {
    case 1: return 4;
    case 2: return 10;
    case 3: return 8;
    case 4: return 1;
    default: return 0;
  }
}

const char* DataTypeName(std::uint8_t type) {
  static const char* const names[] = {"String", "Integer", "Float", "DateTime",
                                      "Boolean", "Memo", "Image", "None"};
  // Numbers from 7 up share the last entry, which keeps the index inside the table.
  return names[type < 7 ? type : 7];
}

// A size of 0 for type 1 is stored as 4. A duplicate raises before the list changes.
void TFieldDefList::AddFieldDef(std::string_view name, std::uint8_t type, std::uint16_t size) {
  for (const auto& d : defs_)
    if (SameName(d.Name, name)) RaiseError(34, std::string(name));
  TFieldDefLine d;
  d.Name = std::string(name);
  d.DataType = type;
  d.Size = size ? size : DefaultSizeOfType(type);
  defs_.push_back(std::move(d));
}

std::string TFieldDefList::GetText() const {
  std::string text;
  for (const auto& d : defs_) {
    text += d.Name + "\r\n" + std::to_string(d.DataType) + "\r\n" + std::to_string(d.Size) +
            "\r\n" + std::to_string(d.DataFieldNo) + "\r\n" + std::to_string(d.Way) + "\r\n";
  }
  return text;
}

void TFieldDefList::SetText(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    // CR LF counts as one line end; otherwise an empty line would follow each value and shift the
    // groups of five.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  // If a duplicate name raises below, the old list is gone and the fields read before it remain.
  defs_.clear();
  for (std::size_t i = 0; i + 5 <= lines.size(); i += 5) {
    const auto size = static_cast<std::uint16_t>(ReadNumber(lines[i + 2]));
    const auto type = static_cast<std::uint8_t>(ReadNumber(lines[i + 1]));
    // Sizes as given: a text from the other side already carries its defaults.
    for (const auto& d : defs_)
      if (SameName(d.Name, lines[i])) RaiseError(34, std::string(lines[i]));
    TFieldDefLine d;
    d.Name = std::string(lines[i]);
    d.DataType = type;
    d.Size = size;
    d.DataFieldNo = static_cast<std::uint16_t>(ReadNumber(lines[i + 3]));
    d.Way = static_cast<std::int8_t>(ReadNumber(lines[i + 4]));
    defs_.push_back(std::move(d));
  }
}

}  // namespace qy
