// Check characters, code-set choices and refusals of the encoders, including
// the texts that used to lose or corrupt data: an odd run of digits at the end
// of a Code 128 text, odd and misplaced "X" Telepen numbers, full-ASCII texts
// that outgrow their limit and MSI's two-digit modulo-11 check.
#include <gtest/gtest.h>

#include "support/barcode/src/encoders.h"
#include "support/barcode/src/symbologies.h"

namespace qybar {
namespace {

Encoding EncodeText(int symbology, const std::string& text, bool check = false, int options = 0,
                    bool showCheck = true, int wideRatio = 0) {
  EncodeRequest r;
  r.symbology = symbology;
  r.text = text;
  r.addCheck = check;
  r.showCheck = showCheck;
  r.options = options;
  r.wideRatio = wideRatio;
  r.table = FindTable(OwnModule(), FindSymbology(symbology)->table);
  return Encode(r);
}

struct RuleCase {
  int symbology;
  std::string text;
  bool check;
  int options;
  int error;
  std::string printed;  // checked when not empty
  std::size_t modules;  // checked when not 0
};

class EncoderRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(EncoderRules, PrintedTextPatternLengthAndError) {
  const RuleCase& c = GetParam();
  const Encoding e = EncodeText(c.symbology, c.text, c.check, c.options);
  EXPECT_EQ(e.error, c.error) << c.text;
  if (!c.printed.empty()) {
    EXPECT_EQ(e.printed, c.printed) << c.text;
  }
  if (c.modules) {
    EXPECT_EQ(e.pattern.size(), c.modules) << c.text;
  }
  if (c.error) {
    EXPECT_TRUE(e.pattern.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncoderRules,
    ::testing::Values(
        RuleCase{kEan13, "590123412345", true, 0, 0, "5901234123457", 115},
        RuleCase{kEan13, "5901234123457", true, 0, 1, "", 0},
        RuleCase{kEan13, "59012341234A", true, 0, 4, "", 0},
        RuleCase{kEan13, "59012341234:", true, 0, 4, "", 0},
        RuleCase{kEan13Add2, "590123412345712", false, 0, 0, "590123412345712", 144},
        RuleCase{kEan8Add5, "5512345752495", false, 0, 0, "", 143},
        RuleCase{kUpcEAdd2, "123456512", false, 0, 0, "", 100},
        RuleCase{kUpcE, "123456", true, 0, 0, "1234565", 71},
        RuleCase{kCode39, "CODE 39", true, 0, 0, "CODE 39R", 16 * 9 + 15},
        RuleCase{kCode39, "ABC", false, 16, 0, "*ABC*", 0},
        RuleCase{kCode39, "abc", false, 0, 4, "", 0},
        RuleCase{kCode39Ext, "abc", false, 0, 0, "abc", 16 + 6 * 16 + 15},
        RuleCase{kCode39Ext, std::string(24, 'a'), false, 0, 0, "", 16 * 49 + 15},
        RuleCase{kCode39Ext, std::string(25, 'a'), false, 0, 1, "", 0},  // 50 after expansion
        RuleCase{kCode93Ext, std::string(25, 'a'), false, 0, 1, "", 0},
        RuleCase{kCode93Ext, "a -", false, 0, 0, "", 9 + 4 * 9 + 11},
        RuleCase{kCode3of9, "A*B", false, 0, 0, "A*B", 16 + 3 * 16 + 15},
        RuleCase{kCode128, "\xD0", false, 0, 4, "", 0},
        RuleCase{kCode128, "ab\tc", false, 0, 5, "", 0},  // a control character is no set-B one
        RuleCase{kCode128, "ab\tc", false, 32, 0, "", 0},
        RuleCase{kCode128, std::string(47, 'a') + std::string(47, '\x01'), false, 32, 1, "", 0},
        RuleCase{kItf, "1234567890123", true, 0, 0, "12345678901231", 301},
        RuleCase{kItf, "1234567890123", true, 32, 0, "", 315},
        RuleCase{kItf, "123456 890123", true, 0, 4, "", 0},
        RuleCase{kItf6, "123456", false, 0, 0, "123456", 29 + 8 + 3 * 32 + 9 + 29},
        RuleCase{kInterleaved25, "123", false, 0, 0, "123", 8 + 2 * 32 + 9},
        RuleCase{kInterleaved25, "123", true, 0, 0, "1236", 8 + 2 * 32 + 9},
        RuleCase{kMatrix25, "12", true, 0, 0, "123", 12 + 3 * 12 + 10},
        RuleCase{kCode25, "12a", false, 0, 4, "12a", 0},
        RuleCase{kCodeB, "0", false, 0, 0, "0", 10 + 10 + 9},
        RuleCase{kCodabar, "^BD1234", false, 0, 0, "1234", 0},
        RuleCase{kCodabar, "1234", true, 0, 0, "12344", 0},
        RuleCase{kCodabar, "12.34", false, 0, 4, "", 0},
        RuleCase{kCode11, "123-45", true, 0, 0, "123-455", 8 + 7 * 8 + 7},
        RuleCase{kCode11, "12345678901", true, 0, 0, "", 8 + 13 * 8 + 7},
        RuleCase{kMsi, "1234", true, 0, 0, "12344", 0},
        RuleCase{kMsi, "1234", true, 16, 0, "123448", 0},
        RuleCase{kMsi, "5", true, 32, 0, "513", 0},  // r = 10: check 1, then 3
        RuleCase{kMsi, "0", true, 32, 0, "000", 0},  // r = 0: check 0
        RuleCase{kMsi, "6", true, 32, 4, "", 0},     // r = 1: the check would be "10"
        RuleCase{kTelepen, "", true, 0, 1, "", 0}, RuleCase{kTelepen, "X1", true, 0, 4, "", 0},
        RuleCase{kTelepenA, "AB", true, 0, 0, "AB{", 0},
        RuleCase{kPostnetA, "12-345", false, 0, 0, "", 32},
        RuleCase{kPostnetA, "1234", false, 0, 1, "", 0},
        RuleCase{kRm4scc, "SN34RD1A", true, 0, 0, "", 38},
        RuleCase{kFourState, "AB", false, 0, 1, "", 0},
        RuleCase{kFourState, "A B C", false, 0, 0, "", 12},
        RuleCase{kFourState, "AB\x01", false, 0, 4, "", 0}));

TEST(Code128, OddDigitRunsKeepEveryDigit) {
  // Set C opens one digit late inside a text and hands the last digit back to
  // set B at its start: the symbol holds the text's digits, no added "0".
  EXPECT_EQ(Code128Preprocess(kCode128, "AB12345", 0),
            "\xCE"
            "AB1\xC9"
            "2345");
  EXPECT_EQ(Code128Preprocess(kCode128, "12345", 0),
            "\xCF"
            "1234\xCA"
            "5");
  EXPECT_EQ(Code128Preprocess(kCode128, "12345678", 0),
            "\xCF"
            "12345678");
  EXPECT_EQ(Code128Preprocess(kCode128, "123", 0),
            "\xCE"
            "123");
  EXPECT_EQ(Code128Preprocess(kCode128, "AB12345", 32),
            "\xCD"
            "AB\xC9"
            "1234\xCB"
            "5");
  EXPECT_EQ(Code128Preprocess(kEan128, "(01) 123", 16),
            "\xCF"
            "0112\xCA"
            "3");
}

TEST(Code128, ShiftReadsOneCharacterInTheOtherSet) {
  // "a", a control character, "b": SHIFT, not a switch, in set B.
  EXPECT_EQ(Code128Preprocess(kCode128,
                              "a\x01"
                              "b",
                              32),
            "\xCE"
            "a\xC8\x01"
            "b");
  EXPECT_EQ(EncodeText(kCode128,
                       "a\x01"
                       "b",
                       false, 32)
                .error,
            0);
}

TEST(Telepen, NumericPairsAndChecks) {
  auto values = [](const std::string& text) {
    // The symbol characters between the start and the check character.
    const Encoding e = EncodeText(kTelepen, text, true);
    const PatternTable& t = *FindTable(OwnModule(), "TELEPEN");
    std::vector<int> out;
    for (std::size_t at = 16; at + 16 + 15 < e.pattern.size(); at += 16)
      for (int v = 0; v < 128; ++v)
        if (e.pattern.compare(at, 16, t.Pattern(v)) == 0) {
          out.push_back(v);
          break;
        }
    return out;
  };
  EXPECT_EQ(values("1234"), (std::vector<int>{39, 61}));
  EXPECT_EQ(values("1X"), (std::vector<int>{18}));
  // An odd count gets a leading zero: 0123, not 1230.
  EXPECT_EQ(values("123"), (std::vector<int>{28, 50}));
  EXPECT_EQ(values("12X"), (std::vector<int>{28, 19}));
  EXPECT_EQ(EncodeText(kTelepen, "123", true, 0, false).printed, "123");
}

TEST(Code39, WideRatioRewritesEveryWideElement) {
  const std::string normal = EncodeText(kCode39, "A").pattern;
  EXPECT_EQ(EncodeText(kCode39, "A", false, 0, false, 3).pattern, normal);
  // 2: a character is 12 modules and its gap.
  EXPECT_EQ(EncodeText(kCode39, "A", false, 0, false, 2).pattern.size(), 3 * 13 - 1u);
  EXPECT_EQ(EncodeText(kCode39, "A", false, 0, false, 5).pattern.size(), 3 * 22 - 1u);
}

TEST(Code93, ChecksRestartTheirWeights) {
  // 21 characters: the leftmost one weighs 1 again for C.
  const Encoding e = EncodeText(kCode93, std::string(20, '0') + "1", true);
  EXPECT_EQ(e.error, 0);
  const Encoding t = EncodeText(kCode93, "TEST93", true);
  EXPECT_EQ(t.printed.size(), 8u);
}

TEST(FourState, CheckCharacterFromRowAndColumnSums) {
  EXPECT_EQ(FourStateCheck("SN34RD1A"), 'K');
  EXPECT_EQ(FourStateCheck("sn34rd1a"), 'K');
}

}  // namespace
}  // namespace qybar
