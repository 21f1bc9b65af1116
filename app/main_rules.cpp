/*
 * Pure functions over name=value preference lines and plain values, with nothing kept between
 * calls: the caller owns the lines and passes them in. Values are read with ValueOf and written
 * through SetValue, which replaces a line where it stands or appends a new one. The recent reports
 * are read into a list of their own, so a change made by AddRecentFile reaches the preferences
 * when WriteRecentFiles is called. The remaining functions turn command-line parameters, rights
 * and view kinds into decisions for the main window.
 */
#include "app/main_rules.h"

#include <algorithm>

#include "lib/conversions.h"
#include "platform/nocase.h"
#include "platform/text.h"

namespace qy::mainwin {

namespace {

// The '=' must follow the name directly, so "DefaultFont" does not match a "DefaultFontSize="
// line. The size test comes first and keeps the index inside the line.
bool SameName(const std::string& line, const std::string& name) {
  if (line.size() <= name.size() || line[name.size()] != '=') return false;
  return std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
    // The casts matter: std::tolower is undefined for negative values, which accented bytes give
    // where char is signed.
    return std::tolower((unsigned char)a) == std::tolower((unsigned char)b);
  });
}

void SetValue(Lines& prefs, const std::string& name, const std::string& value) {
  const auto found = std::find_if(prefs.begin(), prefs.end(),
                                  [&](const std::string& l) { return SameName(l, name); });
  if (found != prefs.end()) *found = name + "=" + value;
  else prefs.push_back(name + "=" + value);
}

}  // namespace

bool SwitchOn(const Lines& prefs, const std::string& name) { return ValueOf(prefs, name) != "0"; }

void SetDefaultSetting(Lines& prefs, const std::string& name, const std::string& value) {
  // A line with an empty value counts as unset, and SetValue then fills that line in place instead
  // of adding a second one.
  if (ValueOf(prefs, name).empty()) SetValue(prefs, name, value);
}

void EnsureDefaultSettings(Lines& prefs) {
  SetDefaultSetting(prefs, "DefaultUnit", "Cm");
  SetDefaultSetting(prefs, "DefaultPaperSize", "A4,Portrait");
  SetDefaultSetting(prefs, "DefaultMargins", "1.5,1.0,1.5,1.0");
  SetDefaultSetting(prefs, "DefaultFieldMargins", "0.10,0.03");
  SetDefaultSetting(prefs, "DefaultFont", "Arial,10,Black");
}

std::string NewReportLanguage(const std::vector<std::string>& dictionaryLanguages,
                              const std::string& defaultReportLanguage,
                              const std::string& userLanguage) {
  // The default report language is tried on the whole dictionary before the user's language gets
  // its turn.
  for (const std::string& wanted : {defaultReportLanguage, userLanguage}) {
    if (wanted.empty()) continue;
    for (const std::string& code : dictionaryLanguages)
      if (nocase::Equal(code, wanted)) return code;
  }
  if (!dictionaryLanguages.empty()) return dictionaryLanguages.front();
  return defaultReportLanguage.empty() ? userLanguage : defaultReportLanguage;
}

Lines ReadRecentFiles(const Lines& prefs) {
  Lines recent;
  for (int i = 0; i < kMaxRecentFiles; ++i) {
    const std::string path = ValueOf(prefs, "LastReport" + std::to_string(i));
    if (!path.empty()) recent.push_back(path);
  }
  return recent;
}

void AddRecentFile(Lines& recent, const std::string& path) {
  // Erasing before the insert keeps a reopened report from appearing twice; paths are compared
  // with case.
  std::erase(recent, path);
  recent.insert(recent.begin(), path);
  if (recent.size() > std::size_t(kMaxRecentFiles)) recent.resize(kMaxRecentFiles);
}

bool AddRecentFileOutside(Lines& recent, const std::string& path, const std::string& cacheFolder) {
  const std::size_t slash = path.find_last_of('/');
  // The folder keeps its slash to compare with `cacheFolder`. Reports in a subfolder of the cache
  // are not held back.
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  if (!cacheFolder.empty() && folder == cacheFolder) return false;
  AddRecentFile(recent, path);
  return true;
}

std::string OpenReportFilter(const std::string& customExtension, const std::string& filesText,
                             const std::string& standardFilter) {
  if (customExtension.empty()) return standardFilter;
  const std::string bare = customExtension[0] == '.' ? customExtension.substr(1) : customExtension;
  const std::string dotted = "." + bare;
  // With "Reports" and "qyrx" this gives "Reports qyr|*.qyrx|" before the standard filter: the
  // label is cut to three characters, the pattern is not.
  return filesText + " " + bare.substr(0, 3) + "|*" + dotted + "|" + standardFilter;
}

std::string WithDefaultExtension(const std::string& file, const std::string& defaultExtension) {
  const std::size_t slash = file.find_last_of('/');
  const std::size_t dot = file.find_last_of('.');
  // A dot in a folder name is no extension: "/a.b/sales" still gets the default one.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return file;
  return file + defaultExtension;
}

void WriteRecentFiles(Lines& prefs, const Lines& recent) {
  for (std::size_t i = 0; i < recent.size(); ++i)
    SetValue(prefs, "LastReport" + std::to_string(i), recent[i]);
}

std::uint8_t CommandLineRights(bool hasArguments, const Lines& mainParams, std::uint8_t rights) {
  if (!hasArguments) return rights;
  if (!ValueOf(mainParams, "Format").empty()) return 0;
  if (QyStrToBool(ValueOf(mainParams, "Display"), false, false)) return 1;
  return rights;
}

Lines CommandLineReportParams(const Lines& mainParams) {
  Lines params;
  // SameName wants an '=' after the name, so one is added to the first six characters:
  // "param_Year=2024" is tested as "param_=" and yields "Year=2024".
  for (const std::string& line : mainParams)
    if (SameName(line.substr(0, 6) + "=", "PARAM_") && line.size() > 6)
      params.push_back(line.substr(6));
  return params;
}

bool TopMenuVisible(TopMenu menu, bool started, std::uint8_t rights) {
  if (!started || rights == 0) return false;
  if (menu == kMenuTools) return (rights & 8) != 0;
  return true;
}

WheelTarget WheelTargetOf(int kind) {
  switch (kind) {
    case 1: return kWheelArchive;
    case 2: return kWheelPreview;
    case 4: return kWheelData;
    case 6: return kWheelScript;
    case 7: return kWheelDesign;
    default: return kWheelNone;
  }
}

}  // namespace qy::mainwin
