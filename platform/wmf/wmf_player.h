// Plays a Windows metafile onto a canvas: the records WmfWriter writes (the
// window, solid brushes, rectangles, fonts, text colour and alignment,
// ExtTextOut, TextOut); other records are passed over.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/wmf/canvas.h"

namespace qy::wmf {

// False when the bytes are not a metafile (a placeable header is accepted).
bool PlayWmf(const std::vector<std::uint8_t>& bits, Canvas& canvas);

}  // namespace qy::wmf
