#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/paths.h"

namespace qy {

namespace {

// The file `path` finally names through any symbolic links, so that a linked
// settings file is updated where it lies and stays a link. The target need
// not exist yet. Past 40 links the path is left to fail with ELOOP.
std::string FollowLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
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
    struct stat held {}, now {};
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &now) == 0 && held.st_ino == now.st_ino &&
        held.st_dev == now.st_dev)
      return fd;
    ::close(fd);
  }
}

}  // namespace

FileStamp StampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
          static_cast<unsigned long long>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

bool UpdateFileAtomically(const std::string& linkedPath,
                          const std::function<bool(std::string& text)>& change) {
  const std::string path = FollowLinks(linkedPath);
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

  const std::string folder = paths::FolderOf(path);
  std::string tmpName(".");
  tmpName += paths::NameOf(path);
  tmpName += ".XXXXXX";
  std::string tmp = paths::Join(folder.empty() ? "." : folder, tmpName);
  // No fsync per change: the rename makes the change atomic for every reader,
  // and settings files are rewritten far too often for a disk flush each time.
  UniqueFd out(::mkstemp(tmp.data()));
  if (out.Get() < 0) return leave(false);
  const bool ok = WriteAll(out.Get(), text) && ::fchmod(out.Get(), st.st_mode & 07777) == 0 &&
                  ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) {
    const int e = errno;
    ::unlink(tmp.c_str());
    errno = e;
    return leave(false);
  }
  return true;
}

}  // namespace qy
