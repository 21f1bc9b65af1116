#include "connectors/file/definition_file.h"

#include <cerrno>
#include <cstring>

#include "lib/messages.h"
#include "platform/atomic_file.h"
#include "platform/utf8.h"

namespace qy {

TDefinitionFile::TDefinitionFile(std::string fileName) : file_(std::move(fileName)) {
  const auto text = ReadWholeFile(file_);
  if (!text) return;
  // Files written on Windows are in the ANSI code page, line by line.
  std::string converted;
  converted.reserve(text->size());
  std::size_t start = 0;
  while (start < text->size()) {
    std::size_t end = text->find('\n', start);
    end = end == std::string::npos ? text->size() : end + 1;
    converted += utf8::FromExternal(std::string_view(*text).substr(start, end - start));
    start = end;
  }
  doc_ = IniDocument::Parse(converted);
}

std::vector<std::string> TDefinitionFile::SectionNames() const { return doc_.SectionNames(); }

TDefinitionFile::TKeyValues TDefinitionFile::Section(const std::string& section) const {
  return doc_.Values(section);
}

bool TDefinitionFile::HasKey(const std::string& section, const std::string& key) const {
  return doc_.Value(section, key).has_value();
}

std::string TDefinitionFile::Read(const std::string& section, const std::string& key,
                                  const std::string& defaultValue) const {
  return doc_.Value(section, key).value_or(defaultValue);
}

void TDefinitionFile::Write(const std::string& section, const std::string& key, const std::string& value) {
  doc_.SetValue(section, key, value);
  Save();
}

void TDefinitionFile::DeleteKey(const std::string& section, const std::string& key) {
  if (doc_.DeleteValue(section, key)) Save();
}

void TDefinitionFile::EraseSection(const std::string& section) {
  if (doc_.EraseSection(section)) Save();
}

void TDefinitionFile::WriteSection(const std::string& section, const TKeyValues& keys) {
  doc_.EraseSection(section);
  doc_.AddSection(section);
  for (const auto& [k, v] : keys) doc_.SetValue(section, k, v);
  Save();
}

void TDefinitionFile::Save() const {
  const bool ok = UpdateFileAtomically(file_, [&](std::string& text) {
    text = doc_.Text();
    return true;
  });
  if (!ok) RaiseError(Msg::CantOpenFile, file_ + ": " + std::strerror(errno));
}

}  // namespace qy
