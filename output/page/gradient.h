// Colour gradients drawn as horizontal bands, from a colour towards white or
// from white towards it.
#pragma once

#include <cstdint>

#include "output/page/canvas.h"

namespace qy::page {

// Bands of `bandHeight` pixels from the top of `r`; band k (counted from
// `firstStep`) is the colour moved k / `steps` of the way to white (from
// white towards the colour with `fromWhite`). Heights and steps below 1 are
// taken as 1.
void FillColorGradientRect(TCanvas& canvas, const TRect& r, TColor color, std::int32_t bandHeight,
                           std::int32_t steps, std::int32_t firstStep, bool fromWhite);

}  // namespace qy::page
