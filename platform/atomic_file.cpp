#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/paths.h"

namespace qy {

namespace {

// The file `path` finally names through any symbolic links, so that a linked
// settings file is updated where it lies and stays a link. The target need
// not exist yet. Past 40 links the path is left to fail with ELOOP; a link
// that may not be followed gives an empty path.
std::string FollowLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    // A link another user planted is not followed (see LinkIsTrusted).
    if (!paths::LinkIsTrusted(path)) return {};
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof target)) break;
    std::string next(target, static_cast<std::size_t>(n));
    const std::string folder = paths::FolderOf(path);
    path = next[0] == '/' || folder.empty() ? next : paths::Join(folder, next);
  }
  return path;
}

// Opens and locks the file that `path` names now; `created` tells whether this
// call made it. A writer that was waiting on a file another writer has since
// replaced (or removed) finds a different inode at the path and tries again.
int OpenLocked(const std::string& path, bool& created) {
  for (;;) {
    created = false;
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0 && errno == EEXIST) continue;
      created = fd >= 0;
    }
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX) != 0) {
      const int e = errno;
      ::close(fd);
      errno = e;
      return -1;
    }
    struct stat held {
    }, now{};
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &now) == 0 && held.st_ino == now.st_ino &&
        held.st_dev == now.st_dev)
      return fd;
    ::close(fd);
  }
}

// What names a temporary of ours: ".name" then this mark and six characters.
constexpr std::string_view kMark = ".qy-";
constexpr std::size_t kSuffix = 6;

// The hidden temporary name beside `path` with its six-character suffix.
std::string HiddenName(const std::string& path, const std::string& suffix) {
  const std::string folder = paths::FolderOf(path);
  return paths::Join(folder.empty() ? "." : folder,
                     "." + paths::NameOf(path) + std::string(kMark) + suffix);
}

bool IsSuffix(std::string_view text) {
  return text.size() == kSuffix && std::all_of(text.begin(), text.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) != 0;
         });
}

// Whether `name` is one of our temporaries (of any file): ".name.qy-XXXXXX".
bool IsTemporaryName(std::string_view name) {
  const std::size_t tail = kMark.size() + kSuffix;
  return name.size() > tail + 1 && name[0] == '.' &&
         name.substr(name.size() - tail, kMark.size()) == kMark &&
         IsSuffix(name.substr(name.size() - kSuffix));
}

// Removes the entry `name` of the folder `dirFd` when it is a file or folder
// of this user that no live writer holds locked. A folder goes with what it
// holds, never through a link.
void RemoveIfStale(int dirFd, const std::string& folder, const char* name) {
  struct stat st {};
  if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) || st.st_uid != ::geteuid())
    return;
  // A live writer holds its temporary locked until it renames it.
  UniqueFd entry(::openat(dirFd, name,
                          (S_ISDIR(st.st_mode) ? O_RDONLY | O_DIRECTORY : O_RDONLY | O_NONBLOCK) |
                              O_NOFOLLOW | O_CLOEXEC));
  struct stat held {};
  if (!entry.IsOpen() || ::flock(entry.Get(), LOCK_EX | LOCK_NB) != 0 ||
      ::fstat(entry.Get(), &held) != 0 || held.st_ino != st.st_ino || held.st_dev != st.st_dev)
    return;
  if (S_ISREG(st.st_mode)) {
    ::unlinkat(dirFd, name, 0);
  } else {
    std::error_code ec;
    std::filesystem::remove_all(paths::Join(folder.empty() ? "." : folder, name), ec);
  }
}

std::string RandomSuffix() {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 random(std::random_device{}());
  std::string suffix(6, 'X');
  for (char& c : suffix) c = kChars[random() % (sizeof kChars - 1)];
  return suffix;
}

}  // namespace

ReplacementFile::ReplacementFile(std::string path, bool named) : path_(std::move(path)) {
  RemoveStaleTemporaries(path_);
  const std::string folder = paths::FolderOf(path_);
  // An unnamed file is linked in through /proc at Place: without /proc it
  // could not be named, so it is not used then.
  if (!named && ::access("/proc/self/fd", X_OK) == 0)
    fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ >= 0) return;
  // Named, then locked: a file that another writer's clean-up took between
  // the two (locked first, or removed) is left to it for another name.
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = HiddenName(path_, "XXXXXX");
    fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
    if (fd_ < 0) break;
    struct stat held {
    }, listed{};
    if (HoldLock() && ::fstat(fd_, &held) == 0 && ::lstat(temp_.c_str(), &listed) == 0 &&
        held.st_ino == listed.st_ino && held.st_dev == listed.st_dev)
      return;
    ::close(fd_);
    fd_ = -1;
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
  }
  temp_.clear();
}

ReplacementFile::~ReplacementFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
  if (lockFd_ >= 0) ::close(lockFd_);
}

