/*
 * Checks the environment object: its folders, language files, portable file names, model and
 * report names, preferences, colours and data warehouse setting. The fixture builds a private
 * suite folder and points a TEnvironment at it; a test then lays out files or sets parameter lines
 * and compares the answers. Expected failures go through ErrorOf, which gives the error number
 * and, where asked, its detail. The preference store tests also replace the process's main
 * configuration with an INI file, so values written through one environment can be read back by
 * another.
 */
#include "env/environment.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "lib/config.h"
#include "lib/file_script.h"
#include "lib/tests/test_support.h"

namespace fs = std::filesystem;

namespace qy::testing {
namespace {

class EnvironmentTest : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    // The closing slash matters: the tests append relative names straight to suite_, and paths
    // such as ServerPath are compared with it as it stands.
    suite_ = Folder() + "/suite/";
    fs::create_directories(suite_ + "bin");
    fs::create_directories(suite_ + "lang/fr");
    env_.SetPath(suite_);
    env_.LangManager.SetCurrentLanguage("fr");
  }
  // Creates the missing parent folders first, since an ofstream cannot open a file in a folder
  // that does not exist. An existing file is emptied and rewritten.
  void Touch(const std::string& path, const std::string& text = {}) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
  }
  std::string suite_;
  TEnvironment env_;
};

TEST_F(EnvironmentTest, FoldersAndSharedFolders) {
  EXPECT_EQ(env_.BinPath(), suite_ + "bin/");
  EXPECT_EQ(env_.LangPath(), suite_ + "lang/fr/");
  EXPECT_EQ(env_.UserLanguageLibName(), suite_ + "lang/fr/qylang.so");
  EXPECT_FALSE(env_.BriskPrinterInstalled());

  const std::string shared = Folder() + "/shared";
  fs::create_directories(shared);
  env_.MainParams = {"SharedFavoritePath=" + shared, "SharedModelPath=" + Folder() + "/models"};
  env_.LoadPathParams();
  EXPECT_EQ(env_.ServerPath, suite_);
  EXPECT_TRUE(fs::is_directory(suite_ + "Favorites/Live"));
  EXPECT_TRUE(fs::is_directory(suite_ + "Favorites/Archives"));
  EXPECT_TRUE(fs::is_directory(suite_ + "Models"));
  EXPECT_TRUE(fs::is_directory(suite_ + "Dic"));
  EXPECT_TRUE(fs::is_directory(shared + "/Live"));
  EXPECT_EQ(env_.SharedFavoritePath, shared + "/");

  // The detail shows the path after backslashes became slashes and a closing slash was added, so
  // the normalising comes before the check that fails.
  env_.MainParams = {"SharedDictionaryPath=C:\\Nowhere\\Dic"};
  std::string detail;
  EXPECT_EQ(ErrorOf([&] { env_.LoadPathParams(); }, &detail), 17);
  EXPECT_EQ(detail, "C:/Nowhere/Dic/");

  // A live folder is taken from the shared favorites only if it exists there: Sales was just
  // created, while Other was not and resolves to the suite's own folder.
  fs::create_directories(shared + "/Live/Sales");
  EXPECT_EQ(env_.FavoriteLiveFolderPath("Sales"), shared + "/Live/Sales/");
  EXPECT_EQ(env_.FavoriteLiveFolderPath("Other"), suite_ + "Favorites/Live/Other/");
}

TEST_F(EnvironmentTest, LanguageFilesFallBackToEnglishThenFrench) {
  Touch(suite_ + "lang/en/help.htm");
  Touch(suite_ + "lang/fr/help.htm");
  Touch(suite_ + "lang/fr/only.htm");
  // No German file exists, so both lookups have to fall back. help.htm exists in English and
  // French and the English one wins; its Windows folder part is dropped before the search.
  env_.LangManager.SetCurrentLanguage("de");
  EXPECT_EQ(env_.LangFileName("C:\\x\\help.htm"), suite_ + "lang/en/help.htm");
  EXPECT_EQ(env_.LangFileName("only.htm"), suite_ + "lang/fr/only.htm");
  std::string detail;
  EXPECT_EQ(ErrorOf([&] { env_.LangFileName("none.htm"); }, &detail), 4);
  EXPECT_EQ(detail, "none.htm");
}

