// libFuzzer entry for the key file (built only with clang, see run_fuzz.sh
// beside this file). Its files go to the temporary folder (TMPDIR), which the
// fuzz scripts make for each run and remove after it.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "connectors/file/btree/tests/key_file_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string base =
      (std::filesystem::temp_directory_path() / ("key_file_fuzz_" + std::to_string(::getpid())))
          .string();
  qy::btree::FuzzKeyFile(base, data, size);
  return 0;
}
