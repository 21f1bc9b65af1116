// DrawBarcode's geometry, seen through a canvas that records every call:
// the logical window, the background, bar narrowing, margins, the half turn,
// and drawings on several threads at once.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/wmf/wmf_writer.h"
#include "support/barcode/src/draw_barcode.h"
#include "support/barcode/src/pattern_tables.h"

namespace qybar {
namespace {

using qy::wmf::Font;
using qy::wmf::Rect;

// Keeps the latest window but appends fills and texts in call order, so tests can tell the
// background from the bars by position.
struct Recorder : qy::wmf::Canvas {
  struct Fill {
    Rect r;
    std::uint32_t color;
  };
  int orgX = 0, orgY = 0, extX = 0, extY = 0;
  std::vector<Fill> fills;
  std::vector<std::string> texts;
  std::vector<int> escapements;
  void SetWindow(int ox, int oy, int ex, int ey) override {
    orgX = ox, orgY = oy, extX = ex, extY = ey;
  }
  void FillRect(const Rect& r, std::uint32_t color) override { fills.push_back({r, color}); }
  // Only the string and the font's escapement are kept, one entry per call, so the vector sizes
  // count the calls.
  void TextOut(int, int, const std::string& text, const Font& font, std::uint32_t, int,
               const std::optional<Rect>&) override {
    texts.push_back(text);
    escapements.push_back(font.escapement);
  }
};

// Value initialisation zeroes the fields not set here, so options, margin and check digit start at
// 0. The text and its terminator must fit in p.Text.
BarcodeParams Params(int symbology, const char* text) {
  BarcodeParams p{};
  p.Symbology = symbology;
  p.ShowText = 1;
  p.BarColor = 0x000000;
  p.BackColor = 0xFFFFFF;
  std::strcpy(p.Text, text);
  return p;
}

QyBarLogFont Font10() {
  QyBarLogFont f{};
  f.Height = 10;
  f.Weight = 400;
  std::strcpy(f.FaceName, "Arial");
  return f;
}

// Takes p by reference because DrawBarcode reports ErrorCode and PrintedText through it. The
// rectangle is a copy, so a test of its growth must call DrawBarcode itself.
Recorder Draw(BarcodeParams& p, QyBarRect rect = {0, 0, 10000, 2000}) {
  Recorder r;
  char pattern[QYBAR_PATTERN_BYTES];
  DrawBarcode(&r, OwnModule(), rect, Font10(), p, pattern);
  return r;
}

TEST(DrawBarcode, WindowAndBackground) {
  BarcodeParams p = Params(8, "ABC");
  Recorder r = Draw(p);
  EXPECT_EQ(p.ErrorCode, 0);
  EXPECT_EQ(r.extX, 5000);  // wider than high: the width is 5000 units
  EXPECT_EQ(r.extY, 1000);
  ASSERT_FALSE(r.fills.empty());
  EXPECT_EQ(r.fills[0].color, 0xFFFFFFu);
  EXPECT_EQ(r.fills[0].r.right, 5000);
  EXPECT_EQ(r.texts, std::vector<std::string>{"ABC"});
  EXPECT_STREQ(p.PrintedText, "ABC");

  p.Options = QYBAR_TRANSPARENT;
  r = Draw(p);
  for (const auto& f : r.fills) EXPECT_EQ(f.color, 0u);  // bars only
}

TEST(DrawBarcode, BarReductionNarrowsBars) {
  // The first bar of industrial 2 of 5 is 3 modules wide.
  auto firstBar = [](int reduction) {
    BarcodeParams p = Params(11, "1");  // 33 modules
    p.BarReduction = reduction;
    // Transparent drawing leaves out the background, so fill 0 is the first bar.
    p.Options = QYBAR_TRANSPARENT;
    Recorder r = Draw(p, {0, 0, 3300, 1000});
    return r.fills.at(0).r.right - r.fills.at(0).r.left;
  };
  const int w = 5000 / 33;
  EXPECT_EQ(firstBar(0), 3 * w);
  // w is 151 and the bar 453 wide; 453 x 20 x 0.005 = 45.3 is cut to 45 and comes off twice,
  // leaving 363.
  EXPECT_EQ(firstBar(20), 3 * w - 2 * static_cast<int>(3 * w * 20 * 0.005));
  // A negative value is measured on one module, not on the whole bar: 151 x 20 x 0.005 is cut to
  // 15, leaving 423.
  EXPECT_EQ(firstBar(-20), 3 * w - 2 * static_cast<int>(w * 20 * 0.005));
}

TEST(DrawBarcode, HalfTurnAndOrientationAboveTwo) {
  BarcodeParams half = Params(9, "LUMI");
  half.Orientation = -1;
  BarcodeParams seven = Params(9, "LUMI");
  seven.Orientation = 7;
  const Recorder a = Draw(half), b = Draw(seven);
  // The half turn is a negative extent with the origin at the far end: a width of 5000 gives
  // origin 5000 and extent -5000.
  EXPECT_EQ(a.orgX, -a.extX);
  EXPECT_LT(a.extX, 0);
  EXPECT_EQ(a.fills.size(), b.fills.size());
  // Escapement counts tenths of a degree, so 1800 is the half turn, and orientation 7 must act
  // like -1.
  EXPECT_EQ(b.escapements, std::vector<int>{1800});
  BarcodeParams down = Params(9, "LUMI");
  down.Orientation = 1;
  EXPECT_EQ(Draw(down, {0, 0, 2000, 10000}).escapements, std::vector<int>{2700});
}

TEST(DrawBarcode, MarginsAndSmallRectangles) {
  BarcodeParams p = Params(8, "ABC");
  p.Margin = 60;  // 60 x 20 rectangle units on every side of a 2000-unit height
  // Margins of 60 x 20 = 1200 at both ends take 2400, more than the height and all of the width.
  Draw(p, {0, 0, 2400, 2000});
  EXPECT_EQ(p.ErrorCode, QYBAR_TOO_SMALL);
  p = Params(8, "ABC");
  Draw(p, {0, 0, 2400, 1});
  EXPECT_EQ(p.ErrorCode, QYBAR_TOO_SMALL);
  // ITF with wide quiet zones grows its rectangle by 250 units at both ends.
  p = Params(6, "1234567890123");
  p.AddCheckDigit = 1;
  p.Options = QYBAR_EXTRA2;
  p.ShowText = 0;
  // DrawBarcode changes this rectangle in place, which the Draw helper would hide.
  QyBarRect rect{0, 0, 15400, 4200};
  Recorder r;
  char pattern[QYBAR_PATTERN_BYTES];
  DrawBarcode(&r, OwnModule(), rect, Font10(), p, pattern);
  EXPECT_EQ(p.ErrorCode, 0);
  EXPECT_EQ(rect.left, -250);
  EXPECT_EQ(rect.right, 15650);
  // 37 quiet, 8 start, 7 digit pairs of 32, 9 stop and 37 quiet modules make 315.
  EXPECT_EQ(std::strlen(pattern), 315u);
}

TEST(DrawBarcode, LetterSpacingDrawsEveryCharacterApart) {
  BarcodeParams p = Params(8, "ABCD");
  p.LetterSpacing = 5;  // below 10: no spacing
  EXPECT_EQ(Draw(p).texts.size(), 1u);
  p.LetterSpacing = 150;
  EXPECT_EQ(Draw(p).texts.size(), 4u);
}

TEST(DrawBarcode, TwoDrawingsAtOnceDrawAsAlone) {
  auto metafile = [](int symbology, const char* text) {
    BarcodeParams p = Params(symbology, text);
    p.AddCheckDigit = 1;
    QyBarRect rect{0, 0, 8000, 2000};
    qy::wmf::WmfWriter w;
    char pattern[QYBAR_PATTERN_BYTES];
    DrawBarcode(&w, OwnModule(), rect, Font10(), p, pattern);
    return w.Finish();
  };
  // The reference metafiles are made before any thread starts.
  const auto ean = metafile(0, "590123412345"), code = metafile(9, "AB12345");
  std::vector<std::thread> threads;
  // One counter per thread, so no two threads write the same element; the counts are read only
  // after the joins.
  std::vector<int> same(8, 0);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      // Odd threads draw EAN and even ones Code 128, so different symbologies are drawn at the
      // same time.
      for (int k = 0; k < 50; ++k)
        same[i] += i % 2 ? metafile(0, "590123412345") == ean : metafile(9, "AB12345") == code;
    });
  for (auto& t : threads) t.join();
  for (int n : same) EXPECT_EQ(n, 50);
}

}  // namespace
}  // namespace qybar
