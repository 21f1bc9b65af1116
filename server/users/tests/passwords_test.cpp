/*
 * Checks how passwords are hashed, scrambled and guarded against guessing. HashPassword and
 * MatchPassword handle the stored hashes, and MatchPassword also accepts the older scrambled form.
 * EPW and DPW scramble and restore a text, each with a guard that PasswordGuard makes from the
 * length of the text passed in. The throttle tests drive TLoginThrottle with a local clock, so no
 * test really waits.
 */
#include "server/users/passwords.h"

#include <gtest/gtest.h>

#include "lib/messages.h"
#include "platform/utf8.h"

namespace qy {
namespace {

TEST(PasswordHashTest, IsSaltedArgon2idAndVerifies) {
  // The hashes are made at two costs, yet MatchPassword is not told which: an Argon2 text carries
  // its own parameters and salt.
  const std::string a = HashPassword("s3cret, too", TPasswordCost::Interactive);
  const std::string b = HashPassword("s3cret, too", TPasswordCost::Minimum);
  EXPECT_TRUE(a.starts_with("$argon2id$")) << a;
  EXPECT_TRUE(IsPasswordHash(b));
  EXPECT_NE(a, HashPassword("s3cret, too", TPasswordCost::Interactive));  // salted
  // A tab would break the hash apart in the tab-separated user table.
  EXPECT_EQ(a.find('\t'), std::string::npos);
  EXPECT_EQ(a.find("s3cret"), std::string::npos);
  EXPECT_EQ(MatchPassword(a, "s3cret, too"), TPasswordMatch::Yes);
  EXPECT_EQ(MatchPassword(b, "s3cret, too"), TPasswordMatch::Yes);
  EXPECT_EQ(MatchPassword(a, "s3cret, toO"), TPasswordMatch::No);
}

TEST(PasswordHashTest, StoredValuesOfEveryKindMatchOnlyTheirPassword) {
  const std::string legacy = EPW("tiger", PasswordGuard(5));
  // YesButLegacy sets a scrambled value apart from a hash, so that a caller can replace it after a
  // good login. The "$argon2id$" prefix alone proves nothing: a damaged hash matches no password.
  const struct {
    std::string stored, given;
    TPasswordMatch match;
  } cases[] = {
      {"", "", TPasswordMatch::No},  // no password: no login, not even with an empty one
      {"", "x", TPasswordMatch::No},
      {legacy, "tiger", TPasswordMatch::YesButLegacy},
      {legacy, "Tiger", TPasswordMatch::No},
      {legacy, "tige", TPasswordMatch::No},
      {"odd", "odd", TPasswordMatch::No},  // neither a hash nor a scrambled value
      {"$argon2id$broken", "x", TPasswordMatch::No},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchPassword(c.stored, c.given), c.match) << c.given;
}

TEST(ScramblerTest, ReadsBackWhatItWroteAndHidesCommasAndBlanks) {
  std::string all;
  // Codes 32 to 158, which makes 127 characters, the greatest length EPW takes; 128 is refused in
  // a later test.
  for (int c = 32; c < 32 + 127; ++c) all += static_cast<char>(c);
  const std::string texts[] = {"a",
                               "a,b,,c",
                               " lead and trail ",
                               all,
                               std::string("\xE9t\xE9\xFF", 4),
                               std::string(127, ',')};
  for (const std::string& plain : texts) {
    for (int round = 0; round < 20; ++round) {  // a new seed and fillers each time
      const std::string s = EPW(plain, PasswordGuard(plain.size()));
      // Each plain character becomes two, so "a,b,,c" with 6 gives 12.
      ASSERT_EQ(s.size(), 2 * plain.size());
      EXPECT_EQ(s.find(','), std::string::npos);
      // Compared as unsigned, because codes above 127 are negative where char is signed and would
      // fail the test against 32. A blank at either end could be lost when the value is trimmed.
      const auto front = static_cast<unsigned char>(s.front()),
                 back = static_cast<unsigned char>(s.back());
      EXPECT_TRUE(front > 32 && back > 32) << plain;
      // DPW needs the guard for the scrambled length, twice that of the plain text.
      EXPECT_EQ(DPW(s, PasswordGuard(s.size())), plain);
    }
  }
  EXPECT_EQ(EPW("", PasswordGuard(0)), "");
  EXPECT_EQ(DPW("", PasswordGuard(0)), "");
}

// A value kept in a configuration reaches us in UTF-8: its Windows-1252
// characters, the five undefined ones included, turn back into the bytes
// the scrambler made, and the password comes back in UTF-8.
TEST(ScramblerTest, AStoredValueReadsBackThroughWindows1252) {
  std::string every;  // each code the scrambler writes
  for (int c = 32; c < 256; ++c) every += static_cast<char>(c);
  // The literal is split after \xE9 because a hex escape takes in all hex digits that follow, and
  // the "c" of "cret" is one. The second text stops at 127 characters, the limit of EPW.
  for (const std::string& plain : {std::string("s\xE9"
                                               "cret,0"),
                                   every.substr(0, 127)}) {
    for (int round = 0; round < 50; ++round) {
      const std::string stored = utf8::FromWindows1252(EPW(plain, PasswordGuard(plain.size())));
      EXPECT_EQ(UnscrambleStoredPassword(stored), utf8::FromWindows1252(plain));
    }
  }
  // The first three bytes are a whole euro sign, which Windows-1252 has; the two after it begin a
  // character that never ends.
  EXPECT_THROW(UnscrambleStoredPassword("\xE2\x82\xAC\xE2\x82"), ECorvalenError);  // cut short
  EXPECT_THROW(UnscrambleStoredPassword("a\xE2\x9C\x93"), ECorvalenError);  // no such character
}

TEST(ScramblerTest, RefusesWhatItCannotScramble) {
  // guardFor is the length the guard is made for, which in two cases differs from the text's own.
  // The detail must be just the function's name, so that a password never gets into an error
  // message.
  const struct {
    bool scramble;
    std::string text;
    int guardFor;
    std::int32_t error;
    const char* detail;
  } cases[] = {
      {true, std::string(128, 'x'), 128, Msg::InternalError, "EPW"},
      {true, "abc", 4, Msg::InternalError, "EPW"},        // a guard of another length
      {true, "a\tb", 3, Msg::ForbiddenCharacter, "EPW"},  // the detail never holds the text
      {false, "abc", 3, Msg::InternalError, "DPW"},       // odd length
      {false, "abcd", 3, Msg::InternalError, "DPW"},
  };
  for (const auto& c : cases) {
    try {
      const int guard = PasswordGuard(static_cast<std::size_t>(c.guardFor));
      c.scramble ? EPW(c.text, guard) : DPW(c.text, guard);
      ADD_FAILURE() << c.text;
    } catch (const ECorvalenError& e) {
      EXPECT_EQ(e.Number(), c.error) << c.text;
      EXPECT_EQ(e.Detail(), c.detail) << c.text;
    }
  }
}

TEST(LoginThrottleTest, FromTheFifthFailureEachTryWaitsLonger) {
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  TLoginThrottle throttle([&] { return now; });
  // Four failures, one below the limit: a try is allowed before each of them, and the changing
  // case of the id still feeds one count.
  for (int i = 0; i < TLoginThrottle::kFreeTries - 1; ++i) {
    ASSERT_TRUE(throttle.MayTry("bob"));
    throttle.Failed("BOB");
  }
  EXPECT_TRUE(throttle.MayTry("Bob"));
  throttle.Failed("bob");  // the fifth
  EXPECT_FALSE(throttle.MayTry("bob"));
  EXPECT_TRUE(throttle.MayTry("alice"));  // others are not held up
  now += std::chrono::seconds(1);
  EXPECT_TRUE(throttle.MayTry("bob"));
  // The new wait runs from this failure: one second later the id is still held, after two it is
  // free.
  throttle.Failed("bob");  // the sixth: two seconds
  now += std::chrono::seconds(1);
  EXPECT_FALSE(throttle.MayTry("bob"));
  now += std::chrono::seconds(1);
  EXPECT_TRUE(throttle.MayTry("bob"));
  // Failures count even without asking MayTry first. Forty more would push a growing wait far past
  // the limit, so the id is still held after 14:59 and free at 15:00.
  for (int i = 0; i < 40; ++i) throttle.Failed("bob");
  now += std::chrono::minutes(15) - std::chrono::seconds(1);
  EXPECT_FALSE(throttle.MayTry("bob"));
  now += std::chrono::seconds(1);  // never longer than fifteen minutes
  EXPECT_TRUE(throttle.MayTry("bob"));
  // Without this reset the next failure would bring back the longest wait; now it is the first of
  // a new count.
  throttle.Succeeded("BOB");
  throttle.Failed("bob");
  EXPECT_TRUE(throttle.MayTry("bob"));  // a success starts the count again
}

TEST(LoginThrottleTest, ManyIdsDoNotFreeAHeldOne) {
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  TLoginThrottle throttle([&] { return now; });
  for (int i = 0; i < TLoginThrottle::kFreeTries; ++i) throttle.Failed("ADMIN");
  // Ten thousand other ids, each failing once, must not push out the record of ADMIN, or a flood
  // of made-up names would end its wait early. The clock does not move, so time cannot have freed
  // it.
  for (int i = 0; i < 10000; ++i) throttle.Failed("guess" + std::to_string(i));
  EXPECT_FALSE(throttle.MayTry("ADMIN"));
}

}  // namespace
}  // namespace qy
