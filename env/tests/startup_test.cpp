/*
 * Starts and shuts down the program environment on a small suite folder built afresh for each
 * test. The fixture lays out the libraries and an INI file, and sets the program's file name so
 * that the configuration and the log are looked for in that folder. A test then changes the INI
 * text, the arguments or the files before it creates the environment, because the start-up reads
 * them at once. Results are checked on the environment object and also from outside, in the INI
 * file or registry, the working log and the messages recorded by ui_.
 */
#include "env/startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "lib/config.h"
#include "lib/language.h"
#include "lib/tests/test_support.h"
#include "platform/ini_file.h"
#include "platform/registry.h"

namespace fs = std::filesystem;

namespace qy::testing {
namespace {

// A suite folder of the test's own, as an installation leaves it: the
// programs and the connector libraries in bin (MemoryFeed, TextFileFeed),
// the French language library in lang/fr, and the configuration file beside
// the program.
class StartupTest : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    ProcessSetup().qyFatalErrorsEnabled = false;
    // Points the per-user configuration folder of the XDG convention into the test's own folder,
    // so that files kept there do not come from the account running the tests.
    setenv("XDG_CONFIG_HOME", P("xdg").c_str(), 1);
    suite_ = P("suite") + "/";
    fs::create_directories(suite_ + "bin");
    fs::create_directories(suite_ + "lang/fr");
    // Copies, not links: one test deletes MemoryFeed.so from this folder, and the built suite has
    // to keep its own.
    for (const char* feed : {"MemoryFeed.so", "TextFileFeed.so"})
      fs::copy_file(std::string(LUMI_SUITE_DIR) + "/bin/" + feed, suite_ + "bin/" + feed);
    fs::copy_file(std::string(LUMI_SUITE_DIR) + "/lang/fr/qylang.so", suite_ + "lang/fr/qylang.so");
    // No program file is created under this name. Only its folder matters, since the INI file and
    // the log are looked for beside it.
    SetProgramFileName(suite_ + "bin/quillory");
    ini_ = suite_ + "bin/Lumidesk.ini";
    // The starting text lists no languages and no connectors, so a first start has to find both in
    // the folders and register them.
    WriteIni("[General]\nPath=" + suite_ + "\nWorkingLog=1\n");
  }
  // Arguments and hive files are set through global functions and outlive the fixture object, so
  // they are emptied here before the next test begins.
  void TearDown() override {
    SetProgramArguments({});
    SetRegistryHiveFile(RegistryHive::LocalMachine, {});
    SetRegistryHiveFile(RegistryHive::CurrentUser, {});
    FoundationTest::TearDown();
  }
  // Replaces the whole file, so a test that still needs Path or WorkingLog has to repeat them. The
  // temporary stream closes at the end of the statement, and the text is on disk before the next
  // line runs.
  void WriteIni(const std::string& text) { std::ofstream(ini_) << text; }
  std::string Log() const { return ReadFile(suite_ + "bin/quilloryLog.txt"); }
  // A missing name and an empty value both come back as an empty string, so a check against some
  // text also proves that the name was written.
  std::string IniValue(const std::string& section, const std::string& name) const {
    return IniFile(ini_).ReadString(section, name, "");
  }

  std::string suite_;
  std::string ini_;
};

