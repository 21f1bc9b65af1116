/*
 * Binds and unbinds a small test language library and compares what messages, descriptions and
 * separators give in each state. While it is bound, texts come from the library; after unbinding,
 * the built-in ones return. The second test makes binding fail in several ways and checks that
 * nothing stays bound.
 */
#include "lib/tests/test_support.h"

namespace qy::testing {
namespace {

using LanguageTest = FoundationTest;

TEST_F(LanguageTest, BindsTheLibraryOfACode) {
  // The file is "QyLang.so" and the folder "xx": found ignoring case.
  BindLanguageLibrary(FAKE_SUITE, "XX");
  EXPECT_TRUE(LanguageLibraryBound());
  EXPECT_EQ(LangStr(0), "xx");
  EXPECT_EQ(GetLangLongString(42), "Premier//Second");
  EXPECT_EQ(LangStr(7), "");
  EXPECT_EQ(MakeMsg(42, "", ".", true), "Premier\r\nSecond.\r\n[Erreur n° 42]");
  // The library has no text 4, and the built-in English one is not used while a library is bound.
  EXPECT_EQ(MakeMsg(4, "", ".", false), "Error 4.");
  EXPECT_EQ(LangAmountInWords("euro", "centime", 2, 1.5L), "amount");
  const unsigned char zero[4] = {0, 0, 0, 0};
  EXPECT_EQ(LangEncodeAscii85Group(zero), "z");

  EXPECT_EQ(StandardLanguageDescription("FR", false), "Français");
  EXPECT_EQ(StandardLanguageDescription("xx", false), "Testois");
  // A language without a known description is shown by its code.
  EXPECT_EQ(StandardLanguageDescription("de", false), "de");
  UnbindLanguageLibrary();
  EXPECT_EQ(MakeMsg(4, "", ".", true), "File not found.");
  EXPECT_EQ(StandardLanguageDescription("xx", false), "xx");
  EXPECT_EQ(StandardLanguageDescription("fr", true), "Français");
  EXPECT_EQ(StandardLanguageDescription("EN", true), "English");
  EXPECT_EQ(LangSeparator("En"), ": ");
  EXPECT_EQ(LangSeparator("fr"), " : ");
}

TEST_F(LanguageTest, BindingFailuresRaiseTheirNumbers) {
  struct Case {
    const char* code;
    // "../lang/xx" is refused with 37 although "xx" itself binds: a code has to be a plain folder
    // name.
    int number;
  } cases[] = {{"zz", 4}, {"yy", 30}, {"../lang/xx", 37}, {"..", 37}};
  for (const auto& c : cases) {
    try {
      BindLanguageLibrary(FAKE_SUITE, c.code);
      FAIL() << c.code;
    } catch (const ECorvalenError& e) {
      EXPECT_EQ(e.Number(), c.number) << c.code;
    }
    EXPECT_FALSE(LanguageLibraryBound());
    EXPECT_FALSE(LangTextsBound());
  }
  // A file that is not a library does not load: 12.
  std::filesystem::create_directories(folder_ / "lang" / "bad");
  std::ofstream(folder_ / "lang" / "bad" / "qylang.so") << "not a library";
  try {
    BindLanguageLibrary(Folder(), "bad");
    FAIL();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), 12);
  }
  // No library is bound at this point, so a call that needs one raises an error.
  EXPECT_THROW(LangAmountInWords("", "", 0, 0), ECorvalenError);
}

}  // namespace
}  // namespace qy::testing
