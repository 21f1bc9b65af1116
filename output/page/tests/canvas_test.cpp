/*
 * Checks how the canvas measures text, tracks its font and turns drawing calls into records. Most
 * tests draw on a DisplayListCanvas bound to a local PageDisplayList and then look into that
 * page's Records. The font tests instead compare stamps, short names and whole fonts, because a
 * measure kept under a stamp is right only while equal stamps mean equal fonts.
 */
#include "output/page/canvas.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "output/page/display_list.h"

namespace qy::page {
namespace {

TEST(PageCanvas, PixelAdvancesKeepTheirRunningSumOnTheNearestPixel) {
  // The sums 2.4, 4.8, 7.2, 9.6 and 12.0 round to 2, 5, 7, 10 and 12, and the advances are their
  // differences. Rounding each advance alone would end at 10.
  const std::vector<double> advances{2.4, 2.4, 2.4, 2.4, 2.4};
  const std::vector<std::int32_t> px = PixelAdvances(advances);
  EXPECT_EQ(px, (std::vector<std::int32_t>{2, 3, 2, 3, 2}));  // ends at 12, the rounded 12.0
}

TEST(PageCanvas, FontSizesBecomeWholePixelHeightsAtTheCanvasResolution) {
  TFont font;
  // Points become pixels as size × dpi / 72, so 10 points give 13.33 at 96 dpi, rounded to 13.
  font.Size = 10;
  font.Style = fsBold | fsUnderline;
  EXPECT_EQ(SpecOf(font, 96).EmHeight, 13);   // 13.33
  EXPECT_EQ(SpecOf(font, 600).EmHeight, 83);  // 83.33
  EXPECT_EQ(SpecOf(font, 96).Weight, 700);
  EXPECT_TRUE(SpecOf(font, 96).Underline);
}

TEST(PageCanvas, TextIsMeasuredOnceAndRecordedWithItsAdvances) {
  PageDisplayList page{200, 100, 96, 96, {}};
  DisplayListCanvas canvas(page);
  canvas.SetFontName("Arial");
  canvas.SetFontSize(12);
  // Measured before drawing, so the sum of the recorded advances can be held against it below.
  const std::int32_t width = canvas.TextWidth("Wéi");
  canvas.TextOut(5, 6, "Wéi", TRect{0, 0, 50, 50});
  ASSERT_EQ(page.Records.size(), 1u);
  const auto& text = std::get<TextRecord>(page.Records[0]);
  ASSERT_EQ(text.Advances.size(), 3u);            // per character, not per byte
  EXPECT_GT(text.Advances[0], text.Advances[2]);  // "W" is wider than "i"
  EXPECT_EQ(text.Advances[0] + text.Advances[1] + text.Advances[2], width);
  EXPECT_EQ(text.Origin, (TPoint{5, 6}));
  EXPECT_EQ(text.Clip, (TRect{0, 0, 50, 50}));
  // Metric-compatible fonts: Arial 12 pt at 96 dpi has a cell of 18 pixels.
  EXPECT_EQ(canvas.TextHeight("A"), 18);
}

TEST(PageCanvas, EqualFontStampsMeanEqualFonts) {
  // Measures are kept with the stamp of the font they were taken in: every
  // change must give a new stamp, on any canvas, a canvas made again at the
  // same address included; a write of the same value may keep it.
  PageDisplayList page{100, 100, 96, 96, {}};
  // Raw storage lets a second canvas be built at exactly the address of the first. It must have
  // the class's alignment, and each canvas in it needs its destructor called by hand.
  alignas(DisplayListCanvas) unsigned char room[sizeof(DisplayListCanvas)];
  auto* canvas = new (room) DisplayListCanvas(page);
  DisplayListCanvas other(page);
  std::vector<std::pair<std::uint64_t, TFont>> seen;
  const auto note = [&](const TCanvas& c) { seen.emplace_back(c.FontStamp(), c.Font()); };
  struct Step {
    const char* what;
    std::function<void(TCanvas&)> write;
    bool changes;
  };
  // The order matters: each step starts from the font the one before it left, so "same name"
  // repeats a write just made. "Courier Old" has the 11 letters of "Courier New", which catches a
  // comparison by length alone.
  const Step steps[] = {
      {"name", [](TCanvas& c) { c.SetFontName("Courier New"); }, true},
      {"same name", [](TCanvas& c) { c.SetFontName("Courier New"); }, false},
      {"name of the same length", [](TCanvas& c) { c.SetFontName("Courier Old"); }, true},
      {"size", [](TCanvas& c) { c.SetFontSize(14); }, true},
      {"colour", [](TCanvas& c) { c.SetFontColor(RGB(160, 0, 0)); }, true},
      {"style", [](TCanvas& c) { c.SetFontStyle(fsBold | fsItalic); }, true},
      {"orientation", [](TCanvas& c) { c.SetFontOrientation(900); }, true},
      {"whole font, pitch only",
       [](TCanvas& c) {
         TFont f = c.Font();
         f.Pitch = TFontPitch::fpFixed;
         c.SetFont(f);
       },
       true},
      {"whole font, the same", [](TCanvas& c) { c.SetFont(TFont(c.Font())); }, false},
      {"back to the default", [](TCanvas& c) { c.SetFont(TFont{}); }, true},
  };
  // Both canvases go through the same steps, so a stamp counted separately on each would show up
  // as one stamp for two fonts.
  for (TCanvas* c : {static_cast<TCanvas*>(canvas), static_cast<TCanvas*>(&other)}) {
    for (const Step& step : steps) {
      const std::uint64_t before = c->FontStamp();
      step.write(*c);
      EXPECT_EQ(c->FontStamp() != before, step.changes) << step.what;
      note(*c);
    }
  }
  // The old canvas ends at size 30, and the new one is noted before and after the same write.
  // Stamps that started again with the object would repeat earlier ones with other fonts.
  canvas->SetFontSize(30);
  note(*canvas);
  canvas->~DisplayListCanvas();
  canvas = new (room) DisplayListCanvas(page);
  note(*canvas);
  canvas->SetFontSize(30);
  note(*canvas);
  canvas->~DisplayListCanvas();
  // Only one direction is required: equal stamps must mean equal fonts, while equal fonts may
  // carry different stamps.
  for (const auto& [stampA, fontA] : seen)
    for (const auto& [stampB, fontB] : seen)
      EXPECT_TRUE(stampA != stampB || fontA == fontB) << stampA;
}

TEST(PageCanvas, FontsCompareEqualExactlyWhenEveryMemberIs) {
  // Names of every length to 24 bytes, equal or differing in one byte at
  // each place (a high bit too), against the string's own comparison.
  for (std::size_t n = 0; n <= 24; ++n) {
    // The full name has 27 characters, so each n up to 24 gives a prefix of exactly n bytes.
    const std::string name = std::string("Liberation Sans Narrow Bold").substr(0, n);
    EXPECT_TRUE(SameShortText(name, std::string(name))) << n;
    EXPECT_EQ(SameShortText(name, name + "x"), false) << n;
    for (std::size_t at = 0; at < n; ++at)
      for (const char by : {'\x01', '\x80'}) {
        std::string other = name;
        // XOR with a nonzero value always changes the byte: one value flips the lowest bit, the
        // other the highest.
        other[at] = char(other[at] ^ by);
        EXPECT_EQ(SameShortText(name, other), name == other) << n << " at " << at;
      }
  }
  // Fonts differing in one member, each member in turn, against a member by
  // member comparison.
  const auto members = [](const TFont& a, const TFont& b) {
    return a.Name == b.Name && a.Size == b.Size && a.Color == b.Color && a.Style == b.Style &&
           a.Pitch == b.Pitch && a.Orientation == b.Orientation;
  };
  const std::function<void(TFont&)> changes[] = {
      [](TFont&) {},
      [](TFont& f) { f.Name = "Arian"; },
      [](TFont& f) { f.Name = "Courier New"; },
      [](TFont& f) { f.Name.clear(); },
      [](TFont& f) { f.Size = 11; },
      [](TFont& f) { f.Color = RGB(0, 0, 1); },
      [](TFont& f) { f.Style = fsItalic; },
      [](TFont& f) { f.Pitch = TFontPitch::fpFixed; },
      [](TFont& f) { f.Orientation = 900; },
  };
  for (const auto& change : changes) {
    // The expected answer comes from the member comparison, not from a fixed value, and both
    // orders are tried so that equality must be symmetric.
    TFont a, b;
    change(b);
    EXPECT_EQ(a == b, members(a, b)) << b.Name << " " << b.Size;
    EXPECT_EQ(b == a, members(a, b)) << b.Name << " " << b.Size;
  }
}

TEST(PageCanvas, ShapesCarryThePenAndBrushOfTheirTime) {
  PageDisplayList page{100, 100, 96, 96, {}};
  DisplayListCanvas canvas(page);
  canvas.Pen = {RGB(255, 0, 0), 3, TPenStyle::psDash};
  canvas.Brush = {RGB(0, 0, 255), TBrushStyle::bsCross};
  canvas.RoundRect({1, 2, 30, 40}, 8, 6);
  // Changed after the round rectangle was drawn: its record must keep the dashed pen, and only the
  // ellipse gets the clear one.
  canvas.Pen.Style = TPenStyle::psClear;
  canvas.Ellipse({0, 0, 10, 10});
  canvas.StretchDraw({0, 0, 5, 5}, nullptr);  // nothing to draw
  ASSERT_EQ(page.Records.size(), 2u);
  const auto& rr = std::get<ShapeRecord>(page.Records[0]);
  EXPECT_EQ(rr.Shape, ShapeRecord::RoundRect);
  EXPECT_EQ(rr.Pen.Width, 3);
  EXPECT_EQ(rr.Brush.Style, TBrushStyle::bsCross);
  EXPECT_EQ(rr.CornerWidth, 8);
  EXPECT_EQ(std::get<ShapeRecord>(page.Records[1]).Pen.Style, TPenStyle::psClear);
}

}  // namespace
}  // namespace qy::page
