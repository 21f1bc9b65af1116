// Replays the fuzz corpus through the parser: every input parses or is
// refused with a numbered error, and parsed models stay consistent.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "dataengine/tests/fuzz/model_checks.h"
#include "platform/fd.h"

namespace qy::testing {
namespace {

TEST(SqlParserFuzzCorpus, EveryInputParsesOrIsRefused) {
  int files = 0;
  int parsed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(SQLPARSE_FUZZ_CORPUS)) {
    const std::string text = ReadWholeFile(entry.path().string()).value_or("");
    ++files;
    parsed += ParseAndCheck(text);  // aborts on a broken model
  }
  EXPECT_GT(files, 20);
  EXPECT_GT(parsed, 0);
}

}  // namespace
}  // namespace qy::testing
