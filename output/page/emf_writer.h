// Writes a page display list as an enhanced metafile: the header, pens,
// brushes and fonts created and selected as the records need them, lines,
// rectangles, rounded rectangles, ellipses, polygons, text with its glyph
// advances (ExtTextOutW), pictures as 24-bit device-independent bitmaps
// (StretchDIBits) and the clip rectangle. Logical units are the page's pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/page/display_list.h"

namespace qy::page {

std::vector<std::uint8_t> WriteEmf(const PageDisplayList& page);
// Writes the metafile to a file; throws std::runtime_error when it cannot.
void SaveEmf(const PageDisplayList& page, const std::string& path);

}  // namespace qy::page
