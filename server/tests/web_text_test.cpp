// The request and page text helpers, case by case.
#include "server/web_text.h"

#include <gtest/gtest.h>

#include <set>

namespace qy::web {
namespace {

TEST(WebText, DecodesFieldsAndCookies) {
  // A plus becomes a space and %41 becomes A, while the final %2 lacks its second digit and stays
  // as written.
  EXPECT_EQ(UrlDecode("a+b%41%2"), "a bA%2");
  // With false as second argument a plus is ordinary text.
  EXPECT_EQ(UrlDecode("a+b", false), "a+b");
  // The empty piece between the two ampersands is skipped and x gets an empty value. Report and
  // report both stay in the list, which makes four fields with PARAM_Du.
  const TFields fields = ParseUrlFields("Report=sales%2Fm.qnd&&x&PARAM_Du=01%2F02%2F2024&report=b");
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0].second, "sales/m.qnd");
  EXPECT_EQ(fields[1], (std::pair<std::string, std::string>("x", "")));
  EXPECT_EQ(FieldValue(fields, "REPORT"), "b") << "the last of two, any case";
  // Blanks around a pair and quotes around a value go. The piece with an empty name and the one
  // without an equals sign are dropped, so two cookies remain.
  const TFields cookies = ParseCookies(" ClientId=\"ab\"; =x; bad; DefaultUserId=JO ");
  ASSERT_EQ(cookies.size(), 2u);
  EXPECT_EQ(FieldValue(cookies, "ClientId"), "ab");
  EXPECT_EQ(FieldValue(cookies, "DefaultUserId"), "JO");
}

TEST(WebText, SetFieldKeepsOneLineAtTheEnd) {
  TFields fields{{"a", "1"}, {"B", "2"}, {"c", "3"}};
  // The old line is matched without regard to case and removed, so the new one takes the last
  // place with its own spelling.
  SetField(fields, "b", "9");
  EXPECT_EQ(fields, (TFields{{"a", "1"}, {"c", "3"}, {"b", "9"}}));
}

TEST(WebText, EscapesWhatPagesAndHeadersCarry) {
  EXPECT_EQ(HtmlEscape("<a href='x'>\"&\""), "&lt;a href=&#39;x&#39;&gt;&quot;&amp;&quot;");
  // A space becomes %20 rather than a plus, and é is encoded as its two UTF-8 bytes.
  EXPECT_EQ(UrlEncode("a b&c=d/é"), "a%20b%26c%3Dd%2F%C3%A9");
  // Line breaks must go, or the rest of the value would start a header of its own.
  EXPECT_EQ(HeaderValue("Title\r\nBcc: x@y\t"), "TitleBcc: x@y");
  EXPECT_EQ(AttachmentName("a\"b\r\n.pdf"), "attachment; filename=\"a\\\"b.pdf\"");
}

TEST(WebText, PadsWithWholeEntitiesHalvesToEven) {
  const struct {
    std::string text;
    int width;
    // Ok lacks 10 of 12 columns, so 5 go on each side. Annuler lacks 5, and the half 2.5 rounds to
    // the even 2 before, leaving 3 after; abc lacks 3, and 1.5 rounds to 2 before, leaving 1. The
    // é counts as one column though it is two bytes.
    int before, after;
  } cases[] = {{"Ok", 12, 5, 5},  {"Annuler", 12, 2, 3}, {"abc", 6, 2, 1},
               {"abcd", 3, 0, 0}, {"x", 0, 0, 0},        {"é", 4, 2, 1}};
  for (const auto& c : cases) {
    std::string expected;
    for (int i = 0; i < c.before; ++i) expected += "&#32;";
    expected += c.text;
    for (int i = 0; i < c.after; ++i) expected += "&#32;";
    EXPECT_EQ(PadCentered(c.text, c.width), expected) << c.text << " " << c.width;
  }
}

TEST(WebText, ConfinesNamesToTheirFolder) {
  const struct {
    const char* name;
    // The last case passes because a part is refused when it is exactly one or two dots, not when
    // it merely starts with them.
    const char* clean;  // nullptr: refused
  } cases[] = {{"sales/month.qnd", "sales/month.qnd"},
               {"sales\\month.qnd", "sales/month.qnd"},
               {"../x.qnd", nullptr},
               {"sales/../../x", nullptr},
               {"..\\x", nullptr},
               {"/etc/passwd", nullptr},
               {"\\\\host\\share", nullptr},
               {"C:x.qnd", nullptr},
               {"c:\\x.qnd", nullptr},
               {"a//b", nullptr},
               {"./a", nullptr},
               {"a/", nullptr},
               {"", nullptr},
               {"a\r\nb.pdf", nullptr},
               {"...qnd", "...qnd"}};
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(CleanRelativeName(c.name, out), c.clean != nullptr) << c.name;
    // A refused name leaves out unchecked, so callers should rely on the return value.
    if (c.clean) {
      EXPECT_EQ(out, c.clean);
    }
  }
}

TEST(WebText, RedirectsOnlyToThisSite) {
  const struct {
    const char* target;
    // A full address must match host and port as a whole, in any case; having the site's name at
    // its start or in its query is not enough. Browsers read two leading slashes, or a slash and a
    // backslash, as the start of another host.
    bool local;
  } cases[] = {{"/Run?x=1", true},
               {"/", true},
               {"//evil.example/x", false},
               {"http://site.test:8443/a", true},
               {"HTTPS://SITE.TEST:8443", true},
               {"https://site.test.evil.example/", false},
               {"https://evil.example/?site.test:8443", false},
               {"/\\evil.example", false},
               {"/x\r\nSet-Cookie: a=b", false},
               {"javascript:alert(1)", false},
               {"", false}};
  for (const auto& c : cases)
    EXPECT_EQ(IsLocalTarget(c.target, "site.test:8443"), c.local) << c.target;
}

TEST(WebText, ExpandsTagsWithTheirParameters) {
  std::vector<std::string> seen;
  // The last tag has no closing bracket, so it is copied as plain text and the callback is not
  // called for it.
  const std::string page = ExpandTags("a<#LangStr Id=10000 MinLength=12>b<#Context>c<#Open",
                                      [&](const std::string& name, const TFields& params) {
                                        seen.push_back(name + ":" + FieldValue(params, "id") + ":" +
                                                       FieldValue(params, "MinLength"));
                                        return "[" + name + "]";
                                      });
  EXPECT_EQ(page, "a[LangStr]b[Context]c<#Open");
  EXPECT_EQ(seen, (std::vector<std::string>{"LangStr:10000:12", "Context::"}));
}

TEST(WebText, RandomIdsAre256BitsAndDiffer) {
  std::set<std::string> ids;
  for (int i = 0; i < 100; ++i) {
    const std::string id = RandomId();
    // Each hex digit carries 4 bits, so 64 digits make 256 bits.
    ASSERT_EQ(id.size(), 64u);
    ASSERT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    ids.insert(id);
  }
  // The set merges equal ids, so a full count means that none was repeated.
  EXPECT_EQ(ids.size(), 100u);
  EXPECT_TRUE(ConstantTimeEqual("abc", "abc"));
  EXPECT_FALSE(ConstantTimeEqual("abc", "abd"));
  EXPECT_FALSE(ConstantTimeEqual("abc", "abcd"));
}

}  // namespace
}  // namespace qy::web
