// The start banner's animation: a few frames of the suite's name crossed by
// a light band, as the GIF data an animated picture control plays.
#pragma once

#include <cstdint>
#include <vector>

namespace qy {

inline constexpr int kBannerAnimationWidth = 240, kBannerAnimationHeight = 120;

// The animation as a GIF file's bytes (frames of 8 hundredths of a second).
std::vector<std::uint8_t> BannerAnimationGif();

}  // namespace qy
