// The installer engine on packages that Python's zipfile and hashlib build,
// installed into the test's own prefix.
#include "programs/install/installator.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "lib/install/install_routines.h"
#include "lib/shell/version_note.h"
#include "lib/tests/test_support.h"
#include "lib/worklog.h"
#include "platform/ini_file.h"
#include "platform/registry.h"
#include "platform/spawn.h"
#include "platform/special_folders.h"
#include "programs/install/uninstall.h"

// This test program's version, for the shared files it stands for.
LUMI_VERSION_NOTE(4, 2, 0, 0);

namespace fs = std::filesystem;

namespace qy::testing {
namespace {

using namespace qy::install;
using Items = std::vector<std::pair<std::string, std::string>>;

// Gives the tests a data home, a machine hive and packages of their own. A test usually builds a
// package with Package(), constructs an engine on it, sets the folder and the chosen components,
// and then runs one or more engine steps and reads the files they left.
class Installator : public FoundationTest {
 protected:
  // The base class is set up first and torn down last, so the overrides made here exist only while
  // its environment does. XDG_DATA_HOME decides where QY/Common items and launchers go; the hive
  // file stands in for the machine's registry.
  void SetUp() override {
    FoundationTest::SetUp();
    ::setenv("XDG_DATA_HOME", P("data").c_str(), 1);
    SetRegistryHiveFile(RegistryHive::LocalMachine, P("settings/machine.reg"));
  }
  void TearDown() override {
    ::unsetenv("XDG_DATA_HOME");
    // The overrides are process-wide and would reach the next test. The settings folder is reset
    // here although SetUp does not set it, because a test may set it and then stop at a failed
    // ASSERT.
    SetRegistryHiveFile(RegistryHive::LocalMachine, {});
    special::SetSuiteSettingsDir({});
    FoundationTest::TearDown();
  }
  // Creates missing parent folders and replaces an existing file. Binary mode keeps the bytes
  // exact, which the size and content comparisons rely on. The stream is a temporary, so the file
  // is closed before the function returns.
  void Write(const std::string& rel, const std::string& content) {
    fs::create_directories(fs::path(P(rel)).parent_path());
    std::ofstream(P(rel), std::ios::binary) << content;
  }
  // Builds the package `rel` of these items; true when Python did.
  std::string Package(const std::string& rel, const Items& items, const char* mode = "good") {
    // Arguments are single-quoted for the shell, so an item name such as C:\x reaches the script
    // unchanged; a name or path must therefore not contain a single quote itself.
    std::string command =
        "/usr/bin/python3 " LUMI_TEST_SOURCE_DIR "/make_pak.py '" + P(rel) + "' " + mode;
    // Contents are handed over as files, so they may be of any length and hold any bytes.
    // Numbering restarts at 1 on each call and overwrites the earlier contents, which is harmless
    // because the earlier archive is already built.
    int n = 0;
    for (const auto& [name, content] : items) {
      const std::string file = "content/" + std::to_string(++n);
      Write(file, content);
      command += " '" + name + "' '" + P(file) + "'";
    }
    fs::create_directories(fs::path(P(rel)).parent_path());
    // EXPECT rather than ASSERT, since an ASSERT returns without a value and this function has to
    // return a path.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return P(rel);
  }
  // The first path part is the component, or the first two for LANG_ items, as in LANG_fr/QY. The
  // contents have known lengths that the size checks count on, so changing a text here changes the
  // expected sums.
  static Items Suite() {
    return {
        {"Base/bin/Quillory", "program"},        {"QY/System/Quillcore41.so", "shared"},
        {"QY/Models/Invoice.qmd", "model v2"},   {"QY/Favorites/Live/Sales.qnd", "favourite v2"},
        {"QY/Common/Share.txt", "common"},       {"LANG_fr/QY/Help/x.htm", "aide"},
        {"LANG_fr/Base/Licence.htm", "licence"}, {"LANG_en/Base/Licence.htm", "licence"},
        {"TW/bin/Tidewell", "browser"}};
  }
};

TEST_F(Installator, PackagesGiveComponentsLanguagesAndDestinations) {
  TInstallator engine(Package("cd/install.pak", Suite()));
  EXPECT_EQ(engine.PackageItems().size(), 9u);
  EXPECT_EQ(engine.PackageLanguages(), (std::vector<std::string>{"en", "fr"}));
  EXPECT_FALSE(engine.LanguageOnlyPackage());
  // Adds the four items directly under QY: "shared" 6, "model v2" 8, "favourite v2" 12 and
  // "common" 6, 32 bytes in all. The French help page counts under LANG_FR/QY instead. The keys
  // are upper case whatever the package's spelling, and HasComponent ignores case too.
  EXPECT_EQ(engine.ComponentSizes().at("QY"), 6u + 8 + 12 + 6);
  EXPECT_EQ(engine.ComponentSizes().at("LANG_FR/QY"), 4u);
  EXPECT_TRUE(engine.HasComponent("tw"));
  EXPECT_FALSE(engine.HasComponent("PM"));

  engine.SetInstallFolder(P("prefix"));
  const std::string common = P("data") + "/Corvalen/";
  // The destination is worked out from the item's path alone: x.chm and y.so are not in the
  // package. System becomes lib, the language code moves below Lang, Base maps to the prefix
  // itself, "models" takes the spelling Models, and Common leaves the prefix for the data home.
  const struct {
    const char* item;
    std::string destination;
  } cases[] = {{"QY/System/Quillcore41.so", P("prefix/lib/Quillcore41.so")},
               {"LANG_fr/QY/Help/x.chm", P("prefix/Lang/fr/Help/x.chm")},
               {"Base/bin/y.so", P("prefix/bin/y.so")},
               {"QY/models/a/b.qmd", P("prefix/Models/a/b.qmd")},
               {"QY/Favorites/Live/Sales.qnd", P("prefix/Favorites/Live/Sales.qnd")},
               {"QY/Common/Share.txt", common + "Share.txt"}};
  for (const auto& c : cases) EXPECT_EQ(engine.ItemDestination(c.item), c.destination) << c.item;

  // The lookup ignores case, and an item the package lacks gives an empty string instead of an
  // error, so callers have to test the result.
  const std::string licence = engine.ExtractToTemp("lang_FR/base/licence.htm");
  EXPECT_EQ(ReadFile(licence), "licence");
  EXPECT_EQ(engine.ExtractToTemp("LANG_de/Base/Licence.htm"), "");
}

// Items that would land outside the prefix, a manifest that does not match
// and a cut archive are refused before anything is written.
TEST_F(Installator, DamagedPackagesAreRefusedWhole) {
  // Each case expected to give error 3 also holds a LANG_en item, so that the missing language,
  // which has its own error 15015, cannot be the reason for the refusal. "QY" without a slash
  // names a component but no file in it.
  const struct {
    const char* what;
    Items items;
    const char* mode;
    int error;
  } cases[] = {
      {"parent", {{"Base/bin/a", "a"}, {"LANG_en/Base/../../../x", "x"}}, "good", 3},
      {"absolute", {{"LANG_en/Base/a", "a"}, {"/etc/x", "x"}}, "good", 3},
      {"drive", {{"LANG_en/Base/a", "a"}, {"C:\\x", "x"}}, "good", 3},
      {"no folder", {{"LANG_en/Base/a", "a"}, {"QY", "x"}}, "good", 3},
      {"wrong digest", {{"LANG_en/Base/a", "a"}, {"QY/b", "b"}}, "wrong", 3},
      {"no manifest", {{"LANG_en/Base/a", "a"}}, "missing", 3},
      {"unlisted", {{"LANG_en/Base/a", "a"}, {"QY/b", "b"}}, "unlisted", 3},
      {"truncated", {{"LANG_en/Base/a", std::string(5000, 'a')}}, "truncated", 3},
      {"no language", {{"QY/bin/a", "a"}}, "good", 15015},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string package = Package("bad/" + std::to_string(++n) + ".pak", c.items, c.mode);
    std::string detail;
    // The constructor alone does the checking: no folder is set and InstallFiles is not called. A
    // refused package thus gives no engine to work with.
    EXPECT_EQ(ErrorOf([&] { TInstallator engine(package); }, &detail), c.error) << c.what;
    // Error 3 carries the package's path as its detail; for the missing language only the code is
    // checked.
    if (c.error == 3) {
      EXPECT_EQ(detail, package) << c.what;
    }
  }
  EXPECT_FALSE(fs::exists("/etc/x"));
  EXPECT_FALSE(fs::exists(P("x")));
}

// The argument is the installer's own path, which need not exist; its folder is what gets
// searched. A single package is taken under any name, two are ambiguous, and install.pak settles
// the choice even with three present. A missing folder gives the same message as an ambiguous one.
TEST_F(Installator, ThePackageLiesBesideTheInstaller) {
  std::string detail;
  Package("one/any.pak", Suite());
  EXPECT_EQ(FindInstallPackage(P("one/install")), P("one/any.pak"));
  Package("one/other.pak", Suite());
  EXPECT_EQ(ErrorOf([&] { FindInstallPackage(P("one/install")); }, &detail), Msg::InvalidCdRom);
  EXPECT_EQ(detail, "#1");
  Package("one/install.pak", Suite());
  EXPECT_EQ(FindInstallPackage(P("one/install.x86")), P("one/install.pak"));
  EXPECT_EQ(ErrorOf([&] { FindInstallPackage(P("none/install")); }, &detail), Msg::InvalidCdRom);
}

// A reinstallation keeps the users' folders and changed models in a dated
// backup, leaves equal ones alone, and removes the unpacked agreement.
TEST_F(Installator, ReinstallingKeepsWhatUsersMade) {
  // Three situations before the run: a folder the package knows nothing of, a model that differs
  // from the packaged one, and a favourite with the same bytes as the packaged one.
  Write("prefix/UserSite/page.htm", "mine");
  Write("prefix/Models/Invoice.qmd", "model v1 changed");
  Write("prefix/Favorites/Live/Sales.qnd", "favourite v2");
  TInstallator engine(Package("cd/install.pak", Suite()));
  engine.SetInstallFolder(P("prefix"));
  // TW and the English items are left out on purpose, so that the absence of Tidewell below shows
  // that the choice is respected.
  engine.ChosenFolders = {"QY", "LANG_fr/QY", "Base", "LANG_fr/Base"};
  std::vector<int> percentages;
  // The callback writes into a local vector by reference, which is sound because the engine calls
  // it during InstallFiles, while the vector is alive.
  engine.OnFileProgress = [&](const std::string&, int percent, int) {
    percentages.push_back(percent);
  };
  engine.InstallFiles();

  EXPECT_EQ(ReadFile(P("prefix/bin/Quillory")), "program");
  // The executable bit goes to the program in bin and not to the help page, so permissions depend
  // on the item and are not one mode for the whole package.
  EXPECT_EQ(fs::status(P("prefix/bin/Quillory")).permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
  EXPECT_EQ(fs::status(P("prefix/Lang/fr/Help/x.htm")).permissions() & fs::perms::owner_exec,
            fs::perms::none);
  EXPECT_EQ(ReadFile(P("prefix/lib/Quillcore41.so")), "shared");
  EXPECT_EQ(ReadFile(P("prefix/Models/Invoice.qmd")), "model v2");
  EXPECT_EQ(ReadFile(P("prefix/Lang/fr/Help/x.htm")), "aide");
  EXPECT_FALSE(fs::exists(P("prefix/Lang/fr/Licence.htm")));
  EXPECT_FALSE(fs::exists(P("prefix/bin/Tidewell"))) << "not chosen";
  EXPECT_FALSE(fs::exists(P("prefix/UserSite")));
  const std::string backup = engine.BackupFolder();
  // BackupFolder() ends in a slash, hence two steps up: from prefix/Backup/(date)/ the first
  // parent_path drops only the slash and the second drops the dated name, leaving prefix/Backup.
  EXPECT_EQ(fs::path(backup).parent_path().parent_path(), fs::path(P("prefix/Backup")));
  EXPECT_EQ(ReadFile(backup + "UserSite/page.htm"), "mine");
  EXPECT_EQ(ReadFile(backup + "Models/Invoice.qmd"), "model v1 changed");
  EXPECT_FALSE(fs::exists(backup + "Favorites")) << "an equal favourite is not backed up";
  // All chosen bytes are accounted for at the end, yet the last percentage reported stays below
  // 100. Equal neighbours are allowed, as is_sorted only rejects a step backwards.
  EXPECT_EQ(engine.DoneSize(), engine.TotalSize());
  ASSERT_FALSE(percentages.empty());
  EXPECT_TRUE(std::is_sorted(percentages.begin(), percentages.end()));
  EXPECT_LT(percentages.back(), 100);
}

// Without the language's texts each launcher is still a file of its own.
TEST_F(Installator, LaunchersWithoutTextsAreNamedAfterTheirPrograms) {
  // The programs are put in place by hand because InstallFiles is not run here, and no installer
  // language is set, so there are no texts to name the launchers by.
  for (const char* program : {"quillory", "tidewell", "pagemender"})
    Write(std::string("prefix/bin/") + program, "program");
  TInstallator engine(Package("cd/install.pak", Suite()));
  engine.SetInstallFolder(P("prefix"));
  // Launchers are written to applications/ plus ShortcutFolder below XDG_DATA_HOME. The variable
  // is switched after the engine is constructed and still takes effect, so it is read no earlier
  // than that.
  setenv("XDG_DATA_HOME", P("xdg").c_str(), 1);
  engine.ShortcutFolder = "Lumidesk";
  engine.CreateShortcuts();
  unsetenv("XDG_DATA_HOME");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(P("xdg/applications/Lumidesk")))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no defined order, so the names are sorted before they are compared
  // with a fixed list.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"pagemender.desktop", "quillory.desktop",
                                             "tidewell.desktop"}));
}

