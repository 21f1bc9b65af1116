/*
 * Turns a suite on a server into a working installation for one workstation, either by copying it
 * to a local folder or by leaving it in place and only adding settings and launchers.
 * RunWorkstationInstallation drives the steps: copy, configuration, launchers. The copy brings
 * along an archive of shared files, written by PackLocalDat and checked against its own manifest
 * by UnpackLocalDat before anything is placed. What the unpacking finds decides which controls are
 * registered and whether an uninstall entry is written, so it has to come before the
 * configuration. Failures along the way are mostly raised as errors, while optional folders that
 * are missing are passed over.
 */
#include "programs/pagemender/workstation_setup.h"

#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "lib/QyLib.h"
#include "lib/config.h"
#include "lib/install/install_routines.h"
#include "lib/shell/shell_routines.h"
#include "lib/strings/text_routines.h"
#include "lib/zip/zip.h"
#include "platform/ini_file.h"
#include "platform/nocase.h"
#include "platform/paths.h"
#include "programs/pagemender/start_rules.h"

namespace qy::pagemender {

namespace fs = std::filesystem;

namespace {

// Both prefixes are seven characters long, and UnpackLocalDat cuts either one off by the length of
// this first one. A prefix of another length would need that code changed too.
constexpr const char* kCommonPrefix = "Common/";
constexpr const char* kSystemPrefix = "System/";

// The digits are lower case, and UnpackLocalDat compares them exactly, so the manifest has to use
// the same case. A byte 0xAF gives "af": the high half first, then the low one.
std::string Sha256Hex(const std::string& data) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  static const char* const kHex = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 15];
  }
  return hex;
}

std::string ReadWholeFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) RaiseError(Msg::CantOpenFile, name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The regular files below a folder (links left out), as entries under `prefix`.
void AddFolderEntries(const std::string& dir, const std::string& prefix,
                      std::vector<std::pair<std::string, std::string>>& entries) {
  std::error_code error;
  // A folder that is missing or not given adds no entries and is no error.
  if (dir.empty() || !fs::is_directory(dir, error)) return;
  std::vector<std::string> names;
  for (auto it = fs::recursive_directory_iterator(dir, error); !error && it != fs::end(it);
       it.increment(error))
    if (it->is_regular_file(error) && !it->is_symlink(error))
      names.push_back(fs::relative(it->path(), dir, error).generic_string());
  // Directory order is arbitrary; sorting gives the same entry and manifest order for the same
  // files.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names)
    entries.emplace_back(prefix + name, ReadWholeFile(WithEndSlash(dir) + name));
}

// A name the archive may hold: relative, no "..", below one of the two folders.
bool SafeEntryName(const std::string& name) {
  // Zip names use forward slashes, so a backslash is refused rather than treated as part of a
  // name.
  if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos) return false;
  const bool common = nocase::StartsWith(name, kCommonPrefix);
  if (!common && !nocase::StartsWith(name, kSystemPrefix)) return false;
  // Whole parts are compared: "System/../x" splits into "System", ".." and "x" and is refused,
  // while "Common/a..b" passes.
  std::stringstream parts(name);
  std::string part;
  while (std::getline(parts, part, '/'))
    if (part == ".." || part == ".") return false;
  // Folder entries, which end in a slash, are refused too; only files are unpacked.
  return name.back() != '/' && name.size() > std::string(kCommonPrefix).size();
}

// The manifest's lines by entry name; none when a line is malformed or repeated.
std::optional<std::map<std::string, std::string>> ManifestSums(const std::string& text) {
  std::map<std::string, std::string> sums;
  std::stringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // The shortest line is 67 characters: 64 digits, two spaces and a name of at least one
    // character. The name therefore starts at position 66.
    if (line.size() < 67 || line.compare(64, 2, "  ") != 0) return std::nullopt;
    if (!sums.emplace(line.substr(66), line.substr(0, 64)).second) return std::nullopt;
  }
  return sums;
}

