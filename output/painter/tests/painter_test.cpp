/*
 * Checks how the painters turn paper settings into page sizes and drawing calls into finished
 * pages. The path under test is SetDimensions, Open, drawing on Canvas, then NewPage or Close,
 * which completes the page as records in a PageDisplayList. The records are read after that point,
 * since a page's content reaches the list when the page is completed. Refusals are checked by the
 * number and detail of the ECorvalenError, with ADD_FAILURE marking a call that returned normally.
 */
#include <gtest/gtest.h>

#include "lib/messages.h"
#include "output/painter/metafile_painter.h"

namespace qy {
namespace {

TEST(Painter, PageSizesFollowOrientationSlicesAndMargins) {
  struct Case {
    TPrinterOrientation orientation;
    std::int32_t slices, left, right, top, bottom;
    std::int32_t width, height, printableWidth, printableHeight;
  };
  // Slices multiply the side that lies across: 3 x 2100 = 6300 upright, 3 x 2970 = 8910 in
  // landscape. In the last row the side margins count once a slice, 2 x (50 + 30) = 160, but top
  // and bottom once in total, 40 + 60 = 100.
  const Case cases[] = {
      {poPortrait, 3, 0, 0, 0, 0, 6300, 2970, 6300, 2970},
      {poLandscape, 3, 0, 0, 0, 0, 8910, 2100, 8910, 2100},
      {poPortrait, 2, 50, 30, 40, 60, 4200, 2970, 4200 - 160, 2970 - 100},
  };
  for (const Case& c : cases) {
    TPainter p;
    p.SetDimensions(9, 2100, 2970, c.slices, c.orientation);
    p.LeftNonPrintableMargin = c.left, p.RightNonPrintableMargin = c.right;
    p.TopNonPrintableMargin = c.top, p.BottomNonPrintableMargin = c.bottom;
    EXPECT_EQ(p.PWidth(), c.width);
    EXPECT_EQ(p.PHeight(), c.height);
    EXPECT_EQ(p.PPrintableWidth(), c.printableWidth);
    EXPECT_EQ(p.PPrintableHeight(), c.printableHeight);
  }
}

TEST(Painter, PaperSizesOutsideTheWindowsNumbersAreRefused) {
  TPainter p;
  for (std::int32_t size : {0, 42, -1}) {
    try {
      p.SetDimensions(size, 100, 100, 1, poPortrait);
      ADD_FAILURE() << size;
    } catch (const ECorvalenError& e) {
      EXPECT_EQ(e.Number(), Msg::BadPaperSize);
      EXPECT_EQ(e.Detail(), std::to_string(size));
    }
  }
  // A refused size must leave the earlier value in place, here the initial 0.
  EXPECT_EQ(p.PaperSize, 0);
  p.SetDimensions(kUserPaperSize, 100, 100, 1, poPortrait);
  EXPECT_EQ(p.PaperSize, 256);
  // Just below the refused 42; an exception here would fail the test, so no further check is
  // needed.
  p.SetDimensions(41, 100, 100, 1, poPortrait);
}

TEST(Painter, OpeningWithoutPaperAndChangingOptionsOfAnOpenPageAreRefused) {
  TMetafilePainter p;
  try {
    p.Open("title");
    ADD_FAILURE();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::BadPaperSize);
    EXPECT_EQ(e.Detail(), "");
  }
  p.SetOptions(0, 0, cmColor);  // inactive: accepted
  p.SetDimensions(9, 200, 300, 1, poPortrait);
  p.Open("title");
  EXPECT_TRUE(p.Active());
  try {
    p.SetOptions(0, 0, cmColor);
    ADD_FAILURE();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::PaperCantBeResized);
  }
}

