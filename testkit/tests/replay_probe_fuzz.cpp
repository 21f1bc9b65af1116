// A fuzz target with a known fault, for the corpus replay's own test: an
// input starting "overrun" is read one byte past its end.
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= 7 && std::memcmp(data, "overrun", 7) == 0) {
    volatile std::uint8_t past = data[size];
    (void)past;
  }
  return 0;
}
