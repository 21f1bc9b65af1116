/*
 * Turns a picture's bytes into their length-prefixed stored form and back; both functions check
 * the sizes before they copy, so a refused size changes nothing for the caller.
 */
#include "lib/pict_stream.h"

#include <algorithm>
#include <string>

#include "lib/messages.h"

namespace qy {

std::size_t ReadPictStream(std::span<const std::uint8_t> block, std::vector<std::uint8_t>& stream) {
  if (block.size() < 2) RaiseError(Msg::FileCorrupted, "PictStream");
  const std::size_t length = block[0] | block[1] << 8;
  if (block.size() - 2 < length) RaiseError(Msg::FileCorrupted, "PictStream");
  stream.insert(stream.end(), block.begin() + 2,
                block.begin() + 2 + static_cast<std::ptrdiff_t>(length));
  // The two length bytes count too: bytes 0x34 0x12 announce 4660 data bytes, and the result is
  // 4662.
  return 2 + length;
}

std::vector<std::uint8_t> WritePictStream(std::span<const std::uint8_t> stream) {
  if (stream.size() > kMaxStoredPictSize)
    RaiseError(Msg::DataTooLarge, "PictStream: " + std::to_string(stream.size()) + " bytes");
  std::vector<std::uint8_t> block(stream.size() + 2);
  block[0] = static_cast<std::uint8_t>(stream.size());
  block[1] = static_cast<std::uint8_t>(stream.size() >> 8);
  std::copy(stream.begin(), stream.end(), block.begin() + 2);
  return block;
}

}  // namespace qy
