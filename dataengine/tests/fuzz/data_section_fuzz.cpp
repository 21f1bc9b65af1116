// libFuzzer target: any text read as the DATA section of a report loads or
// is refused with a numbered error, and leaves a consistent engine.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dataengine/tests/fuzz/data_section_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qy::testing::LoadDataSectionAndCheck(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
