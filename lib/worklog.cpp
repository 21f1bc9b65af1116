/*
 * Appends entries to two text files, the working log and the trace, whose names lie in the process
 * state; an empty name means that journal is off. Both files are opened and closed again for each
 * entry. The log takes an exclusive lock and retries until a deadline, while the trace takes no
 * lock and moves on to a numbered file when one cannot be written.
 */
#include "lib/worklog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "platform/app_info.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/ui_service.h"
#include "platform/utf8.h"

namespace qy {

namespace {

constexpr auto kLogLockWait = std::chrono::seconds(10);
constexpr std::size_t kLogLineLimit = 10000;

// One line of the working log as it goes to the file.
std::string LogLine(const std::string& text) {
  std::string line;
  // A text of several lines is set off by empty lines: "a\r\nb" becomes "\r\na\r\nb\r\n\r\n". A
  // lone "\n" does not count as a line break here.
  if (text.find("\r\n") == std::string::npos) line = text + "\r\n";
  else line = "\r\n" + text + "\r\n\r\n";
  if (utf8::Length(line) <= kLogLineLimit) return line;
  // A cut entry keeps its line end, so the next entry starts on a line of its own.
  return utf8::Left(line, kLogLineLimit - 2) + "\r\n";
}

// Opens the log for one entry: the file is created with its header when it is
// missing, and locked against the other writers. Returns -1 while locked.
int OpenLogForEntry() {
  bool created = false;
  int fd = ::open(Process().qyWorkingLogFileName.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    // O_EXCL lets just one process create the file and so write the header; one that loses the
    // race gets EEXIST and opens the file as it is.
    fd =
        ::open(Process().qyWorkingLogFileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST)
      fd = ::open(Process().qyWorkingLogFileName.c_str(), O_RDWR | O_CLOEXEC);
  }
  if (fd < 0) return -1;
  // The lock is tried without blocking so that LogInfo can keep the interface running between
  // tries. The seek comes after it, because another writer may have lengthened the file until
  // then. Closing the descriptor releases the lock.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  ::lseek(fd, 0, SEEK_END);
  if (created) {
    const std::string bar(20, '=');
    std::string header =
        LogLine(bar + " " + paths::NameOf(Process().qyWorkingLogFileName) + " " + bar);
    if (!CurrentRun().qyMuteMode) header += LogLine(ApplicationTitle());
    WriteAll(fd, header);
  }
  return fd;
}

bool AppendLine(const std::string& file, const std::string& line) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = WriteAll(fd, line + "\r\n");
  ::close(fd);
  return ok;
}

}  // namespace

void OpenWorkingLog(const std::string& name) {
  // Only the name is stored; the file is opened or created by the first entry.
  ProcessSetup().qyWorkingLogFileName =
      name.empty() ? paths::WithoutExtension(ProgramFileName()) + "Log.txt" : name;
}

bool LogActive() { return !Process().qyWorkingLogFileName.empty(); }

void LogInfo(const std::string& text, bool stamped) {
  if (!LogActive()) return;
  const auto deadline = std::chrono::steady_clock::now() + kLogLockWait;
  int fd;
  while ((fd = OpenLogForEntry()) < 0) {
    if (std::chrono::steady_clock::now() >= deadline) return;  // the entry is dropped
    // No descriptor or lock is held at this point, so handlers run from here may log entries
    // themselves.
    UI().ProcessPendingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::string entry;
  if (stamped) entry = LogLine("") + LogLine("") + LogLine("***** " + LogStamp() + "\t" + text);
  else entry = LogLine(text);
  WriteAll(fd, entry);
  ::close(fd);
}

// The line break after "Error:" makes LogLine treat the entry as several lines and put empty lines
// round it.
void LogError(const std::string& text) { LogInfo("Error:\r\n" + text, true); }

void OpenTrace(bool reset, bool announce) {
  // The name still shows whether a trace was already on, so this test must come before the name is
  // set.
  if (Process().qyTraceFileName.empty() && !CurrentRun().qyMuteMode && announce)
    UI().MessageBox("Trace activée", ApplicationTitle(), MB_OK);
  ProcessSetup().qyTraceFileName = paths::Join(paths::FolderOf(ProgramFileName()), "Trace.txt");
  if (reset) {
    std::error_code ec;
    std::filesystem::remove(Process().qyTraceFileName, ec);
    TraceNew("Ouverture trace");
  }
}

void Trace(const std::string& text) {
  if (Process().qyTraceFileName.empty()) return;
  const std::string stem = paths::WithoutExtension(Process().qyTraceFileName);
  const std::string extension = Process().qyTraceFileName.substr(stem.size());
  std::string line = text;
  // With "Trace.txt", i = 3 gives "Trace3.txt". After eleven failures the entry is dropped.
  for (int i = 0; i <= 10; ++i) {
    const std::string file =
        i == 0 ? Process().qyTraceFileName : stem + std::to_string(i) + extension;
    if (AppendLine(file, line)) return;
    // The entry finally written tells which files could not be used.
    line = "Trace: " + MessageText(Msg::CantOpenFile) + " " + file + "\r\n" + line;
  }
}

void TraceNew(const std::string& text) { Trace("\r\n\r\n***** " + LogStamp() + "\t" + text); }

}  // namespace qy
