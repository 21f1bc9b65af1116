#include "lib/config.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "lib/conversions.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "platform/app_info.h"
#include "platform/ini_file.h"
#include "platform/nocase.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace qy {

namespace {

// Root values that belong to each user rather than to the machine.
const char* const kPerUserValues[] = {
    "UserLanguage",       "DefaultReportLanguage", "WeekStartsOnMonday",
    "PeriodSeparator",    "DefaultWeekFormat",     "DefaultPeriodFormat",
    "TrainingToDo",       "DisplayErrorIDs",       "DisplayDemoFavorites"};
// Root sections of an INI store that belong to the machine.
const char* const kMachineSections[] = {"DataConnectors", "Languages", "NewUser"};

template <std::size_t N>
bool IsOneOf(const std::string& name, const char* const (&list)[N]) {
  return std::any_of(std::begin(list), std::end(list), [&](const char* n) { return nocase::Equal(n, name); });
}

std::string WithoutEndBackslash(const std::string& s) {
  return (!s.empty() && s.back() == '\\') ? s.substr(0, s.size() - 1) : s;
}
std::string WithEndBackslash(const std::string& s) {
  return (s.empty() || s.back() == '\\') ? s : s + "\\";
}

bool HasIniExtension(const std::string& name) {
  return name.size() >= 4 && nocase::Equal(name.substr(name.size() - 4), ".ini");
}

// A stored name of another configuration file may be in Windows form.
std::string LocalFileName(const std::string& name) {
  const std::string local = paths::FromWindows(name);
  return FileExists(local) || HasIniExtension(name) ? local : name;
}

}  // namespace

// --- TConfig ---

TConfig::TConfig(const std::string& location)
    : location_(location), mode_(FileExists(location) || HasIniExtension(location) ? cfIniFile : cfRegistry) {}

TConfig::~TConfig() = default;

void TConfig::Open(TConfigRoot root, const std::string& key, bool mustExist) {
  Close();
  if (mode_ == cfIniFile) {
    root_ = root;
    currentKey_ = key.empty() ? "General" : WithoutEndBackslash(key);
    iniFile_ = std::make_unique<IniFile>(location_);
    return;
  }
  registry_ = CreateRegistry(root);
  root_ = root;
  currentKey_ = WithoutEndBackslash(key);
  QyOpenKey(*registry_, AbsolutePath(root, key, false), mustExist);
}

void TConfig::Close() {
  iniFile_.reset();
  if (registry_) registry_->CloseKey();
  registry_.reset();
}

std::string TConfig::Read(const std::string& name, bool mustExist) {
  std::string value;
  if (registry_) {
    value = registry_->ReadString(name).value_or("");
  } else if (iniFile_) {
    value = iniFile_->ReadString(currentKey_, name, "");
  }
  if (value.empty() && mustExist)
    RaiseError(Msg::ConfigValueNotFound, CurrentAbsolutePath(true) + "\\" + name);
  return value;
}

void TConfig::Write(const std::string& name, const std::string& value) {
  if (value.empty()) {
    DeleteValue(name);
    return;
  }
  if (registry_) {
    if (!registry_->WriteString(name, value))
      RaiseError(Msg::CantWriteRegistry, CurrentAbsolutePath(true) + "\\" + name);
  } else if (iniFile_) {
    iniFile_->WriteString(currentKey_, name, value);
  }
}

void TConfig::DeleteValue(const std::string& name) {
  if (registry_) {
    registry_->DeleteValue(name);
  } else if (iniFile_) {
    iniFile_->DeleteKey(currentKey_, name);
  }
}

bool TConfig::ValueExists(const std::string& name) {
  if (registry_) return registry_->ValueExists(name);
  if (iniFile_) {
    const auto names = iniFile_->ReadSection(currentKey_);
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return nocase::Equal(n, name); });
  }
  return false;
}

void TConfig::RenameValue(const std::string& oldName, const std::string& newName) {
  const std::string value = Read(oldName, false);
  Write(newName, value);
  Write(oldName, "");
}

void TConfig::GetValues(std::vector<std::string>& list) {
  if (registry_) {
    for (const auto& n : registry_->GetValueNames()) list.push_back(n);
  } else if (iniFile_) {
    for (const auto& n : iniFile_->ReadSection(currentKey_)) list.push_back(n);
  }
}

