// The request handling without HTTP: contexts, cookies, logins and forged
// posts, answered by a TWebApp over a scratch site without reports.
#include "server/web_app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lib/config.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "server/scheduler_control.h"
#include "server/users/user_tables.h"

namespace fs = std::filesystem;

namespace qy::web {
namespace {

// Drives a TWebApp mostly through Handle with hand-built requests and reads what a browser would:
// the status, the headers, the hidden form fields and the cookie. The fixture gives each test a
// fresh folder tree and app, and its helpers carry the Context, Token and ClientId of one answer
// into the next request. Tests that need stored users and rights call UseUserTables first, which
// replaces the app by one over tables on disk. The client address is shared fixture state, so it
// has to be set before the request it is meant for. Some tests build an app of their own to try
// other settings.
class FixedUsers : public TUserCheck {
 public:
  // The counter stays the caller's. The fixture passes its own checks_, which is declared before
  // app_ and so outlives the app that owns this object.
  explicit FixedUsers(int* checks) : checks_(checks) {}
  std::optional<TUserLogin> Check(const std::string& userId, const std::string& password) override {
    // Counted before the comparison, so a wrong password counts too; a login turned away without a
    // look at its password leaves the number as it was.
    ++*checks_;
    // The login service hands the id over upper-cased.
    if (userId == "JO" && password == "secret") return TUserLogin{"JO", "Jo", {"Command\tRun"}};
    return std::nullopt;
  }

 private:
  int* checks_;
};

class WebAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder a test: ctest runs the tests as parallel processes.
    root_ = fs::path(LUMI_TEST_BINARY_DIR) /
            ("web_app_site_" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Tables and logs left by an earlier run of the same test would otherwise be read by this one.
    fs::remove_all(root_);
    TSiteFolders folders;
    for (const auto& [folder, name] : {std::pair{&folders.Private, "Private"},
                                       {&folders.Reports, "Reports"},
                                       {&folders.Download, "Download"},
                                       {&folders.Temp, "Temp"},
                                       {&folders.Pages, "Pages"}}) {
      // Joining an empty last part leaves a separator at the end of the path, and the tests rely
      // on it when they write folders_.Private + "Users.txt".
      fs::create_directories(root_ / name);
      *folder = (root_ / name / "").string();
    }
    // Kept because UseUserTables and several tests build further apps over the same site.
    folders_ = folders;
    app_ = std::make_unique<TWebApp>(folders, std::vector<std::string>{"UserManagement=1"}, nullptr,
                                     std::make_unique<FixedUsers>(&checks_));
  }

  // An empty clientId sends no ClientId cookie at all, which is the state of a first visit. The
  // address comes from remote_, so a test that wants another one changes it before the call.
  TResponse Send(const std::string& method, const std::string& path, TFields fields,
                 const std::string& clientId = "") {
    TRequest request;
    request.Method = method;
    request.Path = path;
    request.Fields = std::move(fields);
    if (!clientId.empty()) request.Cookies = {{"ClientId", clientId}};
    request.Host = "site.test";
    request.RemoteAddress = remote_;
    request.Https = true;
    return app_->Handle(request);
  }

  // Takes the first header of exactly this name, case included. No such header gives an empty
  // string, which the tests use to show that no Location was sent.
  static std::string Header(const TResponse& response, const std::string& name) {
    for (const auto& [n, v] : response.Headers)
      if (n == name) return v;
    return {};
  }
  // A plain text search, so it needs the page to write name and value side by side, in this order
  // and in double quotes. A field that is not there gives an empty string. The value comes back as
  // it stands in the HTML, with no entities decoded.
  static std::string Hidden(const TResponse& response, const std::string& name) {
    const std::string key = "name=\"" + name + "\" value=\"";
    const auto at = response.Body.find(key);
    if (at == std::string::npos) return {};
    const auto start = at + key.size();
    return response.Body.substr(start, response.Body.find('"', start) - start);
  }
  // The header has to begin with "ClientId=", which is 9 characters: in "ClientId=ab; HttpOnly"
  // the semicolon is at 11, so substr(9, 2) gives "ab". An answer without Set-Cookie gives an
  // empty string, on which substr(9) throws std::out_of_range, so call this only where a cookie is
  // expected.
  static std::string CookieId(const TResponse& response) {
    const std::string cookie = Header(response, "Set-Cookie");
    return cookie.substr(9, cookie.find(';') - 9);
  }

  // Logs `user` in; the new client id and the token of its next forms.
  std::pair<std::string, std::string> LogIn(const std::string& user, const std::string& password) {
    // Asked for without a cookie, so each login starts as a new browser. The Context, the Token
    // and the cookie of this page belong together and go back in one post.
    const TResponse page = Send("GET", "/Login", {});
    const TResponse done = Send("POST", "/logincheck",
                                {{"Context", Hidden(page, "Context")},
                                 {"Token", Hidden(page, "Token")},
                                 {"UserId", user},
                                 {"Password", password},
                                 {"Ok", "1"}},
                                CookieId(page));
    // Anything but the redirect counts as a refused login and gives two empty strings; callers
    // test first.empty().
    if (done.Status != 303) return {};
    const std::string client = CookieId(done);
    // The token of the login form went with the old client id, so a page is fetched again under
    // the new id to get one that later posts can use.
    return {client, Hidden(Send("GET", "/Login", {}, client), "Token")};
  }

