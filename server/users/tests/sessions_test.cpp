/*
 * Pins down the rules that logins and forms rest on: the form of random ids, comparison of
 * secrets, the token an edit must carry, cookie headers, loopback addresses and the names of
 * secret fields. Each rule is checked by walking lists of inputs and expected answers, and a
 * failure prints the input or header at fault. The tests share no state, so their order does not
 * matter. The cookie test passes its own clock value, which keeps the expected dates constant.
 */
#include "server/users/sessions.h"

#include <gtest/gtest.h>

#include <set>

#include "lib/messages.h"

namespace qy {
namespace {

TEST(RandomIdTest, Has256BitsAndNeverRepeats) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string id = NewRandomId();
    // An ASSERT, so the first malformed id ends the test instead of repeating the failure up to a
    // thousand times.
    ASSERT_TRUE(IsRandomIdText(id)) << id;
    seen.insert(id);
  }
  // The set drops duplicates, so a size of 1000 proves that no two ids were equal.
  EXPECT_EQ(seen.size(), 1000u);
  // 256 bits at four bits a digit make 64 lowercase hex digits. The refused texts miss that by one
  // digit in length, by upper case, or by a "g".
  const struct {
    std::string text;
    bool ok;
  } cases[] = {{std::string(64, 'a'), true},
               {std::string(63, 'a'), false},
               {std::string(65, 'a'), false},
               {std::string(64, 'A'), false},
               {std::string(63, 'a') + "g", false},
               // the old form: address, date and a small random number
               {"127.0.0.1.4573829123499", false}};
  for (const auto& c : cases) EXPECT_EQ(IsRandomIdText(c.text), c.ok) << c.text;
}

TEST(SecretTest, MatchesOnlyTheWholeIssuedSecret) {
  const struct {
    std::string expected, given;
    bool equal;
  } cases[] = {{"abc", "abc", true},
               {"abc", "abd", false},
               {"abc", "ab", false},
               {"abc", "abcd", false},
               {"", "", false}};  // nothing issued: nothing matches
  for (const auto& c : cases) EXPECT_EQ(SecretsEqual(c.expected, c.given), c.equal) << c.given;
}

TEST(SecretTest, EditsNeedAPostWithTheClientsToken) {
  const std::string token = NewRandomId();
  const struct {
    const char* method;
    std::string given;
    bool ok;
  } cases[] = {{"POST", token, true},
               {"post", token, true},
               {"GET", token, false},
               {"POST", "", false},
               {"POST", NewRandomId(), false}};
  for (const auto& c : cases) {
    if (c.ok) {
      EXPECT_NO_THROW(RequireTokenPost(c.method, token, c.given)) << c.method;
      continue;
    }
    try {
      RequireTokenPost(c.method, token, c.given);
      // Reached only when the call did not throw; without it a wrongly accepted request would pass
      // unnoticed.
      ADD_FAILURE() << c.method << " " << c.given;
    } catch (const ECorvalenError& e) {
      EXPECT_EQ(e.Number(), Msg::BadHttpRequest);
    }
  }
  // Two empty texts are equal, yet a client without an issued token must still be refused.
  EXPECT_THROW(RequireTokenPost("POST", "", ""), ECorvalenError);
}

TEST(CookieTest, AreHttpOnlyLaxSecureOverHttpsAndLastTheirDuration) {
  const std::time_t now = 1700000000;  // Tue, 14 Nov 2023 22:13:20 GMT
  const struct {
    int days;
    bool https;
    std::string clientId;
  } cases[] = {
      {0, false, "ClientId=abc; Path=/; HttpOnly; SameSite=Lax"},  // a session cookie
      {-3, true, "ClientId=abc; Path=/; HttpOnly; SameSite=Lax; Secure"},
      {1, false,
       "ClientId=abc; Path=/; Expires=Wed, 15 Nov 2023 22:13:20 GMT; Max-Age=86400; HttpOnly; "
       "SameSite=Lax"},
      {45, true,  // at most 30 days
       "ClientId=abc; Path=/; Expires=Thu, 14 Dec 2023 22:13:20 GMT; Max-Age=2592000; HttpOnly; "
       "SameSite=Lax; Secure"},
  };
  for (const auto& c : cases) {
    // One day from `now` is 86400 seconds; 45 days are cut to 30, 30 * 86400 = 2592000, which ends
    // on 14 December.
    const auto headers = ClientCookieHeaders("abc", "BOB", {c.days, c.https, "/", now});
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0], c.clientId);
    EXPECT_TRUE(headers[1].starts_with("DefaultUserId=BOB; Path=/")) << headers[1];
  }
  // Neither a user id nor the path can add attributes of their own.
  auto headers = ClientCookieHeaders("abc", "X; Domain=evil\r\nY", {0, false, "/", now});
  EXPECT_EQ(headers[1],
            "DefaultUserId=X%3B%20Domain%3Devil%0D%0AY; Path=/; HttpOnly; SameSite=Lax");
  // A path that is empty, relative or holds characters that could end the attribute is replaced by
  // "/".
  const struct {
    const char* path;
    const char* written;
  } paths[] = {{"/pressvane/", "/pressvane/"},
               {"", "/"},
               {"/a; Domain=x", "/"},
               {"/a\r\nX: y", "/"},
               {"relative", "/"}};
  for (const auto& p : paths) {
    headers = ClientCookieHeaders("abc", "", {0, false, p.path, now});
    EXPECT_EQ(headers[0],
              "ClientId=abc; Path=" + std::string(p.written) + "; HttpOnly; SameSite=Lax");
  }
}

TEST(AddressTest, KnowsTheMachinesOwnAddresses) {
  // The whole 127 block counts, also in its IPv6-mapped form. Names do not, and
  // "127.0.0.1.evil.com" shows that a matching prefix is not enough.
  const struct {
    const char* address;
    bool loopback;
  } cases[] = {{"127.0.0.1", true},           {"127.1.2.3", true}, {"::1", true},
               {"::ffff:127.0.0.1", true},    {"10.0.0.1", false}, {"128.0.0.1", false},
               {"::ffff:10.0.0.1", false},    {"", false},         {"localhost", false},
               {"127.0.0.1.evil.com", false}, {"fe80::1", false}};
  for (const auto& c : cases) EXPECT_EQ(IsLoopbackAddress(c.address), c.loopback) << c.address;
}

TEST(SecretFieldTest, NamesThePasswordsAndTheToken) {
  for (const char* name : {"Password", "PASSWORD", "newpassword1", "NewPassword2", "token"})
    EXPECT_TRUE(IsSecretField(name)) << name;
  // "Passwords" must fail: the whole name is compared, not its beginning.
  for (const char* name : {"UserId", "Passwords", "Context"})
    EXPECT_FALSE(IsSecretField(name)) << name;
}

}  // namespace
}  // namespace qy
