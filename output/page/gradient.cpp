/*
 * Paints a rectangle as solid strips whose red, green and blue each move evenly between the given
 * colour and white.
 */
#include "output/page/gradient.h"

#include <algorithm>
#include <cmath>

namespace qy::page {

void FillColorGradientRect(TCanvas& canvas, const TRect& r, TColor color, std::int32_t bandHeight,
                           std::int32_t steps, std::int32_t firstStep, bool fromWhite) {
  bandHeight = std::max(1, bandHeight);
  steps = std::max(1, steps);
  double start[3], step[3];
  for (int c = 0; c < 3; ++c) {
    const double component = (color >> (8 * c)) & 0xFF;
    step[c] = (255 - component) / steps;
    start[c] = component;
    if (fromWhite) start[c] = 255, step[c] = -step[c];
  }
  std::int64_t k = firstStep;
  for (std::int32_t top = r.Top; top < r.Bottom; top += bandHeight, ++k) {
    TColor band = 0;
    for (int c = 0; c < 3; ++c) {
      // With a component of 55 and 4 steps, band 1 is 105, or 205 from white; bands past the last
      // step stay at the end colour.
      const double v = std::clamp(std::nearbyint(start[c] + double(k) * step[c]), 0.0, 255.0);
      band |= TColor(v) << (8 * c);
    }
    // The pen matches the brush, so no outline shows between bands.
    canvas.Pen = {band, 1, TPenStyle::psSolid};
    canvas.Brush = {band, TBrushStyle::bsSolid};
    canvas.Rectangle({r.Left, top, r.Right, std::min(top + bandHeight, r.Bottom)});
  }
}

}  // namespace qy::page
