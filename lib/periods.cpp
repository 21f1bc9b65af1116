/*
 * Converts dates to period numbers and back, splits those numbers into a year and an index, and
 * reads and writes them as text. A day's number is its date serial, a week's counts blocks of
 * seven days, and the others are year * periods per year + index - 1, which a division and a
 * remainder undo. DecodePeriod works out the year of a week from FirstWeekStartDate, and
 * PeriodYear and PeriodIndexInYear turn to it for weeks; for the rest it asks those two. The text
 * routines build on this arithmetic and take separators and default formats from the settings.
 */
#include "lib/periods.h"

#include <cmath>

#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/strings.h"

namespace qy {

namespace {

// Indexed by TPeriodicity, like the next table: entries must keep the enum's order, with prNone's
// empty one last.
constexpr const char* kNames[kPeriodicityCount] = {
    "Day", "Week", "Month", "2Months", "Quarter", "4Months", "Semester", "Year", "10Days", ""};

constexpr const char* kInitialFormats[kPeriodicityCount] = {
    "[Day]dd/mm/yyyy",     "[Week]xx-yyyy",
    "[Month]mm/yyyy",      "[2Months]x-yyyy",
    "[Quarter]x-yyyy",     "[4Months]x-yyyy",
    "[Semester]x-yyyy",    "[Year]yyyy",
    "[10Days]mm/yyyy - z", ""};

// Periods per year of the periodicities counted in months or parts of months.
int PerYear(TPeriodicity p) {
  // The result is 0 for days, weeks and prNone, so callers deal with those before dividing by it.
  // 12 / PerYear is a period's length in months, except for pr10Days, which needs branches of its
  // own.
  switch (p) {
    case prMonth: return 12;
    case pr2Months: return 6;
    case prQuarter: return 4;
    case pr4Months: return 3;
    case prSemester: return 2;
    case prYear: return 1;
    case pr10Days: return 36;
    default: return 0;
  }
}

int W(bool weekStartsOnMonday) { return weekStartsOnMonday ? 1 : 0; }

// Runs `body`, turning any failure into message 6 with `routine` as detail.
template <typename F>
auto Guarded(const char* routine, F body) -> decltype(body()) {
  // A nested failure is renamed too: when FirstWeekStartDate fails inside EncodePeriod, the
  // message carries "EncodePeriod".
  try {
    return body();
  } catch (...) {
    RaiseError(Msg::BadFunctionCall, routine);
  }
}

// The range is tested in the negative so that a NaN, for which both comparisons are false, is
// refused too. The open upper bound lets through any time on the last day of 9999.
void CheckDate(TDateTime d) {
  // Years 1 to 9999.
  if (!(d >= -693593.0 && d < 2958466.0)) throw EConvertError("Invalid date");
}

void CheckPeriodicity(TPeriodicity p) {
  if (p >= prNone) throw EConvertError("Invalid periodicity");
}

}  // namespace

const char* PeriodicityName(TPeriodicity p) { return kNames[p < prNone ? p : prNone]; }
const char* InitialPeriodFormat(TPeriodicity p) { return kInitialFormats[p < prNone ? p : prNone]; }

TDateTime FirstWeekStartDate(int year, bool weekStartsOnMonday) {
  return Guarded("FirstWeekStartDate", [&] {
    const TDateTime j = EncodeDate(year, 1, 1);
    const int k = DayOfWeek(j);
    // k counts from Sunday = 1. With weeks from Monday, Thursday 1 January 2026 has k = 5 and week
    // 1 starts three days earlier, on 29 December; Friday 1 January 2021 has k = 6 and gives j - 6
    // + 1 + 8, 4 January.
    return k <= 5 ? j - k + W(weekStartsOnMonday) + 1 : j - k + W(weekStartsOnMonday) + 8;
  });
}

std::int32_t DateToPeriod(TDateTime date, TPeriodicity p, bool weekStartsOnMonday) {
  return Guarded("DateToPeriod", [&]() -> std::int32_t {
    CheckPeriodicity(p);
    CheckDate(date);
    if (p == prDay) return DateSerial(date);
    // Serial 1 is a Sunday, so taking off W + 1 puts week starts on multiples of 7: Monday 1
    // January 2024, serial 45292, gives 45290 / 7 = 6470, and PeriodToDate returns 6470 * 7 + 2 =
    // 45292.
    if (p == prWeek) return DateSerial(date - W(weekStartsOnMonday) - 1) / 7;
    int y, m, d;
    DecodeDate(date, y, m, d);
    // The min keeps a 31st in the third part of its month: 31 March 2024 gives 2024 * 36 + 6 + 2 =
    // 72872, where a plain 30 / 10 would give the first part of April.
    if (p == pr10Days) return y * 36 + (m - 1) * 3 + std::min(d - 1, 29) / 10;
    const int n = PerYear(p);
    // For quarters n is 4 and 12 / n is 3 months: May 2024 gives 2024 * 4 + 4 / 3 = 8097.
    return y * n + (m - 1) / (12 / n);
  });
}

TDateTime PeriodToDate(std::int32_t period, TPeriodicity p, bool weekStartsOnMonday) {
  return Guarded("PeriodToDate", [&]() -> TDateTime {
    CheckPeriodicity(p);
    if (p == prDay) return period;
    if (p == prWeek) return static_cast<double>(period) * 7 + W(weekStartsOnMonday) + 1;
    if (p == prYear) return EncodeDate(period, 1, 1);
    if (p == pr10Days) {
      // 72872 leaves a = 8, which gives month 8 / 3 + 1 = 3 and day 2 * 10 + 1 = 21: the first day
      // of the period.
      const int a = period % 36;
      return EncodeDate(period / 36, a / 3 + 1, (a % 3) * 10 + 1);
    }
    const int n = PerYear(p);
    return EncodeDate(period / n, (period % n) * (12 / n) + 1, 1);
  });
}

void DecodePeriod(std::int32_t period, TPeriodicity p, std::uint16_t& year, std::uint16_t& index,
                  bool weekStartsOnMonday) {
  // The prWeek tests here and in the two functions below keep their mutual calls from going round
  // in circles.
  if (p != prWeek) {
    year = PeriodYear(period, p, weekStartsOnMonday);
    index = PeriodIndexInYear(period, p, weekStartsOnMonday);
    return;
  }
  const TDateTime d = PeriodToDate(period, prWeek, weekStartsOnMonday);
  int y, m, day;
  DecodeDate(d, y, m, day);
  // A week that starts in late December can belong to the next year: with weeks from Monday, 30
  // December 2024 is the start of week 1 of 2025, so y becomes 2025 and the index 1.
  if (d < FirstWeekStartDate(y, weekStartsOnMonday)) --y;
  else if (d >= FirstWeekStartDate(y + 1, weekStartsOnMonday)) ++y;
  year = static_cast<std::uint16_t>(y);
  index = static_cast<std::uint16_t>(
      std::llround(d - FirstWeekStartDate(y, weekStartsOnMonday)) / 7 + 1);
}

std::uint16_t PeriodYear(std::int32_t period, TPeriodicity p, bool weekStartsOnMonday) {
  if (p == prWeek) {
    std::uint16_t year, index;
    DecodePeriod(period, p, year, index, weekStartsOnMonday);
    return year;
  }
  return Guarded("PeriodYear", [&]() -> std::uint16_t {
    CheckPeriodicity(p);
    if (p == prDay) {
      CheckDate(period);
      int y, m, d;
      DecodeDate(period, y, m, d);
      return static_cast<std::uint16_t>(y);
    }
    // Days and weeks have returned and prNone was refused, so the divisor is not 0.
    return static_cast<std::uint16_t>(period / PerYear(p));
  });
}

std::uint16_t PeriodIndexInYear(std::int32_t period, TPeriodicity p, bool weekStartsOnMonday) {
  if (p == prWeek) {
    std::uint16_t year, index;
    DecodePeriod(period, p, year, index, weekStartsOnMonday);
    return index;
  }
  if (p == prDay) {
    const int y = PeriodYear(period, p, weekStartsOnMonday);
    return static_cast<std::uint16_t>(period - DateSerial(EncodeDate(y, 1, 1)) + 1);
  }
  const int n = PerYear(p);
  if (n == 0) RaiseError(Msg::BadFunctionCall, "PeriodIndexInYear");
  return static_cast<std::uint16_t>(period % n + 1);
}

// The reverse of DecodePeriod. The index is not held to the year's count: month 13 of 2024 is 2024
// * 12 + 12 = 24300, the number of January 2025.
std::int32_t EncodePeriod(std::uint16_t year, std::uint16_t index, TPeriodicity p,
                          bool weekStartsOnMonday) {
  return Guarded("EncodePeriod", [&]() -> std::int32_t {
    CheckPeriodicity(p);
    if (p == prDay) return DateSerial(EncodeDate(year, 1, 1)) + index - 1;
    if (p == prWeek)
      return DateSerial(FirstWeekStartDate(year, weekStartsOnMonday) - W(weekStartsOnMonday) - 1) /
                 7 +
             index - 1;
    return year * PerYear(p) + index - 1;
  });
}

TPeriodicity FindPeriodicity(std::string_view format) {
  std::string_view name = format;
  // Accepts a whole format such as "[Week]xx-yyyy" or a bare name. An unclosed bracket leaves an
  // empty name, which matches nothing because the loop stops before prNone.
  if (!format.empty() && format[0] == '[') {
    const std::size_t close = format.find(']');
    name = close == std::string_view::npos ? std::string_view() : format.substr(1, close - 1);
  }
  for (int p = prDay; p <= pr10Days; ++p)
    if (SameTextAscii(name, kNames[p])) return static_cast<TPeriodicity>(p);
  return prNone;
}

TPeriodicity PeriodicityByName(std::string_view name) {
  const TPeriodicity p = FindPeriodicity(name);
  if (p == prNone) RaiseError(Msg::BadName, std::string(name));
  return p;
}

std::string ExtractFormat(std::string_view format) {
  const std::size_t close = format.find(']');
  return std::string(close == std::string_view::npos ? format : format.substr(close + 1));
}

std::string FormatPeriod(std::string_view format, std::int32_t period, TPeriodicity p,
                         const TFormatSettings& fs) {
  if (format.empty() && p < prNone) format = fs.DefaultPeriodFormats[p];
  if (!format.empty() && format[0] == '[') {
    const std::size_t close = format.find(']');
    if (close == std::string_view::npos) return {};
    format.remove_prefix(close + 1);
  }
  // These three are written as the date of their first day, so the empty result for period 0 below
  // does not apply to them.
  if (p == prDay || p == prMonth || p == prYear)
    return FormatDateTime(format, PeriodToDate(period, p, fs.WeekStartsOnMonday), fs);
  if (period == 0 || format.empty()) return {};

  const bool tenDays = p == pr10Days;
  std::uint16_t year = 0, index = 0;
  DecodePeriod(period, p, year, index, fs.WeekStartsOnMonday);
  // The decoded index runs from 1 to 36 here, so month and part come straight from the number:
  // 72872 gives month 3, part 3.
  const int month = tenDays ? (period % 36) / 3 + 1 : 0;
  const int part = tenDays ? period % 3 + 1 : 0;
  auto pad = [](int v, std::size_t width) {
    std::string s = std::to_string(v);
    if (s.size() < width) s.insert(0, width - s.size(), '0');
    return s;
  };
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  auto run = [&](std::size_t i, char letter, std::size_t max) {
    std::size_t n = 0;
    while (n < max && i + n < format.size() && upper(format[i + n]) == letter) ++n;
    return n;
  };

  std::string out;
  bool literal = false;
  std::size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    const char u = upper(c);
    if (c == '"') {
      literal = !literal;
      ++i;
    } else if (c == '-') {
      out += fs.PeriodSeparator;
      ++i;
    } else if (c == '/') {
      out += fs.DateSeparator;
      ++i;
    } else if (literal) {
      out += c;
      ++i;
    } else if (u == 'Y') {
      // Three letters count as two and the third starts a new run: "yyy" writes 2024 as "24"
      // followed by "2024".
      const std::size_t n = run(i, 'Y', 4);
      if (n == 4) out += pad(year, 4), i += 4;
      else if (n >= 2) out += pad(year % 100, 2), i += 2;
      else out += std::to_string(year), i += 1;
    } else if (u == 'X') {
      const std::size_t n = run(i, 'X', 2);
      out += pad(index, n);
      i += n;
    } else if (u == 'M' && tenDays) {
      const std::size_t n = run(i, 'M', 2);
      out += pad(month, n);
      i += n;
    } else if (u == 'Z' && tenDays) {
      out += std::to_string(part);
      ++i;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::string PeriodToStr(std::int32_t period, TPeriodicity p, const TFormatSettings& fs) {
  return FormatPeriod(p < prNone ? std::string_view(fs.DefaultPeriodFormats[p]) : "", period, p,
                      fs);
}

std::int32_t StrToPeriod(std::string_view text, TPeriodicity p, const TFormatSettings& fs) {
  // The texts are read by the Try readers; what may still throw is the
  // period arithmetic on a date out of range.
  try {
    switch (p) {
      case prDay:
        if (const auto d = TryStrToDateTime(text, fs)) return DateSerial(*d);
        break;
      case prMonth: {
        TFormatSettings dayFirst = fs;
        // The day is put in front, so the text must be read day first whatever the user's own date
        // format: with "/" as separator, "03/2024" is read as "01/03/2024".
        dayFirst.ShortDateFormat = "dd/mm/yyyy";
        const std::string full = "01" + fs.DateSeparator + std::string(text);
        if (const auto d = TryStrToDateTime(full, dayFirst))
          return DateToPeriod(*d, prMonth, fs.WeekStartsOnMonday);
        break;
      }
      case prYear:
        if (const auto y = TryQyStrToInt(text, fs)) return *y;
        break;
      case prWeek:
      case pr2Months:
      case prQuarter:
      case pr4Months:
      case prSemester: {
        const std::string& def = fs.DefaultPeriodFormats[p];
        const std::size_t x = def.find('x'), y = def.find('y');
        // Only the order of x and y matters: it tells which side of the separator holds the index.
        // With "[Week]xx-yyyy" and "-" as separator, "05-2024" is index 5 of 2024.
        const std::size_t posX = x == std::string::npos ? 0 : x + 1;
        const std::size_t posY = y == std::string::npos ? 0 : y + 1;
        std::string first, rest;
        SegmentString(text, fs.PeriodSeparator, first, rest);
        const auto a = TryQyStrToInt(first, fs), b = TryQyStrToInt(rest, fs);
        if (!a || !b) break;
        std::int32_t index = posX < posY ? *a : *b;
        std::int32_t year = posX < posY ? *b : *a;
        // Short years fall in the 1900s: 97 becomes 1997 and 24 becomes 1924.
        if (year < 100) year += 1900;
        if (year < 0 || year > 0xFFFF || index < 0 || index > 0xFFFF) break;
        return EncodePeriod(static_cast<std::uint16_t>(year), static_cast<std::uint16_t>(index), p,
                            fs.WeekStartsOnMonday);
      }
      default: break;
    }
  } catch (...) {
  }
  // Each break and each swallowed exception ends here, so an unreadable text and a date out of
  // range raise the same message.
  RaiseError(Msg::InternalError, "StrToPeriod");
}

int MonthLength(TDateTime d) {
  return Guarded("MonthLength", [&] {
    CheckDate(d);
    int y, m, day;
    DecodeDate(d, y, m, day);
    return DaysInMonth(y, m);
  });
}

// The result is the 1st of the month, so 31 January gives 1 February and not a day that February
// lacks.
TDateTime NextMonth(TDateTime d) {
  return Guarded("", [&] {
    CheckDate(d);
    int y, m, day;
    DecodeDate(d, y, m, day);
    return m == 12 ? EncodeDate(y + 1, 1, 1) : EncodeDate(y, m + 1, 1);
  });
}

TDateTime PrevMonth(TDateTime d) {
  return Guarded("PrevMonth", [&] {
    CheckDate(d);
    int y, m, day;
    DecodeDate(d, y, m, day);
    if (m > 1) return EncodeDate(y, m - 1, 1);
    return EncodeDate(y > 1 ? y - 1 : 1, 12, 1);
  });
}

}  // namespace qy
