/*
 * Works out where the program's folders and files are and what the user prefers. Everything starts
 * from the suite folder, which SetPath keeps in the process state and the folder getters search on
 * demand. LoadPathParams turns MainParams into the shared folders, and LoadUserPrefs fills
 * UserPrefs, which ApplyUserPrefs decodes into fields. The path must therefore be set first, then
 * the parameters, then the preferences, because the default report folder is checked against the
 * favourites folders. The file name methods turn stored names into real paths and back, using all
 * of these folders.
 */
#include "env/environment.h"

#include <algorithm>
#include <filesystem>

#include "lib/config.h"
#include "lib/conversions.h"
#include "lib/file_script.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/progress.h"
#include "lib/worklog.h"
#include "platform/app_info.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/utf8.h"

namespace fs = std::filesystem;

namespace qy {

namespace {

// Stored names may come from Windows: backslashes become "/".
std::string FromWindowsPath(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// The existing file for `path`, its name matched ignoring case; empty when none.
std::string ExistingFile(const std::string& path) {
  const std::string found = paths::ResolveNoCase(path);
  return FileExists(found) ? found : std::string();
}

// The files of `folder` with extension `ext` (ignoring case), as paths
// relative to `folder`.
void ListFiles(const std::string& folder, const std::string& ext, bool recursive,
               TStringList& list) {
  GetFileNames(folder, "*" + ext, WithEndSlash(folder), list, recursive);
}

// The version text of a report file's version line; empty when unreadable.
std::string ExtractReportVersion(const std::string& file) {
  // Only ECorvalenError counts as unreadable; other exceptions reach the caller. The empty result
  // makes GetModelNames skip the file when a version is asked for.
  try {
    TFileScript script(file, smRead);
    script.Open();
    return script.Version;
  } catch (const ECorvalenError&) {
    return {};
  }
}

// Names that differ only in case compare equal, and std::sort promises no order between them.
// GetModelNames has already dropped such doubles.
void SortNoCase(TStringList& list) {
  std::sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
    return AsciiUpperCase(a) < AsciiUpperCase(b);
  });
}

bool Contains(const TStringList& list, const std::string& text) {
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& s) { return SameTextAscii(s, text); });
}

// The configuration names and defaults of the colours, by TConfigColor.
const std::array<TNamedColor, 7> kConfigColors = {{
    {"NormalLinkColor", RGB(0, 0, 255)},
    {"RunningLinkColor", RGB(255, 0, 0)},
    {"VisitedLinkColor", RGB(128, 0, 128)},
    {"PopupBubblesColor", kDefaultBubbleColor},
    {"HypercubeDataColor", RGB(225, 225, 225)},
    {"HypercubeAxesColor", RGB(170, 170, 255)},
    {"HypercubeBackgroundColor", RGB(255, 240, 192)},
}};

// Closes the configuration when a reading or writing ends, also by an error.
struct ConfigCloser {
  ~ConfigCloser() { CloseConfig(); }
};

}  // namespace

TEnvironment::TEnvironment() {
  // Gives usable colours before LoadUserPrefs runs. Both arrays share one index, so an entry added
  // or moved in the table moves here too.
  for (std::size_t i = 0; i < kConfigColors.size(); ++i) ConfigColors[i] = kConfigColors[i].color;
}

std::string TEnvironment::ValueOf(const TStringList& list, const std::string& name) {
  // The qualified name reaches the free function; without it the call would find this member and
  // recurse without end.
  return qy::ValueOf(list, name);
}

void TEnvironment::SetPath(const std::string& folder) {
  // The path is kept with its final slash, because UserLanguageLibName and SubFolder append names
  // to it directly.
  ProcessSetup().qyLumideskPath = WithEndSlash(FromWindowsPath(folder));
}

