// libFuzzer target: any text given to the parser either parses into a
// consistent model or is refused with a numbered error; nothing else.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dataengine/tests/catalog_parser.h"
#include "dataengine/tests/fuzz/model_checks.h"
#include "lib/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qy::testing::ParseAndCheck(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
