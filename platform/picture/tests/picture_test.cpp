/*
 * Checks that pictures survive saving and reading back, exactly through PNG and closely through
 * JPEG, and that damaged or oversized files are refused. Sample draws the picture the round trips
 * use; the oversized files are made by encoding it and overwriting the size fields in its header.
 * Files are written into one work folder under the test binary directory, so each case writes its
 * file before reading it.
 */
#include "platform/picture/picture.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/fd.h"

namespace qy {
namespace {

std::filesystem::path WorkFolder() {
  auto dir = std::filesystem::path(LUMI_TEST_BINARY_DIR) / "work";
  std::filesystem::create_directories(dir);
  return dir;
}

// Red fills the top left quarter and blue the bottom right; the other two stay white. The excluded
// right and bottom edges let the quarters meet at (20, 15) without overlapping.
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
  // An 8-bit RGB file leaves the reader's default format in place; only palette and grey files
  // change it.
  EXPECT_EQ(back.Format(), Picture::PixelFormat::pf24bit);
}

TEST(Picture, JpegRoundTripIsClose) {
  const std::string file = (WorkFolder() / "roundtrip.jpg").string();
  Sample().SaveToJpeg(file, 95);
  const Picture back = Picture::LoadFromFile(file);
  ASSERT_EQ(back.Width(), 40);
  // JPEG is lossy, so a pixel inside the red quarter is compared with margins.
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
  // Longer than 26 bytes with a true signature, so it reaches the PNG decoder and fails there;
  // "hello" below matches no signature at all.
  std::ofstream(file) << "\x89PNG\r\n\x1a\nnot really a picture at all";
  EXPECT_THROW(Picture::LoadFromFile(file), std::runtime_error);
  std::ofstream(file, std::ios::trunc) << "hello";
  EXPECT_THROW(Picture::LoadFromFile(file), std::runtime_error);
  EXPECT_THROW(Picture::LoadFromFile((WorkFolder() / "missing.png").string()), std::runtime_error);
}

std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    c ^= b;
    // The subtraction gives all ones when the low bit is set and zero otherwise, so the polynomial
    // is applied without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// Overwrites bytes in place, highest first, and never lengthens the string: 65000 in two bytes
// becomes FD E8.
void PutBigEndian(std::string& s, std::size_t at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s[at + std::size_t(i)] = char(v >> (8 * (bytes - 1 - i)));
}

std::string ReadAll(const std::string& file) { return ReadWholeFile(file).value_or(""); }

void WriteAll(const std::string& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Headers that claim pictures far too large to hold are refused with the
// usual error before any pixel memory is asked for.
TEST(Picture, HugeDimensionsAreRefused) {
  const std::string png = (WorkFolder() / "huge.png").string();
  Sample().SaveToPng(png);
  std::string bytes = ReadAll(png);
  PutBigEndian(bytes, 16, 1000000, 4);  // IHDR width
  PutBigEndian(bytes, 20, 1000000, 4);  // IHDR height
  // The checksum covers the chunk's type and data, 4 + 13 bytes from offset 12. Left stale, it
  // could get the file refused for damage and not for its size.
  PutBigEndian(bytes, 29, Crc32(bytes.substr(12, 17)), 4);
  WriteAll(png, bytes);
  EXPECT_THROW(Picture::LoadFromFile(png), std::runtime_error);

  const std::string jpg = (WorkFolder() / "huge.jpg").string();
  bytes = Sample().EncodeJpeg(90);
  // After the two marker bytes come a two-byte length and one byte of precision, which puts the
  // height at 5 and the width at 7.
  const std::size_t sof = bytes.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  PutBigEndian(bytes, sof + 5, 65000, 2);  // height
  PutBigEndian(bytes, sof + 7, 65000, 2);  // width
  WriteAll(jpg, bytes);
  EXPECT_THROW(Picture::LoadFromFile(jpg), std::runtime_error);
}

// Memory a test child may take when the sanitizers (which reserve far more
// address space) are off: the refusal must come before the decoder's buffers.
bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

TEST(Picture, ProgressiveJpegOfHugeSizeIsRefusedBeforeDecoding) {
  // A small file whose frame header says progressive, 65000 by 65000: the
  // decoder would hold every coefficient of the whole picture at its start.
  std::string bytes = Sample().EncodeJpeg(90);
  const std::size_t sof = bytes.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // Changes the baseline frame marker to the progressive one. The scan data no longer fits it, but
  // loading has to stop at the header.
  bytes[sof + 1] = '\xC2';
  PutBigEndian(bytes, sof + 5, 65000, 2);
  PutBigEndian(bytes, sof + 7, 65000, 2);
  const std::string jpg = (WorkFolder() / "huge_progressive.jpg").string();
  WriteAll(jpg, bytes);
  // The memory limit is set in a child so that it does not bind the remaining tests.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!UnderAddressSanitizer()) {
      rlimit limit{};
      limit.rlim_cur = limit.rlim_max = rlim_t(1) << 30;
      ::setrlimit(RLIMIT_AS, &limit);
    }
    try {
      Picture::LoadFromFile(jpg);
    } catch (const std::runtime_error& e) {
      ::_exit(std::string(e.what()).find("too large") != std::string::npos ? 0 : 2);
    }
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit code to read, so that is ruled out first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: loaded, 2: refused for another reason";
}

}  // namespace
}  // namespace qy