// A sub-folder of the suite folder; an existing one is found ignoring case.
std::string TEnvironment::SubFolder(const std::string& name) const {
  // The folder is looked up at each call and nothing is kept, so a changed path takes effect at
  // once. When no folder matches, the name is appended as given, which lets LoadPathParams create
  // it.
  const std::string found = paths::FindInFolderNoCase(Process().qyLumideskPath, name);
  return WithEndSlash(found.empty() ? Process().qyLumideskPath + name : found);
}

std::string TEnvironment::BinPath() const { return SubFolder("bin"); }
std::string TEnvironment::LocalDictionaryPath() const { return SubFolder("Dic"); }
std::string TEnvironment::LocalFavoritePath() const { return SubFolder("Favorites"); }
std::string TEnvironment::LocalModelPath() const { return SubFolder("Models"); }
std::string TEnvironment::TempPath() const { return SubFolder("Temp"); }
std::string TEnvironment::BriskPrinterPath() const { return SubFolder("BriskPrinter"); }
bool TEnvironment::BriskPrinterInstalled() const { return DirExists(BriskPrinterPath()); }

std::string TEnvironment::LangPath() const {
  const std::string lang = SubFolder("lang");
  const std::string found = paths::FindInFolderNoCase(lang, GetUserLanguage());
  return WithEndSlash(found.empty() ? lang + GetUserLanguage() : found);
}

std::string TEnvironment::ExeFolder() const {
  return WithEndSlash(paths::FolderOf(ProgramFileName()));
}

std::string TEnvironment::UserLanguageLibName() const {
  // Unlike LangPath, this spells the path out without matching case and without looking whether
  // anything is there.
  return Process().qyLumideskPath + "lang/" + GetUserLanguage() + "/qylang.so";
}

void TEnvironment::LoadPathParams() {
  // A parameter that is missing or empty gives an empty path, so empty() tells the rest of the
  // class that no shared folder is configured.
  auto physical = [&](const std::string& name) {
    const std::string value = ValueOf(MainParams, name);
    return value.empty() ? std::string()
                         : WithEndSlash(FromWindowsPath(PhysicalLocation(value, "")));
  };
  ServerPath = physical("ServerPath");
  if (ServerPath.empty()) ServerPath = Process().qyLumideskPath;

  if (!DirExists(LocalModelPath())) MakeDir(LocalModelPath());
  SharedModelPath = physical("SharedModelPath");
  LogInfo("Shared Model Path = " + SharedModelPath);

  if (!DirExists(LocalDictionaryPath())) MakeDir(LocalDictionaryPath());
  SharedDictionaryPath = physical("SharedDictionaryPath");
  // A shared dictionary folder that is named must exist, and a missing one stops the loading here,
  // before the favourites are handled. The local folder is simply created.
  if (!SharedDictionaryPath.empty() && !DirExists(SharedDictionaryPath))
    RaiseAndLogError(Msg::DirectoryNotFound, SharedDictionaryPath);
  LogInfo("Shared Dictionary Path = " + SharedDictionaryPath);

  const std::string favorites = LocalFavoritePath();
  // The local sub-folders are made only when Favorites itself is missing, while the shared folder
  // below gets whichever of the two it lacks.
  if (!DirExists(favorites)) {
    MakeDir(favorites + "Live");
    MakeDir(favorites + "Archives");
  }
  SharedFavoritePath = physical("SharedFavoritePath");
  if (!SharedFavoritePath.empty()) {
    if (!DirExists(SharedFavoritePath))
      RaiseAndLogError(Msg::DirectoryNotFound, SharedFavoritePath);
    for (const char* sub : {"Live", "Archives"})
      if (!DirExists(SharedFavoritePath + sub)) MakeDir(SharedFavoritePath + sub);
  }
  LogInfo("Shared Favorite Path = " + SharedFavoritePath);
}