// The archive entries are handled as name and data only, without file modes, so WriteEntryFile
// derives the executable bit from the first bytes: an ELF header or a script's "#!".
bool LooksExecutable(const std::string& data) {
  // The literal is in two pieces because a hex escape takes every hex digit that follows; in one
  // piece the E would become part of the number. Searching backwards from position 0 tests just
  // the beginning.
  return data.rfind(
             "\x7f"
             "ELF",
             0) == 0 ||
         data.rfind("#!", 0) == 0;
}

// The data goes to a ".part" file in the same folder and is renamed at the end, so the final name
// never shows a half-written file and an existing one is replaced in one step. The mode is set
// before the rename for the same reason.
void WriteEntryFile(const std::string& file, const std::string& data) {
  MakeDir(paths::FolderOf(file));
  const std::string temporary = file + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << data;
    // A failed open also ends up here, since it leaves the stream in a failed state, as does a
    // full disk noticed when the buffer is written out.
    if (!out.flush()) RaiseError(Msg::CantCreateFile, file);
  }
  ::chmod(temporary.c_str(), LooksExecutable(data) ? 0755 : 0644);
  std::error_code error;
  fs::rename(temporary, file, error);
  if (error) RaiseError(Msg::CantCreateFile, file);
}

// The suite's folder of that name, found ignoring case; empty when missing.
std::string SuiteSubFolder(const std::string& suite, const std::string& name) {
  // A plain file of that name counts as missing. The result keeps the spelling found on disk and
  // ends in a slash.
  const std::string found = paths::FindInFolderNoCase(WithoutEndSlash(suite), name);
  return !found.empty() && DirExists(found) ? WithEndSlash(found) : std::string();
}

// Copies the files of the server's bin folder the installation needs: the
// shared objects, then the programs, then the data files.
void CopyBinFiles(const std::string& from, const std::string& to) {
  // Only the names directly in the folder are collected; subfolders are not entered.
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(from, error))
    if (entry.is_regular_file(error)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  const auto executable = [&](const std::string& name) {
    return ::access((from + name).c_str(), X_OK) == 0;
  };
  // No file fits two kinds, so each is copied at most once. Other files that are not executable
  // stay behind, such as the server's Lumidesk.ini, whose values WriteWorkstationConfig carries
  // over. The archive of shared files must fit the last kind, because CopyInstallation unpacks it
  // from the target.
  const std::function<bool(const std::string&)> kinds[] = {
      [](const std::string& n) { return MatchesMask(n, "*.so"); },
      [&](const std::string& n) { return !MatchesMask(n, "*.so") && executable(n); },
      [&](const std::string& n) { return MatchesMask(n, "*.dat") && !executable(n); }};
  for (const auto& kind : kinds)
    for (const std::string& name : names)
      if (kind(name)) CopyFile(from + name, to + name);
}

}  // namespace

// Only the part before the first backslash counts, so "Languages\fr" belongs to "Languages" and
// goes to the machine root. A section of an unknown family gets no root, and
// WriteWorkstationConfig leaves it out.
std::optional<TConfigRoot> FamilyRoot(const std::string& section) {
  const std::string family = section.substr(0, section.find('\\'));
  for (const char* name : {"General", "DataConnectors", "Languages"})
    if (nocase::Equal(family, name)) return crMachine;
  for (const char* name : {"Pagemender", "Tidewell", "Labels"})
    if (nocase::Equal(family, name)) return crNewUser;
  return std::nullopt;
}

std::string SuiteSystemFolder(const std::string& suite) { return WithEndSlash(suite) + "lib/"; }

bool IsControlLibrary(const std::string& fileName) {
  const std::string name = paths::NameOf(fileName);
  const std::string stem = "quillcore";
  // The length test demands at least one character between stem and ending: "Quillcore.so" has 12,
  // which is 9 + 3, and is refused. Without it the digit test below would accept an empty string.
  if (name.size() <= stem.size() + 3 || !nocase::StartsWith(name, stem) ||
      !nocase::Equal(name.substr(name.size() - 3), ".so"))
    return false;
  // For "Quillcore41.so" this takes 14 - 9 - 3 = 2 characters from position 9, "41".
  const std::string digits = name.substr(stem.size(), name.size() - stem.size() - 3);
  return std::all_of(digits.begin(), digits.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; });
}

