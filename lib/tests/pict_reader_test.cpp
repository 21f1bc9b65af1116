#include "lib/pict_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "lib/messages.h"
#include "lib/pict_stream.h"
#include "lib/tests/gif/gif_builder.h"
#include "platform/fd.h"
#include "platform/spawn.h"

namespace qy::testing {
namespace {

constexpr std::uint32_t kBlack = 0xFF000000, kRed = 0xFFFF0000, kGreen = 0xFF00FF00,
                        kBlue = 0xFF0000FF;

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  return Bytes(ReadWholeFile(path.string()).value_or(""));
}

// The number and detail of the error `decode` raises; 0 when none.
template <typename F>
std::pair<int, std::string> ErrorOf(F decode) {
  try {
    decode();
  } catch (const ECorvalenError& e) {
    return {e.Number(), e.Detail()};
  }
  return {0, {}};
}

// Every GIF that Pillow wrote, decoded by us, gives the frames Pillow
// decodes: same size, count and delays, and every pixel equal (pixels that
// are see-through in both are equal whatever colour they carry).
TEST(PictReaderTest, DecodesAsPillowDoes) {
  if (std::string(PIL_PYTHON).empty())
    GTEST_SKIP() << "no python3 with Pillow (Debian: python3-pil)";
  const std::filesystem::path out = std::filesystem::path(LUMI_TEST_BINARY_DIR) / "pillow_gifs";
  std::filesystem::remove_all(out);
  ASSERT_EQ(RunProgram({PIL_PYTHON, std::string(LUMI_TEST_SOURCE_DIR) + "/gif/make_gifs.py",
                        out.string()}),
            0);
  std::ifstream cases(out / "cases.txt");
  std::string line;
  int count = 0;
  while (std::getline(cases, line)) {
    std::istringstream fields(line);
    std::string name, delays;
    int width = 0, height = 0, frameCount = 0;
    fields >> name >> width >> height >> frameCount >> delays;
    SCOPED_TRACE(name);
    ++count;
    std::vector<TPictFrame> frames;
    int ourWidth = 0, ourHeight = 0;
    ReadPictFrames(ReadBytes(out / (name + ".gif")), false, frames, &ourWidth, &ourHeight);
    ASSERT_EQ(ourWidth, width);
    ASSERT_EQ(ourHeight, height);
    ASSERT_EQ(static_cast<int>(frames.size()), frameCount);
    const std::vector<std::uint8_t> rgba = ReadBytes(out / (name + ".rgba"));
    ASSERT_EQ(rgba.size(), static_cast<std::size_t>(width) * height * 4 * frameCount);
    std::istringstream delayList(delays);
    std::size_t at = 0;
    for (int f = 0; f < frameCount; ++f) {
      std::string delay;
      std::getline(delayList, delay, ',');
      EXPECT_EQ(frames[f].Delay, std::stoi(delay)) << "frame " << f;
      int differing = 0;
      for (int i = 0; i < width * height; ++i, at += 4) {
        const std::uint32_t theirs =
            std::uint32_t{rgba[at + 3]} << 24 | rgba[at] << 16 | rgba[at + 1] << 8 | rgba[at + 2];
        const std::uint32_t ours = frames[f].Pixels[i];
        const bool same = (theirs >> 24) == 0 ? (ours >> 24) == 0 : ours == theirs;
        if (!same && differing++ < 3)
          ADD_FAILURE() << "frame " << f << " pixel (" << i % width << ", " << i / width
                        << "): ours " << std::hex << ours << ", Pillow's " << theirs;
      }
      EXPECT_EQ(differing, 0) << "frame " << f;
    }
  }
  EXPECT_GE(count, 10);
}

TEST(PictReaderTest, DamagedDataIsANumberedErrorAndKeepsTheFramesBefore) {
  std::vector<TPictFrame> frames;
  EXPECT_EQ(ErrorOf([&] { ReadPictFrames(Bytes("PNG..."), false, frames); }),
            std::make_pair(int{Msg::FileCorrupted}, std::string("Not a GIF file")));
  EXPECT_EQ(ErrorOf([&] { ReadPictFrames(Bytes("GIF89a\x02"), false, frames); }).first,
            Msg::FileCorrupted);

  // A global table that the data cuts short.
  std::vector<std::uint8_t> gif = MakeGif(2, 1, {{0, 0, 2, 1, {1, 2}}});
  gif.resize(16);
  EXPECT_EQ(ErrorOf([&] { ReadPictFrames(gif, false, frames); }).first, Msg::FileCorrupted);

  // The second image uses a code the table does not hold yet (7: after a
  // clear, codes 6 and up are made one by one).
  gif = MakeGif(2, 1, {{0, 0, 2, 1, {1, 2}}, {0, 0, 2, 1, {1, 2}}});
  const std::size_t secondData = gif.size() - 1 - 4;  // trailer, terminator, 3 data bytes
  gif[secondData] = 2;                                // sub-block length
  gif[secondData + 1] = 0x04 | (7 << 3);              // clear, then code 7
  gif[secondData + 2] = 0;
  const auto [number, detail] = ErrorOf([&] { ReadPictFrames(gif, false, frames); });
  EXPECT_EQ(number, Msg::FileCorrupted);
  EXPECT_NE(detail.find("LZW code 7"), std::string::npos) << detail;
  ASSERT_EQ(frames.size(), 1u) << "the frame before the damage stays";
  EXPECT_EQ(frames[0].Pixels, (std::vector<std::uint32_t>{kRed, kGreen}));

  // A code size the table cannot hold.
  gif = MakeGif(2, 1, {{0, 0, 2, 1, {1, 2}}});
  gif[gif.size() - 6] = 12;  // before the sub-block of 2, its terminator and the trailer
  EXPECT_EQ(ErrorOf([&] { ReadPictFrames(gif, false, frames); }).first, Msg::FileCorrupted);

  // A logical screen too large to hold is refused before anything is made.
  gif = MakeGif(65535, 65535, {});
  EXPECT_EQ(ErrorOf([&] { ReadPictFrames(gif, false, frames); }).first, Msg::FileCorrupted);
}

TEST(PictReaderTest, DataEndingInsideAnImageEndsThePictureQuietly) {
  std::vector<std::uint8_t> gif = MakeGif(4, 1, {{0, 0, 4, 1, {1, 2, 3, 1}}}, false);
  gif.resize(gif.size() - 3);  // the last data bytes and the terminator
  std::vector<TPictFrame> frames;
  ReadPictFrames(gif, false, frames);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].Pixels[0], kRed);
  EXPECT_EQ(frames[0].Pixels[3], kBlack) << "pixels never decoded keep the background";
}

