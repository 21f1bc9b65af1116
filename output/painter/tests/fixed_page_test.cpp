// A fixed page drawn through the metafile painter, checked by the outside
// EMF converter and rendered to pixels twice: from the display list, and
// from the EMF file read back. The page image is kept in the test folder
// (fixed_page.png) to be looked at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "output/page/cairo_render.h"
#include "output/page/emf_reader.h"
#include "output/page/emf_writer.h"
#include "output/painter/metafile_painter.h"
#include "output/pdf/tests/tool_runner.h"

namespace qy {
namespace {

using namespace page;

std::string OutPath(const std::string& name) {
  return std::string(LUMI_TEST_BINARY_DIR) + "/" + name;
}

// A PNG picture written and loaded as a report picture would be.
std::shared_ptr<const Picture> PngPicture() {
  Picture pic(40, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      pic.SetPixel(x, y, (std::uint32_t(x * 6) << 16) | (y * 8) << 8 | 0x80);
  pic.FillRect(15, 10, 25, 20, 0xFFFF00);
  pic.SaveToPng(OutPath("fixed_page_picture.png"));
  return std::make_shared<const Picture>(Picture::LoadFromFile(OutPath("fixed_page_picture.png")));
}

void DrawFixedPage(TCanvas& c) {
  c.SetFont(TFont{"Arial", 14, RGB(0, 0, 0), fsBold});
  c.TextOut(20, 15, "Été à Noël : déjà payé");
  c.SetFont(TFont{"Times New Roman", 12, RGB(0, 0, 160), fsItalic});
  c.TextOut(20, 45, "Œuvre façonnée, garçon âgé");
  c.SetFont(TFont{"Courier New", 11, RGB(128, 0, 0), fsUnderline});
  c.TextOut(20, 70, "Ça coûte 12,50 €");
  c.SetFont(TFont{"Arial", 10, RGB(0, 100, 0), 0, TFontPitch::fpDefault, 900});
  c.TextOut(520, 230, "Texte tourné");
  c.SetFontOrientation(300);
  c.TextOut(380, 230, "En biais");

  c.Pen = {RGB(0, 0, 0), 1, TPenStyle::psSolid};
  c.DrawLine(20, 100, 560, 100);
  c.Pen = {RGB(200, 0, 0), 3, TPenStyle::psSolid};
  c.DrawLine(20, 110, 300, 160);
  c.Pen = {RGB(0, 0, 200), 1, TPenStyle::psDash};
  c.DrawLine(320, 110, 560, 110);

  c.Pen = {RGB(0, 0, 0), 2, TPenStyle::psSolid};
  c.Brush = {RGB(255, 230, 150), TBrushStyle::bsSolid};
  c.Rectangle({20, 180, 140, 240});
  c.Brush = {RGB(0, 120, 0), TBrushStyle::bsDiagCross};
  c.Rectangle({160, 180, 280, 240});
  c.Pen = {RGB(0, 90, 160), 1, TPenStyle::psSolid};
  c.Brush = {RGB(200, 230, 255), TBrushStyle::bsSolid};
  c.RoundRect({20, 260, 180, 330}, 30, 30);
  c.Brush.Style = TBrushStyle::bsClear;
  c.RoundRect({200, 260, 360, 330}, 60, 20);
  c.Pen = {RGB(120, 0, 120), 2, TPenStyle::psSolid};
  c.Brush = {RGB(250, 200, 250), TBrushStyle::bsSolid};
  c.Ellipse({20, 350, 180, 430});
  c.Pen.Style = TPenStyle::psClear;
  c.Ellipse({200, 350, 260, 410});
  c.Pen = {RGB(0, 0, 0), 1, TPenStyle::psSolid};
  c.Brush = {RGB(255, 200, 0), TBrushStyle::bsSolid};
  c.Polygon({{300, 430}, {340, 350}, {380, 430}});

  // Text cut to a field's inner rectangle, its frame drawn beside.
  c.Brush.Style = TBrushStyle::bsClear;
  c.Rectangle({400, 300, 520, 330});
  c.SetFont(TFont{"Arial", 12, RGB(0, 0, 0), 0});
  c.TextOut(405, 305, "Une ligne trop longue pour son cadre", TRect{401, 301, 519, 329});

  c.StretchDraw({400, 350, 560, 470}, PngPicture());
  // A clip rectangle for the page: only the left half of this bar shows.
  c.SetClipRect(TRect{20, 450, 100, 480});
  c.Brush = {RGB(0, 0, 0), TBrushStyle::bsSolid};
  c.Rectangle({20, 450, 180, 480});
  c.SetClipRect(std::nullopt);
}

// Pixels that differ by more than `tolerance` in some channel.
int DifferentPixels(const Picture& a, const Picture& b, int tolerance) {
  int count = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      const std::uint32_t p = a.Pixel(x, y), q = b.Pixel(x, y);
      for (int shift : {0, 8, 16})
        if (std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)) > tolerance) {
          ++count;
          break;
        }
    }
  return count;
}

