/*
 * Pulls the title, subtitle, parameter texts and version out of report files without loading them
 * whole, and overwrites a few bytes of such files in place. ExtractReportTitle picks a reader by
 * the file's extension: one decodes a fixed-size header, the other scans text lines until the
 * heading part ends. PatchReportDefaultLanguage runs WriteAtKey over a folder's reports. Nothing
 * is kept between calls; results go back through the reference parameters.
 */
#include "lib/report_header.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "lib/files.h"
#include "lib/messages.h"
#include "lib/strings.h"
#include "platform/fd.h"
#include "platform/nocase.h"
#include "platform/paths.h"
#include "platform/utf8.h"

namespace qy {

namespace {

// Bytes searched at a time by WriteAtKey; a key must not be longer than this, or the search could
// not move forward.
constexpr std::size_t kBlock = 10000;
constexpr const char* kArchiveMagic = "Corvalen Leafcabinet";

constexpr std::string_view kBlanksAndLineEnds = " \t\r\n";

// Splits at the first "|§" (the § as written on Windows or in UTF-8).
bool SplitAtSeparator(std::string& head, std::string& tail) {
  // The one-byte form is looked for through the whole text before the UTF-8 form is tried. Neither
  // can match inside the other, as \xC2 stands between the bar and \xA7.
  for (const char* sep : {"|\xA7", "|\xC2\xA7"}) {
    const auto pos = head.find(sep);
    if (pos == std::string::npos) continue;
    tail = head.substr(pos + std::char_traits<char>::length(sep));
    head.erase(pos);
    return true;
  }
  return false;
}

// A file that can't be opened or has another header leaves the results untouched, so the caller
// falls back to the file name.
void ReadArchiveTitle(const std::string& fileName, std::string& title, std::string& subTitle,
                      std::vector<std::string>& params) {
  UniqueFd fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) return;
  char header[255] = {};
  const ssize_t got = ReadUpTo(fd.Get(), header, sizeof header);
  // At least 22 bytes are needed because header[21] is read below. The magic has 20 characters, so
  // a NUL must follow it at index 20.
  if (got < 22 ||
      std::string(header, ::strnlen(header, static_cast<std::size_t>(got))) != kArchiveMagic)
    return;
  std::size_t offset;
  switch (static_cast<unsigned char>(header[21])) {
    case 0: offset = 28; break;
    case 1: offset = 95; break;
    case 2: offset = 34; break;
    case 3:
    case 4: offset = 55; break;
    default: return;
  }
  // Also keeps the subtraction below from wrapping around. The text ends at its NUL or at the end
  // of the bytes read: with offset 28, after 227 bytes at most.
  if (static_cast<std::size_t>(got) <= offset) return;
  std::string text(header + offset,
                   ::strnlen(header + offset, static_cast<std::size_t>(got) - offset));
  std::string rest, paramText;
  // The text is title, subtitle and parameter lines, in that order; the later parts may be
  // missing.
  if (SplitAtSeparator(text, rest)) {
    if (SplitAtSeparator(rest, paramText))
      for (const auto& line : SplitLines(paramText)) params.push_back(utf8::FromExternal(line));
    subTitle = utf8::FromExternal(rest);
  }
  title = utf8::FromExternal(text);
}

void ReadScriptTitle(const std::string& fileName, const std::string& lang, std::string& title,
                     std::string& subTitle, std::vector<std::string>& params) {
  if (!FileExists(fileName)) RaiseError(Msg::FileNotFound, fileName);
  std::ifstream in(fileName, std::ios::binary);
  const std::string code = nocase::Upper(lang);
  const std::string entries[7] = {"TITLE=" + code + ",",
                                  "SUBTITLE=" + code + ",",
                                  "DESCRIPTION=" + code + ",",
                                  "PARAMETER=",
                                  "DATA",
                                  "REPORT",
                                  "VIEWER"};
  bool pendingParameter = false;
  for (std::string raw; std::getline(in, raw);) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    // Leading tabs are dropped, but not spaces; a line of tabs alone becomes empty.
    const std::string line = utf8::FromExternal(
        raw.substr(raw.find_first_not_of('\t') == std::string::npos ? raw.size()
                                                                    : raw.find_first_not_of('\t')));
    // Twenty bytes hold the longest prefix, "DESCRIPTION=" and a comma, with a language code of up
    // to 7 bytes.
    const std::string head = nocase::Upper(line.substr(0, 20));
    int match = -1;
    // The first four entries match as prefixes; the last three must be the whole line, so
    // "DATABASE" doesn't end the scan as "DATA" does.
    for (int i = 0; i < 7 && match < 0; ++i)
      if (i < 4 ? head.rfind(entries[i], 0) == 0 : head == entries[i]) match = i;
    if (match >= 4) break;
    if (match < 0) continue;
    std::string value = Trim(line.substr(entries[match].size()), kBlanksAndLineEnds);
    // The last character goes with the opening quote: "Sales" in quotes has 7 characters and keeps
    // the middle 5.
    if (!value.empty() && value[0] == '"')
      value = value.size() >= 2 ? value.substr(1, value.size() - 2) : "";
    switch (match) {
      case 0: title = DecodeMultiLineString(value); break;
      case 1: subTitle = DecodeMultiLineString(value); break;
      case 2:
        // The first description after a parameter replaces its name in the list; further ones, or
        // one before any parameter, are ignored.
        if (pendingParameter) {
          params.back() = value;
          pendingParameter = false;
        }
        break;
      case 3: {
        // For "PARAMETER=Year,1" the comma is at 14, so 4 characters from position 10 give "Year".
        // Without a comma an empty entry still holds the place for a description.
        const auto comma = line.find(',');
        params.push_back(comma == std::string::npos
                             ? std::string()
                             : Trim(line.substr(10, comma - 10), kBlanksAndLineEnds));
        pendingParameter = true;
        break;
      }
    }
  }
}

}  // namespace

