// Windows bitmap files (.bmp): the uncompressed forms with 1, 4, 8, 24 or 32
// bits a pixel are read; 24-bit files are written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/picture/picture.h"

namespace qy {

// Throws std::runtime_error when the file is missing, damaged, compressed or
// larger than a picture may be.
Picture LoadBmpFile(const std::string& path);
// The same from the bytes of a bitmap file.
Picture ReadBmpData(const std::string& data);
// Throws std::runtime_error when the file cannot be written.
void SaveBmpFile(const Picture& picture, const std::string& path);

// The pixels of a device-independent bitmap held in `data`: its info header
// at `headerAt` with the colour table after it, `rows` rows of pixels from
// `pixelsAt` (the bottom row first when `rows` is positive). A 32-bit
// bitmap's fourth bytes are passed over. Throws std::runtime_error like
// LoadBmpFile.
Picture ReadDib(const std::string& data, std::size_t headerAt, std::size_t pixelsAt,
                std::int32_t rows);
// Where a bitmap's colour table ends: its header's size plus four bytes a colour.
std::size_t DibColorTableEnd(const std::string& data, std::size_t headerAt);

}  // namespace qy
