// libFuzzer entry for the archive reader (built only in the clang fuzz tree,
// testkit/run_fuzzer.sh).
#include <cstddef>
#include <cstdint>

#include "viewer/tests/archive_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qy::testing::FuzzArchiveReader(data, size);
  return 0;
}
