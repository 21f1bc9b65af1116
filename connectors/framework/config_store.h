// A configuration store kept in one INI file: one section per key, named by
// the key path with "\" separators; names of keys and values compared without
// regard to case. Every operation reads the file afresh and every change
// rewrites it whole (atomic rename, under a lock), so the host and the
// connector libraries it loads can share one file.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qy {

using TNameValues = std::vector<std::pair<std::string, std::string>>;

class TConfigStore {
 public:
  explicit TConfigStore(std::string fileName);
  const std::string& Location() const { return file_; }

  bool KeyExists(const std::string& key) const;
  void CreateKey(const std::string& key);
  // Values of a key in file order; empty for a missing key.
  TNameValues Values(const std::string& key) const;
  std::string Read(const std::string& key, const std::string& name) const;
  // An empty value deletes the value. The key is created when missing.
  void Write(const std::string& key, const std::string& name, const std::string& value);
  void DeleteValue(const std::string& key, const std::string& name);
  // Deletes every value of the key (which stays).
  void ClearKey(const std::string& key);
  // Deletes the key with everything under it.
  void DeleteKey(const std::string& key);
  // Names of the direct sub-keys of `key`.
  std::vector<std::string> KeyNames(const std::string& key) const;

 private:
  struct Section {
    std::string name;
    TNameValues values;
  };
  using Sections = std::vector<Section>;
  Sections Load() const;
  void Save(const Sections& sections) const;
  template <typename F>
  void Change(F&& change);

  std::string file_;
};

}  // namespace qy
