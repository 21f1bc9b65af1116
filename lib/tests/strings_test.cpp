/*
 * Holds the text helpers to exact results on small fixed inputs: cutting and searching,
 * hexadecimal and multi-line forms, accents and case, collation, quoted names, name=value lists
 * and the report password hash. Many cases use accented letters, because positions and lengths
 * count characters while the strings hold UTF-8 bytes. Expected errors are caught as
 * ECorvalenError and checked by number and sometimes by detail. The tests do not depend on each
 * other; the last one also loads a library and sets a language callback on the current run, which
 * it clears again.
 */
#include <algorithm>

#include "lib/strings/collation.h"
#include "lib/tests/test_support.h"
#include "platform/dynlib.h"

namespace qy::testing {
namespace {

class StringsTest : public FoundationTest {};

TEST_F(StringsTest, CuttingAndSearching) {
  TStringList list;
  struct SegCase {
    const char* text;
    TStringList lines;
  } segs[] = {{"a;b;", {"a", "b"}},
              {";a", {"", "a"}},
              {"", {}},
              {"a;;b", {"a", "", "b"}},
              {"été;hiver", {"été", "hiver"}}};
  // The same list serves all rows, so each call must replace its content. A leading separator
  // gives an empty first item, a trailing one gives no item, and an empty text gives an empty
  // list.
  for (const auto& c : segs) {
    SegmentStringToList(c.text, ";", list);
    EXPECT_EQ(list, c.lines) << c.text;
  }
  // Positions start at 1 and 0 means not found. The comma inside the quotes is skipped: 'x,y'
  // takes characters 1 to 5, so the separator is the sixth.
  EXPECT_EQ(SearchSeparator(",", "'x,y',z", "'"), 6u);
  EXPECT_EQ(SearchSeparator(",", "'é,y',z", "'"), 6u);  // characters, not bytes
  EXPECT_EQ(SearchSeparator(",", "'x,y'", "'"), 0u);
  EXPECT_EQ(LastPos("é", "été"), 3u);
  EXPECT_EQ(LastPos("z", "abc"), 0u);
  // Asking for more characters than there are gives the whole text.
  EXPECT_EQ(EndOfString("abc", 5), "abc");
  EXPECT_EQ(EndOfString("Noël", 2), "ël");
  EXPECT_EQ(FirstHalf("a=b=c", "="), "a");
  // The cut is at the first separator, so later ones stay in the second half; without a separator
  // that half is empty.
  EXPECT_EQ(SecondHalf("a=b=c", "="), "b=c");
  EXPECT_EQ(SecondHalf("abc", "="), "");
  // The arguments are the text sought, its replacement and the text to work on. Results are not
  // searched again: "aaaa" holds two pairs and gives "aa", not "a". An empty search text changes
  // nothing.
  EXPECT_EQ(Replace("aa", "a", "aaaa"), "aa");
  EXPECT_EQ(Replace("", "x", "abc"), "abc");
  // The last argument is the highest index looked at, and case is ignored. "FALSE" stands at index
  // 3, so the next call, limited to 2, gives -1.
  EXPECT_EQ(TabIndex("true", {"1", "TRUE", "0", "FALSE"}, 3), 1);
  EXPECT_EQ(TabIndex("false", {"1", "TRUE", "0", "FALSE"}, 2), -1);
  EXPECT_EQ(TabIndex("1", {"1"}, -1), -1);
  try {
    CheckNoChars("ab/cé*", "*é");
    FAIL();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), 43);
    // The detail names the whole character, both its bytes. In the text "é" stands before "*",
    // though the forbidden list has them the other way round.
    EXPECT_EQ(e.Detail(), "\"é\"");
  }
}

TEST_F(StringsTest, HexAndMultiLines) {
  EXPECT_EQ(HexToInt("1F"), 31);
  EXPECT_EQ(HexToInt("1f"), 15);  // "f" is no digit: -1 + 1 * 16
  // Eight digits fill all 32 bits and are read as signed, hence -1; the ninth digit below goes
  // past them and throws.
  EXPECT_EQ(HexToInt("FFFFFFFF"), -1);
  EXPECT_EQ(HexToInt(""), 0);
  EXPECT_THROW(HexToInt("100000000"), std::overflow_error);
  EXPECT_EQ(DecodeMultiLineString("a||b"), "a\r\nb");
  // Bars are paired from the left: the first two make the line break and the third stays.
  EXPECT_EQ(DecodeMultiLineString("a|||b"), "a\r\n|b");
  // Only the pair "\r\n" is encoded; a lone "\n" is kept as it is.
  EXPECT_EQ(EncodeMultiLineString("a\r\nb\nc"), "a||b\nc");
  // The positive counterpart, 2147483648, is one more than 32 signed bits can hold.
  EXPECT_THROW(IntAbs(INT32_MIN), std::overflow_error);
}

