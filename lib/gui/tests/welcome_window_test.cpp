/*
 * Checks the welcome window from its link syntax and placement up to what a clicked link makes the
 * program do. The fixture writes a small page to disk, installs a scripted UI service and passes a
 * fake host that logs each request as a line of text. Tests open the window with
 * DisplayWebBrowser, hand links straight to BeforeNavigate, and compare the log. Closing is
 * deferred, so Settle must run before a test looks at whether the window has gone.
 */
#include "lib/gui/welcome_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTextBrowser>
#include <filesystem>
#include <fstream>

#include "lib/messages.h"
#include "lib/run_context.h"
#include "platform/scripted_ui_service.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

// The prefix must stand at the start and include its colon. The name ends at the next colon and
// the argument keeps any further ones: "CORVALEN:a:b:c" gives "a" and "b:c".
TEST(WelcomeLinkTest, CommandLinksAreRecognisedInAnyCase) {
  struct Case {
    const char* url;
    bool command;
    const char* name;
    const char* argument;
  } cases[] = {
      {"CORVALEN:Help:Intro", true, "Help", "Intro"},
      {"corvalen:vcl:Start", true, "vcl", "Start"},
      {"CORVALEN:Help", true, "Help", ""},
      {"CORVALEN:a:b:c", true, "a", "b:c"},
      {"CORVALEN:", true, "", ""},
      {"CORVALE", false, "", ""},
      {"https://example.org/CORVALEN:Help", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const std::optional<TWelcomeLink> link = ParseWelcomeLink(c.url);
    ASSERT_EQ(link.has_value(), c.command);
    if (!link) continue;
    EXPECT_EQ(link->command, c.name);
    EXPECT_EQ(link->argument, c.argument);
  }
}

TEST(WelcomeLinkTest, TheWindowStandsNearTheMainWindowsBottomRight) {
  // The right edge ends 10 short of the main window's: 490 + 600 = 1090 against 1100. The top is
  // 50 lower and the height 80 less, 800 giving 720. The narrower main windows below get 70% of
  // their width, 300 giving 210.
  EXPECT_EQ(WelcomeWindowGeometry(QRect(100, 50, 1000, 800)), QRect(490, 100, 600, 720));
  EXPECT_EQ(WelcomeWindowGeometry(QRect(0, 0, 300, 100)), QRect(80, 50, 210, 20));
  EXPECT_EQ(WelcomeWindowGeometry(QRect(-20, -40, 400, 120)), QRect(90, 10, 280, 40));
  EXPECT_EQ(WelcomeWindowGeometry(QRect(-500, -300, 400, 120)), QRect(0, 0, 280, 40))
      << "never above or left of 0";
}

// Records what the window asks of the program.
struct FakeHost : TWelcomeHost {
  std::string folder;
  std::vector<std::string> calls;
  bool languageFails = false;
  std::string HelpPagesFolder() const override { return folder; }
  void SetUserLanguage(const std::string& code) override {
    calls.push_back("language " + code);
    // The call is logged before the error is raised, so a failed switch leaves its line in `calls`
    // too.
    if (languageFails) RaiseError(Msg::FileNotFound, "QyLang " + code);
  }
  void HideWelcomePage() override { calls.push_back("hide welcome"); }
  void ShowHelpTopic(const std::string& file, const std::string& page) override {
    calls.push_back("help " + file + " " + page);
  }
  void WelcomeClosed() override { calls.push_back("closed"); }
};

class WelcomeWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto service = std::make_unique<ScriptedUIService>();
    // Ownership passes to SetUIService on the next line. This pointer is kept only to read what
    // was asked, and must not be used once TearDown has replaced the service.
    ui = service.get();
    SetUIService(std::move(service));
    // One folder per test: ctest runs the tests side by side.
    host.folder = (fs::path(LUMI_TEST_BINARY_DIR) /
                   ("welcome_" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())))
                      .string();
    fs::create_directories(host.folder);
    // The temporary stream is closed at the end of the statement, so the page is complete on disk
    // before a window loads it.
    std::ofstream(host.folder + "/Welcome.htm")
        << "<html><body><p>Bienvenue</p><a href=\"CORVALEN:fr\">Français</a></body></html>";
    main.setGeometry(100, 50, 1000, 800);
  }
  void TearDown() override {
    // The window reports its closing to `host`, so it is closed here while the fixture's members
    // and the UI service still exist.
    CloseWebBrowser();
    SetUIService(nullptr);
  }
  // Opens the window on the welcome page and follows a link in it.
  bool Follow(const char* url) {
    DisplayWebBrowser("Welcome", host, &main);
    return OpenWebBrowser()->BeforeNavigate(QUrl(url));
  }
  // Lets a window that asked to close go.
  void Settle() {
    // The order matters: processEvents runs the pending close but does not carry out deferred
    // deletions, so those are then sent explicitly.
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  ScriptedUIService* ui = nullptr;
  FakeHost host;
  QWidget main;
};

