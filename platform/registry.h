// The registry, emulated in INI-style files: one file per hive, one section
// per key named by its full path ("[Software\Corvalen\Lumidesk\Quillory]"),
// string values as name=value lines (the default value is named "@"). Key
// and value names compare ignoring case. Every change is an atomic, locked
// rewrite of the hive file, so several programs may write at once.
//
// The local-machine hive lives in the suite's settings folder (the defaults
// for new users are its "NewUser" keys); the current user's hive lives under
// $XDG_CONFIG_HOME/lumidesk.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qy {

enum class RegistryHive { LocalMachine, CurrentUser };

// Files that hold the hives; tests and hosted programs may point them elsewhere.
std::string RegistryHiveFile(RegistryHive hive);
void SetRegistryHiveFile(RegistryHive hive, const std::string& fileName);

class IniFile;

// One open key of one hive, in the manner of the class library's registry object.
class Registry {
 public:
  explicit Registry(RegistryHive hive);
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  RegistryHive Hive() const { return hive_; }
  // Path of the open key, without leading or trailing "\"; empty at the hive root.
  const std::string& CurrentPath() const { return current_; }
  bool HasCurrentKey() const { return open_; }
  bool ReadOnly() const { return readOnly_; }

  // Opens `key` below the open key (below the hive root when none is open or
  // when `key` begins with "\"). A missing key is created when canCreate,
  // else the call fails. A hive that cannot be written opens read-only.
  bool OpenKey(const std::string& key, bool canCreate);
  bool OpenKeyReadOnly(const std::string& key);
  void CloseKey();

  bool KeyExists(const std::string& key) const;  // relative as OpenKey
  bool DeleteKey(const std::string& key);        // the key and everything below it
  std::vector<std::string> GetKeyNames() const;  // sub-keys of the open key
  std::vector<std::string> GetValueNames() const;
  // The names and values of the open key, read at once.
  std::vector<std::pair<std::string, std::string>> GetValues() const;

  bool ValueExists(const std::string& name) const;
  std::optional<std::string> ReadString(const std::string& name) const;
  // False when the key is read-only, the text cannot be stored, or the hive
  // file cannot be written.
  bool WriteString(const std::string& name, const std::string& value);
  bool DeleteValue(const std::string& name);

 private:
  std::string Resolve(const std::string& key) const;
  bool Writable() const;

  RegistryHive hive_;
  std::unique_ptr<IniFile> file_;
  std::string current_;
  bool open_ = false;
  bool readOnly_ = false;
};

}  // namespace qy
