#include "platform/paths.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace qy::paths {

std::string FindInFolderNoCase(const std::string& folder, const std::string& name) {
  std::error_code ec;
  const fs::path exact = fs::path(folder.empty() ? "." : folder) / name;
  if (fs::exists(exact, ec)) return exact.string();
  for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (strcasecmp(entry.c_str(), name.c_str()) == 0) return it->path().string();
  }
  return {};
}

std::string ResolveNoCase(const std::string& path) {
  std::error_code ec;
  if (path.empty() || fs::exists(path, ec)) return path;
  const fs::path p(path);
  fs::path current = p.has_root_path() ? p.root_path() : fs::path();
  for (const auto& part : p.relative_path()) {
    const fs::path next = current / part;
    if (fs::exists(next, ec)) {
      current = next;
      continue;
    }
    const std::string found =
        FindInFolderNoCase(current.empty() ? "." : current.string(), part.string());
    if (found.empty()) return path;
    current = current.empty() ? fs::path(found).filename() : current / fs::path(found).filename();
  }
  return current.string();
}

std::string FolderOf(const std::string& path) {
  const auto pos = path.find_last_of('/');
  if (pos == std::string::npos) return {};
  return pos == 0 ? "/" : path.substr(0, pos);
}

std::string NameOf(const std::string& path) {
  const auto pos = path.find_last_of('/');
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string WithoutExtension(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

bool LinkIsTrusted(const std::string& path) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
  if (link.st_uid == ::geteuid()) return true;
  const std::string folder = FolderOf(path);
  struct stat dir {};
  return ::stat(folder.empty() ? "." : folder.c_str(), &dir) == 0 && dir.st_uid == link.st_uid;
}

}  // namespace qy::paths

#include <cctype>
#include <map>
#include <mutex>

#include "platform/nocase.h"

namespace qy::paths {

namespace {

struct Mappings {
  std::mutex lock;
  std::map<char, std::string> drives;
  std::map<std::string, std::string> shares;  // keys in capitals: "//SERVER/SHARE"
};

Mappings& Maps() {
  static Mappings m;
  return m;
}

std::string Slashed(std::string s) {
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

std::string Mapped(const std::string& folder, const std::string& rest) {
  if (rest.empty() || rest == "/") return folder.empty() ? "/" : folder;
  return Join(folder, rest[0] == '/' ? rest.substr(1) : rest);
}

}  // namespace

std::string ToLocalForm(const std::string& path) {
  const bool drive =
      path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
  if (!drive && path.find('\\') == std::string::npos) return path;
  std::string p = Slashed(path);
  auto& m = Maps();
  std::lock_guard<std::mutex> guard(m.lock);
  if (drive) {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
    const auto it = m.drives.find(letter);
    return Mapped(it == m.drives.end() ? "/" : it->second, p.substr(2));
  }
  if (p.rfind("//", 0) == 0) {
    const auto serverEnd = p.find('/', 2);
    const auto shareEnd =
        serverEnd == std::string::npos ? std::string::npos : p.find('/', serverEnd + 1);
    const std::string share = p.substr(0, shareEnd);
    const std::string rest = shareEnd == std::string::npos ? std::string() : p.substr(shareEnd);
    const auto it = m.shares.find(nocase::Upper(share));
    if (it != m.shares.end()) return Mapped(it->second, rest);
    return "/net/" + p.substr(2);
  }
  return p;
}

std::string FromWindows(const std::string& path) { return ResolveNoCase(ToLocalForm(path)); }

void MapDrive(char letter, const std::string& folder) {
  auto& m = Maps();
  std::lock_guard<std::mutex> guard(m.lock);
  m.drives[static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))] = folder;
}

void MapShare(const std::string& share, const std::string& folder) {
  auto& m = Maps();
  std::lock_guard<std::mutex> guard(m.lock);
  std::string key = nocase::Upper(Slashed(share));
  while (key.size() > 2 && key.back() == '/') key.pop_back();
  m.shares[key] = folder;
}

void ClearPathMappings() {
  auto& m = Maps();
  std::lock_guard<std::mutex> guard(m.lock);
  m.drives.clear();
  m.shares.clear();
}

}  // namespace qy::paths
