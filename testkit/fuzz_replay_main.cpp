// A fuzz target's entry point run over its stored corpus, without libFuzzer:
// the sanitized tree links this main into every fuzz target, so that each
// stored input goes through the target under AddressSanitizer and UBSan with
// any compiler. Inputs are cut to the target's input limit, as libFuzzer cuts
// them when it loads a corpus.
//   <target> -max_len=N <folder or file>...
// Exits 1 when an argument is missing or holds no input: a replay of nothing
// would pass without checking anything.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

std::vector<std::filesystem::path> InputsOf(const std::filesystem::path& where) {
  std::vector<std::filesystem::path> inputs;
  std::error_code error;
  if (std::filesystem::is_regular_file(where, error)) {
    inputs.push_back(where);
    return inputs;
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(where, error)) {
    if (entry.is_regular_file()) {
      inputs.push_back(entry.path());
    }
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* scratch = std::getenv("TMPDIR"); scratch != nullptr && *scratch != '\0') {
    std::error_code ignored;
    std::filesystem::create_directories(scratch, ignored);
  }
  if (LLVMFuzzerInitialize != nullptr) {
    LLVMFuzzerInitialize(&argc, &argv);
  }
  std::size_t max_len = 0;
  std::size_t replayed = 0;
  int folders = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "-max_len=", 9) == 0) {
      max_len = std::strtoull(argv[i] + 9, nullptr, 10);
      continue;
    }
    ++folders;
    const auto inputs = InputsOf(argv[i]);
    if (inputs.empty()) {
      std::fprintf(stderr, "%s: no input to replay\n", argv[i]);
      return 1;
    }
    for (const auto& input : inputs) {
      std::ifstream file(input, std::ios::binary);
      std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                      std::istreambuf_iterator<char>());
      if (max_len != 0 && bytes.size() > max_len) {
        bytes.resize(max_len);
      }
      // A copy of exactly the input's size, so that a read past its end is
      // caught as it is under libFuzzer.
      std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[bytes.size() == 0 ? 1 : bytes.size()]);
      std::copy(bytes.begin(), bytes.end(), exact.get());
      LLVMFuzzerTestOneInput(exact.get(), bytes.size());
      ++replayed;
    }
  }
  if (folders == 0) {
    std::fprintf(stderr, "usage: %s -max_len=N <corpus folder or file>...\n", argv[0]);
    return 1;
  }
  std::printf("%zu inputs replayed\n", replayed);
  return 0;
}