void PackLocalDat(const std::string& archive, const std::string& commonDir,
                  const std::string& systemDir) {
  std::vector<std::pair<std::string, std::string>> entries;
  AddFolderEntries(commonDir, kCommonPrefix, entries);
  AddFolderEntries(systemDir, kSystemPrefix, entries);
  std::string manifest;
  // The manifest has one line for each file but none for itself, which is why UnpackLocalDat
  // expects one entry more than there are sums.
  for (const auto& [name, data] : entries) manifest += Sha256Hex(data) + "  " + name + "\n";
  entries.emplace_back(kLocalDatManifest, manifest);
  std::error_code error;
  fs::remove(archive, error);
  if (!ZipWriteEntries(archive, entries)) RaiseError(Msg::CantCreateFile, archive);
}

// Works in two passes: every entry is checked before the first one is written, so an archive that
// fails a check leaves both folders untouched.
TLocalDatContents UnpackLocalDat(const std::string& archive, const std::string& commonDir,
                                 const std::string& systemDir) {
  if (!FileExists(archive)) RaiseError(Msg::FileNotFound, archive);
  const auto entries = ZipReadEntries(archive, Process().qyMaxUnzipBytes);
  if (!entries) RaiseError(Msg::FileCorrupted, archive);
  std::optional<std::map<std::string, std::string>> sums;
  for (const auto& [name, data] : *entries)
    if (name == kLocalDatManifest) sums = ManifestSums(data);
  // Two files and the manifest make three entries for two sums. An added or a dropped file upsets
  // that count, and an archive without a readable manifest is refused as well.
  if (!sums || sums->size() + 1 != entries->size()) RaiseError(Msg::FileCorrupted, archive);
  for (const auto& [name, data] : *entries) {
    if (name == kLocalDatManifest) continue;
    const auto sum = sums->find(name);
    // The name is tested because it becomes part of a path below; the sum must be listed under
    // exactly this name and match the data.
    if (!SafeEntryName(name) || sum == sums->end() || sum->second != Sha256Hex(data))
      RaiseError(Msg::FileCorrupted, archive);
  }
  TLocalDatContents contents;
  for (const auto& [name, data] : *entries) {
    if (name == kLocalDatManifest) continue;
    const bool common = nocase::StartsWith(name, kCommonPrefix);
    const std::string rest = name.substr(std::string(kCommonPrefix).size());
    // "System/Quillcore41.so" is written as "Quillcore41.so" below systemDir. Names that do not
    // start with the common prefix can only be system ones, as the first pass let no others
    // through.
    WriteEntryFile(WithEndSlash(common ? commonDir : systemDir) + rest, data);
    const std::string file = paths::NameOf(rest);
    // Just the file name is kept, and CopyInstallation puts the system folder in front of it, so
    // controls are expected directly below "System/".
    if (!common && IsControlLibrary(file)) contents.Controls.push_back(file);
    if (common && nocase::Equal(file, "Uninstall")) contents.Uninstaller = true;
  }
  return contents;
}

TLocalFolderCheck CheckLocalFolder(const std::string& text, const std::string& mountinfo) {
  // Texts of up to three characters skip the mount test and are judged only by being empty or not.
  if (text.size() > 3) {
    std::error_code error;
    // The folder need not exist yet: the path is made absolute and tidied as text, so
    // "/mnt/a/../b" is looked up as "/mnt/b". Symbolic links are not followed.
    const std::string folder = fs::absolute(text, error).lexically_normal().string();
    if (IsNetworkFileSystem(MountFileSystemType(mountinfo, folder))) return {false, true};
  }
  return {!text.empty(), false};
}

// Supplies the mount table of the running process; the other overload works on any text in that
// format.
TLocalFolderCheck CheckLocalFolder(const std::string& text) {
  std::ifstream in("/proc/self/mountinfo");
  std::stringstream mountinfo;
  mountinfo << in.rdbuf();
  return CheckLocalFolder(text, mountinfo.str());
}

