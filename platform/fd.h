// File descriptors: the guard that closes one, and reads and writes that go
// on after interrupted and partial transfers.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qy {

// Owns a descriptor and closes it once, on every path. It moves and never
// copies, so two owners can never close the same descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int Get() const noexcept { return fd_; }
  bool IsOpen() const noexcept { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int Release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the descriptor held (if any) and holds `fd` instead.
  void Reset(int fd = -1) noexcept;
  // Closes now; false (errno set) when the close reports an error, which for
  // a written file can be the first sign that the data did not reach it.
  bool Close() noexcept;

 private:
  int fd_ = -1;
};

// Writes all `size` bytes; false (errno set) at the first error, ENOSPC when
// a write takes nothing.
bool WriteAll(int fd, const void* data, std::size_t size);
bool WriteAll(int fd, std::string_view text);
// The same at a position of the file (pwrite), the file offset unchanged.
bool WriteAllAt(int fd, const void* data, std::size_t size, off_t offset);

// Reads until `size` bytes or the end of the file; the count read, or -1
// (errno set) at an error.
ssize_t ReadUpTo(int fd, void* data, std::size_t size);
// The same at a position of the file (pread), the file offset unchanged.
ssize_t ReadUpToAt(int fd, void* data, std::size_t size, off_t offset);
// Reads exactly `size` bytes at a position of the file (pread); false at an
// error or when the file ends first.
bool ReadAllAt(int fd, void* data, std::size_t size, off_t offset);
// Everything from the current position to the end; nothing at an error.
std::optional<std::string> ReadToEnd(int fd);

// The whole content of a file; nothing when it cannot be read or is a folder.
std::optional<std::string> ReadWholeFile(const std::string& path);

}  // namespace qy
