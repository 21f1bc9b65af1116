// Built-in functions: dates, times and periods.
#include <cmath>

#include "env/formula/native_call.h"
#include "lib/dates.h"
#include "lib/periods.h"

namespace qy {

namespace {

struct TDateParts {
  int year, month, day, hour, minute, second, msec;
};

TDateParts PartsOf(TDateTime d) {
  TDateParts p{};
  DecodeDate(d, p.year, p.month, p.day);
  DecodeTime(d, p.hour, p.minute, p.second, p.msec);
  return p;
}

TDateTime FirstDayOfMonth(int year, int month) { return EncodeDate(year, month, 1); }
TDateTime LastDayOfMonth(int year, int month) {
  return EncodeDate(year, month, DaysInMonth(year, month));
}
// Integer division drops the remainder: month 8 gives 7 / 3 * 3 + 1 = 7.
int FirstMonthOfQuarter(int month) { return (month - 1) / 3 * 3 + 1; }

// The start of d's week, its time of day kept.
TDateTime BeginOfWeekOf(TDateTime d, bool weekStartsOnMonday) {
  // k is the number of days since the week began. With weeks starting on Monday, a Sunday (day 1)
  // gives -1, which the next line turns into 6.
  int k = DayOfWeek(d) - (weekStartsOnMonday ? 1 : 0) - 1;
  if (k < 0) k += 7;
  return d - k;
}

TDateTime MakeDateOf(TNativeCall& c) {
  const auto y = c.Trunc(1), m = c.Trunc(2), d = c.Trunc(3);
  TDateTime out = 0;
  // Checked while still 64 bits wide: without this, 4294967297 would be cut to 1 by the cast to
  // int and pass as a valid part.
  for (auto part : {y, m, d})
    if (part < 0 || part > 65535) c.Fail();
  // Catches parts that are in range but form no date, such as 30 February.
  if (!TryEncodeDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d), out)) c.Fail();
  return out;
}

TDateTime MakeTimeOf(TNativeCall& c) {
  const auto h = c.Trunc(1), mi = c.Trunc(2), s = c.Trunc(3);
  TDateTime out = 0;
  for (auto part : {h, mi, s})
    if (part < 0 || part > 65535) c.Fail();
  if (!TryEncodeTime(static_cast<int>(h), static_cast<int>(mi), static_cast<int>(s), 0, out))
    c.Fail();
  return out;
}

TDateTime MakeDateYWDOf(TNativeCall& c) {
  const bool monday = c.WeekStartsOnMonday();
  // Year and week are rounded, whereas MakeDateOf cuts the fraction off. The range makes the casts
  // to 16 bits lossless.
  const auto y = c.InRange(c.Round(1), 0, 65535), w = c.InRange(c.Round(2), 0, 65535);
  // Day 1 is the first day of the week, hence an offset of 0.
  const long double dw = c.Num(3) - 1;
  try {
    const std::int32_t period =
        EncodePeriod(static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(w), prWeek, monday);
    // The day is not limited to 7: day 8 adds 7 days and lands in the following week.
    return PeriodToDate(period, prWeek, monday) + static_cast<double>(std::nearbyint(dw));
  } catch (const std::exception&) {
    // Errors of the period functions become an ordinary failure of this function.
    c.Fail();
  }
}

}  // namespace

// Works in two stages. The first switch returns for the functions that take no argument or do not
// need the first one decoded as a date. The others share the range check and the decoding below,
// which would be wrong for a call without arguments.
void ComputeDateFunction(TNativeCall& c) {
  switch (c.Fn.ID) {
    case fnDate: return c.Number(DateSerial(Now()));
    case fnNow: return c.Number(Now());
    case fnTime: {
      const TDateTime now = Now();
      return c.Number(now - DateSerial(now));
    }
    case fnMakeDate: return c.Number(MakeDateOf(c));
    case fnMakeTime: return c.Number(MakeTimeOf(c));
    case fnMakeDate_YWD: return c.Number(MakeDateYWDOf(c));
    case fnDateToPeriod: {
      const TDateTime d = c.Num(1);
      return c.Number(DateToPeriod(d, PeriodicityByName(c.Str(2)), c.WeekStartsOnMonday()));
    }
    case fnPeriodToDate: {
      // The period number is rounded and must fit 32 bits, or the call fails.
      const std::int32_t n = c.Int32(c.Round(1));
      return c.Number(PeriodToDate(n, PeriodicityByName(c.Str(2)), c.WeekStartsOnMonday()));
    }
    default: break;
  }
  const TDateTime d = c.Num(1);
  // Written as a negated test so that NaN fails too. It must stay ahead of PartsOf, which decodes
  // the date.
  if (!(d > -693594.0 && d < 2958466.0)) c.Fail();  // years 1 to 9999
  const TDateParts p = PartsOf(d);
  const bool monday = c.WeekStartsOnMonday();
  switch (c.Fn.ID) {
    case fnYear: return c.Number(p.year);
    case fnMonth: return c.Number(p.month);
    case fnDay: return c.Number(p.day);
    case fnHour: return c.Number(p.hour);
    case fnMinute: return c.Number(p.minute);
    case fnSecond: return c.Number(p.second);
    case fnQuarter: return c.Number((p.month - 1) / 3 + 1);
    case fnDayOfWeek: return c.Number(DayOfWeek(d));
    // The day of the date itself: its time of day does not move it on.
    case fnDayOfYear: return c.Number(DateSerial(d) - EncodeDate(p.year, 1, 1) + 1);
    case fnBeginOfMonth: return c.Number(FirstDayOfMonth(p.year, p.month));
    case fnEndOfMonth: return c.Number(LastDayOfMonth(p.year, p.month));
    case fnBeginOfQuarter: return c.Number(FirstDayOfMonth(p.year, FirstMonthOfQuarter(p.month)));
    // The first month of a quarter is at most 10, so adding 2 never passes December.
    case fnEndOfQuarter: return c.Number(LastDayOfMonth(p.year, FirstMonthOfQuarter(p.month) + 2));
    case fnBeginOfWeek: return c.Number(BeginOfWeekOf(d, monday));
    // Like the start of the week, this keeps the time of day of d, unlike the month and quarter
    // limits, which are built from year and month alone.
    case fnEndOfWeek: return c.Number(BeginOfWeekOf(d, monday) + 6);
    case fnWeekOfYear:
      return c.Number(PeriodIndexInYear(DateToPeriod(d, prWeek, monday), prWeek, monday));
    default: c.Fail();
  }
}

}  // namespace qy
