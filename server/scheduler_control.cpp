/*
 * Runs and talks to a separate scheduler process, and turns its tab-separated schedule text into
 * an HTML table. Starting it goes through a double fork with the secret piped to standard input;
 * stopping it and asking for its list go through one message helper, where an answer of 1 means
 * success. The list itself comes back through a file, not in the answer.
 */
#include "server/scheduler_control.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "platform/copydata.h"
#include "server/web_text.h"

namespace qy::web {

namespace {

constexpr const char* kSchedulerClass = "TSchedulerForm";
constexpr std::uint32_t kStopScheduler = 0x400;
constexpr std::uint32_t kWriteSchedule = 0x401;

std::optional<std::int64_t> SendToScheduler(std::uint32_t code) {
  CopyDataMessage message;
  message.code = code;
  return SendCopyData(kSchedulerClass, message);
}

// Splits at every tab and keeps empty fields: "a\tb\t" gives three, the last one empty, and an
// empty line gives one.
std::vector<std::string> TabFields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    fields.push_back(line.substr(start, tab - start));
  fields.push_back(line.substr(start));
  return fields;
}

std::string ScheduleCell(const std::string& field) {
  if (field.rfind("ERROR", 0) != 0) return HtmlEscape(field);
  // "ERROR3" shows the text at ScheduleFirstError + 3; a number that is unreadable or outside 0 to
  // 4 falls back to the first text.
  const int n = TryQyStrToInt(field.substr(5)).value_or(0);
  const auto number =
      static_cast<std::uint16_t>(Msg::ScheduleFirstError + (n >= 0 && n <= 4 ? n : 0));
  return "<b><font color=\"red\">" + HtmlEscape(LangStr(number)) + "</font></b>";
}

}  // namespace

std::string ScheduleTableHtml(const std::string& scheduleText) {
  std::string html = "<table align=\"center\" border=\"1\"><tr><th>" +
                     HtmlEscape(LangStr(Msg::TaskColumn)) + "</th><th>" +
                     HtmlEscape(LangStr(Msg::TaskTimeColumn)) + "</th><th>" +
                     HtmlEscape(LangStr(Msg::TaskCommandColumn)) + "</th></tr>";
  std::istringstream in(scheduleText);
  for (std::string line; std::getline(in, line);) {
    // getline splits at "\n" only, so a CRLF line would carry its "\r" into the last cell.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> fields = TabFields(line);
    if (fields.size() != 3) continue;
    html += "<tr>";
    for (const std::string& field : fields) html += "<td>" + ScheduleCell(field) + "</td>";
    html += "</tr>";
  }
  return html + "</table>";
}

bool StartSchedulerProgram(const std::string& program, const std::string& address,
                           const std::string& secret, const std::string& database) {
  int pipeFds[2];
  // Close-on-exec keeps the pipe's write end out of the started program, which would otherwise
  // never see the end of its input. The copy dup2 makes on descriptor 0 does not inherit the flag
  // and stays open.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return false;
  }
  if (pid == 0) {
    // The child: a grandchild runs the program, so that nobody has to reap
    // it and it outlives a restart of this server's requests.
    if (::fork() != 0) ::_exit(0);
    ::setsid();
    // The server blocks its end signals on every thread (it takes them by
    // sigwait): the program gets them again, or nothing could end it.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::dup2(pipeFds[0], 0);
    // Named strings, because argv only points into them and they must live until execv.
    const std::string user = "Scheduler";
    const std::string secretArg = "-";
    char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(address.c_str()),
                          const_cast<char*>(user.c_str()), const_cast<char*>(secretArg.c_str()),
                          nullptr};
    ::execv(program.c_str(), argv);
    ::_exit(127);
  }
  ::close(pipeFds[0]);
  const std::string line = secret + "\n" + (database.empty() ? "" : database + "\n");
  const bool written =
      ::write(pipeFds[1], line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(pipeFds[1]);
  int status = 0;
  // Reaps the first child, which exits right after its own fork, so the wait is short; a signal
  // merely restarts it.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return written;
}

// Only a connection, no message: a scheduler busy posting a run to this
// server answers no message until that request is served, and the request
// asking may be the one that holds the server's start-up.
bool SchedulerListening() {
  const std::string path = CopyDataSocketPath(kSchedulerClass);
  // A path as long as sun_path is refused too: the zeroed address then always keeps a terminating
  // zero after the bytes copied below.
  if (path.empty() || path.size() >= sizeof(sockaddr_un::sun_path)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  const bool found =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return found;
}

bool StopSchedulerProgram() { return SendToScheduler(kStopScheduler) == 1; }

std::string RequestSchedule(const std::string& folder) {
  // The file is read only after the answer 1, so a list left from earlier is not returned when no
  // scheduler answers.
  if (SendToScheduler(kWriteSchedule) != 1) return {};
  std::ifstream in(folder + "Schedule.txt", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace qy::web