// Only the last part of the name counts; a folder in it is dropped. The user's language is tried
// first, then English, then French, and the first existing file wins. With the language "de", a
// file present only in lang/en/ is taken from there. A name found in none of them raises an error.
std::string TEnvironment::LangFileName(const std::string& fileName) const {
  const std::string name = paths::NameOf(FromWindowsPath(fileName));
  for (const std::string& folder :
       {LangPath(), SubFolder("lang") + "en/", SubFolder("lang") + "fr/"})
    if (const std::string found = ExistingFile(folder + name); !found.empty()) return found;
  RaiseError(Msg::FileNotFound, name);
}

// A local folder hides a shared one of the same name. When neither exists the local path comes
// back, so the result need not exist.
std::string TEnvironment::FavoriteLiveFolderPath(const std::string& name) const {
  const std::string local = LocalFavoritePath() + "Live/" + name + "/";
  if (DirExists(local)) return local;
  if (!SharedFavoritePath.empty()) {
    const std::string shared = SharedFavoritePath + "Live/" + name + "/";
    if (DirExists(shared)) return shared;
  }
  return local;
}

std::string TEnvironment::ModelFileName(const std::string& modelName) const {
  // The extension is replaced rather than added, so "Classic" and "Classic.qnd" name the same
  // model.
  const std::string name = paths::WithoutExtension(FromWindowsPath(modelName)) + ".qnd";
  return LocalOrSharedFileName(name, LocalModelPath(), SharedModelPath);
}

void TEnvironment::GetModelNames(TStringList& list, const std::string& version, bool includeShared,
                                 bool withExtension) const {
  // The names are gathered in a local list and handed over at the end, so an error on the way
  // leaves the caller's list as it was.
  TStringList names;
  auto listFolder = [&](const std::string& folder) {
    TStringList files;
    ListFiles(folder, ".qnd", false, files);
    for (const auto& file : files) {
      // Only the first character of the version counts: "4" accepts a file of version "4.2". An
      // empty version accepts every file without opening it. The test comes before the check for
      // doubles, so a local model of another version does not hide a shared one of the same name.
      if (!version.empty() &&
          ExtractReportVersion(folder + file).substr(0, 1) != version.substr(0, 1))
        continue;
      const std::string entry = withExtension ? file : paths::WithoutExtension(file);
      if (!Contains(names, entry)) names.push_back(entry);
    }
  };
  listFolder(LocalModelPath());
  if (includeShared && !SharedModelPath.empty()) listFolder(SharedModelPath);
  SortNoCase(names);
  list = std::move(names);
}

std::string TEnvironment::DefaultModelName() const {
  TStringList names;
  GetModelNames(names, "4", true, false);
  if (names.empty()) RaiseError(Msg::NoVisualModelInstalled);
  // The preference may hold a whole Windows path: "C:\Models\Blue.qnd" is reduced to "Blue". The
  // search below tries it first, then "Classic", and otherwise the first name in sorted order is
  // taken.
  const std::string preferred =
      paths::WithoutExtension(paths::NameOf(FromWindowsPath(ValueOf(UserPrefs, "DefaultModel"))));
  for (const std::string& wanted : {preferred, std::string("Classic")})
    for (const auto& name : names)
      if (!wanted.empty() && SameTextAscii(name, wanted)) return name;
  return names.front();
}

void TEnvironment::GetFrameworkNames(TStringList& list) const {
  list.clear();
  TStringList files;
  ListFiles(DefaultReportDir, ".fwk", true, files);
  // Sub-folders are searched too but their names are dropped, so two files of the same name in
  // different folders give two equal entries.
  for (const auto& file : files) list.push_back(paths::WithoutExtension(paths::NameOf(file)));
}

std::string TEnvironment::DefaultReportName() const {
  const std::string folder = WithEndSlash(DefaultReportDir);
  // Counts up until a name is neither on disk nor in NewReportNames. With Report1.qnd on disk and
  // Report2.qnd in the list, the answer is Report3.qnd. The name is not added to the list here, so
  // a second call gives the same one until the caller records it or creates the file.
  for (int n = 1;; ++n) {
    const std::string candidate =
        folder + DefaultReportPrefix + std::to_string(n) + DefaultReportExtension;
    // With an error code exists() does not throw: a folder that cannot be examined counts as not
    // holding the name, and the loop ends.
    std::error_code ec;
    if (!Contains(NewReportNames, candidate) && !fs::exists(candidate, ec)) return candidate;
  }
}

