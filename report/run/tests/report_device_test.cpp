/*
 * Tests a report's device: converting between document units and pixels, bounding scale and
 * margins, drawing on a page, and picking keywords by report version. The fixture builds a report
 * and works on its default device; tests that draw hand the report a PageTestDevice, which is the
 * current device until FreeRunDevice. Where output is expected, a test runs OpenDevice, NewPage,
 * the Print calls and CloseDevice in that order, then reads the page's records to see what was
 * drawn.
 */
#include <gtest/gtest.h>

#include <functional>

#include "lib/messages.h"
#include "report/run/tests/run_test_devices.h"

namespace qy {
namespace {

using testing::PageTestDevice;
using testing::RunTestElement;
using testing::RunTestRoot;

class ReportDevice : public ::testing::Test {
 protected:
  TQuillory report_{nullptr};
  // Bound while the fixture is constructed, so report_ has to stay declared above it.
  TReportDevice& device_ = report_.DefaultDevice();
  // The cast is unchecked: it holds only while the default device's document really is a
  // TPlainDocument.
  TPlainDocument& Document() { return static_cast<TPlainDocument&>(device_.Document()); }
};

TEST_F(ReportDevice, UnitsAndPixelsConvertThroughTheDocumentUnit) {
  // The starting state is centimetres at 96 pixels per inch, so 2.54 cm, one inch, gives 96.
  EXPECT_EQ(device_.XToPx(2.54L), 96);
  EXPECT_EQ(device_.PXToX(96), 2.54L);
  // 1 * 96 / 2.54 = 37.8 goes to the nearest pixel, 38. The way back gives 38 * 2.54 / 96 =
  // 1.0054, so a length does not survive the round trip exactly.
  EXPECT_EQ(device_.YToPy(1), 38);
  EXPECT_EQ(device_.PYToY(38), 1.005L);  // rounded to three decimals
  Document().Unit = 1;                   // inches
  EXPECT_EQ(device_.XToPx(1.5L), 144);
  device_.PixelsPerInchX = 600;
  EXPECT_EQ(device_.XToPx(2), 1200);
  // 1e7 inches at 600 pixels per inch are 6e9 pixels, more than a 32-bit int holds; the conversion
  // must throw rather than wrap.
  EXPECT_THROW(device_.XToPx(1e7L), std::range_error);
  Document().Unit = 0;  // no unit yet
  try {
    device_.PXToX(10);
    ADD_FAILURE();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::InfoNotAvailableBeforeRun);
  }
}

TEST_F(ReportDevice, ScaleAndMarginsKeepToTheirBounds) {
  // Values outside 0.1 to 3 are pulled to the nearer bound. The last pair sets 1.5 a second time,
  // to show that repeating a scale leaves it alone.
  const std::pair<long double, long double> scales[] = {
      {0.05L, 0.1L}, {7, 3}, {1.5L, 1.5L}, {1.5L, 1.5L}};
  for (const auto& [set, read] : scales) {
    device_.SetScale(set);
    EXPECT_EQ(device_.Scale(), read);
  }
  EXPECT_EQ(device_.CheckMargin(1.0L, 1.5L), 1.0L);
  // Off, the requested margin comes back even below the minimum; on, the larger of the two wins.
  Document().CheckMarginsOn = true;
  EXPECT_EQ(device_.CheckMargin(1.0L, 1.5L), 1.5L);
  EXPECT_EQ(device_.CheckMargin(2.0L, 1.5L), 2.0L);
}

TEST_F(ReportDevice, APageDeviceDrawsElementsOnItsPainter) {
  auto& device = static_cast<PageTestDevice&>(
      report_.AdoptRunDevice(std::make_unique<PageTestDevice>(report_)));
  EXPECT_EQ(report_.CurrentDevice(), &device);
  RunTestRoot root(&device);
  RunTestElement field("Field1", root);
  field.PX = 10;
  field.SetPY(20);
  field.SetPWidth(100);
  field.SetPHeight(30);
  field.Pen = {RGB(0, 0, 128), 1, page::TPenStyle::psDot};
  field.Border().SetWidths(0, 10);  // 4 pixels, drawn 1 wide: a dotted pen is thin
  field.PrintWidth = 100, field.PrintHeight = 30;

  device.OpenDevice();
  // An ASSERT, because the Print calls below need a canvas to draw on.
  ASSERT_TRUE(device.Canvas);
  device.NewPage();
  device.PrintBorder(field, 0, 0, 0, 0);
  device.SetFont("Arial", 10, RGB(0, 0, 0), 0);
  device.PrintLine(field, 12, 22, "Un texte");
  auto picture = std::make_shared<Picture>(40, 10);
  field.AssignImage(picture);
  field.ImageDisplayMode = dsMosaic;
  // The area is 100 by 30 pixels and the picture 40 by 10, so two whole columns and three rows
  // fit; the 20 pixels left on the right get no cut tile.
  field.ImageRect = {10, 20, 110, 50};
  device.PrintElementImage(field);
  device.CloseDevice(true);

  const auto& records = device.Page().Records;
  ASSERT_EQ(records.size(), 1u + 1u + 2u * 3u);  // frame, text, two columns of three rows
  const auto& frame = std::get<page::ShapeRecord>(records[0]);
  EXPECT_EQ(frame.Rect, (page::TRect{10, 20, 110, 50}));
  EXPECT_EQ(frame.Pen.Width, 1);
  EXPECT_EQ(std::get<page::TextRecord>(records[1]).Clip, field.InnerRect());
  // Tiles run along a row first: records[2] is the tile at x 10, and records[3] its right
  // neighbour at x 50, still in the top row.
  EXPECT_EQ(std::get<page::PictureRecord>(records[3]).Dest, (page::TRect{50, 20, 90, 30}));
  EXPECT_EQ(device.RowIndex, -1);

  // The records belong to the adopted device, so they are checked before the report gives it up.
  report_.FreeRunDevice();
  EXPECT_EQ(report_.CurrentDevice(), &report_.DefaultDevice());
}

TEST_F(ReportDevice, ABorderIsSkippedOnlyWhenItHasNothingToDraw) {
  struct Case {
    const char* what;
    std::function<void(TReportDevice&, RunTestElement&)> setUp;
    bool draws;
  };
  const Case cases[] = {
      {"no line, no fill", [](TReportDevice&, RunTestElement&) {}, false},
      {"filled",
       [](TReportDevice&, RunTestElement& e) { e.Brush.Style = page::TBrushStyle::bsSolid; }, true},
      {"left side only", [](TReportDevice&, RunTestElement& e) { e.Border().SetWidths(1, 3); },
       true},
      {"top side only", [](TReportDevice&, RunTestElement& e) { e.Border().SetWidths(2, 1); },
       true},
      {"right side only", [](TReportDevice&, RunTestElement& e) { e.Border().SetWidths(3, 2); },
       true},
      {"bottom side only", [](TReportDevice&, RunTestElement& e) { e.Border().SetWidths(4, 1); },
       true},
      {"all around", [](TReportDevice&, RunTestElement& e) { e.Border().SetWidths(0, 2); }, true},
      {"a side set, then taken off",
       [](TReportDevice&, RunTestElement& e) {
         // A width that goes back to 0 must count as no line, not as a border once set.
         e.Border().SetWidths(4, 3);
         e.Border().SetWidths(4, 0);
       },
       false},
      {"all around, then taken off",
       [](TReportDevice&, RunTestElement& e) {
         e.Border().SetValues(2, 2, 2, 2, 0);
         e.Border().SetValues(0, 0, 0, 0, 0);
       },
       false},
      {"round corner without width",
       [](TReportDevice&, RunTestElement& e) { e.Border().SetRadius(0.5L); }, true},
      {"designed", [](TReportDevice& d, RunTestElement&) { d.DesignFlags = DesignBit(dsLook); },
       true},
  };
  for (const Case& c : cases) {
    // Each case gets its own device, so neither design flags nor records carry over to the next.
    auto& device = static_cast<PageTestDevice&>(
        report_.AdoptRunDevice(std::make_unique<PageTestDevice>(report_)));
    RunTestRoot root(&device);
    RunTestElement field("F", root);
    // The brush has a colour but a clear style: the first case thus shows that the style, not the
    // colour, decides whether there is a fill.
    field.Brush = {RGB(200, 0, 0), page::TBrushStyle::bsClear};
    c.setUp(device, field);
    device.OpenDevice();
    device.NewPage();
    device.PrintBorder(field, 10, 10, 60, 30);
    device.CloseDevice(true);
    EXPECT_EQ(!device.Page().Records.empty(), c.draws) << c.what;
    report_.FreeRunDevice();
  }
}

TEST_F(ReportDevice, NothingIsDrawnWhilePrintingIsOffAndOnEndCannotPrint) {
  // Starts true, so the test also fails if OnEnd is never called.
  bool allowedInOnEnd = true;
  report_.OnEnd = [&] { allowedInOnEnd = report_.CurrentDevice()->PrintingAllowed; };
  auto& device = report_.AdoptRunDevice(std::make_unique<PageTestDevice>(report_));
  report_.PassState = 0;  // the counting pass
  EXPECT_FALSE(device.UpdatePrintEnabled(1));
  device.OpenDevice();
  RunTestRoot root(&device);
  RunTestElement field("F", root);
  // This border would draw if printing were on, as the "all around" case above shows, so an empty
  // page can only come from the pass state.
  field.Border().SetWidths(0, 3);
  device.PrintBorder(field, 1, 1, 5, 5);
  device.CloseDevice(true);
  EXPECT_TRUE(static_cast<PageTestDevice&>(device).Page().Records.empty());
  EXPECT_FALSE(allowedInOnEnd);
  // Printing is barred just for the duration of OnEnd; closing the device gives the permission
  // back.
  EXPECT_TRUE(device.PrintingAllowed);
  report_.PassState = 1;
  device.PagesStarted = 2;
  // With two pages started, 2 is accepted and 3 is not: the page just reached counts as reached.
  EXPECT_TRUE(device.UpdatePrintEnabled(2));
  EXPECT_FALSE(device.UpdatePrintEnabled(3));
}

TEST_F(ReportDevice, OldScriptsTakeTheOldKeywords) {
  // The version is text and may end in a letter; V3V4 looks at it on each call, so changing it
  // switches the keyword at once.
  report_.ReportVersion = "3.03b";
  EXPECT_EQ(device_.V3V4("PrintBefore", "InsertBefore"), "PrintBefore");
  report_.ReportVersion = "4.11";
  EXPECT_EQ(device_.V3V4("PrintBefore", "InsertBefore"), "InsertBefore");
  // Lends the report's measuring canvas to a device that has none, so text can be measured without
  // opening a page.
  device_.SetDummyCanvas(true);
  EXPECT_EQ(device_.Canvas, &report_.MeasuringCanvas());
  EXPECT_GT(device_.TextWidth("Mesure"), 0);
  device_.SetDummyCanvas(false);
  EXPECT_EQ(device_.Canvas, nullptr);
}

}  // namespace
}  // namespace qy