TEST_F(EnvironmentTest, PortableFileNames) {
  const std::string shared = Folder() + "/sharedmodels/";
  env_.SharedModelPath = shared;
  env_.WindowsFolder = Folder() + "/windows";
  Touch(shared + "Both.qnd");
  Touch(shared + "Shared.qnd");
  Touch(suite_ + "Models/Both.qnd");
  Touch(suite_ + "lang/fr/Bare.qnd");

  // Both.qnd exists in the suite and in the shared models, and the suite's copy wins; Shared is
  // found only in the shared folder, after the extension is added. A leading backslash means
  // relative to the search folder, with no need for the file to exist. Bare is not in the
  // semicolon-separated search folders and is found in the language folder. Nowhere is found in no
  // folder and still gets the extension, while the one-character name x comes back unchanged.
  struct Case {
    std::string name, search, expected;
  } expand[] = {
      {"[Models]\\Both.qnd", "", suite_ + "Models/Both.qnd"},
      {"[Models]\\Shared", "", shared + "Shared.qnd"},
      {"[Bin]\\sub\\x.dll", "", suite_ + "bin/sub/x.dll"},
      {"[Lumidesk]x.txt", "", suite_ + "x.txt"},
      {"[Windows]\\notepad.exe", "", Folder() + "/windows/notepad.exe"},
      {"\\sub\\r.qnd", "/data/reports/", "/data/reports/sub/r.qnd"},
      {"Bare", "/none;" + Folder(), suite_ + "lang/fr/Bare.qnd"},
      {"Nowhere", "", "Nowhere.qnd"},
      {"a\\b.qnd", "", "a/b.qnd"},
      {"x", "", "x"},
  };
  for (const auto& c : expand)
    EXPECT_EQ(env_.ExpandPortableFileName(c.name, c.search, ".qnd"), c.expected) << c.name;
  // An unknown folder name in brackets and a bracket that is never closed give the same error.
  EXPECT_EQ(ErrorOf([&] { env_.ExpandPortableFileName("[Other]\\a.qnd", "", ""); }), 25);
  EXPECT_EQ(ErrorOf([&] { env_.ExpandPortableFileName("[Models\\a.qnd", "", ""); }), 25);

  // A file directly in the base folder becomes a bare name, one below it a path with a leading
  // backslash. The specific folders come before the suite root: bin/x.so gives [Bin], and only a
  // file outside them gives [Lumidesk]. A path outside all known folders stays as it is.
  const std::pair<std::string, std::string> extract[] = {
      {Folder() + "/base/r.qnd", "r.qnd"},
      {Folder() + "/base/sub/r.qnd", "\\sub\\r.qnd"},
      {Folder() + "/windows/notepad.exe", "[Windows]\\notepad.exe"},
      {suite_ + "Favorites/Sales/Q1/r.qnd", "[Favorites]\\Sales\\Q1\\r.qnd"},
      {shared + "m.qnd", "[Models]\\m.qnd"},
      {suite_ + "bin/x.so", "[Bin]\\x.so"},
      {suite_ + "Other/y.txt", "[Lumidesk]\\Other\\y.txt"},
      {"/elsewhere/z.txt", "/elsewhere/z.txt"},
  };
  for (const auto& [name, portable] : extract) {
    EXPECT_EQ(env_.ExtractPortableFileName(name, Folder() + "/base"), portable) << name;
  }
  // What is extracted expands back to the same file.
  EXPECT_EQ(env_.ExpandPortableFileName("[Favorites]\\Sales\\Q1\\r.qnd", "", ""),
            suite_ + "Favorites/Sales/Q1/r.qnd");
}

