// Replays the fuzz corpus through the parser: every input parses or is
// refused with a numbered error, and parsed models stay consistent.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "dataengine/tests/fuzz/model_checks.h"

namespace qy::testing {
namespace {

TEST(SqlParserFuzzCorpus, EveryInputParsesOrIsRefused) {
  int files = 0;
  int parsed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(SQLPARSE_FUZZ_CORPUS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ++files;
    parsed += ParseAndCheck(text.str());  // aborts on a broken model
  }
  EXPECT_GT(files, 20);
  EXPECT_GT(parsed, 0);
}

}  // namespace
}  // namespace qy::testing
