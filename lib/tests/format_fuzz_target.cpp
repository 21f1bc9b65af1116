// libFuzzer entry for the number and date-time format texts (built only with
// clang, see lib/tests/fuzz_formats.sh).
#include "lib/tests/format_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qy::testing::FuzzFormatTexts(data, size);
  return 0;
}
