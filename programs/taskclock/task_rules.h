// The scheduler's task rules: a task file entry read into its when-text and
// command, the command's checks, the next time a task is due on a given
// clock, and the lines of the schedule list. No clock of its own and no
// files: the callers pass "now", so every rule can be tried on a fixed date.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace qy::taskclock {

// A local wall-clock instant, to the second.
using TLocalTime = std::chrono::local_seconds;

// Where a task stands: due at a time, without any valid time (shown as
// "ERROR0", never called), or done (a one-shot task after its run).
enum class TNextState { At, Invalid, Done };

struct TNextTime {
  TNextState State = TNextState::Invalid;
  TLocalTime Time{};
};

struct TTaskEntry {
  std::string Name;
  std::string Entry;         // the whole value, as the task file holds it
  std::string When;          // trimmed text before the first comma
  std::string Command;       // trimmed text after it, or its marker "ERROR1".."ERROR4"
  bool ErrorReport = false;  // the entry had no comma: its command reports it once
  bool OneShot = false;      // the when-text names a whole date
  TNextTime Next;
};

// "ERROR1".."ERROR4" for a command that breaks a rule (checked in that
// order: not "RUN?", no "REPORT=", no "DEST=", a user id or password given),
// else the command itself.
std::string CheckedCommand(const std::string& command);
bool IsMarker(const std::string& command);

// Reads one entry; its next time is computed against `now`. An entry without
// a comma becomes a report of itself, due at once.
TTaskEntry MakeTask(const std::string& name, const std::string& entry, TLocalTime now);

// The next time of a when-text at `now`; sets oneShot for a whole date. An
// empty when-text, one with neither a blank nor a colon, an unknown day name,
// a number or time that cannot be read or an impossible date give Invalid.
TNextTime ComputeNextTime(const std::string& when, TLocalTime now, bool& oneShot);

// The sort key "yyyymmddhhnnss" of a next time (empty for Invalid).
std::string SortKey(const TNextTime& next);
// "dd/mm/yyyy hh:nn:ss", or "ERROR0" for Invalid.
std::string ScheduleTimeText(const TNextTime& next);

// The request a task makes: the command's path and query below the server
// address, with "Confirm=0" added; the login goes in the body, never the URL.
// An error report's entry text is percent-encoded.
std::string TaskRequestPath(const TTaskEntry& task);

// The address a task's request goes to: "http://", the server address and
// the request path. The server writes its address with a closing "/"; one
// typed without it (host:port) means the same place, not "host:portrun?".
std::string TaskRequestUrl(const std::string& serverAddress, const std::string& requestPath);

// The message of a task that can never run: 10410 for a when-text without a
// valid time, else 10410 + n for a command replaced by its marker "ERRORn"
// (the texts the server's scheduler page shows); 0 for a task that runs.
std::int32_t NeverRunsMessage(const TTaskEntry& task);

// A request path's query as form fields "name=value", "+" read as a blank and
// "%XX" as a byte: the scheduler posts them with its login, so that nothing
// of the request travels in the address.
std::vector<std::string> QueryFormFields(const std::string& query);

// Percent-encodes everything but unreserved characters.
std::string PercentEncode(const std::string& text);

}  // namespace qy::taskclock
