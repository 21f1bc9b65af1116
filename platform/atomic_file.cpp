#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/paths.h"

namespace qy {

namespace {

// Closes a descriptor on every path.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};


// Opens and locks the file that `path` names now. A writer that was waiting on
// a file another writer has since replaced finds a different inode at the path
// and tries again on the new file.
int OpenLocked(const std::string& path) {
  for (;;) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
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

bool WriteAll(int fd, std::string_view text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (f.fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(f.fd, &st) == 0 && S_ISDIR(st.st_mode)) return std::nullopt;
  std::string text;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(f.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}

bool UpdateFileAtomically(const std::string& path,
                          const std::function<bool(std::string& text)>& change) {
  Fd lock(OpenLocked(path));
  if (lock.fd < 0) return false;
  struct stat st {};
  ::fstat(lock.fd, &st);
  std::string text;
  if (st.st_size > 0) {
    auto current = ReadWholeFile(path);
    if (!current) return false;
    text = std::move(*current);
  }
  if (!change(text)) return true;

  const std::string folder = paths::FolderOf(path);
  std::string tmpName(".");
  tmpName += paths::NameOf(path);
  tmpName += ".XXXXXX";
  std::string tmp = paths::Join(folder.empty() ? "." : folder, tmpName);
  // No fsync per change: the rename makes the change atomic for every reader,
  // and settings files are rewritten far too often for a disk flush each time.
  Fd out(::mkstemp(tmp.data()));
  if (out.fd < 0) return false;
  const bool ok = WriteAll(out.fd, text) && ::fchmod(out.fd, st.st_mode & 07777) == 0 &&
                  ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) {
    const int e = errno;
    ::unlink(tmp.c_str());
    errno = e;
  }
  return ok;
}

}  // namespace qy
