// The favourite properties, connection and configuration dialogs' rules:
// names that would leave their folder, the auto-configuration report, the
// virtual folders grid, the rights value in the machine store, link files
// and a store moved to the registry and back.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>

#include "app/config_rules.h"
#include "app/favorite_props_rules.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"
#include "lib/tests/test_support.h"
#include "platform/registry.h"
#include "platform/spawn.h"

namespace qy {
namespace {

namespace fs = std::filesystem;
using testing::FoundationTest;

// Checks the rules behind the dialogs by calling them directly, with no window open. The
// FavPropsRules tests pass literal values to favprops functions and compare the result, or the
// message number that ErrorOf catches, with the expected one. The ConfigRules tests need stores,
// so their fixture first points the program file name and both registry hives into the test's own
// folder. What they write there is read back through the config functions or by Python.
class FavPropsRules : public FoundationTest {};

// The folder flag matters only for the dot: "Ventes.qnd" passes as a file name, while "a.b" is
// refused for a folder. The bare names "." and ".." are refused even for a file.
TEST_F(FavPropsRules, NamesThatWouldLeaveTheirFolderAreRefused) {
  struct Case {
    std::string name;
    bool folder;
    bool ok;
  };
  // The last case gives its length, because a string built from the plain literal would stop at
  // the NUL and test the valid name "a".
  const Case cases[] = {
      {"Ventes 2024", true, true},
      {"Ventes.qnd", false, true},
      {"../x", true, false},
      {"../x", false, false},
      {"a/b", false, false},
      {"a\\b", false, false},
      {"a;b", false, false},
      {"a.b", true, false},
      {".", false, false},
      {"..", false, false},
      {std::string("a\0b", 3), false, false},
  };
  // ErrorOf gives -1 when nothing is raised, so that stands for an accepted name.
  for (const Case& c : cases)
    EXPECT_EQ(ErrorOf([&] { favprops::CheckFavoriteName(c.name, c.folder); }),
              c.ok ? -1 : int(Msg::ForbiddenCharacter))
        << c.name << " folder=" << c.folder;
  std::string detail;
  // The detail carries the offending character in quotes, here the dot of "Ventes.2".
  EXPECT_EQ(ErrorOf([] { favprops::CheckDatabaseName("Ventes.2"); }, &detail),
            Msg::ForbiddenCharacter);
  EXPECT_EQ(detail, "\".\"");
  EXPECT_EQ(ErrorOf([] { favprops::CheckDatabaseName("a/b"); }), Msg::ForbiddenCharacter);
  // The name is the last part of the location without its extension, whichever separator the path
  // uses. A location without an extension, such as "/srv/textes", keeps its last part whole.
  EXPECT_EQ(favprops::DatabaseNameFromLocation("/data/excel/Ventes.xls"), "Ventes");
  EXPECT_EQ(favprops::DatabaseNameFromLocation("C:\\Data\\Ventes.xls"), "Ventes");
  EXPECT_EQ(favprops::DatabaseNameFromLocation("/srv/textes"), "textes");
}

TEST_F(FavPropsRules, AutoConfigurationReportsWhatChanged) {
  // One entry for each outcome: Quote is the same and goes unreported, Limit changes from 10 to
  // 20, New appears, and Old becomes empty, which counts as removed. Empty was blank before and is
  // missing after, which is no change.
  const favprops::TNameValues before{{"Quote", "\""}, {"Limit", "10"}, {"Old", "x"}, {"Empty", ""}};
  const favprops::TNameValues after{{"Quote", "\""}, {"Limit", "20"}, {"New", "1"}, {"Old", ""}};
  const favprops::TConfigDiff diff = favprops::DiffConfiguration(before, after);
  EXPECT_EQ(diff.Added, std::vector<std::string>{"New=1"});
  EXPECT_EQ(diff.Modified, std::vector<std::string>{"Limit=20"});
  EXPECT_EQ(diff.Removed, std::vector<std::string>{"Old=x"});
  // Added and modified entries show the new value, removed ones the value that was lost. A blank
  // line separates the sections and none follows the last.
  EXPECT_EQ(favprops::ConfigDiffReport(diff),
            LangStr(Msg::AutoConfigDone) + "\n" + LangStr(Msg::AutoConfigChanges) + "\n\n" +
                LangStr(Msg::AutoConfigAdded) + "\n     New=1\n\n" +
                LangStr(Msg::AutoConfigModified) + "\n     Limit=20\n\n" +
                LangStr(Msg::AutoConfigRemoved) + "\n     Old=x");
  EXPECT_EQ(favprops::ConfigDiffReport(favprops::DiffConfiguration(before, before)),
            LangStr(Msg::AutoConfigDone) + "\n" + LangStr(Msg::AutoConfigNoChange));
}

TEST_F(FavPropsRules, VirtualFoldersGridKeepsOneEmptyRowAndNoDuplicate) {
  std::vector<std::string> rows{"Ventes", "Achats", ""};
  // "ventes" is already in row 0 apart from letter case, so row 1 may not take it. The rows stay
  // as they were, and the next step relies on that.
  EXPECT_EQ(ErrorOf([&] { favprops::ChooseVirtualFolder(rows, 1, "ventes"); }),
            Msg::NameAlreadyExists);
  // Row 2 is the empty one. Filling it adds a new empty row, so there is still a place to add
  // another folder.
  rows = favprops::ChooseVirtualFolder(rows, 2, "Stocks");
  EXPECT_EQ(rows, (std::vector<std::string>{"Ventes", "Achats", "Stocks", ""}));
  rows = favprops::ChooseVirtualFolder(rows, 0, "");  // "[None]" removes the row
  EXPECT_EQ(rows, (std::vector<std::string>{"Achats", "Stocks", ""}));
  EXPECT_EQ(favprops::VirtualFolderNames(rows), (std::vector<std::string>{"Achats", "Stocks"}));
}

TEST_F(FavPropsRules, OkLoginAndRedirectRules) {
  using favprops::TOkState;
  // Without a change OK stays disabled, and outside a connection folder a change is enough. A
  // connection folder also needs at least one connection and one of the last two flags. The values
  // are set by position, so they depend on the order of the fields in TOkState.
  const std::pair<TOkState, bool> ok[] = {
      {{false, false, 0, false, false}, false}, {{true, false, 0, false, false}, true},
      {{true, true, 0, false, true}, false},  // its only connection removed
      {{true, true, 1, false, false}, false},   {{true, true, 1, true, false}, true},
      {{true, true, 1, false, true}, true},
  };
  for (const auto& [state, enabled] : ok)
    EXPECT_EQ(favprops::OkEnabled(state), enabled)
        << state.Modified << state.IsConnectionFolder << state.ConnectionCount;
  EXPECT_TRUE(favprops::LoginOkEnabled("", ""));
  // A password without a user name is refused, though both may be empty.
  EXPECT_FALSE(favprops::LoginOkEnabled("", "secret"));
  // An empty user is stored as "!" and shown as empty again, so the two functions must change
  // together.
  EXPECT_EQ(favprops::LoginUserShown("!"), "");
  EXPECT_EQ(favprops::LoginUserStored(""), "!");
  // The database itself is left out whatever its letter case ("demo" for "Demo"), the others are
  // sorted, and the "none" text comes first. Index 0 therefore means no redirection.
  const auto choices = favprops::RedirectChoices({"Prod", "demo", "Archive"}, "Demo", "[none]");
  EXPECT_EQ(choices, (std::vector<std::string>{"[none]", "Archive", "Prod"}));
  EXPECT_EQ(favprops::RedirectSelection(choices, "prod"), 2);
  EXPECT_EQ(favprops::RedirectSelection(choices, ""), 0);
  // The last argument is the row being edited, which is not compared with itself: row 1 is found
  // as a duplicate of row 0, but a lone row 0 gives -1.
  EXPECT_EQ(favprops::DuplicateConnection({"TextFile:Demo", "ODBC:Prod"}, "odbc:prod", 0), 1);
  EXPECT_EQ(favprops::DuplicateConnection({"TextFile:Demo"}, "TextFile:Demo", 0), -1);
  EXPECT_EQ(favprops::ConnectorTableIndex("textfile"), 4);
  EXPECT_EQ(favprops::ConnectorTableIndex("Postgres"), 0);
}

// A configuration over private registry hives and INI files.
class ConfigRules : public FoundationTest {
 protected:
  // The machine's settings are looked up from the program's folder, so the program name is set to
  // a path under the test's "bin", where the tests put their Lumidesk.ini. The folder is created
  // first because the tests write into it.
  void SetUp() override {
    FoundationTest::SetUp();
    fs::create_directories(folder_ / "bin");
    SetProgramFileName((folder_ / "bin" / "quillory").string());
    SetRegistryHiveFile(RegistryHive::LocalMachine, P("settings/machine.ini"));
    SetRegistryHiveFile(RegistryHive::CurrentUser, P("home/user.ini"));
  }
  // The hive files are set for the whole process. Clearing them keeps later tests off files in
  // this test's folder.
  void TearDown() override {
    SetRegistryHiveFile(RegistryHive::LocalMachine, {});
    SetRegistryHiveFile(RegistryHive::CurrentUser, {});
    FoundationTest::TearDown();
  }
  // Python's configparser reads a value as another program would.
  std::string PythonValue(const std::string& file, const std::string& section,
                          const std::string& name) {
    const std::string out = P("python.txt");
    const std::string script =
        "import configparser,sys\n"
        "c=configparser.ConfigParser(interpolation=None,delimiters=('=',))\n"
        "c.optionxform=str\nc.read(sys.argv[1],encoding='utf-8')\n"
        "open(sys.argv[4],'w').write(c.get(sys.argv[2],sys.argv[3],fallback='<none>'))\n";
    // With "-c", argv[0] is "-c" itself, so the INI file is argv[1] and the output file argv[4].
    if (RunProgram({"/usr/bin/python3", "-c", script, file, section, name, out}) != 0)
      return "<python failed>";
    return ReadFile(out);
  }
};

TEST_F(ConfigRules, RightsLiveInTheMachineStoreOnly) {
  // The rights are bits written as one decimal number: administration and design together give
  // "5", and no rights give an empty text.
  const std::pair<int, std::string> values[] = {
      {config::rtAdministration | config::rtDesign, "5"}, {0, ""}, {15, "15"}};
  for (const auto& [rights, text] : values) EXPECT_EQ(config::CheckValue(rights), text);
  // The whole text must be a number: "5x" gives 0, not 5.
  for (const char* garbage : {"abc", "", " ", "5x"}) EXPECT_EQ(config::ParseCheck(garbage), 0);
  EXPECT_EQ(config::ParseCheck("12"), 12);

  const std::string machine = P("bin/Lumidesk.ini");
  const TConfig store(machine);
  config::WriteRights(store, config::rtAdministration | config::rtDesign);
  EXPECT_EQ(PythonValue(machine, "General", "Check"), "5");
  // A user's own store saying 0 lifts nothing: the program reads the machine's.
  std::ofstream(P("mine.ini")) << "[General]\nCheck=0\n";
  // CONFIG= names the user's own store, yet the value read is still the 5 of the store beside the
  // program.
  SetProgramArguments({"CONFIG=" + P("mine.ini")});
  EXPECT_EQ(config::ParseCheck(InstallationMachineValue("Check")), 5);
  SetProgramArguments({});
  config::WriteRights(store, 0);  // none: the value leaves the store
  EXPECT_EQ(PythonValue(machine, "General", "Check"), "<none>");
}

TEST_F(ConfigRules, SharedFoldersAndParameterNames) {
  // A trailing slash or a difference in letter case does not count as a change.
  EXPECT_FALSE(config::SharedFolderChanged("/srv/fav/", "/SRV/FAV"));
  EXPECT_TRUE(config::SharedFolderChanged("", "/srv/fav"));
  EXPECT_TRUE(config::SharedFolderChanged("/srv/fav2", "/srv/fav"));
  // An index of -1 with message 0 means no problem. Otherwise the index is the row to correct: for
  // a duplicate, the later of the two.
  const std::pair<std::vector<std::string>, config::TParamProblem> cases[] = {
      {{"Taux", "Pays"}, {-1, 0}},
      {{"Taux", "taux"}, {1, Msg::DuplicateParamName}},
      {{"Taux", ""}, {1, Msg::ParamNameNeeded}},
  };
  for (const auto& [names, problem] : cases) {
    const config::TParamProblem got = config::CheckParamNames(names);
    EXPECT_EQ(got.Index, problem.Index);
    EXPECT_EQ(got.Message, problem.Message);
  }
}

TEST_F(ConfigRules, LinkFileCreatedShownAndDeleted) {
  const std::string app = P("app"), suite = P("suite"), main = P("suite/bin/Lumidesk.ini");
  fs::create_directories(app);
  fs::create_directories(P("suite/bin"));
  // The panel is hidden when the application folder is the suite's own or does not exist.
  EXPECT_FALSE(config::EvaluateLinkFile(suite, suite, false, main).PanelVisible);
  EXPECT_FALSE(config::EvaluateLinkFile(P("nowhere"), suite, false, main).PanelVisible);
  config::TLinkFileState s = config::EvaluateLinkFile(app, suite, false, main);
  EXPECT_EQ(s.Text, Msg::LinkFileMissing);
  EXPECT_EQ(s.Colour, config::lcRed);
  // With "STANDARD" a missing link file is fine, but once one exists the same call reports it as
  // incorrect, as checked further down.
  EXPECT_EQ(config::EvaluateLinkFile(app, suite, true, "STANDARD").Text, Msg::LinkFileNotNeeded);

  // The trailing slash is dropped on writing: Python reads back the path without it.
  config::CreateLinkFile(app, main + "/");
  s = config::EvaluateLinkFile(app, suite, false, main);
  EXPECT_TRUE(s.Exists);
  EXPECT_EQ(s.Text, Msg::LinkFileBinds);
  EXPECT_EQ(s.Colour, config::lcGreen);
  EXPECT_EQ(PythonValue(config::LinkFileName(app), "General", "MainConfig"), main);
  EXPECT_EQ(config::LinkFileText(config::LinkFileName(app)),
            "\n[General]\nMainConfig=" + main + "\n");
  EXPECT_EQ(config::EvaluateLinkFile(app, suite, false, P("other.ini")).Text,
            Msg::LinkFileIncorrect);
  EXPECT_EQ(config::EvaluateLinkFile(app, suite, true, "STANDARD").Text, Msg::LinkFileIncorrect);
  DelFile(config::LinkFileName(app));
  EXPECT_FALSE(config::EvaluateLinkFile(app, suite, false, main).Exists);
}

TEST_F(ConfigRules, StoreMovedToTheRegistryAndBackKeepsEveryKey) {
  const std::string iniPath = P("bin/Lumidesk.ini");
  // Demo is both a value and a subkey of Databases, and Quote is a lone quotation mark. The copy
  // has to keep both.
  std::ofstream(iniPath) << "[General]\nPath=/opt/lumidesk\nSharedModelPath=/srv/models\n"
                            "[DataConnectors\\TextFile\\Databases]\nDemo=/srv/demo\n"
                            "[DataConnectors\\TextFile\\Databases\\Demo]\nQuote=\"\nLimit=10\n";
  // Flattens a store into lines such as "DataConnectors\TextFile\Databases|Demo=/srv/demo", so
  // that an INI store and a registry store can be compared whatever order they list their keys in.
  auto snapshot = [](TConfig& store) {
    std::set<std::string> lines;  // a key reached by two paths counts once
    std::function<void(const std::string&)> walk = [&](const std::string& key) {
      for (const auto& [name, value] : store.Values({crMachine, key}))
        lines.insert(key + "|" + name + "=" + value);
      for (const std::string& sub : store.KeyNames({crMachine, key}, false))
        walk(key.empty() ? sub : key + "\\" + sub);
    };
    walk("");
    return lines;
  };
  TConfig ini(iniPath);
  const auto before = snapshot(ini);
  // The fixture holds five values. Without this check, two empty snapshots would compare equal.
  ASSERT_GE(before.size(), 5U);
  TConfig registry(qyStandardConfigPath);
  config::CopyStoreRoots(ini, registry, "");
  EXPECT_EQ(snapshot(registry), before);
  // With the file gone, whatever the new store holds must come from the registry.
  fs::remove(iniPath);
  TConfig back(iniPath);
  config::CopyStoreRoots(registry, back, "");
  // A fresh store reads the file again, so the comparison covers what was really written.
  TConfig reread(iniPath);
  EXPECT_EQ(snapshot(reread), before);
}

}  // namespace
}  // namespace qy
