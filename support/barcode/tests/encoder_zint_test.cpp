// Every symbology Debian's zint also encodes gives zint's module pattern for a
// table of texts. zint draws some symbologies with other narrow/wide ratios:
// those are compared run by run, each run read as narrow or wide.
#include <gtest/gtest.h>

#include <sstream>

#include "support/barcode/src/encoders.h"
#include "support/barcode/src/symbologies.h"
#include "support/barcode/tests/outside_tools.h"

namespace qybar {
namespace {

using testing::NarrowWide;
using testing::StripZeros;
using testing::ZintRows;

// How closely a pattern must match zint's. kExact wants the same modules, kRuns only the same
// order of narrow and wide bars and spaces. The last two are for postal symbols, whose pattern
// holds one character per bar height instead of modules.
enum class Compare { kExact, kRuns, kPostnet, kFourState };

// One text encoded by both sides. The check and options fields steer our encoder only, so the zint
// arguments must ask for the same check digits, as options 16 and "--vers=2" do for MSI.
struct ZintCase {
  int symbology;
  std::string text;
  bool check;
  int options;
  std::vector<std::string> zint;  // zint arguments besides --dump and the data
  // Empty when zint takes the same text as our encoder. It is filled where the spelling differs:
  // our "59012341234512" runs the add-on straight on, while zint wants "590123412345+12".
  std::string zintData;
  Compare compare;
};

// Our reading of zint's rows of a height-modulated symbol.
std::string PostalFromRows(const std::vector<std::string>& rows, Compare compare) {
  // Walks the columns from left to right and writes one character for each column that holds a
  // bar, so bars must be one module wide. The caller has to pass at least one row, and at least
  // three for kFourState.
  std::string out;
  const std::string& bottom = rows.back();
  for (std::size_t x = 0; x < bottom.size(); ++x) {
    bool any = false;
    for (const auto& row : rows) any |= x < row.size() && row[x] == '1';
    // A column empty in every row is the gap between two bars and adds nothing.
    if (!any) continue;
    const bool top = rows[0][x] == '1';
    if (compare == Compare::kPostnet) {
      // PostNet bars all stand on the bottom line, so the top row alone tells a tall bar, 1, from
      // a short one, 0.
      out += top ? '1' : '0';
    } else {
      const bool low = x < rows[2].size() && rows[2][x] == '1';
      // Reaching the top counts 2 and reaching the bottom counts 1: a full bar is 3, one that only
      // rises is 2, one that only descends is 1, and the short middle bar is 0.
      out += static_cast<char>('0' + (top ? 2 : 0) + (low ? 1 : 0));
    }
  }
  return out;
}

// Builds the request the way the table row describes it; showCheck and wideRatio keep their
// defaults. The symbology must be a valid enum value, because the result of FindSymbology is used
// without a null test.
Encoding EncodeCase(const ZintCase& c) {
  EncodeRequest r;
  r.symbology = c.symbology;
  // ISBN texts are converted first, so Encode receives the result of IsbnAsEan and not the
  // hyphenated text. zint gets the plain ISBN digits through zintData.
  r.text = c.symbology == kIsbn ? IsbnAsEan(c.text) : c.text;
  r.addCheck = c.check;
  r.options = c.options;
  r.table = FindTable(OwnModule(), FindSymbology(c.symbology)->table);
  return Encode(r);
}

class ZintComparison : public ::testing::TestWithParam<ZintCase> {};

// Encodes the case, runs zint on the same data and compares the two in the way the case asks for.
// Each case starts a zint process, so the tool must be on the PATH.
TEST_P(ZintComparison, SamePatternAsZint) {
  const ZintCase& c = GetParam();
  const Encoding e = EncodeCase(c);
  // A refused text has no pattern worth comparing, so the test stops here, before zint is started.
  ASSERT_EQ(e.error, 0) << c.text;
  const auto rows = ZintRows(c.zint, c.zintData.empty() ? c.text : c.zintData);
  // When zint cannot run or prints nothing there are no rows, and the code below reads the first
  // or last one.
  ASSERT_FALSE(rows.empty());
  switch (c.compare) {
    case Compare::kExact:
      ASSERT_EQ(rows.size(), 1u);
      // Both sides lose their outer zeros because they pad differently: our pattern may carry
      // quiet zones, such as the 30 modules on each side of an ITF, and zint fills its last hex
      // digit with zeros.
      EXPECT_EQ(StripZeros(e.pattern), StripZeros(rows[0])) << c.text;
      break;
    case Compare::kRuns:
      ASSERT_EQ(rows.size(), 1u);
      // Takes the ratio out of the comparison: 110011111 with runs 2, 2, 5 and 10111 with runs 1,
      // 1, 3 both become "bnsnbw".
      EXPECT_EQ(NarrowWide(StripZeros(e.pattern)), NarrowWide(StripZeros(rows[0]))) << c.text;
      break;
    // Postal patterns are compared unstripped, since a 0 there is a short bar and not an empty
    // module; stripping would drop bars at the ends.
    default: EXPECT_EQ(e.pattern, PostalFromRows(rows, c.compare)) << c.text;
  }
}

// The add-on follows its main symbol after 9 empty modules.
const std::vector<std::string> kZintEan = {"-b", "13", "--addongap=9"},
                               kZintUpcA = {"-b", "34", "--addongap=9"},
                               kZintUpcE = {"-b", "37", "--addongap=9"};

// With check set, the text leaves out the check digit and our encoder adds it; "4006381333931"
// already contains its own, so check is off. Interleaved 2 of 5 runs "123" both ways: without a
// check digit it is padded to "0123", with one the sum 1x3 + 2x1 + 3x3 = 14 gives 6 and the symbol
// holds "1236". Codabar's "^AB1234" names the start and stop letters in front, while zint wants
// them around the digits, as "A1234B".
INSTANTIATE_TEST_SUITE_P(
    Symbologies, ZintComparison,
    ::testing::Values(
        ZintCase{kEan13, "590123412345", true, 0, kZintEan, "", Compare::kExact},
        ZintCase{kEan13, "4006381333931", false, 0, kZintEan, "", Compare::kExact},
        ZintCase{kEan8, "5512345", true, 0, kZintEan, "", Compare::kExact},
        ZintCase{kEan13Add2, "59012341234512", true, 0, kZintEan, "590123412345+12",
                 Compare::kExact},
        ZintCase{kEan13Add5, "59012341234552495", true, 0, kZintEan, "590123412345+52495",
                 Compare::kExact},
        ZintCase{kUpcA, "01234567890", true, 0, kZintUpcA, "", Compare::kExact},
        ZintCase{kUpcE, "123456", true, 0, kZintUpcE, "", Compare::kExact},
        ZintCase{kUpcE, "654321", true, 0, kZintUpcE, "", Compare::kExact},
        ZintCase{kUpcAAdd2, "0123456789099", true, 0, kZintUpcA, "01234567890+99", Compare::kExact},
        ZintCase{kUpcAAdd5, "0123456789012345", true, 0, kZintUpcA, "01234567890+12345",
                 Compare::kExact},
        ZintCase{kEan8Add2, "551234507", true, 0, kZintEan, "5512345+07", Compare::kExact},
        ZintCase{kEan8Add5, "551234586104", true, 0, kZintEan, "5512345+86104", Compare::kExact},
        ZintCase{kUpcEAdd2, "12345633", true, 0, kZintUpcE, "123456+33", Compare::kExact},
        ZintCase{kUpcEAdd5, "12345690000", true, 0, kZintUpcE, "123456+90000", Compare::kExact},
        ZintCase{kIsbn, "2-7654-0000-8", false, 0, {"-b", "69"}, "2765400008", Compare::kExact},
        ZintCase{kItf, "1234567890123", true, 0, {"-b", "89"}, "", Compare::kRuns},
        ZintCase{kInterleaved25, "123", false, 0, {"-b", "3"}, "", Compare::kRuns},
        ZintCase{kInterleaved25, "12345678", false, 0, {"-b", "3"}, "", Compare::kRuns},
        ZintCase{kInterleaved25, "123", true, 0, {"-b", "3", "--vers=1"}, "", Compare::kRuns},
        ZintCase{kCode25, "1234567890", false, 0, {"-b", "7"}, "", Compare::kRuns},
        ZintCase{kCode39, "CODE 39", false, 0, {"-b", "8"}, "", Compare::kRuns},
        ZintCase{kCode39, "CODE 39", true, 0, {"-b", "8", "--vers=1"}, "", Compare::kRuns},
        ZintCase{kCode39, "-.$/+%", false, 0, {"-b", "8"}, "", Compare::kRuns},
        ZintCase{kCode39Ext, "Lumidesk a-b.c $%", false, 0, {"-b", "9"}, "", Compare::kRuns},
        ZintCase{kCode39Ext, "{|}~@`[\\]^_;<=", false, 0, {"-b", "9"}, "", Compare::kRuns},
        ZintCase{kCode39Ext, ">?!\"#&'()*,:", false, 0, {"-b", "9"}, "", Compare::kRuns},
        ZintCase{kCode39Ext, "\x01\x1a\x1b\x1f\x7f", false, 0, {"-b", "9"}, "", Compare::kRuns},
        ZintCase{kCode93, "TEST93", true, 0, {"-b", "25"}, "", Compare::kExact},
        ZintCase{kCode93,
                 "ABCDEFGHIJKLMNOPQRSTUVWXYZ-. 0123456789",
                 true,
                 0,
                 {"-b", "25"},
                 "",
                 Compare::kExact},
        ZintCase{kCode93Ext, "Code 93 $x/+%!", true, 0, {"-b", "25"}, "", Compare::kExact},
        ZintCase{kCode93Ext, "\x01\x1b{|}~@`\x7f", true, 0, {"-b", "25"}, "", Compare::kExact},
        ZintCase{kCode128, "AB12345", false, 0, {"-b", "20"}, "", Compare::kExact},
        ZintCase{kCode128, "12345", false, 0, {"-b", "20"}, "", Compare::kExact},
        ZintCase{kCode128, "12345678", false, 0, {"-b", "20"}, "", Compare::kExact},
        ZintCase{kCode128, "123", false, 0, {"-b", "20"}, "", Compare::kExact},
        ZintCase{kCode128, "Lumidesk 2026", false, 0, {"-b", "20"}, "", Compare::kExact},
        ZintCase{kCode128, "x123456y", false, 0, {"-b", "20"}, "", Compare::kExact},
        ZintCase{kEan128,
                 "(01)12345678901231",
                 false,
                 0,
                 {"-b", "16", "--gs1parens"},
                 "",
                 Compare::kExact},
        ZintCase{kCodabar, "^AB1234", false, 0, {"-b", "18"}, "A1234B", Compare::kRuns},
        ZintCase{kCodabar, "^CD-$:/+0", false, 0, {"-b", "18"}, "C-$:/+0D", Compare::kRuns},
        ZintCase{kCode11, "123-45", true, 0, {"-b", "1", "--vers=1"}, "", Compare::kRuns},
        ZintCase{kCode11, "0123456789-", true, 0, {"-b", "1"}, "", Compare::kRuns},
        ZintCase{kCode11, "9-0", false, 0, {"-b", "1", "--vers=2"}, "", Compare::kRuns},
        ZintCase{kMsi, "1234", true, 0, {"-b", "47", "--vers=1"}, "", Compare::kExact},
        ZintCase{kMsi, "1234567", true, 16, {"-b", "47", "--vers=2"}, "", Compare::kExact},
        ZintCase{kMsi, "1234", true, 32, {"-b", "47", "--vers=4"}, "", Compare::kExact},
        ZintCase{kMsi, "0", false, 0, {"-b", "47"}, "", Compare::kExact},
        ZintCase{kTelepen, "1234", true, 0, {"-b", "87"}, "", Compare::kExact},
        ZintCase{kTelepen, "123", true, 0, {"-b", "87"}, "", Compare::kExact},
        ZintCase{kTelepen, "12X", true, 0, {"-b", "87"}, "", Compare::kExact},
        ZintCase{kTelepenA, "AB", true, 0, {"-b", "32"}, "", Compare::kExact},
        ZintCase{kTelepenA, "Lumidesk: 2026!", true, 0, {"-b", "32"}, "", Compare::kExact},
        ZintCase{kPostnetA, "12345", false, 0, {"-b", "40"}, "", Compare::kPostnet},
        ZintCase{kPostnetC, "123456789", false, 0, {"-b", "40"}, "", Compare::kPostnet},
        ZintCase{kPostnetCp, "12345678901", false, 0, {"-b", "40"}, "", Compare::kPostnet},
        ZintCase{kFimA, "", false, 0, {"-b", "49"}, "A", Compare::kExact},
        ZintCase{kFimB, "", false, 0, {"-b", "49"}, "B", Compare::kExact},
        ZintCase{kFimC, "", false, 0, {"-b", "49"}, "C", Compare::kExact},
        ZintCase{kRm4scc, "SN34RD1A", true, 0, {"-b", "70"}, "", Compare::kFourState},
        ZintCase{kRm4scc,
                 "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                 true,
                 0,
                 {"-b", "70"},
                 "",
                 Compare::kFourState},
        ZintCase{kFourState, "1234AB56", false, 0, {"-b", "90"}, "", Compare::kFourState}));

// Every Telepen character against zint's full-ASCII Telepen.
TEST(TelepenTable, EveryCharacterAsZint) {
  // Starts at 1 because a zero character would end the command-line argument early and zint would
  // see an empty text.
  for (int c = 1; c < 128; ++c) {
    const std::string text(1, static_cast<char>(c));
    EncodeRequest r;
    r.symbology = kTelepenA;
    r.text = text;
    r.addCheck = true;
    // The same table name as in the kTelepenA row of the symbology list, so this matches what a
    // lookup by symbology would give.
    r.table = FindTable(OwnModule(), "TELEPEN");
    // With --esc zint reads a backslash as the start of an escape sequence, so the backslash
    // itself has to be sent doubled. Our encoder still gets the single character.
    const auto rows = ZintRows({"-b", "32", "--esc"}, c == '\\' ? "\\\\" : text);
    ASSERT_EQ(rows.size(), 1u);
    // c is an int, so a failure prints the character's code, which stays readable for control
    // characters.
    EXPECT_EQ(StripZeros(Encode(r).pattern), StripZeros(rows[0])) << c;
  }
}

}  // namespace
}  // namespace qybar
