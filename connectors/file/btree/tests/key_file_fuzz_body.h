// The body of the key file's fuzz target, shared with the test that replays
// its corpus: the bytes are the ".idx" file of a key file (the corpus starts
// from sound key files), opened and worked as the disk indexes do. Every
// operation must succeed or fail with a code, never read or write outside
// its pages nor walk for ever.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qy::btree {

void FuzzKeyFile(const std::string& baseName, const std::uint8_t* data, std::size_t size);

}  // namespace qy::btree
