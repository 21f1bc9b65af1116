/*
 * Checks the library's MD5 and Ascii85 exports against md5sum and Python, on fixed inputs and on
 * seeded random bytes. Each comparison prepares its inputs first, runs the outside tool once over
 * them, and then walks the inputs again beside the tool's output lines, so both must keep the same
 * order. The raw exports are called where null pointers or the buffer rewritten in place matter.
 */
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

#include "support/lang/tests/lang_test_support.h"

namespace qy::testing {
namespace {

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // The bytes are read as unsigned, since a negative char would index before the digits; 0xE9
  // gives "e9".
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The standard fixes the output of mt19937, so a seed gives the same bytes on every run and a
// failure can be repeated.
std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(gen() & 0xFF);
  return out;
}

using AdvancedTest = FrenchLibraryTest;

// The digest agrees with md5sum, across the padding boundaries of 55, 56 and
// 64 bytes, on the RFC 1321 test strings and on a megabyte of random bytes.
TEST_F(AdvancedTest, MD5AgreesWithMd5sum) {
  const std::vector<std::string> inputs = {
      "",
      "a",
      "abc",
      "message digest",
      std::string(55, 'x'),
      std::string(56, 'x'),
      std::string(63, 'x'),
      std::string(64, 'x'),
      std::string(65, 'x'),
      "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
      RandomBytes(1 << 20, 7)};
  std::string command = "md5sum";
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    command += ' ';
    // One command line names all the files, and md5sum answers with a line for each in that order.
    command += WriteFile("input" + std::to_string(i), inputs[i]);
  }
  std::istringstream sums(Run(command));
  for (const auto& input : inputs) {
    std::string want, file;
    // The file name is read only to move on to the next digest.
    ASSERT_TRUE(sums >> want >> file);
    const std::string digest = LangMD5Hash(input.data(), input.size());
    ASSERT_EQ(digest.size(), 16u);
    EXPECT_EQ(Hex(digest), want) << input.size() << " bytes";
  }
  // The RFC's own values, should md5sum ever be missing.
  EXPECT_EQ(Hex(LangMD5Hash("", 0)), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Hex(LangMD5Hash("abc", 3)), "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(AdvancedTest, MD5FailsWithoutItsBuffers) {
  auto md5 = Raw<QyMD5HashFn>("Adv_MD5Hash");
  unsigned char digest[16];
  EXPECT_EQ(md5(nullptr, 5, digest), 0);
  EXPECT_EQ(md5("abc", 3, nullptr), 0);
  // Empty input needs no data pointer, so this is a success.
  EXPECT_EQ(md5(nullptr, 0, digest), 16);
}

// Groups agree with Python's base64.a85encode, which also writes "z" for a
// group of four zero bytes; leading "!" digits of other groups stay.
TEST_F(AdvancedTest, Ascii85GroupsAgreeWithPython) {
  // The lengths are given because a literal holding zero bytes would otherwise end at the first
  // one.
  std::vector<std::string> groups = {std::string(4, '\0'), std::string("\0\0\0\1", 4),
                                     std::string("\xff\xff\xff\xff", 4),
                                     std::string("\x80\0\0\0", 4), "Man "};
  const std::string random = RandomBytes(4 * 200, 11);
  for (std::size_t i = 0; i < random.size(); i += 4) groups.push_back(random.substr(i, 4));
  std::string input;
  // Hex keeps one group to a line even when its bytes include a newline or a NUL.
  for (const auto& g : groups) input += Hex(g) + "\n";
  std::istringstream lines(
      RunPython("import sys, base64\n"
                "for line in sys.stdin:\n"
                "    print(base64.a85encode(bytes.fromhex(line.strip())).decode())\n",
                input));

  auto encode = Raw<QyEncodeAscii85GroupFn>("Adv_EncodeAscii85Group");
  for (const auto& g : groups) {
    std::string want;
    ASSERT_TRUE(std::getline(lines, want));
    // A fresh buffer for each group, since the export overwrites its input; six bytes hold five
    // characters and the NUL.
    unsigned char buffer[6] = {};
    std::memcpy(buffer, g.data(), 4);
    ASSERT_EQ(encode(buffer), 0);
    EXPECT_EQ(reinterpret_cast<const char*>(buffer), want) << Hex(g);
    EXPECT_EQ(buffer[want.size()], '\0');
  }
  const unsigned char ones[4] = {255, 255, 255, 255};
  // 4294967295 has the base 85 digits 82, 23, 54, 12 and 0, which added to "!" give these
  // characters.
  EXPECT_EQ(LangEncodeAscii85Group(ones), "s8W-!");
  EXPECT_EQ(encode(nullptr), -1);
}

}  // namespace
}  // namespace qy::testing
