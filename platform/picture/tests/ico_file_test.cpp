// Icon files: the largest picture of files Pillow writes (PNG pictures,
// 32-bit bitmaps with opacity, 8-bit and 1-bit palettes, a 24-bit bitmap
// with a transparency mask) reads as Pillow reads it, laid on white; files
// that are no icons, or cut short, are refused.
#include "platform/picture/ico_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/fd.h"
#include "platform/spawn.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

const fs::path kIconDir = fs::path(LUMI_TEST_BINARY_DIR) / "icons";

TEST(IcoFile, TheLargestPictureReadsAsPillowReadsIt) {
  if (std::string(PIL_PYTHON).empty())
    GTEST_SKIP() << "no python3 with Pillow (Debian: python3-pil)";
  ASSERT_EQ(RunProgram({PIL_PYTHON, LUMI_TEST_SOURCE_DIR "/make_icons.py", kIconDir.string()}), 0);
  for (const char* name : {"png", "rgba", "palette", "mono", "masked"}) {
    SCOPED_TRACE(name);
    const Picture icon = LoadIcoFile((kIconDir / (std::string(name) + ".ico")).string());
    const Picture ref =
        Picture::LoadFromFile((kIconDir / (std::string(name) + ".ref.png")).string());
    ASSERT_EQ(icon.Width(), ref.Width());
    ASSERT_EQ(icon.Height(), ref.Height());
    int worst = 0;
    for (int y = 0; y < ref.Height(); ++y)
      for (int x = 0; x < ref.Width(); ++x)
        for (int k = 0; k < 3; ++k)  // laying half-opaque pixels on white may round apart by one
          worst =
              std::max(worst, std::abs(int(icon.Row(y)[3 * x + k]) - int(ref.Row(y)[3 * x + k])));
    EXPECT_LE(worst, 1);
  }
}

TEST(IcoFile, FilesThatAreNoIconsOrCutShortAreRefused) {
  std::string icon("\0\0\1\0\1\0", 6);  // one picture: 2 x 2, 24 bits, 200 bytes at 22
  icon += std::string("\2\2\0\0\1\0\x18\0\xC8\0\0\0\x16\0\0\0", 16);
  const std::string cases[] = {"", std::string("\0\0\3\0\1\0", 6), std::string("\0\0\1\0\0\0", 6),
                               icon, icon + std::string(200, '\0')};
  for (const std::string& bytes : cases)
    EXPECT_THROW(ReadIcoData(bytes, "bad.ico"), std::runtime_error) << bytes.size();
  EXPECT_THROW(LoadIcoFile((kIconDir / "missing.ico").string()), std::runtime_error);
}

}  // namespace
}  // namespace qy
