// Types shared by the parts of the PDF writer: its error, its colours and the
// drawing state (font, brush, pen) every canvas operation reads.
#pragma once

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/nocase.h"

namespace qy {

// The writer's one kind of failure: a plain exception with a fixed English
// text (and a detail after ": ").
class EPdfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A colour as the class library gives it: 0x00BBGGRR, or a system colour
// (0x80000000 + its index).
using TPdfColor = std::int32_t;
inline constexpr TPdfColor kPdfSystemColor = static_cast<TPdfColor>(0x80000000);
inline constexpr TPdfColor PdfRGB(int r, int g, int b) { return r | (g << 8) | (b << 16); }

// A system colour resolved to its (Windows default) RGB value; other colours
// as they are. Returns 0x00BBGGRR.
TPdfColor ColorToRGB(TPdfColor color);

// Every conversion from a real value to whole units or points rounds to the
// nearest integer, an exact half going to the even neighbour.
inline long Rounded(double v) { return std::lrint(v); }

enum TPdfCompressMode { cpNone, cpZlib, cpJpeg };

// The character set a font is asked for with when none is said: the system's.
inline constexpr int kDefaultCharset = 1;

struct TPdfCanvasFont {
  std::string Name = "Arial";
  int Size = 10;  // points
  TPdfColor Color = 0;
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
  int Charset = kDefaultCharset;
};

enum TPdfBrushStyle { bsSolid, bsClear };
struct TPdfBrush {
  TPdfColor Color = 0xFFFFFF;
  TPdfBrushStyle Style = bsSolid;
};

enum TPdfPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
struct TPdfPen {
  TPdfColor Color = 0;
  TPdfPenStyle Style = psSolid;
  int Width = 1;  // in the box's length unit
};

struct TPdfRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

}  // namespace qy
