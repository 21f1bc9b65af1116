/*
 * Tests the conversions between text and values: numbers, dates, booleans, rounding, display
 * formats, type detection and the ten-byte form of extended floats. Internal texts use one fixed
 * notation, while user texts follow a TFormatSettings, here the French fr_ with its decimal comma.
 * Raising readers are checked by message number through ErrorOf, and the Try readers are then held
 * against them over a shared list of texts. Writers are checked both for their exact output and by
 * reading that output back.
 */
#include <cmath>
#include <cstring>
#include <fstream>

#include "lib/tests/value_test_support.h"

namespace qy::testing {
namespace {

class ConversionsTest : public ValueTest {};

TEST_F(ConversionsTest, IntegerReader) {
  // Copies, so changing the separators here leaves fr_ as it was.
  TFormatSettings spaced = fr_, dotted = fr_;
  spaced.ThousandSeparator = " ";
  dotted.ThousandSeparator = ".";
  EXPECT_EQ(QyStrToInt("1 234 567", true, spaced), 1234567);
  // A no-break space groups digits even when the separator is an ordinary space.
  EXPECT_EQ(QyStrToInt("1\u00A0234", true, spaced), 1234);
  EXPECT_EQ(QyStrToInt("1.234", true, dotted), 1234);
  EXPECT_EQ(QyStrToInt("1\u00A0234", true, fr_), 1234);
  // The second argument chooses between raising and returning 0 for a text that is no number.
  EXPECT_EQ(QyStrToInt("12a", false), 0);
  EXPECT_EQ(ErrorOf([] { QyStrToInt("12a", true); }), 8);
  EXPECT_EQ(QyStrToHandle("", true), 0u);
  // A handle is an unsigned 32-bit value, so -1 wraps to all bits set. An empty text gives 0 even
  // when raising is asked for.
  EXPECT_EQ(QyStrToHandle("-1", true), 0xFFFFFFFFu);
}

TEST_F(ConversionsTest, FloatReaders) {
  // The internal reader skips grouping spaces and divides a percentage by 100, but takes only a
  // point as decimal sign; the French reader refuses that point.
  EXPECT_EQ(QyStrToFloat("1 234.5", true), 1234.5L);
  EXPECT_EQ(QyStrToFloat("50%", true), 0.5L);
  EXPECT_EQ(QyStrToFloat("12,5", false), 0);
  EXPECT_EQ(ErrorOf([] { QyStrToFloat("12,5", true); }), 27);
  EXPECT_EQ(NewStrToFloat("1\u00A0234,5", fr_), 1234.5L);
  EXPECT_EQ(NewStrToFloat("-2,5e2", fr_), -250);
  EXPECT_EQ(ErrorOf([&] { NewStrToFloat("1.5", fr_); }), 27);
}

// The double reader gives the nearest double of the text, as the file
// readers' double conversion does; the forms only the extended reader knows
// are rounded from it; a text it refuses gives nothing.
TEST_F(ConversionsTest, DoubleReaderRoundsOnce) {
  // Just past the midpoint of 0.75 and the next double: the extended reader
  // lands on the midpoint, and rounding that again gives 0.75.
  const std::string pastMidpoint = "0.7500000000000000555111512312578270211815834045410156251";
  // At the midpoint the tie goes to 0.75, whose last bit is even, one step of 2^-53 below the
  // nearest double.
  EXPECT_EQ(static_cast<double>(QyStrToFloat(pastMidpoint, true)), 0.75);
  EXPECT_EQ(TryQyStrToDouble(pastMidpoint), std::nextafter(0.75, 1.0));
  for (const char* t : {"0.1", " -89.2 ", "+6850.7", "1.5e-3", "-4.4E-1"})
    EXPECT_EQ(TryQyStrToDouble(t), std::strtod(t, nullptr)) << t;
  EXPECT_EQ(TryQyStrToDouble("1 234.1"), 1234.1);
  EXPECT_EQ(TryQyStrToDouble("12.5%"), 0.125);
  EXPECT_EQ(TryQyStrToDouble("12,5"), std::nullopt);
  // strtod would accept "inf", so the reader has to refuse it itself.
  EXPECT_EQ(TryQyStrToDouble("inf"), std::nullopt);
}

TEST_F(ConversionsTest, DateTimeReaders) {
  EXPECT_EQ(QyStrToDateTime("15/03/2005 14:30:00", true),
            EncodeDate(2005, 3, 15) + EncodeTime(14, 30, 0, 0));
  EXPECT_EQ(ErrorOf([] { QyStrToDateTime("15/03", true); }), 26);
  // A well-formed text with an impossible day raises like an incomplete one; without raising, both
  // kinds of failure give 0.
  EXPECT_EQ(ErrorOf([] { QyStrToDateTime("31/02/2005", true); }), 26);
  EXPECT_EQ(QyStrToDateTime("31/02/2005", false), 0);
  // A time alone is a fraction of a day on day zero.
  EXPECT_EQ(QyStrToDateTime("14:30", true), EncodeTime(14, 30, 0, 0));
  EXPECT_EQ(ErrorOf([&] { NewStrToDateTime("2005", fr_); }), 26);
  // A text the parser rejects raises the conversion error, not a message.
  EXPECT_THROW(NewStrToDateTime("99/99/2005", fr_), EConvertError);
}

TEST_F(ConversionsTest, Booleans) {
  EXPECT_TRUE(QyStrToBool("true", true, false));
  // "yes" is not a known word: without raising, the third argument is returned. "False" on the
  // next line gives false despite a default of true, so a readable text wins.
  EXPECT_TRUE(QyStrToBool("yes", false, true));
  EXPECT_FALSE(QyStrToBool("False", true, true));
  EXPECT_EQ(ErrorOf([] { QyStrToBool("yes", true, false); }), 46);
  const std::pair<const char*, std::optional<bool>> flags[] = {
      {"1", true},          {"0", false},
      {"TRUE", true},       {"tRuE", true},
      {"FALSE", false},     {"false", false},
      {"", std::nullopt},   {"10", std::nullopt},
      {" 1", std::nullopt}, {"TRUE ", std::nullopt},
      {"T", std::nullopt},  {"2", std::nullopt}};
  // Only 1, 0, TRUE and FALSE are accepted, ignoring case. Blanks are not trimmed, so " 1" and
  // "TRUE " give nothing.
  for (const auto& [text, flag] : flags)
    EXPECT_EQ(TryQyStrToBool(text), flag) << '"' << text << '"';
  TFormatSettings oui = fr_;
  oui.DefaultFormats[dtBoolean] = "Oui;Non";
  EXPECT_TRUE(StrToBool("oui", oui));
  EXPECT_FALSE(StrToBool("NON", oui));
  // "1" is still read as true when the format brings its own words.
  EXPECT_TRUE(StrToBool("1", oui));
  EXPECT_EQ(ErrorOf([&] { StrToBool("peut-être", oui); }), 46);
  EXPECT_EQ(BoolToStr(false, oui), "Non");
  // Without ";" the one word is the false word.
  oui.DefaultFormats[dtBoolean] = "Oui";
  EXPECT_FALSE(StrToBool("Oui", oui));
  // The true word is empty here, so the empty text matches it.
  EXPECT_TRUE(StrToBool("", oui));
  // FormatBool treats a single word the other way round: it is the true word, and false is shown
  // as nothing.
  EXPECT_EQ(FormatBool("Oui", true, oui), "Oui");
  EXPECT_EQ(FormatBool("Oui", false, oui), "");
  EXPECT_EQ(FormatBool("", true, fr_), "TRUE");
  EXPECT_EQ(QyBoolToStr(true), "1");
}

// The Try readers give nothing exactly where the throwing readers raise, and
// the same value elsewhere.
TEST_F(ConversionsTest, TryReadersAgreeWithTheRaisingOnes) {
  const char* const texts[] = {
      "",     "  42 ",  "1 234", "12a",        "-2147483648", "$FF",        "4,5",   "4.5",
      "50%",  "-2,5e2", "1e",    "15/03/2005", "15/03",       "31/02/2005", "14:30", "25:00",
      "3 PM", "TRUE",   "false", "oui",        "99/99/2005",  "1/1/1 0:0:0"};
  for (const char* t : texts) {
    // Any standard exception counts as a refusal, because the readers raise both numbered messages
    // and EConvertError.
    const auto throws = [](auto f) {
      try {
        f();
        return false;
      } catch (const std::exception&) {
        return true;
      }
    };
    const auto i = TryQyStrToInt(t, fr_);
    // "No value" and "raises" must coincide exactly, so a text accepted by one reader and refused
    // by the other fails in either direction.
    EXPECT_EQ(!i, throws([&] { QyStrToInt(t, true, fr_); })) << t;
    if (i) {
      EXPECT_EQ(*i, QyStrToInt(t, true, fr_)) << t;
    }
    const auto f = TryNewStrToFloat(t, fr_);
    EXPECT_EQ(!f, throws([&] { NewStrToFloat(t, fr_); })) << t;
    if (f) {
      EXPECT_EQ(*f, NewStrToFloat(t, fr_)) << t;
    }
    const auto q = TryQyStrToFloat(t);
    EXPECT_EQ(!q, throws([&] { QyStrToFloat(t, true); })) << t;
    const auto d = TryNewStrToDateTime(t, fr_);
    EXPECT_EQ(!d, throws([&] { NewStrToDateTime(t, fr_); })) << t;
    if (d) {
      EXPECT_EQ(*d, NewStrToDateTime(t, fr_)) << t;
    }
    EXPECT_EQ(!TryStrToDateTime(t, fr_), throws([&] { StrToDateTime(t, fr_); })) << t;
    const auto b = TryStrToBool(t, fr_);
    EXPECT_EQ(!b, throws([&] { StrToBool(t, fr_); })) << t;
    if (b) {
      EXPECT_EQ(*b, StrToBool(t, fr_)) << t;
    }
    EXPECT_EQ(!TryQyStrToBool(t), throws([&] { QyStrToBool(t, true, false); })) << t;
    // The same agreement for whole types: FitsType must be true just where CheckType stays quiet,
    // for internal and for user notation.
    for (TDataType type : {dtInteger, dtFloat, dtDateTime, dtBoolean})
      for (bool internal : {true, false})
        EXPECT_EQ(FitsType(t, type, internal, fr_),
                  !throws([&] { CheckType(t, type, internal, fr_); }))
            << t << " as " << int(type);
  }
  // The raising readers keep their numbers.
  EXPECT_EQ(ErrorOf([&] { NewStrToDateTime("2005", fr_); }), 26);
  EXPECT_EQ(ErrorOf([&] { StrToBool("oui", fr_); }), 46);
}

TEST_F(ConversionsTest, InternalWriters) {
  EXPECT_EQ(QyFloatToStr(0.1L), "0.1");
  EXPECT_EQ(QyFloatToStr(1234.5L), "1234.5");
  // Internal floats carry at most eight decimals, and trailing zeros are dropped.
  EXPECT_EQ(QyFloatToStr(1.0L / 3), "0.33333333");
  const TDateTime d = EncodeDate(2005, 3, 15) + EncodeTime(14, 30, 0, 0);
  EXPECT_EQ(QyDateToStr(d), "15/03/2005");
  EXPECT_EQ(QyDateTimeToStr(d), "15/03/2005 14:30:00");
  TFormatSettings dots = fr_;
  dots.TimeSeparator = ".";
  // The internal form keeps ":" whatever the user's time separator is, so stored texts do not
  // depend on settings.
  EXPECT_EQ(QyDateTimeToStr(d, dots), "15/03/2005 14:30:00");
  // The user form leaves out the part that is zero: a whole day shows no time, 0.75 shows only
  // 18:00:00, and 0 shows nothing.
  EXPECT_EQ(NewDateTimeToStr(0, fr_), "");
  EXPECT_EQ(NewDateTimeToStr(d, fr_), "15/03/2005 14:30:00");
  EXPECT_EQ(NewDateTimeToStr(EncodeDate(2005, 3, 15), fr_), "15/03/2005");
  EXPECT_EQ(NewDateTimeToStr(0.75, fr_), "18:00:00");
}

// The internal texts read back to the same values, whatever the user format.
TEST_F(ConversionsTest, InternalTextsRoundTrip) {
  for (long double x : {0.0L, 0.1L, -7.25L, 1234.5L, 99999999.12345678L, -0.00000001L}) {
    // Compared with the value rounded to eight decimals, as the text holds no more; -0.00000001 is
    // the smallest step that survives.
    EXPECT_EQ(QyStrToFloat(QyFloatToStr(x), true), QyRound(x, 8)) << QyFloatToStr(x);
    // Shown to a French user and read back from the user's text.
    EXPECT_NEAR(static_cast<double>(NewStrToFloat(FormatNum("#,##0.########", x, fr_), fr_)),
                static_cast<double>(x), 1e-8);
  }
  for (TDateTime d :
       {EncodeDate(1999, 12, 31), EncodeDate(2030, 1, 1) + EncodeTime(23, 59, 59, 0)}) {
    EXPECT_EQ(QyStrToDateTime(QyDateTimeToStr(d), true), d);
    EXPECT_NEAR(NewStrToDateTime(NewDateTimeToStr(d, fr_), fr_), d, 1e-9);
  }
  for (bool b : {true, false}) {
    // The default passed is the opposite of the expected value, so falling back to it could not
    // look like a successful read.
    EXPECT_EQ(QyStrToBool(QyBoolToStr(b), true, !b), b);
    EXPECT_EQ(StrToBool(BoolToStr(b, fr_), fr_), b);
  }
}

TEST_F(ConversionsTest, Rounding) {
  // Halves go towards plus infinity, not to even and not away from zero: 2.5 gives 3, while -2.5
  // gives -2.
  struct Case {
    long double x;
    std::int64_t expected;
  } halves[] = {{2.5L, 3},   {3.5L, 4},   {0.5L, 1},
                {-2.5L, -2}, {-3.5L, -4}, {-0.5L, 0},
                {2.4L, 2},   {-2.6L, -3}, {1e15L + 0.5L, 1000000000000001LL}};
  for (const auto& c : halves) EXPECT_EQ(Round45(c.x), c.expected) << static_cast<double>(c.x);
  EXPECT_EQ(QyRound(1234.5678L, 2), 1234.57L);
  // Negative digits round left of the point: 1250 becomes 12.5 hundreds, then 13, giving 1300.
  // Rounding halves to even would give 1200.
  EXPECT_EQ(QyRound(1250, -2), 1300);
  EXPECT_EQ(QyRound(1350, -2), 1400);
  EXPECT_EQ(QyRound(1e30L, 2), 1e30L);  // overflow: unchanged
  // Digits past what a long double holds: kept as it is, or rounded to zero.
  EXPECT_EQ(QyRound(1.5L, INT32_MAX), 1.5L);
  EXPECT_EQ(QyRound(1.5L, INT32_MIN), 0);
  EXPECT_EQ(QyRoundInf(1.5L, -5000), 0);
  EXPECT_EQ(QyRoundSup(-2.3L, 0), -1);
  EXPECT_EQ(QyRoundSup(2.3L, 0), 3);
  EXPECT_EQ(QyRoundSup(2.31L, 1), 2.4L);
  EXPECT_EQ(QyRoundSup(2.0L, 0), 2);
  // QyRoundInf drops the digits beyond the place asked for, towards zero: 2.99 gives 2.9 and -2.3
  // gives -2, not -3.
  EXPECT_EQ(QyRoundInf(2.99L, 1), 2.9L);
  EXPECT_EQ(QyRoundInf(-2.3L, 0), -2);
  // Round45 throws when the result does not fit in 64 bits, where QyRound returns its argument
  // unchanged.
  EXPECT_THROW(Round45(1e30L), std::overflow_error);
}

TEST_F(ConversionsTest, DisplayFormats) {
  // "Aa A" capitalises every word, including the one after a hyphen; "Aa" changes only the first
  // letter, accented ones included.
  EXPECT_EQ(FormatStr("Aa A", "jean-paul dupont", fr_), "Jean-Paul Dupont");
  EXPECT_EQ(FormatStr("Aa", "élise martin", fr_), "Élise martin");
  EXPECT_EQ(FormatStr("A", "été", fr_), "ÉTÉ");
  EXPECT_EQ(FormatStr("a", "Texte", fr_), "Texte");
  // The number counts quarters from year 0: 8022 = 2005 * 4 + 2, and remainder 2 is the third
  // quarter. A text that is no number is shown as it is.
  EXPECT_EQ(FormatStr("[Quarter]x-yyyy", "8022", fr_), "3-2005");
  EXPECT_EQ(FormatStr("[Quarter]x-yyyy", "abc", fr_), "abc");
  EXPECT_EQ(FormatNum("{Red;Blue}#,##0.00", 1234.5L, fr_), "1\u00A0234,50");
  // Months count the same way: the fraction is dropped and 24062 = 2005 * 12 + 2 is March 2005.
  // The colour part of a format, as on the line before, is not shown.
  EXPECT_EQ(FormatNum("[Month]mm/yyyy", 24062.9L, fr_), "03/2005");
  const TDateTime d = EncodeDate(2005, 1, 1);
  // 1 January 2005 was a Saturday and belongs to the last week of 2004, so yyyy gives the week's
  // year, not the date's.
  EXPECT_EQ(FormatEnhancedDate("[Week]xx-yyyy", d, fr_), "53-2004");
  // An unclosed bracket or an unknown period name gives an empty text.
  EXPECT_EQ(FormatEnhancedDate("[Week", d, fr_), "");
  EXPECT_EQ(FormatEnhancedDate("[None]x", d, fr_), "");
  EXPECT_EQ(FormatEnhancedDate("dd mmmm yyyy", d, fr_), "01 janvier 2005");
  EXPECT_EQ(FormatEnhancedDate("", d + 0.5, fr_), "01/01/2005 12:00:00");
}

TEST_F(ConversionsTest, FormatColors) {
  // The bounds in parentheses are upper, then lower. With (1000;0), 1000 takes the first colour,
  // 999.99 the second and -1 the third; without bounds both are 0. With two colours the second
  // serves everything below the upper bound.
  struct Case {
    const char* format;
    long double value;
    bool found;
    TColor color;
  } cases[] = {
      {"{(1000;0)Green;Black;Red}#,##0", 1000, true, RGB(0, 128, 0)},
      {"{(1000;0)Green;Black;Red}#,##0", 999.99L, true, RGB(0, 0, 0)},
      {"{(1000;0)Green;Black;Red}#,##0", -1, true, RGB(255, 0, 0)},
      {"{Blue;Black;Red}#,##0", 0, true, RGB(0, 0, 255)},
      {"{Blue;Black;Red}#,##0", -5, true, RGB(255, 0, 0)},
      {"{(10)Navy;Teal}0", 5, true, RGB(0, 128, 128)},      // lower = upper
      {"{(10;x)Navy;Teal;Red}0", 5, true, RGB(255, 0, 0)},  // bad lower = upper
      {"{(x;0)Navy;Teal}0", 5, false, 0},
      {"{(1000;0Green;Red}0", 5, false, 0},
      {"{Green;Red 0 0 0", 5, false, 0},
      {"{Magenta;Red}000", 5, false, 0},
      {"{BtnFace}0000", 5, true, 0xFF00000F},
      {"{Red}0", 5, false, 0},  // 8 characters or fewer
  };
  for (const auto& c : cases) {
    // A marker value: when no colour is found, the caller's variable must keep it.
    TColor color = 12345;
    EXPECT_EQ(FindFormatColor(c.format, c.value, color), c.found) << c.format;
    EXPECT_EQ(color, c.found ? c.color : 12345u) << c.format;
  }
}

TEST_F(ConversionsTest, TypesAndChecks) {
  struct Case {
    const char* text;
    TDataType type;
  } cases[] = {
      {"15/03/2005", dtDateTime}, {"14:30", dtDateTime}, {"42", dtInteger}, {"4,5", dtFloat},
      {"TRUE", dtBoolean},        {"abc", dtString},     {"", dtString}};
  // The narrowest type wins: "42" is an integer although it also reads as a float, and text that
  // fits nothing else, even an empty one, is a string.
  for (const auto& c : cases) EXPECT_EQ(FindType(c.text, fr_), c.type) << c.text;
  // An empty text passes as a number, with no exception expected here, but not as a date or a
  // boolean.
  CheckType("", dtInteger, true, fr_);
  CheckType("", dtFloat, true, fr_);
  EXPECT_EQ(ErrorOf([&] { CheckType("", dtDateTime, true, fr_); }), 26);
  EXPECT_EQ(ErrorOf([&] { CheckType("", dtBoolean, false, fr_); }), 46);
  // The third argument selects the notation: the comma is refused in internal texts and accepted
  // in the French user's.
  EXPECT_EQ(ErrorOf([&] { CheckType("1,5", dtFloat, true, fr_); }), 27);
  CheckType("1,5", dtFloat, false, fr_);
  std::ofstream(folder_ / "notes.txt") << "x";
  std::ofstream(folder_ / "logo.jpg") << "x";
  const std::string base = (folder_ / "notes").string();
  // For memo and image types the text names a file and the check is that it exists, with the
  // extension supplied by the type. notes.txt therefore satisfies a memo but not an image.
  CheckType(base, dtMemo, true, fr_);
  CheckType(base + ".doc", dtMemo, true, fr_);  // extension changed to .txt
  CheckType((folder_ / "logo").string(), dtImage, true, fr_);
  EXPECT_EQ(ErrorOf([&] { CheckType(base, dtImage, true, fr_); }), 4);
  EXPECT_TRUE(DataTypesCompatible(dtInteger, dtFloat));
  EXPECT_FALSE(DataTypesCompatible(dtMemo, dtString));
}

TEST_F(ConversionsTest, ExtendedValues) {
  unsigned char bytes[10];
  // Only ten bytes are compared, because a long double may occupy more in memory and the padding
  // has no defined content.
  ExtendedToBytes(NullFloat(), bytes);
  const unsigned char expected[10] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE};
  EXPECT_EQ(std::memcmp(bytes, expected, 10), 0);
  EXPECT_EQ(std::memcmp(kNullFloatBytes, expected, 10), 0);
  // 64 mantissa digits identify the processor's extended format; elsewhere the memory image
  // differs and only the converted bytes can be compared.
  if (std::numeric_limits<long double>::digits == 64) {
    // A row's null float is told by these bytes where the value lies.
    const long double null = NullFloat();
    EXPECT_EQ(std::memcmp(&null, kNullFloatBytes, 10), 0);
  }
  EXPECT_EQ(MaxFloat(), -NullFloat());
  EXPECT_GT(MaxFloat(), 1e4000L);
  for (long double x : {0.0L, 1.0L, -2.5L, 1e-4940L, 3.14159265358979323846L, 1e4000L}) {
    ExtendedToBytes(x, bytes);
    // The round trip must be exact, with no tolerance, from zero through the tiny 1e-4940 up to
    // 1e4000.
    EXPECT_EQ(BytesToExtended(bytes), x);
    if (std::numeric_limits<long double>::digits == 64) {
      EXPECT_EQ(std::memcmp(bytes, &x, 10), 0);  // the processor's own layout
    }
  }
  // Blue is the third byte of a colour, hence 128 times 65536.
  EXPECT_EQ(BasicColors()[4].color, 128u * 65536);
  EXPECT_STREQ(BasicColors()[qySilverColorIndex].name, "Silver");
}

}  // namespace
}  // namespace qy::testing
