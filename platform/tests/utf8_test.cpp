/*
 * Checks that UTF-8 text is counted and cut by character, that malformed bytes are rejected, and
 * that external text falls back to Windows-1252.
 */
#include "platform/utf8.h"

#include <gtest/gtest.h>

namespace qy::utf8 {
namespace {

TEST(Utf8, LengthLeftAndValidity) {
  // "ç" takes two bytes: nine bytes, eight characters.
  EXPECT_EQ(Length("Français"), 8u);
  EXPECT_EQ(Left("Été au café", 3), "Été");
  EXPECT_EQ(Left("abc", 10), "abc");
  EXPECT_TRUE(IsValid("Déjà vu €"));
  // Rejected in turn: a lone lead byte, Windows-1252 text, an overlong form and a surrogate.
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {{"\xC3", false},         {"\xE9t\xE9", false},       {"\xC0\xAF", false},
               {"\xED\xA0\x80", false}, {"\xF0\x9F\x98\x80", true}, {"", true}};
  for (const auto& c : cases) EXPECT_EQ(IsValid(c.bytes), c.valid);
}

TEST(Utf8, Windows1252Fallback) {
  EXPECT_EQ(FromExternal("\xE9t\xE9 \x80"), "été €");
  EXPECT_EQ(FromExternal("déjà"), "déjà");  // valid UTF-8 stays
  // Windows-1252 assigns nothing to 0x81, which becomes U+0081.
  EXPECT_EQ(FromWindows1252("\x9C\x81"), "œ\xC2\x81");
}

}  // namespace
}  // namespace qy::utf8
