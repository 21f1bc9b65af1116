// Folders the system gives a program: the XDG base directories, the user's
// named folders (xdg-user-dirs) and the suite's own settings folder.
// Results carry no trailing '/'.
#pragma once

#include <string>

namespace qy::special {

std::string HomeDir();
std::string ConfigHome();  // $XDG_CONFIG_HOME, else ~/.config
std::string DataHome();    // $XDG_DATA_HOME, else ~/.local/share
std::string CacheHome();   // $XDG_CACHE_HOME, else ~/.cache
std::string TempDir();     // $TMPDIR, else /tmp
// $XDG_RUNTIME_DIR, else a private folder /tmp/lumidesk-<uid> (created with
// mode 0700 and refused when another user owns it: empty text then).
std::string RuntimeDir();
// A folder of ~/.config/user-dirs.dirs ("DOCUMENTS", "DESKTOP", "TEMPLATES"...),
// with the usual fallbacks: $HOME/Desktop for DESKTOP, $HOME for the others.
std::string UserDir(const std::string& kind);

// The suite's settings folder: where the machine-wide configuration lives.
// By default "settings" beside the suite's bin folder.
std::string SuiteSettingsDir();
void SetSuiteSettingsDir(const std::string& folder);

// A Windows special-folder name ("ProgramFilesDir", "CommonFilesDir", shell
// folders "Personal", "Desktop", "AppData", "Local AppData", "Templates",
// "Programs", "Start Menu", "Startup", "Fonts", "Cache") mapped to its Linux
// counterpart; empty for a name that has none.
std::string FolderOfWindowsName(const std::string& name);

}  // namespace qy::special
