// The removal of an installation through its uninstall entry.
#include "programs/install/uninstall.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "lib/files.h"
#include "lib/install/install_routines.h"
#include "lib/messages.h"
#include "platform/ini_file.h"
#include "platform/spawn.h"
#include "platform/special_folders.h"

namespace qy::install {

namespace fs = std::filesystem;

namespace {

// Tests text only: a strict prefix, so `folder` must end in "/" to stop at a folder name.
// "/opt/suite/" holds "/opt/suite/bin/a", but neither "/opt/suite2/a" nor itself. The first size
// test refuses "" and "/", which would match every absolute path.
bool Inside(const std::string& file, const std::string& folder) {
  return folder.size() > 1 && file.size() > folder.size() && file.rfind(folder, 0) == 0;
}

// Removes `folder` and its parents while they are empty, down to `root`
// (kept).
void PruneEmptyFolders(fs::path folder, const std::string& root) {
  std::error_code error;
  // With its end slash the root equals `root`, which Inside does not count as within it: the climb
  // stops there.
  while (Inside(WithEndSlash(folder.string()), root)) {
    if (!fs::is_directory(folder, error) || !fs::is_empty(folder, error)) return;
    fs::remove(folder, error);
    if (error) return;
    folder = folder.parent_path();
  }
}

}  // namespace

TUninstallEntry ReadUninstallEntry(const std::string& key) {
  const std::string file = UninstallManifest(key);
  if (!FileExists(file)) RaiseError(Msg::FileNotFound, file);
  const IniFile entry(file);
  return {entry.ReadString("Uninstall", "DisplayName"),
          WithEndSlash(entry.ReadString("Uninstall", "Path")),
          entry.ReadString("Uninstall", "ConfigKey"), entry.ReadString("Uninstall", "Manifest")};
}

bool Uninstall(const std::string& key) {
  const TUninstallEntry entry = ReadUninstallEntry(key);
  const std::string& folder = entry.Path;
  // Refuses a damaged entry before anything is deleted: the path must be absolute and more than
  // "/", since its folders are walked and removed below.
  if (folder.size() < 2 || folder.front() != '/')
    RaiseError(Msg::FileCorrupted, UninstallManifest(key));
  // Only files of the installation folder and of the user's own folders.
  const std::string data = WithEndSlash(special::DataHome()),
                    config = WithEndSlash(special::ConfigHome());
  const std::vector<std::string> roots = {folder, WithEndSlash(special::HomeDir()), data, config};
  const std::string applications = data + "applications/";
  std::set<std::string> parents, removedEntries;
  bool mimeChanged = false;
  // An empty or unreadable manifest gives no lines: the steps below still clear the empty folders
  // and the entry.
  std::ifstream list(entry.Manifest);
  for (std::string line; std::getline(list, line);) {
    // Normalised before the prefix test, so that "/opt/suite/../x" is judged as "/opt/x" and
    // skipped.
    const fs::path file = fs::path(line).lexically_normal();
    const std::string name = file.string();
    if (!file.is_absolute() ||
        std::none_of(roots.begin(), roots.end(),
                     [&](const std::string& root) { return Inside(name, root); }))
      continue;
    std::error_code error;
    // Looks at the link itself, not its target: a link is removed even when it dangles, and a
    // listed folder is skipped.
    const fs::file_status status = fs::symlink_status(file, error);
    if (error || !(fs::is_regular_file(status) || fs::is_symlink(status))) continue;
    if (!fs::remove(file, error)) continue;
    parents.insert(file.parent_path().string());
    if (Inside(name, applications)) removedEntries.insert(file.filename().string());
    if (Inside(name, data + "mime/packages/")) mimeChanged = true;
  }
  list.close();
  // Runs once, after the loop, so that the rebuilt database no longer counts the removed packages.
  if (mimeChanged) RunProgram({"update-mime-database", data + "mime"});
  // The file types' defaults that name a removed entry.
  const std::string defaults = config + "mimeapps.list";
  if (!removedEntries.empty() && FileExists(defaults)) {
    try {
      IniFile mimeapps(defaults);
      for (const auto& [type, desktop] : mimeapps.ReadSectionValues("Default Applications"))
        if (removedEntries.count(desktop)) mimeapps.DeleteKey("Default Applications", type);
    } catch (const IniFileError&) {
      // The defaults then name an entry that is gone: the desktop ignores it.
    }
  }
  // Only the launchers' folders are pruned here; a folder emptied elsewhere under the user's home
  // stays.
  for (const std::string& parent : parents)
    if (Inside(WithEndSlash(parent), applications)) PruneEmptyFolders(parent, applications);
  // The installation's empty folders go, the deepest first (the unpacking
  // made some for files it removed at once).
  std::error_code error;
  // The paths are collected first, because removing folders during the walk would disturb the
  // iterator.
  std::vector<std::string> folders;
  for (auto it = fs::recursive_directory_iterator(folder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error))
    if (it->is_directory(error) && !it->is_symlink(error)) folders.push_back(it->path().string());
  // A subfolder's path is longer than its parent's, so "/opt/s/a/b" goes before "/opt/s/a", which
  // is then empty in its turn.
  std::sort(folders.begin(), folders.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& empty : folders)
    if (fs::is_empty(empty, error)) fs::remove(empty, error);
  if (fs::is_directory(folder, error) && fs::is_empty(folder, error)) fs::remove(folder, error);
  // The manifest and the entry go last, and also when the installation folder stays.
  if (!entry.Manifest.empty()) fs::remove(entry.Manifest, error);
  fs::remove(UninstallManifest(key), error);
  return !fs::exists(folder);
}

}  // namespace qy::install
