// Turns a barcode's Windows metafile into an enhanced metafile of a given
// size, as a picture for a device of a given resolution.
#pragma once

#include <cstdint>
#include <vector>

namespace qybar {

// The metafile `wmf` played onto a picture of width x height hundredths of a
// millimetre, in pixels of `pixelsPerInchX` x `pixelsPerInchY`, written as an
// enhanced metafile. Empty when `wmf` is not a metafile or a size is not
// positive.
std::vector<std::uint8_t> EnhancedMetafile(const std::vector<std::uint8_t>& wmf, int width,
                                           int height, int pixelsPerInchX, int pixelsPerInchY);

}  // namespace qybar
