// Lines of a rich document laid out in a box of a given width: words wrap at
// spaces and hyphens, a word wider than the line is cut between characters,
// paragraphs take their alignment, indents and spacing. Text is measured
// through the font service at the device's resolution exactly as the page
// canvas measures what it draws (a whole-pixel em height, each character's
// advance, no kerning), so what is laid out here is what the canvas shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/rich_text.h"

namespace qy::rich {

// Text of one font, drawn with its cell's top-left corner at (X, Top),
// pixels from the box's top-left corner.
struct TRichPiece {
  std::int32_t X = 0, Top = 0;
  std::string Text;  // UTF-8
  TRichFont Font;
  bool operator==(const TRichPiece&) const = default;
};

struct TRichLine {
  std::int32_t Top = 0, Height = 0;  // pixels from the box's top
  std::size_t First = 0, End = 0;    // the characters [First, End), its line end included
  std::vector<TRichPiece> Pieces;
};

struct TRichLayout {
  std::vector<TRichLine> Lines;
  // Pixels used from the box's top, spacing after the last paragraph included.
  std::int32_t Height = 0;
  // The first character not laid out; the document's length when all were.
  std::size_t Next = 0;
};

// Lays out the text from `first` in a box `width` pixels wide while lines fit
// in `maxHeight` pixels; the first line is always laid out, so that printing
// page after page always advances. Fonts and vertical lengths are taken at
// `ppiY` pixels per inch, indents and tab stops at `ppiX`.
TRichLayout LayoutRichText(const TRichDocument& doc, int ppiX, int ppiY, std::int32_t width,
                           std::int32_t maxHeight, std::size_t first);

}  // namespace qy::rich
