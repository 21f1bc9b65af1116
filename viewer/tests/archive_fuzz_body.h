// What the archive reader's fuzz target does with one input (shared with the
// test that replays the corpus).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qy::testing {

// Opens the bytes as an archive and reads every page, the group index and
// the keywords; the only failures allowed are messages 3, 1268 and 1293.
void FuzzArchiveReader(const std::uint8_t* data, std::size_t size);

}  // namespace qy::testing
