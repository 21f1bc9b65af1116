/*
 * Tests the configuration stores against real files in a temporary folder, with both registry
 * hives redirected to files there. InitConfiguration reads the program's name, its arguments and
 * the INI file beside it, and sets the process-wide main and local stores that OpenConfig and the
 * reading and writing functions then use. The tests therefore write files and arguments first,
 * initialise next, and check the outcome through a store, a raw Registry or IniFile, or Python's
 * own parser. Hive files and arguments outlive a test object, so the fixture resets them after
 * each test.
 */
#include "lib/config.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "lib/tests/test_support.h"
#include "platform/ini_file.h"
#include "platform/registry.h"
#include "platform/spawn.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

// A temporary suite: the program in <folder>/bin, registry hives in the folder.
class ConfigTest : public testing::FoundationTest {
 protected:
  // The base class is set up first and torn down last, so its own state encloses everything done
  // here.
  void SetUp() override {
    FoundationTest::SetUp();
    fs::create_directories(folder_ / "bin");
    SetProgramFileName((folder_ / "bin" / "quillory").string());
    SetProgramArguments({});
    SetRegistryHiveFile(RegistryHive::LocalMachine, P("settings/machine.ini"));
    SetRegistryHiveFile(RegistryHive::CurrentUser, P("home/user.ini"));
  }
  void TearDown() override {
    SetRegistryHiveFile(RegistryHive::LocalMachine, {});
    SetRegistryHiveFile(RegistryHive::CurrentUser, {});
    SetProgramArguments({});
    FoundationTest::TearDown();
  }
  void WriteText(const std::string& rel, const std::string& text) const {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next line of a test runs. An existing file is replaced, which lets a test swap the local
    // file midway.
    std::ofstream(P(rel), std::ios::binary) << text;
  }
  // A value as Python's configparser reads it from one of our files.
  static std::string PythonReads(const std::string& file, const std::string& section,
                                 const std::string& name) {
    const std::string out = file + ".py.txt";
    // RawConfigParser leaves "%" in values alone, and strict=False tolerates repeated sections and
    // names. The value comes back through a file, since only the exit status of the program is
    // looked at.
    const std::string script =
        "import configparser,sys\n"
        "c=configparser.RawConfigParser(strict=False)\n"
        "c.read(sys.argv[1],encoding='utf-8')\n"
        "open(sys.argv[4],'w').write(c.get(sys.argv[2],sys.argv[3]))\n";
    // A missing section or name makes the script exit with an error; the marker text then fails
    // the comparison in the test.
    if (RunProgram({"python3", "-c", script, file, section, name, out}) != 0)
      return "<python failed>";
    return ReadFile(out);
  }
};

TEST_F(ConfigTest, LocalFileOverRegistryMainStore) {
  // The file name's unusual case checks that the local file is found whatever its case; other
  // tests write Lumidesk.ini.
  WriteText("bin/lumidesk.INI", "[General]\nMainConfig=STANDARD\nUserLanguage=en\nEmpty=\n");
  bool canEdit = false;
  InitConfiguration("", canEdit);
  EXPECT_TRUE(canEdit);
  ASSERT_TRUE(Process().LocalConfig);
  EXPECT_EQ(Process().MainConfig->Mode(), cfRegistry);
  EXPECT_EQ(Process().MainConfig->Location(), "\\Software\\Corvalen\\Lumidesk\\");

  // Writes go to the main store even when the local file holds the same name: "de" lands in the
  // registry, while reading still gives the local "en".
  OpenConfig(crMachine, "", true);
  WriteStringConfig("UserLanguage", "de");
  WriteStringConfig("Path", "/opt/lumidesk");
  WriteIntegerConfig("Count", -12);
  WriteBooleanConfig("Mute", true);
  EXPECT_EQ(ConfigAsString("UserLanguage", true), "en");  // the local value wins
  EXPECT_EQ(Process().MainConfig->ReadValue({crMachine, ""}, "UserLanguage", true), "de");
  EXPECT_EQ(ConfigAsString("path", true), "/opt/lumidesk");
  EXPECT_EQ(ConfigAsInteger("Count", true), -12);
  EXPECT_EQ(ConfigAsString("Mute", true), "1");
  // An empty value exists as an entry, yet a read that requires a value raises 29 for it.
  EXPECT_TRUE(ConfigValueExists("Empty"));
  EXPECT_EQ(ErrorOf([] { ConfigAsString("Empty", true); }), 29);
  std::vector<std::string> values;
  GetConfigValues(crMachine, "", values, true, true);
  // The merged list starts with the local entries in file order, then adds those only the main
  // store has. UserLanguage appears once, with the local value.
  EXPECT_EQ(values, (std::vector<std::string>{"MainConfig=STANDARD", "UserLanguage=en", "Empty=",
                                              "Path=/opt/lumidesk", "Count=-12", "Mute=1"}));
  CloseConfig();

  // Other programs read what we wrote.
  EXPECT_EQ(PythonReads(P("settings/machine.ini"), "Software\\Corvalen\\Lumidesk", "Path"),
            "/opt/lumidesk");
  EXPECT_EQ(PythonReads(P("bin/lumidesk.INI"), "General", "UserLanguage"), "en");
}

