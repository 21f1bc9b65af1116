/*
 * Checks the conversions between dates, period numbers and period texts for each periodicity. A
 * period number counts periods in sequence, so neighbouring periods differ by one even across a
 * year end. Weeks are compared with an independent calendar, the other rules by round trips over
 * forty-one years, and the formats and error cases by worked values. The formatting tests change
 * fr_ as they go, so the order of their lines matters.
 */
#include <cstdio>
#include <sstream>

#include "lib/tests/value_test_support.h"

namespace qy::testing {
namespace {

class PeriodsTest : public ValueTest {};

// Runs a command and returns what it wrote.
std::string Output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  // A command that cannot start gives an empty string; the caller notices through its count of
  // days.
  if (!p) return out;
  char buf[65536];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

// Every day from 1990 to 2030: the week period gives the ISO year and week
// that python's date.isocalendar() gives.
TEST_F(PeriodsTest, WeeksAgreeWithIsoCalendar) {
  // Prints one line per day: the serial, counted from 30 December 1899 as TDateTime does, then the
  // ISO year and week.
  const std::string iso = Output(
      "python3 -c \"import datetime as d\n"
      "t=d.date(1990,1,1)\n"
      "while t.year<=2030:\n"
      " c=t.isocalendar(); print(t.toordinal()-d.date(1899,12,30).toordinal(), c[0], c[1]); "
      "t+=d.timedelta(1)\"");
  std::istringstream in(iso);
  int serial, year, week, days = 0;
  while (in >> serial >> year >> week) {
    const std::int32_t p = DateToPeriod(serial, prWeek);
    std::uint16_t y, w;
    DecodePeriod(p, prWeek, y, w);
    ASSERT_EQ(y, year) << serial;
    ASSERT_EQ(w, week) << serial;
    ASSERT_EQ(EncodePeriod(y, w, prWeek), p) << serial;
    ++days;
  }
  // 41 years of 365 days plus 10 leap days make 14975. The count also fails when python3 is
  // missing, as the loop would then check nothing.
  EXPECT_EQ(days, 14975);
}

// period -> first day -> period, and date -> period -> first day <= date,
// for every periodicity and both week starts.
TEST_F(PeriodsTest, EveryPeriodicityRoundTrips) {
  for (bool monday : {true, false}) {
    // Relies on the periodicities being consecutive values from prDay to pr10Days.
    for (int pi = prDay; pi <= pr10Days; ++pi) {
      const auto p = static_cast<TPeriodicity>(pi);
      std::int32_t previous = DateToPeriod(EncodeDate(1990, 1, 1), p, monday);
      for (TDateTime d = EncodeDate(1990, 1, 2); d <= EncodeDate(2030, 12, 31); d += 1) {
        const std::int32_t period = DateToPeriod(d, p, monday);
        // Going forward one day either stays in the period or enters the next; a gap or a step
        // back would break arithmetic on period numbers.
        ASSERT_TRUE(period == previous || period == previous + 1) << pi << " " << d;
        if (period != previous) {
          // d is the first day of its period.
          ASSERT_EQ(PeriodToDate(period, p, monday), d) << pi;
          std::uint16_t y, i;
          DecodePeriod(period, p, y, i, monday);
          ASSERT_EQ(EncodePeriod(y, i, p, monday), period) << pi << " " << d;
          ASSERT_EQ(PeriodYear(period, p, monday), y);
          ASSERT_EQ(PeriodIndexInYear(period, p, monday), i);
        }
        previous = period;
      }
    }
  }
}

TEST_F(PeriodsTest, PeriodNumbersAndTexts) {
  const TDateTime march15 = EncodeDate(2005, 3, 15);
  // Months are numbered year * 12 + month - 1: 2005 * 12 + 2 = 24062.
  EXPECT_EQ(DateToPeriod(march15, prMonth), 24062);
  EXPECT_EQ(PeriodToDate(24062, prMonth), EncodeDate(2005, 3, 1));
  EXPECT_EQ(FormatPeriod("[Month]mm/yyyy", 24062, prMonth, fr_), "03/2005");
  const std::int32_t tenDays = DateToPeriod(EncodeDate(2005, 1, 31), pr10Days);
  // Each month has three parts, so 2005 * 36 + 2 = 72182 is the third part of January. It runs
  // from the 21st to the month's end, so the 31st does not open a fourth.
  EXPECT_EQ(tenDays, 72182);
  EXPECT_EQ(PeriodIndexInYear(tenDays, pr10Days), 3);
  EXPECT_EQ(DateToPeriod(EncodeDate(2005, 1, 21), pr10Days), tenDays);
  EXPECT_EQ(PeriodToStr(tenDays, pr10Days, fr_), "01/2005 - 3");
  // A week belongs to the year that holds most of its days: 1 January 2005, a Saturday, is still
  // in week 53 of 2004, and 31 December 2007, a Monday, opens week 1 of 2008.
  EXPECT_EQ(PeriodToStr(DateToPeriod(EncodeDate(2005, 1, 1), prWeek), prWeek, fr_), "53-2004");
  EXPECT_EQ(PeriodToStr(DateToPeriod(EncodeDate(2007, 12, 31), prWeek), prWeek, fr_), "01-2008");
  EXPECT_EQ(FirstWeekStartDate(2005), EncodeDate(2005, 1, 3));
  // Weeks starting on Sunday: a Sunday opens the next week.
  const TDateTime saturday = EncodeDate(2005, 3, 19);
  EXPECT_EQ(DateToPeriod(saturday + 1, prWeek, false), DateToPeriod(saturday, prWeek, false) + 1);
  EXPECT_EQ(DateToPeriod(saturday + 1, prWeek, true), DateToPeriod(saturday, prWeek, true));

  // Quarters follow the same rule as months: 2005 * 4 + 2 = 8022.
  EXPECT_EQ(EncodePeriod(2005, 3, prQuarter), 8022);
  // An index past the end of the year runs on into the next one.
  EXPECT_EQ(EncodePeriod(2005, 13, prMonth), EncodePeriod(2006, 1, prMonth));
  EXPECT_EQ(FormatPeriod("[Quarter]\"T\"x yyyy", 8022, prQuarter, fr_), "T3 2005");
  EXPECT_EQ(FormatPeriod("[Quarter]\"T\" x yyyy", 8022, prQuarter, fr_), "T 3 2005");
  EXPECT_EQ(FormatPeriod("[Quarter]X-YY", 8022, prQuarter, fr_), "3-05");
  // Quoted text is copied as it stands, so its X, Y, dash and slash are not taken as format signs.
  EXPECT_EQ(FormatPeriod("[Quarter]\"Q-X/Y\"x", 8022, prQuarter, fr_), "Q-X/Y3");
  // The separator replaces the dash of a format, so the results below show a full stop there.
  fr_.PeriodSeparator = ".";
  EXPECT_EQ(FormatPeriod("[Semester]x-yyyy", DateToPeriod(march15, prSemester), prSemester, fr_),
            "1.2005");
  // Period 0 means no period for weeks and gives an empty text, but for days it is a real date,
  // the origin of the serials.
  EXPECT_EQ(FormatPeriod("[Week]xx-yyyy", 0, prWeek, fr_), "");
  EXPECT_EQ(FormatPeriod("[Day]dd/mm/yyyy", 0, prDay, fr_), "30/12/1899");
  EXPECT_EQ(FormatPeriod("[Day", 100, prDay, fr_), "");
  EXPECT_EQ(FormatPeriod("[10Days]mm/yyyy - z", tenDays, pr10Days, fr_), "01/2005 . 3");
}

TEST_F(PeriodsTest, ReadingPeriods) {
  EXPECT_EQ(StrToPeriod("3-2005", prQuarter, fr_), 8022);
  // A two-digit year is read here as 19xx, so this is the third quarter of 1905 and not 8022.
  EXPECT_EQ(StrToPeriod("3-05", prQuarter, fr_), EncodePeriod(1905, 3, prQuarter));
  EXPECT_EQ(StrToPeriod("03/2005", prMonth, fr_), 24062);
  EXPECT_EQ(StrToPeriod("2005", prYear, fr_), 2005);
  EXPECT_EQ(StrToPeriod("15/03/2005", prDay, fr_), 38426);
  EXPECT_EQ(StrToPeriod("53-2004", prWeek, fr_), DateToPeriod(EncodeDate(2005, 1, 1), prWeek));
  // The year first when the default format puts it first.
  fr_.DefaultPeriodFormats[prQuarter] = "[Quarter]yyyy-x";
  EXPECT_EQ(StrToPeriod("2005-3", prQuarter, fr_), 8022);
  // The month is read day first whatever the short date format.
  fr_.ShortDateFormat = "mm/dd/yyyy";
  EXPECT_EQ(StrToPeriod("03/2005", prMonth, fr_), 24062);
  // Reading the month must leave the caller's date format as it was.
  EXPECT_EQ(fr_.ShortDateFormat, "mm/dd/yyyy");
  for (auto [text, p] : {std::pair{"x", prQuarter}, {"01/2005", pr10Days}, {"13/2005", prMonth}})
    EXPECT_EQ(ErrorOf([&, t = text, q = p] { StrToPeriod(t, q, fr_); }), 2) << text;
}

TEST_F(PeriodsTest, NamesAndMonths) {
  EXPECT_EQ(FindPeriodicity("[quarter]x-yyyy"), prQuarter);
  // FindPeriodicity answers prNone for an unknown name or an unclosed bracket, whereas
  // PeriodicityByName raises error 33.
  EXPECT_EQ(FindPeriodicity("[Decade]x"), prNone);
  EXPECT_EQ(FindPeriodicity("10days"), pr10Days);
  EXPECT_EQ(FindPeriodicity("[Year"), prNone);
  EXPECT_EQ(ErrorOf([] { PeriodicityByName("Decade"); }), 33);
  EXPECT_EQ(ExtractFormat("[Week]xx-yyyy"), "xx-yyyy");
  EXPECT_EQ(ExtractFormat("mm/yyyy"), "mm/yyyy");
  EXPECT_EQ(MonthLength(EncodeDate(2004, 2, 10)), 29);
  EXPECT_EQ(PrevMonth(EncodeDate(2005, 1, 15)), EncodeDate(2004, 12, 1));
  EXPECT_EQ(PrevMonth(EncodeDate(1, 1, 15)), EncodeDate(1, 12, 1));
  EXPECT_EQ(NextMonth(EncodeDate(2005, 12, 31)), EncodeDate(2006, 1, 1));
  try {
    DateToPeriod(38426, prNone);
    FAIL();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), 6);
    EXPECT_EQ(e.Detail(), "DateToPeriod");
  }
  // Month number 1 is 0 * 12 + 1, February of year 0, which no date can express.
  EXPECT_EQ(ErrorOf([] { PeriodToDate(1, prMonth); }), 6);  // year 0
  EXPECT_EQ(ErrorOf([] { MonthLength(1e9); }), 6);
}

}  // namespace
}  // namespace qy::testing
