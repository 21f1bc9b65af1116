// A user site made by the site builder from a copy of the built suite, then
// the retouching program started from it twice with a fresh HOME, offscreen
// (nobody answers, so the finalisation runs as proposed): the first start
// finalises the site once, the second finds nothing left to do.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "app/site_build.h"
#include "lib/install/install_routines.h"
#include "lib/tests/test_support.h"
#include "platform/ini_file.h"
#include "platform/spawn.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace qy::testing {
namespace {

class SiteStart : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    suite_ = P("suite") + "/";
    const std::string built = std::string(LUMI_SUITE_DIR) + "/";
    fs::create_directories(suite_ + "bin");
    fs::create_directories(suite_ + "lang/fr");
    for (const char* name :
         {"pagemender", "MemoryFeed.so", "TextFileFeed.so", "XmlFeed.so", "qybar.so"})
      fs::copy_file(built + "bin/" + name, suite_ + "bin/" + name);
    fs::copy_file(built + "lang/fr/qylang.so", suite_ + "lang/fr/qylang.so");
    std::ofstream(suite_ + "bin/Quillcore41.so") << "control";
    fs::create_directories(suite_ + "Favorites/Live");
    fs::copy_file(std::string(LUMI_PROJECT_DIR) + "/demo/SalesByRegion.qnd",
                  suite_ + "Favorites/Live/SalesByRegion.qnd");
  }
  // Builds the user site the way the designer's wizard does.
  std::string BuildUserSite() {
    site::TSiteSource source;
    source.Suite = suite_;
    source.Bin = suite_ + "bin/";
    source.UserLanguage = "fr";
    source.Languages = {{"fr", "Français"}};
    source.ExpandPortable = [this](const std::string& name) {
      return name.rfind("[Favorites]", 0) == 0 ? suite_ + "Favorites" + name.substr(11) : name;
    };
    source.ConnectorInfo = [](const std::string&, std::string& description, int& level) {
      description = "connector";
      level = 3;
      return true;
    };
    site::TSiteChoices choices;
    choices.Reports = {"[Favorites]/Live/*.qnd"};
    choices.Api = site::apiActiveX;
    EXPECT_TRUE(site::BuildSiteOrRaise(choices, source));
    return site::SiteFolders(suite_, site::skUser).Root;
  }
  // Starts the site's program offscreen with the test's HOME, waits until
  // `done` holds (two minutes at most), then ends it: without a report to
  // convert the program stays open.
  void StartProgram(const std::string& site, const std::function<bool()>& done) {
    const pid_t pid = SpawnProgram(
        {"/usr/bin/env", "HOME=" + P("home"), "XDG_CONFIG_HOME=" + P("home/config"),
         "XDG_DATA_HOME=" + P("home/data"), "QT_QPA_PLATFORM=offscreen", site + "bin/pagemender"});
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 1200 && !done(); ++i) std::this_thread::sleep_for(100ms);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
  std::string suite_;
};

TEST_F(SiteStart, TheFirstStartFinalisesTheSiteOnce) {
  const std::string site = BuildUserSite();
  const std::string config = site + "bin/Lumidesk.ini";
  ASSERT_EQ(IniFile(config).ReadString("General", "AutoInstall", ""), "1");
  const std::string launcher = P("home/Desktop/Pagemender.desktop");
  StartProgram(site, [&] {
    return IniFile(config).ReadString("General", "AutoInstall", "").empty() && fs::exists(launcher);
  });
  const IniFile ini(config);
  EXPECT_EQ(ini.ReadString("General", "AutoInstall", ""), "");
  EXPECT_EQ(ini.ReadString("General", "Path", ""), fs::path(site).parent_path().string());
  // The shared files: packed for the workstations, placed, the control registered.
  EXPECT_TRUE(fs::exists(site + "bin/Local.dat"));
  EXPECT_TRUE(fs::exists(site + "lib/Quillcore41.so"));
  EXPECT_FALSE(fs::exists(site + "System"));
  const std::string service =
      P("home/data/dbus-1/services/") + install::ControlBusName("Quillcore41.so") + ".service";
  EXPECT_NE(ReadFile(service).find(site + "lib/Quillcore41.so"), std::string::npos) << service;
  // The reports stay where the site proposes them.
  EXPECT_TRUE(fs::exists(site + "Reports/SalesByRegion.qnd"));
  ASSERT_TRUE(fs::exists(launcher));
  EXPECT_EQ(std::system(("desktop-file-validate '" + launcher + "'").c_str()), 0);
  const IniFile manifest(P("home/data/lumidesk/uninstall/Corvalen_Pagemender.ini"));
  EXPECT_EQ(manifest.ReadString("Uninstall", "Path", ""), fs::path(site).parent_path().string());

  // The second start does not finalise again: once its environment is
  // loaded and its window had time to start, no launcher came back.
  fs::remove(launcher);
  const auto packed = fs::last_write_time(site + "bin/Local.dat");
  const std::string log = site + "bin/pagemenderLog.txt";
  fs::remove(log);
  StartProgram(site, [&] {
    if (ReadFile(log).find("Load connector") == std::string::npos) return false;
    std::this_thread::sleep_for(3s);
    return true;
  });
  EXPECT_FALSE(fs::exists(launcher));
  EXPECT_EQ(fs::last_write_time(site + "bin/Local.dat"), packed);
}

}  // namespace
}  // namespace qy::testing
