// The integer conversions between extended floats and decimal digits
// against the C library's (printf "%.*Le" and strtold), which the number
// formats used before and still use outside the exact range.
#include "lib/float_digits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "lib/formats.h"

namespace qy {
namespace {

// The digits and exponent printf writes for |x| with `significant` digits.
std::string LibraryDigits(long double x, int significant) {
  char buf[96];
  // The precision counts only the digits after the point, so one less gives `significant` digits
  // in all: 12.34 with 4 digits is written "1.234e+01".
  std::snprintf(buf, sizeof buf, "%.*Le", significant - 1, std::fabs(x));
  const std::string s = buf;
  // x must be finite: "inf" and "nan" hold no 'e', and the loop below relies on finding one. The
  // tests drop declined values before they come here.
  const std::size_t e = s.find('e');
  std::string digits;
  for (std::size_t i = 0; i < e; ++i)
    if (s[i] != '.') digits += s[i];
  // atoi drops the exponent's plus sign and leading zero, so 12.34 with 4 digits ends as "1234e1",
  // the shape OurDigits builds.
  return digits + "e" + std::to_string(std::atoi(s.c_str() + e + 1));
}

// Puts the answer of ScientificDigits in the same shape as LibraryDigits, so the two compare as
// plain strings. A refusal becomes "declined", which no digits can equal. The text is cut by
// length and needs no terminator in the buffer; the tests ask for 21 digits at most, well within
// the 32 bytes.
std::string OurDigits(long double x, int significant) {
  char buf[32];
  int exp10 = 0;
  if (!ScientificDigits(x, significant, buf, exp10)) return "declined";
  return std::string(buf, std::size_t(significant)) + "e" + std::to_string(exp10);
}

// Values where rounding, carries and binade edges go wrong first.
std::vector<long double> AwkwardValues() {
  // A literal with L and the same one without are different values: 0.37 is rounded to a double
  // first, so its later digits differ from those of 0.37L. The runs of nines force a carry through
  // all digits: 9.999999999999999999 at 15 digits becomes 1 and fourteen zeros, with the exponent
  // raised from 0 to 1.
  std::vector<long double> v = {
      1, -1, 0.1L, 0.1L + 0.2L, 0.1 + 0.2, 1e-5L, 1e15L, 1e15L - 1, 1e-13L, 1e40L,
      123456789012345678.0L, 0.5L, 2.5L, 0.125L, 9.5L, 99999999999999.95L, 999999999999999.5L,
      9.999999999999999999L, 0.37L, 0.37, 12.34L, 12.34, 1.0L / 3, 2.0L / 3, 4503599627370496.5L,
      18446744073709551615.0L, 18446744073709551616.0L, 1e19L, 1e21L, 1e-4L, 0.00015L, 5e-5L,
      123.456e-10L, 7.0L / 9 * 1e30L,
      // whole numbers up to and beyond the digits asked for
      7, 100, 5000, 12345, 123456789012345.0L, 1234567890123456.0L, 999999999999999999.0L,
      1000000000000000000.0L, 12345678901234567890.0L};
  // Exact halves at several digit counts: 0.5, 1.5, ..., 1.25, 12.5, ...
  for (int k = 0; k < 20; ++k) v.push_back(std::ldexp(2.0L * k + 1, -1) * std::pow(10.0L, k % 7));
  // Powers of two and of ten and their neighbours.
  for (int e = -40; e <= 130; e += 3) {
    // Below a power of two the gap to the next float is half the gap above it, so the two
    // neighbours test different spacings.
    const long double p = std::ldexp(1.0L, e);
    v.insert(v.end(), {p, std::nextafter(p, 0.0L), std::nextafter(p, 2 * p)});
  }
  for (int e = -13; e <= 40; ++e) {
    // Up to 10^27 the power fits a 64-bit mantissa exactly, since 5^27 is below 2^64. Above that,
    // and for negative e, p is itself a rounded value.
    const long double p = std::pow(10.0L, e);
    v.insert(v.end(), {p, std::nextafter(p, 0.0L), std::nextafter(p, 2 * p)});
  }
  return v;
}

TEST(ScientificDigitsTest, WritesWhatPrintfWrites) {
  std::mt19937_64 random(29);
  std::vector<long double> values = AwkwardValues();
  // Random mantissas over the whole exact range, and decimal amounts as
  // files hold them.
  std::uniform_int_distribution<int> exponent(-45, 135);
  for (int i = 0; i < 20000; ++i) {
    // Setting the top bit makes the mantissa a full 64 bits, between 2^63 and 2^64, so with the 64
    // taken off, an exponent e gives a value from 2^(e-1) up to 2^e.
    values.push_back(
        std::ldexp(static_cast<long double>(random() | (1ULL << 63)), exponent(random) - 64));
    // The digits are read as a fraction and then scaled: 1234 becomes 0.1234, and times 10^3 it is
    // 123.4 with the rounding error of a computed amount.
    values.push_back(
        std::strtold(std::to_string(random() % 100000000).insert(0, "0.").c_str(), nullptr) *
        std::pow(10.0L, int(random() % 12)));
  }
  for (const long double x : values)
    for (int significant : {1, 2, 6, 15, 17, 18, 19, 20, 21}) {
      const std::string ours = OurDigits(x, significant);
      // Declining is allowed here, since the caller then falls back on the library; only an answer
      // that is given must be right. The loop after this one keeps the test from passing by
      // declining everything.
      if (ours == "declined") continue;
      ASSERT_EQ(ours, LibraryDigits(x, significant))
          << "x=" << LibraryDigits(x, 21) << " digits " << significant;
      // The sign is not part of the answer: -x must give the same digits and exponent as x.
      ASSERT_EQ(OurDigits(-x, significant), ours);
    }
  // What reports print is converted here, not left to the library.
  for (long double x : {2e-7L, 0.37L, 12.34L, 1234567.89L, 1e15L, 1e26L})
    for (int significant : {15, 18, 21})
      EXPECT_NE(OurDigits(x, significant), "declined") << double(x);
  // Zero has no first significant digit, infinity and NaN have no digits at all, and 1e-30 and
  // 1e60 lie outside the range converted here. They must be refused, not answered wrongly.
  for (long double x :
       {0.0L, 1e-30L, 1e60L, HUGE_VALL, std::numeric_limits<long double>::quiet_NaN()})
    EXPECT_EQ(OurDigits(x, 15), "declined") << double(x);
}

TEST(DecimalToFloatTest, ReadsWhatStrtoldReads) {
  std::mt19937_64 random(7);
  std::vector<std::pair<std::uint64_t, int>> cases = {{0, 0},
                                                      {1, 0},
                                                      {37, -2},
                                                      {1234, -2},
                                                      {1, -27},
                                                      {1, 27},
                                                      {9999999999999999999ULL, 0},
                                                      {9999999999999999999ULL, -27},
                                                      {9999999999999999999ULL, 27},
                                                      {5, -1},
                                                      {3, -1},
                                                      {1, -5},
                                                      {123456789, -18}};
  // The remainder is taken before the shift, so mantissas stay below 10^19, and shifting by 0 to
  // 63 bits spreads them over all lengths. The exponents run from -27 to 27, the whole range
  // DecimalToFloat accepts.
  for (int i = 0; i < 20000; ++i)
    cases.push_back(
        {random() % 10000000000000000000ULL >> (random() % 64), int(random() % 55) - 27});
  // Both sides get the same number: mantissa 37 with exponent -2 is the text "37e-2", which
  // strtold rounds to the nearest float, 0.37.
  for (const auto& [mantissa, exp10] : cases) {
    const std::string text = std::to_string(mantissa) + "e" + std::to_string(exp10);
    const std::optional<long double> ours = DecimalToFloat(mantissa, exp10);
    ASSERT_TRUE(ours.has_value()) << text;
    const long double theirs = std::strtold(text.c_str(), nullptr);
    // An extended float holds 80 bits; the rest of the object is padding with no set content, so
    // only ten bytes are compared. Comparing bits also tells 0 from -0, which == would not.
    ASSERT_EQ(std::memcmp(&*ours, &theirs, 10), 0) << text;
  }
  // The first values beyond each limit: 10^19 as the mantissa, and 28 and -28 as exponents.
  EXPECT_FALSE(DecimalToFloat(10000000000000000000ULL, 0));
  EXPECT_FALSE(DecimalToFloat(1, 28));
  EXPECT_FALSE(DecimalToFloat(1, -28));
}

// FloatToStrGeneral as it was, through the library's printing.
std::string LibraryGeneral(long double x, int digits) {
  // Zero must leave early, and without a sign: its digits are all zeros, and stripping them below
  // would leave d empty.
  if (x == 0) return "0";
  const std::string all = LibraryDigits(x, digits);
  std::string d = all.substr(0, all.find('e'));
  // Adding 1 turns the scientific exponent into the number of digits before the point: 12.34 has
  // exponent 1, so exp is 2 and "1234" is split after "12".
  const int exp = std::atoi(all.c_str() + all.find('e') + 1) + 1;
  while (!d.empty() && d.back() == '0') d.pop_back();
  std::string out = std::signbit(x) ? "-" : "";
  // Exponent form starts where the whole part needs more digits than were asked for, or where more
  // than four zeros would follow the point. With 15 digits, 1e15 has exp 16 and becomes "1E15";
  // 1e-5 has exp -4 and stays "0,00001", while 1e-6 has exp -5 and becomes "1E-6".
  if (exp > digits || exp < -4) {
    out += d[0];
    if (d.size() > 1) out += "," + d.substr(1);
    return out + "E" + std::to_string(exp - 1);
  }
  if (exp <= 0) return out + "0," + std::string(-exp, '0') + d;
  // Puts back zeros of the whole part that were stripped as trailing: 120 is left as "12" with exp
  // 3 and needs its last 0 again.
  if (int(d.size()) < exp) d.resize(exp, '0');
  out += d.substr(0, exp);
  if (int(d.size()) > exp) out += "," + d.substr(exp);
  return out;
}

TEST(FloatToStrGeneralTest, SameTextsAsThroughTheLibrary) {
  TFormatSettings fs = TFormatSettings::French();
  fs.DecimalSeparator = ",";
  for (const long double x : AwkwardValues())
    for (int digits : {15, 18, 21}) {
      ASSERT_EQ(FloatToStrGeneral(x, fs, digits), LibraryGeneral(x, digits))
          << LibraryDigits(x, 21);
      ASSERT_EQ(FloatToStrGeneral(-x, fs, digits), LibraryGeneral(-x, digits));
    }
  // Texts fixed by hand, so the result does not rest on LibraryGeneral alone. They pin the switch
  // to exponent form and the rounding of exact halves to the even digit: at one digit 2.5 gives
  // "2" and 3.5 gives "4".
  const struct {
    long double x;
    int digits;
    const char* text;
  } kCases[] = {{0, 15, "0"},
                {-0.37L, 15, "-0,37"},
                {1e-5L, 15, "0,00001"},
                {1e-6L, 15, "1E-6"},
                {1e15L, 15, "1E15"},
                {1e15L - 1, 15, "999999999999999"},
                {0.1L + 0.2L, 15, "0,3"},
                {0.1 + 0.2, 18, "0,300000000000000044"},
                {2.5L, 1, "2"},
                {3.5L, 1, "4"},
                {25, 1, "2E1"},
                {35, 1, "4E1"},
                {120, 3, "120"},
                {125, 2, "1,2E2"},
                {135, 2, "1,4E2"}};
  for (const auto& c : kCases) EXPECT_EQ(FloatToStrGeneral(c.x, fs, c.digits), c.text) << c.text;
}

// The text ShortDecimal's answer stands for, with a decimal comma.
std::string ShortDecimalText(long double x, int significant) {
  // The answer counts ten-thousandths of |x|, so 1234.56 is 12345600; the sign is taken from x
  // itself.
  const std::optional<std::uint64_t> n = ShortDecimal(x, significant);
  if (!n) return "declined";
  // Adding 10000 keeps the leading zeros of the fraction: 0.05 is 500, then "10500", then "0500",
  // and "05" once the trailing zeros are gone.
  std::string frac = std::to_string(*n % 10000 + 10000).substr(1);
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  return (std::signbit(x) ? "-" : "") + std::to_string(*n / 10000) +
         (frac.empty() ? "" : "," + frac);
}

// The values a short decimal may be taken for wrongly: amounts read from
// text and computed, halves at the last digit kept, 15 digits and one more,
// neighbours of whole numbers and of powers of ten.
std::vector<long double> ShortDecimalCandidates() {
  std::vector<long double> v = AwkwardValues();
  v.insert(v.end(), {0.1L + 0.2L,
                     0.1 + 0.2,
                     0.3L,
                     1.005L,
                     1.005,
                     2.675,
                     2.675L,
                     0.0005L,
                     0.00005L,
                     0.00015L,
                     0.00025L,
                     99999999999.9999L,
                     99999999999.99995L,
                     9999999999.99995L,
                     999999999999999.0L,
                     999999999999999.4L,
                     99999999999999.95L,
                     1e11L,
                     1e11L - 1e-4L,
                     12345678901.2345L,
                     1234567890.12345L,
                     0.99999L,
                     0.999995L,
                     9.99995L,
                     1e-4L,
                     1.5e-4L,
                     0.49999e-4L,
                     0.5e-4L,
                     123.45L / 3 * 3,
                     1234.56L,
                     1234.56,
                     -0.0L,
                     1e-20L,
                     1e300L * 1e300L * 0,
                     HUGE_VALL,
                     -HUGE_VALL,
                     std::numeric_limits<long double>::quiet_NaN()});
  std::mt19937_64 random(41);
  for (int i = 0; i < 100000; ++i) {
    // Whole numbers, decimals of 1 to 6 places read from text, as long
    // double and as double, and sums of them.
    const int places = int(random() % 7);
    // At most 15 digits, with the shift of 0 to 49 bits making short numbers as common as long
    // ones.
    const std::uint64_t digits = random() % 1000000000000000ULL >> (random() % 50);
    std::string text = std::to_string(digits);
    if (places > 0) {
      // Pads with zeros so that a digit stands before the point: 5 with 3 places becomes "0005"
      // and then "0.005".
      if (text.size() <= std::size_t(places))
        text.insert(0, std::size_t(places) + 1 - text.size(), '0');
      text.insert(text.size() - std::size_t(places), ".");
    }
    const long double x = std::strtold(text.c_str(), nullptr);
    // Each decimal comes back with the small errors amounts pick up: rounded to double, multiplied
    // and divided, added to, and moved by one float either way.
    v.insert(v.end(), {x, static_cast<long double>(double(x)), x * 3 / 3, x + 0.1L,
                       std::nextafter(x, 0.0L), std::nextafter(x, HUGE_VALL)});
    // Just beside the half at the fifth decimal or the sixteenth digit.
    v.push_back(x + 0.00005L);
    // Values with no short decimal behind them, from 2^-47 up to 2^63, which mostly have to be
    // declined or rounded correctly.
    v.push_back(
        std::ldexp(static_cast<long double>(random() | (1ULL << 63)), int(random() % 110) - 110));
  }
  return v;
}

TEST(ShortDecimalTest, TakesOnlyWhatGivesTheGeneralText) {
  // Counts the answers given, because declined values are skipped and a ShortDecimal that declined
  // everything would otherwise pass.
  int taken = 0;
  for (const long double x : ShortDecimalCandidates())
    for (int significant : {15, 1, 2, 6, 10, 14}) {
      const std::string ours = ShortDecimalText(x, significant);
      if (ours == "declined") continue;
      ++taken;
      ASSERT_EQ(ours, LibraryGeneral(x, significant))
          << LibraryDigits(x, 21) << " digits " << significant;
      // The public conversion must give this text too, whichever way it takes inside.
      ASSERT_EQ(FloatToStrGeneral(x, TFormatSettings::French(), significant), ours);
    }
  EXPECT_GT(taken, 100000);
  // What reports print most is taken.
  const struct {
    long double x;
    const char* text;
  } kTaken[] = {{1, "1"},
                {-1, "-1"},
                {42, "42"},
                {0.37L, "0,37"},
                {0.37, "0,37"},
                {1234.56L, "1234,56"},
                {-0.05L, "-0,05"},
                {0.1L + 0.2L, "0,3"},
                {0.1 + 0.2, "0,3"},
                {1e-4L, "0,0001"},
                {99999999999.9999L, "99999999999,9999"},
                {1.005, "1,005"},
                {2.675, "2,675"}};
  // The values without L are doubles and not exactly the decimals shown, but the error lies beyond
  // 15 digits and must not keep them from being taken.
  for (const auto& c : kTaken) EXPECT_EQ(ShortDecimalText(c.x, 15), c.text) << c.text;
  // Anything else is left to the general way.
  for (const long double x :
       {0.0L, -0.0L, 1e-5L, 0.00015L / 3, 1.0L / 3, 0.12345L, 1e15L, 1e11L + 0.5L, 1e-20L, 1e300L,
        HUGE_VALL, -HUGE_VALL, std::numeric_limits<long double>::quiet_NaN()})
    EXPECT_EQ(ShortDecimalText(x, 15), "declined") << double(x);
  // The digit count has limits of its own: 0.37 is taken with 15 digits, but refused with 16 or 0.
  EXPECT_EQ(ShortDecimalText(0.37L, 16), "declined");
  EXPECT_EQ(ShortDecimalText(0.37L, 0), "declined");
}

TEST(TryStrToFloatTest, ReadsAsTheLibraryReads) {
  // The texts go past what DecimalToFloat accepts, with 21-digit mantissas, 30 decimals and
  // exponents such as -324, so the way outside the exact range is compared as well.
  const TFormatSettings& fs = InternalFormat();
  for (const char* text :
       {"0", "-0", "12.34", "0.37", "-1.5", "+2", "1e-5", "1E15", "123456789012345678901",
        "0.000000000000000000000000000001", "9999999999999999999", "1.7976931348623157e308",
        "3.14159265358979323846", "5e-324", "00012.5000"}) {
    long double ours = 0;
    ASSERT_TRUE(TryStrToFloat(text, ours, fs)) << text;
    const long double theirs = std::strtold(text, nullptr);
    // The bits are compared, so "-0" must keep its sign and the last mantissa bit must agree.
    EXPECT_EQ(std::memcmp(&ours, &theirs, 10), 0) << text;
    EXPECT_EQ(std::signbit(ours), std::signbit(theirs)) << text;
  }
}

}  // namespace
}  // namespace qy
