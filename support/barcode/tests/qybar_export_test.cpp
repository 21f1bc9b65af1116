// The library's exports as the suite binds them: BarInfo's answers, pictures
// that zbarimg reads back, placeable metafiles that wmf2svg opens, and the
// error numbers of the drawing calls.
#include <fstream>

#include "platform/wmf/cairo_canvas.h"
#include "support/barcode/tests/outside_tools.h"
#include "support/barcode/tests/qybar_test_support.h"

namespace qybar::testing {
namespace {

// Expected BarInfo answers for one index. A length, width or height of 0 means that BarInfo gives
// no fixed value there; DrawClipBarcode takes a nominal height of 0 as its cue to measure the
// module pattern instead.
struct InfoCase {
  int index;
  const char* name;
  int length, check, letters, addOn, width, height;
};

// Every symbology's facts, as the engine sizes its barcode fields from them.
TEST_F(QybarTest, BarInfoAnswersEverySymbology) {
  // One row for each index from 0 to 39, the whole range that BarInfo accepts. The rows with
  // add-on digits keep the expected length of their base code: EAN+5 still expects 13, and its
  // five extra digits appear only under addOn.
  const InfoCase cases[] = {
      {0, "EAN", 13, 1, 0, 0, 3900, 2700},
      {1, "EAN-8", 8, 1, 0, 0, 2900, 2200},
      {2, "EAN+2", 13, 1, 0, 2, 4900, 2700},
      {3, "EAN+5", 13, 1, 0, 5, 5800, 2700},
      {4, "UPC-A", 12, 1, 0, 0, 3900, 2700},
      {5, "UPC-E", 7, 1, 0, 0, 2400, 2700},
      {6, "ITF", 14, 1, 0, 0, 15400, 4200},
      {7, "ITF-6", 6, 0, 0, 0, 8800, 4200},
      {8, "Code-39", 0, 1, 1, 0, 0, 0},
      {9, "Code-128", 0, 0, 1, 0, 3500, 3180},
      {10, "EAN-128", 0, 0, 1, 0, 3500, 3180},
      {11, "2 of 5", 0, 0, 0, 0, 0, 0},
      {12, "I-2/5", 0, 1, 0, 0, 0, 0},
      {13, "3 of 9", 0, 0, 1, 0, 0, 0},
      {14, "CODE-B", 0, 0, 0, 0, 0, 0},
      {15, "Code 11", 0, 1, 0, 0, 0, 0},
      {16, "Codabar", 0, 1, 0, 0, 0, 0},
      {17, "MSI", 0, 1, 0, 0, 0, 0},
      {18, "Ex Code39", 0, 1, 1, 0, 0, 0},
      {19, "UPCA+2", 12, 1, 0, 2, 4900, 2700},
      {20, "UPCA+5", 12, 1, 0, 5, 5800, 2700},
      {21, "EAN8+2", 8, 1, 0, 2, 3800, 2200},
      {22, "EAN8+5", 8, 1, 0, 5, 4700, 2200},
      {23, "UPCE+2", 7, 1, 0, 2, 3400, 2700},
      {24, "UPCE+5", 7, 1, 0, 5, 4300, 2700},
      {25, "Telepen", 0, 1, 0, 0, 0, 0},
      {26, "Telepen A", 0, 1, 1, 0, 0, 0},
      {27, "Telepen N", 0, 1, 0, 0, 0, 0},
      {28, "PostNet-A", 5, 0, 0, 0, 4114, 318},
      {29, "PostNet-C", 9, 0, 0, 0, 6654, 318},
      {30, "PostNet-Cp", 11, 0, 0, 0, 7924, 318},
      {31, "FIM A", 0, 0, 0, 0, 1272, 1588},
      {32, "FIM B", 0, 0, 0, 0, 1272, 1588},
      {33, "FIM C", 0, 0, 0, 0, 1272, 1588},
      {34, "RM4SCC", 0, 1, 1, 0, 464, 520},
      {35, "4-State", 0, 1, 1, 0, 464, 520},
      {36, "Code-93", 0, 1, 1, 0, 0, 0},
      {37, "Ex Code93", 0, 1, 1, 0, 0, 0},
      {38, "ISBN", 9, 0, 0, 0, 3900, 2700},
      {39, "Matrix 2/5", 0, 1, 0, 0, 0, 0},
  };
  for (const InfoCase& c : cases) {
    // Symbology starts at 99, which is no valid index, so the check on p.Symbology below proves
    // that BarInfo wrote the field. The one-letter text matters for the computed widths: Code 128
    // gives (11 x 1 + 24) x 100 = 3500, and RM4SCC gives one character of 464.
    BarcodeParams p = Params(99, "A");  // one character: Code 128 counts it alone
    // Success is answered with the index itself, so 0 is a valid answer for EAN and a refusal has
    // to be negative.
    ASSERT_EQ(info_(module_, c.index, &p), c.index);
    EXPECT_EQ(p.Symbology, c.index);
    EXPECT_STREQ(p.SymbologyName, c.name);
    EXPECT_EQ(p.ExpectedLength, c.length) << c.name;
    EXPECT_EQ(p.CheckDigitAllowed, c.check) << c.name;
    EXPECT_EQ(p.Alphanumeric, c.letters) << c.name;
    EXPECT_EQ(p.AddOnDigits, c.addOn) << c.name;
    EXPECT_EQ(p.NominalWidth, c.width) << c.name;
    EXPECT_EQ(p.NominalHeight, c.height) << c.name;
  }
}

// Loaded under another file name, the library hands out no module handle.
TEST_F(QybarTest, ModuleHandleOnlyUnderItsOwnName) {
  // The copy goes into the test's own folder, so the library under bin stays as it is and the two
  // differ in file name only.
  const std::string copy = Path("barcodes.so");
  std::filesystem::copy_file(std::string(LUMI_SUITE_DIR) + "/bin/" QYBAR_FILE_NAME, copy);
  qy::DynLib other;
  ASSERT_TRUE(other.Load(copy)) << other.LastError();
  // The library loads and its exports resolve; it is the handle that is withheld, and without one
  // BarInfo refuses even the valid index 0 with -2.
  EXPECT_EQ(other.Function<QyGhBarcodexFn>("GhBarcodex")(), nullptr);
  BarcodeParams p = Params(0, "1");
  EXPECT_EQ(other.Function<QyBarInfoFn>("BarInfo")(nullptr, 0, &p), -2);
}

// Widths that depend on the text, then the three ways to be refused: an index out of range, a
// foreign handle and a null handle.
TEST_F(QybarTest, BarInfoComputedWidthsAndRefusals) {
  // For Code 128 the width is (11 x n + 24) x 100, where n counts start and switch characters and
  // each digit singly, even in Code C. "12345" counts Start C, 1, 2, 3, 4, Code B and 5, so n = 7
  // and the width is 10100. RM4SCC takes 464 for each character and for its check character, 9 for
  // "SN34RD1A"; 4-State leaves the spaces of "A B C" uncounted.
  struct {
    int index;
    const char* text;
    bool check;
    int options;
    int width;
  } cases[] = {
      {9, "12345678", false, 0, 12300},               // Start C and eight digits: n = 9
      {9, "AB12345", false, 0, (11 * 9 + 24) * 100},  // Start B A B 1 Code C 2345
      {9, "12345", false, 0, (11 * 7 + 24) * 100},    // Start C 1234 Code B 5
      {10, "(01)12345678901231", false, 0, (11 * 18 + 24) * 100},
      {34, "SN34RD1A", true, 0, 9 * 464},
      {35, "A B C", false, 0, 3 * 464},
  };
  for (const auto& c : cases) {
    // The record says symbology 0 throughout; the index argument decides, not the field.
    BarcodeParams p = Params(0, c.text, c.check, c.options);
    ASSERT_EQ(info_(module_, c.index, &p), c.index);
    EXPECT_EQ(p.NominalWidth, c.width) << c.text;
  }
  // The nearest values on either side of the valid range 0 to 39.
  for (int index : {-1, 40}) {
    BarcodeParams p = Params(5, "123");
    // A refused index must leave the caller's record as it was, so the whole record is compared
    // and not just its symbology.
    const BarcodeParams before = p;
    EXPECT_EQ(info_(module_, index, &p), -2);
    EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
  }
  int other = 0;  // a module handle that is not the library's
  BarcodeParams p = Params(0, "1");
  // The address is valid memory and not null, so a mere null check in the library would not be
  // enough to give -2 here.
  EXPECT_EQ(info_(reinterpret_cast<QyBarModule*>(&other), 0, &p), -2);
  EXPECT_EQ(info_(nullptr, 0, &p), -2);
}

// One picture to draw and scan. The options go into the record unchanged, and the orientation is
// set separately because Params leaves it at 0.
struct ScanCase {
  int symbology;
  std::string text;
  bool check;
  int options;
  int orientation;
  std::string scanned;  // what zbarimg reads
};

// Adds the case parameter to QybarTest, so each case gets a freshly loaded library and a folder of
// its own.
class ZbarScan : public QybarTest, public ::testing::WithParamInterface<ScanCase> {};

// Drawn through the metafile, played onto cairo and read back by zbarimg.
TEST_P(ZbarScan, PictureScansAsItsData) {
  const ScanCase& c = GetParam();
  BarcodeParams p = Params(c.symbology, c.text, c.check, c.options);
  p.Orientation = c.orientation;
  // Orientations 1 and 2 turn the code by a quarter, so its long side runs down the page. The
  // rectangle and the picture size are swapped together, which keeps the scale at 8 units a pixel
  // both ways: 8000 / 1000 and 2000 / 250.
  const bool quarter = c.orientation == 1 || c.orientation == 2;
  const QyBarRect rect = quarter ? QyBarRect{0, 0, 2000, 8000} : QyBarRect{0, 0, 8000, 2000};
  const auto bits = Metafile(p, rect);
  ASSERT_EQ(p.ErrorCode, 0) << c.text;
  ASSERT_FALSE(bits.empty());
  const std::string png = Path("barcode.png");
  ASSERT_TRUE(qy::wmf::RenderWmfToPng(bits, quarter ? 250 : 1000, quarter ? 1000 : 250, png, 40));
  // With --raw, zbarimg prints the data without the symbology's name, one line for each symbol.
  // Comparing the whole output with one line therefore also fails if a second symbol is read or
  // none at all.
  const auto result = RunTool({"zbarimg", "--raw", "-q", png});
  EXPECT_EQ(result.out, c.scanned + "\n") << c.text;
}

// The scanned text often differs from the input. Check digits show up: 590123412345 has the
// weighted sum 17 + 3 x 22 = 83 and so ends in 7, and Code 39 gains its R. UPC-A and UPC-E come
// back as 13 digits with a leading 0, UPC-E expanded. Interleaved 2 of 5 needs an even count, so
// 123456 with check digit 5 is led by a 0. Code 93's check characters are not reported, and
// Codabar's ^AB prefix picks start A and stop B.
INSTANTIATE_TEST_SUITE_P(
    Symbologies, ZbarScan,
    ::testing::Values(ScanCase{9, "AB12345", false, 0, 0, "AB12345"},
                      ScanCase{9, "12345", false, 0, 0, "12345"},
                      ScanCase{9, "AB12345", false, 32, 0, "AB12345"},
                      ScanCase{9, "Lumidesk 2026 rapport", false, 32, 0, "Lumidesk 2026 rapport"},
                      ScanCase{9, "x123456y", false, 0, 1, "x123456y"},
                      ScanCase{9, "12345", false, 32, 2, "12345"},
                      ScanCase{9, "ABC-123", false, 0, -1, "ABC-123"},
                      ScanCase{10, "(01)12345678901231", false, 0, 0, "0112345678901231"},
                      ScanCase{0, "590123412345", true, 0, 0, "5901234123457"},
                      ScanCase{0, "590123412345", true, 0, 7, "5901234123457"},
                      ScanCase{1, "5512345", true, 0, 0, "55123457"},
                      ScanCase{4, "01234567890", true, 1, 0, "0012345678905"},
                      ScanCase{5, "123456", true, 1, 0, "0012345000065"},
                      ScanCase{38, "2-7654-0000-1", false, 0, 0, "9782765400004"},
                      ScanCase{6, "1234567890123", true, 0, 0, "12345678901231"},
                      ScanCase{12, "123456", true, 0, 0, "01234565"},
                      ScanCase{8, "CODE 39", true, 0, 0, "CODE 39R"},
                      ScanCase{8, "LUMI-2026", false, 0, 2, "LUMI-2026"},
                      ScanCase{36, "TEST93", true, 0, 0, "TEST93"},
                      ScanCase{37, "Code 93", true, 0, 0, "Code 93"},
                      ScanCase{16, "^AB1234", false, 0, 0, "A1234B"}));

TEST_F(QybarTest, PlaceableMetafileOpensInWmf2svg) {
  // The text follows the symbology: PostNet-A takes exactly five digits, and symbologies 9 and 8
  // get letters and a space in place of the twelve digits.
  for (int symbology : {9, 0, 28, 34, 8}) {
    BarcodeParams p = Params(symbology, symbology == 28 ? "12345" : "590123412345", true);
    if (symbology == 9 || symbology == 8) std::strcpy(p.Text, "LUMI 2026");
    // BarInfo fills the same record that is then drawn, so this also shows that a record it has
    // answered in can go straight on to a drawing call.
    ASSERT_EQ(info_(module_, symbology, &p), symbology);
    QyBarRect rect{0, 0, 6000, 2500};
    const QyBarLogFont font = Font();
    const std::string wmf = Path("barcode" + std::to_string(symbology) + ".wmf");
    ASSERT_EQ(barCodef_(module_, &rect, &font, &p, wmf.c_str()), 0);
    std::ifstream in(wmf, std::ios::binary);
    // A placeable header is 22 bytes long and opens with the key 0x9AC6CDD7, stored low byte
    // first: D7 comes at offset 0 and 9A at offset 3.
    std::vector<unsigned char> head(22);
    in.read(reinterpret_cast<char*>(head.data()), 22);
    EXPECT_EQ(head[0], 0xD7);
    EXPECT_EQ(head[3], 0x9A);
    const std::string svg = Path("barcode" + std::to_string(symbology) + ".svg");
    ASSERT_EQ(RunTool({"wmf2svg", "-o", svg, wmf}).status, 0) << symbology;
    std::ifstream svgIn(svg);
    const std::string text((std::istreambuf_iterator<char>(svgIn)), {});
    EXPECT_NE(text.find("<svg"), std::string::npos);
    // A zero exit status alone does not show that any bars came through, so the SVG must also
    // mention a rect.
    EXPECT_NE(text.find("rect"), std::string::npos);
  }
}

TEST_F(QybarTest, RefusedDrawingsLeaveNoPictureAndSayWhy) {
  // Each row breaks one rule and leaves the rest in order, so the error number can have one cause
  // only. Symbology 40 is the first index past the end, and Code 39 has no lower-case letters.
  struct {
    int symbology;
    const char* text;
    QyBarRect rect;
    int error;
  } cases[] = {
      {8, "", {0, 0, 6000, 2000}, QYBAR_EMPTY_TEXT},
      {40, "123", {0, 0, 6000, 2000}, QYBAR_UNKNOWN_SYMBOLOGY},
      {8, "ABC", {0, 0, 6000, 1}, QYBAR_TOO_SMALL},
      {8, "abc", {0, 0, 6000, 2000}, QYBAR_FORBIDDEN_CHARACTER},
      {0, "12345", {0, 0, 6000, 2000}, QYBAR_WRONG_LENGTH},
      {28, "1234", {0, 0, 6000, 2000}, QYBAR_WRONG_LENGTH},
      {28, "12345", {0, 0, 40, 2000}, QYBAR_TOO_SMALL},  // 100 units wide: pitch 3
  };
  for (const auto& c : cases) {
    BarcodeParams p = Params(c.symbology, c.text);
    // Metafile also expects BarCodem to return the address of the result pointer, so a refusal
    // shows in the missing picture and in ErrorCode, not in the return value.
    EXPECT_TRUE(Metafile(p, c.rect).empty()) << c.text;
    EXPECT_EQ(p.ErrorCode, c.error) << c.symbology << " " << c.text;
  }
  // FIM B ignores its text; ISBN is index 38 again after the call.
  BarcodeParams fim = Params(32, "");
  // Empty text, which Code 39 refused above, must still give a picture here.
  EXPECT_FALSE(Metafile(fim, {0, 0, 2000, 2000}).empty());
  BarcodeParams isbn = Params(38, "12");
  EXPECT_TRUE(Metafile(isbn, {0, 0, 6000, 2000}).empty());
  EXPECT_EQ(isbn.ErrorCode, QYBAR_WRONG_LENGTH);
  EXPECT_EQ(isbn.Symbology, 38);
  // A device call without a device.
  BarcodeParams p = Params(8, "ABC");
  QyBarRect rect{0, 0, 6000, 2000};
  const QyBarLogFont font = Font();
  // BarCodeh returns 0 here just as it does after a good drawing, so a caller has to look at
  // ErrorCode. The null pattern buffer is part of the case.
  EXPECT_EQ(barCodeh_(nullptr, module_, &rect, &font, &p, nullptr), 0);
  EXPECT_EQ(p.ErrorCode, QYBAR_NO_DEVICE);
}

// The caller's device receives the window, the background, the bars and the
// text; the bitmap export gives a monochrome picture of the screen's size.
TEST_F(QybarTest, DeviceAndBitmapExports) {
  // Tally of what the library asks of the device. The callbacks are plain function pointers and
  // cannot capture, so they reach this through the Context pointer, which comes back as their
  // first argument.
  struct Calls {
    int windows = 0, rects = 0, texts = 0;
    std::string text;
  } calls;
  QyBarDevice device{};
  device.Context = &calls;
  device.SetWindow = [](void* c, int32_t, int32_t, int32_t, int32_t) {
    ++static_cast<Calls*>(c)->windows;
  };
  device.FillRect = [](void* c, int32_t, int32_t, int32_t, int32_t, uint32_t) {
    ++static_cast<Calls*>(c)->rects;
  };
  device.TextOut = [](void* c, int32_t, int32_t, const char* text, int32_t length,
                      const QyBarLogFont*, uint32_t, int32_t, const QyBarRect*) {
    ++static_cast<Calls*>(c)->texts;
    // The length comes as an argument of its own, so the copy does not rely on a terminating zero.
    static_cast<Calls*>(c)->text.assign(text, length);
  };
  BarcodeParams p = Params(8, "A");
  QyBarRect rect{0, 0, 6000, 2000};
  const QyBarLogFont font = Font();
  char pattern[QYBAR_PATTERN_BYTES];
  EXPECT_EQ(barCodeh_(&device, module_, &rect, &font, &p, pattern), 0);
  EXPECT_EQ(p.ErrorCode, 0);
  EXPECT_EQ(calls.windows, 1);
  EXPECT_EQ(calls.rects, 1 + 5 * 3);  // background, five bars in each character
  EXPECT_EQ(calls.texts, 1);
  EXPECT_EQ(calls.text, "A");
  // Start character, A and stop character. Wide elements are three modules and narrow ones one, so
  // a character takes 15 modules; the first two are followed by a one-module gap, giving 16 + 16 +
  // 15 = 47.
  EXPECT_STREQ(pattern,
               "1000101110111010"
               "1110101000101110"
               "100010111011101");

  QyBarBitmap* bitmap = nullptr;
  p = Params(9, "AB12345");
  QyBarRect tenths{0, 0, 1000, 300};  // tenths of a millimetre
  EXPECT_EQ(barCodeb_(module_, &tenths, &font, &p, &bitmap, pattern), &bitmap);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->Width, 384);  // 1000 x 96 / 254 = 377, up to a multiple of 8
  EXPECT_EQ(bitmap->Height, 112);
  // One bit a pixel: 384 / 8 = 48 bytes a row. The height is 112 where 300 x 96 / 254 gives 113,
  // so unlike the width it is not rounded up.
  EXPECT_EQ(bitmap->Stride, 48);
  int black = 0;
  // Counts bytes with at least one bit set, not pixels. The bound of 100 among 48 x 112 = 5376
  // bytes is loose on purpose of surviving small shifts in the layout.
  for (int i = 0; i < bitmap->Stride * bitmap->Height; ++i) black += bitmap->Bits[i] != 0;
  EXPECT_GT(black, 100);
  // The caller owns the bitmap and releases it with free. The pointer keeps its old value, so the
  // refusal below also shows that the export resets it to null.
  std::free(bitmap);
  p = Params(9, "");
  // Unlike BarCodem, which returns the address of its result pointer even when it refuses,
  // BarCodeb returns null.
  EXPECT_EQ(barCodeb_(module_, &tenths, &font, &p, &bitmap, pattern), nullptr);
  EXPECT_EQ(bitmap, nullptr);
}

}  // namespace
}  // namespace qybar::testing
