/*
 * Converts between calendar dates or clock times and serial doubles. Encoding turns a date into
 * days from 1 January 1970 and shifts that count to the 1899 base; decoding first clamps the
 * value, then runs the same steps backwards. Whole days and time of day are worked out separately,
 * and the two encoded parts are joined by adding them.
 */
#include "lib/dates.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "lib/formats.h"

namespace qy {

namespace {
// Days between 1 January 1970 and 30 December 1899.
constexpr std::int64_t kUnixEpochSerial = 25569;

// Days since 1 January 1970 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so the leap day comes last and one formula fits the month
  // lengths. 1 January 1970 counts as January of 1969: era 4, yoe 369, doy 306, doe 135080, and 4
  // * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  // The offset for negative z makes the division round down, so doe stays within 0..146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

// Whole days of d, held within a range where the calendar arithmetic cannot
// overflow and the year fits an int (a value read from a file may be huge,
// infinite or not a number).
std::int64_t Serial(TDateTime d) {
  constexpr double kLimit = 1e11;  // some 270 million years
  // The negated comparison also catches a NaN, which fails every ordering test and must not reach
  // the integer cast.
  if (!(d > -kLimit)) return std::isnan(d) ? 0 : static_cast<std::int64_t>(-kLimit);
  if (!(d < kLimit)) return static_cast<std::int64_t>(kLimit);
  return static_cast<std::int64_t>(std::trunc(d));
}

// Milliseconds of the day in d's time part.
std::int64_t TimeMs(TDateTime d) {
  const double frac = std::fabs(d - std::trunc(d));
  std::int64_t ms = std::llround(frac * 86400000.0);
  // A fraction just below 1 can round to 86400000, which DecodeTime would turn into hour 24.
  return ms >= 86400000 ? 86399999 : ms;
}
}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
  // The month is checked before DaysInMonth uses it as an array index. On failure out is left
  // untouched.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    return false;
  out = static_cast<double>(DaysFromCivil(year, month, day) + kUnixEpochSerial);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime d;
  if (!TryEncodeDate(year, month, day, d)) throw EConvertError("Invalid date");
  return d;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
      msec > 999)
    return false;
  out = ((hour * 3600.0 + minute * 60.0 + second) * 1000.0 + msec) / 86400000.0;
  return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  TDateTime t;
  if (!TryEncodeTime(hour, minute, second, msec, t)) throw EConvertError("Invalid time");
  return t;
}

void DecodeDate(TDateTime d, int& year, int& month, int& day) {
  CivilFromDays(Serial(d) - kUnixEpochSerial, year, month, day);
}

void DecodeTime(TDateTime d, int& hour, int& minute, int& second, int& msec) {
  std::int64_t ms = TimeMs(d);
  msec = static_cast<int>(ms % 1000);
  ms /= 1000;
  second = static_cast<int>(ms % 60);
  ms /= 60;
  minute = static_cast<int>(ms % 60);
  hour = static_cast<int>(ms / 60);
}

// Serial 0 gives (-1 % 7 + 7) % 7 + 1 = 7. Adding 7 is needed because % keeps the sign of a
// negative serial.
int DayOfWeek(TDateTime d) {
  // 30 December 1899 was a Saturday.
  return static_cast<int>(((Serial(d) - 1) % 7 + 7) % 7) + 1;
}

std::int32_t DateSerial(TDateTime d) { return static_cast<std::int32_t>(std::trunc(d)); }

TDateTime Now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // Adding the time is right only for days from the base date on; before it, the fraction would
  // have to be subtracted.
  return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
         EncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec, 0);
}

}  // namespace qy
