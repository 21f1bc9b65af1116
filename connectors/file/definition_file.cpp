#include "connectors/file/definition_file.h"

#include <cerrno>
#include <cstring>

#include "lib/messages.h"
#include "platform/atomic_file.h"
#include "platform/utf8.h"

namespace qy {

namespace {
// Files written on Windows are in the ANSI code page, line by line.
IniDocument ParseDefinitions(const std::string& text) {
  std::string converted;
  converted.reserve(text.size());
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    converted += utf8::FromExternal(std::string_view(text).substr(start, end - start));
    start = end;
  }
  return IniDocument::Parse(converted);
}
}  // namespace

TDefinitionFile::TDefinitionFile(std::string fileName) : file_(std::move(fileName)) {
  if (const auto text = ReadWholeFile(file_)) doc_ = ParseDefinitions(*text);
}

std::vector<std::string> TDefinitionFile::SectionNames() const { return doc_.SectionNames(); }

TDefinitionFile::TKeyValues TDefinitionFile::Section(const std::string& section) const {
  return doc_.Values(section);
}

std::vector<std::string> TDefinitionFile::KeyNames(const std::string& section) const {
  return doc_.ValueNames(section);
}

bool TDefinitionFile::HasKey(const std::string& section, const std::string& key) const {
  return doc_.Value(section, key).has_value();
}

std::string TDefinitionFile::Read(const std::string& section, const std::string& key,
                                  const std::string& defaultValue) const {
  return doc_.Value(section, key).value_or(defaultValue);
}

void TDefinitionFile::Write(const std::string& section, const std::string& key,
                            const std::string& value) {
  Change([&](IniDocument& doc) {
    doc.SetValue(section, key, value);
    return true;
  });
}

void TDefinitionFile::DeleteKey(const std::string& section, const std::string& key) {
  Change([&](IniDocument& doc) { return doc.DeleteValue(section, key); });
}

void TDefinitionFile::EraseSection(const std::string& section) {
  Change([&](IniDocument& doc) { return doc.EraseSection(section); });
}

void TDefinitionFile::WriteSection(const std::string& section, const TKeyValues& keys) {
  Change([&](IniDocument& doc) {
    doc.EraseSection(section);
    doc.AddSection(section);
    for (const auto& [k, v] : keys) doc.SetValue(section, k, v);
    return true;
  });
}

void TDefinitionFile::Change(const std::function<bool(IniDocument&)>& change) {
  // Another program may have changed the file since it was read: the change
  // applies to the file as it is now, under its lock, so that only the keys
  // changed here are written and the other program's changes stay.
  IniDocument current;
  const bool ok = UpdateFileAtomically(file_, [&](std::string& text) {
    current = ParseDefinitions(text);
    if (!change(current)) return false;
    text = current.Text();
    return true;
  });
  if (!ok) RaiseError(Msg::CantOpenFile, file_ + ": " + std::strerror(errno));
  doc_ = std::move(current);
}

}  // namespace qy
