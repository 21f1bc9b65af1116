/*
 * Runs the administration actions on a user directory kept in the test's folder and inspects the
 * answers and the HTML. The fixture creates one administrator and a client for it, and Post and
 * Get build requests in that client's name. One test proves that edits without the right method
 * and token change nothing, one searches the page text for leaks and missing escapes, and the last
 * has a Python HTML parser read the pages back and compares its facts with the values posted.
 */
#include "server/users/admin_pages.h"

#include <algorithm>
#include <cstdio>

#include "lib/messages.h"
#include "server/users/tests/users_fixture.h"

namespace qy::users_test {
namespace {

class AdminPagesTest : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    // The minimum cost keeps password hashing from slowing down each test, since SetUp runs before
    // every one.
    directory_ =
        std::make_unique<TUserDirectory>(MakeTextUserStore(Folder()), TPasswordCost::Minimum);
    directory_->Load();
    directory_->SetPassword("ADMIN", "admin pw");
    // The client is made an administrator by setting its UserId directly, with no login involved.
    // New supplies the random token that Post sends along, and the address is not a loopback one.
    admin_ = TClientLogin::New("10.0.0.2");
    admin_.UserId = "ADMIN";
  }
  // Leaving the token out is the only thing withToken changes, so a refused request can be
  // compared with an accepted one that has the same fields. The request gets the address of
  // admin_, which therefore has to outlive it.
  TAdminRequest Post(TFields fields, bool withToken = true) const {
    if (withToken) fields.emplace_back("Token", admin_.Token);
    return {"POST", std::move(fields), &admin_, "ctx1"};
  }
  TAdminRequest Get(TFields fields) const { return {"GET", std::move(fields), &admin_, "ctx1"}; }
  // Returns the number of the error raised, or 0 when nothing was raised. Exceptions of other
  // types pass through and fail the test.
  static std::int32_t ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const ECorvalenError& e) {
      return e.Number();
    }
    return 0;
  }

  std::unique_ptr<TUserDirectory> directory_;
  TClientLogin admin_;
};

TEST_F(AdminPagesTest, EditsNeedAPostWithTheAdministratorsToken) {
  // These fields are a valid edit: the same list is accepted further down once it is posted with
  // the token. The refusals before that are thus due to method or token and not to the data.
  const TFields add{{"Do", "Post"},    {"UserId", "eve"},     {"OldUserId", ""},
                    {"LastName", "E"}, {"NewPassword1", "x"}, {"NewPassword2", "x"}};
  const TFields remove{{"Do", "Delete"}, {"UserId", "ADMIN"}};
  const TAdminRequest forged[] = {Get(add), Post(add, false), Get(remove), Post(remove, false)};
  TAdminRequest wrongToken = Post(remove, false);
  // This token is well formed but belongs to another client, which shows that the value is
  // compared with the administrator's own and not just checked for presence.
  wrongToken.Fields.emplace_back("Token", TClientLogin::New("10.0.0.3").Token);
  // The file is compared again after the refused requests, because an error alone would not show
  // that nothing had been written before it was raised.
  const std::string before = Read("Users.txt");
  for (const TAdminRequest& r : forged)
    EXPECT_EQ(ErrorOf([&] { EditUserListAction(*directory_, r); }), Msg::BadHttpRequest)
        << r.Method;
  EXPECT_EQ(ErrorOf([&] { EditUserListAction(*directory_, wrongToken); }), Msg::BadHttpRequest);
  EXPECT_EQ(ErrorOf([&] {
              EditGroupListAction(*directory_, Get({{"Do", "Delete"}, {"GroupId", "X"}}));
            }),
            Msg::BadHttpRequest);
  EXPECT_EQ(ErrorOf([&] {
              EditGroupAction(*directory_, Get({{"Do", "Post"}, {"GroupId", "*"}}));
            }),
            Msg::BadHttpRequest);
  EXPECT_EQ(Read("Users.txt"), before);

  const TAdminAnswer answer = EditUserListAction(*directory_, Post(add));
  // The administrator from SetUp plus the user just added.
  EXPECT_EQ(directory_->Users().size(), 2u);
  EXPECT_EQ(answer.DroppedParams.front(), "Do");
  // Viewing needs no token.
  EXPECT_EQ(ErrorOf([&] { EditUserListAction(*directory_, Get({})); }), 0);
}

