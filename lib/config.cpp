/*
 * Gives INI files and registry paths one interface of roots, keys and named values, and builds the
 * program's configuration from two such stores. TConfig offers calls that take a key each time,
 * and an Open, Read, Write style that works at one remembered key. The global routines read the
 * local store first and then the main one, and write to the main one. InitConfiguration has to run
 * before most of them, since it places the stores in the process state; the open key belongs to
 * the current run and is set by OpenConfig.
 */
#include "lib/config.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "lib/conversions.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "platform/app_info.h"
#include "platform/ini_file.h"
#include "platform/nocase.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/utf8.h"

namespace qy {

namespace {

// Root values that belong to each user rather than to the machine.
const char* const kPerUserValues[] = {
    "UserLanguage",    "DefaultReportLanguage", "WeekStartsOnMonday",
    "PeriodSeparator", "DefaultWeekFormat",     "DefaultPeriodFormat",
    "TrainingToDo",    "DisplayErrorIDs",       "DisplayDemoFavorites"};
// Root sections of an INI store that belong to the machine.
const char* const kMachineSections[] = {"DataConnectors", "Languages", "NewUser"};

template <std::size_t N>
bool IsOneOf(const std::string& name, const char* const (&list)[N]) {
  return std::any_of(std::begin(list), std::end(list),
                     [&](const char* n) { return nocase::Equal(n, name); });
}

std::string WithoutEndBackslash(const std::string& s) {
  return (!s.empty() && s.back() == '\\') ? s.substr(0, s.size() - 1) : s;
}
// An empty text stays empty, so a path without a location does not begin with a stray backslash.
std::string WithEndBackslash(const std::string& s) {
  return (s.empty() || s.back() == '\\') ? s : s + "\\";
}

// The extension alone is enough, so a configuration file that does not exist yet is still treated
// as an INI store and not as a registry path.
bool HasIniExtension(const std::string& name) {
  return name.size() >= 4 && nocase::Equal(name.substr(name.size() - 4), ".ini");
}

// A stored name of another configuration file may be in Windows form.
std::string LocalFileName(const std::string& name) {
  // The converted name is kept only for an existing file or an INI name. Anything else is a
  // registry path, whose backslashes have to stay as they are.
  const std::string local = paths::FromWindows(name);
  return FileExists(local) || HasIniExtension(name) ? local : name;
}

}  // namespace

// --- TConfig ---

TConfig::TConfig(const std::string& location)
    : location_(location),
      mode_(FileExists(location) || HasIniExtension(location) ? cfIniFile : cfRegistry),
      ini_(std::make_unique<IniFile>(location)) {}

// The lock is held while the callback runs, and the plain auto return type hands back a copy, so
// no result refers to the INI object after the lock is released.
template <typename F>
auto TConfig::WithIni(F&& use) const {
  const std::lock_guard lock(iniMutex_);
  return use(*ini_);
}

// Defined here, where IniFile is a complete type, because the unique_ptr needs that to delete it.
TConfig::~TConfig() = default;

// Brings a key to the form used for storage: one trailing backslash is dropped, and in an INI file
// the empty key becomes the General section, as values there need a section to stand in. Applying
// it twice changes nothing, which lets Open store a normal key that ReadValue normalises again.
TConfigKey TConfig::Normal(const TConfigKey& at) const {
  const std::string key = WithoutEndBackslash(at.Key);
  if (mode_ == cfIniFile && key.empty()) return {at.Root, "General"};
  return {at.Root, key};
}

void TConfig::CheckKey(const TConfigKey& at, bool mustExist) const {
  // An INI store has no key to open, so a missing section passes here even with mustExist.
  if (mode_ == cfIniFile) return;
  auto registry = CreateRegistry(at.Root);
  QyOpenKey(*registry, AbsolutePath(at.Root, at.Key, false), mustExist);
}

namespace {

// The registry key of a stateless read: open read-only, or none when missing.
std::unique_ptr<Registry> OpenForReading(TConfigRoot root, const std::string& path) {
  // Opened read-only, so that a lookup needs no write access. Callers take the null result for a
  // missing key as "no value".
  auto registry = CreateRegistry(root);
  if (!registry->OpenKeyReadOnly("\\" + path)) return nullptr;
  return registry;
}

}  // namespace

std::string TConfig::ReadValue(const TConfigKey& at, const std::string& name,
                               bool mustExist) const {
  const TConfigKey k = Normal(at);
  std::string value;
  if (mode_ == cfIniFile) {
    value = WithIni([&](IniFile& ini) { return ini.ReadString(k.Key, name, ""); });
  } else if (const auto registry = OpenForReading(k.Root, AbsolutePath(k.Root, k.Key, false))) {
    value = registry->ReadString(name).value_or("");
  }
  // A missing value and an empty one are not told apart: both give an empty string, or the error
  // when the value must exist. This agrees with WriteValue, which stores no empty text.
  if (value.empty() && mustExist)
    RaiseError(Msg::ConfigValueNotFound, AbsolutePath(k.Root, k.Key, true) + "\\" + name);
  return value;
}

void TConfig::WriteValue(const TConfigKey& at, const std::string& name,
                         const std::string& value) const {
  // Stores are UTF-8 files: text in another encoding is refused, never
  // stored to garble the rest of the file.
  if (!utf8::IsValid(name) || !utf8::IsValid(value))
    RaiseError(Msg::ForbiddenCharacter,
               AbsolutePath(Normal(at).Root, Normal(at).Key, true) + "\\" + name);
  // Writing an empty text removes the value. Callers rely on this to delete by writing.
  if (value.empty()) {
    DeleteValueAt(at, name);
    return;
  }
  const TConfigKey k = Normal(at);
  if (mode_ == cfIniFile) {
    WithIni([&](IniFile& ini) { ini.WriteString(k.Key, name, value); });
    return;
  }
  auto registry = CreateRegistry(k.Root);
  QyOpenKey(*registry, AbsolutePath(k.Root, k.Key, false), false);
  if (!registry->WriteString(name, value))
    RaiseError(Msg::CantWriteRegistry, AbsolutePath(k.Root, k.Key, true) + "\\" + name);
}

void TConfig::DeleteValueAt(const TConfigKey& at, const std::string& name) const {
  const TConfigKey k = Normal(at);
  if (mode_ == cfIniFile) {
    WithIni([&](IniFile& ini) { ini.DeleteKey(k.Key, name); });
    return;
  }
  auto registry = CreateRegistry(k.Root);
  // A key that cannot be opened has nothing to delete and is not an error.
  if (registry->OpenKey("\\" + AbsolutePath(k.Root, k.Key, false), false))
    registry->DeleteValue(name);
}

bool TConfig::ValueExistsAt(const TConfigKey& at, const std::string& name) const {
  const TConfigKey k = Normal(at);
  if (mode_ == cfIniFile) {
    // Looks at the names and not at the values, so a name that stands in the file with nothing
    // after its equals sign can be found here although ReadValue would report it as missing.
    const auto names = WithIni([&](IniFile& ini) { return ini.ReadSection(k.Key); });
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return nocase::Equal(n, name); });
  }
  const auto registry = OpenForReading(k.Root, AbsolutePath(k.Root, k.Key, false));
  return registry && registry->ValueExists(name);
}

