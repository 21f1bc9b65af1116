/*
 * Tests the metafile writer and reader against each other, the reader against hand-built records,
 * and the PDF output against outside tools. EveryRecordPage supplies the page that the round trip,
 * the damaged-input cases and the PDF test share. EmfBuilder makes files with records as other
 * programs write them, where coordinates must be mapped before they can be compared. The corpus
 * test runs stored inputs through the same body as the fuzz target.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "output/page/cairo_render.h"
#include "output/page/emf_reader.h"
#include "output/page/emf_writer.h"
#include "output/page/tests/emf_fuzz_body.h"
#include "output/page/tests/emf_test_builder.h"
#include "output/pdf/tests/tool_runner.h"

namespace qy::page {
namespace {

// Every kind of record our writer writes.
PageDisplayList EveryRecordPage() {
  // The canvas writes into this local page, which is then returned by value. A new kind of record
  // should be drawn here too, since the round trip covers only what this page holds.
  PageDisplayList page{300, 200, 96, 96, {}};
  DisplayListCanvas c(page);
  c.Pen = {RGB(10, 20, 30), 2, TPenStyle::psDot};
  c.DrawLine(1, 2, 100, 2);
  c.Brush = {RGB(200, 0, 0), TBrushStyle::bsSolid};
  c.Rectangle({10, 10, 50, 40});
  c.Brush.Style = TBrushStyle::bsDiagCross;
  c.RoundRect({60, 10, 120, 40}, 10, 12);
  c.Pen = {RGB(1, 1, 1), 0, TPenStyle::psClear};  // as a border fills without frame
  c.Brush.Style = TBrushStyle::bsClear;
  c.Ellipse({130, 10, 170, 40});
  c.Pen = {0, 1, TPenStyle::psSolid};
  c.Polygon({{0, 100}, {50, 150}, {100, 100}});
  c.SetClipRect(TRect{0, 0, 150, 150});
  c.SetFontName("Times New Roman");
  c.SetFontStyle(fsItalic | fsStrikeOut);
  c.SetFontColor(RGB(0, 128, 0));
  c.SetFontOrientation(450);
  // The accents take two bytes in UTF-8 and the emoji four, or two units in UTF-16, so counts of
  // bytes, units and characters all differ here.
  c.TextOut(20, 120, "Crème brûlée 😀", TRect{20, 100, 90, 160});
  c.SetClipRect(TRect{10, 20, 140, 150});  // one rectangle straight after another
  c.SetClipRect(std::nullopt);
  auto pic = std::make_shared<Picture>(3, 2);
  // Two different colours in opposite corners show up swapped rows, columns or colour channels
  // when the picture is read back.
  pic->SetPixel(0, 0, 0xFF0000), pic->SetPixel(2, 1, 0x0000FF);
  c.StretchDraw({200, 100, 260, 140}, pic);
  return page;
}

TEST(Emf, OurRecordsAreReadBackAsWritten) {
  const PageDisplayList page = EveryRecordPage();
  const std::vector<std::uint8_t> bytes = WriteEmf(page);
  // Metafile records are made of whole 32-bit words.
  ASSERT_EQ(bytes.size() % 4, 0u);
  const auto back = ReadEmf(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Width, 300);
  EXPECT_EQ(back->Height, 200);
  EXPECT_EQ(back->PixelsPerInchX, 96);
  ASSERT_EQ(back->Records.size(), page.Records.size());
  for (std::size_t i = 0; i < page.Records.size(); ++i)
    EXPECT_TRUE(back->Records[i] == page.Records[i]) << "record " << i;
}

TEST(Emf, APageOfAPrinterKeepsItsResolution) {
  // 210 mm × 600 / 25.4 is 4960.6 and 297 mm gives 7015.7, rounded to whole pixels.
  PageDisplayList page{4961, 7016, 600, 600, {}};  // A4 at 600 dpi
  const auto back = ReadEmf(WriteEmf(page));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->PixelsPerInchX, 600);
  EXPECT_EQ(back->Width, 4961);
  EXPECT_EQ(back->Height, 7016);
}

TEST(Emf, BytesThatAreNoMetafileAreRefused) {
  std::vector<std::uint8_t> good = WriteEmf(EveryRecordPage());
  std::vector<std::uint8_t> badSignature = good;
  badSignature[40] ^= 1;
  std::vector<std::uint8_t> pastTheEnd = good;
  // 0xFFFC is still a multiple of four, so the length alone is wrong in this case; the next one
  // breaks the multiple instead.
  pastTheEnd[4] = 0xFC, pastTheEnd[5] = 0xFF;  // header claims more bytes than there are
  std::vector<std::uint8_t> oddLength = good;
  oddLength[4] += 2;
  const std::vector<std::vector<std::uint8_t>> cases{
      {},
      {1, 0, 0},
      std::vector<std::uint8_t>(good.begin(), good.begin() + 50),
      badSignature,
      pastTheEnd,
      oddLength,
      testing::EmfBuilder(10, 10).Finish()};
  // Only the last case, a header followed directly by the end record, is a valid file, so
  // has_value must be true there and nowhere else.
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(ReadEmf(cases[i]).has_value(), i + 1 == cases.size()) << "case " << i;
}

TEST(Emf, WindowsRecordsAreMappedOntoThePage) {
  // With these extents and origin, x becomes (x + 500) / 10 and y becomes y / 10. The rectangle
  // from (-500,0) to (500,200) thus lands on (0,0) to (100,20), and the clip on (50,0) to
  // (100,50).
  testing::EmfBuilder b(200, 100);
  b.Add(17, {8});                  // MM_ANISOTROPIC
  b.Add(9, {1000, 1000});          // window extent
  b.Add(11, {100, 100});           // viewport extent: a tenth
  b.Add(10, {-500, 0});            // window origin
  b.Add(37, {0x80000000 | 8});     // NULL_PEN
  b.Add(37, {0x80000000 | 4});     // BLACK_BRUSH
  b.Add(33, {});                   // SaveDC
  b.Add(30, {0, 0, 500, 500});     // IntersectClipRect (logical)
  b.Add(43, {-500, 0, 500, 200});  // Rectangle
  b.Add(34, {-1});                 // RestoreDC: clip and nothing else
  // Polyline16 of three points: two lines, with the restored pen.
  b.AddRaw(87, {0,
                0,
                0,
                0,
                0,
                0,
                0,
                0,
                0,
                0,
                0,
                0,
                0,
                0,
                0,
                0,
                3,
                0,
                0,
                0,
                0x0C,
                0xFE,
                0,
                0,
                /*(-500,0)*/ 0,
                0,
                0xE8,
                0x03,
                /*(0,1000)*/ 0xF4,
                0x01,
                0,
                0});
  const auto page = ReadEmf(b.Finish());
  ASSERT_TRUE(page);
  // The clip, the rectangle, the lifted clip and two lines; the mapping and selecting records
  // leave nothing of their own.
  ASSERT_EQ(page->Records.size(), 5u);
  EXPECT_EQ(std::get<ClipRecord>(page->Records[0]).Clip, (TRect{50, 0, 100, 50}));
  const auto& rect = std::get<ShapeRecord>(page->Records[1]);
  EXPECT_EQ(rect.Rect, (TRect{0, 0, 100, 20}));
  EXPECT_EQ(rect.Pen.Style, TPenStyle::psClear);
  EXPECT_EQ(rect.Brush, (TBrush{0, TBrushStyle::bsSolid}));
  EXPECT_FALSE(std::get<ClipRecord>(page->Records[2]).Clip);
  // The raw bytes hold signed 16-bit points, low byte first: 0x0C, 0xFE is -500. The points
  // (-500,0), (0,1000) and (500,0) map to (0,0), (50,100) and (100,0).
  EXPECT_EQ(std::get<LineRecord>(page->Records[3]).From, (TPoint{0, 0}));
  EXPECT_EQ(std::get<LineRecord>(page->Records[3]).To, (TPoint{50, 100}));
  EXPECT_EQ(std::get<LineRecord>(page->Records[4]).To, (TPoint{100, 0}));
}

