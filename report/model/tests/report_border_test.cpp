/*
 * Checks how an element's border turns its widths into device pixels and which shapes and lines it
 * then draws. Widths are in tenths of a millimetre; index 0 is the uniform width and 1 to 4 are
 * the sides. The drawing tests print to a test device that keeps records in place of a real page,
 * and read back rectangles, lines and pens from them.
 */
#include <gtest/gtest.h>

#include "lib/messages.h"
#include "report/model/tests/model_test_device.h"

namespace qy {
namespace {

using testing::ModelTestDevice;
using testing::TestElement;
using testing::TestRoot;

TEST(ReportBorder, PixelWidthsRoundHalfToEvenNeverVanishAndFitAnyResolution) {
  struct Case {
    std::int32_t dpi;
    int width;
    std::int32_t pixels;
  };
  // Pixels are width * dpi / 254, rounded half to even. At 600 dpi, 109 gives 257.48 and so 257;
  // at 2400 dpi, 255 gives 2409, far beyond the 255 a width itself may reach.
  const Case cases[] = {
      {96, 0, 0},      {96, 1, 1},     // 0.38 pixel: raised to 1
      {96, 3, 1},      {96, 254, 96},  // a whole inch
      {127, 1, 0},                     // exactly half a pixel: to even, then raised to 1
      {127, 3, 2},                     // 1.5: to even
      {127, 5, 2},                     // 2.5: to even
      {600, 108, 255}, {600, 109, 257}, {600, 255, 602}, {2400, 255, 2409},
  };
  for (const Case& c : cases) {
    ModelTestDevice device(c.dpi, c.dpi);
    TestRoot root(&device);
    TestElement e("F", root);
    e.Border().SetWidths(0, c.width);
    // The row for width 1 at 127 dpi lists the rounded value, 0, before the raise to one pixel, so
    // the expected value is put right here. A width of 0 stays 0.
    const std::int32_t expected = c.width == 1 && c.dpi == 127 ? 1 : c.pixels;
    for (int i = 0; i <= 4; ++i)
      EXPECT_EQ(e.Border().GetPWidths(i), expected) << c.dpi << " " << c.width;
  }
}

TEST(ReportBorder, WidthsAndSidesOutOfRangeAreRangeErrors) {
  ModelTestDevice device;
  TestRoot root(&device);
  TestElement e("F", root);
  EXPECT_THROW(e.Border().SetWidths(0, 256), std::out_of_range);
  EXPECT_THROW(e.Border().SetWidths(5, 1), std::out_of_range);
  EXPECT_THROW(e.Border().SetWidths(-1, 1), std::out_of_range);
  EXPECT_THROW(e.Border().GetWidths(5), std::out_of_range);
  e.Border().SetWidths(0, 4);
  // Setting one side leaves the others at 4, but index 0 then reads 0. A zero there does not mean
  // there is no border, which is why Exists is asked.
  e.Border().SetWidths(2, 1);  // one side: the uniform width goes
  EXPECT_EQ(e.Border().GetWidths(0), 0);
  EXPECT_EQ(e.Border().GetPWidths(0), 0);
  EXPECT_EQ(e.Border().GetWidths(1), 4);
  EXPECT_TRUE(e.Border().Exists());
}

TEST(ReportBorder, HalfWidths) {
  ModelTestDevice device(254, 254);  // one pixel per tenth of a millimetre
  TestRoot root(&device);
  TestElement e("F", root);
  // At this resolution widths and pixels are the same number. HalfWidth1 rounds half to even and
  // HalfWidth2 rounds up: 5 splits into 2 and 3, while 3 gives 2 and 2, so the halves need not add
  // up to the width.
  const std::int32_t pixels[] = {0, 1, 2, 3, 5, 6};
  const std::int32_t half1[] = {0, 0, 1, 2, 2, 3};
  const std::int32_t half2[] = {0, 1, 1, 2, 3, 3};
  for (int i = 0; i < 6; ++i) {
    e.Border().SetWidths(0, pixels[i]);
    EXPECT_EQ(e.Border().HalfWidth1(1), half1[i]) << pixels[i];
    EXPECT_EQ(e.Border().HalfWidth2(1), half2[i]) << pixels[i];
  }
}

class BorderDrawing : public ::testing::Test {
 protected:
  std::vector<page::PageRecord>& Drawn() { return device_.page_.Records; }
  // The root holds a pointer to the device and the element is built on the root, so the order of
  // these three members matters.
  ModelTestDevice device_{254, 254};
  TestRoot root_{&device_};
  TestElement e_{"F", root_};
};

TEST_F(BorderDrawing, AUniformBorderIsOneRectangleAndARoundOneARoundRectangle) {
  e_.Pen = {RGB(255, 0, 0), 1, page::TPenStyle::psDash};
  e_.Border().SetWidths(0, 3);
  // Print takes the last pixel inside, while the recorded rectangle ends one past it: 109 and 69
  // become 110 and 70. The pen keeps its colour and style, but its width of 1 gives way to the
  // border's 3.
  e_.Border().Print(10, 20, 109, 69);
  ASSERT_EQ(Drawn().size(), 1u);
  const auto& r = std::get<page::ShapeRecord>(Drawn()[0]);
  EXPECT_EQ(r.Rect, (page::TRect{10, 20, 110, 70}));
  EXPECT_EQ(r.Pen, (page::TPen{RGB(255, 0, 0), 3, page::TPenStyle::psDash}));

  Drawn().clear();
  e_.Border().SetValues(2, 2, 2, 2, 0.5);
  e_.Border().Print(0, 0, 99, 49);
  ASSERT_EQ(Drawn().size(), 1u);
  const auto& rr = std::get<page::ShapeRecord>(Drawn()[0]);
  EXPECT_EQ(rr.Shape, page::ShapeRecord::RoundRect);
  EXPECT_EQ(rr.CornerWidth, 50);
}

TEST_F(BorderDrawing, SidesAreLinesThatMeetAtTheCorners) {
  // Each line starts half its own width in from the left, so the top begins at 4 / 2 = 2 and the
  // bottom at 2 / 2 = 1.
  e_.Border().SetValues(0, 4, 0, 2, 0);  // top 4 pixels, bottom 2
  e_.Border().Print(0, 0, 99, 49);
  ASSERT_EQ(Drawn().size(), 2u);
  const auto& top = std::get<page::LineRecord>(Drawn()[0]);
  const auto& bottom = std::get<page::LineRecord>(Drawn()[1]);
  EXPECT_EQ(top.From, (page::TPoint{2, 0}));
  EXPECT_EQ(top.To, (page::TPoint{99, 0}));
  EXPECT_EQ(top.Pen.Width, 4);
  EXPECT_EQ(bottom.From, (page::TPoint{1, 49}));
  EXPECT_EQ(bottom.Pen.Width, 2);
}

TEST_F(BorderDrawing, AFilledBackgroundWithoutBorderIsFilledWithoutFrame) {
  e_.Brush = {RGB(0, 0, 255), page::TBrushStyle::bsSolid};
  // The brush is handed to the device before Print. With no border the fill is still drawn, and
  // the clear pen keeps a frame from appearing around it.
  device_.AssignCanvasProps(e_);
  e_.Border().Print(0, 0, 9, 9);
  ASSERT_EQ(Drawn().size(), 1u);
  EXPECT_EQ(std::get<page::ShapeRecord>(Drawn()[0]).Pen.Style, page::TPenStyle::psClear);
}

TEST_F(BorderDrawing, AGradientIsDrawnByTheElementOrLeftOutWithItsSidesInBlack) {
  e_.SetColorGradientMode(grAscending);
  e_.Border().SetValues(0, 1, 0, 0, 0);
  e_.Pen.Color = RGB(255, 0, 0);
  e_.Border().Print(0, 0, 9, 9);
  ASSERT_EQ(e_.gradientCalls.size(), 1u);
  EXPECT_EQ(std::get<page::LineRecord>(Drawn().back()).Pen.Color, RGB(255, 0, 0));
  // On a device without gradients the element is not asked again, so the count stays at 1, and the
  // side is drawn in black instead of the pen's red.
  device_.Gradients = false;
  e_.Border().Print(0, 0, 9, 9);
  EXPECT_EQ(e_.gradientCalls.size(), 1u);
  EXPECT_EQ(std::get<page::LineRecord>(Drawn().back()).Pen.Color, RGB(0, 0, 0));
}

TEST_F(BorderDrawing, ThePropertyPageSampleDrawsTheGradientAndPutsTheElementBack) {
  page::PageDisplayList sample{100, 60, 96, 96, {}};
  page::DisplayListCanvas canvas(sample);
  e_.Brush = {RGB(0, 0, 200), page::TBrushStyle::bsSolid};
  e_.SetColorGradientMode(grDescending);
  e_.Border().SetWidths(0, 2);
  // The sample goes to a canvas of its own. Afterwards the element must have its mode and brush
  // back and the device its recorder; otherwise later printing would land in the sample. The
  // element's own gradient method is not called.
  e_.Border().DisplayToCanvas(canvas, 100, 60);
  EXPECT_GT(sample.Records.size(), 10u);  // the white ground, the gradient bands, the frame
  EXPECT_EQ(e_.ColorGradientMode(), grDescending);
  EXPECT_EQ(e_.Brush.Style, page::TBrushStyle::bsSolid);
  EXPECT_TRUE(device_.Gradients);
  EXPECT_EQ(device_.GetCanvas(), device_.Recorder());
  EXPECT_TRUE(e_.gradientCalls.empty());
}

TEST_F(BorderDrawing, DesignLookDrawsTheSilverFrameFirst) {
  // The element has no border and no fill here, so the one record is the design frame.
  device_.Options = DesignBit(dsLook);
  e_.Border().Print(0, 0, 9, 9);
  ASSERT_EQ(Drawn().size(), 1u);
  EXPECT_EQ(std::get<page::ShapeRecord>(Drawn()[0]).Pen.Color, RGB(192, 192, 192));
  EXPECT_EQ(std::get<page::ShapeRecord>(Drawn()[0]).Brush.Style, page::TBrushStyle::bsClear);
}

}  // namespace
}  // namespace qy
