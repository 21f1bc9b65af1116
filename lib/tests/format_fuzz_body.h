// The body of the format texts' fuzz target, shared with the test that
// replays its corpus: the bytes are a number format text and a date-time
// format text (format texts come from report files), applied to values at
// the edges of their ranges.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qy::testing {

void FuzzFormatTexts(const std::uint8_t* data, std::size_t size);

}  // namespace qy::testing
