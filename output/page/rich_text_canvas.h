// Rich-text memos (lib/rich_edit.h) drawn on the page canvas: each piece of
// a laid-out line becomes one text record in its own font, so a memo prints
// the same in the preview, in images and in PDF.
#pragma once

#include <cstdint>

#include "lib/rich_edit.h"
#include "output/page/canvas.h"

namespace qy::page {

// The canvas's font: the piece's font at its whole point size.
TFont CanvasFontOf(const rich::TRichFont& font);

class TRichTextCanvas : public rich::TRichTextSurface {
 public:
  explicit TRichTextCanvas(TCanvas& canvas) : canvas_(canvas) {}
  // Draws with the piece's font; the canvas keeps the font it had.
  void DrawText(std::int32_t x, std::int32_t y, const rich::TRichFont& font, std::string_view text,
                const rich::TRichBox* clip) override;

 private:
  TCanvas& canvas_;
};

// The memo printed into `rect` at the canvas's resolution, from `firstChar`
// on (rich::TQyRichEdit::Print): the bottom of what was printed; firstChar
// becomes where the next page starts, or 0 when all was printed.
std::int32_t PrintRichText(rich::TQyRichEdit& memo, TCanvas& canvas, const TRect& rect,
                           std::int32_t& firstChar, bool render = true);

}  // namespace qy::page
