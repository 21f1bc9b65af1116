// The table of reader operations a companion gets: failures cross as numbers
// with their detail, logins keep the password out of the shared store, and
// a host without windows never loads the companion.
#include "connectors/framework/config_ui_bridge.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "connectors/framework/connector_exports.h"
#include "connectors/framework/connector_info.h"
#include "connectors/framework/data_reader.h"
#include "connectors/framework/host_ui_service.h"
#include "connectors/framework/login_store.h"
#include "connectors/framework/tests/test_feed.h"
#include "lib/messages.h"
#include "lib/tests/test_support.h"
#include "platform/ini_file.h"

namespace qy {
namespace {

// Appends to the string behind `data`, so each operation needs an empty string of its own, or the
// answers run together.
void Collect(void* data, const char* text) { static_cast<std::string*>(data)->append(text); }

// Gives each test one live reader and its operations table, working on a configuration file and a
// login folder inside the test's own folder.
class ConfigUIBridgeTest : public testing::FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    // Set before any login is stored, because the login store derives its folder from this
    // variable.
    setenv("XDG_CONFIG_HOME", (folder_ / "xdg").c_str(), 1);
    config_ = (folder_ / "Lumidesk.ini").string();
    char buffer[QY_CAPABILITY_BUFFER_SIZE] = {};
    std::strcpy(buffer, ("MainConfig=" + config_).c_str());
    // The handshake tells the library its configuration file through the buffer, so it comes
    // before the first reader.
    GetConnectorCapabilities(buffer);
    ASSERT_EQ(AllocDataReader(&handle_), 0);
    // The reader just allocated is the last of the list, so handle_ and ops_ stand for the same
    // one.
    ops_ = ReaderOpsOf(*Library().ReaderList.back());
  }
  void TearDown() override {
    FreeDataReaders();
    FoundationTest::TearDown();
  }
  // The outcome is left in `r`, for the caller to check or ignore.
  std::string Value(const char* name, QyOpResult& r) {
    std::string text;
    ops_.GetValue(ops_.Reader, name, &Collect, &text, &r);
    return text;
  }

  std::string config_;
  ReaderHandle handle_ = nullptr;
  QyReaderOps ops_{};
};

TEST_F(ConfigUIBridgeTest, FailuresCrossAsNumbersWithTheirDetail) {
  QyOpResult r{};
  // A known database is selected first, to show that the operation works before the rows below
  // expect it to fail.
  ops_.SelectDatabase(ops_.Reader, "Shop", 0, &r);
  EXPECT_EQ(r.Status, 0);
  struct Case {
    const char* what;
    std::function<void(QyOpResult&)> call;
    std::int32_t status, message;
    const char* detail;
  } cases[] = {
      {"unknown database",
       [&](QyOpResult& x) { ops_.SelectDatabase(ops_.Reader, "Nowhere", 0, &x); }, 1, 1203,
       "Nowhere"},
      {"unknown value", [&](QyOpResult& x) { Value("Colour", x); }, 1, Msg::InternalError,
       "GetValue Colour"},
      {"value not to set",
       [&](QyOpResult& x) { ops_.SetValue(ops_.Reader, "DriverName", "x", &x); }, 1,
       Msg::InternalError, "SetValue DriverName"},
      {"comma in a user",
       [&](QyOpResult& x) { ops_.StoreLogin(ops_.Reader, "Shop", "a,b", "pw", &x); }, 1,
       Msg::ForbiddenCharacter, "\",\""},
  };
  for (const Case& c : cases) {
    // A fresh result for each row, so that numbers left by an earlier failure cannot make a later
    // row pass.
    QyOpResult x{};
    c.call(x);
    EXPECT_EQ(x.Status, c.status) << c.what;
    EXPECT_EQ(x.Message, c.message) << c.what;
    EXPECT_STREQ(x.Detail, c.detail) << c.what;
  }
  std::string names;
  ops_.GetDatabaseNames(ops_.Reader, &Collect, &names, &r);
  // The reader still answers after the four failures, and the list ends its single name with CR
  // LF.
  EXPECT_EQ(names, "Shop\r\n");
  EXPECT_EQ(Value("Connector", r), "Test");
}

TEST_F(ConfigUIBridgeTest, AStoredLoginKeepsThePasswordInTheUsersFile) {
  QyOpResult r{};
  ops_.SelectDatabase(ops_.Reader, "Shop", 0, &r);
  // The second round has an empty password, which removes the one stored in the first; reading the
  // login back would otherwise still give the old password.
  for (const auto& [user, password, stored] :
       {std::tuple{"lumi", "mot dé passe", "lumi,"}, std::tuple{"!", "", "!,"}}) {
    ops_.StoreLogin(ops_.Reader, "Shop", user, password, &r);
    ASSERT_EQ(r.Status, 0) << r.Detail;
    ops_.SavePreferences(ops_.Reader, "Shop", &r);
    ASSERT_EQ(r.Status, 0) << r.Detail;
    // The shared file gets the user name and a bare comma. That missing second part is what sends
    // ReadStoredLogin to the user's own file.
    EXPECT_EQ(IniFile(config_).ReadString("DataConnectors\\Test\\Databases\\Shop", "Login"),
              stored);
    std::string login;
    ops_.ReadLogin(ops_.Reader, "Shop", &Collect, &login, &r);
    // User and password come back as two lines with no line end after the second, so the second
    // round gives "!" and CR LF alone.
    EXPECT_EQ(login, std::string(user) + "\r\n" + password);
  }
  std::ifstream shared(config_);
  const std::string text((std::istreambuf_iterator<char>(shared)), {});
  // Searches the whole file, not just the Login value, and for a plain ASCII part of the password,
  // so the encoding of the accented letter does not matter.
  EXPECT_EQ(text.find("passe"), std::string::npos);
}

TEST_F(ConfigUIBridgeTest, AHostWithoutWindowsLoadsNoCompanion) {
  // The companion lies beside the library, with "Ui" put in before the extension.
  EXPECT_EQ(CompanionPathOf("/opt/suite/bin/OdbcFeed.so"), "/opt/suite/bin/OdbcFeedUi.so");
  // A mute library, and a host whose table says it shows no windows: nothing
  // is shown and the host's lines stay.
  TLines lines = {"kept"};
  // The lines are passed in to be changed, so both the answer and the untouched list are checked.
  EXPECT_FALSE(ShowCompanionConfiguration(*Library().ReaderList.back(), "Shop", lines));
  EXPECT_EQ(lines, TLines{"kept"});
}

}  // namespace
}  // namespace qy
