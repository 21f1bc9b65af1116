#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <random>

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

// The hidden temporary name beside `path` with its six-character suffix.
std::string HiddenName(const std::string& path, const std::string& suffix) {
  const std::string folder = paths::FolderOf(path);
  return paths::Join(folder.empty() ? "." : folder, "." + paths::NameOf(path) + "." + suffix);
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
  temp_ = HiddenName(path_, "XXXXXX");
  fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    temp_.clear();
    return;
  }
  HoldLock();
}

ReplacementFile::~ReplacementFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
  if (lockFd_ >= 0) ::close(lockFd_);
}

void ReplacementFile::HoldLock() {
  // The lock belongs to the open file, which the second descriptor keeps
  // open after the first is closed to check the writes.
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) lockFd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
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
    const std::string name = e->d_name;
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    struct stat st {};
    if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid())
      continue;
    // A live writer holds its temporary locked until it renames it.
    UniqueFd file(::openat(dirFd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.IsOpen() && ::flock(file.Get(), LOCK_EX | LOCK_NB) == 0)
      ::unlinkat(dirFd, e->d_name, 0);
  }
  ::closedir(dir);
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
