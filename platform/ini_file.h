// Our INI engine, with the semantics of Windows private-profile files:
// sections and names compare ignoring case, the first of duplicates wins,
// names and values are trimmed and a value quoted at both ends loses its
// quotes, lines beginning with ";" are comments. Every change is written at
// once, atomically and under a file lock, so several programs can share one
// file. Lines that a change does not touch stay as they were.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/atomic_file.h"

namespace qy {

// The parsed text of one INI file.
class IniDocument {
 public:
  static IniDocument Parse(std::string_view text);
  std::string Text() const;

  bool HasSection(std::string_view section) const;
  std::optional<std::string> Value(std::string_view section, std::string_view name) const;
  std::vector<std::string> SectionNames() const;
  std::vector<std::string> ValueNames(std::string_view section) const;
  std::vector<std::pair<std::string, std::string>> Values(std::string_view section) const;

  // Adds the section when missing (an empty section stands for itself).
  void AddSection(std::string_view section);
  // Replaces the value in place, or adds it at the end of its section.
  void SetValue(std::string_view section, std::string_view name, std::string_view value);
  bool DeleteValue(std::string_view section, std::string_view name);
  // Erases every section of that name; returns whether one was found.
  bool EraseSection(std::string_view section);

  // True when `value` can be written on one line and read back as it is.
  static bool CanHoldValue(std::string_view value);
  // True when `name` can be written as a value name and found again.
  static bool CanHoldName(std::string_view name);
  // True when `section` can be written as a section header and found again.
  static bool CanHoldSection(std::string_view section);

 private:
  struct Line {
    std::string raw;
    std::string name;  // value lines only
    bool isValue = false;
  };
  struct Section {
    std::string name;
    std::string header;
    std::vector<Line> lines;
  };
  Section* Find(std::string_view section);
  const Section* Find(std::string_view section) const;

  std::vector<Line> preamble_;  // lines before the first section
  std::vector<Section> sections_;
  std::string eol_ = "\n";
};

// The file's changes could not be written.
class IniFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One INI file on disk. Reads see the file's latest content; each change is a
// locked read-modify-write of the whole file.
class IniFile {
 public:
  explicit IniFile(std::string fileName) : fileName_(std::move(fileName)) {}
  const std::string& FileName() const { return fileName_; }

  std::string ReadString(std::string_view section, std::string_view name,
                         std::string_view defaultValue = {}) const;
  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view name) const;
  std::vector<std::string> ReadSection(std::string_view section) const;  // value names
  std::vector<std::pair<std::string, std::string>> ReadSectionValues(
      std::string_view section) const;
  std::vector<std::string> ReadSections() const;

  // Each raises IniFileError when the file cannot be written.
  void WriteString(std::string_view section, std::string_view name, std::string_view value);
  void DeleteKey(std::string_view section, std::string_view name);
  void EraseSection(std::string_view section);
  void AddSection(std::string_view section);
  // Several changes in one locked write.
  void Update(const std::function<bool(IniDocument&)>& change);

  // The current content (re-read when the file changed since the last read).
  const IniDocument& Document() const;

 private:
  std::string fileName_;
  mutable IniDocument cache_;
  mutable std::string text_;  // the file's text cache_ was read from or written as
  mutable FileStamp stamp_;
  mutable bool loaded_ = false;
};

}  // namespace qy