TEST_F(EnvironmentTest, ModelsFrameworksAndNewReportNames) {
  auto model = [&](const std::string& path, const std::string& version) {
    fs::create_directories(fs::path(path).parent_path());
    // Set before the script is created, so that each model file carries its own version; the
    // filter on "4" below depends on it.
    ProcessSetup().qyVersionText = version;
    TFileScript script(path, smCreate);
    script.Open();
  };
  model(suite_ + "Models/Classic.qnd", "4.1");
  model(suite_ + "Models/alpha.qnd", "4.0");
  model(suite_ + "Models/Old.qnd", "3.2");
  env_.SharedModelPath = Folder() + "/shared/";
  model(env_.SharedModelPath + "Zeta.qnd", "4.2");
  model(env_.SharedModelPath + "Classic.qnd", "4.2");

  TStringList names;
  // This call takes versions starting with 4 from both folders, without extensions: Old (3.2) is
  // left out and Classic, present in both folders, is listed once. The next call takes the suite's
  // folder alone, whatever the version, with extensions. Both lists ignore case in their order,
  // and the second replaces the first.
  env_.GetModelNames(names, "4", true, false);
  EXPECT_EQ(names, (TStringList{"alpha", "Classic", "Zeta"}));
  env_.GetModelNames(names, "", false, true);
  EXPECT_EQ(names, (TStringList{"alpha.qnd", "Classic.qnd", "Old.qnd"}));
  EXPECT_EQ(env_.DefaultModelName(), "Classic");
  // The folder and extension of the preference are ignored and its case does not matter: zeta.qnd
  // selects the model Zeta, spelled as its file is.
  env_.UserPrefs = {"DefaultModel=C:\\m\\zeta.qnd"};
  EXPECT_EQ(env_.DefaultModelName(), "Zeta");
  EXPECT_EQ(env_.ModelFileName("Zeta.old"), env_.SharedModelPath + "Zeta.qnd");

  env_.SetDefaultReportDir(Folder() + "/reports");
  Touch(Folder() + "/reports/sub/a.fwk");
  Touch(Folder() + "/reports/b.FWK");
  env_.GetFrameworkNames(names);
  // Sorted here so that the check does not depend on the order in which the folders are read.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (TStringList{"a", "b"}));

  Touch(Folder() + "/reports/Report7.qnd");
  // The lowest free number is used, not the one after the highest: Report7 exists, yet Report1 is
  // proposed. Next, Report1 is on disk and Report2 is only in NewReportNames; both count as taken,
  // which leaves Report3.
  EXPECT_EQ(env_.DefaultReportName(), Folder() + "/reports/Report1.qnd");
  Touch(Folder() + "/reports/Report1.qnd");
  env_.NewReportNames.push_back(Folder() + "/reports/Report2.qnd");
  EXPECT_EQ(env_.DefaultReportName(), Folder() + "/reports/Report3.qnd");

  fs::remove_all(suite_ + "Models");
  env_.SharedModelPath.clear();
  EXPECT_EQ(ErrorOf([&] { env_.DefaultModelName(); }), 1283);
}

TEST_F(EnvironmentTest, PreferencesAndTheDefaultReportFolder) {
  const std::string fav = suite_ + "Favorites/";
  fs::create_directories(fav + "Sales/_hidden/_deeper/x");
  // Below the favorites, the path is cut before its first folder starting with an underscore, so
  // even x, two such levels down, leads back to Sales.
  env_.SetDefaultReportDir(fav + "Sales/_hidden/_deeper/x");
  EXPECT_EQ(env_.DefaultReportDir, fav + "Sales/");

  env_.UserPrefs = {"DefaultReportDir=" + fav + "Sales",
                    "DefaultReportExtension=.QRX",
                    "DefaultReportPrefix=mONTHLY",
                    "Hints=0",
                    "ColorGradientRes=abc",
                    "Preview=0, 50",
                    "RepositoryFeedMode=2"};
  // Unusable values are replaced rather than refused: "abc" gives the default 5, and a preview
  // buffer of 0 pages is raised to 1. AnimateIcons has no line here and keeps its default.
  env_.ApplyUserPrefs();
  EXPECT_EQ(env_.DefaultReportDir, fav + "Sales");
  EXPECT_EQ(env_.DefaultReportExtension, ".qrx");
  EXPECT_TRUE(env_.HasCustomDefaultReportExtension());
  EXPECT_EQ(env_.DefaultReportPrefix, "monthly");
  EXPECT_FALSE(env_.Hints);
  EXPECT_TRUE(env_.AnimateIcons);
  EXPECT_EQ(env_.ColorGradientRes, 5);
  EXPECT_EQ(env_.PreviewBufferPages, 1);
  EXPECT_EQ(env_.PreviewConfirmPage, 50);
  EXPECT_EQ(env_.RepositoryFeedMode, rfAuto);

  env_.UserPrefs = {"DefaultReportDir=/no/such/folder"};
  // Each application starts again from the defaults: the prefix "monthly" set above is gone
  // because the new lines do not name one.
  env_.ApplyUserPrefs();
  EXPECT_EQ(env_.DefaultReportDir, Folder() + "/");  // the program's own folder
  EXPECT_EQ(env_.DefaultReportPrefix, "Report");

  // The first character is kept whole, even when it takes several bytes.
  env_.UserPrefs = {"DefaultReportPrefix=\xC3\x89TAT"};
  env_.ApplyUserPrefs();
  EXPECT_EQ(env_.DefaultReportPrefix, "\xC3\x89tat");

  env_.UserPrefs = {"Size= 640 ,480,, x"};
  // The name is matched without regard to case, and the value is split at commas into trimmed
  // segments. An empty segment is kept and reads as 0; an index past the end reads as an empty
  // text.
  EXPECT_TRUE(env_.DecodeUserPref("size"));
  EXPECT_EQ(env_.UserPrefSegments, (TStringList{"640", "480", "", "x"}));
  EXPECT_EQ(env_.UserPrefAsInteger(1), 480);
  EXPECT_EQ(env_.UserPrefAsInteger(2), 0);
  EXPECT_EQ(env_.UserPrefAsFloat(0), 640);
  EXPECT_EQ(env_.UserPrefAsString(9), "");
  std::string detail;
  SetProgramFileName(Folder() + "/quillory");  // the preference key is the program's name
  EXPECT_EQ(ErrorOf([&] { env_.UserPrefAsInteger(3); }, &detail), 31);
  EXPECT_EQ(detail, "HKEY_CURRENT_USER\\Software\\Corvalen\\Lumidesk\\Quillory\\size");
  EXPECT_FALSE(env_.DecodeUserPref("Missing"));
}