TEST_F(StringsTest, AccentsAndCase) {
  EXPECT_EQ(RemoveAccents("Élève"), "Eleve");
  EXPECT_EQ(RemoveAccents("Ëléonore ¢ ÿ ð"), "Eleonore c y o");
  EXPECT_EQ(RemoveAccents("Œuvre ß Š ×"), "Œuvre ß Š ×");
  // This one drops the accents as well, whereas LocaleUpperCase below keeps them.
  EXPECT_EQ(QyUppercase("été"), "ETE");
  EXPECT_EQ(LocaleUpperCase("déjà œuvre ÿ straße αβγ где"), "DÉJÀ ŒUVRE Ÿ STRAßE ΑΒΓ ГДЕ");
  EXPECT_EQ(LocaleLowerCase("DÉJÀ ŒUVRE Ÿ"), "déjà œuvre ÿ");
  EXPECT_TRUE(SameTextLocale("Élève", "éLÈVE"));
  // Bytes that are not UTF-8 are read as Windows-1252.
  EXPECT_EQ(RemoveAccents("\xC9t\xE9"), "Ete");
}

// Names in the order of the language's dictionary: an accented letter
// beside its plain one, letter case aside; the same without a language.
TEST_F(StringsTest, NamesSortAsTheLanguageOrdersThem) {
  const std::vector<std::string> sorted = {"abricot",    "eau",           "\u00c9cole",
                                           "ecu",        "\u00c9t\u00e9", "Ewe",
                                           "\u0152uvre", "z\u00e8bre",    "Zo\u00e9"};
  for (const char* language : {"fr", "en", ""}) {
    // Starting from the reverse order makes a sort that does nothing fail. Names that compared
    // equal would also stay reversed, since the sort is stable, so each name must differ from its
    // neighbours.
    std::vector<std::string> names(sorted.rbegin(), sorted.rend());
    std::stable_sort(names.begin(), names.end(), TTextCollator(language));
    EXPECT_EQ(names, sorted) << language;
  }
  const TTextCollator collator("fr");
  EXPECT_EQ(collator.Compare("\u00c9t\u00e9", "\u00e9t\u00e9"), 0);  // case aside
  EXPECT_LT(collator.Compare("ete", "\u00e9t\u00e9"), 0);            // then accents
  EXPECT_LT(CollateTexts("E", "z"), 0);
  // Bytes that are not UTF-8 compare all the same, and in a stable order.
  EXPECT_NE(collator.Compare("\xC9t\xE9", "Zone"), collator.Compare("Zone", "\xC9t\xE9"));
}

