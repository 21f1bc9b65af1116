/*
 * Completes a deployed site: it finds the values in the configuration that still wait for a path,
 * checks the paths given, then moves files into place, registers them and writes the paths back. A
 * placeholder carries the key and name it was found under, so its value can be stored in the same
 * spot. Finalise may end with paths still missing; it then returns false and keeps the AutoInstall
 * value, which is deleted only as the last step of a complete run. Other functions resolve the
 * suite folder, turn typed paths into shared ones and work out the dialog's layout.
 */
#include "programs/pagemender/site_finalise.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "lib/QyLib.h"
#include "lib/install/install_routines.h"
#include "lib/shell/shell_routines.h"
#include "lib/worklog.h"
#include "platform/nocase.h"
#include "platform/paths.h"
#include "programs/pagemender/workstation_setup.h"

namespace qy::pagemender {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSuitePlaceholder = "<LumideskPath>";

// Empty parts are kept: "a::b" gives three parts, and an empty text gives one empty part.
std::vector<std::string> SplitColons(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(':', from)) != std::string::npos; from = at + 1)
    parts.push_back(text.substr(from, at - from));
  parts.push_back(text.substr(from));
  return parts;
}

// Takes a key's own values first, then goes down into each subkey, joining names with a backslash
// as in "DataConnectors\Sales".
void CollectInto(const TConfig& store, const std::string& key,
                 std::vector<TDataPathPlaceholder>& found) {
  for (const auto& [name, value] : store.Values({crMachine, key})) {
    auto placeholder = ParsePlaceholder(value);
    if (!placeholder) continue;
    placeholder->Key = key;
    placeholder->Name = name;
    found.push_back(*placeholder);
  }
  for (const std::string& sub : store.KeyNames({crMachine, key}, false))
    CollectInto(store, key + "\\" + sub, found);
}

}  // namespace

// Accepts either word in any case: "<File:Sales data:sales.db>" gives a file with the label "Sales
// data" and the proposal "sales.db". A further colon in the label or the path makes four parts,
// and the text is not taken as a placeholder.
std::optional<TDataPathPlaceholder> ParsePlaceholder(const std::string& text) {
  const std::string head = nocase::Upper(text.substr(0, 6));
  if (head != "<FILE:" && head != "<PATH:") return std::nullopt;
  // The head test guarantees at least six characters, so the length cannot wrap below zero. The
  // first and last characters are cut off.
  const std::vector<std::string> parts = SplitColons(text.substr(1, text.size() - 2));
  if (parts.size() != 3) return std::nullopt;
  TDataPathPlaceholder placeholder;
  placeholder.File = nocase::Equal(parts[0], "FILE");
  placeholder.Label = parts[1];
  placeholder.Proposed = parts[2];
  return placeholder;
}

std::vector<TDataPathPlaceholder> CollectDataPaths(const TConfig& store, const std::string& key) {
  std::vector<TDataPathPlaceholder> found;
  CollectInto(store, key, found);
  return found;
}

bool HasSuitePlaceholder(const TConfig& store) {
  return nocase::Equal(store.ReadValue({crMachine, ""}, "Path", false), kSuitePlaceholder);
}

bool ResolveSuitePlaceholder(const std::string& storeLocation, const std::string& suite) {
  // Has to stand before the read and the replacements, which work on the process's main
  // configuration and not on a store passed to them.
  const TMainConfigSwap swap(storeLocation);
  const std::string placeholder = Process().MainConfig->ReadValue({crMachine, ""}, "Path", false);
  if (!nocase::Equal(placeholder, kSuitePlaceholder)) return false;
  const std::string folder = WithoutEndSlash(suite);
  const std::string shared = FindUNCName(folder);
  const std::string resolved = shared.empty() ? folder : shared;
  // The text as read is replaced, not the constant, since the comparison above ignores case and
  // the store may spell it differently.
  ConfigReplaceValues(crMachine, "", placeholder, resolved, true);
  ConfigReplaceValues(crMachine, "DataConnectors", placeholder, resolved, true);
  return true;
}

