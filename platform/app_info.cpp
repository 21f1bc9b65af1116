#include "platform/app_info.h"

#include <unistd.h>

#include <climits>

#include "platform/paths.h"

namespace qy {

namespace {
std::string& ProgramOverride() {
  static std::string value;
  return value;
}
std::string& Title() {
  static std::string value;
  return value;
}
}  // namespace

std::string ProgramFileName() {
  if (!ProgramOverride().empty()) return ProgramOverride();
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

void SetProgramFileName(const std::string& path) { ProgramOverride() = path; }

std::string ApplicationTitle() {
  if (Title().empty()) return paths::WithoutExtension(paths::NameOf(ProgramFileName()));
  return Title();
}

void SetApplicationTitle(const std::string& title) { Title() = title; }

}  // namespace qy
