/*
 * Checks which rights lines allow which resources, and how TLoginService turns a name and password
 * into a client's ids and rights. The fixture joins a directory on disk, its checker and a clock
 * moved by hand, so a login runs through the real tables while the waiting times stay exact. Other
 * cases cover the scheduler's secret login, a service without user management, and what an
 * anonymous client may do before it logs in.
 */
#include "server/users/login.h"

#include "lib/messages.h"
#include "server/users/sessions.h"
#include "server/users/tests/users_fixture.h"

namespace qy::users_test {
namespace {

TEST(RightsAllowTest, FollowsTypesNamesAndFolderPatterns) {
  const struct {
    TRightLines rights;
    const char* type;
    const char* name;
    bool allowed;
  } cases[] = {
      {{"Report\tsales/*"}, "Report", "sales/2004/month.qnd", true},
      {{"Report\tsales/*"}, "Report", "sales/x.qnd", true},
      {{"Report\tsales/*"}, "Report", "month.qnd", false},
      {{"Report\tsales/*"}, "Report", "salesmen/x.qnd", false},
      {{"Report\tsales/*"}, "Report", "sales/../secret.qnd", false},  // climbs out of the folder
      {{"Report\tsales/*"}, "Report", "sales/..", false},
      {{"Report\tsales/*"}, "Report", "sales\\..\\secret", false},
      {{"Report\t/*"}, "Report", "month.qnd", true},
      {{"Report\t/*"}, "Report", "sales/month.qnd", false},
      {{"Report\tmonth.qnd"}, "Report", "month", true},  // the extension is added
      {{"report\tMONTH.QND"}, "REPORT", "Month", true},  // any case
      {{"File\tmonth.qnd"}, "File", "month", false},     // only reports get one
      {{"Report\t*"}, "Report", "any/thing.qnd", true},
      {{"*\t*"}, "Dest", "Printer", true},
      {{"*\tPrinter"}, "Dest", "Printer", true},
      {{"Dest\tMail"}, "Dest", "Printer", false},
      {{"Command\tRun"}, "Command", "Admin", false},
      {{}, "Command", "Run", false},
  };
  for (const auto& c : cases) EXPECT_EQ(RightsAllow(c.rights, c.type, c.name), c.allowed) << c.name;
}

class LoginTest : public FolderTest {
 protected:
  // The order matters: the tables are written before Load reads them, and BOB gets his password
  // afterwards because his row starts with an empty one, which accepts no login. The service comes
  // last since it needs the directory's checker.
  void SetUp() override {
    FolderTest::SetUp();
    Write("Users.txt",
          "UserId\tLastName\tFirstName\tPassword\tGroup1\tGroup2\tGroup3\tGroup4\tGroup5\n"
          "BOB\tMartin\tBob\t\tSALES\n");
    Write("Rights.txt",
          "GroupId\tResourceType\tResourceName\n*\tCommand\tRun\n*\tReport\t/*\n"
          "SALES\tReport\tsales/*\n");
    directory_ =
        std::make_unique<TUserDirectory>(MakeTextUserStore(Folder()), TPasswordCost::Minimum);
    directory_->Load();
    directory_->SetPassword("BOB", "pw");
    // The clock reads now_ at each call, so a test lets time pass by adding to that member.
    service_ = std::make_unique<TLoginService>(TUserManagement::BuiltIn, directory_->Checker(),
                                               [this] { return now_; });
  }
  static std::int32_t ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const ECorvalenError& e) {
      return e.Number();
    }
    return 0;
  }

  // Stands still unless a test moves it, so a wait can be checked to the second however slow the
  // machine is.
  std::chrono::steady_clock::time_point now_ =
      std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  // Declared before service_ and so destroyed after it: the directory outlives the service that
  // logs in through its checker.
  std::unique_ptr<TUserDirectory> directory_;
  std::unique_ptr<TLoginService> service_;
};

