/*
 * Turns the text of a scheduled task into a checked command and a next due time, and formats both
 * for lists and requests. An entry is split at its first comma: the right part is checked as a
 * command, the left part is read as a time of day and a date given by a day name or by numbers.
 * Bad input is reported in the result, as an Invalid time or as a marker in place of the command.
 * No state is kept between calls.
 */
#include "programs/taskclock/task_rules.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <optional>
#include <vector>

#include "lib/msg_names.h"

namespace qy::taskclock {

namespace {

using namespace std::chrono;

std::string TrimText(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::string UpperText(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A whole decimal number with an optional sign; nothing otherwise.
std::optional<long> ReadInteger(const std::string& text) {
  const std::string trimmed = TrimText(text);
  // Nine characters at most keep the value below a billion, so stol cannot overflow a 32-bit long.
  if (trimmed.empty() || trimmed.size() > 9) return std::nullopt;
  std::size_t i = trimmed[0] == '-' || trimmed[0] == '+' ? 1 : 0;
  if (i == trimmed.size()) return std::nullopt;
  for (std::size_t j = i; j < trimmed.size(); ++j)
    if (!std::isdigit(static_cast<unsigned char>(trimmed[j]))) return std::nullopt;
  return std::stol(trimmed);
}

// "h:mm" or "h:mm:ss" as seconds into the day.
std::optional<seconds> ReadTimeOfDay(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t colon; (colon = text.find(':', start)) != std::string::npos; start = colon + 1)
    parts.push_back(text.substr(start, colon - start));
  parts.push_back(text.substr(start));
  if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
  const std::array<long, 3> limits{23, 59, 59};
  long total = 0;
  // The loop runs three times even for "7:30", so the missing seconds count as 0: the total goes
  // 7, 450, 27000.
  for (std::size_t i = 0; i < 3; ++i) {
    long value = 0;
    if (i < parts.size()) {
      const auto read = ReadInteger(parts[i]);
      // The sign is looked for in the text because "-0" and "+8" would pass the range check.
      if (!read || *read < 0 || *read > limits[i] ||
          parts[i].find_first_of("+-") != std::string::npos)
        return std::nullopt;
      value = *read;
    }
    total = total * 60 + value;
  }
  return seconds(total);
}

// 1 for Sunday .. 7 for Saturday; 0 when the text names no day.
int DayNumber(const std::string& text) {
  // Only the exact three-letter forms match, in either case; "Monday" gives 0 and then fails as a
  // number in ComputeNextTime.
  static const std::array<const char*, 7> english{"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
  static const std::array<const char*, 7> french{"DIM", "LUN", "MAR", "MER", "JEU", "VEN", "SAM"};
  const std::string upper = UpperText(text);
  for (int i = 0; i < 7; ++i)
    if (upper == english[i] || upper == french[i]) return i + 1;
  return 0;
}

std::optional<sys_days> ValidDate(long day, long month, long year) {
  const year_month_day date{std::chrono::year(static_cast<int>(year)),
                            std::chrono::month(static_cast<unsigned>(month)),
                            std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok()) return std::nullopt;
  return sys_days(date);
}

// The next date of the numbers of a date part, or nothing when they make no
// valid time. `late` is true when the task's time of day is already past.
std::optional<sys_days> NextDate(const std::vector<long>& numbers, sys_days today, bool late,
                                 bool& oneShot) {
  const year_month_day ymd(today);
  const long todayDay = static_cast<unsigned>(ymd.day());
  switch (numbers.size()) {
    case 0: return late ? today + days(1) : today;
    case 1: {
      const long d = numbers[0];
      // The day has gone by this month, so it is counted from the first of the next one: "5" on 16
      // September is 1 October plus 4 days. Starting at day 1 avoids adding a month to a date such
      // as 31 January, which has no counterpart in February.
      if (d < todayDay || (d == todayDay && late)) {
        const sys_days firstNext =
            sys_days(year_month_day(ymd.year(), ymd.month(), std::chrono::day(1)) + months(1));
        return firstNext + days(d - 1);
      }
      // Plain day counting, without a check of the month's length: "31" on 16 September adds 15
      // days and gives 1 October.
      return today + days(d - todayDay);
    }
    case 2: {
      const long year = static_cast<int>(ymd.year());
      // The current year is tried first, so 29/02 is refused in a year without that day instead of
      // waiting for a leap year.
      auto date = ValidDate(numbers[0], numbers[1], year);
      if (!date) return std::nullopt;
      if (*date < today || (*date == today && late))
        date = ValidDate(numbers[0], numbers[1], year + 1);
      return date;
    }
    // A whole date is returned even when it lies in the past, which makes the task due at once.
    case 3: oneShot = true; return ValidDate(numbers[0], numbers[1], numbers[2]);
    default: return std::nullopt;
  }
}

}  // namespace

// A command that passes CheckedCommand starts with "run?" in some mix of cases, so it cannot be
// taken for a marker.
bool IsMarker(const std::string& command) { return command.rfind("ERROR", 0) == 0; }

std::string CheckedCommand(const std::string& command) {
  const std::string upper = UpperText(command);
  if (upper.rfind("RUN?", 0) != 0) return "ERROR1";
  if (upper.find("REPORT=") == std::string::npos) return "ERROR2";
  if (upper.find("DEST=") == std::string::npos) return "ERROR3";
  if (upper.find("USERID=") != std::string::npos || upper.find("PASSWORD=") != std::string::npos)
    return "ERROR4";
  return command;
}

TNextTime ComputeNextTime(const std::string& when, TLocalTime now, bool& oneShot) {
  oneShot = false;
  const TNextTime invalid;
  std::string timeText = when;
  std::string datePart;
  const auto blank = when.find(' ');
  if (blank != std::string::npos) {
    datePart = when.substr(0, blank);
    timeText = TrimText(when.substr(blank + 1));
  } else if (when.find(':') == std::string::npos) {
    return invalid;  // empty, or neither a date part nor a time
  }
  const auto time = ReadTimeOfDay(timeText);
  if (!time) return invalid;
  const sys_days today(floor<days>(now).time_since_epoch());
  const seconds nowTime = now - floor<days>(now);
  // Strictly earlier: a time equal to now is still today's, so a caller moving a task on must pass
  // a later now, as QueueDueTasks does.
  const bool late = *time < nowTime;

  std::optional<sys_days> next;
  if (const int named = DayNumber(datePart); named != 0) {
    // c_encoding counts from Sunday as 0; adding 1 matches DayNumber.
    const int a = static_cast<int>(weekday(today).c_encoding()) + 1;
    int b = named;
    // A day already gone moves a week on: Monday (2) seen from Wednesday (4) becomes 9, five days
    // ahead.
    if (a > b || (a == b && late)) b += 7;
    next = today + days(b - a);
  } else {
    std::vector<long> numbers;
    if (!datePart.empty()) {
      std::size_t start = 0;
      for (;;) {
        const auto slash = datePart.find('/', start);
        const auto number = ReadInteger(datePart.substr(start, slash - start));
        if (!number) return invalid;
        numbers.push_back(std::max(1L, *number));
        if (slash == std::string::npos) break;
        start = slash + 1;
      }
    }
    next = NextDate(numbers, today, late, oneShot);
  }
  if (!next) return invalid;
  return {TNextState::At, TLocalTime(next->time_since_epoch()) + *time};
}

TTaskEntry MakeTask(const std::string& name, const std::string& entry, TLocalTime now) {
  TTaskEntry task;
  task.Name = name;
  task.Entry = entry;
  const auto comma = entry.find(',');
  if (comma == std::string::npos) {
    task.ErrorReport = true;
    // The entry is encoded because a bare "&" in it would start another query field.
    task.Command = "LogSchedulerError?Task=" + PercentEncode(entry);
    task.Next = {TNextState::At, now};
    return task;
  }
  task.When = TrimText(entry.substr(0, comma));
  task.Command = CheckedCommand(TrimText(entry.substr(comma + 1)));
  task.Next = ComputeNextTime(task.When, now, task.OneShot);
  return task;
}

std::string SortKey(const TNextTime& next) {
  if (next.State != TNextState::At) return "";
  const auto day = floor<days>(next.Time);
  const year_month_day ymd(sys_days(day.time_since_epoch()));
  const hh_mm_ss<seconds> hms(next.Time - day);
  char text[32];
  // Fixed widths with leading zeros make text order the same as time order.
  std::snprintf(text, sizeof text, "%04d%02u%02u%02ld%02ld%02ld", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<long>(hms.hours().count()), static_cast<long>(hms.minutes().count()),
                static_cast<long>(hms.seconds().count()));
  return text;
}

std::string ScheduleTimeText(const TNextTime& next) {
  if (next.State != TNextState::At) return "ERROR0";
  const std::string key = SortKey(next);
  // Cuts the key at fixed places: 20260916080000 becomes 16/09/2026 08:00:00.
  return key.substr(6, 2) + "/" + key.substr(4, 2) + "/" + key.substr(0, 4) + " " +
         key.substr(8, 2) + ":" + key.substr(10, 2) + ":" + key.substr(12, 2);
}

std::string PercentEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // As a plain char, a byte above 127 may be negative and would index outside the hex table.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 15];
    }
  }
  return out;
}

