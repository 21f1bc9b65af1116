// The installation wizard's rules.
#include "programs/install/wizard_rules.h"

#include <algorithm>

#include "lib/install/install_routines.h"
#include "lib/messages.h"

namespace qy::install {

int NextWizardPage(int page, int delta, bool install) {
  if (install) return wpInstall;
  return std::clamp(page + delta, 0, kWizardPages - 1);
}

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
  if (!chosen.Folders.empty()) add("Base");
  chosen.NextEnabled = !chosen.Folders.empty() && !chosen.Languages.empty();
  return chosen;
}

TPathPage EvaluatePathPage(const TPathFacts& facts) {
  TPathPage page;
  const bool typed = !facts.Folder.empty();
  page.NextEnabled = typed && !facts.LanguageOnly;
  page.InstallEnabled = typed && facts.LanguageOnly;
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
    return page;
  }
  page.ConfigChoice = !facts.PreviousInstallFolder.empty() && !facts.SameAsPrevious ? 1 : 0;
  page.Description = Msg::InstallNewFolderText;
  if (facts.Exists && facts.IsProgramsRoot) block(Msg::InstallIntoProgramsRoot);
  else page.Comment = facts.Exists ? Msg::InstallFolderExists : Msg::InstallFolderToCreate;
  return page;
}

bool InstallAllowed(int shortcutChoice, const std::string& existingFolder,
                    const std::string& newFolder) {
  if (shortcutChoice == 0) return true;
  return shortcutChoice == 1 ? !existingFolder.empty() : !newFolder.empty();
}

}  // namespace qy::install