bool ReplacementFile::HoldLock() {
  // The lock belongs to the open file, which the second descriptor keeps
  // open after the first is closed to check the writes.
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    lockFd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    return true;
  }
  return errno != EWOULDBLOCK;  // a file system without locks leaves it unlocked
}

bool ReplacementFile::Place() {
  if (fd_ < 0) return false;
  if (temp_.empty()) {
    HoldLock();
    // Named at the last moment, under a name nobody holds.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; temp_.empty(); ++attempt) {
      std::string name = HiddenName(path_, RandomSuffix());
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temp_ = std::move(name);
      } else if (errno != EEXIST || attempt > 100) {
        return false;
      }
    }
  }
  const int fd = fd_;
  fd_ = -1;
  const bool placed = ::close(fd) == 0 && ::rename(temp_.c_str(), path_.c_str()) == 0;
  const int e = errno;
  if (!placed) ::unlink(temp_.c_str());
  temp_.clear();
  if (lockFd_ >= 0) ::close(lockFd_);
  lockFd_ = -1;
  errno = e;
  return placed;
}

void RemoveStaleTemporaries(const std::string& path) {
  const std::string folder = paths::FolderOf(path);
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  const std::string prefix = "." + paths::NameOf(path) + ".";
  const int dirFd = ::dirfd(dir);
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    // Ours (".name.qy-XXXXXX"), or named as earlier versions named them
    // (".name.XXXXXX").
    const std::string_view rest = name.substr(prefix.size()), mark = kMark.substr(1);
    const bool ours = rest.size() == mark.size() + kSuffix && rest.substr(0, mark.size()) == mark &&
                      IsSuffix(rest.substr(mark.size()));
    if (ours || IsSuffix(rest)) RemoveIfStale(dirFd, folder, e->d_name);
  }
  ::closedir(dir);
}

void RemoveStaleTemporariesIn(const std::string& folder) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  const int dirFd = ::dirfd(dir);
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir))
    if (IsTemporaryName(e->d_name)) names.emplace_back(e->d_name);
  for (const std::string& name : names) RemoveIfStale(dirFd, folder, name.c_str());
  ::closedir(dir);
}

HiddenFolder::HiddenFolder(const std::string& path) {
  // Made, then locked: one that another writer's clean-up took between the
  // two (locked first, or removed) is left to it for another name.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = HiddenName(path, "XXXXXX");
    if (!::mkdtemp(name.data())) return;
    UniqueFd lock(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!lock.IsOpen()) continue;  // removed meanwhile
    // A file system without locks leaves it unlocked.
    if (::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) continue;
    struct stat held {
    }, listed{};
    if (::fstat(lock.Get(), &held) == 0 && ::lstat(name.c_str(), &listed) == 0 &&
        held.st_ino == listed.st_ino && held.st_dev == listed.st_dev) {
      path_ = std::move(name);
      lockFd_ = lock.Release();
      return;
    }
  }
  errno = EEXIST;
}

HiddenFolder::~HiddenFolder() {
  if (!path_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  if (lockFd_ >= 0) ::close(lockFd_);
}

namespace {
FileStamp StampOfStat(const struct stat& st) {
  return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
          static_cast<unsigned long long>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}
}  // namespace

FileStamp StampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return StampOfStat(st);
}

bool UpdateFileAtomically(const std::string& linkedPath,
                          const std::function<bool(std::string& text)>& change,
                          FileStamp* written) {
  if (written) *written = {};
  const std::string path = FollowLinks(linkedPath);
  if (path.empty()) {
    errno = ELOOP;
    return false;
  }
  bool created = false;
  UniqueFd lock(OpenLocked(path, created));
  if (lock.Get() < 0) return false;
  // A file made only to hold the lock goes again (still under the lock) when
  // nothing is written into it.
  const auto leave = [&](bool result) {
    if (created) {
      const int e = errno;
      ::unlink(path.c_str());
      errno = e;
    }
    return result;
  };
  struct stat st {};
  if (::fstat(lock.Get(), &st) != 0) return leave(false);
  std::string text;
  if (st.st_size > 0) {
    auto current = ReadWholeFile(path);
    if (!current) return leave(false);
    text = std::move(*current);
  }
  if (!change(text)) return leave(true);

  RemoveStaleTemporaries(path);
  // No fsync per change: the rename makes the change atomic for every reader,
  // and settings files are rewritten far too often for a disk flush each time.
  ReplacementFile out(path);
  if (out.Fd() < 0) return leave(false);
  struct stat done {};
  if (!WriteAll(out.Fd(), text) || ::fchmod(out.Fd(), st.st_mode & 07777) != 0 ||
      ::fstat(out.Fd(), &done) != 0 || !out.Place())
    return leave(false);
  // The file now at the path, if it is still ours: another writer may have
  // replaced it already, since our lock holds the file we replaced.
  if (written) {
    struct stat now {};
    if (::stat(path.c_str(), &now) == 0 && StampOfStat(now) == StampOfStat(done))
      *written = StampOfStat(now);
  }
  return true;
}

}  // namespace qy
