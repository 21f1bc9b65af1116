// The database definition file (".cvn"): an INI file with the section
// "*Database" for the database's formats and options and one section per table
// listing its fields in order. Section and key names are compared without
// regard to case (the INI rules of platform/ini_file). The file is read at
// opening; each change re-reads it under its lock, changes its own keys and
// writes it back through a rename, so that two programs changing the same
// file keep each other's changes.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ini_file.h"

namespace qy {

class TDefinitionFile {
 public:
  using TKeyValues = std::vector<std::pair<std::string, std::string>>;

  // Reads the file when it exists; a missing file is created at the first write.
  explicit TDefinitionFile(std::string fileName);
  const std::string& FileName() const { return file_; }

  std::vector<std::string> SectionNames() const;
  // Keys of a section in file order; empty for a missing section. A key
  // written twice comes once, with its first value.
  TKeyValues Section(const std::string& section) const;
  // Every key line's name of a section, in file order, repeats included.
  std::vector<std::string> KeyNames(const std::string& section) const;
  bool HasKey(const std::string& section, const std::string& key) const;
  std::string Read(const std::string& section, const std::string& key,
                   const std::string& defaultValue) const;
  void Write(const std::string& section, const std::string& key, const std::string& value);
  void DeleteKey(const std::string& section, const std::string& key);
  void EraseSection(const std::string& section);
  // Replaces a section's keys at once (one rewrite of the file).
  void WriteSection(const std::string& section, const TKeyValues& keys);

 private:
  // Applies `change` (true when it changed something) to the file's current
  // content and writes it back; the result becomes what is read here.
  void Change(const std::function<bool(IniDocument&)>& change);

  std::string file_;
  IniDocument doc_;
};

}  // namespace qy
