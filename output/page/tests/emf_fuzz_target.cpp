// libFuzzer entry for the EMF reader (built only with clang, see
// output/page/tests/fuzz_emf.sh).
#include <cstddef>
#include <cstdint>

#include "output/page/tests/emf_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qy::testing::FuzzEmfReader(data, size);
  return 0;
}