TEST_F(LoginTest, ALoginGivesNewIdsAndTheUsersRightsAFailureChangesNothing) {
  TClientLogin client = TClientLogin::New("10.0.0.7");
  service_->LoginAnonymously(client);
  const TClientLogin before = client;
  EXPECT_TRUE(service_->HasRight(client, "Report", "month"));
  EXPECT_FALSE(service_->HasRight(client, "Report", "sales/month"));

  // The wrong case of the password makes this one failure, below the limit where tries start to
  // wait, so the correct login further down goes through at once.
  EXPECT_EQ(ErrorOf([&] { service_->Login(client, "bob", "PW"); }), Msg::BadUserOrPassword);
  EXPECT_EQ(client.Id, before.Id);
  EXPECT_EQ(client.Rights, before.Rights);
  EXPECT_FALSE(client.CookiesPending);

  service_->Login(client, "bob", "pw");
  // The client takes the id as the table spells it, not as it was typed.
  EXPECT_EQ(client.UserId, "BOB");
  EXPECT_EQ(client.DefaultUser, "BOB");
  EXPECT_TRUE(IsRandomIdText(client.Id));
  EXPECT_NE(client.Id, before.Id);  // an id seen before the login is worthless after it
  EXPECT_NE(client.Token, before.Token);
  EXPECT_TRUE(client.CookiesPending);
  EXPECT_TRUE(service_->HasRight(client, "Report", "sales/2004/month"));
  // Caught by hand because the detail is checked as well as the number; it names the refused type
  // and name. ADD_FAILURE covers the case that nothing is thrown.
  try {
    service_->CheckRight(client, "Command", "Admin");
    ADD_FAILURE();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::AccessDenied);
    EXPECT_EQ(e.Detail(), "Command Admin");
  }
}

TEST_F(LoginTest, GuessingIsSlowedDownAfterFiveFailures) {
  TClientLogin client = TClientLogin::New("10.0.0.7");
  // The failures are made as "BOB" and the next tries as "bob": both spellings share one count.
  for (int i = 0; i < TLoginThrottle::kFreeTries; ++i)
    EXPECT_EQ(ErrorOf([&] { service_->Login(client, "BOB", "guess" + std::to_string(i)); }),
              Msg::BadUserOrPassword);
  // Now even the right password waits.
  EXPECT_EQ(ErrorOf([&] { service_->Login(client, "bob", "pw"); }), Msg::BadUserOrPassword);
  // A try that comes too early gets the same error as a wrong password, so the answer does not
  // tell that the password was right.
  EXPECT_TRUE(client.UserId.empty());
  // One second is enough, so the early try above did not count as a sixth failure, which would
  // have made the wait two seconds.
  now_ += std::chrono::seconds(1);
  EXPECT_EQ(ErrorOf([&] { service_->Login(client, "bob", "pw"); }), 0);
}

TEST_F(LoginTest, TheSchedulerNeedsItsSecretFromTheMachineItselfAndGetsRunsOnly) {
  TClientLogin local = TClientLogin::New("127.0.0.1"), remote = TClientLogin::New("10.0.0.7");
  // Before a secret is issued, an empty password must not match the missing one.
  EXPECT_EQ(ErrorOf([&] { service_->Login(local, "Scheduler", ""); }), Msg::BadUserOrPassword);
  const std::string secret = service_->IssueSchedulerSecret();
  EXPECT_TRUE(IsRandomIdText(secret));
  // Each of these refusals changes one thing: the address, the case of the name, then the secret,
  // cut by its first character. Unlike user ids, "Scheduler" must be spelled exactly.
  EXPECT_EQ(ErrorOf([&] { service_->Login(remote, "Scheduler", secret); }), Msg::BadUserOrPassword);
  EXPECT_EQ(ErrorOf([&] { service_->Login(local, "SCHEDULER", secret); }), Msg::BadUserOrPassword);
  EXPECT_EQ(ErrorOf([&] { service_->Login(local, "Scheduler", secret.substr(1)); }),
            Msg::BadUserOrPassword);
  ASSERT_EQ(ErrorOf([&] { service_->Login(local, "Scheduler", secret); }), 0);
  EXPECT_EQ(local.UserId, "Scheduler");
  // The scheduler's rights do not come from the tables: it may run reports of any name to any
  // destination, but neither administer nor open files.
  EXPECT_TRUE(service_->HasRight(local, "Command", "Run"));
  EXPECT_TRUE(service_->HasRight(local, "Report", "any/report"));
  EXPECT_TRUE(service_->HasRight(local, "Dest", "Mail"));
  EXPECT_FALSE(service_->HasRight(local, "Command", "Admin"));
  EXPECT_FALSE(service_->HasRight(local, "File", "result.pdf"));
  // A new secret retires the old one.
  const std::string latest = service_->IssueSchedulerSecret();
  EXPECT_EQ(ErrorOf([&] { service_->Login(local, "Scheduler", secret); }), Msg::BadUserOrPassword);
  // A restart's new service takes the running scheduler's secret over.
  TLoginService restarted(TUserManagement::Off, nullptr);
  // The secret moves rather than being copied: "latest" works in the new service and no longer in
  // the old one. The new service has no checker, so the scheduler's login does not depend on one.
  restarted.TakeSchedulerSecret(*service_);
  EXPECT_EQ(ErrorOf([&] { restarted.Login(local, "Scheduler", latest); }), 0);
  EXPECT_EQ(ErrorOf([&] { service_->Login(local, "Scheduler", latest); }), Msg::BadUserOrPassword);
}