std::string TEnvironment::ExpandPortableFileName(const std::string& fileName,
                                                 const std::string& searchFolders,
                                                 const std::string& defaultExt) const {
  // Names shorter than two characters come back untouched, without the default extension. Longer
  // ones are sorted by form: an alias in brackets, a path below the search folder, a bare name to
  // look for, or a path that only needs its slashes converted.
  if (fileName.size() < 2) return fileName;
  const std::string r = CheckExtension(fileName, defaultExt);
  if (r[0] == '[') {
    const auto close = r.find(']');
    if (close == std::string::npos) RaiseError(Msg::BadFileName, fileName);
    // "[Bin]\tools\a.so" splits into the alias "Bin" and the rest "tools/a.so". The separator
    // after the bracket is removed because the folders already end with a slash. An alias not
    // listed below is an error.
    const std::string alias = r.substr(1, close - 1);
    std::string rest = r.substr(close + 1);
    if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) rest.erase(0, 1);
    rest = FromWindowsPath(rest);
    if (SameTextAscii(alias, "Bin")) return BinPath() + rest;
    if (SameTextAscii(alias, "Lang")) return LangPath() + rest;
    if (SameTextAscii(alias, "Lumidesk")) return GetPath() + rest;
    if (SameTextAscii(alias, "Exe")) return ExeFolder() + rest;
    if (SameTextAscii(alias, "Windows")) return WithEndSlash(WindowsFolder) + rest;
    if (SameTextAscii(alias, "System")) return WithEndSlash(SystemFolder) + rest;
    if (SameTextAscii(alias, "Models"))
      return LocalOrSharedFileName(rest, LocalModelPath(), SharedModelPath);
    if (SameTextAscii(alias, "Favorites"))
      return LocalOrSharedFileName(rest, LocalFavoritePath(), SharedFavoritePath);
    RaiseError(Msg::BadFileName, fileName);
  }
  // "\sub\name": below the search folder.
  if (r[0] == '\\' && r[1] != '\\') {
    // The final slashes go because the name brings its own: "/data/" and "\sub\a.qnd" give
    // "/data/sub/a.qnd". This form takes searchFolders as one folder, without splitting it at ";".
    // A name starting with two backslashes does not come here.
    std::string base = FromWindowsPath(searchFolders);
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + FromWindowsPath(r);
  }
  const std::string converted = FromWindowsPath(r);
  if (converted.find('/') == std::string::npos) {
    TStringList folders;
    SegmentStringToList(searchFolders, ";", folders);
    // The caller's folders come first in the list, so a file there wins over one of the same name
    // in the models, language or program folders.
    for (const std::string& folder : {LocalModelPath(), SharedModelPath, LangPath(), ExeFolder()})
      folders.push_back(folder);
    for (const auto& folder : folders) {
      if (folder.empty()) continue;
      if (const std::string found = ExistingFile(WithEndSlash(FromWindowsPath(folder)) + converted);
          !found.empty())
        return found;
    }
    // A bare name found nowhere is no error here; it comes back with its default extension and
    // still without a folder.
    return r;
  }
  return converted;
}

