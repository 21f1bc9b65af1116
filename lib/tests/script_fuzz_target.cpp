// libFuzzer entry for the script reader (built only with clang, see
// lib/tests/fuzz_script.sh).
#include <unistd.h>

#include <string>

#include "lib/messages.h"
#include "lib/run_context.h"
#include "lib/tests/script_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string scratch = "/tmp/script_fuzz_" + std::to_string(::getpid()) + ".qnd";
  qy::CurrentRun().qyMuteMode = true;
  qy::testing::FuzzScriptReader(data, size, scratch);
  return 0;
}
