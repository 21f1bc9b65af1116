/*
 * Checks the number and date formats in both directions: values to text by format text, and text
 * back to values. Most tests walk a table of inputs with hand-written results, under the internal
 * settings with a decimal point and the French ones with a decimal comma. The last test chains
 * both directions and expects the starting value back. One test only replays the stored fuzz
 * inputs and relies on nothing crashing.
 */
#include <cmath>
#include <iterator>

#include "lib/tests/format_fuzz_body.h"
#include "lib/tests/test_support.h"

namespace qy::testing {
namespace {

const TFormatSettings kFr = TFormatSettings::French();
const TFormatSettings& kIn = InternalFormat();

TEST(FormatFloatTest, FormatTexts) {
  // The rounding here differs from FloatToStrGeneral: "0" turns 2.5 into "3", not the even "2". A
  // negative section gets the number without its minus, so -1234.5 shows only the section's
  // brackets, but an empty one falls back on the first section and keeps the sign: "-3". An empty
  // format text follows the general form, so 1e20 is "1E20", while "0.########" writes out all 21
  // digits.
  struct Case {
    const char* format;
    long double x;
    const char* internal;  // with "." and grouping " "
    const char* french;    // with "," and grouping no-break space
  } cases[] = {
      {"0.########", 1234.5L, "1234.5", "1234,5"},
      {"0.########", 2, "2", "2"},
      {"0.########", 1.0L / 3, "0.33333333", "0,33333333"},
      {"0.########", -0.1L, "-0.1", "-0,1"},
      {"0.########", 0.1L, "0.1", "0,1"},
      {"0.########", 1e20L, "100000000000000000000", "100000000000000000000"},
      {"#,##0", 1234567, "1 234 567", "1\u00A0234\u00A0567"},
      {"#,##0", -999, "-999", "-999"},
      {"#,##0.00", 1234.567L, "1 234.57", "1\u00A0234,57"},
      {"#,##0.00", 0.005L, "0.01", "0,01"},   // halves away from zero
      {"#,##0.00", -0.004L, "0.00", "0,00"},  // no "-0.00"
      {"0", 2.5L, "3", "3"},
      {"0", -2.5L, "-3", "-3"},
      {"#.##", 0.5L, ".5", ",5"},
      {"000", 7, "007", "007"},
      {"0.00", 9.999L, "10.00", "10,00"},
      {"0.00E+00", 1234.5L, "1.23E+03", "1,23E+03"},
      {"0.0E-0", 0.00012L, "1.2E-4", "1,2E-4"},
      {"00.0e+00", 0.0L, "00.0e+00", "00,0e+00"},
      {"0.00E+00", 9.999L, "1.00E+01", "1,00E+01"},
      // A placeholder right after the exponent's digits is one of the mantissa's.
      {"0E+0#", 1234.5L, "1E+22", "1E+22"},
      {"E+#E+#", 1234.5L, "E+21E+22", "E+21E+22"},
      {"#,##0.00;(#,##0.00);\"zero\"", -1234.5L, "(1 234.50)", "(1\u00A0234,50)"},
      {"#,##0.00;(#,##0.00);\"zero\"", 0, "zero", "zero"},
      {"0;;'nothing'", -3, "-3", "-3"},
      {"'Total: '#,##0' €'", 1500, "Total: 1 500 €", "Total: 1\u00A0500 €"},
      {"00-00", 1234, "12-34", "12-34"},
      {"", 1234.5L, "1234.5", "1234,5"},
      {"", 1e20L, "1E20", "1E20"},
      {"", 0.00001234L, "0.00001234", "0,00001234"},
      {"", 0.000001234L, "1.234E-6", "1,234E-6"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatFloat(c.format, c.x, kIn), c.internal) << c.format;
    EXPECT_EQ(FormatFloat(c.format, c.x, kFr), c.french) << c.format;
  }
}

TEST(FormatFloatTest, FuzzCorpusReplays) {
  // Format texts come from report files: any text is applied without reading
  // outside the digits (the exponent's "0"s end where a "#" begins).
  namespace fs = std::filesystem;
  int count = 0;
  for (const auto& entry :
       fs::directory_iterator(fs::path(LUMI_TEST_SOURCE_DIR) / "fuzz_format_corpus")) {
    std::ifstream in(entry.path(), std::ios::binary);
    // The extra brackets around the first iterator are needed: without them the line would declare
    // a function, not a string.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Nothing is compared afterwards; getting through the call is the check.
    FuzzFormatTexts(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ++count;
  }
  // An empty corpus directory would otherwise pass without testing anything.
  EXPECT_GT(count, 0);
}

TEST(FormatDateTimeTest, FormatTexts) {
  // A date is a count of days from 30 December 1899 and a time is a fraction of a day, so the two
  // are added: this moment is about 38426.5869.
  const TDateTime d = EncodeDate(2005, 3, 15) + EncodeTime(14, 5, 9, 42);  // a Tuesday
  // The meaning of "mm" depends on what precedes it: "hh mm" gives the minutes, 05, but "mm/yyyy"
  // the month, 03. An am/pm mark switches to the 12-hour clock, and its case in the format sets
  // its case in the text.
  struct Case {
    const char* format;
    const char* expected;
  } cases[] = {
      {"dd/mm/yyyy", "15/03/2005"},
      {"d/m/yy", "15/3/05"},
      {"ddd d mmm yyyy", "mar. 15 mars 2005"},
      {"dddd d mmmm", "mardi 15 mars"},
      {"hh:nn:ss", "14:05:09"},
      {"h:mm", "14:05"},  // "m" after an hour is the minute
      {"hh mm", "14 05"},
      {"mm/yyyy", "03/2005"},
      {"hh:nn:ss.zzz", "14:05:09.042"},
      {"h:nn am/pm", "2:05 pm"},
      {"h:nn AM/PM", "2:05 PM"},
      {"\"le\" dd 'à' hh\"h\"", "le 15 à 14h"},
      {"c", "15/03/2005 14:05:09"},
      {"ddddd", "15/03/2005"},
      {"t", "14:05"},
      {"YYYY-MM-DD", "2005-03-15"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.format, d, kFr), c.expected) << c.format;
  // A copy, as kFr is shared by the other tests. The "/" in a format stands for the date
  // separator, so changing that alone turns it into dots.
  TFormatSettings dots = kFr;
  dots.DateSeparator = ".";
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy", d, dots), "15.03.2005");
  // A time of exactly midnight is left out of the text.
  EXPECT_EQ(DateTimeToStr(EncodeDate(2005, 3, 15), kFr), "15/03/2005");
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy", 0, kFr), "30/12/1899");

  // Values far outside the calendar (read from a file) give some date, never
  // an overflow or a month or day name out of range.
  for (const double v : {1e300, -1e300, 1e18, -1e18, HUGE_VAL, -HUGE_VAL, std::nan("")}) {
    int year, month, day;
    DecodeDate(v, year, month, day);
    // No particular date is right for such values, so only the ranges are checked; the year is
    // left open.
    EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31) << v;
    EXPECT_TRUE(DayOfWeek(v) >= 1 && DayOfWeek(v) <= 7) << v;
    EXPECT_FALSE(FormatDateTime("dddd d mmmm yyyy", v, kFr).empty()) << v;
  }
}

TEST(ParsersTest, IntegersAndFloats) {
  // Hexadecimal texts may use all 32 bits, so "$FFFFFFFF" wraps to -1, whereas the decimal
  // 2147483648, one above the largest value, is refused.
  struct IntCase {
    const char* text;
    bool ok;
    std::int32_t value;
  } ints[] = {{"123", true, 123},       {" -45 ", true, -45},
              {"+7", true, 7},          {"$FF", true, 255},
              {"$FFFFFFFF", true, -1},  {"2147483647", true, 2147483647},
              {"2147483648", false, 0}, {"-2147483648", true, INT32_MIN},
              {"12a", false, 0},        {"", false, 0},
              {"1.5", false, 0}};
  for (const auto& c : ints) {
    std::int32_t v = 0;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
    // The value is looked at only after a success; what a failed call leaves in v is not fixed
    // here.
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  // The settings decide the separator: "1234,5" is a number in French and an error internally.
  // Digits may be absent on one side of the point but not on both, and an "e" needs an exponent
  // after it.
  struct FloatCase {
    const char* text;
    const TFormatSettings* fs;
    bool ok;
    long double value;
  } floats[] = {{"1234.5", &kIn, true, 1234.5L}, {"1234,5", &kFr, true, 1234.5L},
                {"1234,5", &kIn, false, 0},      {"-1.5e3", &kIn, true, -1500},
                {".5", &kIn, true, 0.5L},        {"5.", &kIn, true, 5},
                {"1e", &kIn, false, 0},          {".", &kIn, false, 0},
                {"1.2.3", &kIn, false, 0},       {"", &kIn, false, 0}};
  for (const auto& c : floats) {
    long double v = 0;
    EXPECT_EQ(TryStrToFloat(c.text, v, *c.fs), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(ParsersTest, DatesAndTimes) {
  EXPECT_EQ(StrToDateTime("15/03/2005", kFr), EncodeDate(2005, 3, 15));
  EXPECT_EQ(StrToDateTime("15/03/2005 14:30", kFr),
            EncodeDate(2005, 3, 15) + EncodeTime(14, 30, 0, 0));
  // Two-digit years fall in different centuries: 05 is 2005 and 75 is 1975. The day comes first
  // here, so "1/2" is 1 February.
  EXPECT_EQ(StrToDateTime("1/2/05", kFr), EncodeDate(2005, 2, 1));
  EXPECT_EQ(StrToDateTime("1/2/75", kFr), EncodeDate(1975, 2, 1));
  // A time alone gives just the fraction of a day, with no date added.
  EXPECT_EQ(StrToDateTime("2:30 PM", kFr), EncodeTime(14, 30, 0, 0));
  EXPECT_EQ(StrToDateTime("14:30:15.250", kFr), EncodeTime(14, 30, 15, 250));
  TFormatSettings us = kFr;
  // The order of the short date format decides which number is the month; read day first,
  // "3/15/2005" would have month 15.
  us.ShortDateFormat = "m/d/yyyy";
  EXPECT_EQ(StrToDateTime("3/15/2005", us), EncodeDate(2005, 3, 15));
  // One text for each kind of refusal: a day the month lacks, an hour past the day's end, no
  // number, trailing text, nothing at all, and a lone number that is neither date nor time.
  for (const char* bad : {"31/02/2005", "15/03/2005 25:00", "abc", "15/03/2005x", "", "14"})
    EXPECT_THROW(StrToDateTime(bad, kFr), EConvertError) << bad;
}

// Values written in a format read back equal, in the internal and the user format.
TEST(FormatsRoundTripTest, NumbersAndDates) {
  for (const TFormatSettings* fs : {&kIn, &kFr}) {
    // None of the values has more than the eight decimals the format keeps. 1e-8 is the smallest
    // it can write, and the tolerance of 1e-9 is fine enough to notice its loss.
    for (long double x : {0.0L, 1.0L, -1.0L, 0.5L, 1234.5678L, -98765.4321L, 1e-8L, 12345678.9L}) {
      long double back;
      // ASSERT rather than EXPECT, because back has no value to compare if the parse fails.
      ASSERT_TRUE(TryStrToFloat(FormatFloat("0.########", x, *fs), back, *fs));
      EXPECT_NEAR(static_cast<double>(back), static_cast<double>(x), 1e-9);
    }
    for (TDateTime d : {EncodeDate(1900, 1, 1), EncodeDate(2005, 3, 15) + EncodeTime(14, 30, 5, 0),
                        EncodeDate(2024, 2, 29) + EncodeTime(0, 0, 1, 0)}) {
      // Text and parser share the same settings, so the order and separators written are those
      // expected when reading back.
      const std::string text =
          FormatDateTime(fs->ShortDateFormat + " " + fs->LongTimeFormat, d, *fs);
      // The tolerance is 1e-9 of a day, under a tenth of a millisecond, so even the single second
      // in the leap-day case cannot get lost unnoticed.
      EXPECT_NEAR(StrToDateTime(text, *fs), d, 1e-9) << text;
    }
  }
}

}  // namespace
}  // namespace qy::testing