TEST(PictReaderTest, ImagesOutsideTheScreenAreClippedAndDelaysAndTransparencyCarryOver) {
  std::vector<TPictFrame> frames;
  bool restoreSeen = false;
  ReadPictFrames(MakeGif(3, 2,
                         {{0, 0, 3, 2, {1, 1, 1, 1, 1, 1}, true, 0, 25, 0},
                          // Half outside the screen, on its right and bottom.
                          {2, 1, 2, 2, {2, 2, 2, 2}},
                          // No control extension: the delay and the transparent index stay.
                          {0, 0, 2, 1, {0, 3}}}),
                 false, frames, nullptr, nullptr, &restoreSeen);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[1].Pixels, (std::vector<std::uint32_t>{kRed, kRed, kRed, kRed, kRed, kGreen}));
  EXPECT_EQ(frames[2].Delay, 25);
  EXPECT_TRUE(frames[2].Transparent);
  EXPECT_EQ(frames[2].Pixels[0], kRed) << "a see-through pixel lets the picture before show";
  EXPECT_EQ(frames[2].Pixels[1], kBlue);
  EXPECT_FALSE(restoreSeen);
}

TEST(PictReaderTest, RequestedTransparencyTakesTheBottomLeftColour) {
  const std::vector<std::uint8_t> gif =
      MakeGif(2, 2, {{0, 0, 2, 2, {1, 2, 3, 1}}, {0, 0, 1, 1, {3}}});
  std::vector<TPictFrame> frames;
  ReadPictFrames(gif, true, frames);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].Pixels, (std::vector<std::uint32_t>{kRed, kGreen, 0, kRed}));
  EXPECT_TRUE(frames[1].Transparent);
  EXPECT_EQ(frames[1].Pixels[0], kRed) << "index 3 (the key) keeps what was there";
  ReadPictFrames(gif, false, frames);
  EXPECT_EQ(frames[0].Pixels[2], kBlue);
}

// The stored form counts its length in 16 bits: a larger picture is refused
// instead of being written with its length cut (which would make the form
// read the rest of the picture as its next properties).
TEST(PictStreamTest, StoredPicturesRoundTripAndLargerOnesAreRefused) {
  const std::vector<std::uint8_t> gif = MakeGif(2, 1, {{0, 0, 2, 1, {1, 2}}});
  std::vector<std::uint8_t> block = WritePictStream(gif);
  EXPECT_EQ(block.size(), gif.size() + 2);
  block.push_back(0x42);  // the next property of the form
  std::vector<std::uint8_t> read;
  EXPECT_EQ(ReadPictStream(block, read), gif.size() + 2);
  EXPECT_EQ(read, gif);

  std::vector<std::uint8_t> largest(kMaxStoredPictSize, 7);
  EXPECT_EQ(WritePictStream(largest).size(), kMaxStoredPictSize + 2);
  largest.push_back(7);
  EXPECT_EQ(ErrorOf([&] { WritePictStream(largest); }).first, Msg::DataTooLarge);

  read.clear();
  EXPECT_EQ(ReadPictStream(std::vector<std::uint8_t>{0, 0}, read), 2u) << "an empty stored picture";
  EXPECT_TRUE(read.empty());
  EXPECT_EQ(ErrorOf([&] {
              ReadPictStream(std::vector<std::uint8_t>{5, 0, 1}, read);
            }).first,
            Msg::FileCorrupted);
}

}  // namespace
}  // namespace qy::testing
