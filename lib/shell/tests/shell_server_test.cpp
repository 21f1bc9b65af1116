// GET and downloads against the HTTP recorder that test_servers.sh started.
#include <gtest/gtest.h>

#include <filesystem>

#include "lib/shell/shell_routines.h"
#include "lib/tests/test_support.h"

namespace fs = std::filesystem;

namespace qy::testing {
namespace {

class ShellServer : public FoundationTest {
 protected:
  static std::string Url(const std::string& page) {
    const std::string port = Trim(ReadFile(std::string(NET_RUN_DIR) + "/http.port"));
    return "http://127.0.0.1:" + port + "/" + page;
  }
  static std::string Recorded(const std::string& name) {
    return ReadFile(std::string(NET_RUN_DIR) + "/http/" + name + ".query");
  }
};

// Every character of the fields reaches the site as it was given.
TEST_F(ShellServer, GetSendsTheFieldsPercentEncoded) {
  const std::string answer = InternetGet(Url("search"), {"q=&=+%# é", "  ", "n=2"});
  EXPECT_EQ(Recorded("search"), "q=%26%3D%2B%25%23%20%C3%A9&n=2");
  EXPECT_EQ(answer, Recorded("search"));
  EXPECT_EQ(ErrorOf([] { InternetGet("no-slashes", {}); }), Msg::BadFunctionCall);
  std::string detail;
  EXPECT_EQ(ErrorOf([] { InternetGet(Url("missing-page"), {}); }, &detail),
            Msg::WebSiteNotAnswering);
  EXPECT_EQ(detail, "404");
}

TEST_F(ShellServer, DownloadsLeaveTheWholeFileOrNone) {
  EXPECT_TRUE(DownloadFile(Url("small?a=1"), P("small.txt")));
  EXPECT_EQ(ReadFile(P("small.txt")), "a=1");
  // A refused download leaves nothing, and an older file as it was.
  EXPECT_EQ(ErrorOf([&] { DownloadFile(Url("missing-file"), P("gone.txt")); }),
            Msg::DownloadFailed);
  EXPECT_FALSE(fs::exists(P("gone.txt")));
  EXPECT_EQ(ErrorOf([&] { DownloadFile(Url("missing-file"), P("small.txt")); }),
            Msg::DownloadFailed);
  EXPECT_EQ(ReadFile(P("small.txt")), "a=1");
  EXPECT_EQ(ErrorOf([&] { DownloadFile("http://127.0.0.1:1/x", P("x.txt")); }),
            Msg::DownloadFailed);
  EXPECT_TRUE(fs::is_empty(Folder()) || !fs::exists(P("x.txt")));
}

// The user is asked about the site's host; the bare name is fetched into
// the given file.
TEST_F(ShellServer, DownloadIfMissingAsksFirst) {
  fs::create_directories(P("sub"));
  ui_->buttons = {IDNO};
  EXPECT_FALSE(DownloadFileIfNotExists(P("sub/data.csv"), Url("")));
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_NE(ui_->asked[0].text.find("127.0.0.1"), std::string::npos);
  ui_->buttons = {IDYES};
  EXPECT_TRUE(DownloadFileIfNotExists(P("sub/data.csv"), Url("")));
  EXPECT_TRUE(fs::exists(P("sub/data.csv")));
  EXPECT_TRUE(fs::exists(std::string(NET_RUN_DIR) + "/http/data.csv.query"));
  EXPECT_TRUE(DownloadFileIfNotExists(P("sub/data.csv"), "ftp://elsewhere"));
  EXPECT_EQ(ErrorOf([&] { DownloadFileIfNotExists(P("other.csv"), "ftp://elsewhere"); }),
            Msg::InternalError);
}

}  // namespace
}  // namespace qy::testing
