// Reads an enhanced metafile into a page display list. Besides what our
// writer writes it takes what Windows programs commonly record: mapping
// modes with window and viewport, saved and restored states, stock objects,
// extended pens, 16-bit polygons and polylines, ANSI text, text alignment,
// clip regions (as their bounding rectangle) and bitmaps of 1 to 32 bits.
// Other records are passed over. Every length and count is checked against
// the record that holds it: damaged input never reads outside the bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "output/page/display_list.h"

namespace qy::page {

// The page, or nothing when the bytes are not an enhanced metafile (no header
// record, bad signature or a record that runs past the end).
std::optional<PageDisplayList> ReadEmf(const std::uint8_t* data, std::size_t size);
std::optional<PageDisplayList> ReadEmf(const std::vector<std::uint8_t>& bytes);

}  // namespace qy::page