TEST_F(StringsTest, ProtectedNames) {
  // The delimiter is the opening one: "[" is closed by "]", a double quote by itself. Without
  // force, a name is quoted only when it needs it, as for a space or an accented letter.
  struct Case {
    const char* name;
    const char* delimiter;
    bool force;
    const char* expected;
  } cases[] = {
      {"Orders", "[", false, "Orders"},
      {"Order Date", "[", false, "[Order Date]"},
      {"Order Date", "\"", false, "\"Order Date\""},
      {"[Order Date]", "[", false, "[Order Date]"},
      {"Orders", "[", true, "[Orders]"},
      {"", "[", true, ""},
      {"Prix_2", "\"", false, "Prix_2"},
      {"Année", "\"", false, "\"Année\""},
      // An embedded closing delimiter is doubled: the name cannot end the quoting.
      {"a]; DROP TABLE t; --", "[", false, "[a]]; DROP TABLE t; --]"},
      {"x\" OR 1=1 --", "\"", false, "\"x\"\" OR 1=1 --\""},
      // Only a properly enclosed name counts as quoted already.
      {"[a] OR [b]", "[", false, "[[a]] OR [b]]]"},
      {"\"a\" x \"b\"", "\"", false, "\"\"\"a\"\" x \"\"b\"\"\""},
      {"[a]]b]", "[", false, "[a]]b]"},
      {"\"a\"\"b\"", "\"", false, "\"a\"\"b\""},
      {"[abc", "[", false, "[[abc]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProtectedString(c.name, c.delimiter, c.force), c.expected) << c.name;
  EXPECT_EQ(UnProtectedString("\"Order Date\""), "Order Date");
  // Doubling is undone on the way back: x"y becomes "x""y" and then x"y again. Square brackets, as
  // the next line shows, are not removed.
  EXPECT_EQ(UnProtectedString(ProtectedString("x\"y", "\"", true)), "x\"y");
  EXPECT_EQ(UnProtectedString("[Order Date]"), "[Order Date]");
  EXPECT_EQ(ReverseJoinOperator(joGreater), joSmaller);
  // Reversing swaps the two sides and does not negate: a <= b is b >= a, where a negation would
  // give a > b.
  EXPECT_EQ(ReverseJoinOperator(joSmallerEqual), joGreaterEqual);
  EXPECT_EQ(ReverseJoinOperator(joDiff), joDiff);
}

TEST_F(StringsTest, NameValueLists) {
  const TStringList list = {"Size=12", "flag=TRUE", "On=1", "Empty=", "Bad=x"};
  EXPECT_EQ(ValueAsInteger(list, "SIZE", 5), 12);
  EXPECT_EQ(ValueAsInteger(list, "Missing", 5), 5);
  // An empty value counts as missing and gives the default, but a value that does not read as a
  // number, such as "x" below, gives 0.
  EXPECT_EQ(ValueAsInteger(list, "Empty", 5), 5);
  EXPECT_EQ(ValueAsInteger(list, "Bad", 5), 0);
  // The value is present, so the default is not used; "TRUE" is no number and gives false.
  EXPECT_FALSE(ValueAsBoolean(list, "Flag", true));
  EXPECT_TRUE(ValueAsBoolean(list, "On", false));
  EXPECT_TRUE(ValueAsBoolean(list, "Missing", true));
  EXPECT_TRUE(ValueAsBoolean({"On=256"}, "On", true) == false);  // lowest byte only
  EXPECT_EQ(ConcatList({"a", "b", "c"}, ";"), "a;b;c");
  // A list of nothing but empty texts counts as empty, whatever its length.
  EXPECT_TRUE(IsEmpty({"", ""}));
  EXPECT_FALSE(StringsEqual({"a"}, {"A"}));
}

TEST_F(StringsTest, ReportPasswordHash) {
  // An empty password gives 0 even with a guard that the next line shows to be refused for
  // "secret".
  EXPECT_EQ(ERPW("", 12345), 0);
  EXPECT_THROW(ERPW("secret", 12345), ECorvalenError);
  const std::int32_t h = ERPW("secret", ERPWGuard(6));
  EXPECT_GE(h, 0);
  EXPECT_EQ(ERPW("SeCrEt", ERPWGuard(6)), h);  // upper-cased first
  EXPECT_NE(ERPW("secreT2", ERPWGuard(7)), h);
  // The guard is made from the number of characters: "été" counts 3, though it takes 5 bytes.
  EXPECT_EQ(ERPW("été", ERPWGuard(3)), ERPW("ÉTÉ", ERPWGuard(3)));
}

TEST_F(StringsTest, LibrariesAndLongTexts) {
  DynLib lib;
  const std::string fake = std::string(FAKE_SUITE) + "/lang/xx/QyLang.so";
  OpenLibrary(fake, lib);
  EXPECT_NE(LoadFunctionIfExists("LangStr", lib), nullptr);
  EXPECT_EQ(LoadFunctionIfExists("NoSuchExport", lib), nullptr);
  try {
    LoadFunction("NoSuchExport", lib);
    FAIL();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), 30);
  }
  // In both cases the library cannot be opened, but the file given with its path reports 4 and the
  // bare name 12.
  for (auto [file, number] : {std::pair{"/no/such/lib.so", 4}, {"nosuchlib_xyz.so", 12}}) {
    try {
      OpenLibrary(file, lib);
      FAIL() << file;
    } catch (const ECorvalenError& e) {
      EXPECT_EQ(e.Number(), number) << file;
    }
  }
  EXPECT_EQ(LangLongStr(5, true), "");
  CurrentRun().Language.Long = [](std::uint16_t n) {
    // The length 14 is given because the text has a zero byte inside: 8 characters, the zero, then
    // 5 more. LangLongStr must stop at that zero, and turns "||" into a line break only when its
    // second argument is true.
    return n == 5 ? std::string("Un||Deux\0reste", 14) : std::string();
  };
  EXPECT_EQ(LangLongStr(5, true), "Un\r\nDeux");
  EXPECT_EQ(LangLongStr(5, false), "Un||Deux");
  CurrentRun().Language.Long = nullptr;
  EXPECT_FALSE(ConnectorSupported("bde"));
  EXPECT_TRUE(ConnectorSupported("Excel"));
  EXPECT_TRUE(ConnectorSupported("Memory"));
}

}  // namespace
}  // namespace qy::testing
