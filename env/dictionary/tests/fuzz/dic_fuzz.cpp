// libFuzzer target: any ".dic" text is read or refused with a numbered error.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "env/dictionary/tests/fuzz/dic_fuzz_kit.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const auto folder = std::filesystem::temp_directory_path() / "dic_fuzz";
  qy::testing::DicFuzzSetUp(folder.string());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qy::testing::LoadDicText(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