std::vector<std::string> TConfig::ValueNames(const TConfigKey& at) const {
  const TConfigKey k = Normal(at);
  if (mode_ == cfIniFile) return WithIni([&](IniFile& ini) { return ini.ReadSection(k.Key); });
  const auto registry = OpenForReading(k.Root, AbsolutePath(k.Root, k.Key, false));
  return registry ? registry->GetValueNames() : std::vector<std::string>();
}

std::vector<std::pair<std::string, std::string>> TConfig::Values(const TConfigKey& at) const {
  const TConfigKey k = Normal(at);
  if (mode_ == cfIniFile)
    return WithIni([&](IniFile& ini) { return ini.ReadSectionValues(k.Key); });
  const auto registry = OpenForReading(k.Root, AbsolutePath(k.Root, k.Key, false));
  return registry ? registry->GetValues() : std::vector<std::pair<std::string, std::string>>();
}

// Registry keys are listed by the registry itself. An INI file has only a flat list of sections,
// so its key tree is rebuilt from the backslashes in the section names.
std::vector<std::string> TConfig::KeyNames(const TConfigKey& at, bool mustExist) const {
  if (mode_ == cfRegistry) {
    auto registry = CreateRegistry(at.Root);
    QyOpenKey(*registry, AbsolutePath(at.Root, at.Key, false), mustExist);
    return registry->GetKeyNames();
  }
  std::vector<std::string> list;
  const auto add = [&](const std::string& name) {
    if (std::none_of(list.begin(), list.end(),
                     [&](const std::string& n) { return nocase::Equal(n, name); }))
      list.push_back(name);
  };
  const std::string k = WithoutEndBackslash(at.Key);
  for (const auto& section : WithIni([](IniFile& ini) { return ini.ReadSections(); })) {
    if (!k.empty()) {
      // Only direct children count. For the key DataConnectors, the section DataConnectors\Memory
      // gives Memory, while DataConnectors\Memory\X leaves a backslash in the rest and is passed
      // over. The added backslash keeps a section such as DataConnectorsOld out.
      if (!nocase::StartsWith(section, k + "\\")) continue;
      const std::string rest = section.substr(k.size() + 1);
      if (!rest.empty() && rest.find('\\') == std::string::npos) add(rest);
      continue;
    }
    // General holds the values of the top level and is not a key of its own.
    if (nocase::Equal(section, "General")) continue;
    // The file does not record which root a section belongs to, so the part before the first
    // backslash decides: DataConnectors\Memory is a machine key, DataSwitches a user key. For the
    // new-user root nothing is listed at this level.
    const bool machine = IsOneOf(section.substr(0, section.find('\\')), kMachineSections);
    if ((at.Root == crMachine && machine) || (at.Root == crUser && !machine)) add(section);
  }
  return list;
}