TEST_F(Installator, FoldersThatCannotBeWrittenAreRefused) {
  TInstallator engine(Package("cd/install.pak", Suite()));
  std::string detail;
  // /proc refuses new files even to root, so the test gives the same result whoever runs it. The
  // refusal comes from SetInstallFolder itself, before any file is copied.
  EXPECT_EQ(ErrorOf([&] { engine.SetInstallFolder("/proc/"); }, &detail), Msg::CantWriteRegistry);
  EXPECT_EQ(detail, "/proc/");
}

TEST_F(Installator, TheProposedFolderComesFromTheEarlierInstallation) {
  TInstallator engine(Package("cd/install.pak", Suite()));
  Registry machine(RegistryHive::LocalMachine);
  ASSERT_TRUE(machine.OpenKey("\\Software\\Corvalen\\Lumidesk", true));
  // A recorded folder that is gone is still proposed, with a slash added, but does not count as a
  // previous installation. The two answers must stay apart: one fills in the path, the other says
  // there is something to take over.
  ASSERT_TRUE(machine.WriteString("Path", P("gone")));
  engine.ProposeInstallFolder();
  EXPECT_EQ(engine.InstallFolder(), P("gone") + "/");
  EXPECT_EQ(engine.PreviousInstallFolder(), "") << "a folder that no longer exists";

  // Version and model folder come from the INI file in the old bin, not from the registry. The
  // model path gains its closing slash; the favourites have no entry and fall back to the folder
  // below the old installation.
  Write("old/bin/Lumidesk.ini", "[General]\nVersion=4.1b\nModelPath=/shared/models\n");
  ASSERT_TRUE(machine.WriteString("Path", P("old")));
  engine.ProposeInstallFolder();
  EXPECT_EQ(engine.PreviousInstallFolder(), P("old") + "/");
  EXPECT_EQ(engine.ExistingVersion(), "4.1b");
  EXPECT_EQ(engine.ModelFolder(), "/shared/models/");
  EXPECT_EQ(engine.FavoriteFolder(), P("old/Favorites/"));

  // The user's language is taken when the package has it, otherwise the current one, otherwise the
  // package's first. With user "it", current "fr" and package de, fr the answer is fr; without a
  // current language it is de. No case sets user and current against each other.
  const struct {
    const char* user;
    const char* current;
    std::vector<std::string> package;
    const char* chosen;
  } languages[] = {{"it", "", {"en", "fr"}, "en"},
                   {"fr", "", {"en", "fr"}, "fr"},
                   {"it", "fr", {"de", "fr"}, "fr"},
                   {"it", "", {"de", "fr"}, "de"}};
  for (const auto& c : languages)
    EXPECT_EQ(TInstallator::ChooseLanguage(c.package, c.user, c.current), c.chosen) << c.user;
}