TEST(MetafilePainter, EachPageIsCompletedIntoTheMetafileAtTheNextPage) {
  TMetafilePainter p;
  p.SetDimensions(9, 200, 300, 1, poPortrait);
  // Taken off the picture's height below: 300 - 20 = 280.
  p.BottomNonPrintableMargin = 20;
  p.Open({});
  page::PageDisplayList* const metafile = p.Metafile();
  ASSERT_TRUE(metafile);
  EXPECT_TRUE(p.OwnsMetafile());
  EXPECT_TRUE(p.GetVirtualMode());
  p.Canvas->DrawLine(0, 0, 10, 10);
  p.Open({});  // already open: nothing changes
  p.Canvas->DrawLine(0, 0, 20, 20);
  p.NewPage();
  EXPECT_EQ(p.Metafile(), metafile);
  EXPECT_EQ(metafile->Records.size(), 2u);  // the finished page, until the next one is closed
  EXPECT_EQ(metafile->Height, 280);
  // Belongs to the second page, so after Close it has replaced the two lines.
  p.Canvas->Rectangle({0, 0, 5, 5});
  p.Close(true);
  EXPECT_FALSE(p.Active());
  ASSERT_EQ(metafile->Records.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<page::ShapeRecord>(metafile->Records[0]));
}

TEST(MetafilePainter, AHandedMetafileStaysTheCallersAndAnOwnOneIsFreed) {
  // Declared outside the block because the painter's destructor still writes into it.
  page::PageDisplayList mine;
  {
    TMetafilePainter p;
    p.SetDimensions(9, 100, 100, 1, poPortrait);
    p.Open({});
    p.Canvas->DrawLine(0, 0, 1, 1);
    p.SetMetaFile(nullptr);  // closes the page and frees the painter's own picture
    EXPECT_FALSE(p.Active());
    EXPECT_FALSE(p.Metafile());
    p.Open({});
    EXPECT_TRUE(p.OwnsMetafile());
    p.SetMetaFile(&mine);
    EXPECT_FALSE(p.OwnsMetafile());
    p.Open({});
    p.Canvas->DrawLine(0, 0, 1, 1);
    // Completes the page with the line into mine and goes on with a new open one; landscape swaps
    // 50 x 60, hence the width of 60.
    p.ChangeSettings(9, 50, 60, 1, poLandscape, 0, false, true);
    EXPECT_TRUE(p.Active());
    EXPECT_EQ(p.Metafile()->Width, 60);
    p.Canvas->Ellipse({0, 0, 4, 4});
    EXPECT_TRUE(std::holds_alternative<page::LineRecord>(mine.Records.at(0)));
  }  // destroyed open: the page is completed into the caller's picture
  ASSERT_EQ(mine.Records.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<page::ShapeRecord>(mine.Records[0]));
}

TEST(LowQualityMetafilePainter, AClosedPageHoldsOneBitmapOfThePrintableSize) {
  TLowQualityMetafilePainter p;
  p.SetDimensions(kUserPaperSize, 120, 80, 1, poPortrait);
  // Narrows the bitmap to 120 - 10 = 110 pixels; the height stays 80.
  p.LeftNonPrintableMargin = 10;
  p.Open({});
  p.Canvas->Brush = {RGB(255, 0, 0), page::TBrushStyle::bsSolid};
  p.Canvas->Rectangle({0, 0, 40, 40});
  p.Canvas->TextOut(50, 10, "texte");
  p.Close(true);
  const page::PageDisplayList& m = *p.Metafile();
  ASSERT_EQ(m.Records.size(), 1u);
  const auto& bitmap = std::get<page::PictureRecord>(m.Records[0]);
  EXPECT_EQ(bitmap.Dest, (page::TRect{0, 0, 110, 80}));
  EXPECT_EQ(bitmap.Image->Width(), 110);
  EXPECT_EQ(bitmap.Image->Pixel(20, 20), 0xFF0000u);
  // Outside the rectangle, which ends at 40, 40: the background must come out white.
  EXPECT_EQ(bitmap.Image->Pixel(100, 70), 0xFFFFFFu);
}

}  // namespace
}  // namespace qy
