// The scheduler's task list over its task file: reload on every poll, call
// the tasks that are due, write the schedule list. The clock and the call
// are the caller's, so a poll can be run on a fixed date in a test.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "programs/taskclock/task_rules.h"

namespace qy::taskclock {

// The "[Tasks]" entries of a task file, in file order (names kept as
// written; a later duplicate of a name, compared without case, is ignored).
// A file with no section at all is first rewritten with "[Tasks]" as its
// first line. A missing file has no entries.
std::vector<std::pair<std::string, std::string>> ReadTaskFile(const std::string& path);

// Replaces the file's whole text under an exclusive lock on "<path>.lock"
// (the server's scheduler page takes the same lock), through a new file
// renamed over it: a reader sees the old text or the new, never half.
// False when it cannot be written.
bool WriteTaskFileText(const std::string& path, const std::string& text);

// Removes the entry of `name` (without case) from "[Tasks]", under the lock.
bool DeleteTaskEntry(const std::string& path, const std::string& name);

class TScheduler {
 public:
  // Makes the request of a task (its path and query below the server
  // address); false or an exception when the call failed.
  using TCall = std::function<bool(const std::string& requestPath)>;

  TScheduler(std::string taskFile, TCall call);

  // Brings the list in line with the task file: changed and removed entries
  // are dropped, new ones read with their next time at `now`.
  void ReloadTasks(TLocalTime now);
  // One poll: reload, then call every task that is due, in list order. A
  // failing call leaves its task due for the next poll and does not stop
  // the others.
  void Poll(TLocalTime now);
  // The schedule list's text: reload, then one line per task not done,
  // those without a valid time first, then by next time.
  std::string ScheduleText(TLocalTime now);

  const std::vector<TTaskEntry>& Tasks() const { return tasks_; }

  // Told once about each task read that can never run (its number,
  // NeverRunsMessage), again only when its entry changes: such a task is
  // never called, and nothing else would say so.
  std::function<void(const TTaskEntry& task, std::int32_t message)> OnNeverRuns;

 private:
  void CheckAndRun(TTaskEntry& task, TLocalTime now);

  std::string taskFile_;
  TCall call_;
  std::vector<TTaskEntry> tasks_;
};

}  // namespace qy::taskclock
