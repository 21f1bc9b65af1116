/*
 * Checks Md5 against known digests: the raw bytes it returns are spelled out in lowercase hex and
 * compared as text.
 */
#include "platform/md5.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace qy {
namespace {

std::string Hex(const std::string& bytes) {
  std::string out;
  char buf[3];
  // An unsigned byte keeps 0x80 and above from turning negative, which would print as ffffff80 and
  // overrun the two digits.
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    out += buf;
  }
  return out;
}

TEST(Md5, MatchesTheReferenceVectors) {
  // Padding takes one byte and the length eight: 55 + 1 + 8 = 64 fills a block exactly, 56 needs a
  // second.
  const std::pair<std::string, const char*> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},  // one block with length
      {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},  // length spills over
  };
  for (const auto& [input, digest] : cases) EXPECT_EQ(Hex(Md5(input)), digest) << input;
}

}  // namespace
}  // namespace qy
