// Replays the GIF reader's fuzz corpus: every input decodes or is refused
// with message 3, with and without requested transparency.
#include <gtest/gtest.h>

#include <filesystem>

#include "lib/messages.h"
#include "lib/pict_reader.h"
#include "platform/fd.h"

namespace qy::testing {
namespace {

TEST(PictReaderFuzzCorpus, EveryInputDecodesOrIsRefused) {
  int files = 0, decoded = 0;
  for (const auto& entry : std::filesystem::directory_iterator(GIF_FUZZ_CORPUS)) {
    const std::string bytes = ReadWholeFile(entry.path().string()).value_or("");
    const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    ++files;
    for (bool transparent : {false, true}) {
      std::vector<TPictFrame> frames;
      try {
        ReadPictFrames(data, transparent, frames);
        ++decoded;
      } catch (const ECorvalenError& e) {
        EXPECT_EQ(e.Number(), Msg::FileCorrupted) << entry.path();
      }
    }
  }
  EXPECT_GT(files, 10);
  EXPECT_GT(decoded, 0);
}

}  // namespace
}  // namespace qy::testing
