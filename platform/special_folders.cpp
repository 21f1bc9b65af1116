/*
 * Works out folder paths from environment variables, the password database and the user-dirs file,
 * reading them afresh at each call so that a changed variable shows in the next result. The base
 * directories share one path: XdgOr picks the variable or its fallback, then WithoutTrailingSlash
 * tidies it. UserDir builds on HomeDir and ConfigHome, and FolderOfWindowsName maps names onto
 * these functions or a fixed path. The one state kept is the settings folder override, which
 * counts only for calls made after it is set.
 */
#include "platform/special_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/app_info.h"
#include "platform/nocase.h"
#include "platform/paths.h"

namespace qy::special {

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  // A std::string may not be built from a null pointer, so an unset variable becomes empty text,
  // the same as one set to nothing.
  return v ? std::string(v) : std::string();
}

// XDG variables must hold absolute paths; anything else is ignored.
std::string XdgOr(const char* name, const std::string& fallback) {
  const std::string v = Env(name);
  return (!v.empty() && v[0] == '/') ? v : fallback;
}

// The size test keeps the root itself: "/home/u//" becomes "/home/u", while "/" stays "/".
std::string WithoutTrailingSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string& SettingsOverride() {
  static std::string value;
  return value;
}

}  // namespace

std::string HomeDir() {
  std::string home = Env("HOME");
  if (home.empty()) {
    if (const passwd* pw = ::getpwuid(::getuid())) home = pw->pw_dir;
  }
  return WithoutTrailingSlash(home.empty() ? "/" : home);
}

std::string ConfigHome() {
  return WithoutTrailingSlash(XdgOr("XDG_CONFIG_HOME", HomeDir() + "/.config"));
}
std::string DataHome() {
  return WithoutTrailingSlash(XdgOr("XDG_DATA_HOME", HomeDir() + "/.local/share"));
}
std::string CacheHome() {
  return WithoutTrailingSlash(XdgOr("XDG_CACHE_HOME", HomeDir() + "/.cache"));
}
std::string TempDir() { return WithoutTrailingSlash(XdgOr("TMPDIR", "/tmp")); }

std::string RuntimeDir() {
  const std::string xdg = XdgOr("XDG_RUNTIME_DIR", "");
  if (!xdg.empty()) return WithoutTrailingSlash(xdg);
  const std::string dir = "/tmp/lumidesk-" + std::to_string(::getuid());
  ::mkdir(dir.c_str(), 0700);
  struct stat st {};
  // The result of mkdir is not looked at, since the folder may exist from an earlier call; this
  // check decides. lstat does not follow links, so a link under this name is refused even when it
  // leads to a folder of ours.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return {};
  ::chmod(dir.c_str(), 0700);
  return dir;
}

std::string UserDir(const std::string& kind) {
  const std::string home = HomeDir();
  std::ifstream in(ConfigHome() + "/user-dirs.dirs");
  const std::string key = "XDG_" + nocase::Upper(kind) + "_DIR=";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) != 0) continue;
    std::string v = line.substr(key.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    // With home /home/u, a line XDG_DESKTOP_DIR="$HOME/Bureau" loses its quotes, then the five
    // characters of $HOME, and gives /home/u/Bureau. A value still not absolute is passed over and
    // the search goes on.
    if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
    if (!v.empty() && v[0] == '/') return WithoutTrailingSlash(v);
  }
  return nocase::Equal(kind, "DESKTOP") ? home + "/Desktop" : home;
}

std::string SuiteSettingsDir() {
  if (!SettingsOverride().empty()) return SettingsOverride();
  const std::string bin = paths::FolderOf(ProgramFileName());
  return paths::Join(paths::FolderOf(bin), "settings");
}

void SetSuiteSettingsDir(const std::string& folder) {
  // Empty text stays empty here, which brings back the default folder.
  SettingsOverride() = WithoutTrailingSlash(folder);
}

std::string FolderOfWindowsName(const std::string& name) {
  struct Entry {
    const char* name;
    // A function rather than a ready path, so only the matching entry is worked out, at the time
    // of the call.
    std::string (*folder)();
  };
  static const Entry table[] = {
      {"ProgramFilesDir", [] { return std::string("/opt"); }},
      {"CommonFilesDir", [] { return DataHome(); }},
      {"Personal", [] { return UserDir("DOCUMENTS"); }},
      {"My Documents", [] { return UserDir("DOCUMENTS"); }},
      {"Desktop", [] { return UserDir("DESKTOP"); }},
      {"Templates", [] { return UserDir("TEMPLATES"); }},
      {"AppData", [] { return ConfigHome(); }},
      {"Local AppData", [] { return DataHome(); }},
      {"Cache", [] { return CacheHome(); }},
      {"Programs", [] { return DataHome() + "/applications"; }},
      {"Start Menu", [] { return DataHome() + "/applications"; }},
      {"Startup", [] { return ConfigHome() + "/autostart"; }},
      {"Fonts", [] { return DataHome() + "/fonts"; }},
  };
  for (const auto& e : table)
    if (nocase::Equal(e.name, name)) return e.folder();
  return {};
}

}  // namespace qy::special
