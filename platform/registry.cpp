/*
 * Maps registry keys and values onto the sections and lines of an INI file. A key path is cleaned,
 * resolved against the open key and then compared with the section names. Opening a key sets the
 * current path and the read-only state, which the value methods rely on; a failed open leaves both
 * as they were. Changes go through IniFile, and its IniFileError is turned into a false result.
 */
#include "platform/registry.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/ini_file.h"
#include "platform/nocase.h"
#include "platform/paths.h"
#include "platform/special_folders.h"

namespace qy {

namespace {

// Returns a reference so that the same function serves to read and to set the override. Empty
// means none is set.
std::string& HiveOverride(RegistryHive hive) {
  static std::string machine, user;
  return hive == RegistryHive::LocalMachine ? machine : user;
}

// "\A\\B\" gives "A\B": empty components are dropped.
std::string CleanPath(const std::string& key) {
  std::string out;
  std::size_t start = 0;
  // With "\A\\B\" the pieces start at 0, 1, 3, 4 and 6; those at 0, 3 and 6 are empty and add
  // nothing. The last start equals the size, hence "<=".
  while (start <= key.size()) {
    auto end = key.find('\\', start);
    if (end == std::string::npos) end = key.size();
    if (end > start) {
      if (!out.empty()) out += '\\';
      out.append(key, start, end - start);
    }
    start = end + 1;
  }
  return out;
}

// The default value (empty name) is stored as "@"; so that a value really
// named "@" stays apart from it, a name made of "@" only gets one more.
bool OnlyAts(const std::string& name) { return name.find_first_not_of('@') == std::string::npos; }

// "" becomes "@", "@" becomes "@@", and "a@" stays as it is. An empty name counts as made of "@"
// only, since no other character is found in it.
std::string StoredName(const std::string& name) { return OnlyAts(name) ? "@" + name : name; }

// Undoes StoredName by taking one "@" off. The empty test comes first because substr(1) on an
// empty string throws.
std::string NameOfStored(const std::string& stored) {
  return !stored.empty() && OnlyAts(stored) ? stored.substr(1) : stored;
}

// True when `section` is `key` or lies below it.
bool IsAtOrBelow(const std::string& section, const std::string& key) {
  if (key.empty()) return true;
  // The added "\" keeps "A\BC" from passing as a sub-key of "A\B".
  return nocase::Equal(section, key) || nocase::StartsWith(section, key + "\\");
}

}  // namespace

std::string RegistryHiveFile(RegistryHive hive) {
  if (!HiveOverride(hive).empty()) return HiveOverride(hive);
  if (hive == RegistryHive::LocalMachine)
    return paths::Join(special::SuiteSettingsDir(), "machine-registry.ini");
  return special::ConfigHome() + "/lumidesk/user-registry.ini";
}

// Takes effect for Registry objects made afterwards, as the constructor picks the file name. An
// empty name brings back the default file.
void SetRegistryHiveFile(RegistryHive hive, const std::string& fileName) {
  HiveOverride(hive) = fileName;
}

Registry::Registry(RegistryHive hive)
    : hive_(hive), file_(std::make_unique<IniFile>(RegistryHiveFile(hive))) {}

// Defined here because the header only declares IniFile, and unique_ptr needs the complete type to
// delete it.
Registry::~Registry() = default;

// With "Software\A" open, "B" gives "Software\A\B", "\B" gives "B", and an empty key gives the
// open key itself.
std::string Registry::Resolve(const std::string& key) const {
  if (!key.empty() && key[0] == '\\') return CleanPath(key);
  return CleanPath(open_ ? current_ + "\\" + key : key);
}

// An existing file is judged by its own permission. Before the first write there is no file, so
// its folder must be writable instead.
bool Registry::Writable() const {
  const std::string& name = file_->FileName();
  if (::access(name.c_str(), F_OK) == 0) return ::access(name.c_str(), W_OK) == 0;
  return ::access(paths::FolderOf(name).c_str(), W_OK) == 0;
}

// "A" exists even when the file has only "[A\B]", because a section below is enough.
bool Registry::KeyExists(const std::string& key) const {
  const std::string path = Resolve(key);
  if (path.empty()) return true;
  for (const auto& s : file_->ReadSections())
    if (IsAtOrBelow(s, path)) return true;
  return false;
}

bool Registry::OpenKey(const std::string& key, bool canCreate) {
  const std::string path = Resolve(key);
  // The path is already resolved; the leading "\" keeps KeyExists from putting the open key in
  // front of it again.
  if (!KeyExists("\\" + path)) {
    if (!canCreate || path.empty()) return false;
    // Every level becomes a section header, which must read back as itself.
    for (std::size_t pos = path.find('\\'); pos != std::string::npos;
         pos = path.find('\\', pos + 1))
      if (!IniDocument::CanHoldSection(path.substr(0, pos))) return false;
    if (!IniDocument::CanHoldSection(path)) return false;
    std::error_code ec;
    std::filesystem::create_directories(paths::FolderOf(file_->FileName()), ec);
    // Each missing level gets its own section, so it outlives a deleted sub-key.
    try {
      // For "A\B\C" this adds "A" and "A\B" where they are missing, then "A\B\C" itself.
      file_->Update([&](IniDocument& d) {
        for (std::size_t pos = path.find('\\'); pos != std::string::npos;
             pos = path.find('\\', pos + 1))
          if (!d.HasSection(path.substr(0, pos))) d.AddSection(path.substr(0, pos));
        d.AddSection(path);
        return true;
      });
    } catch (const IniFileError&) {
      return false;
    }
  }
  current_ = path;
  open_ = true;
  readOnly_ = !Writable();
  return true;
}

bool Registry::OpenKeyReadOnly(const std::string& key) {
  const std::string path = Resolve(key);
  if (!KeyExists("\\" + path)) return false;
  current_ = path;
  open_ = true;
  readOnly_ = true;
  return true;
}

void Registry::CloseKey() {
  current_.clear();
  open_ = false;
  readOnly_ = false;
}

bool Registry::DeleteKey(const std::string& key) {
  const std::string path = Resolve(key);
  // The root resolves to an empty path, which always exists and matches every section, so deleting
  // it clears all keys of the hive.
  if (!KeyExists("\\" + path) || !Writable()) return false;
  try {
    file_->Update([&](IniDocument& d) {
      for (const auto& s : d.SectionNames())
        if (IsAtOrBelow(s, path)) d.EraseSection(s);
      return true;
    });
  } catch (const IniFileError&) {
    return false;
  }
  return true;
}

std::vector<std::string> Registry::GetKeyNames() const {
  std::vector<std::string> names;
  const std::string prefix = current_.empty() ? std::string() : current_ + "\\";
  for (const auto& s : file_->ReadSections()) {
    if (s.empty() || !nocase::StartsWith(s, prefix) || s.size() == prefix.size()) continue;
    // With "Software" open, the section "Software\A\B" is first cut to "A\B" and then to "A".
    std::string child = s.substr(prefix.size());
    child = child.substr(0, child.find('\\'));
    bool seen = false;
    // Several sections can share a child, also in different case; the first spelling met is kept.
    for (const auto& n : names) seen = seen || nocase::Equal(n, child);
    if (!seen && !child.empty()) names.push_back(child);
  }
  return names;
}

std::vector<std::string> Registry::GetValueNames() const {
  std::vector<std::string> names = file_->ReadSection(current_);
  for (auto& n : names) n = NameOfStored(n);
  return names;
}

std::vector<std::pair<std::string, std::string>> Registry::GetValues() const {
  auto values = file_->ReadSectionValues(current_);
  for (auto& v : values) v.first = NameOfStored(v.first);
  return values;
}

bool Registry::ValueExists(const std::string& name) const {
  return file_->ValueExists(current_, StoredName(name));
}

std::optional<std::string> Registry::ReadString(const std::string& name) const {
  // Tells a missing value, which gives nothing, from one stored as empty text.
  if (!file_->ValueExists(current_, StoredName(name))) return std::nullopt;
  return file_->ReadString(current_, StoredName(name));
}

bool Registry::WriteString(const std::string& name, const std::string& value) {
  // An empty name skips the name check because it is stored as "@".
  if (readOnly_ || !IniDocument::CanHoldValue(value) ||
      (!name.empty() && !IniDocument::CanHoldName(name)))
    return false;
  try {
    file_->WriteString(current_, StoredName(name), value);
  } catch (const IniFileError&) {
    return false;
  }
  return true;
}

bool Registry::DeleteValue(const std::string& name) {
  if (readOnly_ || !ValueExists(name)) return false;
  try {
    file_->DeleteKey(current_, StoredName(name));
  } catch (const IniFileError&) {
    return false;
  }
  return true;
}

}  // namespace qy