TEST(FixedPage, DrawnThroughThePainterItIsAnEmfOtherToolsReadAndItsPixelsAgree) {
  TMetafilePainter painter;
  painter.SetDimensions(kUserPaperSize, 600, 500, 1, poPortrait);
  painter.Open("page");
  DrawFixedPage(*painter.Canvas);
  painter.Close(true);
  const PageDisplayList& page = *painter.Metafile();
  ASSERT_EQ(page.Width, 600);

  const std::string emf = OutPath("fixed_page.emf"), svg = OutPath("fixed_page.svg");
  SaveEmf(page, emf);
  std::remove(svg.c_str());
  const auto conv = testing::RunTool({"emf2svg-conv", "-i", emf, "-o", svg});
  ASSERT_EQ(conv.exitCode, 0) << conv.output;
  std::stringstream svgText;
  svgText << std::ifstream(svg).rdbuf();
  for (const char* text : {"Été à Noël : déjà payé", "Œuvre façonnée, garçon âgé",
                           "Ça coûte 12,50 €", "Texte tourné", "Une ligne trop longue"})
    EXPECT_NE(svgText.str().find(text), std::string::npos) << text;

  std::ifstream in(emf, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  const auto back = ReadEmf(bytes);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->Records.size(), page.Records.size());
  for (std::size_t i = 0; i < page.Records.size(); ++i)
    EXPECT_TRUE(back->Records[i] == page.Records[i]) << "record " << i;

  SavePageAsPng(page, OutPath("fixed_page.png"));
  const Picture direct = RenderPageToPicture(page);
  const Picture reread = RenderPageToPicture(*back);
  ASSERT_EQ(direct.Width(), reread.Width());
  EXPECT_LE(DifferentPixels(direct, reread, 8), 20);
  // The drawing is really there: a filled rectangle, the clipped bar, the picture.
  EXPECT_EQ(direct.Pixel(80, 210), 0xFFE696u);
  EXPECT_EQ(direct.Pixel(60, 465), 0x000000u);
  EXPECT_EQ(direct.Pixel(150, 465), 0xFFFFFFu);
  EXPECT_EQ(direct.Pixel(480, 410), 0xFFFF00u);

  // The same page as a JPEG image and as a PDF page for printing.
  SavePageAsJpeg(page, OutPath("fixed_page.jpg"), 90, 0.5);
  const Picture jpeg = Picture::LoadFromFile(OutPath("fixed_page.jpg"));
  EXPECT_EQ(jpeg.Width(), 300);
  EXPECT_EQ(jpeg.Height(), 250);
  const std::string pdf = OutPath("fixed_page.pdf");
  WritePagesToPdf({&page}, pdf);
  const auto text = testing::RunTool({"pdftotext", pdf, "-"});
  ASSERT_EQ(text.exitCode, 0) << text.output;
  EXPECT_NE(text.output.find("Œuvre façonnée"), std::string::npos) << text.output;
  const auto info = testing::RunTool({"pdfinfo", pdf});
  EXPECT_NE(info.output.find("450 x 375 pts"), std::string::npos) << info.output;
}

}  // namespace
}  // namespace qy
