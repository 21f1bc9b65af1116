// The wizard's rules without widgets: the destination page's texts and
// buttons for each kind of folder, the components a choice unpacks.
#include "programs/install/wizard_rules.h"

#include <gtest/gtest.h>

#include "lib/messages.h"

namespace qy::install {
namespace {

// Checks the wizard's decisions as plain functions: facts and choices go in; messages, button
// states, folder lists, page numbers and sums come out. Facts fills the input of the destination
// page, and tables pair further inputs with the results expected. The lookup of free space is
// passed in as a function, so the test decides the figures and can count the queries.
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

// Versions compare part by part as numbers, so 4.9 is older than 4.12 although it sorts after it
// as text. A letter ranks above the bare number: 4.1 over an installed 4.1b is a step back and
// blocks Next.
TEST(WizardRules, TheDestinationPageComparesVersionsByNumbers) {
  const struct {
    const char* what;
    TPathFacts facts;
    // Message numbers, 0 for none; each case sets exactly one of the two.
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
  // Two results follow from the case: an alert is red whenever there is one, and the description
  // depends only on whether an earlier version was found.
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
  // With languages alone the choices end at this page: Next is off and Install is on.
  TPathFacts languageOnly = Facts("/opt/x", false);
  languageOnly.LanguageOnly = true;
  EXPECT_FALSE(EvaluatePathPage(languageOnly).NextEnabled);
  EXPECT_TRUE(EvaluatePathPage(languageOnly).InstallEnabled);
  TPathFacts moved = Facts("/opt/new", false);
  moved.PreviousInstallFolder = "/opt/old/";
  EXPECT_EQ(EvaluatePathPage(moved).ConfigChoice, 1);
}

TEST(WizardRules, ChoicesGiveFoldersInTheirOrder) {
  // The flags stand for QY, TW, PM, French and English, in that order. TW is off, so its folders
  // must be missing from the list.
  TComponentChoice all{true, false, true, true, true};
  // Each component is followed by its French and English folders; Base is added last without being
  // chosen.
  EXPECT_EQ(ChooseComponents(all, false).Folders,
            (std::vector<std::string>{"PM", "LANG_fr/PM", "LANG_en/PM", "QY", "LANG_fr/QY",
                                      "LANG_en/QY", "Base", "LANG_fr/Base", "LANG_en/Base"}));
  EXPECT_TRUE(ChooseComponents(all, false).NextEnabled);
  // A language without a program is not enough, nor is a program without a language.
  EXPECT_FALSE(ChooseComponents({false, false, false, true, true}, false).NextEnabled);
  EXPECT_FALSE(ChooseComponents({true, false, false, false, false}, false).NextEnabled);
  EXPECT_EQ(ChooseComponents({false, false, false, false, true}, true).Folders.size(), 8u);
  EXPECT_EQ(NextWizardPage(wpPath, 1, true), wpInstall);
  EXPECT_EQ(NextWizardPage(wpWelcome, -1, false), wpWelcome);
}

TEST(WizardRules, SidePicturesFollowTheProgress) {
  // Each row holds the picture shown, the percentage and the picture expected. Picture n moves on
  // at n times 20%, one step at a time: 1 stays at 19% and becomes 2 at 20%, 3 becomes only 4 at
  // 100%, and 5 stays.
  const int steps[][3] = {{1, 19, 1}, {1, 20, 2},  {2, 39, 2}, {2, 40, 3},
                          {4, 80, 5}, {5, 100, 5}, {0, 0, 1},  {3, 100, 4}};
  for (const auto& s : steps)
    EXPECT_EQ(NextSidePicture(s[0], s[1], 7), s[2]) << s[0] << " at " << s[1] << "%";
}

TEST(WizardRules, TheDiskSpaceGridSumsEachFileSystem) {
  // The longest mount point wins, but only at a whole folder name: /home/ann/bigger belongs to
  // /home and /opt2 to the root. The final slash of an entry is dropped in the answer.
  const std::vector<std::string> mounts = {"/", "/home", "/home/ann/big/", "/opt", "/optional"};
  const struct {
    const char* path;
    const char* mount;
  } owners[] = {
      {"/home/ann/x", "/home"},
      {"/home/ann/big", "/home/ann/big"},
      {"/home/ann/bigger", "/home"},
      {"/optional/x", "/optional"},
      {"/opt2/x", "/"},
      {"/usr/lib/y", "/"},
  };
  for (const auto& owner : owners) EXPECT_EQ(MountPointOf(owner.path, mounts), owner.mount);

  std::vector<std::string> asked;
  // The root gets a figure of its own, so rows that mixed up their file systems would show.
  const auto free = [&](const std::string& mount) {
    asked.push_back(mount);
    return mount == "/" ? 5e9 : 7e9;
  };
  // 300 and 100 both fall on /opt and give 400, although another file system comes between them.
  const auto rows = DiskSpaceRows({{"/opt/lumi/bin/quillory", 300},
                                   {"/usr/lib/libq.so", 20},
                                   {"/opt/lumi/Models/a", 100},
                                   {"/home/ann/big/Favorites/b", 4}},
                                  mounts, free);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].MountPoint, "/opt") << "the destination's own first";
  EXPECT_EQ(rows[0].Needed, 400u);
  EXPECT_EQ(rows[0].Available, 7e9);
  EXPECT_EQ(rows[1].MountPoint, "/");
  EXPECT_EQ(rows[1].Needed, 20u);
  EXPECT_EQ(rows[1].Available, 5e9);
  EXPECT_EQ(rows[2].MountPoint, "/home/ann/big");
  EXPECT_EQ(asked.size(), 3u) << "each file system asked once";

  // A panel takes 90 pixels: (400 - 2 * 90) / 2 is 110, and (401 - 90) / 2 is 155.5, which gives
  // 156.
  EXPECT_EQ(FirstLanguagePanelLeft(400, 2), 110);
  EXPECT_EQ(FirstLanguagePanelLeft(401, 1), 156) << "rounded";

  // Half the spare width is filled with blanks: (80 - 40) / 2 / 4 is 5, and a text of 41 gives
  // 4.875, rounded to 5. A text as wide as its cell or wider gets none.
  const int blanks[][4] = {{80, 40, 4, 5}, {80, 80, 4, 0}, {80, 100, 4, 0}, {80, 41, 4, 5}};
  for (const auto& b : blanks) EXPECT_EQ(CentringBlanks(b[0], b[1], b[2]), b[3]) << b[1];
}

}  // namespace
}  // namespace qy::install