  // The app over the users library's directory of the scratch site: SALES
  // (rights of its group) and ADMIN, with their passwords.
  void UseUserTables(bool writeRights = true) {
    // Each temporary stream closes at the end of its statement, so the tables are complete on disk
    // before Load reads them. Only SALES is written here; the tests still find ADMIN among the
    // stored users, so that user does not come from this text.
    std::ofstream(folders_.Private + "Users.txt")
        << std::string(kUsersHeader) << "\nSALES\tSales\tSam\t\tSALES\n";
    std::ofstream(folders_.Private + "Groups.txt") << std::string(kGroupsHeader) << "\nSALES\ts\n";
    // Pass false when the test has written its own Rights.txt. That file must be there before the
    // call, because Load runs below.
    if (writeRights)
      std::ofstream(folders_.Private + "Rights.txt")
          << std::string(kRightsHeader) << "\nSALES\tReport\tsales/*\nSALES\tCommand\tRun\n";
    directory_ = std::make_unique<TUserDirectory>(MakeTextUserStore(folders_.Private),
                                                  TPasswordCost::Minimum);
    directory_->Load();
    // Passwords are set after Load, when the directory knows the users; the table text above gives
    // SALES none.
    directory_->SetPassword("SALES", "pw-sales");
    directory_->SetPassword("ADMIN", "pw-admin");
    // The app from SetUp goes away here, and with it its clients, contexts, clock and limits, so
    // call this before anything that is to last. The settings and the login check are given at
    // construction, which is why a new app is needed.
    app_ =
        std::make_unique<TWebApp>(folders_, std::vector<std::string>{"UserManagement=1"}, nullptr,
                                  std::make_unique<TCheckerLogin>(directory_->Checker()));
    app_->SetUserDirectory(directory_.get());
  }
  // Reads the tables again through a new store instead of asking directory_, so it shows what an
  // edit really wrote to disk. The ids come in the order of the rows, and the tests compare that
  // order too.
  std::vector<std::string> StoredUsers() const {
    std::vector<std::string> ids;
    for (const TUserRow& row : MakeTextUserStore(folders_.Private)->Load().Users)
      ids.push_back(row.UserId);
    return ids;
  }

