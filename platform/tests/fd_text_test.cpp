/*
 * Tests the descriptor owner, the whole-file and positioned read and write helpers, and the text
 * helpers for trimming, splitting and name=value lookup. The descriptor tests ask the kernel
 * whether a number is still open instead of relying on the owner's word. The file test writes
 * known bytes once, then compares every read with the copy in memory.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <utility>

#include "platform/fd.h"
#include "platform/text.h"

namespace qy {
namespace {

// F_GETFD changes nothing and fails on a closed descriptor. A number used again by a later open
// would look open too, so nothing may be opened between a close and its check.
bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFdTest, OneOwnerClosesOnceAfterMovesAndGivesUp) {
  int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  {
    UniqueFd a(raw);
    UniqueFd b(std::move(a));
    EXPECT_FALSE(a.IsOpen());
    UniqueFd c;
    c = std::move(b);
    EXPECT_EQ(c.Get(), raw);
    EXPECT_TRUE(IsOpen(raw));
  }
  EXPECT_FALSE(IsOpen(raw));
  raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  {
    UniqueFd d(raw);
    // After Release the caller owns the descriptor: d goes out of scope without closing it, and e
    // takes it over below.
    EXPECT_EQ(d.Release(), raw);
  }
  EXPECT_TRUE(IsOpen(raw));
  UniqueFd e(raw);
  EXPECT_TRUE(e.Close());
  EXPECT_FALSE(IsOpen(raw));
  EXPECT_TRUE(e.Close());  // nothing left to close
}

TEST(UniqueFdTest, WholeFilesAreReadAndFoldersAreNot) {
  const auto folder = std::filesystem::path(LUMI_TEST_BINARY_DIR) / "work" / "fd";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "big.bin").string();
  std::string data(200000, '\0');
  // The pattern holds zero bytes and differs from one byte to the next, so text cut at a zero or
  // read from a shifted offset shows up.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7);
  {
    UniqueFd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    ASSERT_TRUE(WriteAll(out.Get(), data));
  }
  EXPECT_EQ(ReadWholeFile(path), data);
  EXPECT_EQ(ReadWholeFile(folder.string()), std::nullopt);
  EXPECT_EQ(ReadWholeFile((folder / "missing").string()), std::nullopt);
  UniqueFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  char tail[10];
  EXPECT_TRUE(ReadAllAt(in.Get(), tail, sizeof tail, off_t(data.size() - 10)));
  EXPECT_EQ(std::string(tail, 10), data.substr(data.size() - 10));
  // Only 5 bytes remain from offset 199995 and 10 are wanted: ReadAllAt fails, while ReadUpToAt
  // below returns the 5.
  EXPECT_FALSE(ReadAllAt(in.Get(), tail, sizeof tail, off_t(data.size() - 5)));  // ends first
  char end[10] = {};
  EXPECT_EQ(ReadUpToAt(in.Get(), end, sizeof end, off_t(data.size() - 5)), 5);
  EXPECT_EQ(std::string(end, 5), data.substr(data.size() - 5));
  EXPECT_EQ(ReadUpToAt(-1, end, sizeof end, 0), -1);
  // A positioned write leaves the rest of the file as it was.
  {
    // Opened without O_TRUNC, which would empty the file before the write at offset 100.
    UniqueFd out(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(WriteAllAt(out.Get(), "xyz", 3, 100));
  }
  data.replace(100, 3, "xyz");
  EXPECT_EQ(ReadWholeFile(path), data);
}

TEST(TextTest, TrimSplitAndNameValueLookup) {
  EXPECT_EQ(Trim(" \ta b\t "), "a b");
  EXPECT_EQ(Trim("\r\n x \x01", kBlanksAndControls), "x");
  EXPECT_EQ(Trim("  "), "");
  const struct {
    const char* text;
    TLines lines;
  } splits[] = {{"", {}},
                {"a", {"a"}},
                {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
                {"a\n", {"a"}},
                {"a\n\nb\r\n\r\n", {"a", "", "b", ""}}};
  // CR LF counts as one break, and a break at the very end starts no further line.
  for (const auto& s : splits) EXPECT_EQ(SplitLines(s.text), s.lines) << s.text;
  const TLines lines = {"Level", "level=3", "Name=a=b", "LEVEL=4"};
  // "Level" at index 0 has no '=' and is skipped; of the two lines that match whatever their case,
  // the first wins, so the value is 3 and not 4.
  EXPECT_EQ(IndexOfName(lines, "LEVEL"), 1);
  EXPECT_EQ(ValueOf(lines, "Level"), "3");
  // The name ends at the first '=', so later ones belong to the value.
  EXPECT_EQ(ValueOf(lines, "name"), "a=b");
  EXPECT_EQ(ValueOf(lines, "Missing"), "");
}

}  // namespace
}  // namespace qy
