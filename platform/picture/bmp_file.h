// Windows bitmap files (.bmp): the uncompressed forms with 1, 4, 8, 24 or 32
// bits a pixel are read; 24-bit files are written.
#pragma once

#include <string>

#include "platform/picture/picture.h"

namespace qy {

// Throws std::runtime_error when the file is missing, damaged, compressed or
// larger than a picture may be.
Picture LoadBmpFile(const std::string& path);
// Throws std::runtime_error when the file cannot be written.
void SaveBmpFile(const Picture& picture, const std::string& path);

}  // namespace qy