// Preferences kept in an INI-file configuration of the test's own.
class PreferenceStoreTest : public EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    ini_ = Folder() + "/prefs.ini";
    // Done after the base SetUp, which has to prepare the test's folder before the INI file can be
    // placed in it.
    ProcessSetup().MainConfig = std::make_unique<TConfig>(ini_);
  }
  std::string ini_;
};

TEST_F(PreferenceStoreTest, SavedPreferencesLoadBack) {
  const std::string reports = Folder() + "/reports";
  fs::create_directories(reports);
  env_.DefaultDatabase = "Sales";
  env_.DefaultReportDir = reports;
  env_.DefaultFavoritePath = suite_ + "Favorites/";
  env_.UserPrefs = {"LastReport0=" + reports + "/a.qnd", "LastReport5=b.qnd", "LastReport6=lost"};
  env_.SaveLastUserPrefs();
  // Stores the mode by itself: it is called after the save, and the mode still loads back below.
  env_.SetRepositoryFeedMode(rfNone);
  // Values saved earlier by hand: colours by name and by components, switches.
  OpenConfig(crUser, "Prog", false);
  WriteStringConfig("RunningLinkColor", "Lime");
  WriteStringConfig("PopupBubblesColor", "10,20,30");
  WriteStringConfig("HypercubeAxesColor", "1,2");  // malformed: the default stays
  WriteStringConfig("WeekStartsOnMonday", "0");
  WriteStringConfig("ProgressMessages", "0");
  WriteStringConfig("Preview", "25");
  CloseConfig();
  EXPECT_NE(ReadFile(ini_).find("[Prog]"), std::string::npos);

  // A second environment, so that whatever it shows came from the file and not from values left in
  // env_.
  TEnvironment loaded;
  loaded.SetPath(suite_);
  loaded.LoadUserPrefs(ModuleName());
  EXPECT_EQ(loaded.DefaultDatabase, "Sales");
  EXPECT_EQ(loaded.DefaultReportDir, reports);
  EXPECT_EQ(loaded.DefaultFavoritePath, suite_ + "Favorites/");
  EXPECT_EQ(loaded.RepositoryFeedMode, rfNone);
  EXPECT_EQ(TEnvironment::ValueOf(loaded.UserPrefs, "LastReport0"), reports + "/a.qnd");
  EXPECT_EQ(TEnvironment::ValueOf(loaded.UserPrefs, "LastReport5"), "b.qnd");
  EXPECT_EQ(TEnvironment::ValueOf(loaded.UserPrefs, "LastReport6"), "");
  EXPECT_EQ(loaded.PreviewBufferPages, 25);
  // "25" has one segment, so only the buffer size changes and the confirmation page keeps its
  // default of 20.
  EXPECT_EQ(loaded.PreviewConfirmPage, 20);
  EXPECT_FALSE(loaded.WeekStartsOnMonday);
  EXPECT_FALSE(Process().qyWantProgressMessages);
  EXPECT_TRUE(loaded.Hints);
  EXPECT_EQ(loaded.ConfigColors[clNormalLink], RGB(0, 0, 255));
  EXPECT_EQ(loaded.ConfigColors[clRunningLink], RGB(0, 255, 0));
  EXPECT_EQ(loaded.ConfigColors[clPopupBubbles], RGB(10, 20, 30));
  EXPECT_EQ(loaded.ConfigColors[clHypercubeAxes], RGB(170, 170, 255));

  // An emptied preference goes back to its default on the next load.
  loaded.DefaultDatabase.clear();
  loaded.SaveLastUserPrefs();
  loaded.SetRepositoryFeedMode(rfAuto);
  // env_ still holds "Sales" from the start of the test, so the empty result proves that loading
  // resets a preference the store no longer gives.
  env_.LoadUserPrefs("Prog");
  EXPECT_EQ(env_.DefaultDatabase, "");
  EXPECT_EQ(env_.RepositoryFeedMode, rfAuto);
  EXPECT_EQ(TEnvironment::ValueOf(env_.UserPrefs, "LastReport5"), "b.qnd");

  // A key nobody wrote: every default.
  env_.LoadUserPrefs("Other");
  EXPECT_TRUE(env_.UserPrefs.empty());
  EXPECT_EQ(env_.RepositoryFeedMode, rfProposed);
  EXPECT_EQ(env_.ConfigColors[clPopupBubbles], kDefaultBubbleColor);
  EXPECT_TRUE(env_.WeekStartsOnMonday);
}