  // The address the next Send seems to come from. The default is not a loopback address, so tests
  // of what only the local machine may do have to change it.
  std::string remote_ = "192.0.2.7";
  // Declared before app_, which gets a raw pointer to it: members are destroyed in reverse order,
  // so the app goes first and never holds a dangling pointer at teardown.
  std::unique_ptr<TUserDirectory> directory_;
  fs::path root_;
  TSiteFolders folders_;
  int checks_ = 0;  // passwords the login check looked at
  std::unique_ptr<TWebApp> app_;
};

TEST_F(WebAppTest, FirstRequestGetsALoginPageAndAFlaggedSessionCookie) {
  // The request asks for a report and not for a login, yet the answer is the login page itself
  // with status 200, not a redirect to it.
  const TResponse page = Send("GET", "/Run", {{"Report", "x.qnd"}});
  EXPECT_EQ(page.Status, 200);
  EXPECT_NE(page.Body.find("action=\"/logincheck\""), std::string::npos);
  const std::string cookie = Header(page, "Set-Cookie");
  EXPECT_EQ(cookie.substr(0, 9), "ClientId=");
  EXPECT_EQ(CookieId(page).size(), 64u);
  // The three attributes are searched as one string, so their order and spacing are fixed by this
  // test as well.
  EXPECT_NE(cookie.find("; HttpOnly; SameSite=Lax; Secure"), std::string::npos) << cookie;
  EXPECT_EQ(cookie.find("Max-Age"), std::string::npos) << "CookieDuration 0: a session cookie";
  EXPECT_EQ(Hidden(page, "Context").size(), 64u);
}

TEST_F(WebAppTest, UnknownCookieIsNeverAdopted) {
  // The server did not hand out this id. Were it taken over, a value chosen elsewhere would become
  // the id of a client that logs in later; a fresh id has to replace it.
  const TResponse page = Send("GET", "/Run", {{"Report", "x.qnd"}}, "planted-id");
  EXPECT_NE(CookieId(page), "planted-id");
  EXPECT_EQ(CookieId(page).size(), 64u);
}

TEST_F(WebAppTest, LoginNeedsAPostWithTheTokenAndChangesTheClientId) {
  const TResponse page = Send("GET", "/Run", {{"Report", "x.qnd"}});
  const std::string client = CookieId(page), context = Hidden(page, "Context"),
                    token = Hidden(page, "Token");
  // The user is typed in lower case while FixedUsers knows "JO" alone, so the login at the end
  // also depends on the id being upper-cased on its way to the check.
  const TFields good{{"Context", context},
                     {"Token", token},
                     {"UserId", "jo"},
                     {"Password", "secret"},
                     {"Ok", "1"}};
  // Each row spoils one thing about the good login: the method, the token or the cookie. The GET
  // carries even the right token, so it can be refused for its method alone.
  struct {
    const char* what;
    std::string method;
    TFields fields;
    std::string clientId;
  } forged[] = {{"GET", "GET", good, client},
                {"no token",
                 "POST",
                 {{"Context", context}, {"UserId", "jo"}, {"Password", "secret"}, {"Ok", "1"}},
                 client},
                {"another client's cookie", "POST", good, "0123"}};
  // None of these may use up or damage the flow, because the same context, token and cookie have
  // to log in after the loop.
  for (const auto& f : forged) {
    const TResponse answer = Send(f.method, "/logincheck", f.fields, f.clientId);
    EXPECT_NE(answer.Status, 303) << f.what;
    EXPECT_TRUE(Header(answer, "Location").empty()) << f.what;
  }
  // With the token and the cookie right, the password is the only thing wrong. The answer is an
  // error page instead of a redirect, and the context stays open for another try.
  const TResponse wrong = Send(
      "POST", "/logincheck",
      {{"Context", context}, {"Token", token}, {"UserId", "jo"}, {"Password", "bad"}, {"Ok", "1"}},
      client);
  EXPECT_NE(wrong.Body.find("action=\"/ErrorCheck\""), std::string::npos) << "the error page";
  EXPECT_TRUE(Header(wrong, "Location").empty());
  const TResponse done = Send("POST", "/logincheck", good, client);
  EXPECT_EQ(done.Status, 303);
  // The login leads back to the request that brought up the login page. Its report is not repeated
  // in the address; the context id is enough to go on.
  EXPECT_EQ(Header(done, "Location"), "/Run?Context=" + context);
  const std::string renewed = CookieId(done);
  EXPECT_NE(renewed, client);
  EXPECT_EQ(renewed.size(), 64u);
  // The old id no longer reaches the context (the default page); the new
  // one does, and wants the new token.
  const TFields next{{"Context", context}, {"Token", token}, {"Ok", "1"}};
  const TResponse old = Send("POST", "/ParamCheck", next, client);
  EXPECT_EQ(old.Body.find("<form"), std::string::npos) << old.Body;
  EXPECT_EQ(Send("POST", "/ParamCheck", next, renewed).Status, 400);
}

// The query pages need the right "Command Query", and so does the run of
// the report they build; their checks take only a post with the client's
// token, and the field page's leads to the run.
TEST_F(WebAppTest, QueryPagesNeedTheirRightAndTheirChecksATokenPost) {
  const auto [client, token] = LogIn("jo", "secret");  // "Command Run" only
  const TResponse refused = Send("GET", "/Query", {}, client);
  EXPECT_EQ(refused.Status, 403);
  // Even the page of the refusal carries a context, and the posts below run in it.
  const std::string context = Hidden(refused, "Context");
  ASSERT_FALSE(context.empty());
  // LogIn read this token from the form of another page. It is accepted here as well, because it
  // goes with the client and not with a single page.
  const TFields ok{{"Context", context}, {"Token", token}, {"Ok", "1"}, {"Visible0", "1"}};
  for (const char* check : {"/QueryDatabaseCheck", "/QueryViewCheck", "/QueryFieldCheck"}) {
    // The GET has the right token and fails on its method; the post after it has the right method
    // and fails on the missing token. So each of the two conditions is shown alone.
    EXPECT_EQ(Send("GET", check, ok, client).Status, 400) << check;
    EXPECT_EQ(Send("POST", check, {{"Context", context}, {"Ok", "1"}}, client).Status, 400)
        << check;
    // Cancel leaves the flow: the redirect names no context any more. The context itself is not
    // dropped, as the next rounds and the posts after the loop still use it.
    const TResponse cancel =
        Send("POST", check, {{"Context", context}, {"Token", token}, {"Cancel", "1"}}, client);
    EXPECT_EQ(cancel.Status, 303) << check;
    EXPECT_EQ(Header(cancel, "Location").find("Context="), std::string::npos) << check;
  }
  // Both posts succeed for a client without the right, so the checks do not ask for it themselves.
  // The refusal has to come from the pages they lead to, which is why the run is tried at the end.
  const TResponse chosen = Send("POST", "/QueryViewCheck", ok, client);
  EXPECT_EQ(Header(chosen, "Location"), "/Query?Context=" + context);
  const TResponse defined = Send("POST", "/QueryFieldCheck", ok, client);
  EXPECT_EQ(Header(defined, "Location"), "/Run?Context=" + context);
  EXPECT_EQ(Send("GET", "/Run", {{"Context", context}}, client).Status, 403);
}

TEST_F(WebAppTest, FailedLoginsHoldTheUserBack) {
  const TResponse page = Send("GET", "/Run", {{"Report", "x.qnd"}});
  // Each attempt posts the form of the same page again, so all of them come from one client, one
  // address and for one user.
  const auto attempt = [&](const char* password) {
    return Send("POST", "/logincheck",
                {{"Context", Hidden(page, "Context")},
                 {"Token", Hidden(page, "Token")},
                 {"UserId", "jo"},
                 {"Password", password},
                 {"Ok", "1"}},
                CookieId(page));
  };
  // Five wrong passwords reach FixedUsers and bring checks_ to 5. The sixth attempt is turned away
  // before the check, and the number staying at 5 is what tells a login held back from one that
  // was looked at and refused.
  for (int i = 0; i < 5; ++i) EXPECT_NE(attempt("guess").Status, 303);
  EXPECT_EQ(checks_, 5);
  // Even the right password waits now, and is not looked at.
  EXPECT_NE(attempt("secret").Status, 303);
  EXPECT_EQ(checks_, 5);
}

TEST_F(WebAppTest, ContextServesOnlyItsOwnClient) {
  const TResponse page = Send("GET", "/Run", {{"Report", "x.qnd"}});
  const std::string context = Hidden(page, "Context");
  const TResponse other = Send("GET", "/Run", {{"Report", "x.qnd"}});
  // The post has no token either, yet the answer is the default page with 200 and not the 400 for
  // a bad token: for another client the context does not exist at all.
  const TResponse stolen =
      Send("POST", "/ParamCheck", {{"Context", context}, {"Ok", "1"}}, CookieId(other));
  EXPECT_EQ(stolen.Status, 200);
  EXPECT_NE(stolen.Body.find("Lumidesk"), std::string::npos) << "the default page";
  EXPECT_EQ(stolen.Body.find(context), std::string::npos);
}

TEST_F(WebAppTest, StartUpIsTriedAgainAfterAFailure) {
  // The app is already built at this point, so the failure shows that start-up happens with a
  // request and not in the constructor. Putting the folder back must be enough for the next
  // request; a remembered failure would keep this app down for good.
  fs::remove_all(root_ / "Temp");
  const TResponse failed = Send("GET", "/Run", {{"Report", "x.qnd"}});
  EXPECT_EQ(failed.Body.find("logincheck"), std::string::npos) << "not started";
  fs::create_directories(root_ / "Temp");
  EXPECT_NE(Send("GET", "/Run", {{"Report", "x.qnd"}}).Body.find("logincheck"), std::string::npos);
}

TEST_F(WebAppTest, WithoutUserManagementOnlyThisMachineIsAdministrator) {
  TWebApp open(folders_, {"UserManagement=0"}, nullptr, nullptr);
  // With no user check there is nobody to log in as, so the address alone decides. Any status but
  // 403 counts as let through, because the right is tested here and not the outcome of the run.
  for (const auto& [address, allowed] : {std::pair{"192.0.2.7", false}, {"127.0.0.1", true}}) {
    TRequest request;
    request.Path = "/Run";
    request.Fields = {{"Report", "../Private/Users.sta"}};
    request.RemoteAddress = address;
    const TResponse answer = open.Handle(request);
    // Refused for its right (403), or let through to the missing report.
    EXPECT_EQ(answer.Status == 403, !allowed) << address << " " << answer.Status;
  }
}

TEST_F(WebAppTest, ContextsLiveTheirSettingsLifetime) {
  // The minutes are held between 5 and 60: 0, 3, a text and an empty value all give 5, 20 stays as
  // it is, and 120 becomes 60.
  const struct {
    const char* setting;
    int minutes;
  } cases[] = {{"TempFileDuration=0", 5},   {"TempFileDuration=3", 5},
               {"TempFileDuration=abc", 5}, {"TempFileDuration=", 5},
               {"TempFileDuration=20", 20}, {"TempFileDuration=120", 60}};
  for (const auto& c : cases) {
    auto now = std::chrono::steady_clock::now();
    TWebApp app(folders_, {c.setting}, nullptr, nullptr);
    // The app reads the local variable by reference, so adding to now moves its time without
    // waiting. The variable is declared before the app so that it outlives the clock that uses it.
    app.SetClock([&now] { return now; });
    const auto send = [&](const std::string& path, TFields fields, const std::string& client) {
      TRequest request;
      request.Path = path;
      request.Fields = std::move(fields);
      if (!client.empty()) request.Cookies = {{"ClientId", client}};
      return app.Handle(request);
    };
    send("/Exit", {}, "");
    ASSERT_EQ(app.ContextCount(), 1u) << c.setting;
    // For the row of 20 minutes the second request comes at 19:59, finds the first context alive
    // and makes two. The third comes at 20:01, purges the first and adds its own, so the count is
    // 2 again and not 3.
    now += std::chrono::minutes(c.minutes) - std::chrono::seconds(1);
    send("/Exit", {}, "");  // a new context purges the expired ones
    EXPECT_EQ(app.ContextCount(), 2u) << c.setting << ": alive just before its end";
    now += std::chrono::seconds(2);
    send("/Exit", {}, "");
    EXPECT_EQ(app.ContextCount(), 2u) << c.setting << ": the first one purged at its end";
  }
}

TEST_F(WebAppTest, AFloodKeepsABoundedNumberOfContextsAndSparesOtherAddresses) {
  auto now = std::chrono::steady_clock::now();
  // Each reading of the clock is a millisecond later than the one before, so no two contexts have
  // the same time and "oldest" has a single answer.
  app_->SetClock([&now] { return now += std::chrono::milliseconds(1); });
  // At most 3 contexts for one address and 5 for all addresses together; small numbers let a
  // handful of requests reach both limits.
  app_->SetContextLimits(3, 5);
  struct TOpened {
    std::string Context, Client;
  };
  const auto open = [&](const std::string& address) {
    remote_ = address;
    const TResponse page = Send("GET", "/Run", {{"Report", "x.qnd"}});
    return TOpened{Hidden(page, "Context"), CookieId(page)};
  };
  std::vector<TOpened> first;
  // The fourth page pushes out first[0] and leaves 3. Two pages from the second address make 5.
  // The one from the third address would be a sixth, so the oldest still there, first[1], has to
  // go, and first[3] is out of danger.
  for (int i = 0; i < 4; ++i) first.push_back(open("192.0.2.1"));
  EXPECT_EQ(app_->ContextCount(), 3u) << "one address keeps its 3 newest";
  open("192.0.2.2");
  open("192.0.2.2");
  EXPECT_EQ(app_->ContextCount(), 5u) << "another address is not held back by the first";
  open("192.0.2.3");
  EXPECT_EQ(app_->ContextCount(), 5u) << "the oldest of all gives way past the total";
  // The newest flow of the first address is still served; its oldest is not.
  remote_ = "192.0.2.1";
  // A request for a dropped context is still answered, but with a different context id or none, so
  // the ids are compared and not the status.
  const auto again = [&](const TOpened& opened) {
    return Hidden(Send("GET", "/Run", {{"Context", opened.Context}}, opened.Client), "Context");
  };
  EXPECT_EQ(again(first[3]), first[3].Context);
  EXPECT_NE(again(first[0]), first[0].Context);
}

TEST_F(WebAppTest, SettingsComeFromTheProgramThenTheTwoConfigurationKeys) {
  const std::string ini = (root_ / "Lumidesk.ini").string();
  std::ofstream(ini) << "[General]\nPath=/x/\n[Pressvane]\nOperatingLog=1\nCookieDuration=9\n"
                        "TitleColor=1,2,3\n[Quillory]\nCookieDuration=4\nUserManagement=2\n"
                        "[Other]\nUserManagement=0\n";
  // MainConfig belongs to the whole process. It is replaced for a single call and put back before
  // the checks, or later tests in this process would read this test's file.
  std::unique_ptr<const TConfig> saved = std::move(ProcessSetup().MainConfig);
  ProcessSetup().MainConfig = std::make_unique<TConfig>(ini);
  const std::vector<std::string> settings = ServerSettings({"TitleColor=9,9,9"});
  ProcessSetup().MainConfig = std::move(saved);
  // The given settings come first, then the keys of [Quillory], then those of [Pressvane],
  // although the file has these two the other way round. [General] and [Other] add nothing.
  // Repeated keys are not merged: CookieDuration stands there as 4 and again as 9, so the order is
  // what tells them apart.
  EXPECT_EQ(settings,
            (std::vector<std::string>{"TitleColor=9,9,9", "CookieDuration=4", "UserManagement=2",
                                      "OperatingLog=1", "CookieDuration=9", "TitleColor=1,2,3"}));
  EXPECT_EQ(ServerSettings({"A=1"}), std::vector<std::string>{"A=1"}) << "no configuration store";
}

TEST_F(WebAppTest, CookieDurationIsCappedAt30Days) {
  // The setting counts days and Max-Age seconds: 45 is cut to 30, and 30 * 86400 = 2592000; 2
  // stays below the cap and gives 172800. An empty value gives no Max-Age at all.
  for (const auto& [setting, maxAge] : {std::pair{"CookieDuration=45", "; Max-Age=2592000"},
                                        {"CookieDuration=2", "; Max-Age=172800"},
                                        {"CookieDuration=", ""}}) {
    TWebApp app(folders_, {setting}, nullptr, nullptr);
    TRequest request;
    request.Path = "/Exit";
    const std::string cookie = Header(app.Handle(request), "Set-Cookie");
    // Everything from Max-Age to the end of the header is compared, so no attribute may follow it
    // in these answers.
    const auto at = cookie.find("; Max-Age");
    EXPECT_EQ(at == std::string::npos ? std::string() : cookie.substr(at), maxAge) << setting;
  }
}

TEST_F(WebAppTest, RedirectsStayOnTheSite) {
  // A full address, one that starts with "//", which browsers read as another host, and a path
  // with a line break, which would start a header of its own. Each falls back to "/", while a
  // plain path with a query is kept.
  for (const char* exit : {"https://evil.example/", "//evil.example", "/x\r\nSet-Cookie: a=b"}) {
    const TResponse answer = Send("GET", "/Exit", {{"Exit", exit}});
    EXPECT_EQ(answer.Status, 303);
    EXPECT_EQ(Header(answer, "Location"), "/") << exit;
  }
  EXPECT_EQ(Header(Send("GET", "/Exit", {{"Exit", "/Run?x=1"}}), "Location"), "/Run?x=1");
}

// Logins through the users library: the private folder's tables decide the
// user, its rights come from its groups, and the web server's rule of rights
// lines is the library's.
TEST_F(WebAppTest, LoginsAndRightsComeFromTheUserTables) {
  UseUserTables();
  // A second login check over the same directory, asked directly, so that the rights it hands out
  // can be read without going through a page.
  TCheckerLogin users(directory_->Checker());

  EXPECT_FALSE(users.Check("sales", "wrong"));
  EXPECT_FALSE(users.Check("", "pw-sales"));
  EXPECT_FALSE(users.Check("nobody", "pw-sales"));
  // The id is typed in lower case and comes back as it is stored, in upper case.
  const std::optional<TUserLogin> sales = users.Check("sales", "pw-sales");
  ASSERT_TRUE(sales);
  EXPECT_EQ(sales->UserId, "SALES");
  const std::optional<TUserLogin> admin = users.Check("ADMIN", "pw-admin");
  ASSERT_TRUE(admin);
  struct {
    const std::vector<std::string>& rights;
    const char *type, *name;
    bool allowed;
  } cases[] = {{sales->Rights, "Report", "sales/Totals", true},
               {sales->Rights, "Report", "sales/deep/Totals.qnd", true},
               {sales->Rights, "Report", "Totals.qnd", false},
               {sales->Rights, "Report", "sales/../Totals.qnd", false},
               {sales->Rights, "Command", "run", true},
               {sales->Rights, "Command", "Admin", false},
               {admin->Rights, "Command", "Admin", true},
               {admin->Rights, "Dest", "Mail", true}};
  for (const auto& c : cases)
    EXPECT_EQ(HasRight(c.rights, c.type, c.name), c.allowed) << c.type << " " << c.name;
}

// Before any login a browser has the rights of the group "*": a run they
// allow goes on without the login page, any other asks for a login.
TEST_F(WebAppTest, TheGroupOfEveryoneLetsARunGoOnWithoutALogin) {
  std::ofstream(folders_.Private + "Rights.txt")
      << std::string(kRightsHeader)
      << "\n*\tCommand\tRun\n*\tReport\tpublic/*\nSALES\tReport\tsales/*\n";
  UseUserTables(false);
  // Nobody is logged in here, so the rule for SALES does not help: its report asks for a login
  // just like one that no rule names.
  const struct {
    const char* report;
    bool loginPage;
  } cases[] = {{"public/Open.qnd", false}, {"sales/Totals.qnd", true}, {"Other.qnd", true}};
  for (const auto& c : cases) {
    const TResponse answer = Send("GET", "/Run", {{"Report", c.report}});
    EXPECT_EQ(answer.Body.find("logincheck") != std::string::npos, c.loginPage) << c.report;
    // Let through to the report, which the scratch site does not have.
    if (!c.loginPage) {
      EXPECT_NE(answer.Body.find(HtmlEscape(LangStr(Msg::FileNotFound))), std::string::npos)
          << answer.Body;
    }
  }
}

// The password change page logs the user in with the new password, which
// replaces the old one; two different new passwords change nothing.
TEST_F(WebAppTest, APasswordIsChangedAtLoginWhenBothNewOnesAgree) {
  UseUserTables();
  const TResponse login = Send("GET", "/Login", {});
  EXPECT_NE(login.Body.find("/ChangePassword?Context="), std::string::npos);
  // Opened in the context and with the cookie of the login page, so the change of password goes on
  // in the same flow and can end in a login.
  const TResponse page =
      Send("GET", "/ChangePassword", {{"Context", Hidden(login, "Context")}}, CookieId(login));
  ASSERT_NE(page.Body.find("NewPassword2"), std::string::npos) << page.Body;
  const auto change = [&](const char* password, const char* new1, const char* new2) {
    return Send("POST", "/ChangePasswordCheck",
                {{"Context", Hidden(page, "Context")},
                 {"Token", Hidden(page, "Token")},
                 {"UserId", "sales"},
                 {"Password", password},
                 {"NewPassword1", new1},
                 {"NewPassword2", new2},
                 {"Ok", "1"}},
                CookieId(login));
  };
  // The old password is right, so only the two new ones can cause the refusal. The next change
  // gives pw-sales as the current password again and succeeds, which shows that nothing was stored
  // here.
  const TResponse differ = change("pw-sales", "new-1", "new-2");
  EXPECT_NE(differ.Status, 303);
  EXPECT_NE(differ.Body.find("Error " + std::to_string(Msg::PasswordsDiffer)), std::string::npos)
      << differ.Body;
  EXPECT_EQ(change("pw-sales", "new-pw", "new-pw").Status, 303);
  EXPECT_TRUE(LogIn("SALES", "pw-sales").first.empty()) << "the old password is gone";
  EXPECT_FALSE(LogIn("SALES", "new-pw").first.empty());
}

TEST_F(WebAppTest, UserAdministrationNeedsTheAdminRightAndEditsOnlyByATokenPost) {
  UseUserTables();
  const auto [sales, salesToken] = LogIn("sales", "pw-sales");
  ASSERT_FALSE(sales.empty());
  const TResponse refused = Send("GET", "/EditUserList", {}, sales);
  EXPECT_EQ(refused.Status, 403);
  // This token is the client's own, so the post fails for the missing right with 403. Further down
  // the administrator has the right and fails for the token with 400; the two statuses must not be
  // confused.
  EXPECT_EQ(Send("POST", "/EditUserList",
                 {{"Context", Hidden(refused, "Context")},
                  {"Do", "Delete"},
                  {"UserId", "ADMIN"},
                  {"Token", salesToken}},
                 sales)
                .Status,
            403);
  const auto [admin, token] = LogIn("ADMIN", "pw-admin");
  ASSERT_FALSE(admin.empty());
  // The path differs in case from the other requests, so page names have to match without regard
  // to case.
  const TResponse list = Send("GET", "/editUserList", {}, admin);
  EXPECT_EQ(list.Status, 200);
  EXPECT_NE(list.Body.find(">SALES<"), std::string::npos) << list.Body;
  EXPECT_NE(list.Body.find("</html>"), std::string::npos) << "a whole page";
  const std::string context = Hidden(list, "Context");
  // All rows ask for the same deletion and are wrong in one way each: the method, no token, or the
  // token of another client. The tables are read after each one, since a status of 400 alone would
  // not prove that SALES is still there.
  struct {
    const char* what;
    std::string method;
    TFields fields;
  } forged[] = {
      {"GET",
       "GET",
       {{"Context", context}, {"Do", "Delete"}, {"UserId", "SALES"}, {"Token", token}}},
      {"no token", "POST", {{"Context", context}, {"Do", "Delete"}, {"UserId", "SALES"}}},
      {"another token",
       "POST",
       {{"Context", context}, {"Do", "Delete"}, {"UserId", "SALES"}, {"Token", salesToken}}}};
  for (const auto& f : forged) {
    EXPECT_EQ(Send(f.method, "/EditUserList", f.fields, admin).Status, 400) << f.what;
    EXPECT_EQ(StoredUsers(), (std::vector<std::string>{"ADMIN", "SALES"})) << f.what;
  }
  // A refused edit is not tried again by the next page of the flow.
  EXPECT_EQ(Send("GET", "/EditUserList", {{"Context", context}}, admin).Status, 200);
  EXPECT_EQ(
      Send("POST", "/EditUserList",
           {{"Context", context}, {"Do", "Delete"}, {"UserId", "SALES"}, {"Token", token}}, admin)
          .Status,
      200);
  EXPECT_EQ(StoredUsers(), std::vector<std::string>{"ADMIN"});
  EXPECT_TRUE(LogIn("SALES", "pw-sales").first.empty()) << "a deleted user logs in no more";
}

TEST_F(WebAppTest, TheSchedulerLogsInWithItsSecretFromThisMachineOnlyAndRunsOnly) {
  UseUserTables();
  remote_ = "127.0.0.1";
  // Without a secret there is nothing to compare with, and an empty password must not pass for a
  // match.
  EXPECT_TRUE(LogIn("Scheduler", "").first.empty()) << "no secret issued yet";
  // Issued after UseUserTables, because that call replaces the app that has to know the secret. A
  // second issue makes the first one worthless, which the row with the old secret checks.
  const std::string old = app_->IssueSchedulerSecret();
  const std::string secret = app_->IssueSchedulerSecret();
  EXPECT_EQ(secret.size(), 64u);
  // The user name has to match in case, so "SCHEDULER" fails even with the right secret. The local
  // machine is recognised in three spellings: IPv4, IPv6, and IPv4 written as an IPv6 address.
  struct {
    const char *address, *user;
    std::string password;
    bool in;
  } cases[] = {
      {"192.0.2.7", "Scheduler", secret, false}, {"127.0.0.1", "Scheduler", old, false},
      {"127.0.0.1", "SCHEDULER", secret, false}, {"127.0.0.1", "Scheduler", secret, true},
      {"::1", "Scheduler", secret, true},        {"::ffff:127.0.0.1", "Scheduler", secret, true}};
  for (const auto& c : cases) {
    // Set before LogIn, so all the requests of that login come from the address of the row.
    remote_ = c.address;
    const auto [client, token] = LogIn(c.user, c.password);
    EXPECT_EQ(!client.empty(), c.in) << c.address << " " << c.user;
    if (!client.empty()) {
      EXPECT_EQ(Send("GET", "/EditUserList", {}, client).Status, 403) << "no administration";
    }
  }
}

TEST(ScheduleTable, RowsOfThreeFieldsEscapedWithErrorTexts) {
  const std::string html = ScheduleTableHtml(
      "A\tERROR0\trun?report=<b>&dest=File\n"
      "B\t17/09/2026 08:00:00\tERROR4\n"
      "C\t17/09/2026 08:00:00\tERRORx\r\n"
      "two\tfields\n"
      "four\tfields\tin\tall\n");
  // The number after ERROR is added to the first schedule message, so ERROR4 shows the text of
  // ScheduleFirstError + 4. The marker is found in the second field of line A and in the third of
  // line B.
  const auto errorText = [](int n) {
    return HtmlEscape(LangStr(static_cast<std::uint16_t>(Msg::ScheduleFirstError + n)));
  };
  EXPECT_NE(html.find("<td>A</td><td><b><font color=\"red\">" + errorText(0) +
                      "</font></b></td><td>run?report=&lt;b&gt;&amp;dest=File</td>"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("<td>17/09/2026 08:00:00</td><td><b><font color=\"red\">" + errorText(4)),
            std::string::npos);
  EXPECT_NE(html.find("<td>C</td>"), std::string::npos) << "a marker without a number is 0";
  // Both lines with a wrong number of fields contain the word "fields" and the good ones do not,
  // so a single search covers the two of them.
  EXPECT_EQ(html.find("fields"), std::string::npos) << "other field counts are skipped";
  // Line A copied raw would put "<b>&" into the page; the bold tags of the table itself are
  // followed by a font tag.
  EXPECT_EQ(html.find("<b>&"), std::string::npos);
}

TEST_F(WebAppTest, SchedulerPageShowsAndSavesTheTaskFileForAdministratorsOnly) {
  UseUserTables();
  fs::create_directories(root_ / "bin");
  // The settings below name only the program bin/taskclock. The page is expected to find the task
  // file beside it, and the program itself need not exist for that.
  const std::string taskFile = (root_ / "bin" / "Taskclock.ini").string();
  // The second entry closes a text area and opens a script, so it would break out of the form if
  // the page did not escape the file.
  std::ofstream(taskFile) << "[Tasks]\nA=08:00, run?report=a&dest=File\nX=</textarea><script>\n";
  // TaskclockProgram is a setting and settings are given at construction, so the app is built once
  // more. The new app knows no directory until it is set again.
  app_ = std::make_unique<TWebApp>(
      folders_,
      std::vector<std::string>{"UserManagement=1",
                               "TaskclockProgram=" + (root_ / "bin" / "taskclock").string()},
      nullptr, std::make_unique<TCheckerLogin>(directory_->Checker()));
  app_->SetUserDirectory(directory_.get());

  const auto [sales, salesToken] = LogIn("SALES", "pw-sales");
  EXPECT_EQ(Send("GET", "/Scheduler", {}, sales).Status, 403);
  const auto [admin, token] = LogIn("ADMIN", "pw-admin");
  const TResponse page = Send("GET", "/Scheduler", {}, admin);
  ASSERT_EQ(page.Status, 200);
  EXPECT_NE(
      page.Body.find("A=08:00, run?report=a&amp;dest=File\nX=&lt;/textarea&gt;&lt;script&gt;"),
      std::string::npos)
      << page.Body;
  EXPECT_NE(page.Body.find(HtmlEscape(LangStr(Msg::SchedulerInactive))), std::string::npos)
      << "the settings do not ask for the scheduler";

  const std::string context = Hidden(page, "Context");
  const std::string saved = "[Tasks]\nB=Lun 07:30, run?report=w&dest=File\n";
  // Without the token nothing is written.
  Send("POST", "/SchedulerCheck",
       {{"Context", context}, {"Ok", "1"}, {"TaskSchedulingFile", saved}}, admin);
  Send("POST", "/SchedulerCheck",
       {{"Context", context},
        {"Token", Hidden(page, "Token")},
        {"Cancel", "1"},
        {"TaskSchedulingFile", saved}},
       admin);
  // Read only after both posts, so one look covers the one without a token and the one that was
  // cancelled; either would have replaced the first task.
  std::ifstream before(taskFile);
  EXPECT_NE(std::string(std::istreambuf_iterator<char>(before), {}).find("A=08:00"),
            std::string::npos);
  const TResponse done = Send("POST", "/SchedulerCheck",
                              {{"Context", context},
                               {"Token", Hidden(page, "Token")},
                               {"Ok", "1"},
                               {"TaskSchedulingFile", saved}},
                              admin);
  EXPECT_EQ(done.Status, 303);
  std::ifstream after(taskFile);
  // The whole text is compared: what was posted replaces the file as it is, and nothing of the old
  // tasks is kept.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), {}), saved);
}

TEST_F(WebAppTest, TheSchedulerPostsItsLoginWithTheRun) {
  UseUserTables();
  remote_ = "127.0.0.1";
  const std::string secret = app_->IssueSchedulerSecret();
  // There is no login page, context or cookie here: the report, the user and, added below, the
  // password all come in a single post.
  const TFields run{
      {"Report", "none.qnd"}, {"Dest", "File"}, {"Confirm", "0"}, {"UserId", "Scheduler"}};
  TFields wrong = run;
  wrong.emplace_back("Password", "not-it");
  TFields right = run;
  right.emplace_back("Password", secret);
  // Refused: the login's error; taken: past the login and its rights, the
  // run looks for its report.
  const std::string loginError = "Error " + std::to_string(Msg::BadUserOrPassword);
  EXPECT_NE(Send("POST", "/Run", wrong).Body.find(loginError), std::string::npos);
  const TResponse taken = Send("POST", "/Run", right);
  EXPECT_NE(taken.Body.find("none.qnd"), std::string::npos) << taken.Body;
  EXPECT_EQ(taken.Body.find(loginError), std::string::npos);
  remote_ = "192.0.2.7";
  EXPECT_NE(Send("POST", "/Run", right).Body.find(loginError), std::string::npos)
      << "only from this machine";
}

}  // namespace
}  // namespace qy::web