std::string SiteSuiteOfProgram(const std::string& programFile) {
  return WithoutEndSlash(ParentDir(paths::FolderOf(programFile)));
}

// A bare name such as "sales.db" has no folder and counts as not yet given; "/data/sales.db" holds
// a path. An empty text holds none.
bool HoldsPath(const std::string& text) { return text != paths::NameOf(text); }

// An empty result tells the caller to leave the text alone. That covers a path that does not exist
// yet, one already beginning with "//", and one that would not change.
std::string SharedFormOfTypedPath(const std::string& text, bool file) {
  if (text.empty() || text.starts_with("//")) return {};
  // A "." or ".." being typed is left for the next keys.
  const std::string last = paths::NameOf(text);
  if (last == "." || last == "..") return {};
  // For a file, a folder is refused too, so a path typed halfway to its file is not rewritten.
  if (file ? !FileExists(text) || DirExists(text) : !DirExists(text)) return {};
  std::error_code error;
  std::string expanded = std::filesystem::absolute(text, error).lexically_normal().string();
  if (error || expanded.empty()) return {};
  std::string shared;
  if (file) {
    // Only the folder is looked up as a share, then the name is put back: if "/data" is reached as
    // "//host/data", "/data/x.db" becomes "//host/data/x.db". The root is restored if removing the
    // slash leaves nothing.
    std::string folder = WithoutEndSlash(paths::FolderOf(expanded));
    if (folder.empty()) folder = "/";
    const std::string reached = FindUNCName(folder);
    shared = WithEndSlash(reached.empty() ? folder : reached) + paths::NameOf(expanded);
  } else {
    // A trailing '/' the user typed stays, so that typing goes on after it.
    const bool slash = text.ends_with('/');
    const std::string folder = expanded == "/" ? expanded : WithoutEndSlash(expanded);
    const std::string reached = FindUNCName(folder);
    shared = reached.empty() ? folder : reached;
    shared = slash ? WithEndSlash(shared) : shared;
  }
  return shared == text ? std::string() : shared;
}

// With a reports group of 92 and paths to ask, the form is 92 + 8 + PathsHeight + 8 + 120 high, so
// the path panel starts at 174; without the group it starts at 74. More than four placeholders add
// no height.
TFinaliseLayout FinaliseLayout(bool reportsVisible, int reportsGroupHeight, int placeholders) {
  TFinaliseLayout layout;
  if (placeholders > 0) {
    layout.ScrollHeight = kPlaceholderPanelHeight * std::min(placeholders, 4);
    layout.PathsHeight = layout.ScrollHeight + kDataPathsLabelHeight;
  }
  layout.FormHeight = (reportsVisible ? reportsGroupHeight + 8 : 0) +
                      (placeholders > 0 ? layout.PathsHeight + 8 : 0) + 120;
  layout.PathsTop = layout.FormHeight - layout.PathsHeight - 54;
  return layout;
}

// A value without a folder is only counted, so the user may go on without it. A path that was
// given but does not exist is an error. A missing entry in Values is treated as empty.
int CheckDataPaths(const TFinaliseJob& job) {
  int missing = 0;
  for (std::size_t i = 0; i < job.Placeholders.size(); ++i) {
    const std::string value = i < job.Values.size() ? job.Values[i] : std::string();
    if (!HoldsPath(value)) {
      ++missing;
    } else if (job.Placeholders[i].File) {
      CheckFileExists(value);
    } else if (!DirExists(value)) {
      RaiseError(Msg::DirectoryNotFound, value);
    }
  }
  return missing;
}

