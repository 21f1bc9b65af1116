/*
 * Lets a rich-text memo print on a page canvas: PrintRichText wraps the canvas in a surface, and
 * the memo draws each piece through DrawText.
 */
#include "output/page/rich_text_canvas.h"

namespace qy::page {

TFont CanvasFontOf(const rich::TRichFont& font) {
  TFont f;
  f.Name = font.Face;
  f.Size = font.Size;
  f.Color = font.Color;
  f.Style = static_cast<TFontStyles>((font.Bold ? fsBold : 0) | (font.Italic ? fsItalic : 0) |
                                     (font.Underline ? fsUnderline : 0) |
                                     (font.StrikeOut ? fsStrikeOut : 0));
  return f;
}

void TRichTextCanvas::DrawText(std::int32_t x, std::int32_t y, const rich::TRichFont& font,
                               std::string_view text, const rich::TRichBox* clip) {
  // Copied by value, so the SetFont below cannot alter what is put back at the end.
  const TFont kept = canvas_.Font();
  canvas_.SetFont(CanvasFontOf(font));
  if (clip) canvas_.TextOut(x, y, text, TRect{clip->Left, clip->Top, clip->Right, clip->Bottom});
  else canvas_.TextOut(x, y, text);
  canvas_.SetFont(kept);
}

std::int32_t PrintRichText(rich::TQyRichEdit& memo, TCanvas& canvas, const TRect& rect,
                           std::int32_t& firstChar, bool render) {
  TRichTextCanvas surface(canvas);
  const int ppi = canvas.PixelsPerInch();
  // The one resolution serves both axes. firstChar goes in by reference, so the caller can pass it
  // back unchanged for the next page.
  return memo.Print(&surface, ppi, ppi,
                    rich::TRichBox{rect.Left, rect.Top, rect.Right, rect.Bottom}, firstChar,
                    render);
}

}  // namespace qy::page