std::string TEnvironment::ExtractPortableFileName(const std::string& fileName,
                                                  const std::string& base) const {
  if (fileName.size() < 2) return fileName;
  const std::string file = FromWindowsPath(fileName);
  const std::string folder = WithEndSlash(paths::FolderOf(file));
  const std::string name = paths::NameOf(file);
  const std::string baseFolder = WithEndSlash(FromWindowsPath(base));

  // Inside the base: relative to it, in the stored (backslash) form. Outside
  // it the alias form "[folder/]name" comes back: the known folders below.
  if (!baseFolder.empty() && !file.empty() && file[0] == '/') {
    // With the base "/data/", the file "/data/sub/a.qnd" becomes "\sub\a.qnd", while "/data/a.qnd"
    // becomes the bare "a.qnd". ExpandPortableFileName treats the two differently: it joins the
    // first to the search folder and looks for the second in several folders.
    std::string relative = ExtractRelativePath(file, baseFolder, true);
    if (relative[0] != '[') {
      relative = WithoutBeginSlash(relative);
      std::replace(relative.begin(), relative.end(), '/', '\\');
      return relative.find('\\') != std::string::npos ? "\\" + relative : relative;
    }
  }
  // These two aliases need the exact folder; a file in one of its sub-folders goes on to the tests
  // below.
  if (!WindowsFolder.empty() && folder == WithEndSlash(WindowsFolder)) return "[Windows]\\" + name;
  if (!SystemFolder.empty() && folder == WithEndSlash(SystemFolder)) return "[System]\\" + name;

  // The first match wins, so the order matters. The suite folder must stay after its own
  // sub-folders, or a local model would be stored as "[Lumidesk]\Models\a.qnd" and lose the search
  // in the shared folder that "[Models]" brings.
  const std::pair<std::string, const char*> known[] = {
      {LocalFavoritePath(), "[Favorites]"},
      {WithEndSlash(SharedFavoritePath), "[Favorites]"},
      {LocalModelPath(), "[Models]"},
      {WithEndSlash(SharedModelPath), "[Models]"},
      {LangPath(), "[Lang]"},
      {BinPath(), "[Bin]"},
      {GetPath(), "[Lumidesk]"},
      {ExeFolder(), "[Exe]"},
  };
  for (const auto& [knownFolder, alias] : known) {
    if (knownFolder.empty() || !DirContains(knownFolder, folder)) continue;
    // Cutting by length needs the known folder to end with a slash. With "/suite/Models/" known,
    // the folder "/suite/Models/old/" leaves "old/", and the result is "[Models]\old\a.qnd".
    std::string relative = folder.substr(knownFolder.size());
    std::replace(relative.begin(), relative.end(), '/', '\\');
    if (!relative.empty() && relative.back() == '\\') relative.pop_back();
    return std::string(alias) + "\\" + (relative.empty() ? "" : relative + "\\") + name;
  }
  std::error_code ec;
  // Under no known folder the full path is kept. It is tidied as text only, so links are not
  // followed.
  return fs::absolute(file, ec).lexically_normal().string();
}

void TEnvironment::LoadUserPrefs(const std::string& key) {
  UserPrefs.clear();
  // Declared ahead of the readings so that it also closes after an error, such as a "Preview"
  // value that is no number in ApplyUserPrefs. The colours below then keep their former values.
  ConfigCloser closer;
  // Without a configuration store every preference takes its default.
  if (Process().MainConfig) GetConfigValues(crUser, key, UserPrefs, true, false);
  ApplyUserPrefs();
  for (std::size_t i = 0; i < kConfigColors.size(); ++i)
    ConfigColors[i] = Process().MainConfig
                          ? ConfigAsColor(kConfigColors[i].name, false, kConfigColors[i].color)
                          : kConfigColors[i].color;
}

void TEnvironment::SaveLastUserPrefs() {
  if (!Process().MainConfig) return;
  ConfigCloser closer;
  OpenConfig(crUser, ModuleName(), false);
  // The first three values come from the fields, but the six last reports come from UserPrefs, so
  // a new report must have been put there beforehand. Other preferences are not written.
  WriteStringConfig("DefaultDatabase", DefaultDatabase);
  WriteStringConfig("DefaultReportDir", DefaultReportDir);
  WriteStringConfig("DefaultFavoritePath", DefaultFavoritePath);
  for (int i = 0; i <= 5; ++i) {
    const std::string name = "LastReport" + std::to_string(i);
    WriteStringConfig(name, ValueOf(UserPrefs, name));
  }
}

