// Windows bitmap files: our 24-bit files read back pixel for pixel, a
// palette file written by hand, and the files refused.
#include "platform/picture/bmp_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace qy {
namespace {

std::string WorkFile(const std::string& name) {
  auto dir = std::filesystem::path(LUMI_TEST_BINARY_DIR) / "work";
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

TEST(BmpFile, RoundTripKeepsEveryPixel) {
  Picture p(5, 3);  // 15-byte rows padded to 16
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) p.SetPixel(x, y, (x * 40) << 16 | (y * 80) << 8 | 7);
  SaveBmpFile(p, WorkFile("round.bmp"));
  const Picture q = LoadBmpFile(WorkFile("round.bmp"));
  ASSERT_EQ(q.Width(), 5);
  ASSERT_EQ(q.Height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(q.Pixel(x, y), p.Pixel(x, y));
}

TEST(BmpFile, OneBitPaletteTopDown) {
  // 2 x 2, top-down (negative height), palette black and white, rows "10" and "01".
  std::string b = "BM";
  auto put = [&](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put(70, 4), put(0, 4), put(62, 4);
  put(40, 4), put(2, 4), put(static_cast<std::uint32_t>(-2), 4), put(1, 2), put(1, 2);
  put(0, 4), put(8, 4), put(0, 4), put(0, 4), put(2, 4), put(0, 4);
  put(0x000000, 4), put(0xFFFFFF, 4);
  put(0x80, 4), put(0x40, 4);
  std::ofstream(WorkFile("mono.bmp"), std::ios::binary) << b;
  const Picture q = LoadBmpFile(WorkFile("mono.bmp"));
  EXPECT_EQ(q.Pixel(0, 0), 0xFFFFFFu);
  EXPECT_EQ(q.Pixel(1, 0), 0u);
  EXPECT_EQ(q.Pixel(0, 1), 0u);
  EXPECT_EQ(q.Pixel(1, 1), 0xFFFFFFu);
}

TEST(BmpFile, RefusesDamagedFiles) {
  std::ofstream(WorkFile("short.bmp"), std::ios::binary) << "BM" << std::string(60, '\0');
  EXPECT_THROW(LoadBmpFile(WorkFile("short.bmp")), std::runtime_error);
  EXPECT_THROW(LoadBmpFile(WorkFile("missing.bmp")), std::runtime_error);
}

}  // namespace
}  // namespace qy
