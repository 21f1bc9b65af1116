// The wizard's rules without widgets: the destination page's texts and
// buttons for each kind of folder, the components a choice unpacks.
#include "programs/install/wizard_rules.h"

#include <gtest/gtest.h>

#include "lib/messages.h"

namespace qy::install {
namespace {

TPathFacts Facts(const char* folder, bool exists, bool root = false, const char* existing = "",
                 const char* installer = "4.12") {
  TPathFacts facts;
  facts.Folder = folder;
  facts.Exists = exists;
  facts.IsProgramsRoot = root;
  facts.ExistingVersion = existing;
  facts.InstallerVersion = installer;
  return facts;
}

TEST(WizardRules, TheDestinationPageComparesVersionsByNumbers) {
  const struct {
    const char* what;
    TPathFacts facts;
    int comment, alert;
    bool next;
  } cases[] = {
      {"newer by number", Facts("/opt/x", true, false, "4.9", "4.12"), Msg::InstallReplacesVersion,
       0, true},
      {"older by letter", Facts("/opt/x", true, false, "4.1b", "4.1"), 0, Msg::InstallOlderVersion,
       false},
      {"same", Facts("/opt/x", true, false, "4.1b", "4.1b"), Msg::InstallSameVersion, 0, true},
      {"programs root", Facts("/opt", true, true, "", "4.12"), 0, Msg::InstallIntoProgramsRoot,
       false},
      {"existing", Facts("/opt/x", true, false, "", "4.12"), Msg::InstallFolderExists, 0, true},
      {"to create", Facts("/opt/y", false, false, "", "4.12"), Msg::InstallFolderToCreate, 0, true},
      {"empty", Facts("", false, false, "", "4.12"), Msg::InstallFolderToCreate, 0, false},
  };
  for (const auto& c : cases) {
    const TPathPage page = EvaluatePathPage(c.facts);
    EXPECT_EQ(page.Comment, c.comment) << c.what;
    EXPECT_EQ(page.Alert, c.alert) << c.what;
    EXPECT_EQ(page.AlertRed, c.alert != 0) << c.what;
    EXPECT_EQ(page.NextEnabled, c.next) << c.what;
    EXPECT_EQ(page.Description, c.facts.ExistingVersion.empty() ? Msg::InstallNewFolderText
                                                                : Msg::InstallExistingSoftware)
        << c.what;
  }
  TPathFacts languageOnly = Facts("/opt/x", false);
  languageOnly.LanguageOnly = true;
  EXPECT_FALSE(EvaluatePathPage(languageOnly).NextEnabled);
  EXPECT_TRUE(EvaluatePathPage(languageOnly).InstallEnabled);
  TPathFacts moved = Facts("/opt/new", false);
  moved.PreviousInstallFolder = "/opt/old/";
  EXPECT_EQ(EvaluatePathPage(moved).ConfigChoice, 1);
}

TEST(WizardRules, ChoicesGiveFoldersInTheirOrder) {
  TComponentChoice all{true, false, true, true, true};
  EXPECT_EQ(ChooseComponents(all, false).Folders,
            (std::vector<std::string>{"PM", "LANG_fr/PM", "LANG_en/PM", "QY", "LANG_fr/QY",
                                      "LANG_en/QY", "Base", "LANG_fr/Base", "LANG_en/Base"}));
  EXPECT_TRUE(ChooseComponents(all, false).NextEnabled);
  EXPECT_FALSE(ChooseComponents({false, false, false, true, true}, false).NextEnabled);
  EXPECT_FALSE(ChooseComponents({true, false, false, false, false}, false).NextEnabled);
  EXPECT_EQ(ChooseComponents({false, false, false, false, true}, true).Folders.size(), 8u);
  EXPECT_EQ(NextWizardPage(wpPath, 1, true), wpInstall);
  EXPECT_EQ(NextWizardPage(wpWelcome, -1, false), wpWelcome);
}

}  // namespace
}  // namespace qy::install
