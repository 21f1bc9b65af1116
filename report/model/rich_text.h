// The rich-text control a memo field lays out and prints its rich text with:
// an RTF text turned into styled runs, measured within a width and printed
// from a position onwards. Positions are the control's own (0 the start);
// printing tells where it stopped, so that a field continues on the next
// page from there.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "output/page/canvas.h"

namespace qy {

class TRichTextControl {
 public:
  virtual ~TRichTextControl() = default;
  virtual void LoadRtf(const std::string& rtf) = 0;
  virtual std::string PlainText() const = 0;
  // Names written between "{" and "}" take these values.
  virtual void SetParams(const std::vector<std::pair<std::string, std::string>>& params) = 0;
  // Height of the text from `from` on within `width` pixels of the canvas,
  // at most `maxHeight`; negative when more than that is left.
  virtual std::int32_t TextHeight(page::TCanvas& canvas, std::int32_t from, std::int32_t width,
                                  std::int32_t maxHeight) = 0;
  // Prints from `from` into the rectangle; answers the position where it
  // stopped, or -1 when everything was printed.
  virtual std::int32_t Print(page::TCanvas& canvas, const page::TRect& rect, std::int32_t from) = 0;
};

// Whether a text is rich text: it starts with "{\rtf1\".
inline bool IsRichText(const std::string& text) { return text.rfind("{\\rtf1\\", 0) == 0; }

}  // namespace qy
