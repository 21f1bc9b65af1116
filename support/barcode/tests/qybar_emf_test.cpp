// The enhanced metafile export: read back by our EMF reader and by Debian's
// emf2svg-conv, its bars are the module pattern the drawing built, and that
// pattern is zint's for the same data.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "output/page/emf_reader.h"
#include "support/barcode/tests/outside_tools.h"
#include "support/barcode/tests/qybar_test_support.h"

namespace qybar::testing {
namespace {

struct EmfCase {
  int symbology;
  std::string text;
  bool check;
  std::vector<std::string> zint;  // zint arguments besides --dump and the data
  bool exact;                     // else compared run by run, narrow or wide
};

// The picture of a drawing (null: none came back), its pattern and the
// rectangle as the drawing left it.
struct Drawn {
  std::optional<std::vector<std::uint8_t>> emf;
  std::string pattern;
  QyBarRect rect;
};

class EnhancedMetafile : public QybarTest, public ::testing::WithParamInterface<EmfCase> {
 protected:
  Drawn Draw(BarcodeParams& p, QyBarRect rect, const QyBarReference* reference) {
    EXPECT_NE(barCodemx_, nullptr) << "no BarCodemx export";
    Drawn drawn;
    if (!barCodemx_) return drawn;
    QyBarEnhMetafile* emf = nullptr;
    char pattern[QYBAR_PATTERN_BYTES] = {};
    const QyBarLogFont font = Font();
    EXPECT_EQ(barCodemx_(reference, module_, &rect, &font, &p, &emf, pattern), &emf);
    if (emf) drawn.emf.emplace(emf->Bits, emf->Bits + emf->Size);
    std::free(emf);
    drawn.pattern = pattern;
    drawn.rect = rect;
    return drawn;
  }
};

// The bars of a page read back, left to right, as a module string from the
// first bar to the last: each edge lands on the nearest module boundary.
std::string ModulesOf(const qy::page::PageDisplayList& page, std::size_t modules) {
  std::vector<qy::page::TRect> bars;
  for (const auto& record : page.Records)
    if (const auto* shape = std::get_if<qy::page::ShapeRecord>(&record))
      if (shape->Brush.Color == 0x000000) bars.push_back(shape->Rect);
  if (bars.empty() || modules == 0) return {};
  std::sort(bars.begin(), bars.end(), [](const auto& a, const auto& b) { return a.Left < b.Left; });
  const double left = bars.front().Left;
  const double module = (bars.back().Right - left) / double(modules);
  std::string out(modules, '0');
  for (const auto& bar : bars) {
    const auto from = std::lround((bar.Left - left) / module);
    const auto to = std::lround((bar.Right - left) / module);
    for (auto i = from; i < to && i < long(modules); ++i) out[i] = '1';
  }
  return out;
}

TEST_P(EnhancedMetafile, BarsAreThePatternAndZintAgrees) {
  const EmfCase& c = GetParam();
  BarcodeParams p = Params(c.symbology, c.text, c.check);
  const QyBarReference printer{600, 600};
  const Drawn drawn = Draw(p, {0, 0, 6000, 2000}, &printer);
  ASSERT_EQ(p.ErrorCode, 0) << c.text;
  ASSERT_TRUE(drawn.emf) << c.text;

  // The same code drawn as a Windows metafile builds the same pattern.
  BarcodeParams again = Params(c.symbology, c.text, c.check);
  char wmfPattern[QYBAR_PATTERN_BYTES] = {};
  QyBarMetafile* wmf = nullptr;
  QyBarRect rect{0, 0, 6000, 2000};
  const QyBarLogFont font = Font();
  barCodem_(module_, &rect, &font, &again, &wmf, wmfPattern);
  ASSERT_NE(wmf, nullptr);
  std::free(wmf);
  EXPECT_EQ(drawn.pattern, wmfPattern);

  // Twice the rectangle in hundredths of a millimetre (120 x 40 mm, ITF's
  // grown for its text) at 600 pixels per inch.
  const auto page = qy::page::ReadEmf(*drawn.emf);
  ASSERT_TRUE(page) << c.text;
  EXPECT_EQ(page->Width, 2835);
  EXPECT_EQ(page->Height, std::lround(2.0 * drawn.rect.bottom * 600 / 2540)) << c.text;
  EXPECT_EQ(page->Height, c.symbology == 6 ? 1045 : 945);
  const std::string bars = StripZeros(drawn.pattern);
  EXPECT_EQ(ModulesOf(*page, bars.size()), bars) << c.text;

  const auto rows = ZintRows(c.zint, c.text);
  ASSERT_EQ(rows.size(), 1u) << c.text;
  if (c.exact) EXPECT_EQ(bars, StripZeros(rows[0])) << c.text;
  else EXPECT_EQ(NarrowWide(bars), NarrowWide(StripZeros(rows[0]))) << c.text;

  // emf2svg-conv draws one rectangle in the bar colour for each bar.
  const std::string emfPath = Path("barcode.emf"), svgPath = Path("barcode.svg");
  std::ofstream(emfPath, std::ios::binary)
      .write(reinterpret_cast<const char*>(drawn.emf->data()), std::streamsize(drawn.emf->size()));
  ASSERT_EQ(RunTool({"emf2svg-conv", "-i", emfPath, "-o", svgPath}).status, 0) << c.text;
  std::ifstream svgIn(svgPath);
  const std::string svg((std::istreambuf_iterator<char>(svgIn)), {});
  std::size_t runs = 0;
  for (std::size_t i = 0; i < bars.size(); ++i)
    runs += bars[i] == '1' && (i == 0 || bars[i - 1] == '0');
  const std::string barFill = "fill=\"#000000\"";
  std::size_t black = 0;
  for (auto at = svg.find("<rect"); at != std::string::npos; at = svg.find("<rect", at + 1))
    black += svg.compare(svg.find("fill=", at), barFill.size(), barFill) == 0;
  EXPECT_EQ(black, runs) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Symbologies, EnhancedMetafile,
    ::testing::Values(EmfCase{9, "AB12345", false, {"-b", "20"}, true},
                      EmfCase{0, "590123412345", true, {"-b", "13", "--addongap=9"}, true},
                      EmfCase{8, "CODE 39", true, {"-b", "8", "--vers=1"}, false},
                      EmfCase{6, "1234567890123", true, {"-b", "89"}, false},
                      EmfCase{36, "TEST93", true, {"-b", "25"}, true}),
    [](const auto& info) { return "Symbology" + std::to_string(info.param.symbology); });

// Without a reference the picture is in screen pixels; a refused drawing
// gives no picture and says why; nothing is written without a result.
TEST_F(QybarTest, EnhancedMetafileForTheScreenAndRefusals) {
  ASSERT_NE(barCodemx_, nullptr) << "no BarCodemx export";
  const QyBarLogFont font = Font();
  char pattern[QYBAR_PATTERN_BYTES];
  BarcodeParams p = Params(9, "AB12345");
  QyBarRect rect{0, 0, 6000, 2000};
  QyBarEnhMetafile* emf = nullptr;
  EXPECT_EQ(barCodemx_(nullptr, module_, &rect, &font, &p, &emf, pattern), &emf);
  ASSERT_NE(emf, nullptr);
  const auto page = qy::page::ReadEmf(emf->Bits, emf->Size);
  std::free(emf);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->Width, 454);  // 120 mm at 96 pixels per inch
  EXPECT_EQ(page->Height, 151);
  const std::string bars = StripZeros(pattern);
  EXPECT_EQ(ModulesOf(*page, bars.size()), bars);  // under 4 pixels a module

  p = Params(8, "");
  emf = reinterpret_cast<QyBarEnhMetafile*>(&p);  // stale: the export resets it
  EXPECT_EQ(barCodemx_(nullptr, module_, &rect, &font, &p, &emf, pattern), &emf);
  EXPECT_EQ(emf, nullptr);
  EXPECT_EQ(p.ErrorCode, QYBAR_EMPTY_TEXT);
  p = Params(8, "ABC");
  EXPECT_EQ(barCodemx_(nullptr, module_, &rect, &font, &p, nullptr, pattern), nullptr);
  EXPECT_EQ(barCodemx_(nullptr, module_, nullptr, &font, &p, &emf, pattern), &emf);
  EXPECT_EQ(emf, nullptr);
  EXPECT_EQ(p.ErrorCode, QYBAR_NO_DEVICE);
}

}  // namespace
}  // namespace qybar::testing