TEST_F(WelcomeWindowTest, ShowsThePageAndOnlyOneWindowAtATime) {
  DisplayWebBrowser("Welcome", host, &main);
  TDlgWebBrowserForm* first = OpenWebBrowser();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->WebBrowser()->toPlainText().contains("Bienvenue"));
  EXPECT_EQ(first->Page(), "Welcome");
  DisplayWebBrowser("Welcome", host, &main);
  EXPECT_NE(OpenWebBrowser(), nullptr);
  // The first window is recognised as gone by its "closed" line, not through `first`, which may no
  // longer point to a live object.
  EXPECT_EQ(host.calls, std::vector<std::string>{"closed"}) << "the first window went";
  DisplayWebBrowser("", host, &main);
  EXPECT_EQ(OpenWebBrowser(), nullptr) << "no page: only closes";
  EXPECT_FALSE(Follow("https://example.org")) << "other links are not commands";
}

TEST_F(WelcomeWindowTest, HelpLinksCloseTheWindowAndOpenTheirTopic) {
  // The two spaces in "help  Intro" come from an empty file name. A link without a topic falls
  // back to "Home", and the other command names are turned into the help file's name.
  struct Case {
    const char* url;
    const char* call;
  } cases[] = {
      {"CORVALEN:Help:Intro", "help  Intro"},
      {"CORVALEN:Help", "help  Home"},
      {"corvalen:vcl:Start", "help vcl_Programming Start"},
      {"CORVALEN:DLL:Exports", "help DLL_Programming Exports"},
      {"CORVALEN:PV:Index", "help Pressvane Index"},
      {"CORVALEN:DontDisplayAgain", "hide welcome"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    host.calls.clear();
    EXPECT_TRUE(Follow(c.url));
    Settle();
    EXPECT_EQ(OpenWebBrowser(), nullptr);
    // Comparing the whole log also fixes the order: the request reaches the host before the
    // closing does, and each happens once.
    EXPECT_EQ(host.calls, (std::vector<std::string>{c.call, "closed"}));
  }
}

TEST_F(WelcomeWindowTest, ALanguageSwitchReloadsThePageAndAFailureIsShown) {
  EXPECT_TRUE(Follow("CORVALEN:FR"));
  Settle();
  ASSERT_NE(OpenWebBrowser(), nullptr) << "the window stays";
  // The code reaches the host as written in the link, in capitals. There is no "closed" line,
  // because this command keeps the window.
  EXPECT_EQ(host.calls, std::vector<std::string>{"language FR"});
  EXPECT_TRUE(OpenWebBrowser()->WebBrowser()->toPlainText().contains("Bienvenue"));

  host.languageFails = true;
  // BeforeNavigate is called directly, since Follow would open a new window first. The host's
  // error must end as one message to the user, with the link still counted as handled.
  EXPECT_TRUE(OpenWebBrowser()->BeforeNavigate(QUrl("CORVALEN:en")));
  ASSERT_EQ(ui->asked.size(), 1u);
  EXPECT_NE(ui->asked[0].text.find("QyLang en"), std::string::npos) << ui->asked[0].text;
  EXPECT_NE(OpenWebBrowser(), nullptr);

  host.calls.clear();
  EXPECT_TRUE(OpenWebBrowser()->BeforeNavigate(QUrl("CORVALEN:Unknown:x")));
  Settle();
  EXPECT_TRUE(host.calls.empty()) << "an unknown command does nothing";
  EXPECT_NE(OpenWebBrowser(), nullptr);
}

}  // namespace
}  // namespace qy
