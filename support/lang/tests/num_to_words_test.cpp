#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "platform/utf8.h"
#include "support/lang/tests/lang_test_support.h"

namespace qy::testing {
namespace {

using AmountInWordsTest = FrenchLibraryTest;

// Whole numbers in words agree with Debian's num2words (French), which writes
// the correct plural forms: "deux cents millions", "quatre-vingt mille".
TEST_F(AmountInWordsTest, WholeNumbersAgreeWithNum2words) {
  const long long values[] = {
      0,          21,          71,           80,          81,       91,        99,
      100,        101,         180,          200,         201,      1000,      1001,
      2000,       21000,       80000,        81000,       101000,   180000,    200000,
      200080,     1000000,     1080000,      2000000,     80000000, 200000000, 1000000000,
      2000000000, 80000000000, 200000000000, 999999999999};
  std::string input;
  for (long long v : values) input += std::to_string(v) + "\n";
  const std::string expected = RunPython(
      "import sys\n"
      "from num2words import num2words\n"
      "for line in sys.stdin:\n"
      "    print(num2words(int(line), lang='fr'))\n",
      input);
  std::istringstream lines(expected);
  for (long long v : values) {
    std::string want;
    ASSERT_TRUE(std::getline(lines, want)) << v;
    EXPECT_EQ(LangAmountInWords("", "", 0, v), want) << v;
  }
}

TEST_F(AmountInWordsTest, CurrencyCentsSignAndRounding) {
  struct Case {
    const char* currency;
    const char* cents;
    int decimals;
    long double value;
    const char* words;
  } cases[] = {
      {"", "", 0, 72, "soixante-douze"},
      {"", "", 0, -5, "moins cinq"},
      {"euro", "centime", 2, 12.5L, "douze euros cinquante centimes"},
      {"euro", "centime", 2, 1.99L, "un euro quatre-vingt-dix-neuf centimes"},
      {"euro", "centime", 2, 1.80L, "un euro quatre-vingts centimes"},
      {"euro", "centime", 2, 1.01L, "un euro un centime"},
      {"euro", "centime", 2, 200.5L, "deux cents euros cinquante centimes"},
      {"euro", "centime", 2, 0, "zéro euro"},
      {"", "", 2, 12.5L, "douze virgule cinquante"},
      {"F", "", 0, 2, "deux F"},
      {"€", "", 0, 2, "deux €"},
      {"euro", "", 2, 3.25L, "trois euros vingt-cinq"},
      // Halves go away from zero on the decimal digits as written.
      {"euro", "centime", 2, 2.675L, "deux euros soixante-huit centimes"},
      {"", "", 0, 2.5L, "trois"},
      {"", "", 0, -2.5L, "moins trois"},
      {"", "", 1, 0.04L, "zéro"},
      {"", "", 2, -0.001L, "zéro"},
      // A whole part of zero is still written before the cents.
      {"euro", "centime", 2, 0.5L, "zéro euro cinquante centimes"},
      {"", "", 1, -0.5L, "moins zéro virgule cinq"},
      // Beyond 999 999 999 999.99, also once rounded: the empty text.
      {"", "", 0, 1000000000000.0L, ""},
      {"", "", 1, 999999999999.99L, ""},
      {"", "", 2, 999999999999.99L,
       "neuf cent quatre-vingt-dix-neuf milliards neuf cent quatre-vingt-dix-neuf millions neuf "
       "cent quatre-vingt-dix-neuf mille neuf cent quatre-vingt-dix-neuf virgule "
       "quatre-vingt-dix-neuf"},
      {"", "", 0, std::numeric_limits<long double>::infinity(), ""},
      // More than nine decimals: cents counted in that unit, up to twelve places.
      {"euro", "centime", 10, 12.5L, "douze euros cinq milliards centimes"},
      {"euro", "centime", 255, 12.5L, "douze euros cinq cents milliards centimes"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LangAmountInWords(c.currency, c.cents, c.decimals, c.value), c.words)
        << c.value << " " << c.decimals;
}

// Read aloud, the decimals after "virgule" keep their leading zeros; a
// round million or milliard takes "de" before the currency, elided before a
// vowel or an h ("un million d'euros").
TEST_F(AmountInWordsTest, LeadingZerosOfDecimalsAndDeBeforeTheCurrency) {
  struct Case {
    const char* currency;
    const char* cents;
    int decimals;
    long double value;
    const char* words;
  } cases[] = {
      {"", "", 2, 1.01L, "un virgule zéro un"},
      {"", "", 2, 0.07L, "zéro virgule zéro sept"},
      {"", "", 3, 2.005L, "deux virgule zéro zéro cinq"},
      {"", "", 3, -0.05L, "moins zéro virgule zéro cinquante"},
      {"", "", 2, 1.1L, "un virgule dix"},
      // Cents counted in a currency are a number of their own.
      {"euro", "centime", 2, 1.01L, "un euro un centime"},
      {"euro", "centime", 2, 1000000, "un million d'euros"},
      {"euro", "centime", 2, 2000000000, "deux milliards d'euros"},
      {"euro", "centime", 2, 1001000000.5L, "un milliard un million d'euros cinquante centimes"},
      {"dollar", "cent", 0, 3000000, "trois millions de dollars"},
      {"écu", "", 0, 1000000, "un million d'écus"},
      {"heure", "", 0, 1000000, "un million d'heures"},
      {"euro", "centime", 0, 2500000, "deux millions cinq cent mille euros"},
      {"euro", "centime", 0, 1000, "mille euros"},
      {"", "", 0, 1000000, "un million"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LangAmountInWords(c.currency, c.cents, c.decimals, c.value), c.words)
        << c.value << " " << c.decimals;
}

TEST_F(AmountInWordsTest, NoFailureLeavesTheExport) {
  auto amount = Raw<QyAmountInWordsFn>("AmountInWords");
  char result[QYLANG_SHORT_TEXT_BYTES];

  // Every number of decimals answers, and the value's words stay the same.
  for (int decimals = 0; decimals <= 255; ++decimals) {
    std::strcpy(result, "x");
    ASSERT_EQ(amount("euro", "centime", decimals, 1234.5678L, result, sizeof result), 0);
    ASSERT_EQ(std::string(result).rfind("mille deux cent trente-", 0), 0u) << decimals;
  }
  // Not a number: failure, empty result.
  std::strcpy(result, "x");
  EXPECT_EQ(amount("", "", 2, std::nanl(""), result, sizeof result), -1);
  EXPECT_STREQ(result, "");
  // A buffer too small for the words: failure, empty result.
  char small[8] = "x";
  EXPECT_EQ(amount("", "", 0, 1234, small, sizeof small), -1);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(amount("", "", 0, 1, nullptr, 10), -1);
  EXPECT_EQ(amount(nullptr, nullptr, 0, 1, result, sizeof result), 0);
  EXPECT_STREQ(result, "un");

  // The words are cut to 255 characters, never inside a character.
  std::string currency;
  for (int i = 0; i < 250; ++i) currency += "é";
  const std::string words = LangAmountInWords(currency, "", 0, 999999);
  EXPECT_EQ(utf8::Length(words), 255u);
  EXPECT_TRUE(utf8::IsValid(words));
}

}  // namespace
}  // namespace qy::testing
