#include "connectors/file/definition_file.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "connectors/framework/line_lists.h"
#include "lib/messages.h"
#include "platform/utf8.h"

namespace qy {

namespace {
std::string Trim(std::string s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}
}  // namespace

TDefinitionFile::TDefinitionFile(std::string fileName) : file_(std::move(fileName)) {
  std::ifstream in(file_, std::ios::binary);
  if (!in) return;
  std::string line;
  TSection* current = nullptr;
  while (std::getline(in, line)) {
    // Files written on Windows are in the ANSI code page.
    if (!utf8::IsValid(line)) line = utf8::FromWindows1252(line);
    line = Trim(line);
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      const std::string name = line.substr(1, line.size() - 2);
      current = Find(name);
      if (!current) {
        sections_.push_back({name, {}});
        current = &sections_.back();
      }
      continue;
    }
    const auto eq = line.find('=');
    if (!current || eq == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, eq));
    if (key.empty()) continue;
    auto& keys = current->keys;
    auto it = std::find_if(keys.begin(), keys.end(), [&](const auto& kv) { return SameText(kv.first, key); });
    if (it == keys.end()) keys.emplace_back(key, Trim(line.substr(eq + 1)));
  }
}

TDefinitionFile::TSection* TDefinitionFile::Find(const std::string& section) {
  for (auto& s : sections_)
    if (SameText(s.name, section)) return &s;
  return nullptr;
}

const TDefinitionFile::TSection* TDefinitionFile::Find(const std::string& section) const {
  for (const auto& s : sections_)
    if (SameText(s.name, section)) return &s;
  return nullptr;
}

std::vector<std::string> TDefinitionFile::SectionNames() const {
  std::vector<std::string> names;
  for (const auto& s : sections_) names.push_back(s.name);
  return names;
}

TDefinitionFile::TKeyValues TDefinitionFile::Section(const std::string& section) const {
  const TSection* s = Find(section);
  return s ? s->keys : TKeyValues{};
}

bool TDefinitionFile::HasKey(const std::string& section, const std::string& key) const {
  const TSection* s = Find(section);
  return s && std::any_of(s->keys.begin(), s->keys.end(), [&](const auto& kv) { return SameText(kv.first, key); });
}

std::string TDefinitionFile::Read(const std::string& section, const std::string& key,
                                  const std::string& defaultValue) const {
  if (const TSection* s = Find(section))
    for (const auto& kv : s->keys)
      if (SameText(kv.first, key)) return kv.second;
  return defaultValue;
}

void TDefinitionFile::Write(const std::string& section, const std::string& key, const std::string& value) {
  TSection* s = Find(section);
  if (!s) {
    sections_.push_back({section, {}});
    s = &sections_.back();
  }
  auto it = std::find_if(s->keys.begin(), s->keys.end(), [&](const auto& kv) { return SameText(kv.first, key); });
  if (it == s->keys.end()) s->keys.emplace_back(key, value);
  else it->second = value;
  Save();
}

void TDefinitionFile::DeleteKey(const std::string& section, const std::string& key) {
  TSection* s = Find(section);
  if (!s) return;
  std::erase_if(s->keys, [&](const auto& kv) { return SameText(kv.first, key); });
  Save();
}

void TDefinitionFile::EraseSection(const std::string& section) {
  const auto before = sections_.size();
  std::erase_if(sections_, [&](const TSection& s) { return SameText(s.name, section); });
  if (sections_.size() != before) Save();
}

void TDefinitionFile::WriteSection(const std::string& section, const TKeyValues& keys) {
  std::erase_if(sections_, [&](const TSection& s) { return SameText(s.name, section); });
  sections_.push_back({section, keys});
  Save();
}

void TDefinitionFile::Save() const {
  std::ostringstream out;
  for (const auto& s : sections_) {
    out << '[' << s.name << "]\r\n";
    for (const auto& [k, v] : s.keys) out << k << '=' << v << "\r\n";
    out << "\r\n";
  }
  const std::string temp = file_ + ".tmp";
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    if (!f) RaiseError(5, file_);
    f << out.str();
    if (!f.flush()) RaiseError(5, file_);
  }
  if (std::rename(temp.c_str(), file_.c_str()) != 0) RaiseError(5, file_);
}

}  // namespace qy
