#include "platform/fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qy {

void UniqueFd::Reset(int fd) noexcept {
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

bool UniqueFd::Close() noexcept {
  if (fd_ < 0) return true;
  // Whatever close answers, the descriptor is gone: never close it again.
  const int fd = Release();
  return ::close(fd) == 0;
}

namespace {

// Repeats `step(done)`, one read or write of the bytes from `done` on, until
// `size` bytes have passed or a step passes none (the end of the file, or a
// write that finds no room); an interrupted step is tried again. The count
// passed, or -1 (errno set) at an error.
template <typename Step>
ssize_t RepeatFdStep(std::size_t size, Step step) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = step(done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// A write that passed fewer than `size` bytes without an error found no room.
bool WroteAllBytes(ssize_t written, std::size_t size) {
  if (written < 0) return false;
  if (static_cast<std::size_t>(written) == size) return true;
  errno = ENOSPC;
  return false;
}

}  // namespace

bool WriteAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  return WroteAllBytes(
      RepeatFdStep(size, [&](std::size_t done) { return ::write(fd, p + done, size - done); }),
      size);
}

bool WriteAll(int fd, std::string_view text) { return WriteAll(fd, text.data(), text.size()); }

bool WriteAllAt(int fd, const void* data, std::size_t size, off_t offset) {
  const char* p = static_cast<const char*>(data);
  return WroteAllBytes(RepeatFdStep(size,
                                    [&](std::size_t done) {
                                      return ::pwrite(fd, p + done, size - done,
                                                      offset + static_cast<off_t>(done));
                                    }),
                       size);
}

ssize_t ReadUpTo(int fd, void* data, std::size_t size) {
  char* p = static_cast<char*>(data);
  return RepeatFdStep(size, [&](std::size_t done) { return ::read(fd, p + done, size - done); });
}

ssize_t ReadUpToAt(int fd, void* data, std::size_t size, off_t offset) {
  char* p = static_cast<char*>(data);
  return RepeatFdStep(size, [&](std::size_t done) {
    return ::pread(fd, p + done, size - done, offset + static_cast<off_t>(done));
  });
}

bool ReadAllAt(int fd, void* data, std::size_t size, off_t offset) {
  const ssize_t got = ReadUpToAt(fd, data, size, offset);
  return got >= 0 && static_cast<std::size_t>(got) == size;
}

std::optional<std::string> ReadToEnd(int fd) {
  std::string text;
  char buf[65536];
  for (;;) {
    const ssize_t n = ReadUpTo(fd, buf, sizeof buf);
    if (n < 0) return std::nullopt;
    text.append(buf, static_cast<std::size_t>(n));
    if (static_cast<std::size_t>(n) < sizeof buf) return text;
  }
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  const UniqueFd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!f.IsOpen()) return std::nullopt;
  struct stat st {};
  if (::fstat(f.Get(), &st) == 0 && S_ISDIR(st.st_mode)) return std::nullopt;
  return ReadToEnd(f.Get());
}

}  // namespace qy
