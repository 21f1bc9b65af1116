// What the self-extracting and self-installing programs read from their own
// file: the header the builder wrote after their marker, and the parts it
// appended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qy::stub {

// The program's own file, read whole through /proc/self/exe.
std::optional<std::string> ReadOwnImage();
// The `size` header bytes right after the first marker of `image`; none
// when the marker is missing or the header is cut.
std::optional<std::string> HeaderOf(const std::string& image, std::size_t size);
std::uint32_t LittleEndianAt(const std::string& bytes, std::size_t at);
// Writes `bytes` to a new private file in the temporary folder; its path,
// or empty when that fails.
std::string WriteTempFile(const std::string& bytes);
// Unpacks the zip file into `folder` with its sub-folders; false, and
// nothing written, when an entry is absolute, climbs with "..", is a link
// or fails its CRC check (`error` says why).
bool Unpack(const std::string& zipFile, const std::string& folder, std::string& error);

}  // namespace qy::stub
