// The rich-text memo service the report fields print with: a text loaded from
// RTF (or plain text), its "{name}" placeholders replaced from `Params`, its
// height within a width, and printing from a position into a box, the
// position moving on to the first character that did not fit, so that a memo
// longer than a page continues on the next.
//
// Typical use by a field that prints across pages:
//
//   rich::TQyRichEdit memo;
//   memo.LoadFromText(rtf);
//   memo.Params = {"Customer=Ann"};
//   int first = 0;
//   do {
//     const TRichBox box = ...;                    // this page's room, in pixels
//     memo.Print(&surface, ppi, ppi, box, first);  // first: where the next page starts
//     ...                                          // next page when first != 0
//   } while (first != 0);
//
// The surface is where text is drawn: output/page/rich_text_canvas.h draws on
// the page canvas. No window and no Qt: servers print memos too.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "lib/rich_layout.h"
#include "lib/rich_text.h"

namespace qy::rich {

// A box in pixels; right and bottom excluded.
struct TRichBox {
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  std::int32_t Width() const { return Right - Left; }
  std::int32_t Height() const { return Bottom - Top; }
};

// Where laid-out text is drawn.
class TRichTextSurface {
 public:
  virtual ~TRichTextSurface() = default;
  // Draws `text` (UTF-8) in `font` with its cell's top-left corner at (x, y),
  // cut to `clip` when given (a line taller than the room left for it).
  virtual void DrawText(std::int32_t x, std::int32_t y, const TRichFont& font,
                        std::string_view text, const TRichBox* clip) = 0;
};

class TQyRichEdit {
 public:
  // "name=value" lines: each "{name}" in the text (any letter case) becomes
  // the value, in the placeholder's formatting, before measuring or printing.
  std::vector<std::string> Params;
  // The font of a plain text, and the face an RTF text without a font table takes.
  TRichFont DefaultFont;

  // RTF when the text starts with "{\rtf", else plain text (UTF-8, or
  // Windows-1252 when not valid UTF-8; each line a paragraph).
  void LoadFromText(std::string_view text);
  void LoadFromStream(std::istream& in);
  // Raises message 4 when the file does not exist.
  void LoadFromFile(const std::string& path);

  TRichDocument& Document() { return doc_; }
  const TRichDocument& Document() const { return doc_; }

  // ReplaceParam for every line of Params holding "=", first to last.
  void ReplaceParams();
  // Replaces every "{name}", ignoring case; the search goes on after the
  // inserted text, so a value holding its own placeholder ends.
  void ReplaceParam(const std::string& name, const std::string& value);

  // The height in pixels the text from `firstChar` on needs in a box `width`
  // pixels wide; -1 when more than `height`; 0 for an empty text. Fonts and
  // vertical lengths at ppiY pixels per inch, indents at ppiX.
  std::int32_t TextHeight(int ppiX, int ppiY, std::int32_t width, std::int32_t height,
                          std::int32_t firstChar);

  // Lays the text out from `firstChar` into `rect`, drawing it on `surface`
  // when `render` is true (and a surface is given). Answers the bottom of what
  // was laid out, in pixels; `firstChar` becomes the first character not laid
  // out, or 0 when the whole text was. At least one line is laid out, so each
  // call advances. A position outside the text raises message 2.
  std::int32_t Print(TRichTextSurface* surface, int ppiX, int ppiY, const TRichBox& rect,
                     std::int32_t& firstChar, bool render = true);

 private:
  TRichDocument doc_;
};

}  // namespace qy::rich