std::optional<TConfigKey> TConfig::Current() const {
  if (!open_) return std::nullopt;
  return TConfigKey{root_, currentKey_};
}

void TConfig::Open(TConfigRoot root, const std::string& key, bool mustExist) {
  // Closed before the check, so that a key that cannot be opened leaves the store closed and not
  // still at the previous key.
  Close();
  CheckKey({root, key}, mustExist);
  const TConfigKey k = Normal({root, key});
  root_ = k.Root;
  currentKey_ = k.Key;
  open_ = true;
}

void TConfig::Close() { open_ = false; }

std::string TConfig::Read(const std::string& name, bool mustExist) {
  if (const auto k = Current()) return ReadValue(*k, name, mustExist);
  if (mustExist) RaiseError(Msg::ConfigValueNotFound, CurrentAbsolutePath(true) + "\\" + name);
  return {};
}

void TConfig::Write(const std::string& name, const std::string& value) {
  // With no key open nothing is written and no error is raised.
  if (const auto k = Current()) WriteValue(*k, name, value);
}

void TConfig::DeleteValue(const std::string& name) {
  if (const auto k = Current()) DeleteValueAt(*k, name);
}

bool TConfig::ValueExists(const std::string& name) {
  const auto k = Current();
  return k && ValueExistsAt(*k, name);
}

void TConfig::RenameValue(const std::string& oldName, const std::string& newName) {
  const std::string value = Read(oldName, false);
  Write(newName, value);
  Write(oldName, "");
}

void TConfig::GetValues(std::vector<std::string>& list) {
  if (const auto k = Current())
    for (const auto& n : ValueNames(*k)) list.push_back(n);
}

void TConfig::GetKeyNames(TConfigRoot root, const std::string& key, bool mustExist,
                          std::vector<std::string>& list) {
  // Leaves the store open at the key whose children it lists. A registry store replaces the
  // caller's list, while an INI store only adds the names not already in it.
  Open(root, key, mustExist);
  if (mode_ == cfRegistry) {
    list = KeyNames({root, key}, mustExist);
    return;
  }
  for (const auto& name : KeyNames({root, key}, mustExist))
    if (std::none_of(list.begin(), list.end(),
                     [&](const std::string& n) { return nocase::Equal(n, name); }))
      list.push_back(name);
}

void TConfig::DeleteKey(TConfigRoot root, const std::string& key) const {
  if (mode_ == cfRegistry) {
    // Deleting is done as far as possible: a key that is missing or refused raises nothing to the
    // caller.
    try {
      CheckKey({root, key}, false);
      auto registry = CreateRegistry(root);
      registry->DeleteKey(WithoutEndBackslash(AbsolutePath(root, key, false)));
    } catch (const ECorvalenError&) {
    }
    return;
  }
  // Sections are compared with a backslash at the end, so deleting Data removes Data and Data\X
  // but leaves DataSwitches. An empty key removes every section, and the root plays no part in an
  // INI file.
  const std::string prefix = WithEndBackslash(key);
  WithIni([&](IniFile& ini) {
    ini.Update([&](IniDocument& doc) {
      for (const auto& section : doc.SectionNames())
        if (key.empty() || nocase::StartsWith(section + "\\", prefix)) doc.EraseSection(section);
      return true;
    });
  });
}