// Settings only the administrator may set come from the installation's
// machine stores: a CONFIG= file and the user's root change nothing.
TEST_F(ConfigTest, InstallationValuesIgnoreTheUsersStores) {
  WriteText("bin/Lumidesk.ini", "[General]\nMainConfig=STANDARD\n");
  WriteText("mine.ini", "[General]\nCheck=0\n");
  SetProgramArguments({"CONFIG=" + P("mine.ini")});
  bool canEdit = false;
  InitConfiguration("", canEdit);
  EXPECT_EQ(Process().MainConfig->Location(),
            P("mine.ini"));  // the user's own file is the main store
  // Opened directly on the registry path, so these writes bypass the main store, which is mine.ini
  // here.
  const TConfig standard(qyStandardConfigPath);
  standard.WriteValue({crMachine, ""}, "Check", "5");
  standard.WriteValue({crUser, ""}, "Check", "0");
  // The CONFIG= file and the user's root both hold 0, so a 5 can only come from the machine root
  // of the standard store.
  EXPECT_EQ(InstallationMachineValue("Check"), "5");
  // The file beside the program overrides the store it names.
  WriteText("bin/Lumidesk.ini", "[General]\nMainConfig=STANDARD\nCheck=4\n");
  EXPECT_EQ(InstallationMachineValue("Check"), "4");
  // A file beside the program that names no other store is the store.
  WriteText("bin/Lumidesk.ini", "[General]\nCheck=2\n");
  EXPECT_EQ(InstallationMachineValue("Check"), "2");
  fs::remove(P("bin/Lumidesk.ini"));
  // With no file beside the program, the standard registry store answers again. The changes are
  // seen without a new InitConfiguration.
  EXPECT_EQ(InstallationMachineValue("Check"), "5");
}

