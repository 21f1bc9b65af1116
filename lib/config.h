// The configuration store: one main store (a registry tree or one INI file)
// and an optional local store (the INI file beside the program that named
// the main store and overrides some of its values on this computer).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/system.h"

namespace qy {

class IniFile;
class Registry;

enum TConfigMode { cfRegistry = 0, cfIniFile = 1 };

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

  void Open(TConfigRoot root, const std::string& key, bool mustExist);
  void Close();
  std::string Read(const std::string& name, bool mustExist);
  void Write(const std::string& name, const std::string& value);  // empty: deletes
  void DeleteValue(const std::string& name);
  bool ValueExists(const std::string& name);
  void RenameValue(const std::string& oldName, const std::string& newName);
  void GetValues(std::vector<std::string>& list);
  void GetKeyNames(TConfigRoot root, const std::string& key, bool mustExist, std::vector<std::string>& list);
  void DeleteKey(TConfigRoot root, const std::string& key);
  // Whether the key exists, without opening or creating it.
  bool KeyExists(TConfigRoot root, const std::string& key) const;
  void MoveKey(TConfigRoot fromRoot, TConfigRoot toRoot, const std::string& key);
  void CopyTree(TConfigRoot root, const std::string& key, TConfig& destination);
  std::string AbsolutePath(TConfigRoot root, const std::string& key, bool withRootName) const;
  std::string CurrentAbsolutePath(bool withRootName) const;
  bool CanEdit();
  std::string UNCLocation() const;

 private:
  std::string location_;
  TConfigMode mode_;
  TConfigRoot root_ = crMachine;
  std::string currentKey_;
  std::unique_ptr<IniFile> iniFile_;
  std::unique_ptr<Registry> registry_;
};

// The program's stores: MainConfig is set by InitConfiguration; LocalConfig
// only when a local file named the main store. All writes go to MainConfig.
inline std::unique_ptr<TConfig> MainConfig;
inline std::unique_ptr<TConfig> LocalConfig;

void InitConfiguration(const std::string& fileName, bool& canEdit);
void UpdateConfiguration();
void OpenConfig(TConfigRoot root, const std::string& key, bool mustExist);
void CloseConfig();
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
void GetConfigKeyNames(TConfigRoot root, const std::string& key, std::vector<std::string>& list, bool mustExist);
void GetConfigValues(TConfigRoot root, const std::string& key, std::vector<std::string>& list,
                     bool withValues, bool mustExist);
std::string CustomConfigAsString(const std::string& store, const std::string& key, const std::string& name);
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
