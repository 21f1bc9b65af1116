// TrueType subsets: an embedded font file cut down to the glyphs a document
// draws, so that a one-page document does not carry whole fonts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qy {

// The TrueType font file `data` holding only the glyphs of `characters`, the
// glyphs they are built from and the missing glyph, with the tables a viewer
// draws single-byte text with (no layout tables, no glyph names). Empty when
// it cannot be made: a font collection, a file the subsetter rejects, or a
// character the font maps that the subset would lose.
std::string SubsetTrueType(std::string_view data, const std::vector<char32_t>& characters);

// The six capital letters that begin a subset font's name ("ABCDEF+Name"),
// from `seed`: the same subset gets the same tag, another one almost surely
// another.
std::string SubsetTag(std::string_view seed);

}  // namespace qy