TEST_F(ConfigTest, UpdateMovesTheOldLayout) {
  // The old layout: the main store is named by RegistryPath, and user settings lie directly in the
  // machine key instead of below NewUser.
  WriteText("bin/Lumidesk.ini", "[General]\nRegistryPath=\\Software\\Corvalen\\Lumidesk\\\n");
  {
    Registry reg(RegistryHive::LocalMachine);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Corvalen\\Lumidesk", true));
    reg.WriteString("RegistryPath", "\\Software\\Corvalen\\Lumidesk");
    reg.WriteString("USERLANGUAGE", "fr");
    reg.WriteString("AutoLogin", "1");
    reg.WriteString("Path", "/opt");
    // A name without a leading backslash opens below the current key, so this is
    // Lumidesk\Quillory; the Proxy path further down starts from the root.
    ASSERT_TRUE(reg.OpenKey("Quillory", true));
    reg.WriteString("NormalJumpColor", "Blue");
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey("\\Software\\Corvalen\\Lumidesk\\Internet\\Proxy", true));
    reg.WriteString("Host", "proxy");
  }
  bool canEdit = false;
  InitConfiguration("", canEdit);
  ASSERT_TRUE(Process().LocalConfig);
  UpdateConfiguration();

  Registry reg(RegistryHive::LocalMachine);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Corvalen\\Lumidesk", false));
  // RegistryPath has been renamed to MainConfig with its value kept.
  EXPECT_EQ(reg.ReadString("MainConfig"), "\\Software\\Corvalen\\Lumidesk");
  EXPECT_FALSE(reg.ValueExists("RegistryPath"));
  EXPECT_FALSE(reg.ValueExists("UserLanguage"));
  EXPECT_FALSE(reg.ValueExists("AutoLogin"));
  // Path is a machine setting and stays where it was, while the user's language and the Quillory
  // and Internet keys move below NewUser.
  EXPECT_EQ(reg.ReadString("Path"), "/opt");
  EXPECT_FALSE(reg.KeyExists("Quillory"));
  ASSERT_TRUE(reg.OpenKey("NewUser", false));
  EXPECT_EQ(reg.ReadString("UserLanguage"), "fr");
  EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"Internet", "Quillory"}));
  ASSERT_TRUE(reg.OpenKey("Quillory", false));
  // The move also renames the value: NormalJumpColor becomes NormalLinkColor and keeps "Blue".
  EXPECT_EQ(reg.ReadString("NormalLinkColor"), "Blue");
  EXPECT_FALSE(reg.ValueExists("NormalJumpColor"));
  ASSERT_TRUE(reg.OpenKey("\\Software\\Corvalen\\Lumidesk\\NewUser\\Internet\\Proxy", false));
  EXPECT_EQ(reg.ReadString("Host"), "proxy");
}

// An INI main store that cannot be written (a read-only file, an unreachable
// share): the start-up renames are skipped, not fatal.
TEST_F(ConfigTest, UpdateIgnoresAnUnwritableIniMainStore) {
  // The folder "gone" is never created, yet the .ini ending still makes this an INI store.
  WriteText("bin/Lumidesk.ini", "[General]\nMainConfig=" + P("gone/main.ini") + "\n");
  bool canEdit = false;
  InitConfiguration("", canEdit);
  ASSERT_TRUE(Process().LocalConfig);
  ASSERT_EQ(Process().MainConfig->Mode(), cfIniFile);
  EXPECT_NO_THROW(UpdateConfiguration());
}

