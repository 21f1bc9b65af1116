/*
 * Checks TQyAniPict on tiny GIFs built in memory. The fixture's Load wraps the file in the block
 * ReadPictStream takes, calls Loaded, and then counts loops through OnLoop. No test waits for
 * time: DoOnTimer is called by hand, and an Interval of 0 stands for a stopped timer.
 */
#include "lib/gui/ani_pict.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "lib/messages.h"
#include "lib/tests/gif/gif_builder.h"

namespace qy {
namespace {

using testing::GifTestImage;
using testing::MakeGif;

// A picture of `delays.size()` frames of 2 x 1 pixels, each frame with a
// control extension carrying its delay.
std::vector<std::uint8_t> Animation(const std::vector<int>& delays) {
  std::vector<GifTestImage> images;
  for (std::size_t i = 0; i < delays.size(); ++i)
    images.push_back({0, 0, 2, 1, {static_cast<std::uint8_t>(1 + i % 3), 0}, true, 0, delays[i]});
  return MakeGif(2, 1, images);
}

class AniPictTest : public ::testing::Test {
 protected:
  void Load(const std::vector<int>& delays) {
    const std::vector<std::uint8_t> gif = Animation(delays);
    // The block starts with the GIF's length in two bytes, low byte first: 300 bytes give 44, 1.
    std::vector<std::uint8_t> block = {static_cast<std::uint8_t>(gif.size()),
                                       static_cast<std::uint8_t>(gif.size() >> 8)};
    block.insert(block.end(), gif.begin(), gif.end());
    pict.ReadPictStream(block);
    pict.Loaded();
    pict.OnLoop = [this](QObject*) { ++loops; };
  }
  TQyAniPict pict;
  int loops = 0;
};

TEST_F(AniPictTest, ASingleFrameNeverRunsTheTimer) {
  pict.AutoSize = true;
  Load({30});
  pict.SetPlay(true);
  EXPECT_EQ(pict.FrameCount(), 1);
  EXPECT_EQ(pict.Interval(), 0);
  EXPECT_EQ(pict.size(), QSize(2, 1)) << "AutoSize takes the picture's size";
}

TEST_F(AniPictTest, FramesWithoutDelayWaitTheDefaultAndTheLastStopsUnlessLooping) {
  Load({0, 0});
  pict.SetPlay(true);
  EXPECT_EQ(pict.Interval(), 100);
  pict.DoOnTimer();
  EXPECT_EQ(pict.Step(), 1);
  EXPECT_EQ(pict.Interval(), 0) << "the last frame stays";

  pict.Loop = true;
  // Switching play off and on restarts at frame 0: two ticks then reach frame 1 and return to 0,
  // which makes one loop.
  pict.SetPlay(false);
  pict.SetPlay(true);
  pict.DoOnTimer();
  EXPECT_EQ(pict.Interval(), 100);
  pict.DoOnTimer();
  EXPECT_EQ(pict.Step(), 0);
  EXPECT_EQ(loops, 1);
  EXPECT_EQ(pict.Interval(), 100);
}

TEST_F(AniPictTest, ALastFrameWithItsOwnDelayStartsOverWithoutLoop) {
  Load({0, 50});
  pict.SetPlay(true);
  pict.DoOnTimer();
  // GIF delays are in hundredths of a second, so 50 becomes 500 ms.
  EXPECT_EQ(pict.Interval(), 500);
  pict.DoOnTimer();
  EXPECT_EQ(pict.Step(), 0);
  EXPECT_EQ(loops, 1);

  pict.SetStep(-1);
  pict.SetStep(2);
  EXPECT_EQ(pict.Step(), 0) << "steps out of range change nothing";
  pict.SetPlay(false);
  EXPECT_EQ(pict.Interval(), 0);
}

TEST_F(AniPictTest, TransparentMakesTheBottomLeftColourSeeThrough) {
  Load({10, 10});
  EXPECT_EQ(qAlpha(pict.FrameImage(0).pixel(1, 0)), 255);
  // The see-through colour comes from the first frame: the left pixel of frame 1 has another
  // colour and stays opaque.
  pict.SetTransparent(true);
  ASSERT_EQ(pict.FrameCount(), 2);
  EXPECT_EQ(qAlpha(pict.FrameImage(0).pixel(0, 0)), 0) << "the bottom-left pixel's colour";
  EXPECT_EQ(qAlpha(pict.FrameImage(1).pixel(0, 0)), 255);
  EXPECT_EQ(pict.FrameImage(1).pixel(0, 0), qRgb(0, 255, 0));
}

TEST_F(AniPictTest, ADamagedPictureKeepsTheFramesBeforeTheDamage) {
  std::vector<std::uint8_t> gif = Animation({10, 10});
  // Goes in before the last byte, the GIF trailer, so the damage follows two sound frames; LZW
  // code sizes in a GIF end at 8.
  gif.insert(gif.end() - 1, {0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 12});  // an image with code size 12
  std::vector<std::uint8_t> block = {static_cast<std::uint8_t>(gif.size()),
                                     static_cast<std::uint8_t>(gif.size() >> 8)};
  block.insert(block.end(), gif.begin(), gif.end());
  pict.ReadPictStream(block);
  EXPECT_THROW(pict.Loaded(), ECorvalenError);
  EXPECT_EQ(pict.FrameCount(), 2);
  // The original bytes are written back, damage included.
  EXPECT_EQ(pict.WritePictStream(), block);
}

}  // namespace
}  // namespace qy