// What Python's configparser reads of an INI file: "section.name=value"
// lines, sorted.
std::string ConfigParser(const std::string& file) {
  // A reader independent of IniFile, so that an error shared by writing and reading would show.
  // Interpolation is off to leave percent signs alone, and optionxform=str keeps the case of
  // names, which configparser would lower. The \n in the C++ text separates Python statements,
  // while \\n reaches Python as an escape.
  const std::string command =
      "/usr/bin/python3 -c \"import configparser,sys\n"
      "c=configparser.ConfigParser(interpolation=None)\nc.optionxform=str\n"
      "c.read(sys.argv[1],encoding='utf-8')\n"
      "print('\\n'.join(sorted(s+'.'+k+'='+v for s in c.sections() for k,v in c[s].items())))"
      "\" '" +
      file + "'";
  std::string out;
  // If the pipe cannot be opened the result is empty, which fails the callers' searches for
  // expected lines. Lines longer than the buffer arrive in pieces and are joined again.
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  return out;
}

// Mode 1 writes the whole configuration into bin/Lumidesk.ini: the
// package's defaults with "LumideskPath" replaced, the connectors' answers;
// a second run keeps what the first (or the user) wrote.
TEST_F(Installator, TheInstalledConfigurationKeepsOldValues) {
  // The defaults are read from config.ini beside the package. NewUser values end up in General and
  // its subsections lose the prefix. The placeholder stands for the folder with its slash, so
  // LumideskPathDemo/Start.htm becomes prefix/Demo/Start.htm.
  Write("cd/config.ini",
        "[General]\nModelPath=LumideskPathModels/\nUserLanguage=xx\n"
        "[NewUser]\nStartPage=LumideskPathDemo/Start.htm\n"
        "[NewUser\\Labels]\nColor=blue\n[NewUser\\Quillory]\nGrid=1\n"
        "[NewUser\\Tidewell]\nRows=9\n");
  TInstallator engine(Package("cd/install.pak", Suite()));
  engine.SetInstallFolder(P("prefix"));
  engine.ChosenFolders = {"QY", "Base"};
  // German is chosen but has no library in this prefix; French has one, written below, and is the
  // language expected in the Languages section.
  engine.ChosenLanguages = {"fr", "de"};
  engine.InstallerVersion = "4.12";
  engine.SetInstallerLanguage("fr");
  fs::create_directories(P("prefix/bin"));
  // One real connector that answers with its level, one file that cannot be loaded, and one that
  // is not loaded at all. Both of the latter must end with MaxLevel -1 rather than stop the
  // configuration.
  fs::copy_file(LUMI_SUITE_DIR "/bin/TextFileFeed.so", P("prefix/bin/TextFileFeed.so"));
  Write("prefix/bin/BrokenFeed.so", "not a library");
  Write("prefix/bin/BDEFeed.so", "never loaded");
  // The demo data is looked up without regard to case, and the spelling found on disk is what gets
  // written: Demo/data for the text files, excel_demo.XLSX for the workbook. The text connector
  // gets a folder, the Excel one a file.
  Write("prefix/Demo/data/customers.csv", "Id\n");
  Write("prefix/lang/fr/qylang.so", "texts");
  Write("prefix/Demo/Data/Excel_Demo/excel_demo.XLSX", "book");
  engine.WriteConfiguration(1);

  const std::string ini = P("prefix/bin/Lumidesk.ini");
  EXPECT_EQ(engine.ConfigLocation(), ini);
  const std::string prefix = P("prefix/");
  const std::string read = ConfigParser(ini);
  // Each line is searched for with its newline, so a value must match to its end and not merely
  // begin alike. ModelPath from the defaults appears as SharedModelPath, and its old name must be
  // absent, as checked below.
  for (const std::string& line : std::vector<std::string>{
           std::string("General.Version=4.12"), "General.Path=" + prefix,
           "General.SharedModelPath=" + prefix + "Models/", "General.UserLanguage=fr",
           "General.StartPage=" + prefix + "Demo/Start.htm", "Labels.Color=blue", "Quillory.Grid=1",
           "Languages.fr=Français", "DataConnectors\\Broken.MaxLevel=-1",
           "DataConnectors\\BDE.MaxLevel=-1", "DataConnectors\\TextFile.MaxLevel=2",
           "DataConnectors\\TextFile\\Databases.Demo=" + prefix + "Demo/data",
           "DataConnectors\\Excel\\Databases.Excel_Demo=" + prefix +
               "Demo/Data/Excel_Demo/excel_demo.XLSX"})
    EXPECT_NE(read.find(line + "\n"), std::string::npos) << line << "\n" << read;
  for (const char* absent : {"Tx_Demo", "Access_Demo"})
    EXPECT_EQ(read.find(absent), std::string::npos) << "no such data installed: " << absent;
  EXPECT_EQ(read.find("Tidewell.Rows"), std::string::npos) << "not chosen";
  EXPECT_EQ(read.find("General.ModelPath="), std::string::npos);
  // Only the presence of a description is checked, since its text is the connector's own.
  EXPECT_NE(read.find("DataConnectors\\TextFile.Description="), std::string::npos);
  const IniDocument manifest = IniDocument::Parse(ReadFile(UninstallManifest("Corvalen_Quillory")));
  // In mode 1 the uninstall entry's ConfigKey is the INI file's path, which tells the uninstaller
  // where the configuration is.
  EXPECT_EQ(manifest.Value("Uninstall", "ConfigKey"), ini);
  EXPECT_EQ(manifest.Value("Uninstall", "Path"), prefix);

  // The user's red must survive although the package's default is blue. The per-program green
  // written next must not take its place: that key is dropped, not moved to Labels.
  IniFile(ini).WriteString("Labels", "Color", "red");
  // What an older version left: a per-program labels key, a renamed value.
  IniFile(ini).WriteString("Quillory\\Labels", "Color", "green");
  IniFile(ini).WriteString("Quillory", "NormalJumpColor", "255");
  TInstallator again(P("cd/install.pak"));
  again.SetInstallFolder(P("prefix"));
  again.ChosenFolders = {"QY", "Base"};
  again.InstallerVersion = "4.13";
  // Mode 0 would mean the registry, but an INI file already in bin wins. Version is renewed to
  // 4.13 all the same, so keeping old values does not extend to what describes the installation
  // itself.
  again.WriteConfiguration(0);
  EXPECT_EQ(again.ConfigLocation(), ini) << "the file there is used whatever the mode";
  const std::string reread = ConfigParser(ini);
  EXPECT_NE(reread.find("Labels.Color=red\n"), std::string::npos) << reread;
  EXPECT_NE(reread.find("General.Version=4.13\n"), std::string::npos);
  EXPECT_EQ(reread.find("Quillory\\Labels"), std::string::npos) << reread;
  EXPECT_NE(reread.find("Quillory.NormalLinkColor=255\n"), std::string::npos) << reread;
  EXPECT_NE(reread.find("Quillory.Grid=1\n"), std::string::npos) << "the program's own key stays";
}

