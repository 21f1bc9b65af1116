// Replays the DATA section fuzz corpus: every input loads or is refused with
// a numbered error, and leaves a consistent engine.
#include <gtest/gtest.h>

#include <filesystem>

#include "dataengine/tests/fuzz/data_section_check.h"
#include "platform/fd.h"

namespace qy::testing {
namespace {

TEST(DataSectionFuzzCorpus, EveryInputLoadsOrIsRefused) {
  int files = 0;
  int loaded = 0;
  for (const auto& entry : std::filesystem::directory_iterator(DATA_FUZZ_CORPUS)) {
    ++files;
    loaded += LoadDataSectionAndCheck(
        ReadWholeFile(entry.path().string()).value_or(""));  // aborts when broken
  }
  EXPECT_GT(files, 5);
  EXPECT_GT(loaded, 0);
}

}  // namespace
}  // namespace qy::testing