void TEnvironment::SetRepositoryFeedMode(TRepositoryFeedMode mode) {
  // The mode changes even without a configuration store; it then lasts only as long as this
  // object.
  RepositoryFeedMode = mode;
  if (!Process().MainConfig) return;
  ConfigCloser closer;
  OpenConfig(crUser, ModuleName(), false);
  WriteIntegerConfig("RepositoryFeedMode", mode);
}

void TEnvironment::ApplyUserPrefs() {
  auto pref = [&](const char* name) { return ValueOf(UserPrefs, name); };
  auto flag = [&](const char* name) { return QyStrToBool(pref(name), false, true); };

  DefaultDatabase = pref("DefaultDatabase");
  SetDefaultReportDir(FromWindowsPath(pref("DefaultReportDir")));
  // A preferred folder that is not there is replaced by the program's own, again through the
  // setter so that the rule on favourites applies to it too.
  if (!DirExists(DefaultReportDir)) SetDefaultReportDir(ExeFolder());
  DefaultFavoritePath = FromWindowsPath(pref("DefaultFavoritePath"));
  DefaultReportExtension = LocaleLowerCase(pref("DefaultReportExtension"));
  if (DefaultReportExtension.empty()) DefaultReportExtension = ".qnd";
  DefaultReportPrefix = pref("DefaultReportPrefix");
  if (DefaultReportPrefix.empty()) DefaultReportPrefix = "Report";
  else {
    // The first character keeps its case and the rest is lowered: "SALES" gives "Sales". The cut
    // uses the byte length of a whole UTF-8 character, so an accented first letter is not split.
    const std::string first = utf8::Left(DefaultReportPrefix, 1);
    DefaultReportPrefix = first + LocaleLowerCase(DefaultReportPrefix.substr(first.size()));
  }
  const std::string feedMode = pref("RepositoryFeedMode");
  // No preference means 1, and a number out of range moves to the nearest bound, so 7 gives 2 and
  // the cast receives 0 to 2 only.
  RepositoryFeedMode = static_cast<TRepositoryFeedMode>(
      std::clamp(feedMode.empty() ? 1 : QyStrToInt(feedMode, false), 0, 2));
  AnimateIcons = flag("AnimateIcons");
  Hyperlinks = flag("Hyperlinks");
  Background = flag("Background");
  Hints = flag("Hints");
  SyntaxColors = flag("SyntaxColors");
  ProcessSetup().qyWantProgressMessages = flag("ProgressMessages");
  WeekStartsOnMonday = flag("WeekStartsOnMonday");
  ColorGradientRes = QyStrToInt(pref("ColorGradientRes"), false);
  if (ColorGradientRes == 0) ColorGradientRes = 5;
  if (DecodeUserPref("Preview")) {
    // "12, 50" sets 12 buffer pages and the confirm page 50. At least one page is buffered, and
    // with a single segment PreviewConfirmPage keeps its value.
    PreviewBufferPages = std::max(1, UserPrefAsInteger(0));
    if (UserPrefSegments.size() > 1) PreviewConfirmPage = UserPrefAsInteger(1);
  }
}

void TEnvironment::SetDefaultReportDir(const std::string& folder) {
  DefaultReportDir = folder;
  // A folder whose name starts with "_" inside the favourites is not a place
  // for new reports: go up until no such folder is on the way.
  for (const std::string& favorites : {LocalFavoritePath(), WithEndSlash(SharedFavoritePath)}) {
    if (favorites.empty()) continue;
    for (;;) {
      const std::string dir = WithEndSlash(DefaultReportDir);
      if (!DirContains(favorites, dir)) break;
      // The slash put in front lets "/_" also match a folder directly below the favourites. From
      // "Live/_Sales/May/" the loop goes up to "Live/_Sales/" and stops at "Live/". At the
      // favourites folder itself only "/" is left, so the loop ends there at the latest.
      const std::string relative = "/" + dir.substr(favorites.size());
      if (relative.find("/_") == std::string::npos) break;
      // The final slash is cut first, so that FolderOf gives the parent and not the same folder
      // again.
      DefaultReportDir = WithEndSlash(paths::FolderOf(dir.substr(0, dir.size() - 1)));
    }
  }
}