namespace qy::web {
namespace {

TEST_F(WebAppTest, AdministrationPagesNeedALoginAndTheAdminRight) {
  UseUserTables();
  const auto [sales, salesToken] = LogIn("SALES", "pw-sales");
  const auto [admin, token] = LogIn("ADMIN", "pw-admin");
  ASSERT_FALSE(sales.empty());
  ASSERT_FALSE(admin.empty());
  // Each page is tried without a cookie and then as SALES. The first must lead to the login form,
  // the second to 403, because a login already done would not help SALES.
  for (const char* path : {"/Config", "/ServerLog", "/Erase"}) {
    const TFields fields{{"File", "ServerLog"}};
    EXPECT_NE(Send("GET", path, fields).Body.find("action=\"/logincheck\""), std::string::npos)
        << path << ": a login first";
    EXPECT_EQ(Send("GET", path, fields, sales).Status, 403) << path;
  }
  EXPECT_NE(Send("GET", "/Config", {}, admin).Body.find("</html>"), std::string::npos);
  // The home page typed in the address bar asks again, even a logged-in browser.
  const TResponse home = Send("GET", "/Admin", {}, admin);
  EXPECT_NE(home.Body.find("action=\"/logincheck\""), std::string::npos);
  // The browser was logged in as ADMIN and now logs in as SALES in the same flow. The new login
  // has to replace the old one, or the rights of ADMIN would still open the page.
  const TResponse done = Send("POST", "/logincheck",
                              {{"Context", Hidden(home, "Context")},
                               {"Token", Hidden(home, "Token")},
                               {"UserId", "SALES"},
                               {"Password", "pw-sales"},
                               {"Ok", "1"}},
                              admin);
  EXPECT_EQ(Send("GET", "/Admin", {{"Context", Hidden(home, "Context")}}, CookieId(done)).Status,
            403)
      << "SALES logged in there is no administrator";
}

TEST_F(WebAppTest, TheSettingsPageShowsNoSecretAndKeepsTheKeysThatLoadCode) {
  UseUserTables();
  const std::string file = (root_ / "settings.txt").string();
  std::ofstream(file) << "UserManagement=1\nMailSmtpHost=mx\nMailSmtpPassword=hunter2\n"
                         "TaskclockProgram=/bin/true\n";
  app_->SetSettingsFile(file);
  const auto [admin, token] = LogIn("ADMIN", "pw-admin");
  const TResponse page = Send("GET", "/Config", {}, admin);
  EXPECT_NE(page.Body.find("MailSmtpPassword=********"), std::string::npos) << page.Body;
  EXPECT_EQ(page.Body.find("hunter2"), std::string::npos);
  // ResetConfig 0 saves without a restart, so the client stays logged in and can read the page
  // again further down.
  const TFields save{{"Context", Hidden(page, "Context")},
                     {"Token", token},
                     {"Ok", "1"},
                     {"ResetConfig", "0"},
                     {"ConfigFile",
                      "MailSmtpHost=relay\nMailSmtpPassword=********\nApiKey=k-123\n"
                      "TaskclockProgram=/tmp/evil\nUserManagement=0\nTitle=<b>\n"}};
  EXPECT_EQ(Send("GET", "/ConfigCheck", save, admin).Status, 400) << "a POST only";
  EXPECT_EQ(Send("POST", "/ConfigCheck", save, admin).Status, 303);
  std::ifstream in(file);
  const std::string saved{std::istreambuf_iterator<char>(in), {}};
  // The new host is taken and Title is added. The posted mask leaves the stored password as it
  // was, and ApiKey goes to the secrets file instead of this one. UserManagement and
  // TaskclockProgram keep their old values whatever was posted, and are written at the end.
  EXPECT_EQ(saved,
            "MailSmtpHost=relay\nMailSmtpPassword=hunter2\nTitle=<b>\nUserManagement=1\n"
            "TaskclockProgram=/bin/true\n");
  const std::string secrets = folders_.Private + "Secrets.txt";
  std::ifstream secretIn(secrets);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(secretIn), {}), "ApiKey=k-123\n");
  // Exactly read and write for the owner: a bit for the group or for others fails the comparison.
  EXPECT_EQ(fs::status(secrets).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  const TResponse again = Send("GET", "/Config", {}, admin);
  EXPECT_NE(again.Body.find("Title=&lt;b&gt;"), std::string::npos) << "escaped in the text area";
  EXPECT_EQ(again.Body.find("k-123"), std::string::npos) << "the secrets file is never shown";
  // A restart drops every client: the next page asks for a login again.
  EXPECT_EQ(Send("POST", "/ConfigCheck",
                 {{"Context", Hidden(again, "Context")},
                  {"Token", token},
                  {"Ok", "1"},
                  {"ResetConfig", "1"},
                  {"ConfigFile", saved}},
                 admin)
                .Status,
            303);
  EXPECT_NE(Send("GET", "/Config", {}, admin).Body.find("action=\"/logincheck\""),
            std::string::npos);
}

TEST_F(WebAppTest, ALogIsErasedAfterAConfirmationPostedWithTheToken) {
  UseUserTables();
  const auto [admin, token] = LogIn("ADMIN", "pw-admin");
  const std::string log = folders_.Private + "OperatingLog.txt";
  std::ofstream(log) << "x\n";
  // File has to be the name of a known log; a path is refused with 400 and no question is asked.
  EXPECT_EQ(Send("GET", "/Erase", {{"File", "../Private/Users.txt"}}, admin).Status, 400);
  const TResponse ask = Send("GET", "/Erase", {{"File", "OperatingLog"}, {"Confirm", "0"}}, admin);
  EXPECT_NE(ask.Body.find("action=\"/ConfirmCheck\""), std::string::npos) << "a GET asks anyway";
  EXPECT_TRUE(fs::exists(log));
  // The post does not say which file is meant. The context of the question remembers it, so the
  // confirmation works only in that flow.
  EXPECT_EQ(Send("POST", "/ConfirmCheck",
                 {{"Context", Hidden(ask, "Context")}, {"Token", token}, {"Ok", "1"}}, admin)
                .Status,
            303);
  EXPECT_FALSE(fs::exists(log));
  // The first half of the test has erased the log, so it is written again for the second way.
  std::ofstream(log) << "x\n";
  // The log is named in lower case here and still found. There is no context from an earlier
  // question, so the token in the post is what lets the erasure go through at once.
  EXPECT_EQ(
      Send("POST", "/Erase", {{"File", "operatinglog"}, {"Confirm", "0"}, {"Token", token}}, admin)
          .Status,
      303)
      << "a posted Confirm=0 skips the question";
  EXPECT_FALSE(fs::exists(log));
}

}  // namespace
}  // namespace qy::web
