#include "platform/spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

extern char** environ;

namespace qy {

namespace {

pid_t Spawn(const std::vector<std::string>& argv, const posix_spawn_file_actions_t* actions) {
  if (argv.empty() || argv[0].empty()) {
    errno = EINVAL;
    return -1;
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = argv[0].find('/') == std::string::npos
                     ? ::posix_spawnp(&pid, args[0], actions, nullptr, args.data(), environ)
                     : ::posix_spawn(&pid, args[0], actions, nullptr, args.data(), environ);
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  return pid;
}

}  // namespace

pid_t SpawnProgram(const std::vector<std::string>& argv) { return Spawn(argv, nullptr); }

pid_t SpawnProgramWithFd(const std::vector<std::string>& argv, int fd, int childFd) {
  // A copy above the child's number first: dup2 onto the number itself
  // would keep its close-on-exec mark, and the copy is closed on exec.
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, std::max(childFd + 1, 3));
  if (copy < 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, copy, childFd);
  const pid_t pid = Spawn(argv, &actions);
  const int saved = errno;
  posix_spawn_file_actions_destroy(&actions);
  ::close(copy);
  errno = saved;
  return pid;
}

int RunProgram(const std::vector<std::string>& argv) {
  const pid_t pid = SpawnProgram(argv);
  if (pid < 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  // posix_spawnp reports a program it could not run as exit status 127.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool StartDetached(const std::vector<std::string>& argv) {
  const pid_t pid = SpawnProgram(argv);
  if (pid < 0) return false;
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

bool OpenDocument(const std::string& target) {
  if (target.empty()) return false;
  // A name beginning with "-" would be read as an option of the opener.
  const std::string arg = target[0] == '-' ? "./" + target : target;
  return StartDetached({"xdg-open", arg});
}

}  // namespace qy