TEST_F(PreferenceStoreTest, PreferenceThatIsNotANumber) {
  OpenConfig(crUser, "Prog", false);
  WriteStringConfig("Preview", "12, many");
  // Written so that the last check means something: with the key still open after the failed load,
  // reading it would give "Kept".
  WriteStringConfig("DefaultDatabase", "Kept");
  CloseConfig();
  std::string detail;
  EXPECT_EQ(ErrorOf([&] { env_.LoadUserPrefs("Prog"); }, &detail), 31);
  // With an INI file as the store, the detail names the section and the value instead of a
  // registry path.
  EXPECT_EQ(detail, "[Prog]\\Preview");
  EXPECT_EQ(ConfigAsString("DefaultDatabase", false), "");  // the store was closed
}

TEST_F(EnvironmentTest, SmallQuestions) {
  EXPECT_EQ(env_.ReadBasicColor("navy", 7), RGB(0, 0, 128));
  EXPECT_EQ(env_.ReadBasicColor("", 7), 7u);
  EXPECT_EQ(env_.ReadBasicColor("Mauve", 7), 7u);

  // Filled beforehand to show that both texts are emptied when no warehouse is set.
  std::string connector = "x", database = "y";
  EXPECT_FALSE(env_.DataWarehouseExists());
  env_.GetDataWarehouse(connector, 20, database, 20);
  EXPECT_EQ(connector + "|" + database, "|");
  env_.MainParams = {"DataWarehouse=Odbc.Sales.Db"};
  // The value is split at its first dot, so the database keeps its own: "Sales.Db". The numbers
  // limit the lengths, and 3 cuts "Odbc" to "Odb". Without a dot, as below, the whole value is the
  // database and the connector is TextFile.
  env_.GetDataWarehouse(connector, 3, database, 20);
  EXPECT_EQ(connector + "|" + database, "Odb|Sales.Db");
  env_.MainParams = {"datawarehouse=Store"};
  EXPECT_TRUE(env_.DataWarehouseExists());
  env_.GetDataWarehouse(connector, 20, database, 20);
  EXPECT_EQ(connector + "|" + database, "TextFile|Store");

  env_.SetDefaultReportLanguage("en");
  // The current language is still "fr" from the fixture, so the English text can only come from
  // the default report language.
  TLangString text(&env_.LangManager);
  text.SetTranslation("en", "Hello");
  EXPECT_EQ(text.GetValue(), "Hello");  // the environment's default report language
  env_.SetDefaultReportLanguage("");
  EXPECT_EQ(env_.ModuleType(), 4);
}

}  // namespace
}  // namespace qy::testing
