// The finalisation of a deployed user site at the first start of the
// retouching program on it, without widgets. The site builder leaves
// "AutoInstall=1", the suite folder as the placeholder "<LumideskPath>" and
// database paths still to be given as "<FILE:label:value>" or
// "<PATH:label:value>" in the site's configuration; the finalisation moves
// the attached reports, packs the shared files into "bin/Local.dat" for
// later workstation installations, places them, registers the controls,
// writes the uninstall entry, the database paths and the desktop
// launchers, and removes "AutoInstall" once every path is given.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/config.h"

namespace qy::pagemender {

// A database path still to be given.
struct TDataPathPlaceholder {
  std::string Key;    // the configuration key holding it
  std::string Name;   // its value name
  bool File = false;  // a database file; else a database folder
  std::string Label;
  std::string Proposed;
};

// Splits a placeholder text; none unless it begins with "<FILE:" or
// "<PATH:" (any case) and, without its first and last characters, splits
// at ':' into exactly three parts.
std::optional<TDataPathPlaceholder> ParsePlaceholder(const std::string& text);

// The placeholders of a key of the machine root and of its sub-keys: the
// key's values first, then each sub-key depth first.
std::vector<TDataPathPlaceholder> CollectDataPaths(const TConfig& store, const std::string& key);

// Whether "Path" is the suite folder placeholder.
bool HasSuitePlaceholder(const TConfig& store);
// Replaces the suite folder placeholder in every value of the main key and
// of "DataConnectors" (with their sub-keys) by `suite` (without trailing
// '/'); false when "Path" holds no placeholder.
bool ResolveSuitePlaceholder(const std::string& storeLocation, const std::string& suite);

// The suite folder of a site program: the parent of the program's folder,
// without trailing '/'.
std::string SiteSuiteOfProgram(const std::string& programFile);

// A path edit holds a path when its text names a folder part (a bare name
// or an empty text does not).
bool HoldsPath(const std::string& text);

// What a database path edit makes of its text as it is typed: an existing
// folder (or file, with `file`) not given in a share's form ("//host/...")
// becomes the form every computer of the site reaches it by: absolute,
// without "." or "..", its folder through this computer's shares
// (`FindUNCName`, which keeps it as it is). Empty when the text stays, also
// while it ends in a "." or ".." still being typed.
std::string SharedFormOfTypedPath(const std::string& text, bool file);

// The dialog's geometry: the scroll box shows up to four panels of 60,
// the explanation above it; the buttons take the last 54 pixels.
struct TFinaliseLayout {
  int ScrollHeight = 0;  // the data paths' scroll box (client height)
  int PathsHeight = 0;   // the data paths' panel
  int FormHeight = 0;
  int PathsTop = 0;
};
inline constexpr int kPlaceholderPanelHeight = 60;
// The explanation above the scroll box: two lines of text.
inline constexpr int kDataPathsLabelHeight = 36;
TFinaliseLayout FinaliseLayout(bool reportsVisible, int reportsGroupHeight, int placeholders);

struct TFinaliseJob {
  std::string Suite;               // the site's suite folder
  const TConfig* Store = nullptr;  // the site's main configuration store
  bool ReportsVisible = false;     // the site holds a "Reports" folder
  std::string ReportDir;           // where the reports go
  std::vector<TDataPathPlaceholder> Placeholders;
  std::vector<std::string> Values;  // the path given for each placeholder
  std::string VersionText;
  std::function<void(const std::string& step)> Step;
};

// The check before finalising: 17 for a typed database folder that does
// not exist, the missing-file error for a typed file; the number of
// placeholders left without a path. (The reports folder is the dialog's:
// it offers to create it.)
int CheckDataPaths(const TFinaliseJob& job);

// Copies the files of `source` (not its sub-folders nor hidden files) into
// `target` unless the target's copy is newer, then removes `source`.
void CopyNewerFiles(const std::string& source, const std::string& target);

// Runs the finalisation; true when every path was given, "AutoInstall"
// removed and the launchers placed. Errors raise and stop it where it
// failed, "AutoInstall" kept.
bool Finalise(const TFinaliseJob& job);

}  // namespace qy::pagemender
