/*
 * Turns file names, some of them in Windows form, into paths on this system, and opens files
 * without following links planted by other users. FromWindows first rewrites the text through the
 * drive and share mappings, then looks its components up on disk ignoring case. LinkIsTrusted and
 * OpenFollowingTrustedLinks both rest on WalkTrusted, which holds each folder it reaches by
 * descriptor, so a later rename cannot redirect a step already checked. The mappings are one table
 * for the whole process, guarded by a mutex; they must be set before paths that need them are
 * translated.
 */
#include "platform/paths.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/fd.h"

namespace fs = std::filesystem;

namespace qy::paths {

std::string FindInFolderNoCase(const std::string& folder, const std::string& name) {
  std::error_code ec;
  const fs::path exact = fs::path(folder.empty() ? "." : folder) / name;
  if (fs::exists(exact, ec)) return exact.string();
  // Of several entries that differ only in case, the first one listed wins, and the listing has no
  // set order. A folder that cannot be read sets `ec` and ends in the empty text, like one without
  // a match.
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
  // Left empty for a relative path, so that the result stays relative. The search below then runs
  // in ".", and only the file name of what it finds is kept, which drops the "./".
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
  // "/name" gives "/", because an empty text would mean that the path has no folder.
  return pos == 0 ? "/" : path.substr(0, pos);
}

std::string NameOf(const std::string& path) {
  const auto pos = path.find_last_of('/');
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string WithoutExtension(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  // A dot in front of the last slash belongs to a folder, so "a.b/c" stays whole.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

namespace {

constexpr int kMostLinks = 40;  // the kernel's own limit

// Puts the components of `path` in front of `parts`, in their order.
void PushParts(std::deque<std::string>& parts, const std::string& path) {
  std::vector<std::string> found;
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    // Empty pieces are dropped: "/a//b/" gives "a" and "b".
    if (end > start) found.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  parts.insert(parts.begin(), found.begin(), found.end());
}

// Walks `path` one component at a time (from the root or the current
// folder), following a link only when the rule of LinkIsTrusted allows it,
// the last component's too. Returns the folder (an O_PATH descriptor) that
// holds the component the path ends with, which is left in `last` (it may
// not exist); -1 (errno set) when a component cannot be reached, with
// `refused` set when that is because of a link the rule refuses or too
// many links.
int WalkTrusted(const std::string& path, std::string& last, bool& refused) {
  refused = false;
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  const auto root = [] { return ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC); };
  UniqueFd folder(path[0] == '/' ? root() : ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  std::deque<std::string> parts;
  PushParts(parts, path);
  for (int links = 0; folder.IsOpen();) {
    if (parts.empty()) {
      // Reached when no component is left, as for "/" or a link to it: the folder stands for
      // itself.
      last = ".";
      return folder.Release();
    }
    const std::string name = parts.front();
    parts.pop_front();
    // O_PATH together with O_NOFOLLOW opens a link itself instead of failing, so fstat sees the
    // link's own type and owner.
    UniqueFd next(::openat(folder.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!next.IsOpen() || ::fstat(next.Get(), &st) != 0) {
      // Only the last component may be missing. A missing folder on the way, or any other error,
      // ends the walk.
      if (!parts.empty() || errno != ENOENT) return -1;
      last = name;  // a file to make
      return folder.Release();
    }
    if (S_ISLNK(st.st_mode)) {
      struct stat holder {};
      if (::fstat(folder.Get(), &holder) != 0) return -1;
      // Only a link of this user or of its folder's owner is followed.
      if ((st.st_uid != ::geteuid() && st.st_uid != holder.st_uid) || ++links > kMostLinks) {
        // The 41st link ends here too, which stops links that lead to each other in a circle.
        refused = true;
        errno = ELOOP;
        return -1;
      }
      char target[PATH_MAX];
      // The empty name reads the link that `next` holds open, the one whose owner was just
      // checked, not whatever bears its name by now.
      const ssize_t n = ::readlinkat(next.Get(), "", target, sizeof target);
      // readlinkat cuts a long target without an error, so a full buffer is taken as too long.
      if (n <= 0 || n == static_cast<ssize_t>(sizeof target)) {
        if (n >= 0) errno = ENAMETOOLONG;
        return -1;
      }
      const std::string to(target, static_cast<std::size_t>(n));
      // A relative target counts from the folder that holds the link, so `folder` stays. With b a
      // link to ../c, walking x/b/d leaves "..", "c", "d" to walk from x, and links among those
      // are checked in turn.
      if (to[0] == '/') folder.Reset(root());
      PushParts(parts, to);
      continue;
    }
    if (parts.empty()) {
      last = name;
      return folder.Release();
    }
    if (!S_ISDIR(st.st_mode)) {
      errno = ENOTDIR;
      return -1;
    }
    folder = std::move(next);
  }
  return -1;
}

}  // namespace

bool LinkIsTrusted(const std::string& path) {
  std::string last;
  bool refused = false;
  UniqueFd folder(WalkTrusted(path, last, refused));
  // A walk that fails for another reason, such as a missing folder, leaves `refused` false and so
  // gives true.
  return !refused;
}

int OpenFollowingTrustedLinks(const std::string& path, int flags, unsigned mode) {
  std::string last;
  bool refused = false;
  UniqueFd folder(WalkTrusted(path, last, refused));
  if (!folder.IsOpen()) return -1;
  // Not a link when walked: should one be put there since, it is not followed.
  return ::openat(folder.Get(), last.c_str(), flags | O_NOFOLLOW, mode);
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

// Built at its first use, so mappings can be set even while other files' static objects are being
// built.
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
  // "X:" and "X:\" both give the mapped folder itself.
  if (rest.empty() || rest == "/") return folder.empty() ? "/" : folder;
  return Join(folder, rest[0] == '/' ? rest.substr(1) : rest);
}

}  // namespace

std::string ToLocalForm(const std::string& path) {
  const bool drive =
      path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
  // A path written "//server/share" with forward slashes only also returns here and is not looked
  // up among the shares.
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
    // For "//srv/data/a/b" the share is "//srv/data" and the rest "/a/b". Without a slash after
    // the share, shareEnd is npos and substr takes the whole text as the share.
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
  // Must have the form that ToLocalForm looks up: "\\Srv\Data\" is kept as "//SRV/DATA", as a
  // trailing slash would never match.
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