std::vector<std::string> QueryFormFields(const std::string& query) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  // After the last field start is size + 1, which ends the loop; an empty query gives one empty
  // field, dropped below.
  while (start <= query.size()) {
    const auto amp = std::min(query.find('&', start), query.size());
    std::string field;
    // Decoding comes after the split at "&", so an encoded "%26" stays inside its field.
    for (std::size_t i = start; i < amp; ++i) {
      const char c = query[i];
      if (c == '+') {
        field += ' ';
      } else if (c == '%' && i + 2 < amp &&
                 std::isxdigit(static_cast<unsigned char>(query[i + 1])) &&
                 std::isxdigit(static_cast<unsigned char>(query[i + 2]))) {
        field += static_cast<char>(std::stoi(query.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        field += c;
      }
    }
    if (!field.empty()) fields.push_back(field);
    start = amp + 1;
  }
  return fields;
}

std::string TaskRequestUrl(const std::string& serverAddress, const std::string& requestPath) {
  const bool closed = !serverAddress.empty() && serverAddress.back() == '/';
  return "http://" + serverAddress + (closed ? "" : "/") + requestPath;
}

std::int32_t NeverRunsMessage(const TTaskEntry& task) {
  constexpr std::int32_t kFirst = Msg::ScheduleFirstError;
  // An invalid time wins over a marker when a task has both.
  if (task.Next.State == TNextState::Invalid) return kFirst;
  if (task.Command.size() == 6 && IsMarker(task.Command) && task.Command[5] >= '1' &&
      task.Command[5] <= '4')
    return kFirst + (task.Command[5] - '0');
  return 0;
}

std::string TaskRequestPath(const TTaskEntry& task) {
  const char joint = task.Command.find('?') != std::string::npos ? '&' : '?';
  return task.Command + joint + "Confirm=0";
}

}  // namespace qy::taskclock