TEST_F(LoginTest, WithoutUserManagementEverythingButAdministrationIsOpen) {
  TLoginService open(TUserManagement::Off, nullptr);
  TClientLogin local = TClientLogin::New("::1"), remote = TClientLogin::New("192.168.1.9");
  open.LoginAnonymously(remote);
  EXPECT_TRUE(open.HasRight(remote, "Report", "sales/x"));
  EXPECT_TRUE(open.HasRight(remote, "Command", "Run"));
  // Administration stays closed to another machine, in any case of the letters, but is open from
  // the loopback address, here the IPv6 "::1".
  EXPECT_FALSE(open.HasRight(remote, "command", "ADMIN"));
  EXPECT_TRUE(open.HasRight(local, "Command", "Admin"));
  // This answers only whether a login must come first. With user management off there is none to
  // ask for, although HasRight still refuses this client the administration.
  EXPECT_TRUE(open.MayGoOnWithoutLogin(remote, "Admin", nullptr));
  // No checker: nobody logs in under a name of his choosing.
  EXPECT_EQ(ErrorOf([&] { open.Login(remote, "ADMIN", ""); }), Msg::BadUserOrPassword);

  // Blanks around the number are ignored and a value above 2 counts as External. Negative numbers,
  // text and an empty setting all mean Off.
  const struct {
    const char* value;
    TUserManagement mode;
  } settings[] = {{"0", TUserManagement::Off},        {"1", TUserManagement::BuiltIn},
                  {" 2 ", TUserManagement::External}, {"7", TUserManagement::External},
                  {"-1", TUserManagement::Off},       {"abc", TUserManagement::Off},
                  {"", TUserManagement::Off}};
  for (const auto& s : settings) EXPECT_EQ(UserManagementFromSetting(s.value), s.mode) << s.value;
}

TEST_F(LoginTest, AnAnonymousClientGoesOnOnlyWithinTheRightsOfEveryone) {
  TClientLogin client = TClientLogin::New("10.0.0.7");
  service_->LoginAnonymously(client);
  std::map<std::string, std::string> fields;
  // A missing field gives nullptr, which differs from a field that is present but empty. The
  // pointer leads into the map, so it holds only while that entry stays there.
  const TFieldLookup lookup = [&](std::string_view name) -> const std::string* {
    const auto it = fields.find(std::string(name));
    return it == fields.end() ? nullptr : &it->second;
  };
  EXPECT_TRUE(service_->MayGoOnWithoutLogin(client, "Run", lookup));
  fields["Report"] = "month";
  EXPECT_TRUE(service_->MayGoOnWithoutLogin(client, "Run", lookup));
  fields["Report"] = "sales/month";
  EXPECT_FALSE(service_->MayGoOnWithoutLogin(client, "Run", lookup));
  // Back to an allowed report, so that the destination is the only reason for the refusal.
  fields["Report"] = "month";
  fields["Dest"] = "Mail";
  EXPECT_FALSE(service_->MayGoOnWithoutLogin(client, "Run", lookup));
  EXPECT_FALSE(service_->MayGoOnWithoutLogin(client, "Query", nullptr));
  EXPECT_FALSE(service_->MayGoOnWithoutLogin(client, "", nullptr));
  service_->Login(client, "BOB", "pw");
  // Once logged in, the client passes even for "Admin", a right BOB does not have. Refusing the
  // command itself is left to the check of rights.
  EXPECT_TRUE(service_->MayGoOnWithoutLogin(client, "Admin", lookup));
}

}  // namespace
}  // namespace qy::users_test