void CopyNewerFiles(const std::string& source, const std::string& target) {
  if (!DirExists(source)) return;
  MakeDir(target);
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(source, error)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file(error) || name.empty() || name[0] == '.') continue;
    const std::string to = WithEndSlash(target) + name;
    std::error_code older;
    // Only a strictly newer target is kept; equal times copy again.
    if (FileExists(to) &&
        fs::last_write_time(to, older) > fs::last_write_time(entry.path(), older) && !older)
      continue;
    Trace("Copie " + entry.path().string() + " -> " + to);
    CopyFile(entry.path().string(), to);
  }
  // Runs after the loop, so files left out because the target was newer are removed from the
  // source as well.
  DelTree(source, false);
}

bool Finalise(const TFinaliseJob& job) {
  const TConfig& store = *job.Store;
  const std::string s = WithEndSlash(job.Suite);
  const auto step = [&](std::uint16_t number) {
    if (job.Step) job.Step(LangStr(number));
  };
  const std::string reports = s + "Reports/";
  // Compared with end slashes and without case, so "/site/reports" matches "/site/Reports/" and
  // nothing is moved. Otherwise the copy must be complete before the old folder is deleted, as the
  // two lines below do.
  if (job.ReportsVisible && !nocase::Equal(reports, WithEndSlash(job.ReportDir))) {
    step(Msg::AutoInstallStepReports);
    MakeDir(job.ReportDir);
    CopyTree(reports, WithEndSlash(job.ReportDir));
    DelTree(reports, false);
    store.WriteValue({crUser, ""}, "DefaultReportDir", job.ReportDir);
  }
  const std::string common = s + "Common/", system = s + "System/";
  PackLocalDat(s + "bin/" + kLocalDatName, common, system);
  // The names are collected now because the copy below clears the system folder. They are sorted
  // because a directory has no fixed order.
  std::vector<std::string> controls;
  bool codec = false;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(system, error)) {
    const std::string name = entry.path().filename().string();
    if (IsControlLibrary(name)) controls.push_back(name);
    codec = codec || nocase::Equal(name, "tsccvid.dll");
  }
  std::sort(controls.begin(), controls.end());
  const std::string systemFolder = SuiteSystemFolder(s);
  if (DirExists(system)) step(Msg::AutoInstallStepSystem);
  CopyNewerFiles(system, systemFolder);
  // Registration uses the copies in the target folder, so it has to follow the copying.
  for (const std::string& control : controls) install::RegisterOcx(systemFolder + control, true);
  if (codec) install::InstallTechSmithCodec();
  if (DirExists(common)) step(Msg::AutoInstallStepCommon);
  CopyNewerFiles(common, GetCorvalenCommonFilesDir());
  // Joins the names with semicolons and no leading one: "a.ocx;b.ocx".
  std::string unregister;
  for (const std::string& control : controls)
    unregister += (unregister.empty() ? "" : ";") + control;
  install::SetUninstallConfiguration(
      "Pagemender", "Pagemender " + LangStr(Msg::InstallVersionWord) + " " + job.VersionText,
      WithoutEndSlash(s), unregister, store.Location(), true);
  step(Msg::AutoInstallStepConfig);
  bool missing = false;
  // Paths that were given are written even when others are missing, so a later run finds only the
  // remaining placeholders.
  for (std::size_t i = 0; i < job.Placeholders.size(); ++i) {
    const std::string value = i < job.Values.size() ? job.Values[i] : std::string();
    if (!HoldsPath(value)) {
      missing = true;
      continue;
    }
    const TConfigKey key{crMachine, job.Placeholders[i].Key};
    // A key that has vanished since the search raises an error and is not created anew.
    if (!store.KeyExists(crMachine, key.Key)) RaiseError(Msg::ConfigKeyNotFound, key.Key);
    store.WriteValue(key, job.Placeholders[i].Name, value);
  }
  if (missing) return false;
  CreateProgramShortcuts(s, "", store.Location());
  // Comes last, so an error in any earlier step leaves the value in place and the site still
  // counts as unfinished.
  store.DeleteValueAt({crMachine, ""}, "AutoInstall");
  return true;
}

}  // namespace qy::pagemender
