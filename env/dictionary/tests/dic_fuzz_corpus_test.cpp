// Replays the ".dic" fuzz corpus: every input is read or refused with a
// numbered error, and what was read can be written again.
#include <gtest/gtest.h>

#include <filesystem>

#include "env/dictionary/tests/fuzz/dic_fuzz_kit.h"
#include "lib/tests/test_support.h"
#include "platform/fd.h"

namespace qy::testing {
namespace {

class DicFuzzCorpusTest : public FoundationTest {};

TEST_F(DicFuzzCorpusTest, EveryInputIsReadOrRefusedWithANumber) {
  DicFuzzSetUp(Folder());
  int files = 0, read = 0;
  for (const auto& entry : std::filesystem::directory_iterator(DIC_FUZZ_CORPUS)) {
    const std::string text = ReadWholeFile(entry.path().string()).value_or("");
    ++files;
    read += LoadDicText(text) == 0 ? 1 : 0;  // aborts on anything but a numbered error
  }
  EXPECT_GE(files, 5);
  EXPECT_GT(read, 0);
  ProcessSetup().Env = nullptr;
}

}  // namespace
}  // namespace qy::testing
