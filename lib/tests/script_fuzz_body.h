// The body of the script reader's fuzz target, shared with the test that
// replays its corpus: the bytes become a script file that is opened and
// loaded into a test object tree. Any error must be an ECorvalenError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qy::testing {

void FuzzScriptReader(const std::uint8_t* data, std::size_t size, const std::string& scratchFile);

}  // namespace qy::testing