void TConfig::GetKeyNames(TConfigRoot root, const std::string& key, bool mustExist,
                          std::vector<std::string>& list) {
  Open(root, key, mustExist);
  if (registry_) {
    list = registry_->GetKeyNames();
    return;
  }
  const auto add = [&](const std::string& name) {
    if (std::none_of(list.begin(), list.end(), [&](const std::string& n) { return nocase::Equal(n, name); }))
      list.push_back(name);
  };
  const std::string k = WithoutEndBackslash(key);
  for (const auto& section : iniFile_->ReadSections()) {
    if (!k.empty()) {
      if (!nocase::StartsWith(section, k + "\\")) continue;
      const std::string rest = section.substr(k.size() + 1);
      if (!rest.empty() && rest.find('\\') == std::string::npos) add(rest);
      continue;
    }
    if (nocase::Equal(section, "General")) continue;
    const bool machine = IsOneOf(section.substr(0, section.find('\\')), kMachineSections);
    if ((root == crMachine && machine) || (root == crUser && !machine)) add(section);
  }
}

void TConfig::DeleteKey(TConfigRoot root, const std::string& key) {
  if (mode_ == cfRegistry) {
    try {
      Open(root, key, false);
      Close();
      auto registry = CreateRegistry(root);
      registry->DeleteKey(WithoutEndBackslash(AbsolutePath(root, key, false)));
    } catch (const ECorvalenError&) {
    }
    return;
  }
  const std::string prefix = WithEndBackslash(key);
  IniFile ini(location_);
  ini.Update([&](IniDocument& doc) {
    for (const auto& section : doc.SectionNames())
      if (key.empty() || nocase::StartsWith(section + "\\", prefix)) doc.EraseSection(section);
    return true;
  });
}

bool TConfig::KeyExists(TConfigRoot root, const std::string& key) const {
  if (mode_ == cfRegistry) {
    auto registry = CreateRegistry(root);
    return QyKeyExists(*registry, AbsolutePath(root, key, false));
  }
  const std::string k = WithoutEndBackslash(key);
  if (k.empty()) return true;
  const auto sections = IniFile(location_).ReadSections();
  return std::any_of(sections.begin(), sections.end(), [&](const std::string& s) {
    return nocase::Equal(s, k) || nocase::StartsWith(s, k + "\\");
  });
}

void TConfig::MoveKey(TConfigRoot fromRoot, TConfigRoot toRoot, const std::string& key) {
  if (mode_ != cfRegistry) return;
  CopyRegistryKey(fromRoot, AbsolutePath(fromRoot, key, false), toRoot, AbsolutePath(toRoot, key, false));
  DeleteConfigKey(fromRoot, key);
}

void TConfig::CopyTree(TConfigRoot root, const std::string& key, TConfig& destination) {
  Open(root, key, false);
  destination.Open(root, key, false);
  std::vector<std::string> names;
  GetValues(names);
  const bool registryRoot = destination.Mode() == cfRegistry && WithoutEndBackslash(key).empty();
  for (const auto& name : names) {
    if (registryRoot && IsOneOf(name, kPerUserValues) != (root != crMachine)) continue;
    destination.Write(name, Read(name, false));
  }
  std::vector<std::string> subKeys;
  GetKeyNames(root, key, false, subKeys);
  const std::string k = WithoutEndBackslash(key);
  for (const auto& sub : subKeys) CopyTree(root, k.empty() ? sub : k + "\\" + sub, destination);
}

std::string TConfig::AbsolutePath(TConfigRoot root, const std::string& key, bool withRootName) const {
  const std::string k = WithoutEndBackslash(key);
  if (mode_ == cfIniFile) return withRootName ? "[" + k + "]" : k;
  std::string path = WithEndBackslash(location_) + (root == crNewUser ? "NewUser\\" : "") + k;
  if (!withRootName) return path;
  const std::string rootName = root == crUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
  return rootName + (path.empty() || path[0] == '\\' ? "" : "\\") + path;
}

std::string TConfig::CurrentAbsolutePath(bool withRootName) const {
  return AbsolutePath(root_, currentKey_, withRootName);
}

bool TConfig::CanEdit() {
  if (mode_ == cfIniFile) return true;
  Open(crMachine, "", false);
  return QyCanEditKey(*registry_);
}

std::string TConfig::UNCLocation() const {
  if (mode_ == cfRegistry) return location_;
  return WithEndSlash(FindUNCName(paths::FolderOf(location_))) + paths::NameOf(location_);
}

// --- Global routines ---