TEST_F(StartupTest, StartsFromTheSuiteFolderAndRegistersItsConnectors) {
  SetProgramArguments({"a.qnd", "x", "y", "/PDF", "k=v"});
  {
    // The inner block ends the environment's life before the log is read; the "Shut down" line
    // expected below is written only then.
    TProgramEnvironment env;
    EXPECT_EQ(Process().Env, &*env);
    EXPECT_EQ(env->GetPath(), suite_);
    EXPECT_EQ(env->GetUserLanguage(), "fr");
    EXPECT_EQ(LangStr(0), "fr");
    EXPECT_EQ(env->CalendarNames.size(), 38u);
    ASSERT_EQ(env->Connectors.Count(), 2);
    EXPECT_EQ(env->Connectors.Item(0).Name, "Memory");
    EXPECT_EQ(env->Connectors.Item(1).Name, "TextFile");
    // Arguments come after the configuration values.
    const TStringList& params = env->MainParams;
    // The number of configuration lines ahead is left open, so only the end is compared. Five
    // arguments give three lines, because "x" and "y" are joined to the object's name.
    const TStringList tail(params.end() - 3, params.end());
    EXPECT_EQ(tail, (TStringList{"Object=a.qnd x y", "Format=PDF", "k=v"}));
  }
  const std::string log = Log();
  for (const char* line :
       {"Start-up", "Lumidesk Path = ", "Languages = fr", "User Language = fr", "Connectors = \r\n",
        "Connector registered: Memory", "Connector registered: TextFile", "Shut down"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  // Found once, written for the next start.
  EXPECT_EQ(IniValue("Languages", "fr"), "Français");
  EXPECT_EQ(IniValue("DataConnectors\\Memory", "Description"), "Corvalen Memory SQL Access");
  EXPECT_EQ(IniValue("General", "UserLanguage"), "fr");
  // The languages were searched for (told before any language is bound), and
  // the user is told that the working log is on.
  ASSERT_FALSE(ui_->asked.empty());
  EXPECT_NE(ui_->asked.front().text.find(DefaultLangStr(54)), std::string::npos);
  EXPECT_NE(ui_->asked.back().text.find("Journal de travail actif."), std::string::npos);

  // The next start reads the registered connectors and writes nothing more.
  fs::remove(suite_ + "bin/quilloryLog.txt");
  // The old log and the recorded messages are dropped first, so that what is found or missing
  // below belongs to the second start alone.
  ui_->asked.clear();
  {
    TProgramEnvironment env;
    EXPECT_EQ(env->Connectors.Count(), 2);
    // The description is the text stored in the INI file by the first start, and this time no
    // registration line appears in the log.
    EXPECT_EQ(env->Connectors.Item(0).Description, "Corvalen Memory SQL Access");
  }
  EXPECT_NE(Log().find("Connectors = Memory,TextFile"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("Connector registered"), std::string::npos);
  EXPECT_EQ(ui_->asked.size(), 1u);  // only the working-log notice
}

// A language change either succeeds as a whole or leaves the current language in force. After each
// refusal the texts are read again, to show that the French library is still the bound one.
TEST_F(StartupTest, ALanguageLibraryOfAnotherLanguageIsRefusedAndTheOldOneStays) {
  // A "de" folder holding the French library: its text 0 says "fr".
  fs::create_directories(suite_ + "lang/de");
  fs::copy_file(suite_ + "lang/fr/qylang.so", suite_ + "lang/de/qylang.so");
  WriteIni("[General]\nWorkingLog=1\nPath=" + suite_ +
           "\n[Languages]\nfr=Français\nde=Deutsch\nxx=Nowhere\n");
  CurrentRun().qyMuteMode = true;
  TProgramEnvironment env;
  ASSERT_EQ(env->GetUserLanguage(), "fr");
  std::string detail;
  // The folder and the library exist here, so the refusal comes from comparing the library's own
  // code "fr" with the requested "de". The error detail names the library file.
  EXPECT_EQ(ErrorOf([&] { env->SetUserLanguage("de"); }, &detail), 3);
  EXPECT_EQ(detail, suite_ + "lang/de/qylang.so");
  EXPECT_EQ(env->GetUserLanguage(), "fr");
  EXPECT_EQ(LangStr(0), "fr");
  EXPECT_EQ(MessageText(4), "Fichier non trouvé");
  EXPECT_EQ(ErrorOf([&] { env->SetUserLanguage("xx"); }, &detail), 37);  // listed, no library
  EXPECT_EQ(ErrorOf([&] { env->SetUserLanguage("it"); }, &detail), 37);  // not installed
  EXPECT_EQ(LangStr(0), "fr");
}

TEST_F(StartupTest, WithoutTheMemoryConnectorTheInstallationIsIncorrect) {
  fs::remove(suite_ + "bin/MemoryFeed.so");
  CurrentRun().qyMuteMode = true;
  // The environment is created inside the callable because the error comes out of its constructor.
  // An object whose constructor throws is not destroyed by its destructor, so the null Env checked
  // next shows that the failed start cleared the pointer itself.
  EXPECT_EQ(ErrorOf([] { TProgramEnvironment env; }), 16);
  EXPECT_EQ(Process().Env, nullptr);
  EXPECT_NE(Log().find(suite_ + "bin/MemoryFeed.so"), std::string::npos) << Log();
}

TEST_F(StartupTest, WithoutAPathTheSuiteIsSearchedFor) {
  WriteIni("[General]\nWorkingLog=1\n");
  // The program now lies outside the suite folder and the INI text has no Path, so neither of them
  // leads to the suite.
  SetProgramFileName(P("elsewhere/quillory"));
  fs::create_directories(P("elsewhere"));
  fs::copy_file(ini_, P("elsewhere/Lumidesk.ini"));
  // From here on IniValue reads the copy beside the moved program, which is the file the start-up
  // writes the found path into.
  ini_ = P("elsewhere/Lumidesk.ini");
  CurrentRun().qyMuteMode = true;
  // A plain TEnvironment is used because the search roots must be set between construction and
  // SetUp. The test therefore also sets the process pointer and calls ShutDown itself, and clears
  // the pointer before the local object goes out of scope.
  TEnvironment env;
  env.AutoConfigurationRoots = {Folder()};
  ProcessSetup().Env = &env;
  env.SetUp();
  EXPECT_EQ(env.GetPath(), suite_);
  EXPECT_EQ(IniValue("General", "Path"), suite_);
  const std::string log = ReadFile(P("elsewhere/quilloryLog.txt"));
  EXPECT_NE(log.find("La configuration automatique a été effectuée."), std::string::npos) << log;
  EXPECT_NE(log.find("     Path = " + suite_), std::string::npos) << log;
  env.ShutDown();
  ProcessSetup().Env = nullptr;
}

TEST_F(StartupTest, AFirstStartCopiesTheNewUserDefaultsIntoTheUserRoot) {
  SetRegistryHiveFile(RegistryHive::LocalMachine, P("machine.reg"));
  SetRegistryHiveFile(RegistryHive::CurrentUser, P("user.reg"));
  // The INI file names the standard store as its main configuration, so it only serves as the
  // local store and the values are read from the registry hives set above.
  WriteIni("[General]\nMainConfig=STANDARD\n");
  {
    TConfig registry(qyStandardConfigPath);
    registry.Open(crMachine, "", false);
    registry.Write("Path", suite_);
    registry.Open(crMachine, "Languages", false);
    registry.Write("fr", "Français");
    // Hints is written under the new-user root alone. Finding it later under the user root proves
    // that the start-up copied it.
    registry.Open(crNewUser, "", false);
    registry.Write("DefaultReportLanguage", "en");
    registry.Write("Hints", "1");
  }
  CurrentRun().qyMuteMode = true;
  {
    TProgramEnvironment env;
    EXPECT_EQ(ValueOf(env->MainParams, "Hints"), "1");
    EXPECT_EQ(env->DefaultReportLanguage(), "en");
  }
  TConfig registry(qyStandardConfigPath);
  // Opened with mustExist, so the test also fails if the user key was not created at all.
  registry.Open(crUser, "", true);
  EXPECT_EQ(registry.Read("Hints", false), "1");
  EXPECT_EQ(registry.Read("UserLanguage", false), "fr");  // written by the start-up
}

TEST_F(StartupTest, SwitchesFormatsRightsAndInternetSettings) {
  WriteIni("[General]\nPath=" + suite_ +
           "\nDisplayErrorIDs=1\nDefaultBooleanFormat=Oui;Non\nPeriodSeparator=.\n"
           "DefaultPeriodFormat=[Quarter]q-yyyy\nCheck=5\nRequiredResources=30\n"
           "[Languages]\nfr=Français\n[Internet]\nSenderAddress=ventes@example.org\n"
           "[DataSwitches]\nDemo=TextFile:Prod\n");
  CurrentRun().qyMuteMode = true;
  TProgramEnvironment env;
  EXPECT_TRUE(Process().qyDisplayErrorIDs);
  const TFormatSettings& f = env->UserFormat;
  EXPECT_EQ(f.DefaultFormats[dtBoolean], "Oui;Non");
  EXPECT_EQ(f.PeriodSeparator, ".");
  // Only the quarter format is given in the INI text. The day format is then built from the short
  // date format and the year gets its standard text.
  EXPECT_EQ(f.DefaultPeriodFormats[prDay], "[Day]" + f.ShortDateFormat);
  EXPECT_EQ(f.DefaultPeriodFormats[prYear], "[Year]yyyy");
  EXPECT_EQ(f.DefaultPeriodFormats[prQuarter], "[Quarter]q-yyyy");
  // No ReplyAddress is configured, so it takes the sender's address.
  EXPECT_EQ(ValueOf(env->InternetParams, "ReplyAddress"), "ventes@example.org");
  EXPECT_EQ(env->DataRouter.Switches, (TLines{"Demo=TextFile:Prod"}));
  EXPECT_EQ(Process().ReqGdiResources, 30);
  const TUserRights all = 0x1F;
  // The expected rights depend on the account that runs the tests: an administrator holds all five
  // bits, another user lacks administration and design.
  if (IsCurrentUserAdministrator()) EXPECT_EQ(env->UserRights, all);
  else EXPECT_EQ(env->UserRights, all & ~RightBit(rgAdministration) & ~RightBit(rgDesign));
}

TEST_F(StartupTest, RemoveFormatLetters) {
  // A removed letter takes one neighbouring separator with it, so MM/dd/yyyy without its days
  // becomes MM/yyyy with a single slash. The letters to remove match in either case.
  const char* cases[][3] = {
      {"d", "dd/MM/yyyy", "MM/yyyy"},
      {"dm", "dd/MM/yyyy", "yyyy"},
      {"d", "MM/dd/yyyy", "MM/yyyy"},
      {"DM", "dd/MM/yyyy", "yyyy"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RemoveFormatLetters(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

// A plain word opens the Object line only when no line stands before it; otherwise it is joined to
// the last line with a blank, as in "Display=1 b.qnd". A leading slash alone does not make a
// format, since /r/Ventes 2024.qnd is taken as the object.
TEST_F(StartupTest, CommandLineArgumentsBecomeMainParameterLines) {
  const std::vector<std::pair<std::vector<std::string>, TStringList>> cases = {
      {{"/r/Ventes 2024.qnd", "/PDF", "Mute=1"},
       {"Object=/r/Ventes 2024.qnd", "Format=PDF", "Mute=1"}},
      {{"a.qnd", ">Txt", "de", "mon dossier"}, {"Object=a.qnd", "Format=Txt de mon dossier"}},
      {{"Display=1", "b.qnd"}, {"Display=1 b.qnd"}},
  };
  for (const auto& [arguments, lines] : cases) {
    SetProgramArguments(arguments);
    TEnvironment env;
    env.ReadCommandLineParams();
    EXPECT_EQ(env.MainParams, lines) << arguments[0];
  }
}

TEST_F(StartupTest, AServerProgramTakesNoPasswordFromItsCommandLine) {
  SetProgramArguments({"User=jean", "Password=secret", "SmtpPassword=s2", "DbPwd=s3"});
  TEnvironment env;
  env.ReadCommandLineParams();
  EXPECT_EQ(env.MainParams,
            (TStringList{"User=jean", "Password=secret", "SmtpPassword=s2", "DbPwd=s3"}));
  OpenWorkingLog(P("log.txt"));
  // Reading adds to the parameters already there, so the lines of the first pass must go before
  // the server's pass is compared.
  env.MainParams.clear();
  env.ServerProgram = true;
  env.ReadCommandLineParams();
  EXPECT_EQ(env.MainParams, (TStringList{"User=jean"}));
  const std::string log = ReadFile(P("log.txt"));
  EXPECT_NE(log.find("Argument refused: SmtpPassword"), std::string::npos);
  // The log may name a refused argument but must not repeat its value.
  EXPECT_EQ(log.find("secret"), std::string::npos);
  EXPECT_EQ(log.find("s2"), std::string::npos);
}

}  // namespace
}  // namespace qy::testing
