// The main window's rules, without widgets: the recent reports, the default
// preferences of new reports, the rights of a command-line run, the menus
// shown before and after the start timer and where the mouse wheel goes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qy::mainwin {

using Lines = std::vector<std::string>;  // name=value preference lines

inline constexpr int kMaxRecentFiles = 6;

// A switch preference ("Banner", "Welcome") is off only with the value "0".
bool SwitchOn(const Lines& prefs, const std::string& name);

// Writes name=value only when the preferences hold no value for the name.
void SetDefaultSetting(Lines& prefs, const std::string& name, const std::string& value);
// The five defaults of new reports, in order.
void EnsureDefaultSettings(Lines& prefs);

// A new report's language: the dictionary's report language named like
// the default report language, else like the user's language (case
// ignored), else the dictionary's first one; without dictionary languages,
// the default report language, else the user's.
std::string NewReportLanguage(const std::vector<std::string>& dictionaryLanguages,
                              const std::string& defaultReportLanguage,
                              const std::string& userLanguage);

// The non-empty "LastReport0" … "LastReport5", in that order.
Lines ReadRecentFiles(const Lines& prefs);
// `path` becomes the newest entry (an older entry of the same path goes);
// the oldest beyond six drops out.
void AddRecentFile(Lines& recent, const std::string& path);
// AddRecentFile, except for a report whose folder is `cacheFolder` (with
// its closing slash; empty: none): those never enter. True when added.
bool AddRecentFileOutside(Lines& recent, const std::string& path, const std::string& cacheFolder);
// Entry i of `recent` as "LastReport" + i.
void WriteRecentFiles(Lines& prefs, const Lines& recent);

// The filter of the File Open box: "<files> <ext>|*<.ext>|" first for a
// custom report extension (empty: none), then the standard filter.
std::string OpenReportFilter(const std::string& customExtension, const std::string& filesText,
                             const std::string& standardFilter);
// The name chosen in the File Open box, with `defaultExtension` when it has
// no extension.
std::string WithDefaultExtension(const std::string& file, const std::string& defaultExtension);

// The rights of a run given a command line: unchanged without arguments;
// 0 with a non-empty "Format", else 1 when "Display" reads as true.
std::uint8_t CommandLineRights(bool hasArguments, const Lines& mainParams, std::uint8_t rights);

// The report parameters of the command line: each "PARAM_name=value" line
// (prefix in any case) as "name=value".
Lines CommandLineReportParams(const Lines& mainParams);

// The top-level menus of the main window.
enum TopMenu : int { kMenuFile, kMenuDisplay, kMenuTools, kMenuWindow, kMenuHelp, kTopMenuCount };
// Hidden until the start timer ran; then by the rights (favourites and
// tools need bit 3; a batch run shows none).
bool TopMenuVisible(TopMenu menu, bool started, std::uint8_t rights);

// The active view that takes the wheel, by the main window's view kind;
// 0 when the kind ignores it.
enum WheelTarget {
  kWheelNone,
  kWheelArchive,
  kWheelPreview,
  kWheelData,
  kWheelScript,
  kWheelDesign
};
WheelTarget WheelTargetOf(int activeViewKind);

}  // namespace qy::mainwin
