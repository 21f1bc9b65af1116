// HyperFile files are read by byte position, never written. THfFile reads
// blocks of an opened file; THfBytes reads little-endian numbers and
// zero-terminated texts out of such a block, every position checked against
// the block so that bad data raises a numbered message instead of reading
// past its end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fd.h"

namespace qy {

class THfFile {
 public:
  // Opens for reading: 4 when the file is missing, 11 when it cannot be opened.
  void Open(const std::string& path);
  // Takes a descriptor opened elsewhere (the table files' lock-aware open).
  void Adopt(int fd, const std::string& path);
  void Close() { fd_.Reset(); }
  bool IsOpen() const { return fd_.IsOpen(); }
  const std::string& Path() const { return path_; }
  std::int64_t Size() const;
  // Up to `count` bytes at `position`; fewer at the end of the file, none
  // for a negative position.
  std::string ReadAt(std::int64_t position, std::size_t count) const;
  // Exactly `count` bytes, else message `msg` with `detail`.
  std::string ReadExactly(std::int64_t position, std::size_t count, int msg,
                          const std::string& detail) const;

 private:
  UniqueFd fd_;
  std::string path_;
};

struct THfBytes {
  std::string_view Data;
  // Raised when a read goes past the block.
  int Msg;
  std::string Detail;

  std::uint8_t U8(std::size_t at) const;
  std::uint16_t U16(std::size_t at) const;
  std::int16_t I16(std::size_t at) const { return std::int16_t(U16(at)); }
  std::uint32_t U32(std::size_t at) const;
  std::int32_t I32(std::size_t at) const { return std::int32_t(U32(at)); }
  std::int64_t I64(std::size_t at) const;
  // The zero-terminated text at `at`, at most `width` bytes (up to the end
  // of the block), trimmed of outer spaces.
  std::string Text(std::size_t at, std::size_t width = std::string::npos) const;
  // The raw bytes [at, at + count).
  std::string_view Span(std::size_t at, std::size_t count) const;

 private:
  void Check(std::size_t at, std::size_t count) const;
};

}  // namespace qy