// The installed programs speak a language whose library the installation
// holds (the installer may speak one it has only an agreement for), and
// list only such languages.
TEST_F(Installator, TheLanguageWrittenHasItsLibrary) {
  Write("cd/config.ini", "[General]\nUserLanguage=xx\n[NewUser]\nDefaultReportLanguage=xx\n");
  const std::string package = Package("cd/install.pak", Suite());
  // The installer's language is written if its library is there, even when it was not chosen
  // (third case). Otherwise a chosen language with a library is used (first case), and failing
  // that one that is merely present (last case). The list follows the order of choice, "fr en" in
  // the second case.
  const struct {
    const char* installer;
    std::vector<std::string> chosen, libraries;
    const char* written;
    const char* listed;
  } cases[] = {
      {"en", {"fr", "en"}, {"fr"}, "fr", "fr"},
      {"en", {"fr", "en"}, {"en", "fr"}, "en", "fr en"},
      {"fr", {"en"}, {"en", "fr"}, "fr", "en fr"},
      {"fr", {"fr"}, {"de"}, "de", "de"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A prefix for each case keeps the libraries of one case from counting in the next. An empty
    // file is enough, as the library's presence decides and not its contents.
    const std::string prefix = "prefix" + std::to_string(++n) + "/";
    for (const std::string& code : c.libraries) Write(prefix + "lang/" + code + "/qylang.so", "");
    TInstallator engine(package);
    engine.SetInstallerLanguage(c.installer);
    engine.SetInstallFolder(P(prefix));
    engine.ChosenFolders = {"QY", "Base"};
    engine.ChosenLanguages = c.chosen;
    engine.WriteConfiguration(1);
    const IniFile ini(P(prefix + "bin/Lumidesk.ini"));
    EXPECT_EQ(ini.ReadString("General", "UserLanguage"), c.written) << n;
    EXPECT_EQ(ini.ReadString("General", "DefaultReportLanguage"), c.written) << n;
    std::string listed;
    for (const auto& [code, name] : ini.ReadSectionValues("Languages"))
      listed += (listed.empty() ? "" : " ") + code;
    EXPECT_EQ(listed, c.listed) << n;
  }
}

// Mode 0 writes the machine's registry tree; a reinstallation there renames
// the values older versions named otherwise and drops their per-program
// labels key.
TEST_F(Installator, AReinstallationInTheRegistryTreeUpdatesOlderKeys) {
  const std::string base = "\\Software\\Corvalen\\Lumidesk\\";
  TInstallator engine(Package("cd/install.pak", Suite()));
  engine.SetInstallFolder(P("prefix"));
  engine.ChosenFolders = {"QY", "Base"};
  engine.InstallerVersion = "4.12";
  // No INI file exists in this prefix, so mode 0 takes effect and the values land in the
  // redirected hive, where the test reads them directly.
  engine.WriteConfiguration(0);
  Registry machine(RegistryHive::LocalMachine);
  ASSERT_TRUE(machine.OpenKey(base, false));
  EXPECT_EQ(machine.ReadString("Version"), "4.12");
  // Leftovers of both kinds are planted in different places: the labels key below NewUser, the old
  // value name in the program's key outside it. The update has to visit both.
  ASSERT_TRUE(machine.OpenKey(base + "NewUser\\Quillory\\Labels", true));
  ASSERT_TRUE(machine.WriteString("Color", "green"));
  ASSERT_TRUE(machine.OpenKey(base + "Quillory", true));
  ASSERT_TRUE(machine.WriteString("RunningJumpColor", "255"));
  machine.CloseKey();

  // InstallFiles was not run, so the folder is created here; an installation whose folder is gone
  // does not count as a previous one.
  fs::create_directories(P("prefix"));
  TInstallator again(P("cd/install.pak"));
  again.SetInstallFolder(P("prefix"));
  // ASSERT, because the checks that follow mean nothing unless the second engine recognises the
  // first installation.
  ASSERT_EQ(again.ExistingVersion(), "4.12");
  again.ChosenFolders = {"QY", "Base"};
  again.InstallerVersion = "4.13";
  again.WriteConfiguration(0);
  EXPECT_FALSE(machine.KeyExists(base + "NewUser\\Quillory\\Labels"));
  EXPECT_TRUE(machine.KeyExists(base + "NewUser\\Quillory")) << "only the labels go";
  ASSERT_TRUE(machine.OpenKey(base + "Quillory", false));
  // The value moves to its new name with its content, and the old name must go, or later runs
  // would find both.
  EXPECT_EQ(machine.ReadString("RunningLinkColor"), "255");
  EXPECT_FALSE(machine.ValueExists("RunningJumpColor"));
}

// The machine's store of an installation is the one its programs read (the
// "settings" folder beside their "bin"), not the installer's; a new run of
// the installer from elsewhere finds that installation again.
TEST_F(Installator, TheMachineStoreIsTheInstalledPrograms) {
  // SetUp's hive file would override the location under test, so it is cleared. The settings
  // folder then points beside the installer, the place where the store must not appear.
  SetRegistryHiveFile(RegistryHive::LocalMachine, {});
  special::SetSuiteSettingsDir(P("cd/settings"));
  TInstallator engine(Package("cd/install.pak", Suite()));
  engine.SetInstallFolder(P("prefix"));
  engine.ChosenFolders = {"QY", "Base"};
  engine.InstallerVersion = "4.12";
  engine.WriteConfiguration(0);
  EXPECT_FALSE(fs::exists(P("cd/settings"))) << "beside the installer";
  // In the file store a registry key becomes a section named by its path, without the leading
  // backslash.
  const IniFile store(P("prefix/settings/machine-registry.ini"));
  EXPECT_EQ(store.ReadString("Software\\Corvalen\\Lumidesk", "Path"), P("prefix/"));
  EXPECT_EQ(store.ReadString("Software\\Corvalen\\Lumidesk", "Version"), "4.12");

  special::SetSuiteSettingsDir(P("elsewhere/settings"));
  // SetInstallFolder is not called on this engine and its settings folder is a different one, so
  // the prefix has to be found by ProposeInstallFolder alone.
  TInstallator again(P("cd/install.pak"));
  again.ProposeInstallFolder();
  EXPECT_EQ(again.InstallFolder(), P("prefix/"));
  EXPECT_EQ(again.PreviousInstallFolder(), P("prefix/"));
  EXPECT_EQ(again.ExistingVersion(), "4.12");
}

// The uninstall entry names the list of what the installation wrote; the
// uninstaller removes exactly that (nothing outside the installation and
// the user's folders), the folders left empty, the entry itself, and keeps
// what the user added.
TEST_F(Installator, UninstallingRemovesWhatTheInstallationListed) {
  // Runs once with a file the user added and once without. Each run has its own tree and data
  // home, so the second starts with no uninstall entry from the first.
  for (const bool userFile : {true, false}) {
    const std::string run = userFile ? "kept/" : "gone/";
    ::setenv("XDG_DATA_HOME", P(run + "data").c_str(), 1);
    TInstallator engine(Package(run + "cd/install.pak", Suite()));
    engine.SetInstallFolder(P(run + "prefix"));
    engine.ChosenFolders = {"QY", "LANG_fr/QY", "Base", "LANG_fr/Base"};
    engine.InstallFiles();
    engine.WriteConfiguration(1);
    engine.ShortcutFolder = "Lumidesk";
    engine.CreateShortcuts();
    // Has to come after the three steps that write files, because the list is to hold the
    // configuration as well as the copied files.
    engine.RecordInstalledFiles();
    const std::string entry = UninstallManifest("Corvalen_Quillory");
    // Both paths are fetched before uninstalling, since the entry that names the list is itself
    // removed.
    const std::string list = IniFile(entry).ReadString("Uninstall", "Manifest");
    const std::string text = ReadFile(list);
    for (const std::string& file :
         {P(run + "prefix/bin/Quillory"), P(run + "prefix/bin/Lumidesk.ini"),
          P(run + "prefix/Models/Invoice.qmd"), P(run + "data/Corvalen/Share.txt")})
      EXPECT_NE(text.find(file + "\n"), std::string::npos) << file << " in\n" << text;
    EXPECT_EQ(text.find("Licence.htm"), std::string::npos) << "removed once unpacked";

    if (userFile) Write(run + "prefix/Models/Mine.qnd", "mine");
    Write(run + "outside/keep", "not the installation's");
    // A foreign path is added to the list to show that being listed is not enough: the file lies
    // outside the installation and the user's folders and must survive.
    std::ofstream(list, std::ios::app) << P(run + "outside/keep") << "\n";
    // The result is false when something of the user's remains and true when the installation is
    // gone completely. Mine.qnd keeps the Models folder alive, while Invoice.qmd beside it is
    // still removed.
    EXPECT_EQ(Uninstall("Corvalen_Quillory"), !userFile) << run;
    EXPECT_FALSE(fs::exists(P(run + "prefix/bin"))) << run;
    EXPECT_EQ(fs::exists(P(run + "prefix/Models/Mine.qnd")), userFile) << run;
    EXPECT_FALSE(fs::exists(P(run + "prefix/Models/Invoice.qmd"))) << run;
    EXPECT_FALSE(fs::exists(P(run + "data/Corvalen/Share.txt"))) << run;
    EXPECT_TRUE(fs::exists(P(run + "outside/keep"))) << run;
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(fs::exists(list));
  }
  // The entry was deleted in the last run, so a second uninstallation finds nothing to read and
  // reports a missing file.
  EXPECT_EQ(ErrorOf([] { Uninstall("Corvalen_Quillory"); }), Msg::FileNotFound);
}

// A host text longer than a connector's buffer is not handed over: the
// connector gets MaxLevel -1 and the working log says why.
TEST_F(Installator, AConnectorHostTextTooLongIsNotHandedOver) {
  // Five parts of 220 letters plus their slashes make 1105 characters, 1111 with "prefix", which
  // already exceeds 1024. Each part stays below the usual limit of 255 for one file name, so the
  // folders can be created.
  std::string deep = "prefix";
  for (int i = 0; i < 5; ++i) deep += "/" + std::string(220, char('a' + i));
  TInstallator engine(Package("cd/install.pak", Suite()));
  engine.SetInstallFolder(P(deep));
  fs::create_directories(P(deep + "/bin"));
  // The same connector answers level 2 under a short path, so -1 here comes from the length of the
  // text and not from a failure to load.
  fs::copy_file(LUMI_SUITE_DIR "/bin/TextFileFeed.so", P(deep + "/bin/TextFileFeed.so"));
  // The log has to be open before the configuration is written, or the reason would not be in the
  // file read below.
  OpenWorkingLog(P("work.log"));
  engine.WriteConfiguration(1);
  EXPECT_GT(engine.ConnectorHostParams().size(), 1024u);
  EXPECT_EQ(
      IniFile(P(deep + "/bin/Lumidesk.ini")).ReadString("DataConnectors\\TextFile", "MaxLevel"),
      "-1");
  EXPECT_NE(ReadFile(P("work.log")).find("Connector TextFile: the host text"), std::string::npos);
}

// The package that ./suite.sh package writes from a built suite is one the
// installer accepts, its programs and languages where the wizard looks.
TEST_F(Installator, ThePackagerWritesWhatTheInstallerAccepts) {
  // A small built suite mixing files that belong in a package with ones that do not: tests, logs,
  // settings, temporary files and an INI file with the build's own paths. The exact item list at
  // the end catches both a missing file and one too many.
  Write("suite/bin/quillory", "designer");
  Write("suite/bin/TextFileFeed.so", "connector");
  Write("suite/bin/qybar_tests", "left out");
  // What the build's programs and tests write while they run there.
  Write("suite/bin/Lumidesk.ini", "[DataConnectors\\TextFile\\Databases]\nDemo=/src/demo\n");
  Write("suite/bin/quilloryLog.txt", "log");
  Write("suite/settings/machine-registry.ini", "[Software]\n");
  Write("suite/Temp/x.tmp", "temporary");
  Write("suite/lang/fr/qylang.so", "texts");
  Write("suite/Models/Classic.qnd", "model");
  Write("demo/Sales.qnd", "report");
  Write("demo/out/Sales.pdf", "what a demo run wrote");
  // The build's favourites are links to the demo's files; a link to a file
  // not made yet is left out.
  fs::create_directories(P("suite/Favorites/Live/Demo"));
  // This link has a target and must be packed as an ordinary file; the next one dangles, which
  // create_symlink permits, and must be skipped without failing the packager.
  fs::create_symlink(P("demo/Sales.qnd"), P("suite/Favorites/Live/Demo/Sales.qnd"));
  fs::create_symlink(P("demo/out/Sales.rsl"), P("suite/Favorites/Live/Demo/Sales.rsl"));
  const std::string command =
      "/usr/bin/python3 " LUMI_TEST_SOURCE_DIR "/../package/make_package.py '" + P("suite") +
      "' '" + P("demo") + "' '" + P("out/install.pak") + "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(fs::exists(P("out/config.ini")));
  TInstallator engine(FindInstallPackage(P("out/install")));
  // English is offered although the suite has only a French library: the languages follow from the
  // agreement pages, which the packager adds itself.
  EXPECT_EQ(engine.PackageLanguages(), (std::vector<std::string>{"en", "fr"}));
  std::vector<std::string> items;
  for (const auto& item : engine.PackageItems()) items.push_back(item.Path);
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items,
            (std::vector<std::string>{"Base/bin/TextFileFeed.so", "Base/lang/fr/qylang.so",
                                      "LANG_en/Base/Licence.htm", "LANG_fr/Base/Licence.htm",
                                      "QY/Demo/Sales.qnd", "QY/Favorites/Live/Demo/Sales.qnd",
                                      "QY/Models/Classic.qnd", "QY/bin/quillory"}));
}

