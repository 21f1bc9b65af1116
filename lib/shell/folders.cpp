// Folder names and sizes, relative paths, report parameters, file dates,
// INI copies, file-type programs, business versions, configuration text
// replacement, the default paper size and the silenceable information box.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>

#include "lib/config.h"
#include "lib/dates.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "lib/shell/shell_routines.h"
#include "lib/strings/characters.h"
#include "platform/app_info.h"
#include "platform/ini_file.h"
#include "platform/nocase.h"
#include "platform/spawn.h"
#include "platform/special_folders.h"
#include "platform/ui_service.h"

namespace fs = std::filesystem;

namespace qy {

namespace {

// Sub-folders are entered only when their name sorts at or above "0".
bool EnteredFolder(const fs::directory_entry& entry) {
  std::error_code ec;
  // is_directory follows links, so links are refused separately; otherwise the walk could leave
  // the tree or run in a circle. Names starting with a dot or a hyphen sort below "0" and are
  // skipped.
  return entry.is_directory(ec) && !entry.is_symlink(ec) &&
         entry.path().filename().string().compare("0") >= 0;
}

// Calls `visit` for every regular file below the folder, by that rule.
template <typename F>
void ForEachFile(const std::string& folder, F&& visit) {
  // A folder that can't be opened gives an empty iteration instead of an exception, so it counts
  // as having no files.
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    if (EnteredFolder(entry)) {
      ForEachFile(entry.path().string(), visit);
    } else if (entry.is_regular_file(ec) && !entry.is_symlink(ec)) {
      // The name rule is for folders only: a file whose name starts with a dot is still visited.
      visit(entry);
    }
  }
}

std::string Trimmed(std::string s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// The output of a program started without a shell; nullopt when it fails.
std::optional<std::string> ProgramOutput(const std::vector<std::string>& argv) {
  int pipeEnds[2];
  // With O_CLOEXEC the started program doesn't inherit the pipe's own descriptors; the copy dup2
  // makes on standard output stays open.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeEnds[1], STDOUT_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) dup2(devNull, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails. _exit skips the exit handlers and stream flushing that
    // belong to the parent, and the nonzero status makes the parent return nullopt.
    _exit(127);
  }
  // The parent must drop its write end, or read would never report the end of the output.
  close(pipeEnds[1]);
  if (pid < 0) {
    close(pipeEnds[0]);
    return std::nullopt;
  }
  std::string out;
  char buffer[4096];
  // The output is drained before waiting: a child blocked on a full pipe would never exit.
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    out.append(buffer, std::size_t(n));
  }
  close(pipeEnds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

// The XDG data folders, the user's first.
std::vector<std::string> DataDirs() {
  std::vector<std::string> dirs{special::DataHome()};
  const char* env = std::getenv("XDG_DATA_DIRS");
  // An empty XDG_DATA_DIRS counts as unset.
  const std::string list = env && *env ? env : "/usr/local/share:/usr/share";
  for (std::size_t start = 0; start <= list.size();) {
    // The last entry ends at the end of the list, and start then passes it, which ends the loop.
    // Empty entries, as in "a::b", are skipped.
    const std::size_t colon = std::min(list.find(':', start), list.size());
    if (colon > start) dirs.push_back(list.substr(start, colon - start));
    start = colon + 1;
  }
  return dirs;
}

// The MIME type shared-mime-info gives names ending in the extension.
std::string MimeTypeOfExtension(const std::string& extension) {
  const std::string pattern = "*" + extension;
  std::string type;
  int best = -1;
  for (const std::string& dir : DataDirs()) {
    std::ifstream in(dir + "/mime/globs2");
    for (std::string line; std::getline(in, line);) {
      // A line reads weight:type:pattern, for example 50:text/plain:*.txt, with further fields
      // possible after the pattern.
      const std::size_t a = line.find(':'), b = line.find(':', a + 1);
      if (line.empty() || line[0] == '#' || b == std::string::npos) continue;
      const std::size_t c = line.find(':', b + 1);
      if (!nocase::Equal(line.substr(b + 1, c - b - 1), pattern)) continue;
      const int weight = std::atoi(line.c_str());
      // The comparison is strict, so on equal weights the first match stays, which favours the
      // user's folder. Starting from -1 lets a weight of 0 match.
      if (weight > best) best = weight, type = line.substr(a + 1, b - a - 1);
    }
  }
  return type;
}

// The "Exec" line of a desktop entry found in the XDG data folders.
std::string DesktopExec(const std::string& desktopFile) {
  for (const std::string& dir : DataDirs()) {
    std::ifstream in(dir + "/applications/" + desktopFile);
    bool inEntry = false;
    for (std::string line; std::getline(in, line);) {
      // Other groups, such as desktop actions, can have Exec lines of their own, so only the main
      // group counts.
      if (!line.empty() && line[0] == '[') inEntry = line.rfind("[Desktop Entry]", 0) == 0;
      if (inEntry && line.rfind("Exec=", 0) == 0) return line.substr(5);
    }
  }
  return {};
}

// Local time of a date-time as the system's clock counts it.
timespec LocalTimeSpec(TDateTime value) {
  int year, month, day, hour, minute, second, msec;
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, minute, second, msec);
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // -1 lets mktime work out whether daylight saving time applies on that date.
  tm.tm_isdst = -1;
  return timespec{std::mktime(&tm), long(msec) * 1000000L};
}

}  // namespace

