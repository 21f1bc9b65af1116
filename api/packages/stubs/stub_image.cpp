#include "api/packages/stubs/stub_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "lib/zip/zip.h"

namespace qy::stub {

// The marker the builder looks for, kept reversed here so that the only
// copy in this program's file is the one in front of its header (read
// through volatile, so that the compiler cannot fold it back into a
// constant).
std::string Marker() {
  static const volatile char reversed[] = "#CORVALEN#";
  std::string marker;
  for (std::size_t i = sizeof reversed - 1; i > 0; --i) marker += reversed[i - 1];
  return marker;
}

std::optional<std::string> ReadOwnImage() {
  std::ifstream in("/proc/self/exe", std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::optional<std::string> HeaderOf(const std::string& image, std::size_t size) {
  const std::string marker = Marker();
  const std::size_t at = image.find(marker);
  if (at == std::string::npos || image.size() - at - marker.size() < size) return std::nullopt;
  return image.substr(at + marker.size(), size);
}

std::uint32_t LittleEndianAt(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + std::size_t(i)]);
  return value;
}

std::string WriteTempFile(const std::string& bytes) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/autoarchive-XXXXXX";
  const int fd = ::mkstemp(path.data());
  if (fd < 0) return {};
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ::close(fd);
      ::unlink(path.c_str());
      return {};
    }
    done += std::size_t(n);
  }
  ::close(fd);
  return path;
}

namespace {

// Moves every file below `from` to the same place below `to`, folders made
// as needed; files already there are replaced.
bool MoveTree(const std::filesystem::path& from, const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    const fs::path target = to / fs::relative(it->path(), from);
    if (it->is_directory()) fs::create_directories(target, ec);
    else fs::rename(it->path(), target, ec);
    if (ec) return false;
  }
  return !ec;
}

}  // namespace

bool Unpack(const std::string& zipFile, const std::string& folder, std::string& error) {
  namespace fs = std::filesystem;
  // Unpacked first into a private folder inside the destination: an entry
  // failing half-way (its CRC) leaves nothing behind.
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::string staging = (fs::path(folder) / ".unpacking-XXXXXX").string();
  if (!::mkdtemp(staging.data())) {
    error = "cannot write into " + folder;
    return false;
  }
  bool done = false;
  try {
    done = UnzipExtract(zipFile, "*", staging, true);
    if (!done) error = "the archive is damaged or names a place outside its folder";
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (done && !MoveTree(staging, folder)) {
    done = false;
    error = "cannot write into " + folder;
  }
  fs::remove_all(staging, ec);
  return done;
}

}  // namespace qy::stub