TEST_F(ConfigTest, IniStoreLayout) {
  // A name with the .ini extension is an INI store even before the file exists.
  EXPECT_EQ(TConfig(P("new.ini")).Mode(), cfIniFile);
  EXPECT_EQ(TConfig("\\Software\\X").Mode(), cfRegistry);
  // The argument name is matched ignoring case, and main.cfg counts as an INI store although its
  // extension is not .ini.
  SetProgramArguments({"Report=a.qnd", std::string("config=") + P("main.cfg")});
  WriteText("main.cfg",
            "[General]\nName=\n[DataConnectors\\TextFile]\nA=1\n[Languages]\n"
            "[Quillory]\n[Quillory\\Colors]\n[Quillory\\Colors\\Deep]\n[NewUser\\Quillory]\n");
  bool canEdit = false;
  InitConfiguration("", canEdit);
  EXPECT_FALSE(Process().LocalConfig);
  EXPECT_EQ(Process().MainConfig->Mode(), cfIniFile);
  OpenConfig(crUser, "", true);
  EXPECT_EQ(ErrorOf([] { ConfigAsString("Name", true); }), 29);  // an empty value is no value
  WriteStringConfig("Root", "yes");
  std::vector<std::string> keys;
  GetConfigKeyNames(crMachine, "", keys, false);
  // The roots share one file, so a listing has to sort sections by owner: the machine root leaves
  // out General and the Quillory sections, which the user root lists instead.
  EXPECT_EQ(keys, (std::vector<std::string>{"DataConnectors\\TextFile", "Languages",
                                            "NewUser\\Quillory"}));
  keys.clear();
  GetConfigKeyNames(crUser, "", keys, false);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"Quillory", "Quillory\\Colors", "Quillory\\Colors\\Deep"}));
  keys.clear();
  GetConfigKeyNames(crNewUser, "quillory", keys, false);
  // Below a named key only the direct child is listed, Colors but not Colors\Deep. It comes from
  // [Quillory\Colors], as there is no such section under NewUser.
  EXPECT_EQ(keys, std::vector<std::string>{"Colors"});
  EXPECT_EQ(PythonReads(P("main.cfg"), "General", "Root"), "yes");

  // An INI path is a section name in brackets without the trailing backslash; a registry path
  // begins with the hive name, and crNewUser adds NewUser to the machine path.
  EXPECT_EQ(Process().MainConfig->AbsolutePath(crUser, "Quillory\\", true), "[Quillory]");
  TConfig reg(qyStandardConfigPath);
  EXPECT_EQ(reg.AbsolutePath(crNewUser, "Quillory", true),
            "HKEY_LOCAL_MACHINE\\Software\\Corvalen\\Lumidesk\\NewUser\\Quillory");
  EXPECT_EQ(reg.AbsolutePath(crUser, "", true),
            "HKEY_CURRENT_USER\\Software\\Corvalen\\Lumidesk\\");

  // Deleting a key takes its subsections along but matches only from the start of the name, so
  // NewUser\Quillory survives. Deleting the empty key clears the whole file.
  DeleteConfigKey(crMachine, "Quillory");
  EXPECT_FALSE(IniFile(P("main.cfg")).SectionExists("Quillory\\Colors"));
  EXPECT_TRUE(IniFile(P("main.cfg")).SectionExists("NewUser\\Quillory"));
  DeleteConfigKey(crMachine, "");
  EXPECT_TRUE(IniFile(P("main.cfg")).ReadSections().empty());
}

TEST_F(ConfigTest, KeyExistsCreatesNothing) {
  for (const std::string& location : {P("main.ini"), qyStandardConfigPath}) {
    SCOPED_TRACE(location);
    TConfig store(location);
    store.Open(crMachine, "DataConnectors\\TextFile\\Databases", false);
    store.Write("Shop", "/data");
    store.Close();
    // No section bears this name in the INI file; the key exists because a deeper one does. Case
    // and a trailing backslash do not matter.
    EXPECT_TRUE(store.KeyExists(crMachine, "dataconnectors\\textfile\\"));
    EXPECT_TRUE(store.KeyExists(crMachine, "DataConnectors\\TextFile\\Databases"));
    EXPECT_TRUE(store.KeyExists(crMachine, ""));
    // "DataConnectors\Text" is the beginning of "DataConnectors\TextFile" but not a whole
    // component, so it must not match.
    EXPECT_FALSE(store.KeyExists(crMachine, "DataConnectors\\Text"));
    EXPECT_FALSE(store.KeyExists(crMachine, "DataConnectors\\Odbc"));
    EXPECT_FALSE(store.KeyExists(crMachine, "DataConnectors\\Odbc"));  // asking created nothing
  }
}

