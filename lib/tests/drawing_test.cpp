// The drawing arithmetic: colours between RGB and HSL, Lanczos resampling
// with mirrored edges, and the line breaking of wrapped captions.
#include "lib/drawing.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qy {
namespace {

TEST(DrawingTest, ColoursConvertBetweenRgbAndHsl) {
  double h = 0, s = 0, l = 0;
  ColortoHSL(static_cast<std::int32_t>(RGB(255, 0, 0)), h, s, l);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(l, 0.5);
  ColortoHSL(static_cast<std::int32_t>(RGB(128, 128, 128)), h, s, l);
  EXPECT_NEAR(l, 0.502, 0.001);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(HSLtoColor(0, 1, 0.5), RGB(255, 0, 0));
  for (TColor c : {RGB(12, 200, 99), RGB(250, 250, 3), RGB(0, 0, 1)}) {
    ColortoHSL(static_cast<std::int32_t>(c), h, s, l);
    EXPECT_EQ(HSLtoColor(h, s, l), c);
  }
  EXPECT_THROW(ColortoHSL(-1, h, s, l), std::out_of_range);
  EXPECT_EQ(InverseColor(static_cast<std::int32_t>(RGB(255, 255, 255))), 0u);
  EXPECT_EQ(InverseColor(-16), 0u);  // a system colour
  EXPECT_EQ(InverseColor(static_cast<std::int32_t>(RGB(0, 10, 255))), RGB(255, 245, 0));
}

TEST(DrawingTest, ResamplingKeepsColoursAndMirrorsAtTheEdges) {
  TBitmap24 one(1, 1);
  one.Pixels = {10, 100, 200};
  TBitmap24 nine(3, 3);
  ResampleBitmap(one, nine);
  for (int i = 0; i < 9; ++i)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(nine.Pixels[static_cast<std::size_t>(i * 3 + c)],
                  one.Pixels[static_cast<std::size_t>(c)], 3);  // unnormalised weights

  TBitmap24 ramp(10, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 10; ++x)
      ramp.At(x, y)[0] = ramp.At(x, y)[1] = ramp.At(x, y)[2] = static_cast<std::uint8_t>(x * 20);
  TBitmap24 same(10, 4);
  ResampleBitmap(ramp, same);
  for (std::size_t i = 0; i < ramp.Pixels.size(); ++i)
    EXPECT_NEAR(same.Pixels[i], ramp.Pixels[i], 1);

  // Contributors beyond the edges read mirrored columns.
  bool sawTen = false, sawMinusTwo = false;
  for (int i = 0; i < 10; ++i)
    for (const TContributor& k : ResampleContributors(i, 1, 10)) {
      EXPECT_GE(k.Index, 0);
      EXPECT_LT(k.Index, 10);
      sawTen |= i == 9 && k.Index == 9;
      sawMinusTwo |= i == 0 && k.Index == 2;
    }
  EXPECT_TRUE(sawTen);
  EXPECT_TRUE(sawMinusTwo);
  EXPECT_THROW(ResampleBitmap(TBitmap24(), same), std::runtime_error);
}

TEST(DrawingTest, CaptionsWrapAtBreakCharactersOrWithAHyphen) {
  const auto width = [](const std::string& s) { return static_cast<int>(s.size()) * 10; };
  // Two separators in a row: the empty piece takes no line.
  EXPECT_EQ(WrapCaptionLines("ab||cd", "|", true, 100, width),
            (std::vector<std::string>{"ab", "cd"}));
  EXPECT_EQ(WrapCaptionLines("a\r\nb", "", true, 100, width), (std::vector<std::string>{"a", "b"}));
  // Too wide: cut after the last break character, a space dropped.
  EXPECT_EQ(WrapCaptionLines("total amount", "", true, 80, width),
            (std::vector<std::string>{"total", "amount"}));
  EXPECT_EQ(WrapCaptionLines("a/b/cdefghij", "", true, 60, width),
            (std::vector<std::string>{"a/b", "/cdefghij"}));
  // No break character: split with "-".
  EXPECT_EQ(WrapCaptionLines("abcdefghij", "", true, 50, width),
            (std::vector<std::string>{"abcd-", "efghij"}));
  EXPECT_EQ(WrapCaptionLines("x", "", true, 5, width), std::vector<std::string>{});
  EXPECT_EQ(WrapCaptionLines("a|b", "|", false, 5, width), std::vector<std::string>{"a|b"});
}

}  // namespace
}  // namespace qy
