#include "server/users/admin_pages.h"

#include "lib/messages.h"
#include "server/users/tests/users_fixture.h"

namespace qy::users_test {
namespace {

class AdminPagesTest : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    directory_ =
        std::make_unique<TUserDirectory>(MakeTextUserStore(Folder()), TPasswordCost::Minimum);
    directory_->Load();
    directory_->SetPassword("ADMIN", "admin pw");
    admin_ = TClientLogin::New("10.0.0.2");
    admin_.UserId = "ADMIN";
  }
  TAdminRequest Post(TFields fields, bool withToken = true) const {
    if (withToken) fields.emplace_back("Token", admin_.Token);
    return {"POST", std::move(fields), &admin_, "ctx1"};
  }
  TAdminRequest Get(TFields fields) const { return {"GET", std::move(fields), &admin_, "ctx1"}; }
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
  const TFields add{{"Do", "Post"},    {"UserId", "eve"},     {"OldUserId", ""},
                    {"LastName", "E"}, {"NewPassword1", "x"}, {"NewPassword2", "x"}};
  const TFields remove{{"Do", "Delete"}, {"UserId", "ADMIN"}};
  const TAdminRequest forged[] = {Get(add), Post(add, false), Get(remove), Post(remove, false)};
  TAdminRequest wrongToken = Post(remove, false);
  wrongToken.Fields.emplace_back("Token", TClientLogin::New("10.0.0.3").Token);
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
  EXPECT_EQ(directory_->Users().size(), 2u);
  EXPECT_EQ(answer.DroppedParams.front(), "Do");
  // Viewing needs no token.
  EXPECT_EQ(ErrorOf([&] { EditUserListAction(*directory_, Get({})); }), 0);
}

TEST_F(AdminPagesTest, PagesEscapeValuesAndDeleteOnlyByForm) {
  const std::string nasty = "<b>\"Tom\" & 'Jerry'</b>";
  EditUserListAction(*directory_, Post({{"Do", "Post"},
                                        {"UserId", "tom&x=1"},
                                        {"LastName", nasty},
                                        {"NewPassword1", "secret pw"},
                                        {"NewPassword2", "secret pw"},
                                        {"Group1", "ADMIN"}}));
  EditGroupListAction(*directory_,
                      Post({{"Do", "Post"}, {"GroupId", "g<1>"}, {"Description", nasty}}));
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
    EXPECT_EQ(page.find(nasty), std::string::npos) << page;
    EXPECT_EQ(page.find("<c>"), std::string::npos) << page;
    EXPECT_EQ(page.find("secret pw"), std::string::npos);
    EXPECT_EQ(page.find("$argon2id$"), std::string::npos);  // stored passwords are never shown
    EXPECT_EQ(page.find("Do=Delete"), std::string::npos);   // no deleting link
    EXPECT_NE(page.find("name=\"Context\" value=\"ctx1\""), std::string::npos);
  }
  EXPECT_NE(pages[0].find("&lt;b&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/b&gt;"),
            std::string::npos);
  // Link values are URL-encoded, then the link escaped for its attribute.
  EXPECT_NE(pages[0].find("EditUser?Context=ctx1&amp;UserId=TOM%26X%3D1&amp;LastName=%3Cb%3E"),
            std::string::npos)
      << pages[0];
  // Each delete button is a form posting the administrator's token; the
  // administrator's own row has none.
  EXPECT_NE(pages[0].find(
                "<form method=\"post\" action=\"EditUserList\"><input type=\"hidden\" "
                "name=\"Context\" value=\"ctx1\"><input type=\"hidden\" name=\"Token\" value=\"" +
                admin_.Token +
                "\"><input type=\"hidden\" name=\"Do\" value=\"Delete\"><input "
                "type=\"hidden\" name=\"UserId\" value=\"TOM&amp;X=1\">"),
            std::string::npos)
      << pages[0];
  EXPECT_EQ(pages[0].find("name=\"UserId\" value=\"ADMIN\""), std::string::npos);
  // The user form posts the token and selects the user's groups.
  EXPECT_NE(pages[1].find("name=\"Token\" value=\"" + admin_.Token + "\""), std::string::npos);
  EXPECT_NE(pages[1].find("<option value=\"ADMIN\" selected>"), std::string::npos) << pages[1];
  EXPECT_EQ(pages[1].find("<option value=\"*\""), std::string::npos);
  // The groups "ADMIN" and "*" cannot be deleted.
  EXPECT_EQ(pages[2].find("name=\"GroupId\" value=\"ADMIN\""), std::string::npos);
  EXPECT_NE(pages[2].find("name=\"GroupId\" value=\"G&lt;1&gt;\""), std::string::npos);
  EXPECT_NE(pages[3].find("<td>a&amp;b/&lt;c&gt;</td>"), std::string::npos) << pages[3];
  EXPECT_NE(pages[4].find("name=\"ReportResName\" value=\"a&amp;b/&lt;c&gt;\""), std::string::npos);
  EXPECT_NE(pages[4].find("value=\"Report\" checked"), std::string::npos);
}

}  // namespace
}  // namespace qy::users_test
