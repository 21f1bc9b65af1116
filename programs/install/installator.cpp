// The installer engine's package side: reading and checking the package,
// destinations, the clean-up of older versions and the unpacking.
#include "programs/install/installator.h"

#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "lib/files.h"
#include "lib/install/install_routines.h"
#include "lib/language.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "lib/shell/shell_routines.h"
#include "lib/system/facts.h"
#include "lib/zip/zip_library.h"
#include "platform/ini_file.h"
#include "platform/registry.h"
#include "platform/special_folders.h"

namespace qy::install {

namespace fs = std::filesystem;

namespace {

// The cast matters because `toupper` is undefined for a negative `char`, which is what bytes above
// 127 become where `char` is signed.
std::string Upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool SameText(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

// The size test comes first so that a text shorter than the head fails at once. An empty head
// matches any text.
bool StartsWithText(const std::string& text, const std::string& head) {
  return text.size() >= head.size() && SameText(text.substr(0, head.size()), head);
}

// An empty folder stays empty instead of becoming "/", so callers can still test the result with
// `empty()` to learn that no folder is known.
std::string Slashed(const std::string& folder) {
  return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

zip_t* Archive(void* archive) { return static_cast<zip_t*>(archive); }

// Reads an entry through `sink`; false when it cannot be read whole.
bool ReadEntry(zip_t* archive, std::int64_t index,
               const std::function<bool(const char*, std::size_t)>& sink) {
  const TZipApi& zip = Zip();
  // The entry is addressed by its index and not by its name, so the bytes read belong to the very
  // entry that was listed under that index.
  zip_file_t* file = zip.zip_fopen_index(archive, zip_uint64_t(index), 0);
  if (!file) return false;
  char buffer[65536];
  bool ok = true;
  for (;;) {
    // A positive count is data, zero is the end of the entry and a negative count is an error.
    // Only the last of these spoils the result, and both of the last two end the loop.
    const zip_int64_t got = zip.zip_fread(file, buffer, sizeof buffer);
    if (got < 0) ok = false;
    if (got <= 0) break;
    // A sink can stop the reading by returning false. The entry then counts as not read whole,
    // which callers use for failed writes and for size limits.
    if (!sink(buffer, std::size_t(got))) {
      ok = false;
      break;
    }
  }
  zip.zip_fclose(file);
  return ok;
}

// Writes the high half of each byte first, in lower case: the byte 0xAF becomes "af".
// CheckManifest compares this text exactly, so the digests in the manifest must be in lower case
// too.
std::string Hex(const unsigned char* bytes, std::size_t size) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// The version of a file as one comparable number (0 without a note).
std::uint64_t VersionNumber(const std::string& file) {
  std::uint16_t n[4] = {0, 0, 0, 0};
  GetFileVersion(file, n[0], n[1], n[2], n[3]);
  return (std::uint64_t(n[0]) << 48) | (std::uint64_t(n[1]) << 32) | (std::uint64_t(n[2]) << 16) |
         n[3];
}

// The configuration values of an installation folder: its own INI store
// when it has one, else the machine's when that names this folder.
std::string FolderConfigValue(const std::string& folder, const std::string& name) {
  // The folder must already end with a slash, since the name is simply appended.
  const std::string ini = folder + "bin/Lumidesk.ini";
  // An existing INI store decides alone: the registry is not asked, even when the value is absent
  // from the file.
  if (FileExists(ini)) return IniFile(ini).ReadString("General", name);
  Registry machine(RegistryHive::LocalMachine);
  if (!machine.OpenKeyReadOnly("\\Software\\Corvalen\\Lumidesk")) return {};
  // The machine's key describes a single installation. Without this comparison its model folder or
  // version would be taken for those of an unrelated folder.
  if (!SameText(Slashed(machine.ReadString("Path").value_or("")), folder)) return {};
  return machine.ReadString(name).value_or("");
}

// True when a file can be made in the folder (tried, since permissions do
// not tell for the superuser or a read-only file system).
bool CanWriteIn(const std::string& folder) {
  // `mkstemp` replaces the six X characters in place, hence the writable string, and creates a
  // file under a name not yet in use, so no existing file is touched.
  std::string probe = folder + ".lumidesk-probe-XXXXXX";
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

}  // namespace

// Looks first for a package named after the installer, cut at the first dot: "setup.run" and
// "setup.bin.run" both lead to "setup.pak". Failing that, a package of another name is accepted if
// it is the only one in the folder.
std::string FindInstallPackage(const std::string& installerFile) {
  const fs::path installer(installerFile);
  // A bare file name has no parent path, so the current directory stands in for it.
  const fs::path folder = installer.parent_path().empty() ? "." : installer.parent_path();
  const std::string name = installer.filename().string();
  const fs::path own = folder / (name.substr(0, name.find('.')) + ".pak");
  if (fs::is_regular_file(own)) return own.string();
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (entry.is_regular_file() && MatchesMask(entry.path().filename().string(), "*.pak"))
      found.push_back(entry.path().string());
  // With several packages there is no telling which one is meant, so this is an error just like
  // finding none. A folder that cannot be listed also ends here, because the iterator then yields
  // nothing.
  if (found.size() != 1) RaiseError(Msg::InvalidCdRom, "#1");
  return found[0];
}

// Returns a fixed text naming the first rule the path breaks, or null when it breaks none. Item
// paths are later appended to destination folders, so a path that climbs or starts elsewhere would
// be written outside them.
const char* UnsafeItemReason(const std::string& item) {
  // Must stay the first test: `front()` on an empty string is undefined.
  if (item.empty()) return "empty";
  if (item.front() == '/') return "absolute";
  if (item.find('\\') != std::string::npos) return "backslash";
  if (item.size() >= 2 && item[1] == ':') return "drive";
  std::stringstream parts(item);
  std::string part;
  // Each part between slashes is looked at, so "a/../b", "./a" and "a//b" are refused, while
  // "a..b/c" passes because the dots are only a piece of a name.
  while (std::getline(parts, part, '/'))
    if (part == ".." || part == "." || (part.empty() && !parts.eof())) return "relative part";
  return nullptr;
}

TInstallator::TInstallator(const std::string& packageFile) : packageFile_(packageFile) {
  // The path is made absolute first, as the parent of a bare "x.pak" would be empty.
  packageFolder_ = Slashed(fs::absolute(packageFile).parent_path().string());
  tempFolder_ = Slashed(MakeTempDir());
  try {
    // The destructor does not run for an object whose constructor throws, so the open archive and
    // the temporary folder have to be released here before the error goes on.
    AnalysePackage();
  } catch (...) {
    Release();
    throw;
  }
}

TInstallator::~TInstallator() { Release(); }

// Can be called more than once: the handle and the folder name are cleared after use.
// `zip_discard` closes the archive without writing anything back, and the removal reports through
// an error code so that the destructor does not throw because of it.
void TInstallator::Release() {
  if (archive_) Zip().zip_discard(Archive(archive_));
  archive_ = nullptr;
  std::error_code error;
  if (!tempFolder_.empty()) fs::remove_all(tempFolder_, error);
  tempFolder_.clear();
}

// The component is the leading part by which items are chosen. "Base/bin/x" gives "Base"; for
// "LANG_en/Base/x" the search starts at position 8, behind "LANG_en/", and gives "LANG_en/Base". A
// path without a slash to end the component gives an empty string.
std::string TInstallator::ItemComponent(const std::string& item) {
  const std::size_t from = StartsWithText(item, "LANG_") ? 8 : 0;
  const std::size_t slash = item.size() > from ? item.find('/', from) : std::string::npos;
  return slash == std::string::npos ? std::string() : item.substr(0, slash);
}

// Fills the item list, the component sizes and the languages from the archive's directory, then
// has the manifest checked against that list. An error at any entry rejects the whole package.
void TInstallator::AnalysePackage() {
  const TZipApi& zip = Zip();
  int code = 0;
  zip_t* archive = zip.zip_open(packageFile_.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!archive) RaiseError(Msg::FileCorrupted, packageFile_);
  // Stored at once, so that Release closes the archive if one of the checks below raises an error.
  archive_ = archive;
  const zip_int64_t count = zip.zip_get_num_entries(archive, 0);
  std::set<std::string> languages;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    if (zip.zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0 || !stat.name)
      RaiseError(Msg::FileCorrupted, packageFile_);
    const std::string path = stat.name;
    // The manifest and the folder entries do not become items, so they must not be listed in the
    // manifest either: CheckManifest compares the number of lines with the number of items.
    if (path == kManifestItem || (!path.empty() && path.back() == '/')) continue;
    const std::string component = ItemComponent(path);
    // Something must follow the component and its slash, because ItemDestination cuts the path
    // there and uses the remainder as the file's place.
    if (UnsafeItemReason(path) || component.empty() || component.size() + 1 >= path.size())
      RaiseError(Msg::FileCorrupted, packageFile_);
    items_.push_back({path, stat.size, i});
    // The key is in upper case, so "Base" and "BASE" add up to one component. Every lookup in this
    // map has to fold its key the same way.
    componentSizes_[Upper(component)] += stat.size;
    if (!StartsWithText(path, "LANG_")) {
      // One item outside the language folders is enough to clear the flag, and so is a program
      // inside one. While the flag is set, InstallFiles unpacks every item without looking at the
      // chosen folders.
      languageOnly_ = false;
    } else {
      // The two letters behind "LANG_" are the language: "LANG_FR/Base/x" gives "fr". The set
      // drops repeats and keeps the codes sorted.
      std::string code2 = path.substr(5, 2);
      for (char& c : code2) c = char(std::tolower(static_cast<unsigned char>(c)));
      languages.insert(code2);
      if (SameText(fs::path(path).extension().string(), ".exe")) languageOnly_ = false;
    }
  }
  // Has to follow the loop, since it compares the manifest with the finished item list.
  CheckManifest(archive);
  languages_.assign(languages.begin(), languages.end());
  if (languages_.empty()) RaiseError(Msg::InvalidCdRom, "");
  const char* lang = std::getenv("LANG");
  // Only the first two letters of the variable count: "de_DE.UTF-8" asks for "de". An unset
  // variable asks for nothing and leaves the choice to the fallbacks.
  installerLanguage_ = ChooseLanguage(languages_, lang ? std::string(lang).substr(0, 2) : "", "");
}

// Every item must be listed with its SHA-256 and every listed name must be
// an item, before anything is unpacked.
void TInstallator::CheckManifest(void* archive) {
  const TZipApi& zip = Zip();
  std::string text;
  bool found = false;
  const zip_int64_t count = zip.zip_get_num_entries(Archive(archive), 0);
  for (zip_int64_t i = 0; i < count && !found; ++i) {
    const char* name = zip.zip_get_name(Archive(archive), zip_uint64_t(i), 0);
    if (name && std::string(name) == kManifestItem) {
      found = ReadEntry(Archive(archive), i, [&](const char* data, std::size_t size) {
        text.append(data, size);
        // Stops the reading once the text reaches 64 MiB (64 shifted left by 20 bits is 67108864
        // bytes), so an oversized manifest cannot fill the memory.
        return text.size() < (64u << 20);
      });
    }
  }
  if (!found || sodium_init() < 0) RaiseError(Msg::FileCorrupted, packageFile_);
  std::map<std::string, std::string> listed;
  std::stringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // Accepts manifests with Windows line ends; otherwise the carriage return would become part of
    // the file name and no item would match it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // A line is 64 digest characters, two spaces and a name of at least one character, hence the
    // minimum of 67 and the name starting at position 66. `emplace` refuses a name listed twice.
    if (line.size() < 67 || line.substr(64, 2) != "  " ||
        !listed.emplace(line.substr(66), line.substr(0, 64)).second)
      RaiseError(Msg::FileCorrupted, packageFile_);
  }
  // The loop below asks only whether each item is listed. With three listed names and two items it
  // would notice nothing; the differing counts do.
  if (listed.size() != items_.size()) RaiseError(Msg::FileCorrupted, packageFile_);
  for (const TItem& item : items_) {
    const auto wanted = listed.find(item.Path);
    if (wanted == listed.end()) RaiseError(Msg::FileCorrupted, packageFile_);
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    // The hash is fed piece by piece from the unpacked data, so memory use does not grow with the
    // size of the item.
    const bool read = ReadEntry(Archive(archive), item.Index, [&](const char* data, std::size_t n) {
      crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(data), n);
      return true;
    });
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    if (!read || Hex(digest, sizeof digest) != wanted->second)
      RaiseError(Msg::FileCorrupted, packageFile_);
  }
}

bool TInstallator::HasComponent(const std::string& folder) const {
  return componentSizes_.count(Upper(folder)) != 0;
}

// The order is the user's language, English, the current one, then the package's first. With "de"
// and "fr" in the package, a user of "it" and a current "fr", the result is "fr". Codes are
// compared exactly, so they are expected in lower case.
std::string TInstallator::ChooseLanguage(const std::vector<std::string>& packageLanguages,
                                         const std::string& userLanguage,
                                         const std::string& current) {
  const auto has = [&](const std::string& code) {
    return std::find(packageLanguages.begin(), packageLanguages.end(), code) !=
           packageLanguages.end();
  };
  if (has(userLanguage)) return userLanguage;
  if (has("en")) return "en";
  if (!current.empty() && has(current)) return current;
  return packageLanguages.empty() ? std::string() : packageLanguages.front();
}

void TInstallator::SetInstallerLanguage(const std::string& code) {
  installerLanguage_ = code;
  // Returns false when the package has no such item, which lets the caller try the next place, but
  // raises an error when the item is there and cannot be unpacked.
  const auto bind = [&](const std::string& library, const std::string& libraryCode) {
    const auto found = std::find_if(items_.begin(), items_.end(),
                                    [&](const TItem& i) { return SameText(i.Path, library); });
    if (found == items_.end()) return false;
    // The file keeps the "lang/<code>/" layout below the temporary folder, and that folder is
    // passed as the root together with the code when the library is bound.
    const std::string file = tempFolder_ + "lang/" + libraryCode + "/qylang.so";
    if (!ExtractItem(*found, file)) RaiseError(Msg::CantLoad, file);
    BindLanguageLibrary(tempFolder_, libraryCode);
    return true;
  };
  const std::string library = "lang/" + code + "/qylang.so";
  if (bind("Base/" + library, code) || bind("LANG_" + code + "/Base/" + library, code)) return;
  // Without texts of its own language the installer speaks the package's
  // first one rather than none.
  if (LanguageLibraryBound()) return;
  for (const TItem& item : items_) {
    const std::string path = item.Path;
    // The length 22 is 10 for "Base/lang/", 2 for the code and 10 for "/qylang.so". It guarantees
    // that the code is the two characters at position 10.
    if (StartsWithText(path, "Base/lang/") && path.size() == 22 &&
        SameText(path.substr(12), "/qylang.so") && bind(path, path.substr(10, 2)))
      return;
  }
}

// The item's folders are dropped, so two items with the same file name would share one temporary
// file. An empty result means the item is missing or could not be unpacked. The file lasts until
// Release removes the folder.
std::string TInstallator::ExtractToTemp(const std::string& item) {
  for (const TItem& candidate : items_) {
    if (!SameText(candidate.Path, item)) continue;
    const std::string file = tempFolder_ + fs::path(candidate.Path).filename().string();
    return ExtractItem(candidate, file) ? file : std::string();
  }
  return {};
}

namespace {

// The folder of the uninstall entry an earlier installation of one of the
// programs left, or empty.
std::string EarlierInstallationFolder() {
  // The order of the names is the priority: the first entry that records a path wins, and an entry
  // without one is passed over.
  for (const char* program : {"Quillory", "Tidewell", "Pagemender"}) {
    const std::string entry = UninstallManifest(std::string("Corvalen_") + program);
    if (!FileExists(entry)) continue;
    const std::string path = Slashed(IniFile(entry).ReadString("Uninstall", "Path"));
    if (!path.empty()) return path;
  }
  return {};
}

}  // namespace

// Proposes the folder in the machine's registry, then that of an earlier uninstall entry, then a
// default below the program files folder.
void TInstallator::ProposeInstallFolder() {
  Registry machine(RegistryHive::LocalMachine);
  std::string path;
  if (machine.OpenKeyReadOnly("\\Software\\Corvalen\\Lumidesk"))
    path = Slashed(machine.ReadString("Path").value_or(""));
  // Each installation keeps its machine store in its own folder: the
  // installer finds it through the uninstall entry.
  if (path.empty()) path = EarlierInstallationFolder();
  if (!path.empty()) {
    SetInstallFolder(path);
    // A recorded folder that has since been deleted is still proposed, but does not count as a
    // previous installation.
    previousInstallFolder_ = fs::is_directory(path) ? path : std::string();
  } else {
    previousInstallFolder_.clear();
  }
  // The default applies only while no folder is set, so one set before this call is kept.
  if (installFolder_.empty())
    SetInstallFolder(Slashed(GetProgramFilesDir()) + "Corvalen/Lumidesk/");
}

// Changes the target and everything derived from it. Setting the same folder again returns early
// and so keeps the current backup folder.
void TInstallator::SetInstallFolder(const std::string& folder) {
  const std::string path = Slashed(folder);
  if (path == installFolder_) return;
  installFolder_ = path;
  // The machine's store is the one the installed programs read: the
  // "settings" folder beside their "bin" (the installer's own is elsewhere).
  special::SetSuiteSettingsDir(path.empty() ? std::string() : path + "settings");
  // These values belong to the former folder. Without the reset its model and favourite folders
  // would stay, because the defaults at the end fill in only what is empty.
  modelFolder_.clear();
  favoriteFolder_.clear();
  existingVersion_.clear();
  backupFolder_.clear();
  if (!path.empty() && fs::is_directory(path)) {
    const std::string ini = path + "bin/Lumidesk.ini";
    // Only an existing folder is tested. "bin" is tried on its own when it holds the INI store,
    // since its permissions can differ from those of the folder above.
    if (!CanWriteIn(path) || (FileExists(ini) && !CanWriteIn(path + "bin/")))
      RaiseError(Msg::CantWriteRegistry, path);
    modelFolder_ = Slashed(FolderConfigValue(path, "ModelPath"));
    favoriteFolder_ = Slashed(FolderConfigValue(path, "FavoritePath"));
    existingVersion_ = FolderConfigValue(path, "Version");
  }
  // An earlier installation may have put its models elsewhere; the default is used only when the
  // configuration names no folder.
  if (modelFolder_.empty() && !path.empty()) modelFolder_ = path + "Models/";
  if (favoriteFolder_.empty() && !path.empty()) favoriteFolder_ = path + "Favorites/";
}

std::string TInstallator::SystemFolder() const {
  return installFolder_.empty() ? std::string() : installFolder_ + "lib/";
}

std::string TInstallator::CommonFolder() const { return GetCorvalenCommonFilesDir(); }

// Expects a path that passed AnalysePackage. "Base/Models/a/b" goes to the model folder as "a/b",
// and "Base/bin/x" to "bin/x" in the installation folder.
std::string TInstallator::ItemDestination(const std::string& item) const {
  if (installFolder_.empty()) return {};
  const std::string component = ItemComponent(item);
  std::string path = item.substr(component.size() + 1);
  // The language becomes a folder: "LANG_en/Base/Help/a.htm" turns into "Lang/en/Help/a.htm". As
  // the first part is then "Lang", the special folder names below do not apply to language items.
  if (StartsWithText(item, "LANG_")) path = "Lang/" + item.substr(5, 2) + "/" + path;
  const std::size_t slash = path.find('/');
  const std::string first = slash == std::string::npos ? std::string() : path.substr(0, slash);
  const std::string rest = slash == std::string::npos ? path : path.substr(slash + 1);
  if (SameText(first, "System")) return SystemFolder() + rest;
  if (SameText(first, "Models")) return modelFolder_ + rest;
  if (SameText(first, "Favorites")) return favoriteFolder_ + rest;
  if (SameText(first, "Common")) return CommonFolder() + rest;
  return installFolder_ + path;
}

// The time stamp is taken at the first call and kept, so that everything moved away during one run
// lands in the same folder. SetInstallFolder clears it, as the path lies within the installation
// folder.
std::string TInstallator::BackupFolder() {
  if (backupFolder_.empty()) {
    const std::time_t now = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H%M%S", std::localtime(&now));
    backupFolder_ = installFolder_ + "Backup/" + stamp + "/";
  }
  return backupFolder_;
}

// A chosen folder the package does not contain adds nothing. With no folder chosen the total is
// zero, which InstallItem has to allow for when it divides.
std::uint64_t TInstallator::ComputeTotalSize() {
  totalSize_ = 0;
  for (const std::string& folder : ChosenFolders) {
    const auto size = componentSizes_.find(Upper(folder));
    if (size != componentSizes_.end()) totalSize_ += size->second;
  }
  return totalSize_;
}

// Uses the same condition as InstallFiles, so the list matches what an uninterrupted run would
// unpack.
std::vector<std::pair<std::string, std::uint64_t>> TInstallator::ChosenItemDestinations() const {
  std::vector<std::pair<std::string, std::uint64_t>> destinations;
  for (const TItem& item : items_)
    if (languageOnly_ || Chosen(ItemComponent(item.Path)))
      destinations.emplace_back(ItemDestination(item.Path), item.Size);
  return destinations;
}

void TInstallator::InstallFiles() {
  // The clean-up must come before the unpacking: it deletes by name and mask, and would otherwise
  // take new files of the same names with it.
  CleanUpOldFiles();
  if (!ChosenFolders.empty()) {
    MakeDir(installFolder_);
    MakeDir(modelFolder_);
    ComputeTotalSize();
    doneSize_ = 0;
  }
  for (const TItem& item : items_) {
    // Asked before each item, so an item already begun is completed. Items installed up to then
    // stay in place.
    if (Terminating && Terminating()) return;
    if (languageOnly_ || Chosen(ItemComponent(item.Path))) InstallItem(item);
  }
}

// Returns the first file found in use below the installation folder, or an empty string. Processes
// whose links and maps cannot be read are passed over without an error.
std::string TInstallator::FileInUse() const {
  if (installFolder_.empty()) return {};
  std::error_code error;
  for (const auto& process : fs::directory_iterator("/proc", error)) {
    const std::string pid = process.path().filename().string();
    if (pid.empty() || !std::all_of(pid.begin(), pid.end(), ::isdigit)) continue;
    // The program itself, then every file it has mapped.
    std::error_code gone;
    const std::string exe = fs::read_symlink(process.path() / "exe", gone).string();
    // The installation folder ends with a slash, so a program in "/opt/app2/" is not taken for one
    // in "/opt/app/".
    if (!gone && exe.rfind(installFolder_, 0) == 0) return exe;
    std::ifstream maps(process.path() / "maps");
    for (std::string line; std::getline(maps, line);) {
      const std::size_t at = line.find(installFolder_);
      // The path in a maps line follows a space. Requiring it keeps "/data/opt/app/x" from
      // matching the folder "/opt/app/".
      if (at != std::string::npos && at > 0 && line[at - 1] == ' ') return line.substr(at);
    }
  }
  return {};
}

// Moves a file or a whole folder, leaving its old place free. A failure to create the parent
// folder is not checked by itself, because the rename then fails and reports it.
void TInstallator::BackUp(const std::string& file, const std::string& relative) {
  const fs::path target = BackupFolder() + relative;
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  fs::rename(file, target, error);
  if (error) RaiseError(Msg::FileLocked, file);
}

void TInstallator::CleanUpOldFiles() {
  const bool quillory = std::any_of(ChosenFolders.begin(), ChosenFolders.end(),
                                    [](const std::string& f) { return SameText(f, "QY"); });
  std::error_code error;
  if (quillory) {
    // What users put in these folders survives in the run's backup.
    for (const char* folder : {"Api", "Api40", "Demo", "UserSite", "WebSite"})
      if (fs::exists(installFolder_ + folder)) BackUp(installFolder_ + folder, folder);
    // With the error code a missing folder simply yields no entries instead of throwing.
    for (const auto& entry : fs::directory_iterator(SystemFolder(), error))
      if (MatchesMask(entry.path().filename().string(), "Quillcore40*.*"))
        DelFile(entry.path().string());
  }
  for (const char* file : {"bin/Administrator", "bin/Autorun", "bin/InstallStation", "bin/Pagemend",
                           "bin/QyUninstall.dat", "bin/Scheduler", "bin/Show"})
    if (FileExists(installFolder_ + file)) DelFile(installFolder_ + file);
  for (const char* code : {"fr", "en"}) {
    const std::string lang = installFolder_ + "Lang/" + code + "/";
    for (const auto& entry : fs::directory_iterator(lang, error)) {
      const std::string name = entry.path().filename().string();
      for (const char* mask :
           {"Index.htm", "Template.htm", "TemplateImage.jpg", "*.hlp", "*.cnt", "*.gid"})
        if (entry.is_regular_file() && MatchesMask(name, mask)) DelFile(entry.path().string());
    }
  }
}

// Writes to a ".part" file beside the destination and renames it at the end, so an entry that
// breaks off halfway leaves an existing destination as it was.
bool TInstallator::ExtractItem(const TItem& item, const std::string& destination) {
  std::error_code error;
  fs::create_directories(fs::path(destination).parent_path(), error);
  const std::string part = destination + ".part";
  bool ok;
  {
    // The inner block closes the stream before the permissions are set and the file is renamed.
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    ok = out && ReadEntry(Archive(archive_), item.Index, [&](const char* data, std::size_t size) {
           return bool(out.write(data, std::streamsize(size)));
         });
    // Buffered data may fail only when it is written out, on a full disk for instance, so the
    // flush belongs to the test.
    ok = ok && bool(out.flush());
  }
  // The file keeps the permissions the package gives it (programs stay
  // executable), never more than the owner's write.
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  // The Unix mode sits in the upper 16 bits of the attributes. 0775 becomes 0755 and 0444 becomes
  // 0644: the mask drops write access for others, and 0600 keeps the file readable and writable
  // for its owner.
  if (ok &&
      Zip().zip_file_get_external_attributes(Archive(archive_), zip_uint64_t(item.Index), 0,
                                             &system, &attributes) == 0 &&
      system == ZIP_OPSYS_UNIX && (attributes >> 16) != 0)
    fs::permissions(part, fs::perms(((attributes >> 16) & 0755) | 0600), error);
  if (ok) fs::rename(part, destination, error);
  if (!ok || error) fs::remove(part, error);
  return ok && !fs::exists(part);
}

bool TInstallator::SameContent(const TItem& item, const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  // Comparing the sizes first avoids unpacking the entry when the files must differ.
  if (!in || fs::file_size(file) != item.Size) return false;
  bool same = true;
  std::vector<char> buffer;
  ReadEntry(Archive(archive_), item.Index, [&](const char* data, std::size_t size) {
    buffer.resize(size);
    same = same && in.read(buffer.data(), std::streamsize(size)) &&
           std::equal(buffer.begin(), buffer.end(), data);
    // Returning false at the first difference ends the reading early.
    return same;
  });
  return same;
}

// Unpacks the new file under its own name in the installation folder first, because its version
// can only be read from a file on disk. The user is asked before a newer file is overwritten.
void TInstallator::ReplaceSharedFile(const TItem& item, const std::string& destination) {
  const std::string copy = installFolder_ + fs::path(destination).filename().string();
  if (!ExtractItem(item, copy)) RaiseError(Msg::InstallUnexpectedError, destination);
  // A file without a version counts as 0, so any versioned file present is newer than an
  // unversioned one from the package.
  const std::uint64_t present = VersionNumber(destination), fresh = VersionNumber(copy);
  bool replace = true;
  if (present > fresh ||
      (present == fresh && fs::last_write_time(copy) < fs::last_write_time(destination))) {
    MsgMultiReset();
    MsgMultiAdd(LangStr(Msg::InstallFileText) + " \"" + destination + "\" " +
                LangStr(Msg::InstallNewerFileText) + " (" + GetFileBusinessVersion(destination) +
                ").");
    MsgMultiAdd(LangStr(Msg::InstallReplaceFileText));
    replace = MsgMultiConfirmation();
  }
  if (replace) CopyFile(copy, destination);
  // The working copy goes whatever the answer was; after a refusal the present file stays
  // unchanged.
  DelFile(copy);
}

void TInstallator::InstallItem(const TItem& item) {
  const std::string destination = ItemDestination(item.Path);
  // The figure is the share finished before this item, rounded by the added half: 125 of 1000
  // bytes is 12.5 and shows as 13. A total of zero shows 0 and avoids the division.
  if (OnFileProgress)
    OnFileProgress(destination, totalSize_ ? int(doneSize_ * 100.0 / totalSize_ + 0.5) : 0, 0);
  const std::string folder = Slashed(fs::path(destination).parent_path().string());
  bool ok = true;
  // Only files directly in these two folders are treated as shared; one in a subfolder, or one not
  // yet present, is unpacked like any other.
  if ((folder == SystemFolder() || folder == CommonFolder()) && FileExists(destination)) {
    ReplaceSharedFile(item, destination);
  } else {
    // The backup keeps the place below the root: "a/b" in the model folder is saved as
    // "Models/a/b". An unchanged file is not saved, since the package brings the same content.
    for (const auto& [root, name] :
         {std::pair{modelFolder_, "Models/"}, std::pair{favoriteFolder_, "Favorites/"}}) {
      // A model or favourite the user changed is kept in the backup first.
      if (StartsWithText(destination, root) && FileExists(destination) &&
          !SameContent(item, destination))
        BackUp(destination, name + destination.substr(root.size()));
    }
    ok = ExtractItem(item, destination);
    // This file is unpacked like the others but does not stay on the disk.
    if (ok && SameText(fs::path(destination).filename().string(), "Licence.htm"))
      DelFile(destination);
  }
  // Called before the result is tested, so a failed item is passed on as well.
  Written(destination);
  doneSize_ += item.Size;
  if (ok) return;
  // The target folder may not exist, so the search climbs to the nearest folder that does, in
  // order to ask for the free space there.
  std::string existing = folder;
  while (!existing.empty() && !fs::exists(existing)) existing = fs::path(existing).parent_path();
  // A negative figure gives no basis for blaming the disk, so the general error is raised instead.
  if (DiskFreeBytes(existing) >= 0 && DiskFreeBytes(existing) < double(item.Size))
    RaiseError(Msg::DiskFull, existing);
  RaiseError(Msg::InstallUnexpectedError, destination);
}

}  // namespace qy::install
