#include "report/run/devices/office_convert.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "lib/files.h"

extern char** environ;

namespace qy {
namespace {

// Runs the program with its output and errors discarded (LibreOffice
// reports each conversion on its output); its exit status, -1 when it
// could not run.
int RunQuietly(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string OfficeProgram() {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  for (const char* name : {"soffice", "libreoffice"}) {
    std::string dirs = path;
    for (std::size_t start = 0; start <= dirs.size();) {
      const std::size_t end = std::min(dirs.find(':', start), dirs.size());
      const std::string dir = dirs.substr(start, end - start);
      start = end + 1;
      if (dir.empty()) continue;
      const std::string candidate = dir + "/" + name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return {};
}

bool ConvertWithOffice(const std::string& program, const std::vector<std::string>& files,
                       const std::string& format, const std::string& outDir) {
  if (program.empty() || files.empty()) return false;
  // A profile of its own: a LibreOffice the user has open, or another
  // conversion at the same time, does not take the files over.
  const std::string profile = MakeTempDir();
  std::vector<std::string> argv = {program,        "-env:UserInstallation=file://" + profile,
                                   "--headless",   "--norestore",
                                   "--convert-to", format,
                                   "--outdir",     outDir};
  argv.insert(argv.end(), files.begin(), files.end());
  const int status = RunQuietly(argv);
  DelTree(profile, false);
  return status == 0;
}

}  // namespace qy