void InitConfiguration(const std::string& fileName, bool& canEdit) {
  if (MainConfig) {
    canEdit = MainConfig->CanEdit();
    CloseConfig();
    return;
  }
  std::string file = fileName;
  if (file.empty()) {
    for (const auto& arg : ProgramArguments()) {
      if (nocase::StartsWith(arg, "CONFIG=") || nocase::StartsWith(arg, "PARAMFILE=")) {
        file = arg.substr(arg.find('=') + 1);
        break;
      }
    }
  }
  if (file.empty()) {
    const std::string folder = paths::FolderOf(ProgramFileName());
    const std::string found = paths::FindInFolderNoCase(folder, "Lumidesk.ini");
    file = found.empty() ? paths::Join(folder, "Lumidesk.ini") : found;
  } else {
    file = paths::FromWindows(file);
  }

  if (FileExists(file)) {
    auto local = std::make_unique<TConfig>(file);
    local->Open(crMachine, "", false);
    std::string main = local->Read("MainConfig", false);
    if (main.empty()) main = local->Read("RegistryPath", false);
    main = WithoutEndBackslash(main);
    if (nocase::Equal(main, "STANDARD")) main = qyStandardConfigPath;
    if (!main.empty()) {
      LocalConfig = std::move(local);
      MainConfig = std::make_unique<TConfig>(LocalFileName(main));
    } else {
      MainConfig = std::move(local);
    }
  } else {
    MainConfig = std::make_unique<TConfig>(qyStandardConfigPath);
  }
  canEdit = MainConfig->CanEdit();
  CloseConfig();
}

void UpdateConfiguration() {
  if (!MainConfig) return;
  TConfig& main = *MainConfig;
  try {
    if (LocalConfig) {
      main.Open(crMachine, "", false);
      main.RenameValue("RegistryPath", "MainConfig");
    }
  } catch (const std::exception&) {
    // Also an INI store that cannot be written (IniFileError).
  }
  try {
    main.Open(crMachine, "Quillory", true);
    main.RenameValue("NormalJumpColor", "NormalLinkColor");
    main.RenameValue("RunningJumpColor", "RunningLinkColor");
    main.RenameValue("VisitedJumpColor", "VisitedLinkColor");
  } catch (const std::exception&) {
  }
  if (main.Mode() != cfRegistry) return;
  auto probe = CreateRegistry(crMachine);
  if (QyKeyExists(*probe, main.AbsolutePath(crNewUser, "", false))) return;

  // The old flat layout: per-user values and keys go under "NewUser".
  static const char* const kValues[] = {"DefaultPeriodFormat", "DefaultReportlanguage", "DefaultWeekFormat",
                                        "PeriodSeparator",     "UserLanguage",          "WeekStartsOnMonday"};
  static const char* const kKeys[] = {"Tidewell", "DataSwitches", "GlobalParams", "Internet", "Quillory", "Pagemender"};
  try {
    main.Open(crMachine, "", true);
    std::vector<std::string> names;
    main.GetValues(names);
    std::vector<std::pair<std::string, std::string>> moved;
    for (const auto& name : names)
      if (IsOneOf(name, kValues)) moved.emplace_back(name, main.Read(name, false));
    main.Open(crNewUser, "", false);
    for (const auto& [name, value] : moved) main.Write(name, value);
    main.Open(crMachine, "", true);
    for (const auto& [name, value] : moved) main.DeleteValue(name);
  } catch (const ECorvalenError&) {
  }
  for (const char* key : kKeys) {
    try {
      auto registry = CreateRegistry(crMachine);
      if (QyKeyExists(*registry, main.AbsolutePath(crMachine, key, false)))
        main.MoveKey(crMachine, crNewUser, key);
    } catch (const ECorvalenError&) {
    }
  }
  main.Open(crMachine, "", true);
  main.DeleteValue("AutoLogin");
  main.DeleteValue("DefaultUser");
}

void OpenConfig(TConfigRoot root, const std::string& key, bool mustExist) {
  if (LocalConfig) {
    LocalConfig->Open(root, key, false);
    MainConfig->Open(root, key, false);
  } else {
    MainConfig->Open(root, key, mustExist);
  }
}

void CloseConfig() {
  if (MainConfig) MainConfig->Close();
  if (LocalConfig) LocalConfig->Close();
}

std::string ConfigAsString(const std::string& name, bool mustExist) {
  if (LocalConfig) {
    const std::string local = LocalConfig->Read(name, false);
    if (!local.empty()) return local;
  }
  return MainConfig->Read(name, mustExist);
}

std::int32_t ConfigAsInteger(const std::string& name, bool mustExist) {
  return QyStrToInt(ConfigAsString(name, mustExist), false);
}