// A shared file already present in a newer version is replaced only when
// the user says so; an older one is replaced without a question.
TEST_F(Installator, NewerSharedFilesAreKeptUnlessTheUserSaysOtherwise) {
  // The running test program serves as the versioned file, since it carries the version note
  // declared at the top. Its bytes are used under a library's name and are not loaded.
  const std::string versioned = ReadFile("/proc/self/exe");  // version 4.2
  const struct {
    const char* what;
    std::string present, packaged;
    std::deque<int> answers;
    // A file without a version ranks below 4.2. The last case queues no answer because no question
    // may be asked.
    bool asked, replaced;
  } cases[] = {{"newer kept", versioned, "no version", {IDNO}, true, false},
               {"newer replaced", versioned, "no version", {IDYES}, true, true},
               {"older", "no version", versioned, {}, false, true}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string run = "run" + std::to_string(++n);
    Write(run + "/prefix/lib/Quillcore41.so", c.present);
    // The English page is there only because a package without a language is refused on opening.
    TInstallator engine(Package(run + "/cd/install.pak", {{"QY/System/Quillcore41.so", c.packaged},
                                                          {"LANG_en/QY/x.htm", "x"}}));
    engine.SetInstallFolder(P(run + "/prefix"));
    engine.ChosenFolders = {"QY"};
    ui_->asked.clear();
    // Answers are queued before InstallFiles, which asks while it copies; the earlier questions
    // are cleared so that the count belongs to this case alone.
    ui_->buttons = c.answers;
    engine.InstallFiles();
    EXPECT_EQ(ui_->asked.size(), c.asked ? 1u : 0u) << c.what;
    if (c.asked) {
      EXPECT_NE(ui_->asked[0].text.find("(4.2)"), std::string::npos) << ui_->asked[0].text;
    }
    EXPECT_EQ(ReadFile(P(run + "/prefix/lib/Quillcore41.so")) == c.packaged, c.replaced) << c.what;
    EXPECT_FALSE(fs::exists(P(run + "/prefix/Quillcore41.so"))) << "the compared copy is gone";
  }
}

