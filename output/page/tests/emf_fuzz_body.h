// What the EMF reader's fuzz target does with one input (shared with the test
// that replays the corpus).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qy::testing {

// Reads the bytes as EMF; a page read is written again and read back, and
// must keep its records.
void FuzzEmfReader(const std::uint8_t* data, std::size_t size);

}  // namespace qy::testing
