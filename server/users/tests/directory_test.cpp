/*
 * Runs TUserDirectory against tab-separated tables in a test folder and checks logins, password
 * storage, table edits, concurrent use and a checker loaded from a shared library. Most tests go
 * through Directory(), which loads the tables on its first call, so a test that prepares Users.txt
 * or Rights.txt must write them before that call. Results are then checked outside the directory's
 * memory, by reading the files as text or by loading them through a second store on the same
 * folder.
 */
#include "server/users/directory.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "lib/messages.h"
#include "server/users/tests/users_fixture.h"

namespace qy::users_test {
namespace {

// The tests append their own rows to this header. A row may stop early: the scrambled-password
// test gives BOB five of the nine fields and leaves Group2 to Group5 out.
constexpr char kUsersHead[] =
    "UserId\tLastName\tFirstName\tPassword\tGroup1\tGroup2\tGroup3\tGroup4\tGroup5\n";

class DirectoryTest : public FolderTest {
 protected:
  // Builds and loads the directory on first use and returns the same object afterwards. Resetting
  // directory_ makes the next call read the files again. The creation takes no lock, so the first
  // call must come before other threads use it.
  TUserDirectory& Directory() {
    if (!directory_) {
      directory_ =
          std::make_unique<TUserDirectory>(MakeTextUserStore(Folder()), TPasswordCost::Minimum);
      directory_->Load();
    }
    return *directory_;
  }
  // An empty newPw makes this a plain login; any other value also asks for a change of password.
  // The checked user's name, groups and rights are dropped here, so tests that need them call
  // CheckUser themselves.
  bool LogsIn(const std::string& id, const std::string& pw, const std::string& newPw = {}) {
    TCheckedUser out;
    return Directory().CheckUser(id, pw, newPw, out);
  }
  // The stored password of a user as the file holds it.
  std::string StoredPassword(const std::string& id) const {
    // A new store reads the table on each call, so the answer is what was saved, not what the
    // directory holds in memory. The id must be spelled as in the table, here in capitals.
    for (const TUserRow& u : MakeTextUserStore(Folder())->Load().Users)
      if (u.UserId == id) return u.Password;
    return "(none)";
  }
  // Turns the outcome into a number to compare: 0 when f returns, else the number of the
  // ECorvalenError. An exception of another type passes through and fails the test.
  static std::int32_t ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const ECorvalenError& e) {
      return e.Number();
    }
    return 0;
  }

  std::unique_ptr<TUserDirectory> directory_;
};

TEST_F(DirectoryTest, AFreshInstallationHasNoPasswordUntilOneIsSet) {
  // Built-in groups and administrator, in memory only.
  ASSERT_EQ(Directory().Users().size(), 1u);
  EXPECT_EQ(Directory().Users()[0].UserId, "ADMIN");
  EXPECT_EQ(Directory().Groups().size(), 2u);
  // Loading an empty folder writes nothing; the built-in rows reach the disk only with a later
  // edit.
  EXPECT_FALSE(fs::exists(folder_ / "Users.txt"));
  EXPECT_FALSE(LogsIn("ADMIN", ""));
  EXPECT_FALSE(LogsIn("admin", "anything"));

  // Only the first line counts, without its line end: the login below succeeds with "Correct
  // horse", so neither the "\r" nor the second line became part of the password.
  std::istringstream in("Correct horse\r\nsecond line\n");
  std::ostringstream err;
  EXPECT_EQ(SetPasswordCommand(Directory(), "admin", in, err), 0);
  // The password must show up neither in the command's messages nor, further down, as plain text
  // in the table.
  EXPECT_EQ(err.str().find("Correct"), std::string::npos) << err.str();
  EXPECT_TRUE(StoredPassword("ADMIN").starts_with("$argon2id$"));
  EXPECT_EQ(Read("Users.txt").find("Correct"), std::string::npos);

  TCheckedUser out;
  ASSERT_TRUE(Directory().CheckUser("ADMIN", "Correct horse", {}, out));
  // ADMIN belongs to "*" and to its own group, and its rights are the single line that allows each
  // type and each name, although no Rights.txt was written.
  EXPECT_EQ(out.Groups, (std::vector<std::string>{"*", "ADMIN"}));
  EXPECT_EQ(out.Rights, TRightLines{"*\t*"});
  // Ids match in any case, passwords do not.
  EXPECT_FALSE(LogsIn("ADMIN", "correct horse"));

  // The exit code tells the failures apart: 2 for an empty first line, 1 for an unknown user.
  std::istringstream empty("\n");
  EXPECT_EQ(SetPasswordCommand(Directory(), "ADMIN", empty, err), 2);
  std::istringstream nobody("pw\n");
  EXPECT_EQ(SetPasswordCommand(Directory(), "NOBODY", nobody, err), 1);
}