// A program of the destination that is running would be replaced under it.
TEST_F(Installator, RunningProgramsOfTheDestinationAreFound) {
  TInstallator engine(Package("cd/install.pak", Suite()));
  engine.SetInstallFolder(P("prefix"));
  EXPECT_EQ(engine.FileInUse(), "");
  fs::create_directories(P("prefix/bin"));
  // A copy of sleep gives a process whose executable lies inside the prefix. The 60 seconds only
  // limit how long it could linger if the test stopped early.
  fs::copy_file("/bin/sleep", P("prefix/bin/sleeper"));
  const pid_t pid = SpawnProgram({P("prefix/bin/sleeper"), "60"});
  ASSERT_GT(pid, 0);
  // Until the child has become the program.
  std::error_code error;
  // Until exec happens, this link still names the test program, and FileInUse would miss the
  // child. The loop also ends if waitpid reports that the child has exited, so a failed start
  // cannot hang the test. With an error code, an unreadable link gives an empty path instead of an
  // exception.
  const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
  while (fs::read_symlink(exe, error).string() != P("prefix/bin/sleeper") &&
         ::waitpid(pid, nullptr, WNOHANG) == 0)
    ::usleep(1000);
  EXPECT_EQ(engine.FileInUse(), P("prefix/bin/sleeper"));
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  // The blocking waitpid has already collected the child, so its process entry is gone and the
  // result does not depend on timing.
  EXPECT_EQ(engine.FileInUse(), "");
}

}  // namespace
}  // namespace qy::testing
