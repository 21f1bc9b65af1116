// The installation wizard's rules.
#include "programs/install/wizard_rules.h"

#include <mntent.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "lib/install/install_routines.h"
#include "lib/messages.h"

namespace qy::install {

// `install` wins over `delta`. Otherwise the ends hold: page 0 with -1 stays 0, page 6 with +1
// stays 6.
int NextWizardPage(int page, int delta, bool install) {
  if (install) return wpInstall;
  return std::clamp(page + delta, 0, kWizardPages - 1);
}

// The languages are filled in first because `add` makes one "LANG_" folder for each. Tidewell with
// both languages gives TW, LANG_fr/TW, LANG_en/TW, then the same three for Base.
TChosenComponents ChooseComponents(const TComponentChoice& choice, bool languageOnly) {
  TChosenComponents chosen;
  if (choice.French) chosen.Languages.push_back("fr");
  if (choice.English) chosen.Languages.push_back("en");
  const auto add = [&](const std::string& folder) {
    chosen.Folders.push_back(folder);
    for (const std::string& code : chosen.Languages)
      chosen.Folders.push_back("LANG_" + code + "/" + folder);
  };
  if (choice.Pagemender || languageOnly) add("PM");
  if (choice.Tidewell || languageOnly) add("TW");
  if (choice.Quillory || languageOnly) add("QY");
  // Base only accompanies a program; with none chosen the list stays empty and Next stays
  // disabled.
  if (!chosen.Folders.empty()) add("Base");
  chosen.NextEnabled = !chosen.Folders.empty() && !chosen.Languages.empty();
  return chosen;
}

TPathPage EvaluatePathPage(const TPathFacts& facts) {
  TPathPage page;
  const bool typed = !facts.Folder.empty();
  // Next and Install exclude each other: a language-only installation starts from this page, and
  // an empty folder name disables both.
  page.NextEnabled = typed && !facts.LanguageOnly;
  page.InstallEnabled = typed && facts.LanguageOnly;
  // Overrides the two buttons set above, so it must run after them.
  const auto block = [&](int alert) {
    page.Alert = alert;
    page.AlertRed = true;
    page.NextEnabled = page.InstallEnabled = false;
  };
  if (!facts.ExistingVersion.empty()) {
    page.ConfigChoice = facts.ExistingConfigMode;
    page.Description = Msg::InstallExistingSoftware;
    page.DescriptionVersion = facts.ExistingVersion;
    const int order = CompareVersions(facts.InstallerVersion, facts.ExistingVersion);
    if (order < 0) {
      block(Msg::InstallOlderVersion);
    } else if (order > 0) {
      page.Comment = Msg::InstallReplacesVersion;
      page.CommentVersion = facts.InstallerVersion;
    } else {
      page.Comment = Msg::InstallSameVersion;
    }
    // Returning here keeps the rules for new folders away from an existing installation, the
    // programs root's refusal among them.
    return page;
  }
  // 1 only when an earlier installation is known in another folder; a first installation, or the
  // same folder again, gives 0.
  page.ConfigChoice = !facts.PreviousInstallFolder.empty() && !facts.SameAsPrevious ? 1 : 0;
  page.Description = Msg::InstallNewFolderText;
  if (facts.Exists && facts.IsProgramsRoot) block(Msg::InstallIntoProgramsRoot);
  else page.Comment = facts.Exists ? Msg::InstallFolderExists : Msg::InstallFolderToCreate;
  return page;
}

bool InstallAllowed(int shortcutChoice, const std::string& existingFolder,
                    const std::string& newFolder) {
  if (shortcutChoice == 0) return true;
  // Any choice other than 0 and 1 is treated as a new folder and needs its name.
  return shortcutChoice == 1 ? !existingFolder.empty() : !newFolder.empty();
}

std::string MountPointOf(const std::string& path, const std::vector<std::string>& mountPoints) {
  std::string best = "/";
  for (const std::string& mount : mountPoints) {
    std::string head = mount;
    while (head.size() > 1 && head.back() == '/') head.pop_back();
    // The added "/" keeps "/home" from holding "/home2/a". Of "/home" and "/home/user", the longer
    // wins for "/home/user/a".
    const bool holds = head == "/" || path == head || path.rfind(head + "/", 0) == 0;
    if (holds && head.size() > best.size()) best = head;
  }
  return best;
}

std::vector<TDiskSpaceRow> DiskSpaceRows(
    const std::vector<std::pair<std::string, std::uint64_t>>& needs,
    const std::vector<std::string>& mountPoints,
    const std::function<double(const std::string&)>& freeBytes) {
  std::vector<TDiskSpaceRow> rows;
  for (const auto& [path, bytes] : needs) {
    const std::string mount = MountPointOf(path, mountPoints);
    auto row = std::find_if(rows.begin(), rows.end(),
                            [&](const TDiskSpaceRow& r) { return r.MountPoint == mount; });
    // `freeBytes` is asked once for each mount point, when its row is made. Needs of 10 and 5
    // bytes under the same mount give one row of 15.
    if (row == rows.end()) row = rows.insert(rows.end(), {mount, 0, freeBytes(mount)});
    row->Needed += bytes;
  }
  return rows;
}

namespace {

namespace fs = std::filesystem;

// The path with its existing part resolved (links, "..") and the rest kept:
// a destination still to be created lands where its nearest folder is.
std::string ResolvedPath(const std::string& path) {
  std::error_code error;
  fs::path existing = fs::absolute(path, error), rest;
  // Moves missing names from the end of `existing` to the front of `rest`: for "/opt/new/bin" with
  // only "/opt" there, `rest` becomes "new/bin". The root test ends the climb at "/".
  while (!existing.empty() && !fs::exists(existing, error) && existing != existing.root_path()) {
    rest = existing.filename() / rest;
    existing = existing.parent_path();
  }
  fs::path resolved = fs::canonical(existing, error);
  if (error) resolved = existing;
  // Joining an empty `rest` would add an end slash, hence the separate case.
  return (rest.empty() ? resolved : resolved / rest).lexically_normal().string();
}

std::vector<std::string> MountTable() {
  std::vector<std::string> mounts;
  // Each name is copied at once, since getmntent reuses its buffer. If the table does not open,
  // the list is empty and every path falls to "/".
  if (FILE* table = ::setmntent("/proc/self/mounts", "r")) {
    while (const mntent* entry = ::getmntent(table)) mounts.emplace_back(entry->mnt_dir);
    ::endmntent(table);
  }
  return mounts;
}

}  // namespace

std::vector<TDiskSpaceRow> SystemDiskSpaceRows(
    const std::vector<std::pair<std::string, std::uint64_t>>& needs) {
  std::vector<std::pair<std::string, std::uint64_t>> resolved;
  resolved.reserve(needs.size());
  // Resolved first because MountPointOf compares text and would not see that a link leads to
  // another file system.
  for (const auto& [path, bytes] : needs) resolved.emplace_back(ResolvedPath(path), bytes);
  return DiskSpaceRows(resolved, MountTable(), DiskFreeBytes);
}

// Width 100, text 45 and blanks of 4 give 55 / 2 / 4 = 6.875, so 7. A text wider than the column
// gives 0, as does a blank width of 0, which could not divide.
int CentringBlanks(int columnWidth, int textWidth, int blankWidth) {
  if (blankWidth <= 0) return 0;
  return std::max(0, int(std::lround(double(columnWidth - textWidth) / 2 / blankWidth)));
}

int NextSidePicture(int current, int percent, int pages) {
  // Also keeps the division below from meeting 0. With 7 pictures the step is 20: picture 2 moves
  // on at 40 percent, and picture 5 stays.
  if (pages <= 2 || current >= pages - 2) return current;
  const int step = int(std::lround(100.0 / (pages - 2)));
  return percent >= step * current ? current + 1 : current;
}

// Two panels in a width of 500 start at (500 - 180) / 2 = 160; panels wider than the page give a
// negative edge.
int FirstLanguagePanelLeft(int panelWidth, int count) {
  return int(std::lround((panelWidth - count * kLanguagePanelWidth) / 2.0));
}

}  // namespace qy::install