// The order matters: the bin files bring the archive, unpacking it places the controls, and only
// then can they be registered by their path. The archive in the target is deleted last; the server
// keeps its own.
TLocalDatContents CopyInstallation(const std::string& suite, const std::string& target) {
  const std::string s = WithEndSlash(suite), t = WithEndSlash(target);
  MakeDir(t);
  MakeDir(t + "bin/");
  // This folder is required, unlike the trees below, which are skipped when the suite lacks them.
  const std::string bin = SuiteSubFolder(s, "bin");
  if (bin.empty()) RaiseError(Msg::DirectoryNotFound, s + "bin");
  CopyBinFiles(bin, t + "bin/");
  for (const char* tree : {"Models", "Demo", "Dic", "Favorites", "lang", "BriskPrinter"}) {
    const std::string from = SuiteSubFolder(s, tree);
    // The copy keeps the server's spelling, so a folder found as "demo" stays "demo".
    // WriteWorkstationConfig builds its paths from the same spelling.
    if (!from.empty()) CopyTree(from, t + paths::NameOf(WithoutEndSlash(from)) + "/");
  }
  const std::string archive = t + "bin/" + kLocalDatName;
  const std::string system = SuiteSystemFolder(t);
  TLocalDatContents contents = UnpackLocalDat(archive, GetCorvalenCommonFilesDir(), system);
  for (const std::string& control : contents.Controls) install::RegisterOcx(system + control, true);
  DelFile(archive);
  return contents;
}

std::string WriteWorkstationConfig(const TWorkstationJob& job, const std::string& target,
                                   bool uninstaller) {
  const std::string s = WithEndSlash(job.Suite), t = WithEndSlash(target);
  const std::string serverFile = paths::FindInFolderNoCase(s + "bin", "Lumidesk.ini");
  if (serverFile.empty()) RaiseError(Msg::FileNotFound, s + "bin/Lumidesk.ini");
  const IniFile server(serverFile);
  // A local installation keeps its settings beside its programs; otherwise they go to the standard
  // place, as the suite's folder belongs to the server.
  const std::string location = job.Local ? t + "bin/Lumidesk.ini" : qyStandardConfigPath;
  {
    const TConfig store(location);
    for (const std::string& section : server.ReadSections()) {
      const auto root = FamilyRoot(section);
      if (!root) continue;
      // The general section is stored at the root, under an empty key name; other sections keep
      // their names.
      const TConfigKey key{*root, nocase::Equal(section, "GENERAL") ? "" : section};
      store.CheckKey(key, false);
      for (const auto& [name, value] : server.ReadSectionValues(section))
        store.WriteValue(key, name, value);
    }
    // These come after the loop so that they replace the values just copied from the server, whose
    // Path would name the wrong folder for a local copy.
    const TConfigKey main{crMachine, ""};
    store.WriteValue(main, "Path", WithoutEndSlash(t));
    store.WriteValue(main, "ServerPath", WithoutEndSlash(FindUNCName(s)));
    store.WriteValue(main, "ModelPath", "");
  }
  {
    const std::string demo = SuiteSubFolder(s, "Demo");
    const std::string demoName = demo.empty() ? "Demo" : paths::NameOf(WithoutEndSlash(demo));
    // ConfigReplaceValues is given no store, so the new file is made the process's main
    // configuration for the length of this block. The store above is already closed by then.
    const TMainConfigSwap swap(location);
    // With a suite in /srv/suite and a target in /opt/suite, "/srv/suite/Demo/Data/" becomes
    // "/opt/suite/Demo/Data/". Without a local copy both are the same and the values keep their
    // meaning.
    ConfigReplaceValues(crMachine, "DataConnectors", s + demoName + "/Data/",
                        t + demoName + "/Data/", true);
  }
  if (uninstaller)
    install::SetUninstallConfiguration(
        "Pagemender", "Pagemender " + LangStr(Msg::InstallVersionWord) + " " + job.VersionText,
        WithoutEndSlash(t), "", location, true);
  return location;
}

