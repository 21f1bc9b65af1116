// libFuzzer entry for the key file (built only with clang, see run_fuzz.sh
// beside this file).
#include <unistd.h>

#include <string>

#include "connectors/file/btree/tests/key_file_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string base = "/tmp/key_file_fuzz_" + std::to_string(::getpid());
  qy::btree::FuzzKeyFile(base, data, size);
  return 0;
}
