// The configuration store: one main store (a registry tree or one INI file)
// and an optional local store (the INI file beside the program that named
// the main store and overrides some of its values on this computer).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/process_state.h"
#include "lib/system.h"

namespace qy {

class IniFile;

enum TConfigMode { cfRegistry = 0, cfIniFile = 1 };

// A key of a store: the tree and the key's path below the store's location
// (empty: the store's root).
struct TConfigKey {
  TConfigRoot Root = crMachine;
  std::string Key;
};

// The registry path that "STANDARD" stands for.
inline const std::string qyStandardConfigPath = "\\Software\\Corvalen\\Lumidesk\\";

class TConfig {
 public:
  // An INI store when a file of that name exists or the name ends with
  // ".ini" (any case); a registry store on that path otherwise.
  explicit TConfig(const std::string& location);
  ~TConfig();
  TConfig(const TConfig&) = delete;
  TConfig& operator=(const TConfig&) = delete;

  const std::string& Location() const { return location_; }
  TConfigMode Mode() const { return mode_; }
  TConfigRoot Root() const { return root_; }
  const std::string& CurrentKey() const { return currentKey_; }

  // --- Stateless read and write: each call opens what it needs, so one
  // store serves several runs and threads at once. An INI store keeps only
  // its file's parsed text, read again whenever the file changed. ---
  // Checks the key: message 28 when it is missing and mustExist; a missing
  // registry key is created otherwise (59 when it cannot be).
  void CheckKey(const TConfigKey& at, bool mustExist) const;
  // Empty when the key or the value is missing (message 29 when mustExist).
  std::string ReadValue(const TConfigKey& at, const std::string& name, bool mustExist) const;
  void WriteValue(const TConfigKey& at, const std::string& name,
                  const std::string& value) const;  // empty: deletes
  void DeleteValueAt(const TConfigKey& at, const std::string& name) const;
  bool ValueExistsAt(const TConfigKey& at, const std::string& name) const;
  std::vector<std::string> ValueNames(const TConfigKey& at) const;
  // The names and values of the key, read at once (none when it is missing).
  std::vector<std::pair<std::string, std::string>> Values(const TConfigKey& at) const;
  // Sub-keys (registry), or the sections that stand for them (INI).
  std::vector<std::string> KeyNames(const TConfigKey& at, bool mustExist) const;

  // --- The store as one open key, for a store of one's own. ---
  void Open(TConfigRoot root, const std::string& key, bool mustExist);
  void Close();
  std::string Read(const std::string& name, bool mustExist);
  void Write(const std::string& name, const std::string& value);  // empty: deletes
  void DeleteValue(const std::string& name);
  bool ValueExists(const std::string& name);
  void RenameValue(const std::string& oldName, const std::string& newName);
  void GetValues(std::vector<std::string>& list);
  void GetKeyNames(TConfigRoot root, const std::string& key, bool mustExist,
                   std::vector<std::string>& list);
  void DeleteKey(TConfigRoot root, const std::string& key) const;
  // Whether the key exists, without opening or creating it.
  bool KeyExists(TConfigRoot root, const std::string& key) const;
  void MoveKey(TConfigRoot fromRoot, TConfigRoot toRoot, const std::string& key) const;
  void CopyTree(TConfigRoot root, const std::string& key, TConfig& destination);
  std::string AbsolutePath(TConfigRoot root, const std::string& key, bool withRootName) const;
  std::string CurrentAbsolutePath(bool withRootName) const;
  bool CanEdit() const;
  std::string UNCLocation() const;

 private:
  // The open key; none before Open and after Close.
  std::optional<TConfigKey> Current() const;
  // The key as the store names it: an INI store's root is its "General" section.
  TConfigKey Normal(const TConfigKey& at) const;

  // Runs `use` on the INI file under the store's lock.
  template <typename F>
  auto WithIni(F&& use) const;

  std::string location_;
  TConfigMode mode_;
  mutable std::mutex iniMutex_;
  std::unique_ptr<IniFile> ini_;
  TConfigRoot root_ = crMachine;
  std::string currentKey_;
  bool open_ = false;
};

// The program's stores are Process().MainConfig and Process().LocalConfig.
// The routines below work on them with the key the run in force opened
// (OpenConfig) until CloseConfig. All writes go to MainConfig.

void InitConfiguration(const std::string& fileName, bool& canEdit);
// A value of the machine root of the installation's own stores: the
// configuration file beside the program (which overrides), then the store it
// names (else the standard tree). A "CONFIG=" file and the user's root are
// not read: for settings only the administrator may set. Empty when absent.
std::string InstallationMachineValue(const std::string& name);
void UpdateConfiguration();
void OpenConfig(TConfigRoot root, const std::string& key, bool mustExist);
void CloseConfig();
// The full path of the key the run opened, as error messages name it.
std::string CurrentConfigPath(bool withRootName);
std::string ConfigAsString(const std::string& name, bool mustExist);
std::int32_t ConfigAsInteger(const std::string& name, bool mustExist);
std::uint32_t ConfigAsColor(const std::string& name, bool mustExist, std::uint32_t defaultColor);
bool ConfigValueExists(const std::string& name);
void WriteStringConfig(const std::string& name, const std::string& value);
void WriteIntegerConfig(const std::string& name, std::int32_t value);
void WriteBooleanConfig(const std::string& name, bool value);
void WriteColorConfig(const std::string& name, std::uint32_t color);
void DeleteConfigKey(TConfigRoot root, const std::string& key);
void DeleteConfigValue(const std::string& name);
void CopyConfigRoot(TConfigRoot fromRoot, TConfigRoot toRoot);
void GetConfigKeyNames(TConfigRoot root, const std::string& key, std::vector<std::string>& list,
                       bool mustExist);
void GetConfigValues(TConfigRoot root, const std::string& key, std::vector<std::string>& list,
                     bool withValues, bool mustExist);
std::string CustomConfigAsString(const std::string& store, const std::string& key,
                                 const std::string& name);
// Frees both stores (end of the program, tests).
void FreeConfiguration();

// Closes the stores (CloseConfig) when it goes out of scope, also on failure.
struct TConfigCloser {
  TConfigCloser() = default;
  ~TConfigCloser() { CloseConfig(); }
  TConfigCloser(const TConfigCloser&) = delete;
  TConfigCloser& operator=(const TConfigCloser&) = delete;
};

}  // namespace qy
