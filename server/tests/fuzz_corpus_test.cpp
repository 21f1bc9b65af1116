// The request-parsing fuzz target's corpus replayed (each input must pass
// the checks the target makes).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "server/tests/fuzz/web_request_check.h"

TEST(WebRequestFuzzCorpus, EveryInputKeepsThePromises) {
  int count = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(LUMI_TEST_SOURCE_DIR) + "/fuzz/corpus")) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    qy::web::CheckWebRequest(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ++count;
  }
  EXPECT_GT(count, 5);
}
