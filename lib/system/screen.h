// Screen sizes in design units: the suite lays out at a fixed 96 pixels per inch.
#pragma once

#include <cstdint>

namespace qy {

// Pixels per inch of the screen: Process().qyScreenPixelsPerInch.
std::int32_t RealPixels(std::int32_t x);     // design units → screen pixels
std::int32_t VirtualPixels(std::int32_t x);  // screen pixels → design units

}  // namespace qy
