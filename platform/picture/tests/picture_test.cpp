#include "platform/picture/picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace qy {
namespace {

std::filesystem::path WorkFolder() {
  auto dir = std::filesystem::path(LUMI_TEST_BINARY_DIR) / "work";
  std::filesystem::create_directories(dir);
  return dir;
}

Picture Sample() {
  Picture pic(40, 30);
  pic.FillRect(0, 0, 20, 15, 0xFF0000);
  pic.FillRect(20, 15, 40, 30, 0x0000FF);
  return pic;
}

TEST(Picture, PngRoundTripKeepsEveryPixel) {
  const Picture pic = Sample();
  const std::string file = (WorkFolder() / "roundtrip.png").string();
  pic.SaveToPng(file);
  const Picture back = Picture::LoadFromFile(file);
  ASSERT_EQ(back.Width(), 40);
  ASSERT_EQ(back.Height(), 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(back.Pixel(x, y), pic.Pixel(x, y)) << x << "," << y;
  EXPECT_EQ(back.Format(), Picture::PixelFormat::pf24bit);
}

TEST(Picture, JpegRoundTripIsClose) {
  const std::string file = (WorkFolder() / "roundtrip.jpg").string();
  Sample().SaveToJpeg(file, 95);
  const Picture back = Picture::LoadFromFile(file);
  ASSERT_EQ(back.Width(), 40);
  const std::uint32_t p = back.Pixel(5, 5);
  EXPECT_GT(int(p >> 16), 230);
  EXPECT_LT(int((p >> 8) & 0xFF), 30);
}

TEST(Picture, CopiesGetTheirOwnHandle) {
  const Picture a = Sample();
  const Picture b = a;
  EXPECT_NE(a.Handle(), b.Handle());
  EXPECT_EQ(a.Pixel(1, 1), b.Pixel(1, 1));
}

TEST(Picture, BadFilesAreRefused) {
  const std::string file = (WorkFolder() / "bad.png").string();
  std::ofstream(file) << "\x89PNG\r\n\x1a\nnot really a picture at all";
  EXPECT_THROW(Picture::LoadFromFile(file), std::runtime_error);
  std::ofstream(file, std::ios::trunc) << "hello";
  EXPECT_THROW(Picture::LoadFromFile(file), std::runtime_error);
  EXPECT_THROW(Picture::LoadFromFile((WorkFolder() / "missing.png").string()), std::runtime_error);
}

}  // namespace
}  // namespace qy
