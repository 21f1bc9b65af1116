// Zip archives of a list of files, or of the files of a folder that match
// a list of patterns: every name is taken whole.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lib/shell/shell_routines.h"
#include "lib/zip/zip.h"
#include "platform/nocase.h"

namespace fs = std::filesystem;

namespace qy {

namespace {

// False when the file cannot be opened. For an empty file the insertion sets failbit on out, not
// on in, so it still counts as read, with empty content.
bool ReadFile(const fs::path& path, std::string& content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream out;
  out << in.rdbuf();
  content = out.str();
  return bool(in) || in.eof();
}

// "*" any run of characters, "?" one, letter case ignored.
bool Matches(std::string_view name, std::string_view pattern) {
  if (pattern.empty()) return name.empty();
  // The star stands for nothing, or takes one byte of the name and stays in force: "*.txt" on
  // "a.txt" takes "a", then matches ".txt".
  if (pattern.front() == '*')
    return Matches(name, pattern.substr(1)) || (!name.empty() && Matches(name.substr(1), pattern));
  if (name.empty()) return false;
  const bool same =
      pattern.front() == '?' || nocase::Equal(name.substr(0, 1), pattern.substr(0, 1));
  return same && Matches(name.substr(1), pattern.substr(1));
}

}  // namespace

// Reads all the files before writing, so an unreadable one returns false with no archive begun.
// Folders are dropped from the entry names: "docs/a.txt" is stored as "a.txt".
bool ZipAddFileList(const std::vector<std::string>& files, const std::string& zipFile) {
  if (files.empty()) return false;
  std::vector<std::pair<std::string, std::string>> entries;
  for (const std::string& file : files) {
    std::string content;
    if (!ReadFile(file, content)) return false;
    entries.emplace_back(fs::path(file).filename().string(), std::move(content));
  }
  return ZipWriteEntries(zipFile, entries);
}

// Patterns are tried on the bare file name at every depth, while the entry keeps its path below
// the folder, such as "sub/a.csv".
bool ZipAddFiles(const std::string& folder, const std::vector<std::string>& patterns,
                 const std::string& zipFile) {
  if (patterns.empty()) return false;
  std::vector<std::pair<std::string, std::string>> entries;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    // is_regular_file follows links, so a link to a file has to be ruled out separately.
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    const std::string name = it->path().filename().string();
    bool wanted = false;
    for (const std::string& pattern : patterns) wanted = wanted || Matches(name, pattern);
    if (!wanted) continue;
    std::string content;
    if (!ReadFile(it->path(), content)) return false;
    entries.emplace_back(fs::relative(it->path(), folder).generic_string(), std::move(content));
  }
  // A failed walk ends the loop as well; ec tells it from the normal end and keeps a partial list
  // from being written.
  if (ec) return false;
  return ZipWriteEntries(zipFile, entries);
}

}  // namespace qy