bool TConfig::KeyExists(TConfigRoot root, const std::string& key) const {
  if (mode_ == cfRegistry) {
    auto registry = CreateRegistry(root);
    return QyKeyExists(*registry, AbsolutePath(root, key, false));
  }
  const std::string k = WithoutEndBackslash(key);
  // The top level of an INI file counts as present even when the file has no sections. Below it, a
  // key exists as soon as one of its children does: DataConnectors\Memory alone makes
  // DataConnectors exist.
  if (k.empty()) return true;
  const auto sections = WithIni([](IniFile& ini) { return ini.ReadSections(); });
  return std::any_of(sections.begin(), sections.end(), [&](const std::string& s) {
    return nocase::Equal(s, k) || nocase::StartsWith(s, k + "\\");
  });
}

void TConfig::MoveKey(TConfigRoot fromRoot, TConfigRoot toRoot, const std::string& key) const {
  // In an INI file both roots lead to the same section, so a copy followed by a delete would lose
  // it.
  if (mode_ != cfRegistry) return;
  CopyRegistryKey(fromRoot, AbsolutePath(fromRoot, key, false), toRoot,
                  AbsolutePath(toRoot, key, false));
  DeleteKey(fromRoot, key);
}

// Copies one key and then calls itself for each child. Both stores are reopened at every level, so
// the names and the children are gathered in local lists before the recursion moves the current
// keys. Afterwards both stores are left open at the last key visited.
void TConfig::CopyTree(TConfigRoot root, const std::string& key, TConfig& destination) {
  Open(root, key, false);
  destination.Open(root, key, false);
  std::vector<std::string> names;
  GetValues(names);
  // An INI file keeps user and machine values together in General, but in a registry they live
  // under different roots.
  const bool registryRoot = destination.Mode() == cfRegistry && WithoutEndBackslash(key).empty();
  for (const auto& name : names) {
    // At the top of a registry each value goes only where it belongs: UserLanguage is skipped for
    // the machine root and copied for the user root, and Path the other way round.
    if (registryRoot && IsOneOf(name, kPerUserValues) != (root != crMachine)) continue;
    destination.Write(name, Read(name, false));
  }
  std::vector<std::string> subKeys;
  GetKeyNames(root, key, false, subKeys);
  const std::string k = WithoutEndBackslash(key);
  for (const auto& sub : subKeys) CopyTree(root, k.empty() ? sub : k + "\\" + sub, destination);
}

