// The stored form of an animated picture's GIF data inside a form: a 16-bit
// little-endian length, then that many bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qy {

// The largest picture the stored form can hold.
inline constexpr std::size_t kMaxStoredPictSize = 0xFFFF;

// Appends the stored picture to `stream`; a length beyond the block raises
// message 3. Returns the bytes the stored form took.
std::size_t ReadPictStream(std::span<const std::uint8_t> block, std::vector<std::uint8_t>& stream);

// The stored form of the picture. A picture the 16-bit length cannot count
// raises message 1239 rather than being stored with a wrong length (which
// would corrupt every form property stored after it).
std::vector<std::uint8_t> WritePictStream(std::span<const std::uint8_t> stream);

}  // namespace qy
