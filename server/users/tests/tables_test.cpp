/*
 * Checks the tab-separated text form on its own, then the file store built on it, using real files
 * in the fixture's folder. The store tests change tables through the update calls and compare the
 * files byte by byte, so a change of format shows up here. Failed and simultaneous changes are
 * covered as well, since the store must neither damage a table nor lose an edit.
 */
#include <sys/stat.h>

#include <thread>
#include <vector>

#include "lib/messages.h"
#include "server/users/tests/users_fixture.h"
#include "server/users/user_tables.h"

namespace qy::users_test {
namespace {

TEST(TableTextTest, SplitsLinesAndFieldsAsTheFilesAreWritten) {
  using Rows = std::vector<std::vector<std::string>>;
  const struct {
    const char* text;
    Rows rows;
  } cases[] = {
      {"Head\na\tb\n", {{"a", "b"}}},
      {"Head\na\tb\t\n", {{"a", "b"}}},                  // a trailing tab adds no field
      {"Head\na\t\tc\n", {{"a", "", "c"}}},              // two tabs: an empty field
      {"Head\r\na\tb\r\n\r\nc\n", {{"a", "b"}, {"c"}}},  // CR LF; an empty line is no row
      {"Head", {}},
      {"", {}},
      {"Head\nlast\tline", {{"last", "line"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseTableText(c.text), c.rows) << c.text;
  // Writing keeps an empty last field as a trailing tab, while parsing drops it: {"a", ""} becomes
  // "a\t" and reads back as {"a"}. Readers of rows must therefore accept short ones.
  EXPECT_EQ(TableText("H1\tH2", {{"a", ""}, {"b", "c"}}), "H1\tH2\na\t\nb\tc\n");
}

class TextStoreTest : public FolderTest {};

TEST_F(TextStoreTest, WritesTheHeadersAndReadsItsRowsBack) {
  auto store = MakeTextUserStore(Folder());
  store->UpdateUsers([](std::vector<TUserRow>& rows) {
    rows.push_back({"BOB", "Martin", "Bob", "$argon2id$x", {"A", "", "", "", "E"}});
  });
  store->UpdateGroups([](std::vector<TGroupRow>& rows) { rows.push_back({"A", "Group A"}); });
  store->UpdateRights([](std::vector<TRightRow>& rows) {
    rows.push_back({"A", "Report", "sales/*"});
  });
  // The empty groups keep their tabs, otherwise "E" would move from the fifth group to the second.
  EXPECT_EQ(Read("Users.txt"),
            "UserId\tLastName\tFirstName\tPassword\tGroup1\tGroup2\tGroup3\tGroup4\tGroup5\n"
            "BOB\tMartin\tBob\t$argon2id$x\tA\t\t\t\tE\n");
  EXPECT_EQ(Read("Groups.txt"), "GroupId\tDescription\nA\tGroup A\n");
  EXPECT_EQ(Read("Rights.txt"), "GroupId\tResourceType\tResourceName\nA\tReport\tsales/*\n");
  // Password hashes are the owner's alone.
  struct stat st {};
  ASSERT_EQ(::stat((folder_ / "Users.txt").c_str(), &st), 0);
  // The mask 077 covers the permission bits of the group and of others; none may be set.
  EXPECT_EQ(st.st_mode & 077, 0u);

  const TUserTables t = store->Load();
  ASSERT_EQ(t.Users.size(), 1u);
  EXPECT_EQ(t.Users[0].Groups[4], "E");
  EXPECT_EQ(t.Users[0].Password, "$argon2id$x");
  ASSERT_EQ(t.Rights.size(), 1u);
  EXPECT_EQ(t.Rights[0].Name, "sales/*");
}

TEST_F(TextStoreTest, AFailedChangeLeavesTheTableAsItWas) {
  Write("Groups.txt", "GroupId\tDescription\nA\tGroup A\n");
  auto store = MakeTextUserStore(Folder());
  // The rows are emptied before the throw, so a store that wrote them anyway would leave only the
  // header line.
  EXPECT_THROW(store->UpdateGroups([](std::vector<TGroupRow>& rows) {
    rows.clear();
    RaiseError(Msg::InternalError, "stop");
  }),
               ECorvalenError);
  EXPECT_EQ(Read("Groups.txt"), "GroupId\tDescription\nA\tGroup A\n");
  // A table in a folder that does not exist cannot be saved: 5 with its name.
  auto nowhere = MakeTextUserStore(Folder() + "/missing");
  try {
    // The change itself does nothing, so the error can only come from the file.
    nowhere->UpdateGroups([](std::vector<TGroupRow>&) {});
    ADD_FAILURE() << "saved";
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::CantOpenFile);
    EXPECT_NE(e.Detail().find("Groups.txt"), std::string::npos);
  }
}

// Several requests (or processes) adding users at once: none is lost.
TEST_F(TextStoreTest, ConcurrentChangesAreAllKept) {
  constexpr int kThreads = 8, kEach = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      auto store = MakeTextUserStore(Folder());  // a store of its own, like another process
      for (int i = 0; i < kEach; ++i)
        store->UpdateUsers([&](std::vector<TUserRow>& rows) {
          // Thread and step number make each id distinct, as in "U3_7", so the total below counts
          // edits and not equal names.
          rows.push_back({"U" + std::to_string(t) + "_" + std::to_string(i), "", "", "", {}});
        });
    });
  // The threads use locals of this test by reference and must end before the rows are counted: 8 *
  // 25 = 200.
  for (auto& t : threads) t.join();
  EXPECT_EQ(MakeTextUserStore(Folder())->Load().Users.size(), std::size_t{kThreads * kEach});
}

}  // namespace
}  // namespace qy::users_test