TEST_F(ConfigTest, TextThatIsNotUtf8IsRefusedAndTheAccentsStored) {
  // One Windows-1252 byte in the file would make the whole file read as
  // Windows-1252, garbling every accented value already stored.
  const std::string accented = "Fran\xC3\xA7ois \xE2\x82\xAC";
  for (const std::string& location : {P("main.ini"), qyStandardConfigPath}) {
    SCOPED_TRACE(location);
    TConfig store(location);
    store.Open(crMachine, "Names", false);
    store.Write("Owner", accented);
    EXPECT_EQ(ErrorOf([&] { store.Write("Other", "Fran\xE7ois"); }), 43);
    EXPECT_EQ(ErrorOf([&] { store.Write("Fran\xE7ois", "x"); }), 43);
    // A lead byte without its continuation byte is refused like a stray Windows-1252 one.
    EXPECT_EQ(ErrorOf([&] { store.Write("Cut", "\xC3"); }), 43);
    // A refused write must leave the store usable and its earlier values intact, hence a further
    // write and the reads after it.
    store.Write("Next", "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(store.Read("Owner", true), accented);
    EXPECT_EQ(store.Read("Next", true), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(store.Read("Other", false), "");
    store.Close();
  }
  // The stores below refuse it too.
  IniFile ini(P("plain.ini"));
  // The two lower layers report refusal differently: IniFile throws, Registry returns false.
  // Section and key names are checked as well as values.
  EXPECT_THROW(ini.WriteString("S", "N", "\xE7"), IniFileError);
  EXPECT_THROW(ini.WriteString("S\xE7", "N", "v"), IniFileError);
  Registry reg(RegistryHive::LocalMachine);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Utf8", true));
  EXPECT_FALSE(reg.WriteString("N", "\xE7"));
  EXPECT_FALSE(reg.WriteString("\xE7", "v"));
  EXPECT_FALSE(reg.OpenKey("\\Software\\\xE7", true));
}

TEST_F(ConfigTest, ColorsAndCustomStores) {
  WriteText(
      "c.ini",
      "[General]\nA=Red\nB=255,0,0\nC=300,-5,x\nD=1,2\nE=BtnFace\nF=NoSuchColour\n[K]\nV=found\n");
  bool canEdit = false;
  InitConfiguration(P("c.ini"), canEdit);
  OpenConfig(crMachine, "", true);
  const std::uint32_t red = 0x0000FF, def = 0x123456;
  // C reads as red because each part is forced into 0..255: 300 becomes 255, -5 becomes 0 and "x"
  // counts 0. D has only two parts and gives the default.
  for (const char* name : {"A", "B", "C"}) EXPECT_EQ(ConfigAsColor(name, true, def), red) << name;
  EXPECT_EQ(ConfigAsColor("D", true, def), def);
  EXPECT_EQ(ConfigAsColor("E", true, def), 0xFF00000Fu);
  EXPECT_EQ(ConfigAsColor("F", true, def), def);
  EXPECT_EQ(ConfigAsColor("Missing", true, def), def);
  WriteColorConfig("G", red);
  // The lowest byte is red, so 0x030201 is written as "1,2,3"; a colour with a known name is
  // written by that name.
  WriteColorConfig("H", 0x030201);
  EXPECT_EQ(ConfigAsString("G", true), "Red");
  EXPECT_EQ(ConfigAsString("H", true), "1,2,3");
  CloseConfig();
  EXPECT_EQ(CustomConfigAsString(P("c.ini"), "K", "V"), "found");
  // An absent section, an absent key and an unknown location all give an empty text instead of
  // raising.
  EXPECT_EQ(CustomConfigAsString(P("c.ini"), "Nowhere", "V"), "");
  EXPECT_EQ(CustomConfigAsString("HKEY_LOCAL_MACHINE", "\\Software\\None", "V"), "");
  EXPECT_EQ(CustomConfigAsString("elsewhere", "K", "V"), "");
}

// Two processes writing the same configuration at once lose no value.
TEST_F(ConfigTest, ConcurrentWritersLoseNothing) {
  constexpr int kWrites = 1000;
  for (const std::string& store : {P("shared.ini"), qyStandardConfigPath}) {
    // Both processes run the loop below, each with a store opened after the fork and with its own
    // name prefix, so no write legitimately replaces another.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    {
      TConfig config(store);
      config.Open(crMachine, "Shared", false);
      for (int i = 0; i < kWrites; ++i) {
        std::string name(child == 0 ? "c" : "p");
        name += std::to_string(i);
        config.Write(name, std::to_string(i));
      }
    }
    // _exit skips the test framework and the fixture's cleanup, which belong to the parent. It
    // runs no destructors either, so the block above has already ended the child's store.
    if (child == 0) _exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    TConfig config(store);
    config.Open(crMachine, "Shared", true);
    std::vector<std::string> names;
    config.GetValues(names);
    // A writer that saved a stale copy of the file would drop the other's values and bring the
    // count below 2000.
    EXPECT_EQ(names.size(), 2u * kWrites) << store;
    EXPECT_EQ(config.Read("c999", true), "999");
  }
}

}  // namespace
}  // namespace qy