std::uint32_t ConfigAsColor(const std::string& name, bool mustExist, std::uint32_t defaultColor) {
  try {
    const std::string text = ConfigAsString(name, mustExist);
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
      const auto comma = text.find(',', start);
      parts.push_back(text.substr(start, comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    TColor named = 0;
    if (parts.size() == 1) return IdentToColor("cl" + parts[0], named) ? named : defaultColor;
    if (parts.size() != 3) return defaultColor;
    std::uint32_t color = 0;
    for (int i = 0; i < 3; ++i)
      color |= static_cast<std::uint32_t>(std::clamp(QyStrToInt(parts[i], false), 0, 255)) << (8 * i);
    return color;
  } catch (const std::exception&) {
    return defaultColor;
  }
}

bool ConfigValueExists(const std::string& name) {
  return MainConfig->ValueExists(name) || (LocalConfig && LocalConfig->ValueExists(name));
}

void WriteStringConfig(const std::string& name, const std::string& value) { MainConfig->Write(name, value); }
void WriteIntegerConfig(const std::string& name, std::int32_t value) { WriteStringConfig(name, std::to_string(value)); }
void WriteBooleanConfig(const std::string& name, bool value) { WriteStringConfig(name, value ? "1" : "0"); }

void WriteColorConfig(const std::string& name, std::uint32_t color) {
  std::string ident;
  if (ColorToIdent(color, ident)) {
    WriteStringConfig(name, ident.substr(2));
    return;
  }
  WriteStringConfig(name, std::to_string(color & 0xFF) + "," + std::to_string((color >> 8) & 0xFF) + "," +
                              std::to_string((color >> 16) & 0xFF));
}

void DeleteConfigKey(TConfigRoot root, const std::string& key) { MainConfig->DeleteKey(root, key); }
void DeleteConfigValue(const std::string& name) { MainConfig->DeleteValue(name); }

void CopyConfigRoot(TConfigRoot fromRoot, TConfigRoot toRoot) {
  if (MainConfig->Mode() != cfRegistry) return;
  CopyRegistryKey(fromRoot, MainConfig->AbsolutePath(fromRoot, "", false), toRoot,
                  MainConfig->AbsolutePath(toRoot, "", false));
}

void GetConfigKeyNames(TConfigRoot root, const std::string& key, std::vector<std::string>& list, bool mustExist) {
  MainConfig->GetKeyNames(root, key, mustExist, list);
  if (!LocalConfig) return;
  std::vector<std::string> local;
  LocalConfig->GetKeyNames(root, key, false, local);
  for (const auto& name : local)
    if (std::none_of(list.begin(), list.end(), [&](const std::string& n) { return nocase::Equal(n, name); }))
      list.push_back(name);
}

void GetConfigValues(TConfigRoot root, const std::string& key, std::vector<std::string>& list, bool withValues,
                     bool mustExist) {
  CloseConfig();
  if (!withValues) list.clear();
  try {
    OpenConfig(root, key, true);
  } catch (const ECorvalenError&) {
    if (mustExist) RaiseError(Msg::ConfigKeyNotFound, MainConfig->AbsolutePath(root, key, true));
    return;
  }
  const auto add = [&](const std::string& name, TConfig& store) {
    const std::string entry = withValues ? name + "=" + store.Read(name, false) : name;
    for (auto& line : list) {
      const std::string lineName = line.substr(0, line.find('='));
      if (nocase::Equal(lineName, name)) {
        line = entry;
        return;
      }
    }
    list.push_back(entry);
  };
  std::vector<std::string> localNames;
  if (LocalConfig) {
    LocalConfig->GetValues(localNames);
    for (const auto& name : localNames) add(name, *LocalConfig);
  }
  std::vector<std::string> mainNames;
  MainConfig->GetValues(mainNames);
  for (const auto& name : mainNames)
    if (std::none_of(localNames.begin(), localNames.end(), [&](const std::string& n) { return nocase::Equal(n, name); }))
      add(name, *MainConfig);
}

std::string CustomConfigAsString(const std::string& store, const std::string& key, const std::string& name) {
  try {
    std::unique_ptr<TConfig> config;
    TConfigRoot root = crMachine;
    const std::string file = paths::FromWindows(store);
    if (FileExists(file)) {
      config = std::make_unique<TConfig>(file);
    } else if (nocase::Equal(store, "HKEY_LOCAL_MACHINE") || nocase::Equal(store, "HKEY_CURRENT_USER")) {
      root = nocase::Equal(store, "HKEY_CURRENT_USER") ? crUser : crMachine;
      config = std::make_unique<TConfig>(key);
      config->Open(root, "", true);
      return config->Read(name, false);
    } else {
      return {};
    }
    config->Open(root, key, true);
    return config->Read(name, false);
  } catch (const std::exception&) {
    return {};
  }
}

void FreeConfiguration() {
  LocalConfig.reset();
  MainConfig.reset();
}

}  // namespace qy
