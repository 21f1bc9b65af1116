// The installation wizard's rules, without widgets: the page order, what
// the programs page chooses, what the destination page says and allows,
// and when the options page may start the installation.
#pragma once

#include <string>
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

}  // namespace qy::install