// One ending slash is ignored, so /data/reports/ gives reports. A name without any other slash
// gives an empty text.
std::string DirName(const std::string& path) {
  std::string p = path;
  if (!p.empty() && p.back() == '/') p.pop_back();
  const std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string() : p.substr(slash + 1);
}

// Adds up file lengths, not disk blocks. A file whose size can't be read is left out and the sum
// goes on.
std::int64_t DirSize(const std::string& folder) {
  std::int64_t total = 0;
  ForEachFile(folder, [&](const fs::directory_entry& entry) {
    std::error_code ec;
    const auto size = entry.file_size(ec);
    if (!ec) total += std::int64_t(size);
  });
  return total;
}

// A name may start with a folder in brackets: WINDOWS and SYSTEM stand for set folders, and any
// other word is the folder itself, so [/data]/a.txt gives /data/a.txt. A name starting with a
// slash is returned as it is, and the rest is joined to base.
std::string ExpandRelativePath(const std::string& name, const std::string& base) {
  if (name.empty()) return name;
  std::string folder = base, rest = name;
  if (name.front() == '[') {
    const std::size_t close = name.find(']');
    if (close == std::string::npos) RaiseError(Msg::InternalError, "ExpandRelativePath");
    const std::string word = name.substr(1, close - 1);
    folder = nocase::Equal(word, "WINDOWS")  ? special::SuiteSettingsDir()
             : nocase::Equal(word, "SYSTEM") ? Process().qyLumideskPath + "bin"
                                             : word;
    rest = name.substr(close + 1);
  } else if (name.front() == '/') {
    return name;
  }
  while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  return WithEndSlash(folder) + rest;
}

std::vector<std::pair<std::string, TDataType>> ExtractReportParameters(
    const std::string& reportFile) {
  if (!FileExists(reportFile)) RaiseError(Msg::FileNotFound, reportFile);
  // The position in this list is cast to TDataType, so the order must match that enumeration.
  static const char* const kTypes[] = {"String", "Integer", "Float", "DateTime", "Boolean"};
  std::vector<std::pair<std::string, TDataType>> params;
  std::ifstream in(reportFile, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t start = line.find_first_not_of('\t');
    line.erase(0, start == std::string::npos ? line.size() : start);
    const std::size_t equal = line.find('=');
    // Without an equals sign the whole line is the name, so a bare Data line also ends the
    // reading.
    const std::string name = line.substr(0, equal);
    if (nocase::Equal(name, "Data") || nocase::Equal(name, "Builder") ||
        nocase::Equal(name, "Report"))
      break;
    if (!nocase::Equal(name, "Parameter") || equal == std::string::npos) continue;
    const std::string value = line.substr(equal + 1);
    const std::size_t comma = value.find(',');
    if (comma == std::string::npos) continue;
    // The type ends at a second comma, if there is one: "Parameter=Year, Integer, 5" gives Year
    // with type number 1. A parameter of an unlisted type is left out.
    const std::string type =
        Trimmed(value.substr(comma + 1, value.find(',', comma + 1) - comma - 1));
    for (int t = 0; t < 5; ++t)
      if (nocase::Equal(type, kTypes[t]))
        params.emplace_back(Trimmed(value.substr(0, comma)), TDataType(t));
  }
  return params;
}

void SetFileDate(const std::string& fileName, TDateTime date, TDateTime time) {
  const int fd = open(fileName.c_str(), O_RDWR | O_CLOEXEC);
  // LOCK_NB makes a file locked elsewhere fail at once instead of waiting. The lock ends when fd
  // is closed.
  if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (fd >= 0) close(fd);
    RaiseError(Msg::CantOpenFile, fileName);
  }
  // A date of 0 means today; time is added to it in either case.
  if (date == 0) date = DateSerial(Now());
  const timespec when = LocalTimeSpec(date + time);
  // The first entry is the access time, which stays as it was; only the modification time is set.
  const timespec times[2] = {{0, UTIME_OMIT}, when};
  const int rc = futimens(fd, times);
  close(fd);
  if (rc != 0) RaiseError(Msg::CantOpenFile, fileName);
}

// A file that can't be opened or locked ends the walk with SetFileDate's error, and the files
// before it keep their new date.
void SetAllFilesDate(const std::string& folder, TDateTime date, TDateTime time) {
  ForEachFile(folder, [&](const fs::directory_entry& entry) {
    SetFileDate(entry.path().string(), date, time);
  });
}