// An empty subFolder puts the launchers on the desktop, any other below the programs folder.
void CreateProgramShortcuts(const std::string& suite, const std::string& subFolder,
                            const std::string& configLocation) {
  const std::string s = WithEndSlash(suite);
  const std::string folder = subFolder.empty()
                                 ? GetShellFolderDir("Desktop")
                                 : GetShellFolderDir("Programs") + WithEndSlash(subFolder);
  // The launchers already there, by what they start.
  std::vector<std::pair<std::string, std::string>> existing;
  std::error_code error;
  // If the folder does not exist yet, the error code keeps this from throwing and the loop does
  // not run; the folder is made afterwards.
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string file = entry.path().string();
    if (!MatchesMask(entry.path().filename().string(), "*.desktop")) continue;
    std::string path, arguments;
    install::ReadShortcut(file, path, 1024, arguments, 1024);
    // Path and arguments are joined and later compared with the bare program path, so a launcher
    // that passes arguments to the same program is not taken for a duplicate.
    existing.emplace_back(file, path + arguments);
  }
  MakeDir(folder);
  // Without the language's texts a launcher is named after its program.
  const auto add = [&](std::uint16_t number, std::string program, const std::string& arguments) {
    std::string caption = LangStr(number);
    if (caption.empty()) caption = paths::NameOf(program);
    // A bare name means a program in the suite's bin folder; a name with a slash is used as given.
    if (program.find('/') == std::string::npos) program = s + "bin/" + program;
    // Launchers are matched by what they start, not by their name, so one made under another
    // caption is replaced instead of doubled.
    std::erase_if(existing, [&](const auto& launcher) {
      if (!nocase::Equal(launcher.second, program)) return false;
      DelFile(launcher.first);
      return true;
    });
    // Tested after the removal: if the program is gone, its old launcher goes too and no new one
    // is made.
    if (!FileExists(program)) return;
    install::CreateShortcut(folder + caption, program, arguments, "", 0);
  };
  const std::pair<const char*, std::uint16_t> programs[] = {{"quillory", Msg::ShortcutQuillory},
                                                            {"pagemender", Msg::ShortcutPagemender},
                                                            {"tidewell", Msg::ShortcutTidewell}};
  for (const auto& [name, caption] : programs)
    if (FileExists(s + "bin/" + name)) add(caption, name, "");
  // The uninstaller lives in the common folder, not in the suite, and learns from its quoted
  // argument which configuration belongs to this installation.
  add(Msg::ShortcutUninstall, GetCorvalenCommonFilesDir() + "Uninstall",
      ProtectedString(configLocation, "\"", false));
}

// Returns the folder the programs will run from, with an end slash: the local folder, or the suite
// itself when nothing is copied. In that case the contents keep their initial values. The Step
// callback may be empty.
std::string RunWorkstationInstallation(const TWorkstationJob& job) {
  const auto step = [&](std::uint16_t number) {
    if (job.Step) job.Step(LangStr(number));
  };
  std::string target = WithEndSlash(job.Suite);
  TLocalDatContents contents;
  if (job.Local) {
    target = WithEndSlash(job.LocalFolder);
    step(Msg::LocalInstallCopying);
    contents = CopyInstallation(job.Suite, target);
  }
  step(Msg::LocalInstallConfiguring);
  const std::string location = WriteWorkstationConfig(job, target, contents.Uninstaller);
  CreateProgramShortcuts(target, "", location);
  return target;
}

// The current configuration is moved aside before the new one takes its place, and this object
// owns it until the destructor hands it back.
TMainConfigSwap::TMainConfigSwap(const std::string& location)
    : saved_(std::move(ProcessSetup().MainConfig)) {
  ProcessSetup().MainConfig = std::make_unique<TConfig>(location);
}

TMainConfigSwap::~TMainConfigSwap() {
  // Must run while the temporary configuration is still the main one; after the next line it would
  // close the restored one instead. Being in a destructor, both also happen when an error leaves
  // the block.
  CloseConfig();
  ProcessSetup().MainConfig = std::move(saved_);
}

}  // namespace qy::pagemender
