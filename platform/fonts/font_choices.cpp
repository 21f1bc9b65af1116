/*
 * Keeps fontconfig's answers in a small text record, so that a later process can reuse them while
 * the inputs behind them are unchanged. Load checks the record line by line and fills the choices;
 * Find and Families answer from them. When the configuration has to be read after all,
 * NoteConfiguration lists and stamps what it was made from, and Save writes that list followed by
 * the choices. Save needs a NoteConfiguration that succeeded first, and the line formats Save and
 * NoteConfiguration write must stay in step with what Load parses.
 */
#include "platform/fonts/font_choices.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/fd.h"

namespace qy::fonts {
namespace {

namespace fs = std::filesystem;

constexpr char kHeader[] = "lumidesk font choices 1";
constexpr char kRecordPrefix[] = "font-choices-";

// What fontconfig reads from the environment: its own file, path and root,
// the home and XDG folders its configuration names ("~", prefix="xdg"), the
// languages and the desktop it puts into every pattern.
constexpr const char* kEnvironment[] = {
    "FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "HOME",
    "XDG_CONFIG_HOME", "XDG_DATA_HOME",   "XDG_DATA_DIRS",      "XDG_CURRENT_DESKTOP",
    "FC_LANG",         "LC_ALL",          "LC_CTYPE",           "LANG",
    "LANGUAGE"};

// An unset variable and an empty one stay distinct: "env LANG" against "env LANG=". Load compares
// this text as a whole, so the order of kEnvironment is part of the record format.
std::string EnvironmentText() {
  std::string text;
  for (const char* name : kEnvironment) {
    text += "env ";
    text += name;
    if (const char* value = std::getenv(name)) {
      text += '=';
      text += value;
    }
    text += '\n';
  }
  return text;
}

// The multiplication wraps modulo 2^64, as unsigned arithmetic does. The result goes into file
// names and the mapping line, so changing either constant orphans the records already written.
std::uint64_t Hash(std::string_view s) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Sixteen digits and the terminator fill the buffer exactly; 255 becomes "00000000000000ff".
std::string Hex(std::uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// The name fontconfig gives the program in every pattern (its "prgname").
std::string ProgramName() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.filename().string();
}

// A file or folder as it stands: device, inode, size and both times, or "-"
// when there is none. Any write, replacement, entry added or removed in a
// folder changes it.
std::string Stamp(const std::string& path) {
  // The change time is there for a file whose modification time was set back after a write:
  // setting it moves the change time. Symbolic links are followed, so the target is what gets
  // stamped.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "-";
  char buf[160];
  std::snprintf(
      buf, sizeof buf, "%llx:%llx:%llx:%lld.%09ld:%lld.%09ld",
      static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
      static_cast<unsigned long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
      st.st_mtim.tv_nsec, static_cast<long long>(st.st_ctim.tv_sec), st.st_ctim.tv_nsec);
  return buf;
}

std::string Home() {
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

// A relative XDG_CONFIG_HOME is ignored in favour of ~/.config; the result is empty when HOME is
// missing too, and the caller then adds no path.
std::string XdgConfigHome() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg == '/') return xdg;
  const std::string home = Home();
  return home.empty() ? "" : home + "/.config";
}

// The places an <include> of a configuration file may name, found or not:
// a file created there later changes what fontconfig reads. A relative name
// is looked for beside the including file and in fontconfig's own folders.
void AddIncludeTargets(const std::string& file, std::set<std::string>& out) {
  auto text = ReadWholeFile(file);
  if (!text) return;
  const std::string& s = *text;
  const std::string dir = fs::path(file).parent_path().string();
  std::vector<std::string> bases = {dir, "/etc/fonts"};
  if (const char* path = std::getenv("FONTCONFIG_PATH")) {
    std::stringstream parts(path);
    for (std::string part; std::getline(parts, part, ':');)
      if (!part.empty()) bases.push_back(part);
  }
  // A plain text search, not an XML parse: an include inside a comment is found too, which only
  // adds a path to watch. With HOME=/home/u and no XDG_CONFIG_HOME, <include
  // prefix="xdg">fontconfig/fonts.conf</include> gives /home/u/.config/fontconfig/fonts.conf.
  for (std::size_t at = s.find("<include"); at != std::string::npos;
       at = s.find("<include", at + 1)) {
    const std::size_t tagEnd = s.find('>', at);
    if (tagEnd == std::string::npos) break;
    const std::size_t close = s.find("</include>", tagEnd);
    if (close == std::string::npos) break;
    const std::string_view tag(s.data() + at, tagEnd - at);
    std::string name = s.substr(tagEnd + 1, close - tagEnd - 1);
    const auto first = name.find_first_not_of(" \t\r\n");
    const auto last = name.find_last_not_of(" \t\r\n");
    // A blank name is skipped before the trimming, which also guarantees that name[0] exists
    // below.
    if (first == std::string::npos) continue;
    name = name.substr(first, last - first + 1);
    if (tag.find("prefix=\"xdg\"") != std::string_view::npos) {
      const std::string xdg = XdgConfigHome();
      if (!xdg.empty()) out.insert(xdg + "/" + name);
    } else if (name[0] == '~') {
      out.insert(Home() + name.substr(1));
    } else if (name[0] == '/') {
      out.insert(name);
    } else {
      // Which base holds the file is not decided here: all candidates are watched, since one that
      // appears later could be picked up.
      for (const std::string& base : bases) out.insert(base + "/" + name);
      std::error_code ec;
      const fs::path cwd = fs::current_path(ec);
      if (!ec) out.insert((cwd / name).string());
    }
  }
}

// Takes over the list and frees it; the strings belong to the list, so they are copied before
// FcStrListDone.
void AddList(FcStrList* list, std::set<std::string>& out) {
  if (!list) return;
  while (FcChar8* s = FcStrListNext(list)) out.insert(reinterpret_cast<const char*>(s));
  FcStrListDone(list);
}

// Tabs separate the fields of a record line and newlines end it, and nothing is escaped, so text
// holding either cannot be stored.
bool Clean(const std::string& s) { return s.find_first_of("\t\n") == std::string::npos; }

// Empty fields are kept, so "a\t\tb" gives three parts and an empty line gives one; Load relies on
// this to count fields. The parts point into the caller's text and must not outlive it.
std::vector<std::string_view> Split(std::string_view line, char sep) {
  std::vector<std::string_view> out;
  for (std::size_t start = 0;;) {
    const std::size_t end = line.find(sep, start);
    out.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

// Each environment has a record of its own (programs run under several, tests
// under their own folders): the folder keeps the newest few.
void KeepNewestRecords(const fs::path& dir) {
  constexpr std::size_t kKept = 16;
  std::vector<std::pair<fs::file_time_type, fs::path>> records;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    // A ".new" file may be one that another process is still writing, so it is neither counted nor
    // removed.
    if (!name.starts_with(kRecordPrefix) || name.ends_with(".new")) continue;
    const auto time = entry.last_write_time(ec);
    if (!ec) records.emplace_back(time, entry.path());
  }
  if (records.size() <= kKept) return;
  std::sort(records.begin(), records.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  for (std::size_t i = kKept; i < records.size(); ++i) fs::remove(records[i].second, ec);
}

}  // namespace

std::string FontChoices::DefaultFile(const std::string& mapping) {
  std::string dir;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') dir = xdg;
  else if (const std::string home = Home(); !home.empty()) dir = home + "/.cache";
  else return "";
  // Version, mapping and environment all go into the name, so programs under different settings
  // use different files instead of overwriting one another's.
  const std::string key =
      std::to_string(FcGetVersion()) + "\n" + Hex(Hash(mapping)) + "\n" + EnvironmentText();
  return dir + "/lumidesk/" + kRecordPrefix + Hex(Hash(key));
}

bool FontChoices::Load(const std::string& file, const std::string& mapping) {
  // Earlier choices go first, and parsing fills locals that are moved in only after the last
  // check, so any failure leaves the object empty.
  faces_.clear();
  families_.reset();
  loadedEnvironment_.clear();
  if (file.empty() || std::getenv("FONTCONFIG_SYSROOT")) return false;
  auto data = ReadWholeFile(file);
  if (!data) return false;
  std::map<std::string, FontChoice> faces;
  std::map<std::string, std::string> families;
  bool familiesComplete = false;
  std::string env;
  int step = 0;  // header, version, mapping, then the rest
  std::string_view rest(*data);
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    if (nl == std::string_view::npos) return false;  // cut short
    const std::string_view line = rest.substr(0, nl);
    rest.remove_prefix(nl + 1);
    if (step == 0) {
      if (line != kHeader) return false;
    } else if (step == 1) {
      if (line != "fontconfig " + std::to_string(FcGetVersion())) return false;
    } else if (step == 2) {
      if (line != "mapping " + Hex(Hash(mapping))) return false;
    } else if (line.starts_with("env ")) {
      env.append(line).push_back('\n');
    } else if (line.starts_with("program ")) {
      if (line.substr(8) != ProgramName()) return false;
    } else if (line.starts_with("watch ")) {
      const auto parts = Split(line.substr(6), '\t');
      // The stamp stands before the path, and is compared with a fresh one; a path recorded as
      // missing ("-") must still be missing.
      if (parts.size() != 2 || Stamp(std::string(parts[1])) != parts[0]) return false;
    } else if (line.starts_with("face ")) {
      const auto parts = Split(line.substr(5), '\t');
      if (parts.size() != 4) return false;
      FontChoice c{std::string(parts[2]), std::atoi(std::string(parts[1]).c_str()),
                   std::string(parts[3])};
      faces.emplace(std::string(parts[0]), std::move(c));
    } else if (line.starts_with("family ")) {
      const auto parts = Split(line.substr(7), '\t');
      if (parts.size() != 2) return false;
      families.emplace(std::string(parts[0]), std::string(parts[1]));
    } else if (line == "families") {
      // Written after the last family, this line tells a complete list, even an empty one, from
      // none recorded; without it families_ stays unset.
      familiesComplete = true;
    } else {
      return false;
    }
    ++step;
  }
  // An empty file never enters the loop and is refused here, with step still 0.
  if (step < 3 || env != EnvironmentText()) return false;
  faces_ = std::move(faces);
  loadedEnvironment_ = std::move(env);
  if (familiesComplete) families_ = std::move(families);
  return true;
}

// The match is exact, so callers must build the key alike each time; FontServiceImpl asks for bold
// italic Arial as "arial|bi". The pointer is good until the entry is dropped by Load or
// NoteConfiguration.
const FontChoice* FontChoices::Find(const std::string& request) const {
  auto it = faces_.find(request);
  return it == faces_.end() ? nullptr : &it->second;
}

void FontChoices::NoteConfiguration(FcConfig* config, const std::string& file,
                                    const std::string& mapping) {
  // Cleared first, so that every early return below leaves Save with nothing to write.
  file_.clear();
  inputs_.clear();
  const std::string env = EnvironmentText();
  // Choices read under other settings are not this configuration's.
  if (env != loadedEnvironment_) {
    // After a failed Load loadedEnvironment_ is empty and never equals env, so this also drops
    // faces added before the call.
    faces_.clear();
    families_.reset();
  }
  if (file.empty() || !config || std::getenv("FONTCONFIG_SYSROOT")) return;
  std::set<std::string> configFiles, watched;
  AddList(FcConfigGetConfigFiles(config), configFiles);
  AddList(FcConfigGetConfigDirs(config), watched);
  AddList(FcConfigGetFontDirs(config), watched);
  bool readsProgram = false;
  for (const std::string& f : configFiles) {
    watched.insert(f);
    // The folder's own times change when a file is added beside this one, which the file's stamp
    // would not show.
    watched.insert(fs::path(f).parent_path().string());
    std::error_code ec;
    if (fs::is_regular_file(f, ec)) {
      AddIncludeTargets(f, watched);
      // Any mention of "prgname" ties the record to this executable's name, because rules may then
      // choose differently for another program.
      if (auto text = ReadWholeFile(f); text && text->find("prgname") != std::string::npos)
        readsProgram = true;
    }
  }
  // Load expects header, version and mapping as the first three lines, in this order.
  std::string out = std::string(kHeader) + "\nfontconfig " + std::to_string(FcGetVersion()) +
                    "\nmapping " + Hex(Hash(mapping)) + "\n" + env;
  if (readsProgram) out += "program " + ProgramName() + "\n";
  for (const std::string& path : watched) {
    // Leaving out one path would let its changes go unnoticed, so the whole record is given up
    // instead.
    if (!Clean(path)) return;
    out += "watch " + Stamp(path) + "\t" + path + "\n";
  }
  file_ = file;
  inputs_ = std::move(out);
}

bool FontChoices::Save() const {
  if (file_.empty() || inputs_.empty()) return false;
  std::string out = inputs_;
  for (const auto& [request, c] : faces_) {
    // One entry that cannot be stored cancels the save, and the file already in place stays as it
    // was.
    if (!Clean(request) || !Clean(c.path) || !Clean(c.family)) return false;
    out +=
        "face " + request + "\t" + std::to_string(c.index) + "\t" + c.path + "\t" + c.family + "\n";
  }
  if (families_) {
    for (const auto& [lower, listed] : *families_) {
      if (!Clean(lower) || !Clean(listed)) return false;
      out += "family " + lower + "\t" + listed + "\n";
    }
    out += "families\n";
  }
  std::error_code ec;
  fs::create_directories(fs::path(file_).parent_path(), ec);
  // The process id keeps parallel writers apart, and staying in the same folder lets the rename
  // replace the record in one step.
  const std::string temp = file_ + "." + std::to_string(::getpid()) + ".new";
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f << out;
    // Buffered data may reach the disk only at the close, so the stream is tested after it.
    f.close();
    if (!f) {
      fs::remove(temp, ec);
      return false;
    }
  }
  fs::rename(temp, file_, ec);
  if (ec) {
    fs::remove(temp, ec);
    return false;
  }
  // Runs after the rename, so the record just written counts among those kept.
  KeepNewestRecords(fs::path(file_).parent_path());
  return true;
}

}  // namespace qy::fonts