void ExtractReportTitle(const std::string& fileName, const std::string& lang, std::string& title,
                        std::string& subTitle, std::vector<std::string>& params) {
  // Cleared first, since the readers set only what they find and append to params.
  title.clear();
  subTitle.clear();
  params.clear();
  const std::string name = paths::NameOf(fileName);
  if (name.size() >= 4 && nocase::Equal(name.substr(name.size() - 4), ".rsl")) {
    ReadArchiveTitle(fileName, title, subTitle, params);
  } else {
    ReadScriptTitle(fileName, lang, title, subTitle, params);
  }
  if (title.empty()) title = ExtractFilePrefix(fileName);
}

std::string ExtractReportVersion(const std::string& fileName) {
  if (!FileExists(fileName)) RaiseError(Msg::FileNotFound, fileName);
  std::ifstream in(fileName, std::ios::binary);
  std::string line;
  std::getline(in, line);
  // The version must be on the second line; the first is read and dropped unchecked.
  if (!std::getline(in, line)) RaiseError(Msg::UnexpectedFileType, fileName);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!nocase::StartsWith(line, "VERSION=")) RaiseError(Msg::UnexpectedFileType, fileName);
  return utf8::FromExternal(line.substr(8));
}

void PatchReportDefaultLanguage(const std::string& folder, const std::string& lang) {
  std::vector<std::string> files;
  GetFileNames(folder, "*.qnd", "", files, true);
  for (const auto& file : files) {
    try {
      // Replaces at most two bytes right after the key.
      WriteAtKey(file, "DefaultLanguage=", 0, 2, lang);
    } catch (const std::exception&) {
      // The next report is done all the same.
    }
  }
}

// Overwrites at most `count` bytes, starting `offset` bytes after the end of the key. Nothing is
// shifted or padded: a shorter value leaves the old bytes behind it.
void WriteAtKey(const std::string& fileName, const std::string& key, std::size_t offset,
                std::size_t count, const std::string& value) {
  if (!FileExists(fileName)) RaiseError(Msg::FileNotFound, fileName);
  SetFileReadWrite(fileName);
  const std::string bytes = value.substr(0, count);
  UniqueFd fd(OpenFileDenyWriters(fileName));
  if (fd.Get() < 0) RaiseError(Msg::FileLocked, fileName);
  // Taken before the write, so that the file's old access and modification times can be put back
  // after it.
  struct stat st {};
  ::fstat(fd.Get(), &st);
  // An empty key would match at the very start of the file.
  if (key.empty()) RaiseError(Msg::FileCorrupted, fileName);

  // Blocks overlap by the key's length, so a key across a border is found;
  // the first occurrence in the file wins.
  std::string block;
  off_t blockStart = 0;
  for (;;) {
    block.resize(kBlock);
    const ssize_t got = ::pread(fd.Get(), block.data(), kBlock, blockStart);
    if (got <= 0) break;
    block.resize(static_cast<std::size_t>(got));
    const auto pos = block.find(key);
    if (pos != std::string::npos) {
      const off_t at = blockStart + static_cast<off_t>(pos + key.size() + offset);
      if (!WriteAllAt(fd.Get(), bytes.data(), bytes.size(), at)) RaiseError(Msg::DiskFull, "");
      const timespec times[2] = {st.st_atim, st.st_mtim};
      ::futimens(fd.Get(), times);
      return;
    }
    if (static_cast<std::size_t>(got) < kBlock) break;
    // With the 16-byte "DefaultLanguage=" and a full block, the next one starts at 9985, so 15
    // bytes are read again.
    blockStart += got - static_cast<off_t>(key.size()) + 1;
  }
  RaiseError(Msg::FileCorrupted, fileName);
}

}  // namespace qy
