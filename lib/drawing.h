// The drawing routines that need no window: colour arithmetic (HSL,
// inverse), Lanczos resampling of 24-bit pictures and the line breaking of
// wrapped captions. The painter-side routines are in lib/gui/painting.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lib/conversions.h"

namespace qy {

// The inverse colour; black for a system colour (negative value).
TColor InverseColor(std::int32_t color);
// Hue, saturation and lightness in 0..1; a negative colour is a range error.
void ColortoHSL(std::int32_t color, double& h, double& s, double& l);
// The colour of hue, saturation and lightness; a component outside 0..255
// is a range error.
TColor HSLtoColor(double h, double s, double l);

// A 24-bit picture, rows top to bottom, bytes blue, green, red.
struct TBitmap24 {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Pixels;  // Width * Height * 3

  TBitmap24() = default;
  TBitmap24(int width, int height)
      : Width(width), Height(height), Pixels(static_cast<std::size_t>(width) * height * 3) {}
  std::uint8_t* At(int x, int y) { return &Pixels[(static_cast<std::size_t>(y) * Width + x) * 3]; }
  const std::uint8_t* At(int x, int y) const {
    return &Pixels[(static_cast<std::size_t>(y) * Width + x) * 3];
  }
};

// Dest (already of the wanted size) receives Source resampled with a
// Lanczos filter of radius 3. Raises "Source bitmap too small" for an empty
// source.
void ResampleBitmap(const TBitmap24& source, TBitmap24& dest);

// One source sample of a destination column or row: (index, weight).
struct TContributor {
  int Index;
  float Weight;
};
// The contributors of destination index `i` for a scale and source length.
std::vector<TContributor> ResampleContributors(int i, float scale, int sourceLength);

// How WrapTextRect cuts a caption into lines: each piece between separators
// is one line, or two when wider than `available` (cut after a break
// character, else split with "-"). Empty pieces take no line.
std::vector<std::string> WrapCaptionLines(const std::string& text, const std::string& separator,
                                          bool wrap, int available,
                                          const std::function<int(const std::string&)>& width);

}  // namespace qy
