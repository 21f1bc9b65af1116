/*
 * Gives checked access to files by byte position. THfFile holds the descriptor and copies blocks
 * out of the file; THfBytes then decodes numbers and texts from a block that its creator must keep
 * alive, as it holds only a view. ReadAt reports trouble by returning fewer bytes, while
 * ReadExactly and THfBytes raise the message their caller chose.
 */
#include "connectors/file/hf_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "lib/messages.h"
#include "lib/strings.h"

namespace qy {

void THfFile::Open(const std::string& path) {
  // Dropped before any check, so a failed Open leaves the object closed and not still reading the
  // previous file.
  fd_.Reset();
  path_ = path;
  if (::access(path.c_str(), F_OK) != 0) RaiseError(Msg::FileNotFound, path);
  struct stat st {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) RaiseError(Msg::FileLocked, path);
  fd_.Reset(fd);
  // A folder opens for reading but is no file.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // Closed before raising, so that IsOpen is false for a caller that catches the message.
    fd_.Reset();
    RaiseError(Msg::FileLocked, path);
  }
}

// Repeats none of the checks of Open; the descriptor must already be fit for reading by position.
void THfFile::Adopt(int fd, const std::string& path) {
  fd_.Reset(fd);
  path_ = path;
}

std::int64_t THfFile::Size() const {
  struct stat st {};
  // A closed file or a failed query gives 0, the same as an empty file.
  if (!fd_.IsOpen() || ::fstat(fd_.Get(), &st) != 0) return 0;
  return st.st_size;
}

std::string THfFile::ReadAt(std::int64_t position, std::size_t count) const {
  std::string out;
  if (!fd_.IsOpen() || position < 0) return out;
  out.resize(count);
  const ssize_t got = ReadUpToAt(fd_.Get(), out.data(), count, off_t(position));
  // A failed read ends as an empty string, so callers see it as a short read.
  out.resize(got > 0 ? std::size_t(got) : 0);
  return out;
}

std::string THfFile::ReadExactly(std::int64_t position, std::size_t count, int msg,
                                 const std::string& detail) const {
  std::string out = ReadAt(position, count);
  if (out.size() < count) RaiseError(msg, detail);
  return out;
}

void THfBytes::Check(std::size_t at, std::size_t count) const {
  // Compares with the bytes left instead of adding at and count, which could wrap around. With 10
  // bytes, at 8 and count 4, 4 exceeds the 2 left and the message is raised; the first test keeps
  // the subtraction from going below zero.
  if (at > Data.size() || count > Data.size() - at) RaiseError(Msg, Detail);
}

std::uint8_t THfBytes::U8(std::size_t at) const {
  Check(at, 1);
  return std::uint8_t(Data[at]);
}

std::uint16_t THfBytes::U16(std::size_t at) const {
  Check(at, 2);
  return std::uint16_t(std::uint8_t(Data[at]) | std::uint8_t(Data[at + 1]) << 8);
}

std::uint32_t THfBytes::U32(std::size_t at) const {
  Check(at, 4);
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | std::uint8_t(Data[at + std::size_t(i)]);
  return v;
}

std::int64_t THfBytes::I64(std::size_t at) const {
  Check(at, 8);
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | std::uint8_t(Data[at + std::size_t(i)]);
  return std::int64_t(v);
}

std::string_view THfBytes::Span(std::size_t at, std::size_t count) const {
  Check(at, count);
  return Data.substr(at, count);
}

std::string THfBytes::Text(std::size_t at, std::size_t width) const {
  // Only the start is checked: at the very end of the block the text is empty, and a width
  // reaching beyond it is cut by substr.
  Check(at, 0);
  std::string_view s = Data.substr(at, width);
  if (const auto zero = s.find('\0'); zero != std::string_view::npos) s = s.substr(0, zero);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

}  // namespace qy
