/*
 * Keeps an in-memory list of tasks in step with a text file of name=value entries and calls the
 * ones that are due. Poll and ScheduleText both begin with ReloadTasks, which leaves unchanged
 * entries alone, so their computed next times last from one poll to the next. Rewrites of the file
 * happen under a lock on a separate file and end in a rename, which is why plain reads take no
 * lock. A one-shot task whose call succeeded is removed from the file, and the next reload then
 * drops it from the list.
 */
#include "programs/taskclock/scheduler.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace qy::taskclock {

namespace {

std::string TrimEntryText(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool SameName(const std::string& a, const std::string& b) {
  // The size test comes first because std::equal reads as many characters from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string ReadWholeFile(const std::string& path, bool& found) {
  std::ifstream in(path, std::ios::binary);
  found = static_cast<bool>(in);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool IsSectionLine(const std::string& line) {
  const std::string trimmed = TrimEntryText(line);
  // The length test keeps a lone "[" or "]" from serving as both brackets; the callers' substr(1,
  // size - 2) relies on it.
  return trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']';
}

bool HasSection(const std::vector<std::string>& lines) {
  return std::any_of(lines.begin(), lines.end(), IsSectionLine);
}

// Holds an exclusive lock on "<path>.lock" while alive.
class TTaskFileLock {
 public:
  // The lock sits on a file of its own because ReplaceFileText renames a new file over the task
  // file, and a lock on the old one would not hold back whoever opens the new one. The constructor
  // waits until the lock is free.
  explicit TTaskFileLock(const std::string& path)
      : fd_(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~TTaskFileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  TTaskFileLock(const TTaskFileLock&) = delete;
  TTaskFileLock& operator=(const TTaskFileLock&) = delete;
  bool Ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

bool ReplaceFileText(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    // The flush before this test brings out late write errors, so an incomplete text is never
    // renamed over the good file.
    if (!out) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

}  // namespace

bool WriteTaskFileText(const std::string& path, const std::string& text) {
  TTaskFileLock lock(path);
  return lock.Ok() && ReplaceFileText(path, text);
}

std::vector<std::pair<std::string, std::string>> ReadTaskFile(const std::string& path) {
  bool found = false;
  std::vector<std::string> lines = SplitLines(ReadWholeFile(path, found));
  if (found && !HasSection(lines)) {
    // A plain list of name=value lines: give it its section (errors ignored).
    lines.insert(lines.begin(), "[Tasks]");
    TTaskFileLock lock(path);
    if (lock.Ok()) {
      bool stillThere = false;
      // Read again under the lock, since another process may have rewritten the file after the
      // first read. If the lock or the rewrite fails, the section line added in memory still lets
      // the entries be read.
      std::vector<std::string> current = SplitLines(ReadWholeFile(path, stillThere));
      if (stillThere && !HasSection(current)) {
        current.insert(current.begin(), "[Tasks]");
        ReplaceFileText(path, JoinLines(current));
        lines = current;
      }
    }
  }
  std::vector<std::pair<std::string, std::string>> entries;
  bool inTasks = false;
  for (const auto& line : lines) {
    if (IsSectionLine(line)) {
      const std::string trimmed = TrimEntryText(line);
      inTasks = SameName(trimmed.substr(1, trimmed.size() - 2), "Tasks");
      continue;
    }
    // The first "=" divides the line, so a value may hold more of them: "a=b?c=1" gives the name
    // "a" and the value "b?c=1".
    const auto equals = line.find('=');
    if (!inTasks || equals == std::string::npos) continue;
    const std::string name = TrimEntryText(line.substr(0, equals));
    if (name.empty() || name[0] == ';') continue;
    const bool known = std::any_of(entries.begin(), entries.end(),
                                   [&](const auto& entry) { return SameName(entry.first, name); });
    if (!known) entries.emplace_back(name, TrimEntryText(line.substr(equals + 1)));
  }
  return entries;
}

bool DeleteTaskEntry(const std::string& path, const std::string& name) {
  TTaskFileLock lock(path);
  if (!lock.Ok()) return false;
  bool found = false;
  const std::vector<std::string> lines = SplitLines(ReadWholeFile(path, found));
  if (!found) return false;
  std::vector<std::string> kept;
  bool inTasks = false;
  for (const auto& line : lines) {
    if (IsSectionLine(line)) {
      const std::string trimmed = TrimEntryText(line);
      inTasks = SameName(trimmed.substr(1, trimmed.size() - 2), "Tasks");
    } else if (const auto equals = line.find('=');
               inTasks && equals != std::string::npos &&
               SameName(TrimEntryText(line.substr(0, equals)), name)) {
      // Drops every line of that name, because a later duplicate that ReadTaskFile ignored would
      // otherwise become the live entry.
      continue;
    }
    kept.push_back(line);
  }
  // Calls ReplaceFileText and not WriteTaskFileText, which would open the lock file a second time
  // and wait forever for the lock held here.
  return ReplaceFileText(path, JoinLines(kept));
}

TScheduler::TScheduler(std::string taskFile, TCall call)
    : taskFile_(std::move(taskFile)), call_(std::move(call)) {}

void TScheduler::ReloadTasks(TLocalTime now) {
  const auto entries = ReadTaskFile(taskFile_);
  // A changed entry is erased here and added again below, so it moves to the end of the list and
  // gets a fresh next time. The value is compared exactly, the name without case.
  std::erase_if(tasks_, [&](const TTaskEntry& task) {
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&](const auto& e) { return SameName(e.first, task.Name); });
    return entry == entries.end() || entry->second != task.Entry;
  });
  for (const auto& [name, value] : entries) {
    const bool known = std::any_of(tasks_.begin(), tasks_.end(), [&](const TTaskEntry& task) {
      return SameName(task.Name, name);
    });
    if (known) continue;
    tasks_.push_back(MakeTask(name, value, now));
    if (const std::int32_t message = NeverRunsMessage(tasks_.back()); message && OnNeverRuns)
      OnNeverRuns(tasks_.back(), message);
  }
}

void TScheduler::CheckAndRun(TTaskEntry& task, TLocalTime now) {
  if (task.Next.State != TNextState::At || now < task.Next.Time || IsMarker(task.Command)) return;
  bool called = false;
  try {
    called = call_(TaskRequestPath(task));
  } catch (...) {
    called = false;
  }
  if (task.ErrorReport) {
    // Reported once, whatever the answer: it is never due again.
    task.Next = {};
    return;
  }
  if (!called) return;  // still due: tried again at the next poll
  if (task.OneShot) {
    // Done is set before the entry is deleted, so if the deletion fails, the unchanged entry stays
    // in the list as done and is not called again by this process.
    task.Next = {TNextState::Done, {}};
    DeleteTaskEntry(taskFile_, task.Name);
    return;
  }
  // From the next second on, so a run at the very minute is not due again.
  bool oneShot = false;
  // Counted from this poll's time and not from the time that was due: a task due at 08:00:00 and
  // called by a poll at 08:00:20 looks for its next time from 08:00:21.
  task.Next = ComputeNextTime(task.When, now + std::chrono::seconds(1), oneShot);
}

void TScheduler::Poll(TLocalTime now) {
  ReloadTasks(now);
  // The references stay valid through the loop because CheckAndRun changes the task and the file
  // but never adds to or removes from tasks_.
  for (auto& task : tasks_) CheckAndRun(task, now);
}

std::string TScheduler::ScheduleText(TLocalTime now) {
  ReloadTasks(now);
  std::vector<const TTaskEntry*> listed;
  for (const auto& task : tasks_)
    if (task.Next.State != TNextState::Done) listed.push_back(&task);
  // Stable, so tasks with equal keys keep their list order. The pointers hold only until the next
  // reload changes tasks_.
  std::stable_sort(listed.begin(), listed.end(), [](const TTaskEntry* a, const TTaskEntry* b) {
    return SortKey(a->Next) < SortKey(b->Next);
  });
  std::string text;
  for (const TTaskEntry* task : listed)
    text += task->Name + "\t" + ScheduleTimeText(task->Next) + "\t" + task->Command + "\n";
  return text;
}

}  // namespace qy::taskclock
