// Reads a 16-bit Windows metafile (with or without its placeable header)
// into a page display list, as programs other than ours record them: the
// window mapped onto the page, saved and restored states, pens, brushes and
// fonts in the lowest free slot of the object table, lines, rectangles,
// rounded rectangles, ellipses, polygons and poly-polygons, ANSI text with
// or without its advances, clip rectangles, brush fills and bitmaps of 1 to
// 32 bits. Other records are passed over. Every length and count is checked
// against the record that holds it: damaged input never reads outside it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "output/page/display_list.h"

namespace qy::page {

// The page, or nothing when the bytes are not a Windows metafile (no
// header, a bad header or a record that runs past the end).
std::optional<PageDisplayList> ReadWmf(const std::uint8_t* data, std::size_t size);
std::optional<PageDisplayList> ReadWmf(const std::vector<std::uint8_t>& bytes);

}  // namespace qy::page
