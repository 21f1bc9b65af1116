// The installation wizard's rules, without widgets: the page order, what
// the programs page chooses, what the destination page says and allows,
// and when the options page may start the installation.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qy::install {

enum TWizardPage { wpWelcome, wpComponents, wpContract, wpPath, wpOptions, wpInstall, wpEnd };
inline constexpr int kWizardPages = 7;

// The page reached from `page` by `delta` (every page may be entered), kept
// within the pages; `install` jumps to the installation page.
int NextWizardPage(int page, int delta, bool install);

// The programs and languages checked on the programs page.
struct TComponentChoice {
  bool Quillory = false, Tidewell = false, Pagemender = false;
  bool French = false, English = false;
};
struct TChosenComponents {
  std::vector<std::string> Folders;    // "PM", "LANG_fr/PM", ..., "Base", "LANG_fr/Base"
  std::vector<std::string> Languages;  // "fr", "en"
  bool NextEnabled = false;            // a folder and a language chosen
};
TChosenComponents ChooseComponents(const TComponentChoice& choice, bool languageOnly);

// What the destination page shows for a folder.
struct TPathFacts {
  std::string Folder;            // as typed
  bool Exists = false;           // a folder of that name exists
  bool IsProgramsRoot = false;   // it is the programs folder itself
  std::string ExistingVersion;   // the suite's version installed there, or empty
  std::string InstallerVersion;  // the version this installer brings
  std::string PreviousInstallFolder;
  bool SameAsPrevious = false;
  bool LanguageOnly = false;
  int ExistingConfigMode = 0;  // the store found with the installation
};
struct TPathPage {
  int Description = 0;             // a text number
  std::string DescriptionVersion;  // the existing version, shown after it
  int Comment = 0;                 // 0: none
  std::string CommentVersion;
  int Alert = 0;  // 0: none
  bool AlertRed = false;
  bool NextEnabled = false, InstallEnabled = false;
  int ConfigChoice = 0;  // 0 registry tree, 1 INI file
};
// Versions are compared by their numbers (4.12 is newer than 4.9).
TPathPage EvaluatePathPage(const TPathFacts& facts);

// The options page: 0 desktop, 1 an existing menu folder, 2 a new one.
bool InstallAllowed(int shortcutChoice, const std::string& existingFolder,
                    const std::string& newFolder);

// The disk-space grid of the programs page: one row for each file system
// the chosen items land on, the destination's own first.
struct TDiskSpaceRow {
  std::string MountPoint;
  std::uint64_t Needed = 0;  // bytes
  double Available = -1;     // bytes; -1 when unknown
};
// The mount point among `mountPoints` that holds the absolute `path`: the
// longest one whose folders begin the path ("/" when none does).
std::string MountPointOf(const std::string& path, const std::vector<std::string>& mountPoints);
// Sums what each destination file needs by the file system it lands on,
// rows in the order their file systems are first met; `freeBytes` gives a
// mount point's available bytes.
std::vector<TDiskSpaceRow> DiskSpaceRows(
    const std::vector<std::pair<std::string, std::uint64_t>>& needs,
    const std::vector<std::string>& mountPoints,
    const std::function<double(const std::string&)>& freeBytes);
// The same on this system: the mount table of /proc/self/mounts, paths
// resolved through their nearest existing folder, statvfs for the space.
std::vector<TDiskSpaceRow> SystemDiskSpaceRows(
    const std::vector<std::pair<std::string, std::uint64_t>>& needs);
// The blanks that centre a text in a grid column: half the room left,
// counted in blanks and rounded, never below 0.
int CentringBlanks(int columnWidth, int textWidth, int blankWidth);

// The side picture shown after a file's progress: with `pages` pictures the
// step is 100 / (pages - 2), rounded; while `current` is below pages - 2, a
// percentage of at least step x current moves to the next (one per call).
int NextSidePicture(int current, int percent, int pages);
// The language panels of the welcome page, side by side and centred: the
// left edge of the first.
inline constexpr int kLanguagePanelWidth = 90;
int FirstLanguagePanelLeft(int panelWidth, int count);

}  // namespace qy::install
