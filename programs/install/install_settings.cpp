// The installer engine's settings side: the bus service of the control
// host, file types, the configuration, the connectors' capabilities, the
// uninstall manifest and the launchers.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "connectors/framework/connector_abi.h"
#include "lib/config.h"
#include "lib/files.h"
#include "lib/install/install_routines.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "lib/strings/libraries.h"
#include "lib/system/facts.h"
#include "lib/worklog.h"
#include "platform/app_info.h"
#include "platform/atomic_file.h"
#include "platform/dynlib.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/special_folders.h"
#include "programs/install/installator.h"

namespace qy::install {

namespace fs = std::filesystem;

namespace {

// The cast matters for bytes from 0x80 up: a negative char is no valid argument for tolower.
std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool SameWord(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

// The methods take the configuration as an untyped pointer and nothing checks the cast, so callers
// must pass a TConfig.
const TConfig& Store(const void* config) { return *static_cast<const TConfig*>(config); }

// Every "LumideskPath" of the value becomes the install folder.
std::string WithInstallFolder(std::string value, const std::string& folder) {
  // The search goes on behind the inserted folder; a folder that itself contains the word would
  // otherwise be replaced without end. With "/opt/q/", "LumideskPathdata" becomes "/opt/q/data".
  const std::string word = "LumideskPath";
  for (std::size_t at = value.find(word); at != std::string::npos;
       at = value.find(word, at + folder.size()))
    value.replace(at, word.size(), folder);
  return value;
}

// The stores' renames of older versions (UpdateConfiguration) work on the
// process's main store: the store being written is that store for their
// time, on the installer's only thread, and the earlier one comes back.
void UpdateOlderKeys(const std::string& location) {
  TProcessState& process = ProcessSetup();
  // The destructor puts both stores back even when the renames throw. It has to hold the earlier
  // stores before MainConfig is replaced below.
  struct Restore {
    TProcessState& process;
    std::unique_ptr<const TConfig> main, local;
    ~Restore() {
      process.MainConfig = std::move(main);
      process.LocalConfig = std::move(local);
    }
  } restore{process, std::move(process.MainConfig), std::move(process.LocalConfig)};
  process.MainConfig = std::make_unique<const TConfig>(location);
  // A first installation finds no root yet; the renames expect one.
  process.MainConfig->CheckKey({crMachine, ""}, false);
  UpdateConfiguration();
}

void WriteIfAbsent(const TConfig& config, const TConfigKey& key, const std::string& name,
                   const std::string& value) {
  // Keeps a value already there, so installing again does not overwrite settings with package
  // defaults.
  if (!config.ValueExistsAt(key, name)) config.WriteValue(key, name, value);
}

}  // namespace

bool TInstallator::Chosen(const std::string& folder) const {
  return std::any_of(ChosenFolders.begin(), ChosenFolders.end(),
                     [&](const std::string& f) { return SameWord(f, folder); });
}

// Programs chosen in this run come before those already on disk, both in table order: with only PM
// chosen, Pagemender is the main program even beside an installed quillory. The last resort is a
// name alone; its file need not exist.
std::string TInstallator::MainProgramName() const {
  static const char* const programs[][2] = {
      {"QY", "Quillory"}, {"TW", "Tidewell"}, {"PM", "Pagemender"}};
  for (const auto& program : programs)
    if (Chosen(program[0])) return program[1];
  for (const auto& program : programs)
    if (FileExists(installFolder_ + "bin/" + Lower(program[1]))) return program[1];
  return "Pagemender";
}

std::string TInstallator::MainProgramFile() const {
  return installFolder_ + "bin/" + Lower(MainProgramName());
}

// The control host answers on the bus under the control's own service name.
void TInstallator::RegisterControl(bool reg) {
  static const char* const busName = "org.lumidesk.Quillcore41";
  RegisterOcx(ControlHostProgram(), reg, busName);
  // Registering records the service file for the uninstall list; unregistering records nothing.
  if (reg) Written(ControlServiceFile(busName));
}

// A file has to exist before it is recorded, so callers write first and call this afterwards. The
// absolute, normalised path makes "/a/./b" and "/a/b" one entry.
void TInstallator::Written(const std::string& file) {
  if (fs::is_regular_file(file))
    writtenFiles_.insert(fs::absolute(file).lexically_normal().string());
}

std::string TInstallator::ProgramIcon(const std::string& program) const {
  // The program's own icon comes first, then the main program's; with neither the result is empty.
  for (const std::string& name : {Lower(program), Lower(MainProgramName())}) {
    const std::string icon = installFolder_ + "icons/" + name + ".png";
    if (FileExists(icon)) return icon;
  }
  return {};
}

// Each file type shows the icon of the program it opens with (the
// installer's own file is gone once it ends).
void TInstallator::RegisterFileTypes() {
  const std::string main = MainProgramFile();
  RegisterFileEditor(".qnd", LangStr(Msg::ReportFileType), main, ProgramIcon(MainProgramName()), 0);
  // Archives open with pagemender when it is installed; otherwise program and icon both fall back
  // to the main program.
  const std::string retouch = installFolder_ + "bin/pagemender";
  const bool retouched = FileExists(retouch);
  RegisterFileEditor(".rsl", LangStr(Msg::ArchiveFileType), retouched ? retouch : main,
                     ProgramIcon(retouched ? "Pagemender" : MainProgramName()), 0);
  // What RegisterFileEditor writes for each type.
  for (const char* extension : {".qnd", ".rsl"}) {
    // The paths are put together again from the type name, so they must follow the naming
    // RegisterFileEditor uses; a path with no file behind it is left out by Written.
    const std::string type = FileTypeName(extension);
    Written(special::DataHome() + "/mime/packages/lumidesk-" + type + ".xml");
    Written(special::DataHome() + "/applications/lumidesk-" + type + ".desktop");
  }
}

// Builds name=value lines parted by CR LF, the last without a line end. AskConnectors passes the
// text to each library it asks.
std::string TInstallator::ConnectorHostParams() const {
  std::string text = "MainConfig=" + configLocation_ + "\r\n";
  text += "Application=" + ApplicationTitle() + "\r\n";
  text += std::string("Trace=") + (Process().qyTraceFileName.empty() ? "0" : "1") + "\r\n";
  text += "LumideskPath=" + installFolder_ + "\r\nExeName=" + ProgramFileName();
  return text;
}

// Each "bin/<Name>Feed.so" answers its capabilities; one that cannot (not
// supported, not loadable, no export, a host text too long for its buffer)
// gets MaxLevel -1 and the others go on.
void TInstallator::AskConnectors(const void* config) {
  const TConfig& store = Store(config);
  std::vector<fs::path> libraries;
  std::error_code error;
  // The error code turns a missing bin folder into an empty list instead of an exception.
  for (const auto& entry : fs::directory_iterator(installFolder_ + "bin", error)) {
    const std::string name = entry.path().filename().string();
    // "Feed.so" has 7 characters; a longer name is required so that the connector name is not
    // empty. "ExcelFeed.so" gives "Excel".
    if (entry.is_regular_file() && name.size() > 7 &&
        SameWord(name.substr(name.size() - 7), "Feed.so"))
      libraries.push_back(entry.path());
  }
  // Directory order is unspecified; sorting makes the order of questions and log entries
  // repeatable.
  std::sort(libraries.begin(), libraries.end());
  const std::string host = ConnectorHostParams();
  for (const fs::path& library : libraries) {
    const std::string file = library.filename().string();
    const std::string name = file.substr(0, file.size() - 7);
    const TConfigKey key{crMachine, "DataConnectors\\" + name};
    store.CheckKey(key, false);
    // Holds unless a library answers with success, so the failing paths need no code of their own
    // to report -1.
    std::string level = "-1";
    // A text exactly as long as the buffer is refused too, since the closing zero needs a byte.
    if (host.size() >= QY_CAPABILITY_BUFFER_SIZE) {
      LogError("Connector " + name + ": the host text of " + std::to_string(host.size()) +
               " bytes does not fit its buffer");
    } else if (ConnectorSupported(name)) {
      // The try covers one library at a time: an exception is logged, its level is still written
      // below and the loop goes on.
      try {
        DynLib dynlib;
        OpenLibrary(library.string(), dynlib);
        auto* capabilities =
            reinterpret_cast<FTextOnly*>(LoadFunctionIfExists("GetConnectorCapabilities", dynlib));
        // The same buffer carries the host text in and the answer out; zero filling ends the host
        // text.
        char buffer[QY_CAPABILITY_BUFFER_SIZE] = {};
        std::memcpy(buffer, host.data(), host.size());
        if (capabilities && capabilities(buffer) == 0) {
          // Forces an end inside the buffer before the answer is read as a string.
          buffer[QY_CAPABILITY_BUFFER_SIZE - 1] = 0;
          // The answer is looked up by section, so it is given a heading of its own.
          const IniDocument answer = IniDocument::Parse("[a]\n" + std::string(buffer));
          if (const auto description = answer.Value("a", "Description"))
            WriteIfAbsent(store, key, "Description", *description);
          level = answer.Value("a", "MaxLevel").value_or("-1");
        }
      } catch (const std::exception& e) {
        LogError("Connector " + name + ": " + e.what());
      }
    }
    // Overwritten on each run, unlike the description, so the level follows the libraries now
    // installed.
    store.WriteValue(key, "MaxLevel", level);
  }
}

// The code serves as one folder name below lang/, so an empty code or one with a slash is refused.
// The path is matched ignoring case, and the language library itself must be there, not just its
// folder.
bool TInstallator::LanguageInstalled(const std::string& code) const {
  if (installFolder_.empty() || code.empty() || code.find('/') != std::string::npos) return false;
  return fs::is_regular_file(paths::ResolveNoCase(installFolder_ + "lang/" + code + "/qylang.so"));
}

// Tries the installer's language, then the chosen ones in their order, then whatever is installed.
// With no language library at all it still returns the installer's language, so a caller that
// needs an installed one must test the result.
std::string TInstallator::ProgramLanguage() const {
  if (LanguageInstalled(installerLanguage_)) return installerLanguage_;
  for (const std::string& code : ChosenLanguages)
    if (LanguageInstalled(code)) return code;
  std::vector<std::string> held;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(installFolder_ + "lang", error))
    if (LanguageInstalled(entry.path().filename().string()))
      held.push_back(entry.path().filename().string());
  // Makes the choice the alphabetically first language instead of depending on directory order.
  std::sort(held.begin(), held.end());
  return held.empty() ? installerLanguage_ : held.front();
}

void TInstallator::ApplyIniSection(const void* config, const std::string& section) {
  const TConfig& store = Store(config);
  // Section names map to keys by kind of store. In the registry "General" becomes the root key and
  // other names stay. In a file "NewUser" becomes "General" and "NewUser\Labels" becomes "Labels".
  std::string key = section;
  if (store.Mode() == cfRegistry) {
    if (SameWord(section, "General")) key.clear();
  } else if (SameWord(section, "NewUser")) {
    key = "General";
  } else if (SameWord(section.substr(0, 8), "NewUser\\")) {
    key = section.substr(8);
  }
  const TConfigKey at{crMachine, key};
  store.CheckKey(at, false);
  const IniFile defaults(packageFolder_ + "config.ini");
  const std::string programLanguage = ProgramLanguage();
  for (const auto& [name, value] : defaults.ReadSectionValues(section)) {
    // These two names take the language found by ProgramLanguage instead of the packaged value, so
    // the defaults follow the languages on disk.
    const bool language = SameWord(name, "UserLanguage") || SameWord(name, "DefaultReportLanguage");
    WriteIfAbsent(store, at, name,
                  WithInstallFolder(language ? programLanguage : value, installFolder_));
  }
}

// An existing Lumidesk.ini in the install folder wins whatever the mode. Without one, mode 1
// creates it and other modes use the standard location. The order of the steps below matters,
// since defaults are written where no value exists yet.
void TInstallator::WriteConfiguration(int mode) {
  const std::string ini = installFolder_ + "bin/Lumidesk.ini";
  if (FileExists(ini)) {
    configLocation_ = ini;
  } else if (mode == 1) {
    std::error_code error;
    // A failure here is not reported by itself; creating the ini file next is the step that raises
    // the error.
    fs::create_directories(installFolder_ + "bin", error);
    try {
      IniFile(ini).AddSection("General");
    } catch (const IniFileError&) {
      RaiseError(Msg::CantCreateFile, ini);
    }
    configLocation_ = ini;
  } else {
    configLocation_ = qyStandardConfigPath;
  }
  // Runs before the store is opened for writing, so the renamed keys are in place when defaults
  // look for existing values.
  UpdateOlderKeys(configLocation_);
  const TConfig store(configLocation_);
  // The label settings older versions kept per program are gone.
  if (!existingVersion_.empty()) store.DeleteKey(crNewUser, "Quillory\\Labels");
  const TConfigKey root{crMachine, ""};
  ApplyIniSection(&store, "General");
  // Version and folder describe the present installation, so they replace earlier values instead
  // of being written if absent.
  store.WriteValue(root, "Version", InstallerVersion);
  store.WriteValue(root, "Path", installFolder_);
  // A non-empty ModelPath is moved to its new name, replacing a SharedModelPath already there.
  if (const std::string models = store.ReadValue(root, "ModelPath", false); !models.empty()) {
    store.DeleteValueAt(root, "ModelPath");
    store.WriteValue(root, "SharedModelPath", models);
  }
  const TConfigKey languages{crMachine, "Languages"};
  store.CheckKey(languages, false);
  // Only languages the programs can speak: those with their library.
  std::vector<std::string> spoken;
  for (const std::string& code : ChosenLanguages)
    if (LanguageInstalled(code)) spoken.push_back(code);
  // The language the programs will use is listed even when it was not chosen; the search keeps it
  // from being listed twice.
  if (const std::string code = ProgramLanguage();
      LanguageInstalled(code) && std::find(spoken.begin(), spoken.end(), code) == spoken.end())
    spoken.push_back(code);
  // French and English get their own names; another code, such as "de", is shown as itself.
  for (const std::string& code : spoken)
    WriteIfAbsent(store, languages, code,
                  code == "fr"   ? "Français"
                  : code == "en" ? "English"
                                 : code);
  AskConnectors(&store);
  // The demonstration databases the installation holds, where it holds them
  // (their folders found ignoring case): the demo reports' "Demo" and those
  // of older packages. One the package did not bring is not declared.
  static const char* const demoDatabases[][4] = {
      {"TextFile", "Demo", "Demo/data", ""},
      {"TextFile", "Tx_Demo", "Demo/Data/Tx_Demo", ""},
      {"Excel", "Excel_Demo", "Demo/Data/Excel_Demo/Excel_Demo.xlsx", ""},
      {"Jet", "Access_Demo", "Demo/Data/Access_Demo/Access_Demo.mdb", "ADMIN,"}};
  // The fields are connector, database name, place below the install folder and login; an empty
  // login means none is written.
  for (const auto& [connector, name, place, login] : demoDatabases) {
    // The path as found on disk is what gets stored, so its spelling may differ from the table's.
    const std::string found = paths::ResolveNoCase(installFolder_ + place);
    if (!fs::exists(found)) continue;
    const std::string key = std::string("DataConnectors\\") + connector + "\\Databases";
    store.CheckKey({crMachine, key}, false);
    WriteIfAbsent(store, {crMachine, key}, name, found);
    // The login goes into a key below the database list, here
    // "DataConnectors\Jet\Databases\Access_Demo".
    if (*login) {
      store.CheckKey({crMachine, key + "\\" + name}, false);
      WriteIfAbsent(store, {crMachine, key + "\\" + name}, "Login", login);
    }
  }
  // In a file store this section shares the key "General" with the one applied earlier, so for a
  // name in both the earlier value stays.
  ApplyIniSection(&store, "NewUser");
  ApplyIniSection(&store, "NewUser\\Labels");
  static const char* const programs[][2] = {
      {"QY", "Quillory"}, {"TW", "Tidewell"}, {"PM", "Pagemender"}};
  // Program sections are applied for programs chosen in this run; others already installed keep
  // what they have.
  for (const auto& program : programs)
    if (Chosen(program[0])) ApplyIniSection(&store, std::string("NewUser\\") + program[1]);
  // Records the file that really holds the settings: the machine hive in registry mode, the ini
  // file otherwise.
  Written(store.Mode() == cfRegistry ? RegistryHiveFile(RegistryHive::LocalMachine)
                                     : configLocation_);
  const std::string main = MainProgramName();
  SetUninstallConfiguration(
      main, main + " " + LangStr(Msg::InstallVersionWord) + " " + InstallerVersion, installFolder_,
      Chosen("QY") ? "quilryhost" : "", configLocation_, true);
}

void TInstallator::CreateShortcuts() {
  // Without a shortcut folder the launchers go onto the desktop, otherwise into a subfolder of the
  // user's applications.
  const std::string folder = ShortcutFolder.empty()
                                 ? special::UserDir("DESKTOP") + "/"
                                 : special::DataHome() + "/applications/" + ShortcutFolder + "/";
  std::error_code error;
  fs::create_directories(folder, error);
  // Launchers already there, by the command they run.
  std::vector<std::pair<std::string, std::string>> present;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".desktop") continue;
    std::string path, arguments;
    // Existing launchers are known by target and arguments in lower case, not by file name, so one
    // made under another language's name is still recognised.
    ReadShortcut(entry.path().string(), path, 255, arguments, 255);
    present.emplace_back(Lower(path + arguments), entry.path().string());
  }
  const std::string help = installFolder_ + "Lang/" + installerLanguage_ + "/";
  // Each program's launcher has its picture, the others the main program's.
  const std::string main = ProgramIcon(MainProgramName());
  // The uninstall launcher's argument is built like the entry name in RecordInstalledFiles; the
  // two have to stay alike.
  const struct {
    std::int32_t name;
    std::string target, arguments, icon;
  } launchers[] = {
      {Msg::ShortcutQuillory, installFolder_ + "bin/quillory", "", ProgramIcon("Quillory")},
      {Msg::ShortcutTidewell, installFolder_ + "bin/tidewell", "", ProgramIcon("Tidewell")},
      {Msg::ShortcutPagemender, installFolder_ + "bin/pagemender", "", ProgramIcon("Pagemender")},
      {Msg::ShortcutPressvane, help + "Pressvane.htm", "", main},
      {Msg::ShortcutUninstall, CommonFolder() + "Uninstall", "Corvalen_" + MainProgramName(), main},
  };
  for (const auto& launcher : launchers) {
    // Launchers running the same command are removed before the new one is written. Done
    // afterwards, this would delete the new file whenever the name is unchanged.
    const std::string command = Lower(launcher.target + launcher.arguments);
    for (const auto& [key, file] : present)
      if (key == command) fs::remove(file, error);
    // Without the language's texts a launcher is named after what it runs,
    // never "" (all five would then be one ".desktop").
    std::string name = LangStr(std::uint16_t(launcher.name));
    // The help launcher becomes "Pressvane" in that case, the file name without its extension.
    if (name.empty()) name = fs::path(launcher.target).stem().string();
    CreateShortcut(folder + name, launcher.target, launcher.arguments, launcher.icon, 0);
    // Comes after the creation, as Written passes over files that do not exist.
    Written(LauncherFileName(folder + name));
  }
}

