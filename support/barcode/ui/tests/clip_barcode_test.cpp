// BarCodew's picture without a window: its size, its three formats, and the
// PNG read back by zbarimg.
#include "support/barcode/ui/clip_barcode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/wmf/wmf_writer.h"
#include "support/barcode/src/draw_barcode.h"
#include "support/barcode/src/pattern_tables.h"
#include "support/barcode/tests/outside_tools.h"

namespace qybar {
namespace {

// Asks BarInfo for index 0, 1, 2 and so on until the name matches. The loop has no bound of its
// own: it ends with -1 only because BarInfo answers below 0 for an index it does not have.
int IndexOf(const char* name) {
  for (int i = 0;; ++i) {
    BarcodeParams p{};
    if (BarInfo(OwnModule(), i, p) < 0) return -1;
    if (std::strcmp(p.SymbologyName, name) == 0) return i;
  }
}

TClipRequest Request(const char* symbology, const char* text, int flags) {
  return {IndexOf(symbology), text, flags, 1000, 10, "DejaVu Sans", 10, 0};
}

TEST(ClipBarcodeTest, ThePictureTakesItsSymbologysSize) {
  ASSERT_EQ(IndexOf("Code-39"), 8);
  // Without a nominal height: the module width times the pattern's length.
  const TClipPicture code39 = DrawClipBarcode(Request("Code-39", "LUMI42", 1));
  ASSERT_EQ(code39.Error, 0);
  BarcodeParams p = ClipParams(Request("Code-39", "LUMI42", 1));
  // The expected width needs the pattern's length, so the same request is drawn once into a
  // scratch metafile, of which only the pattern is used.
  QyBarRect probe{0, 0, 3500, 1380};
  char pattern[QYBAR_PATTERN_BYTES] = {};
  qy::wmf::WmfWriter scratch;
  DrawBarcode(&scratch, OwnModule(), probe, ClipFont(Request("Code-39", "LUMI42", 1)), p, pattern);
  ASSERT_GT(std::strlen(pattern), 100u);
  // Each pattern character is one module of 10 hundredths of a millimetre: 120 characters would
  // give 1200, or 12 mm.
  EXPECT_EQ(code39.Rect.right, 10 * static_cast<int>(std::strlen(pattern)));
  // The height asked for, 1000, plus 38 for each unit of the font size 10 makes 1380.
  EXPECT_EQ(code39.Rect.bottom, 1000 + 38 * 10);  // the text's room
  // With one: the nominal size, turned for a quarter turn.
  const TClipPicture ean = DrawClipBarcode(Request("UPC-A", "036000291452", 0));
  ASSERT_EQ(ean.Error, 0);
  EXPECT_EQ(ean.Rect.right, 3900);
  EXPECT_EQ(ean.Rect.bottom, 2700);
  const TClipPicture turned = DrawClipBarcode(Request("UPC-A", "036000291452", 64));
  EXPECT_EQ(turned.Rect.right, 2700);
  EXPECT_EQ(turned.Rect.bottom, 3900);
  // An unknown index draws nothing.
  TClipRequest unknown = Request("Code-39", "X", 0);
  // Indexes count from 0, so with 40 symbologies 39 is the last and 40 the first unknown one.
  unknown.Index = 40;
  EXPECT_EQ(DrawClipBarcode(unknown).Error, QYBAR_UNKNOWN_SYMBOLOGY);
}

TEST(ClipBarcodeTest, TheFlagsGiveTheRecordAndTheFont) {
  const TClipRequest r{8, "A", 1 | 2 | 4 | 8 | 16 | 32 | 128 | 256 | 512, 0, 0, "Serif", 12, 5};
  const BarcodeParams p = ClipParams(r);
  EXPECT_EQ(p.ShowText, 1);
  EXPECT_EQ(p.AddCheckDigit, 1);
  // 128 alone gives orientation 2, while 64 and 128 together give -1, as the last check shows.
  EXPECT_EQ(p.Orientation, 2);
  EXPECT_EQ(p.Options, QYBAR_EXTRA1 | QYBAR_EXTRA2 | QYBAR_MARGIN_MARKS | QYBAR_BEARERS);
  EXPECT_EQ(p.BarReduction, 5);
  EXPECT_EQ(p.BackColor, 0xFFFFFFu);
  const QyBarLogFont f = ClipFont(r);
  // The font height is twice the size asked for: 12 gives 24.
  EXPECT_EQ(f.Height, 24);
  EXPECT_EQ(f.Weight, 600);
  EXPECT_EQ(f.Italic, 1);
  EXPECT_STREQ(f.FaceName, "Serif");
  EXPECT_EQ(ClipParams({8, "A", 64 | 128, 0, 0, "", 0, 0}).Orientation, -1);
}

TEST(ClipBarcodeTest, TheFormatsAreWhatTheirReadersExpect) {
  const TClipPicture picture = DrawClipBarcode(Request("Code-39", "LUMI42", 1));
  ASSERT_EQ(picture.Error, 0);
  const std::string wmf = PlaceableWmf(picture);
  ASSERT_GT(wmf.size(), 22u);
  // The length 4 is given so that exactly the key's bytes are compared, stored low byte first.
  EXPECT_EQ(wmf.substr(0, 4), std::string("\xD7\xCD\xC6\x9A", 4));  // placeable key
  const std::string svg = SvgOf(picture);
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  // At 600 pixels an inch a module of 0.1 mm is about 2.4 pixels wide, enough for zbarimg to tell
  // the bars apart.
  const std::string png = PngOf(picture, 600);
  const auto file = std::filesystem::temp_directory_path() / "lumi_clip_barcode.png";
  // The unnamed stream closes at the end of this statement, so the file is complete before zbarimg
  // opens it.
  std::ofstream(file, std::ios::binary) << png;
  const auto read = testing::RunTool({"zbarimg", "--quiet", "--raw", file.string()});
  EXPECT_EQ(read.status, 0);
  EXPECT_EQ(read.out, "LUMI42\n");
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace qybar
