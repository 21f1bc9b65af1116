// The favourite properties dialog on the real ODBC connector over the
// PostgreSQL server of the native connector tests (unixODBC with the run
// folder's private odbc.ini): the data sources listed, one added by the
// "administrator" program and registered when the dialog comes back, and
// the automatic configuration's report of what it set.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/favorite_props_form.h"
#include "app/favorites.h"
#include "env/environment.h"
#include "lib/config.h"
#include "lib/language.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"
#include "lib/tests/test_support.h"
#include "platform/ini_file.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

class FavPropsOdbc : public testing::FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
    CurrentRun().Language = LanguageTexts(Process().Language);
    const std::string run = NATIVE_RUN_DIR;
    odbcIni_ = P("odbc.ini");
    fs::copy_file(run + "/odbc.ini", odbcIni_);
    setenv("ODBCSYSINI", run.c_str(), 1);
    setenv("ODBCINI", odbcIni_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", P("xdg").c_str(), 1);
    ProcessSetup().MainConfig = std::make_unique<TConfig>(P("Lumidesk.ini"));
    env_ = std::make_unique<TEnvironment>();
    env_->SetPath(LUMI_SUITE_DIR);
    ProcessSetup().Env = env_.get();
    env_->Connectors.Add("ODBC");
    CurrentRun().qyMuteMode = true;
    fs::create_directories(P("favorites/Live/Ventes"));
    FavoriteContext() = {};
    FavoriteContext().LocalFolder = P("favorites") + "/";
    live_ = MakeLiveRoot();
  }
  void TearDown() override {
    live_.reset();
    FavoriteContext() = {};
    ProcessSetup().Env = nullptr;
    env_.reset();
    CurrentRun().Language = {};
    UnbindLanguageLibrary();
    FoundationTest::TearDown();
  }
  std::string odbcIni_;
  std::unique_ptr<TEnvironment> env_;
  std::unique_ptr<TLiveFolderFavorite> live_;
};

TEST_F(FavPropsOdbc, DataSourceMadeInTheAdministratorIsRegistered) {
  TFavorite* folder = live_->CreateChild(P("favorites/Live/Ventes") + "/", 1);
  ASSERT_NE(folder, nullptr);
  auto services = FavoritePropsServices(*env_);
  services.Login = [](const std::string&, std::string& user, std::string& password, bool& save) {
    user = "lumi";
    password.clear();
    save = false;
    return true;
  };
  // The "administrator": a program that adds a data source to the private list.
  const std::string admin = P("admin.sh");
  std::ofstream(admin) << "#!/bin/sh\nsed -n '/^\\[LumiPg\\]/,/^$/p' '" << odbcIni_
                       << "' | sed 's/^\\[LumiPg\\]/[LumiNew]/' >> '" << odbcIni_ << "'\ntouch '"
                       << P("admin.done") << "'\n";
  fs::permissions(admin, fs::perms::owner_all);
  services.AdministratorProgram = [&](const std::string&) { return admin; };

  TDlgFavoritePropsForm form(*folder, services);
  form.Radios[2]->click();  // ODBC
  ASSERT_EQ(form.cbDatabase->count(), 2) << "LumiPg and LumiLite";
  // A data source registered without its configuration: the report lists
  // what the connector then finds for its driver.
  services.RegisterDatabase("ODBC", "LumiPg", "", "lumi", "", false);
  form.ChooseDatabase("LumiPg", false);
  const std::string report = form.AutoConfigure();
  EXPECT_NE(report.find(LangStr(Msg::AutoConfigChanges)), std::string::npos) << report;
  EXPECT_NE(report.find("\n     DateFormat=mm/dd/yyyy"), std::string::npos) << report;

  form.RegisterDatabase();
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(P("admin.done")); }, 20000));
  form.DetectNewDatabase();
  EXPECT_EQ(form.FConnections, std::vector<std::string>{"ODBC:LumiNew"});
  EXPECT_EQ(form.FSelectedDatabase, "LumiNew");
  // Registered and configured at once: a second configuration changes nothing.
  EXPECT_EQ(form.AutoConfigure(),
            LangStr(Msg::AutoConfigDone) + "\n" + LangStr(Msg::AutoConfigNoChange));
  EXPECT_EQ(IniFile(P("Lumidesk.ini")).ReadString("DataConnectors\\ODBC\\Databases", "LumiNew", ""),
            "LumiNew");
}

}  // namespace
}  // namespace qy
