// Windows icon files (.ico): of the pictures an icon file holds, the largest
// is read, whether it is stored as a bitmap (1, 4, 8, 24 or 32 bits a pixel,
// with its transparency mask) or as a PNG file. Transparent pixels are laid
// on white, as PNG pictures are.
#pragma once

#include <string>

#include "platform/picture/picture.h"

namespace qy {

// Throws std::runtime_error when the file is missing, holds no picture or is
// damaged.
Picture LoadIcoFile(const std::string& path);
// The same from the file's bytes; `name` goes into the errors.
Picture ReadIcoData(const std::string& data, const std::string& name);

}  // namespace qy
