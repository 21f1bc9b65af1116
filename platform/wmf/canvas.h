// The narrow drawing surface that Windows metafiles are recorded from and
// played back onto: a logical window (anisotropic mapping), filled
// rectangles and single-byte text. A page's display list will offer the
// same operations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qy::wmf {

// A logical font as metafiles record it.
struct Font {
  int height = 0;  // cell height in logical units (negative: character height)
  int width = 0;
  int escapement = 0;  // tenths of a degree, counter-clockwise
  int weight = 400;
  bool italic = false, underline = false, strikeOut = false;
  std::uint8_t charSet = 1, outPrecision = 0, clipPrecision = 0, quality = 0, pitchAndFamily = 0;
  std::string faceName;
};

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Text alignment: the reference point is the top of the text, and its left
// edge, right edge or centre along the baseline.
enum TextAlign : int { kAlignLeft = 0, kAlignRight = 2, kAlignCenter = 6 };

// Colours are Windows COLORREFs: 0x00BBGGRR.
class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void SetWindow(int orgX, int orgY, int extX, int extY) = 0;
  // Fills from (left, top) up to, not including, (right, bottom).
  virtual void FillRect(const Rect& r, std::uint32_t color) = 0;
  // `text` is Windows-1252.
  virtual void TextOut(int x, int y, const std::string& text, const Font& font, std::uint32_t color,
                       int align, const std::optional<Rect>& clip) = 0;
};

}  // namespace qy::wmf