TEST(Emf, TheFuzzCorpusReadsWithoutFault) {
  std::size_t inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(EMF_FUZZ_CORPUS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    // A failed check in there aborts the whole process instead of failing one expectation.
    testing::FuzzEmfReader(bytes.data(), bytes.size());
    ++inputs;
  }
  // Without this, an empty corpus folder would pass unnoticed.
  EXPECT_GT(inputs, 0u);
}

// Checked by poppler's tools: every page is there, each at its own size in
// points (from its own resolution), with its text drawn.
TEST(Emf, PagesAreWrittenAsPdfForPrinting) {
  const PageDisplayList first = EveryRecordPage();  // 300 x 200 at 96 dpi
  PageDisplayList second{600, 300, 200, 200, {}};
  // The canvas is a temporary, but the record it adds stays in the page.
  DisplayListCanvas(second).TextOut(20, 20, "Second page");
  const std::string path = std::string(LUMI_TEST_BINARY_DIR) + "/every_record.pdf";
  WritePagesToPdf({&first, &second, &first}, path);

  const auto info = testing::RunTool({"pdfinfo", "-f", "1", "-l", "3", path});
  ASSERT_EQ(info.exitCode, 0) << info.output;
  std::istringstream lines(info.output);
  std::map<std::string, std::string> fields;  // "Pages", "Page    1 size"...
  // Splits at the first colon only, so a value with colons of its own stays whole.
  for (std::string line; std::getline(lines, line);)
    if (const auto colon = line.find(':'); colon != std::string::npos)
      fields[line.substr(0, colon)] = line.substr(line.find_first_not_of(' ', colon + 1));
  EXPECT_EQ(fields["Pages"], "3");
  // Points are pixels × 72 / dpi: 300 at 96 dpi gives 225, and 600 at 200 dpi gives 216.
  EXPECT_EQ(fields["Page    1 size"], "225 x 150 pts");
  EXPECT_EQ(fields["Page    2 size"], "216 x 108 pts");
  EXPECT_EQ(fields["Page    3 size"], "225 x 150 pts");

  // The final "-" sends the text to standard output, where RunTool picks it up.
  const auto text = testing::RunTool({"pdftotext", "-f", "2", "-l", "2", path, "-"});
  ASSERT_EQ(text.exitCode, 0) << text.output;
  EXPECT_NE(text.output.find("Second page"), std::string::npos) << text.output;

  EXPECT_THROW(WritePagesToPdf({}, path), std::runtime_error);
}

}  // namespace
}  // namespace qy::page