// The pages as text: escaped values, no secrets, no deleting link, and the
// rows that cannot be deleted.
TEST_F(AdminPagesTest, PagesEscapeValuesAndShowNoSecrets) {
  // Holds the five characters that HTML text and attributes need escaped: both angle brackets, the
  // double quote, the ampersand and the apostrophe.
  const std::string nasty = "<b>\"Tom\" & 'Jerry'</b>";
  EditUserListAction(*directory_, Post({{"Do", "Post"},
                                        {"UserId", "tom&x=1"},
                                        {"LastName", nasty},
                                        {"NewPassword1", "secret pw"},
                                        {"NewPassword2", "secret pw"},
                                        {"Group1", "ADMIN"}}));
  EditGroupListAction(*directory_,
                      Post({{"Do", "Post"}, {"GroupId", "g<1>"}, {"Description", nasty}}));
  // The group was posted as "g<1>" and is addressed here as "G<1>", just as the user "tom&x=1" is
  // fetched below as "TOM&X=1": ids are expected in upper case once stored.
  EditGroupAction(*directory_, Post({{"Do", "Post"},
                                     {"GroupId", "G<1>"},
                                     {"ResType", "Report"},
                                     {"ReportResName", "a&b/<c>"}}));
  const std::string pages[] = {EditUserListAction(*directory_, Get({})).Html,
                               EditUserAction(*directory_, Get({{"UserId", "TOM&X=1"}})).Html,
                               EditGroupListAction(*directory_, Get({})).Html,
                               EditGroupAction(*directory_, Get({{"GroupId", "G<1>"}})).Html,
                               EditRightAction(*directory_, Get({{"GroupId", "G<1>"},
                                                                 {"Description", nasty},
                                                                 {"ResType", "Report"},
                                                                 {"ResName", "a&b/<c>"}}))
                                   .Html};
  for (const std::string& page : pages) {
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>")) << page;
    EXPECT_NE(page.find("</html>"), std::string::npos);
    // The raw text may not appear anywhere, neither in a cell nor inside an attribute or link. The
    // "<c>" searched for next comes from the report name of the group's right.
    EXPECT_EQ(page.find(nasty), std::string::npos) << page;
    EXPECT_EQ(page.find("<c>"), std::string::npos) << page;
    EXPECT_EQ(page.find("secret pw"), std::string::npos);
    EXPECT_EQ(page.find("$argon2id$"), std::string::npos);  // stored passwords are never shown
    EXPECT_EQ(page.find("Do=Delete"), std::string::npos);   // no deleting link
    EXPECT_NE(page.find("name=\"Context\" value=\"ctx1\""), std::string::npos);
  }
  EXPECT_NE(pages[0].find("&lt;b&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/b&gt;"),
            std::string::npos);
  // The administrator's own row has no delete button.
  EXPECT_EQ(pages[0].find("name=\"UserId\" value=\"ADMIN\""), std::string::npos);
  // The user form selects the user's groups, never the group of everyone.
  EXPECT_NE(pages[1].find("<option value=\"ADMIN\" selected>"), std::string::npos) << pages[1];
  EXPECT_EQ(pages[1].find("<option value=\"*\""), std::string::npos);
  // The groups "ADMIN" and "*" cannot be deleted.
  EXPECT_EQ(pages[2].find("name=\"GroupId\" value=\"ADMIN\""), std::string::npos);
  // The counterpart of the check before it: a group that can be deleted does show this field, so
  // its absence for "ADMIN" means something and is not a mere change of markup.
  EXPECT_NE(pages[2].find("name=\"GroupId\" value=\"G&lt;1&gt;\""), std::string::npos);
  EXPECT_NE(pages[3].find("<td>a&amp;b/&lt;c&gt;</td>"), std::string::npos) << pages[3];
  EXPECT_NE(pages[4].find("name=\"ReportResName\" value=\"a&amp;b/&lt;c&gt;\""), std::string::npos);
  // The form opened for an existing right must come up with that right's type selected and its
  // name filled in.
  EXPECT_NE(pages[4].find("value=\"Report\" checked"), std::string::npos);
}

// What an HTML parser (Python's) makes of a page: one fact a line, fields
// split at tabs (see page_facts.py).
std::vector<std::vector<std::string>> PageFacts(const fs::path& file, const std::string& html) {
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the parser opens it.
  std::ofstream(file, std::ios::binary) << html;
  const std::string command =
      "/usr/bin/python3 " LUMI_TEST_SOURCE_DIR "/page_facts.py '" + file.string() + "'";
  std::vector<std::vector<std::string>> facts;
  FILE* pipe = ::popen(command.c_str(), "r");
  // Without a parser the list stays empty, and the caller's search for expected facts then fails
  // rather than passing unnoticed.
  if (!pipe) return facts;
  std::string out;
  char buffer[4096];
  // The output is read to its end before pclose waits for the process; waiting first could hang
  // once the pipe is full and the script blocks on writing.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << command;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // Starts with one empty field, so front and back are valid even for an empty line. A tab at
    // the end of a line yields a last empty field, as the fact for the blank password input needs.
    std::vector<std::string> fields{{}};
    for (char c : line) {
      if (c == '\t') fields.emplace_back();
      else fields.back().push_back(c);
    }
    facts.push_back(std::move(fields));
  }
  return facts;
}

bool HasFact(const std::vector<std::vector<std::string>>& facts,
             const std::vector<std::string>& fact) {
  // Facts match as a whole, with the same fields in the same order. An extra or missing parameter
  // in a link or form therefore makes the search fail.
  return std::find(facts.begin(), facts.end(), fact) != facts.end();
}