// Builds the one form of a key used for access and in messages. With the location A\B, the key
// Internet of the new-user root becomes A\B\NewUser\Internet; with the root name it starts with
// HKEY_LOCAL_MACHINE, as new-user defaults are kept in the machine's hive. An INI key is its
// section name, in brackets when shown.
std::string TConfig::AbsolutePath(TConfigRoot root, const std::string& key,
                                  bool withRootName) const {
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

bool TConfig::CanEdit() const {
  // An INI file is reported as editable without trying it, so a write can still fail later.
  if (mode_ == cfIniFile) return true;
  auto registry = CreateRegistry(crMachine);
  QyOpenKey(*registry, AbsolutePath(crMachine, "", false), false);
  return QyCanEditKey(*registry);
}

std::string TConfig::UNCLocation() const {
  if (mode_ == cfRegistry) return location_;
  return WithEndSlash(FindUNCName(paths::FolderOf(location_))) + paths::NameOf(location_);
}

// --- Global routines ---

namespace {

// Turns a call made before InitConfiguration, or after FreeConfiguration, into an internal error
// instead of a null dereference.
const TConfig& Main() {
  if (!Process().MainConfig) RaiseError(Msg::InternalError, "MainConfig");
  return *Process().MainConfig;
}
// Null when the configuration consists of a single store, so callers test it first.
const TConfig* Local() { return Process().LocalConfig.get(); }

}  // namespace

// Reads one machine value without using the stores of the process, so it also works before
// InitConfiguration. It follows the same path: the INI file beside the program, then the main
// store that file names, or the standard one when there is no file.
std::string InstallationMachineValue(const std::string& name) {
  const TConfigKey top{crMachine, ""};
  const std::string folder = paths::FolderOf(ProgramFileName());
  const std::string beside = paths::FindInFolderNoCase(folder, "Lumidesk.ini");
  std::string main = qyStandardConfigPath;
  if (!beside.empty()) {
    const TConfig local(beside);
    std::string named = local.ReadValue(top, "MainConfig", false);
    if (named.empty()) named = local.ReadValue(top, "RegistryPath", false);
    named = WithoutEndBackslash(named);
    const std::string value = local.ReadValue(top, name, false);
    // Without another store named, the INI file's answer is final, even an empty one. Otherwise a
    // value found here wins and the named store is asked only when there is none.
    if (named.empty() || !value.empty()) return value;
    main = nocase::Equal(named, "STANDARD") ? qyStandardConfigPath : LocalFileName(named);
  }
  return TConfig(main).ReadValue(top, name, false);
}

void InitConfiguration(const std::string& fileName, bool& canEdit) {
  TProcessState& process = ProcessSetup();
  // A repeated call keeps the stores already loaded and ignores fileName; it only reports whether
  // they can be edited and closes the open key.
  if (process.MainConfig) {
    canEdit = process.MainConfig->CanEdit();
    CloseConfig();
    return;
  }
  std::string file = fileName;
  if (file.empty()) {
    // The first matching argument wins. The text is cut at the first equals sign, so
    // CONFIG=/a/b=c.ini gives /a/b=c.ini.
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
    // When no such file is found, the usual name is kept. The existence test below then fails and
    // the standard store is used.
    file = found.empty() ? paths::Join(folder, "Lumidesk.ini") : found;
  } else {
    file = paths::FromWindows(file);
  }

  if (FileExists(file)) {
    auto local = std::make_unique<TConfig>(file);
    std::string main = local->ReadValue({crMachine, ""}, "MainConfig", false);
    if (main.empty()) main = local->ReadValue({crMachine, ""}, "RegistryPath", false);
    main = WithoutEndBackslash(main);
    if (nocase::Equal(main, "STANDARD")) main = qyStandardConfigPath;
    // A file that names another store becomes the local store in front of it; a file that names
    // none is itself the main store. The name has to be read before the pointer is moved away.
    if (!main.empty()) {
      process.LocalConfig = std::move(local);
      process.MainConfig = std::make_unique<TConfig>(LocalFileName(main));
    } else {
      process.MainConfig = std::move(local);
    }
  } else {
    process.MainConfig = std::make_unique<TConfig>(qyStandardConfigPath);
  }
  canEdit = process.MainConfig->CanEdit();
  CloseConfig();
}

void UpdateConfiguration() {
  if (!Process().MainConfig) return;
  // A store of its own: the moves below open one key after another.
  TConfig main(Process().MainConfig->Location());
  try {
    if (Process().LocalConfig) {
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
  // The new-user key marks a store that already has the new layout, so the moves below are made
  // once and later starts stop here.
  if (QyKeyExists(*probe, main.AbsolutePath(crNewUser, "", false))) return;

  // The old flat layout: per-user values and keys go under "NewUser".
  static const char* const kValues[] = {"DefaultPeriodFormat", "DefaultReportlanguage",
                                        "DefaultWeekFormat",   "PeriodSeparator",
                                        "UserLanguage",        "WeekStartsOnMonday"};
  static const char* const kKeys[] = {"Tidewell", "DataSwitches", "GlobalParams",
                                      "Internet", "Quillory",     "Pagemender"};
  try {
    main.Open(crMachine, "", true);
    std::vector<std::string> names;
    main.GetValues(names);
    std::vector<std::pair<std::string, std::string>> moved;
    // The values are read into memory first, because opening the new-user root gives up the
    // machine key they are read from.
    for (const auto& name : names)
      if (IsOneOf(name, kValues)) moved.emplace_back(name, main.Read(name, false));
    main.Open(crNewUser, "", false);
    // Written under the new root before they are deleted from the old one: if a write fails, the
    // exception skips the deletions and the old values remain.
    for (const auto& [name, value] : moved) main.Write(name, value);
    main.Open(crMachine, "", true);
    for (const auto& [name, value] : moved) main.DeleteValue(name);
  } catch (const ECorvalenError&) {
  }
  for (const char* key : kKeys) {
    // The handler is inside the loop, so one key that cannot be moved does not keep the others
    // from moving.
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
  // Cleared first, so that a failed open leaves no key open and later reads do not use the
  // previous one.
  CurrentRun().ConfigKey.reset();
  if (const TConfig* local = Local()) {
    // With two stores the key may stand in only one of them, so neither check insists on it, and
    // mustExist has an effect only when there is no local store.
    local->CheckKey({root, key}, false);
    Main().CheckKey({root, key}, false);
  } else {
    Main().CheckKey({root, key}, mustExist);
  }
  CurrentRun().ConfigKey = TConfigKey{root, key};
}

void CloseConfig() { CurrentRun().ConfigKey.reset(); }

std::string CurrentConfigPath(bool withRootName) {
  const TConfigKey at = CurrentRun().ConfigKey.value_or(TConfigKey{});
  return Main().AbsolutePath(at.Root, at.Key, withRootName);
}

namespace {

// Reads of a closed store find nothing.
std::string ReadOpen(const TConfig& store, const std::string& name, bool mustExist) {
  if (const auto& at = CurrentRun().ConfigKey) return store.ReadValue(*at, name, mustExist);
  if (mustExist) RaiseError(Msg::ConfigValueNotFound, name);
  return {};
}

}  // namespace

std::string ConfigAsString(const std::string& name, bool mustExist) {
  // An empty local value does not hide the main one. Only the main store is asked with mustExist,
  // because the value is truly missing only after both have been tried.
  if (const TConfig* local = Local()) {
    const std::string value = ReadOpen(*local, name, false);
    if (!value.empty()) return value;
  }
  return ReadOpen(Main(), name, mustExist);
}

std::int32_t ConfigAsInteger(const std::string& name, bool mustExist) {
  return QyStrToInt(ConfigAsString(name, mustExist), false);
}

// Accepts a colour name without its "cl" prefix, or three decimal parts with the lowest byte
// first: "255,128,0" gives 255 + 128 * 256 = 33023. Parts outside 0 to 255 are clamped, so 300
// counts as 255. Any other number of parts, an unknown name or an error gives defaultColor, even
// when the value must exist.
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
      color |= static_cast<std::uint32_t>(std::clamp(QyStrToInt(parts[i], false), 0, 255))
               << (8 * i);
    return color;
  } catch (const std::exception&) {
    return defaultColor;
  }
}

bool ConfigValueExists(const std::string& name) {
  const auto& at = CurrentRun().ConfigKey;
  if (!at) return false;
  return Main().ValueExistsAt(*at, name) || (Local() && Local()->ValueExistsAt(*at, name));
}

// Goes to the main store only, so a value of the same name in the local store still wins when it
// is read back. Without an open key nothing is written.
void WriteStringConfig(const std::string& name, const std::string& value) {
  if (const auto& at = CurrentRun().ConfigKey) Main().WriteValue(*at, name, value);
}
void WriteIntegerConfig(const std::string& name, std::int32_t value) {
  WriteStringConfig(name, std::to_string(value));
}
void WriteBooleanConfig(const std::string& name, bool value) {
  WriteStringConfig(name, value ? "1" : "0");
}

void WriteColorConfig(const std::string& name, std::uint32_t color) {
  std::string ident;
  if (ColorToIdent(color, ident)) {
    // Drops the "cl" that ConfigAsColor puts back when it reads the name.
    WriteStringConfig(name, ident.substr(2));
    return;
  }
  // The lowest byte comes first, in the order ConfigAsColor reads: 33023 is written as
  // "255,128,0".
  WriteStringConfig(name, std::to_string(color & 0xFF) + "," + std::to_string((color >> 8) & 0xFF) +
                              "," + std::to_string((color >> 16) & 0xFF));
}

void DeleteConfigKey(TConfigRoot root, const std::string& key) { Main().DeleteKey(root, key); }

void DeleteConfigValue(const std::string& name) {
  if (const auto& at = CurrentRun().ConfigKey) Main().DeleteValueAt(*at, name);
}

void CopyConfigRoot(TConfigRoot fromRoot, TConfigRoot toRoot) {
  // The roots of an INI file share their sections, so there is nothing to copy between them.
  if (Main().Mode() != cfRegistry) return;
  CopyRegistryKey(fromRoot, Main().AbsolutePath(fromRoot, "", false), toRoot,
                  Main().AbsolutePath(toRoot, "", false));
}

void GetConfigKeyNames(TConfigRoot root, const std::string& key, std::vector<std::string>& list,
                       bool mustExist) {
  const auto add = [&](const std::vector<std::string>& names) {
    for (const auto& name : names)
      if (std::none_of(list.begin(), list.end(),
                       [&](const std::string& n) { return nocase::Equal(n, name); }))
        list.push_back(name);
  };
  // For a registry main store the list is replaced, for an INI one it is added to; names from the
  // local store are then added in both cases, unless already present in any letter case.
  if (Main().Mode() == cfRegistry) list = Main().KeyNames({root, key}, mustExist);
  else add(Main().KeyNames({root, key}, mustExist));
  CurrentRun().ConfigKey = TConfigKey{root, key};
  if (const TConfig* local = Local()) add(local->KeyNames({root, key}, false));
}

void GetConfigValues(TConfigRoot root, const std::string& key, std::vector<std::string>& list,
                     bool withValues, bool mustExist) {
  CloseConfig();
  // With values, the lines the caller passes in are kept as defaults that the stores override; a
  // plain list of names starts empty.
  if (!withValues) list.clear();
  try {
    OpenConfig(root, key, true);
  } catch (const ECorvalenError&) {
    if (mustExist) RaiseError(Msg::ConfigKeyNotFound, Main().AbsolutePath(root, key, true));
    return;
  }
  const TConfigKey at{root, key};
  // Each store's values are read at once and the lines found by their folded
  // names: a key of thousands of values (a connector's registered
  // databases) reads in linear time.
  std::unordered_map<std::string, std::size_t> lineOf;
  // Only the first of several lines with the same name is indexed, so that is the one a stored
  // value replaces.
  for (std::size_t i = 0; i < list.size(); ++i)
    lineOf.emplace(nocase::Upper(std::string_view(list[i]).substr(0, list[i].find('='))), i);
  const auto add = [&](const std::string& name, const std::string& value) {
    std::string entry = withValues ? name + "=" + value : name;
    // A known name is replaced where it stands: with "hints=0" in the list, a stored Hints of 1
    // turns that line into "Hints=1" and the order is kept. A new name goes to the end.
    const auto [it, added] = lineOf.emplace(nocase::Upper(name), list.size());
    if (added) list.push_back(std::move(entry));
    else list[it->second] = std::move(entry);
  };
  // Remembers what the local store supplied. Since add overwrites, the main store's value would
  // otherwise replace the local one of the same name.
  std::unordered_set<std::string> localNames;
  if (const TConfig* local = Local())
    for (const auto& [name, value] : local->Values(at)) {
      localNames.insert(nocase::Upper(name));
      add(name, value);
    }
  for (const auto& [name, value] : Main().Values(at))
    if (!localNames.contains(nocase::Upper(name))) add(name, value);
}

std::string CustomConfigAsString(const std::string& store, const std::string& key,
                                 const std::string& name) {
  try {
    // A store that is an existing file takes key as a section. If store is one of the two registry
    // root names instead, key is the path of the whole store and the value is read at its top.
    // Anything else, and any error, gives an empty string.
    const std::string file = paths::FromWindows(store);
    if (FileExists(file)) {
      const TConfig config(file);
      config.CheckKey({crMachine, key}, true);
      return config.ReadValue({crMachine, key}, name, false);
    }
    if (nocase::Equal(store, "HKEY_LOCAL_MACHINE") || nocase::Equal(store, "HKEY_CURRENT_USER")) {
      const TConfigRoot root = nocase::Equal(store, "HKEY_CURRENT_USER") ? crUser : crMachine;
      const TConfig config(key);
      config.CheckKey({root, ""}, true);
      return config.ReadValue({root, ""}, name, false);
    }
    return {};
  } catch (const std::exception&) {
    return {};
  }
}

void FreeConfiguration() {
  // The open key goes along with the stores, so that a later InitConfiguration does not begin with
  // a key left from the old ones.
  CurrentRun().ConfigKey.reset();
  ProcessSetup().LocalConfig.reset();
  ProcessSetup().MainConfig.reset();
}

}  // namespace qy
