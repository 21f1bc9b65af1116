// One input of the request-parsing fuzz target: the text helpers run over
// it and their promises are checked; a broken promise aborts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qy::web {
void CheckWebRequest(const std::uint8_t* data, std::size_t size);
}
