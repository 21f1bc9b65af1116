// taskclock: runs the web report server's scheduled reports.
//
//   taskclock SERVER-ADDRESS USER-ID -
//
// SERVER-ADDRESS is host:port plus the script path and a trailing "/", as the
// server builds it (its loopback port); typed without the "/", it means the
// same. The password is the one line the server writes on the program's
// standard input, which it then closes: a secret on the command line would be
// visible to every user of the machine. Any other command line ends the
// program at once with its usage on the standard error (status 2).
//
// A task that can never run (a when-text without a valid time, a command
// that breaks a rule) is said once on the standard error and in the working
// log with its number, besides its marker in the schedule list.
//
// Every 30 seconds the program re-reads "Taskclock.ini" beside it and posts
// each due task's request to the server: the query's fields and the login go
// in the body, never in the address (which logs keep). When a second line
// follows the secret, it is the libpq connection string of the site's
// database (several server processes share the site): the program then
// queues the site's due tasks there as jobs instead, which any node runs. It answers
// two copy-data messages under the class "TSchedulerForm" (same user only):
// 0x400 ends the program, 0x401 rewrites "Schedule.txt" beside it.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>

#include "lib/config.h"
#include "lib/messages.h"
#include "lib/net/internet.h"
#include "lib/run_context.h"
#include "lib/worklog.h"
#include "platform/app_info.h"
#include "platform/copydata.h"
#include "platform/paths.h"
#include "programs/taskclock/scheduler.h"
#include "programs/taskclock/task_queue.h"

namespace {

using namespace qy;
using namespace qy::taskclock;

constexpr std::uint32_t kStopScheduler = 0x400;
constexpr std::uint32_t kWriteSchedule = 0x401;
constexpr int kPollMs = 30000;

TLocalTime LocalNow() { return LocalTimeOf(std::time(nullptr)); }

// The switch "Taskclock" of the key "Pressvane"; off when absent or unreadable.
bool SchedulingWanted() {
  try {
    OpenConfig(crMachine, "Pressvane", false);
    TConfigCloser closer;
    const std::string value = ConfigAsString("Taskclock", false);
    return value == "1" || value == "-1" || value == "true" || value == "True";
  } catch (...) {
    return false;
  }
}

std::string ReadSecret() {
  std::string secret;
  std::getline(std::cin, secret);
  if (!secret.empty() && secret.back() == '\r') secret.pop_back();
  return secret;
}

constexpr const char* kUsage =
    "usage: taskclock SERVER-ADDRESS USER-ID -\n"
    "       (SERVER-ADDRESS: host:port/ and the script path; the password is the first\n"
    "       line of the standard input, the site database's connection string the second)";

bool WriteSchedule(TScheduler& scheduler, pg::TConnection* site, const std::string& path) {
  try {
    const std::string text = site ? SiteScheduleText(*site) : scheduler.ScheduleText(LocalNow());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
  } catch (...) {
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || std::string(argv[3]) != "-") {
    std::cerr << kUsage << "\n";
    return 2;
  }
  SetApplicationTitle("Corvalen Taskclock");
  CurrentRun().qyMuteMode = true;
  const std::string address = argv[1];
  const std::string userId = argv[2];
  const std::string password = ReadSecret();
  const std::string database = ReadSecret();
  std::unique_ptr<pg::TConnection> site;
  if (!database.empty()) site = std::make_unique<pg::TConnection>(database);
  std::string folder = paths::FolderOf(ProgramFileName()) + "/";
  if (folder.rfind("\\\\?\\", 0) == 0) folder.erase(0, 4);
  const std::string taskFile = folder + "Taskclock.ini";
  const std::string scheduleFile = folder + "Schedule.txt";
  bool canEdit = false;
  try {
    InitConfiguration("", canEdit);
  } catch (...) {
    return 1;
  }
  CopyDataReceiver receiver("TSchedulerForm");
  if (!receiver.Ok()) return 1;  // another scheduler of this user runs

  TScheduler scheduler(taskFile, [&](const std::string& requestPath) {
    const auto question = requestPath.find('?');
    std::vector<std::string> fields = QueryFormFields(
        question == std::string::npos ? std::string() : requestPath.substr(question + 1));
    fields.push_back("UserId=" + userId);
    fields.push_back("Password=" + password);
    auto session = OpenInternetSession();
    const THttpAnswer answer = SendHttpRequest(
        *session, TaskRequestUrl(address, requestPath.substr(0, question)), "POST", &fields);
    return answer.Status > 0;  // the answer itself is not read
  });
  scheduler.OnNeverRuns = [](const TTaskEntry& task, std::int32_t message) {
    const std::string text = "taskclock: task " + task.Name + " never runs: [" +
                             std::to_string(message) + "] " + MessageText(message) + ": " +
                             task.Entry;
    std::cerr << text << std::endl;
    LogError(text);
  };

  bool running = true;
  bool siteFailed = false;
  auto nextPoll = std::chrono::steady_clock::now();
  while (running) {
    if (std::chrono::steady_clock::now() >= nextPoll) {
      if (!SchedulingWanted()) break;
      if (site) {
        // The database away: said once, tried again at the next poll.
        try {
          QueueDueTasks(*site);
          siteFailed = false;
        } catch (const ECorvalenError& e) {
          if (!siteFailed) LogError(std::string("Taskclock: ") + e.what());
          siteFailed = true;
          site->Close();
        }
      } else {
        scheduler.Poll(LocalNow());
      }
      nextPoll = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPollMs);
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
        nextPoll - std::chrono::steady_clock::now());
    receiver.HandleOne(
        [&](const CopyDataMessage& message) -> std::int64_t {
          if (message.code == kStopScheduler) {
            running = false;
            return 1;
          }
          if (message.code == kWriteSchedule)
            return WriteSchedule(scheduler, site.get(), scheduleFile) ? 1 : 0;
          return 0;
        },
        static_cast<int>(std::max<std::int64_t>(wait.count(), 0)));
  }
  std::remove(scheduleFile.c_str());
  return 0;
}
