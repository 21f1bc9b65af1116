/*
 * Answers where the running program lies, what arguments it got and which title it shows. A value
 * stored by a setter wins; otherwise the answer is read afresh from /proc/self at each call. The
 * title falls back on the program's file name, so SetProgramFileName also changes a title that was
 * not set.
 */
#include "platform/app_info.h"

#include <unistd.h>

#include <climits>

#include "platform/fd.h"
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
  // readlink writes no terminating zero, so the string is built from the returned length; a failed
  // call gives an empty name.
  if (n <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

void SetProgramFileName(const std::string& path) { ProgramOverride() = path; }

std::string ApplicationTitle() {
  // An empty title counts as not set.
  if (Title().empty()) return paths::WithoutExtension(paths::NameOf(ProgramFileName()));
  return Title();
}

void SetApplicationTitle(const std::string& title) { Title() = title; }

}  // namespace qy

#include <fstream>
#include <iterator>
#include <optional>

namespace qy {

namespace {
// Optional, so that an empty argument list that was set differs from none set.
std::optional<std::vector<std::string>>& ArgumentsOverride() {
  static std::optional<std::vector<std::string>> value;
  return value;
}
}  // namespace

std::vector<std::string> ProgramArguments() {
  if (ArgumentsOverride()) return *ArgumentsOverride();
  const std::string all = ReadWholeFile("/proc/self/cmdline").value_or(std::string());
  std::vector<std::string> args;
  for (std::size_t start = 0; start < all.size();) {
    // Each argument ends in a zero byte: "prog\0-x\0" gives "prog" and "-x", and empty arguments
    // are kept.
    const auto end = all.find('\0', start);
    args.push_back(all.substr(start, end - start));
    // Without a closing zero the rest was taken above; going on would wrap npos + 1 to 0 and start
    // over.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (!args.empty()) args.erase(args.begin());
  return args;
}

void SetProgramArguments(const std::vector<std::string>& arguments) {
  ArgumentsOverride() = arguments;
}

}  // namespace qy
