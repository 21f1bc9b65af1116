// Periods: a date's day, week, month... held as one integer, the period
// number; consecutive periods have consecutive numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/datatypes.h"
#include "lib/dates.h"
#include "lib/formats.h"

namespace qy {

// "Day", "Week", "Month", "2Months", "Quarter", "4Months", "Semester", "Year",
// "10Days", and "" for prNone.
const char* PeriodicityName(TPeriodicity p);
// The initial period formats ("[Day]dd/mm/yyyy", "[Week]xx-yyyy"...).
const char* InitialPeriodFormat(TPeriodicity p);

// Routines that depend on the first day of the week take `weekStartsOnMonday`
// (the settings' WeekStartsOnMonday). Failures raise message 6.
std::int32_t DateToPeriod(TDateTime date, TPeriodicity p, bool weekStartsOnMonday = true);
TDateTime PeriodToDate(std::int32_t period, TPeriodicity p, bool weekStartsOnMonday = true);
std::uint16_t PeriodYear(std::int32_t period, TPeriodicity p, bool weekStartsOnMonday = true);
std::uint16_t PeriodIndexInYear(std::int32_t period, TPeriodicity p,
                                bool weekStartsOnMonday = true);
void DecodePeriod(std::int32_t period, TPeriodicity p, std::uint16_t& year, std::uint16_t& index,
                  bool weekStartsOnMonday = true);
std::int32_t EncodePeriod(std::uint16_t year, std::uint16_t index, TPeriodicity p,
                          bool weekStartsOnMonday = true);
// Start of week 1 of the year (ISO 8601 week 1 when weeks start on Monday).
TDateTime FirstWeekStartDate(int year, bool weekStartsOnMonday = true);

std::string FormatPeriod(std::string_view format, std::int32_t period, TPeriodicity p,
                         const TFormatSettings& fs);
std::string PeriodToStr(std::int32_t period, TPeriodicity p, const TFormatSettings& fs);
// Raises message 2 ("StrToPeriod") on any failure.
std::int32_t StrToPeriod(std::string_view text, TPeriodicity p, const TFormatSettings& fs);

TPeriodicity FindPeriodicity(std::string_view format);
TPeriodicity PeriodicityByName(std::string_view name);  // raises 33
std::string ExtractFormat(std::string_view format);

int MonthLength(TDateTime d);
TDateTime NextMonth(TDateTime d);
TDateTime PrevMonth(TDateTime d);

}  // namespace qy