TEST_F(AdminPagesTest, ABrowserReadsBackExactlyTheValuesTheTablesHold) {
  // Besides the HTML characters this holds "%41", which would come back as "A" if a link carried
  // it without encoding the percent sign. The "&", "=" and "#" in the user id would likewise split
  // or cut short an unencoded query.
  const std::string nasty = "<i>\"Tom\" & 'Jerry' %41</i>";
  EditUserListAction(*directory_, Post({{"Do", "Post"},
                                        {"UserId", "tom&x=1#"},
                                        {"LastName", nasty},
                                        {"NewPassword1", "pw"},
                                        {"NewPassword2", "pw"}}));
  EditGroupListAction(*directory_,
                      Post({{"Do", "Post"}, {"GroupId", "a&b"}, {"Description", nasty}}));
  EditGroupAction(*directory_, Post({{"Do", "Post"},
                                     {"GroupId", "A&B"},
                                     {"ResType", "Report"},
                                     {"ReportResName", "x&y=z/*"}}));
  const TAdminRequest group = Get({{"GroupId", "A&B"}});
  // Pairs each page with facts it must contain; the parser may report others as well. Values are
  // written here as a browser would see them after decoding, not as they stand in the HTML.
  const struct {
    std::string html;
    std::vector<std::vector<std::string>> facts;
  } pages[] = {
      {EditUserListAction(*directory_, Get({})).Html,
       {{"cell", "TOM&X=1#"},
        {"cell", nasty},
        {"link", "EditUser", "Context=ctx1", "UserId=TOM&X=1#", "LastName=" + nasty,
         "FirstName=", "Group1=", "Group2=", "Group3=", "Group4=", "Group5="},
        {"form", "post", "EditUserList", "Context=ctx1", "Token=" + admin_.Token, "Do=Delete",
         "UserId=TOM&X=1#"},
        {"form", "post", "Exit", "Context=ctx1", "Command=Close"}}},
      {EditUserAction(*directory_, Get({{"UserId", "TOM&X=1#"}})).Html,
       {{"input", "text", "LastName", nasty},
        {"input", "password", "NewPassword1", ""},
        {"form", "post", "EditUserList", "Context=ctx1", "Token=" + admin_.Token, "Do=Post",
         "OldUserId=TOM&X=1#"}}},
      {EditGroupListAction(*directory_, Get({})).Html,
       {{"cell", nasty},
        {"link", "EditGroup", "Context=ctx1", "GroupId=A&B", "Description=" + nasty},
        {"form", "post", "EditGroupList", "Context=ctx1", "Token=" + admin_.Token, "Do=Delete",
         "GroupId=A&B"}}},
      {EditGroupAction(*directory_, group).Html,
       {{"cell", "x&y=z/*"},
        {"link", "EditRight", "Context=ctx1", "GroupId=A&B", "Description=" + nasty,
         "ResType=Report", "ResName=x&y=z/*", "RightIndex=0"},
        {"form", "post", "EditGroup", "Context=ctx1", "Token=" + admin_.Token, "Do=Delete",
         "GroupId=A&B", "RightIndex=0"}}},
      {EditRightAction(*directory_, Get({{"GroupId", "A&B"},
                                         {"Description", nasty},
                                         {"ResType", "Report"},
                                         {"ResName", "x&y=z/*"},
                                         {"RightIndex", "0"}}))
           .Html,
       {{"input", "text", "ReportResName", "x&y=z/*"},
        {"input", "text", "FileResName", ""},
        {"form", "post", "EditGroup", "Context=ctx1", "Token=" + admin_.Token,
         "Description=" + nasty, "Do=Post", "GroupId=A&B", "RightIndex=0"}}},
  };
  int n = 0;
  for (const auto& page : pages) {
    const auto facts = PageFacts(folder_ / ("page" + std::to_string(++n) + ".html"), page.html);
    // The parser reports trouble as a fact whose first field is "error", so one such line fails
    // the page and prints its source.
    for (const auto& fact : facts)
      EXPECT_NE(fact.front(), "error") << fact.back() << "\n" << page.html;
    for (const auto& fact : page.facts)
      EXPECT_TRUE(HasFact(facts, fact)) << fact.front() << " " << fact.back() << "\n" << page.html;
    // Whatever changes the tables is a form posting the token.
    for (const auto& fact : facts) {
      if (fact.front() == "link") {
        // Following a link sends a GET, so no link may carry a "Do" parameter.
        EXPECT_TRUE(std::none_of(fact.begin(), fact.end(), [](const std::string& f) {
          return f.starts_with("Do=");
        })) << fact[1];
      }
      // In a form fact the second field is the method and the third the action. The "Exit" form is
      // left out because it only closes the context and is expected above without a token.
      if (fact.front() == "form" && fact[2] != "Exit") {
        EXPECT_EQ(fact[1], "post");
        // Asks for exactly one token, so a form that repeats the field fails just like one that
        // lacks it.
        EXPECT_EQ(std::count(fact.begin(), fact.end(), "Token=" + admin_.Token), 1) << fact[2];
      }
    }
  }
}

}  // namespace
}  // namespace qy::users_test