bool TEnvironment::DecodeUserPref(const std::string& name) {
  // The name and segments stay in the object for the UserPrefAs methods, which read whichever
  // preference was decoded last. Decode one, read its segments, then go on to the next.
  CurrentUserPrefName = name;
  UserPrefSegments.clear();
  const std::string value = ValueOf(UserPrefs, name);
  if (value.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    const auto comma = value.find(',', start);
    // Empty parts keep their place: "3,,7" gives "3", "" and "7", so a later segment does not
    // change its index.
    UserPrefSegments.push_back(Trim(std::string_view(value).substr(
        start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

std::string TEnvironment::UserPrefAsString(std::uint8_t index) const {
  return index < UserPrefSegments.size() ? UserPrefSegments[index] : std::string();
}

// Names the preference decoded last, for the errors of the two number readers below. Without an
// open store a temporary TConfig on the standard path supplies the location.
std::string TEnvironment::UserPrefPath() const {
  const std::string key = ModuleName();
  const std::string path = Process().MainConfig
                               ? Process().MainConfig->AbsolutePath(crUser, key, true)
                               : TConfig(qyStandardConfigPath).AbsolutePath(crUser, key, true);
  return path + "\\" + CurrentUserPrefName;
}

std::int32_t TEnvironment::UserPrefAsInteger(std::uint8_t index) const {
  // After decoding "12,abc", index 0 gives 12, index 5 gives 0 because it is missing, and index 1
  // raises an error that names the preference.
  const std::string segment = UserPrefAsString(index);
  if (segment.empty()) return 0;
  if (const auto v = TryQyStrToInt(segment)) return *v;
  RaiseError(Msg::BadConfigValue, UserPrefPath());
}

long double TEnvironment::UserPrefAsFloat(std::uint8_t index) const {
  const std::string segment = UserPrefAsString(index);
  if (segment.empty()) return 0;
  if (const auto v = TryQyStrToFloat(segment)) return *v;
  RaiseError(Msg::BadConfigValue, UserPrefPath());
}

TColor TEnvironment::ReadBasicColor(const std::string& name, TColor defaultColor) const {
  for (const auto& named : BasicColors())
    if (!name.empty() && SameTextAscii(named.name, name)) return named.color;
  return defaultColor;
}

bool TEnvironment::DataWarehouseExists() const {
  return !ValueOf(MainParams, "DataWarehouse").empty();
}

void TEnvironment::GetDataWarehouse(std::string& connector, std::size_t connectorLength,
                                    std::string& database, std::size_t databaseLength) const {
  const std::string value = ValueOf(MainParams, "DataWarehouse");
  // The first dot separates the two names: "TextFile.Sales.2" gives the connector "TextFile" and
  // the database "Sales.2". Without a dot the whole value is the database, and without a value
  // both results are empty.
  const auto dot = value.find('.');
  if (value.empty()) {
    connector.clear();
    database.clear();
  } else if (dot == std::string::npos) {
    connector = "TextFile";
    database = value;
  } else {
    connector = value.substr(0, dot);
    database = value.substr(dot + 1);
  }
  // Both names are shortened to the caller's limits last, so the default connector is cut as well.
  connector = utf8::Left(connector, connectorLength);
  database = utf8::Left(database, databaseLength);
}

TEnvironment& Environment() {
  // The process state holds the object by pointer, and a call before it has been set raises an
  // error instead of returning an invalid reference.
  if (!Process().Env) RaiseError(Msg::InternalError, "Env");
  return *Process().Env;
}

}  // namespace qy