// The program's "--set-password ADMIN": the password comes on the standard input.
TEST_F(DirectoryTest, TheSetPasswordCommandReadsTheStandardInput) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child reads the pipe as its standard input. It closes its copy of the write end, since an
  // open one would keep end of file from ever arriving. _exit ends it here, so it neither goes on
  // with the test nor runs the fixture's clean-up a second time.
  if (child == 0) {
    ::dup2(fds[0], STDIN_FILENO);
    ::close(fds[1]);
    ::_exit(SetPasswordCommand(Folder(), "admin"));
  }
  ::close(fds[0]);
  const std::string input = "from stdin\n";
  // These few bytes fit in the pipe's buffer, so the write does not block even if the child has
  // not begun to read.
  EXPECT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  ::close(fds[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // WEXITSTATUS means something only after a normal exit, hence WIFEXITED first.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // This is the parent's first use of Directory(), after the child has ended, so it loads the
  // table the child wrote.
  EXPECT_TRUE(LogsIn("ADMIN", "from stdin"));
}

TEST_F(DirectoryTest, AnOlderScrambledPasswordWorksOnceThenBecomesAHash) {
  // The guard is made for the length of the plain text, 5 for "tiger"; EPW refuses a guard of
  // another length.
  const std::string legacy = EPW("tiger", PasswordGuard(5));
  Write("Users.txt", kUsersHead + std::string("BOB\tMartin\tBob\t") + legacy + "\tA\n");
  EXPECT_FALSE(LogsIn("BOB", "lion"));
  EXPECT_EQ(StoredPassword("BOB"), legacy);  // a wrong password changes nothing
  EXPECT_TRUE(LogsIn("bob", "tiger"));
  const std::string hash = StoredPassword("BOB");
  EXPECT_TRUE(hash.starts_with("$argon2id$")) << hash;
  EXPECT_TRUE(LogsIn("BOB", "tiger"));
  // Each hash has a new salt, so a second rewrite would have changed the text even for the same
  // password.
  EXPECT_EQ(StoredPassword("BOB"), hash);  // rewritten once only
}

TEST_F(DirectoryTest, APasswordChangeNeedsTheCurrentPassword) {
  Directory().SetPassword("ADMIN", "old one");
  const std::string before = StoredPassword("ADMIN");
  // A wrong current password must stop the change as well as the login; the stored text stays the
  // same to the letter.
  EXPECT_FALSE(LogsIn("ADMIN", "wrong", "new one"));
  EXPECT_EQ(StoredPassword("ADMIN"), before);
  EXPECT_TRUE(LogsIn("ADMIN", "old one", "new one"));
  EXPECT_FALSE(LogsIn("ADMIN", "old one"));
  EXPECT_TRUE(LogsIn("ADMIN", "new one"));
  // The change reached the file: a new directory reads it.
  directory_.reset();
  EXPECT_TRUE(LogsIn("ADMIN", "new one"));
}

TEST_F(DirectoryTest, AUserHasTheRightsOfEveryoneThenOfItsGroups) {
  // Group2 is empty between A and B. The gap is skipped, so BOB's groups come out as "*", A, B
  // with no empty entry.
  Write("Users.txt", kUsersHead + std::string("BOB\tMartin\tBob\t\tA\t\tB\n"));
  // B's right stands before A's in the file, yet the result follows the order of the user's
  // groups: "*", then A, then B. The last row has two fields instead of three and gives no right.
  Write(
      "Rights.txt",
      "GroupId\tResourceType\tResourceName\n*\tCommand\tRun\nB\tReport\tb.qnd\nA\tReport\tsales/*\n"
      "A\tonly two\n");
  Directory().SetPassword("BOB", "pw");
  TCheckedUser out;
  ASSERT_TRUE(Directory().CheckUser("BOB", "pw", {}, out));
  EXPECT_EQ(out.FullName, "Bob Martin");
  EXPECT_EQ(out.Groups, (std::vector<std::string>{"*", "A", "B"}));
  EXPECT_EQ(out.Rights, (TRightLines{"Command\tRun", "Report\tsales/*", "Report\tb.qnd"}));
  // The anonymous client: the rights of "*".
  ASSERT_TRUE(Directory().CheckUser("", "", {}, out));
  EXPECT_EQ(out.Rights, TRightLines{"Command\tRun"});
  // Only the empty id stands for the anonymous client; an unknown id with an empty password is
  // refused.
  EXPECT_FALSE(LogsIn("NOBODY", ""));
}

TEST_F(DirectoryTest, UserEditsKeepTheTableWhole) {
  // The second field is the id the row had before: empty for a new user, filled for an edit. The
  // last two are the password and its repetition.
  TUserForm form{"carol", "", "Dupont", "Carol", {"A", "", "", "", ""}, "pw1", "pw1"};
  Directory().PostUser(form);
  EXPECT_TRUE(LogsIn("CAROL", "pw1"));
  // A new user needs an initial password; both entries must agree.
  const struct {
    TUserForm form;
    std::int32_t error;
  } cases[] = {
      {{"dave", "", "D", "", {}, "", ""}, Msg::InitialPasswordRequired},
      {{"dave", "", "D", "", {}, "a", "b"}, Msg::PasswordsDiffer},
      {{"CAROL", "", "D", "", {}, "a", "a"}, Msg::UserIdTaken},  // a new user under a taken id
      {{"ADMIN", "carol", "D", "", {}, "", ""}, Msg::UserIdTaken},
      {{"dave", "", "Tab\there", "", {}, "a", "a"}, Msg::ForbiddenCharacter},
      {{"da\nve", "", "D", "", {}, "a", "a"}, Msg::ForbiddenCharacter},
      {{"dave", "", "D", "", {"A\tB"}, "a", "a"}, Msg::ForbiddenCharacter},
  };
  // The refused forms below must leave the file byte for byte as it is, so a check that fails may
  // not come after a partial save.
  const std::string before = Read("Users.txt");
  for (const auto& c : cases)
    EXPECT_EQ(ErrorOf([&] { Directory().PostUser(c.form); }), c.error) << c.form.UserId;
  EXPECT_EQ(Read("Users.txt"), before);

  // Editing keeps the password; a changed id renames the row.
  Directory().PostUser({"Caro", "CAROL", "Dupont", "Caroline", {"B"}, "", ""});
  EXPECT_TRUE(LogsIn("CARO", "pw1"));
  // The rename moved the row instead of copying it, so the old id no longer logs in and the count
  // stays at two.
  EXPECT_FALSE(LogsIn("CAROL", "pw1"));
  EXPECT_EQ(Directory().Users().size(), 2u);
  EXPECT_EQ(Directory().Users()[1].UserId, "CARO");  // sorted: ADMIN, CARO

  // The first call finds CARO in any case; the second fails because the row is gone.
  Directory().DeleteUser("caro");
  EXPECT_EQ(ErrorOf([&] { Directory().DeleteUser("caro"); }), Msg::InternalError);
  EXPECT_EQ(MakeTextUserStore(Folder())->Load().Users.size(), 1u);  // the built-in ADMIN
}

TEST_F(DirectoryTest, GroupAndRightEditsRewriteTheirTables) {
  // PostGroup takes the new id, the former id (empty for a new group) and the description.
  // PostRight adds a right at index -1 and replaces the one at an index of 0 or more. Ids are
  // stored in capitals.
  Directory().PostGroup("sales", "", "Sales people");
  Directory().PostRight("SALES", -1, "Report", "sales/*");
  Directory().PostRight("SALES", -1, "Command", "Run");
  Directory().PostRight("ADMIN", -1, "Command", "Run");
  // Sorted; the administrators' rights are never written.
  EXPECT_EQ(Read("Rights.txt"),
            "GroupId\tResourceType\tResourceName\nSALES\tCommand\tRun\nSALES\tReport\tsales/*\n");
  EXPECT_EQ(Read("Groups.txt"),
            "GroupId\tDescription\n*\t" + MessageText(Msg::AllUsersGroupDescription) + "\nADMIN\t" +
                MessageText(Msg::AdminGroupDescription) + "\nSALES\tSales people\n");
  Directory().PostRight("SALES", 1, "Report", "north/*");  // replaces the second (sorted) right
  EXPECT_EQ(Directory().RightsOf("sales"), (TRightLines{"Command\tRun", "Report\tnorth/*"}));
  Directory().DeleteRight("SALES", 0);
  Directory().DeleteRight("SALES", 7);  // no such right: nothing happens
  EXPECT_EQ(Directory().RightsOf("SALES"), TRightLines{"Report\tnorth/*"});
  // A tab separates the columns, so one inside a name would shift the row's fields.
  EXPECT_EQ(ErrorOf([&] { Directory().PostRight("SALES", -1, "Report", "a\tb"); }),
            Msg::ForbiddenCharacter);

  // "Admin" collides with ADMIN because ids are compared in any case. The two built-in groups
  // refuse deletion with AccessDenied, while an unknown group gives InternalError.
  EXPECT_EQ(ErrorOf([&] { Directory().PostGroup("Admin", "SALES", ""); }), Msg::GroupIdTaken);
  EXPECT_EQ(ErrorOf([&] { Directory().DeleteGroup("ADMIN"); }), Msg::AccessDenied);
  EXPECT_EQ(ErrorOf([&] { Directory().DeleteGroup("*"); }), Msg::AccessDenied);
  EXPECT_EQ(ErrorOf([&] { Directory().DeleteGroup("NONE"); }), Msg::InternalError);

  // A renamed group keeps its rights and its users.
  Directory().PostUser({"ed", "", "E", "", {"SALES"}, "pw", "pw"});
  Directory().PostGroup("TRADE", "SALES", "Trade");
  EXPECT_EQ(Directory().RightsOf("TRADE"), TRightLines{"Report\tnorth/*"});
  // Row 0 is ADMIN and row 1 is ED, as the rows are sorted by id. The rename has to reach the
  // saved users too, or ED would point at a group that no longer exists.
  EXPECT_EQ(MakeTextUserStore(Folder())->Load().Users[1].Groups[0], "TRADE");
  EXPECT_EQ(Read("Rights.txt"), "GroupId\tResourceType\tResourceName\nTRADE\tReport\tnorth/*\n");

  // Deleting a group takes its rights along: only the header is left in Rights.txt, and the two
  // built-in groups remain.
  Directory().DeleteGroup("trade");
  EXPECT_EQ(Read("Rights.txt"), "GroupId\tResourceType\tResourceName\n");
  EXPECT_EQ(Directory().Groups().size(), 2u);
}

// Requests on several threads check logins and read the tables while an
// administrator edits them (run under ThreadSanitizer too).
TEST_F(DirectoryTest, UsersOnThreadsLogInWhileTheTablesChange) {
  // Besides adding BOB, this call creates the directory on the main thread, before the threads
  // below share it.
  Directory().PostUser({"bob", "", "B", "", {"SALES"}, "pw", "pw"});
  std::vector<std::thread> threads;
  std::atomic<int> refused{0};
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&] {
      // BOB's row is never edited here, so none of the 3 * 20 logins may be refused while other
      // rows come and go around it.
      for (int i = 0; i < 20; ++i) {
        TCheckedUser out;
        if (!Directory().CheckUser("BOB", "pw", {}, out)) ++refused;
        Directory().RightsOf("SALES");
      }
    });
  threads.emplace_back([&] {
    for (int i = 0; i < 20; ++i) {
      Directory().PostUser({"u" + std::to_string(i), "", "", "", {}, "x", "x"});
      Directory().PostRight("SALES", -1, "Report", "r" + std::to_string(i));
    }
  });
  for (auto& t : threads) t.join();
  EXPECT_EQ(refused, 0);
  // ADMIN, BOB and u0 to u19 make 22 rows; r0 to r19 make the 20 rights. A smaller number would
  // mean that an edit was lost.
  EXPECT_EQ(MakeTextUserStore(Folder())->Load().Users.size(), 22u);
  EXPECT_EQ(Directory().RightsOf("SALES").size(), 20u);
}

TEST_F(DirectoryTest, AnAddInLibrarysCheckerDecidesLogins) {
  // The list names libraries to try in turn. With no usable one the load fails; in the next call
  // the missing file is passed over and the second entry serves.
  EXPECT_EQ(ErrorOf([] { LoadExternalChecker({"/nonexistent/lib.so"}); }),
            Msg::LibraryFunctionNotFound);
  const TUserChecker check = LoadExternalChecker({"/nonexistent/lib.so", FAKE_CHECKER});
  TCheckedUser out;
  EXPECT_FALSE(check("ALICE", "wrong", "", out));
  ASSERT_TRUE(check("ALICE", "wonder", "", out));
  EXPECT_EQ(out.FullName, "Alice Liddell");
  // The library returns its lists as text lines, here "*\r\nSALES\n". Both kinds of line end
  // separate entries, and the last one adds no empty entry.
  EXPECT_EQ(out.Groups, (std::vector<std::string>{"*", "SALES"}));
  EXPECT_EQ(out.Rights, (TRightLines{"Report\tsales/*", "Command\tRun"}));
}

}  // namespace
}  // namespace qy::users_test