// Belongs after the steps that call Written, since it saves what they have gathered in
// writtenFiles_; a file recorded later would be missing from the list.
void TInstallator::RecordInstalledFiles() {
  const std::string entry = UninstallManifest("Corvalen_" + MainProgramName());
  // The list lies beside the uninstall entry: the last four characters of the entry's path give
  // way to ".files".
  const std::string list = entry.substr(0, entry.size() - 4) + ".files";
  // The set drops duplicates, so a file from both the earlier run and this one is listed once, and
  // the output is sorted.
  std::set<std::string> files = writtenFiles_;
  // What an earlier run installed and is still there stays listed.
  std::ifstream earlier(list);
  // Lines whose file has since gone are dropped, so the list does not grow with stale paths.
  for (std::string line; std::getline(earlier, line);)
    if (!line.empty() && fs::is_regular_file(line)) files.insert(line);
  // Reading ends before the same file is replaced below.
  earlier.close();
  std::string text;
  for (const std::string& file : files) text += file + "\n";
  std::error_code error;
  fs::create_directories(fs::path(list).parent_path(), error);
  // The old content is replaced whole; what is worth keeping from it was merged above. A failed
  // update raises an error instead of going on without a list.
  if (!UpdateFileAtomically(list, [&](std::string& content) {
        content = text;
        return true;
      }))
    RaiseError(Msg::CantCreateFile, list);
  // The entry is given the path of its list. Without an entry the list is still written, but
  // nothing here points to it.
  if (FileExists(entry)) {
    try {
      IniFile(entry).WriteString("Uninstall", "Manifest", list);
    } catch (const IniFileError&) {
      RaiseError(Msg::CantCreateFile, entry);
    }
  }
}

}  // namespace qy::install
