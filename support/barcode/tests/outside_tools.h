// Runs the outside tools the barcode tests check against (zint, zbarimg,
// wmf2svg, emf2svg-conv) with an argument vector, never through a shell, and
// reads zint's module dumps.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace qybar::testing {

struct ToolResult {
  int status = -1;  // exit status, -1 when it did not run
  std::string out;  // standard output
};

inline ToolResult RunTool(const std::vector<std::string>& argv) {
  ToolResult result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, n);
  close(fds[0]);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    result.status = WEXITSTATUS(status);
  return result;
}

inline std::string StripZeros(const std::string& s) {
  const auto first = s.find('1');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of('0') - first + 1);
}

// The rows of a zint dump as module strings (the last hex digit of a row is
// padded with zeros, which the stripping removes).
inline std::vector<std::string> ZintRows(const std::vector<std::string>& args,
                                         const std::string& data) {
  std::vector<std::string> argv = {"zint", "--dump"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back("-d");
  argv.push_back(data);
  const auto result = RunTool(argv);
  EXPECT_EQ(result.status, 0) << data;
  std::vector<std::string> rows;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    std::string bits;
    for (char c : line) {
      if (c == ' ') continue;
      const int v = std::stoi(std::string(1, c), nullptr, 16);
      for (int b = 3; b >= 0; --b) bits += (v >> b) & 1 ? '1' : '0';
    }
    rows.push_back(bits);
  }
  return rows;
}

// Runs as "b" or "s" (bar or space) followed by "n" or "w" (narrow: the
// shortest run of the pattern).
inline std::string NarrowWide(const std::string& pattern) {
  std::vector<std::pair<char, std::size_t>> runs;
  for (char c : pattern) {
    if (runs.empty() || runs.back().first != c) runs.push_back({c, 0});
    ++runs.back().second;
  }
  std::size_t narrow = SIZE_MAX;
  for (const auto& r : runs) narrow = std::min(narrow, r.second);
  std::string out;
  for (const auto& r : runs) {
    out += r.first == '1' ? 'b' : 's';
    out += r.second == narrow ? 'n' : 'w';
  }
  return out;
}

}  // namespace qybar::testing