void CopyIniFile(const std::string& source, const std::string& destination) {
  // The source is read in full before the destination is changed. All sections of the destination
  // are then erased, so nothing it held besides them is merged with the copy.
  const IniDocument from = IniFile(source).Document();
  IniFile(destination).Update([&](IniDocument& to) {
    for (const std::string& section : to.SectionNames()) to.EraseSection(section);
    for (const std::string& section : from.SectionNames()) {
      to.AddSection(section);
      for (const auto& [name, value] : from.Values(section)) to.SetValue(section, name, value);
    }
    return true;
  });
}

std::string GetFileEditor(const std::string& extension) {
  // The extension needs its dot and at least one more character.
  if (extension.size() < 2 || extension.front() != '.') return {};
  // The type of a file of that extension, then the type's default program.
  const std::string type = MimeTypeOfExtension(extension);
  if (type.empty()) return {};
  const auto desktop = ProgramOutput({"xdg-mime", "query", "default", type});
  // xdg-mime can succeed with blank output when no default program is set.
  if (!desktop || Trimmed(*desktop).empty()) return {};
  std::string command = DesktopExec(Trimmed(*desktop));
  // The field codes and what follows them go, and the quotes.
  command = command.substr(0, command.find('%'));
  std::erase(command, '"');
  return Trimmed(command);
}

// Release follows minor without a point and build becomes a letter, 1 being "a": 2, 1, 3, 2 gives
// 2.13b. Zero leaves either part out.
std::string BusinessVersionText(std::uint16_t major, std::uint16_t minor, std::uint16_t release,
                                std::uint16_t build) {
  std::string text = std::to_string(major) + "." + std::to_string(minor);
  if (release != 0) text += std::to_string(release);
  if (build != 0) text += char(96 + build);
  return text;
}

// Replaces the first occurrence in each value, in any case, and writes back only values that
// contain it. With withSubKeys it calls itself for each key below, extending the path with a
// backslash.
void ConfigReplaceValues(TConfigRoot root, const std::string& key, const std::string& oldText,
                         const std::string& newText, bool withSubKeys) {
  TConfigCloser closer;
  std::vector<std::string> names;
  GetConfigValues(root, key, names, false, false);
  const std::string upperOld = LocaleUpperCase(oldText);
  for (const std::string& name : names) {
    const std::string value = ConfigAsString(name, false);
    const std::size_t at = LocaleUpperCase(value).find(upperOld);
    // An empty old text would be found at position 0 of every value and put newText before it, so
    // it matches nothing.
    if (upperOld.empty() || at == std::string::npos) continue;
    WriteStringConfig(name, value.substr(0, at) + newText + value.substr(at + oldText.size()));
  }
  if (!withSubKeys) return;
  std::vector<std::string> subKeys;
  GetConfigKeyNames(root, key, subKeys, false);
  for (const std::string& sub : subKeys)
    ConfigReplaceValues(root, key + "\\" + sub, oldText, newText, true);
}

std::int16_t GetDefaultPaperSize() {
  static const std::pair<const char*, std::int16_t> kPapers[] = {
      {"letter", 1}, {"legal", 5}, {"executive", 7}, {"a3", 8},     {"a4", 9},
      {"a5", 11},    {"b4", 12},   {"b5", 13},       {"tabloid", 3}};
  // PAPERCONF names the file to read, not the paper.
  const char* conf = std::getenv("PAPERCONF");
  std::ifstream in(conf && *conf ? conf : "/etc/papersize");
  for (std::string line; std::getline(in, line);) {
    line = Trimmed(line);
    if (line.empty() || line[0] == '#') continue;
    for (const auto& [name, number] : kPapers)
      if (nocase::Equal(line, name)) return number;
    // Only the first line that is neither blank nor a comment counts; a name missing from the
    // table leaves the choice to the locale.
    break;
  }
  // The locale's country: letter in the United States and Canada.
  for (const char* var : {"LC_PAPER", "LC_ALL", "LANG"}) {
    const char* value = std::getenv(var);
    if (!value || !*value) continue;
    const std::string locale = value;
    // The first variable that is set decides alone: en_US.UTF-8 gives 1, letter, and de_DE.UTF-8
    // gives 9, A4.
    return locale.find("_US") != std::string::npos || locale.find("_CA") != std::string::npos ? 1
                                                                                              : 9;
  }
  return 9;
}

// The flag sets the check box at the start and takes its state at the end. The box is shown even
// when the flag is already true, so the caller has to test it first.
void MsgMultiInfoAndDontDisplayAgain(bool& dontDisplayAgain) {
  DontAskAgainBox box;
  box.caption = ApplicationTitle();
  if (CurrentRun().MsgMultiLines) box.lines = *CurrentRun().MsgMultiLines;
  box.yesText = MessageText(Msg::OkButton);
  box.checkText = MessageText(Msg::DontShowAgain);
  box.dontAsk = dontDisplayAgain;
  UI().ConfirmDontAskAgain(box);
  dontDisplayAgain = box.dontAsk;
}

}  // namespace qy
