// libFuzzer entry for the GIF reader (built only with clang, see
// lib/tests/gif/fuzz_gif.sh): any input decodes or raises a numbered error.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/messages.h"
#include "lib/pict_reader.h"
#include "lib/run_context.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qy::CurrentRun().qyMuteMode = true;
  for (bool transparent : {false, true}) {
    std::vector<qy::TPictFrame> frames;
    try {
      qy::ReadPictFrames({data, size}, transparent, frames);
    } catch (const qy::ECorvalenError&) {
    }
  }
  return 0;
}
