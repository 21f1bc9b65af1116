/*
 * Keeps named text values in sections of an INI-style file, where backslashes in section names
 * form a tree of keys. Nothing is cached: each read loads the file anew, and each change loads,
 * edits and rewrites it under a lock on a companion file. Readers take no lock, because a save
 * replaces the file by rename. Section and value names are compared with SameText throughout, and
 * an empty value is the same as none.
 */
#include "connectors/framework/config_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "connectors/framework/line_lists.h"
#include "lib/messages.h"

namespace qy {

namespace {

// Strips blanks, tabs and the carriage return that getline leaves from a CRLF line end.
std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Maps a key to its section name: trailing backslashes are dropped, so "A\B\" means "A\B", and an
// empty key means "General".
std::string SectionOf(const std::string& key) {
  std::string k = key;
  while (!k.empty() && k.back() == '\\') k.pop_back();
  return k.empty() ? "General" : k;
}

// Holds an exclusive lock on "<file>.lock" while the store changes.
class FileLock {
 public:
  // The lock needs a file of its own: Save renames a new file over the store, and a lock on the
  // store would stay with the replaced one. The call to flock waits until the current holder is
  // done.
  explicit FileLock(const std::string& file) {
    fd_ = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~FileLock() {
    // Closing the descriptor also releases the lock.
    if (fd_ >= 0) ::close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

TConfigStore::TConfigStore(std::string fileName) : file_(std::move(fileName)) {}

// Parses the whole file; one that is absent or cannot be opened gives no sections.
TConfigStore::Sections TConfigStore::Load() const {
  Sections sections;
  std::ifstream in(file_, std::ios::binary);
  std::string line;
  Section* current = nullptr;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      const std::string name = line.substr(1, line.size() - 2);
      // A section header that occurs again continues the earlier section, so names stay unique in
      // the result.
      auto it = std::find_if(sections.begin(), sections.end(),
                             [&](const Section& s) { return SameText(s.name, name); });
      if (it == sections.end()) {
        sections.push_back({name, {}});
        // The push may move the vector's elements, so the pointer is taken afterwards and never
        // kept across another push.
        current = &sections.back();
      } else {
        current = &*it;
      }
      continue;
    }
    const auto eq = line.find('=');
    // Lines before the first section header, or without "=", are skipped.
    if (!current || eq == std::string::npos) continue;
    // The name is trimmed on both sides, but the value keeps blanks after the "=": "a = x " gives
    // the name "a" and the value " x".
    const std::string name = Trim(line.substr(0, eq));
    const std::string value = line.substr(eq + 1);
    auto v = std::find_if(current->values.begin(), current->values.end(),
                          [&](const auto& p) { return SameText(p.first, name); });
    // For a repeated name the last value wins, in the place and spelling of the first.
    if (v == current->values.end()) current->values.emplace_back(name, value);
    else v->second = value;
  }
  return sections;
}

void TConfigStore::Save(const Sections& sections) const {
  std::ostringstream out;
  for (const Section& s : sections) {
    out << '[' << s.name << "]\r\n";
    for (const auto& [name, value] : s.values) out << name << '=' << value << "\r\n";
    out << "\r\n";
  }
  // The text is written beside the store and then renamed over it, so a reader sees either the old
  // content or the new, never half of it.
  const std::string temp = file_ + ".tmp";
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    f << out.str();
    // A failed write raises here, before the rename, and leaves the store untouched. The inner
    // block closes the stream before the file is renamed.
    if (!f.flush()) RaiseError(68, file_);
  }
  if (std::rename(temp.c_str(), file_.c_str()) != 0) RaiseError(68, file_);
}

template <typename F>
void TConfigStore::Change(F&& change) {
  // The load must happen under the lock, or a change saved by another process in between would be
  // lost. The callback returns whether it changed anything; false skips the save. It must not call
  // Change itself, since the second lock would wait for the first forever.
  FileLock lock(file_);
  Sections sections = Load();
  if (change(sections)) Save(sections);
}

bool TConfigStore::KeyExists(const std::string& key) const {
  const std::string name = SectionOf(key);
  const Sections sections = Load();
  return std::any_of(sections.begin(), sections.end(),
                     [&](const Section& s) { return SameText(s.name, name); });
}

void TConfigStore::CreateKey(const std::string& key) {
  const std::string name = SectionOf(key);
  Change([&](Sections& sections) {
    for (const Section& s : sections)
      if (SameText(s.name, name)) return false;
    sections.push_back({name, {}});
    return true;
  });
}

TNameValues TConfigStore::Values(const std::string& key) const {
  const std::string name = SectionOf(key);
  // The sections are a temporary that lives as long as the loop, so the values can be moved out of
  // it.
  for (Section& s : Load())
    if (SameText(s.name, name)) return std::move(s.values);
  return {};
}

// A missing key, a missing name and an empty value all read as empty text.
std::string TConfigStore::Read(const std::string& key, const std::string& name) const {
  for (const auto& [n, v] : Values(key))
    if (SameText(n, name)) return v;
  return {};
}

void TConfigStore::Write(const std::string& key, const std::string& name,
                         const std::string& value) {
  // This is decided before Change is entered, because DeleteValue takes the lock itself.
  if (value.empty()) {
    DeleteValue(key, name);
    return;
  }
  const std::string section = SectionOf(key);
  Change([&](Sections& sections) {
    auto it = std::find_if(sections.begin(), sections.end(),
                           [&](const Section& s) { return SameText(s.name, section); });
    // A missing section is added at the end, and insert returns a valid iterator to it.
    if (it == sections.end()) it = sections.insert(sections.end(), Section{section, {}});
    auto v = std::find_if(it->values.begin(), it->values.end(),
                          [&](const auto& p) { return SameText(p.first, name); });
    if (v == it->values.end()) it->values.emplace_back(name, value);
    else v->second = value;
    return true;
  });
}

void TConfigStore::DeleteValue(const std::string& key, const std::string& name) {
  const std::string section = SectionOf(key);
  Change([&](Sections& sections) {
    for (Section& s : sections) {
      if (!SameText(s.name, section)) continue;
      const auto before = s.values.size();
      std::erase_if(s.values, [&](const auto& p) { return SameText(p.first, name); });
      // The file is rewritten only when a value was really removed.
      return s.values.size() != before;
    }
    return false;
  });
}

// Removes the values but keeps the section, so KeyExists stays true; subkeys are not touched.
void TConfigStore::ClearKey(const std::string& key) {
  const std::string section = SectionOf(key);
  Change([&](Sections& sections) {
    for (Section& s : sections)
      if (SameText(s.name, section)) {
        s.values.clear();
        return true;
      }
    return false;
  });
}

void TConfigStore::DeleteKey(const std::string& key) {
  const std::string section = SectionOf(key);
  // The backslash limits the match to subkeys: deleting "A" also removes "A\B" and "A\B\C", but
  // not "AB".
  const std::string prefix = section + "\\";
  Change([&](Sections& sections) {
    const auto before = sections.size();
    std::erase_if(sections, [&](const Section& s) {
      return SameText(s.name, section) ||
             (s.name.size() > prefix.size() && SameText(s.name.substr(0, prefix.size()), prefix));
    });
    return sections.size() != before;
  });
}

// Lists the direct children of a key, including those that exist only as part of a deeper name.
// With sections "A\B\C", "A\B" and "A\D", the key "A" gives B and D. SectionOf is not used,
// because an empty key means the top level here, not "General".
std::vector<std::string> TConfigStore::KeyNames(const std::string& key) const {
  std::string prefix = key;
  while (!prefix.empty() && prefix.back() == '\\') prefix.pop_back();
  if (!prefix.empty()) prefix += '\\';
  std::vector<std::string> names;
  for (const Section& s : Load()) {
    if (s.name.size() <= prefix.size() || !SameText(s.name.substr(0, prefix.size()), prefix))
      continue;
    std::string rest = s.name.substr(prefix.size());
    rest = rest.substr(0, rest.find('\\'));
    // "General" holds the values of the empty key, so it is not listed as a child of the top
    // level.
    if (rest.empty() || (prefix.empty() && SameText(rest, "General"))) continue;
    if (std::none_of(names.begin(), names.end(), [&](const auto& n) { return SameText(n, rest); }))
      names.push_back(rest);
  }
  return names;
}

}  // namespace qy
