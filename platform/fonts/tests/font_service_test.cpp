#include "platform/fonts/font_service.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>
#include <vector>

#include "platform/fonts/tests/pinned_faces.h"

namespace qy::fonts {
namespace {

FontService& Fonts() { return FontService::Instance(); }

TEST(FontService, WindowsFacesMapToTheSuitesOwnFaces) {
  // The same files on every machine, whatever else is installed (see
  // font_pin_test.cpp for a system that maps them elsewhere).
  for (const PinnedFace& c : kPinnedFaces) {
    SCOPED_TRACE(c.face);
    auto face = Fonts().Open(c.face, c.bold, c.italic);
    EXPECT_EQ(face->FamilyName(), c.family);
    EXPECT_NE(face->FilePath().find(c.file), std::string::npos) << face->FilePath();
    // The style asked for, where the family has it (Symbol has one face only).
    if (std::string_view(c.family) != "Standard Symbols PS") {
      const TextMetrics tm = face->GetTextMetrics(10);
      EXPECT_EQ(tm.weight >= 700, c.bold) << tm.weight;
      EXPECT_EQ(tm.italic, c.italic);
    }
  }
}

TEST(FontService, SymbolHasItsCharactersAtItsSingleByteCodes) {
  auto face = Fonts().Open("Symbol", false, false);
  // "a" is alpha, 631 thousandths of the em wide; 183 the bullet, 460.
  const double em = 96.0;
  EXPECT_NEAR(face->TextWidth(U"a", 72), 0.631 * em, 1e-9);
  EXPECT_NEAR(face->TextWidth(U"\u00B7", 72), 0.460 * em, 1e-9);
  EXPECT_TRUE(face->HasChar(U'a'));
  EXPECT_FALSE(face->HasChar(U'\u03B1'));
  // Outlines a document cannot embed as TrueType.
  EXPECT_FALSE(face->GetTextMetrics(10).trueType);
}

// The rounded advance of a width table, read from the font's advance table,
// is the one the glyph's A, B and C widths give, for every character of the
// first planes' common blocks, at the PDF writer's scale (a size of 100 and
// 72000 / 96 / 100) and at others, halves included (1000 / 2048 of an advance
// of 128 is 62.5). Each face is asked from the advance table first: a width
// asked once is kept, and later answers take it.
TEST(FontService, RoundedAdvancesAreTheWidthsRounded) {
  struct Case {
    double size, factor;
  } cases[] = {{100, 72000.0 / 96 / 100}, {768, 1}, {10, 1}, {12.5, 3.3}, {7, 2.048}};
  const std::pair<const char*, bool> faces[] = {{"Arial", false},           {"Arial", true},
                                                {"Times New Roman", false}, {"Courier New", false},
                                                {"DejaVu Sans", false},     {"Symbol", false}};
  std::vector<char32_t> chars;
  for (char32_t ch = 0; ch < 0x250; ++ch) chars.push_back(ch);
  for (char32_t ch : {U'\u2013', U'\u2019', U'\u20AC', U'\uFFFF', U'\U0001F600'})
    chars.push_back(ch);
  for (const auto& [name, bold] : faces) {
    auto face = Fonts().Open(name, bold, false);
    SCOPED_TRACE(face->FilePath());
    std::vector<long> fast;
    for (const Case& c : cases)
      for (char32_t ch : chars) fast.push_back(face->RoundedAdvance(ch, c.size, c.factor));
    std::size_t i = 0;
    for (const Case& c : cases)
      for (char32_t ch : chars) {
        const long general = std::lrint(face->CharABCWidth(ch, c.size).Advance() * c.factor);
        EXPECT_EQ(fast[i++], general) << "U+" << std::hex << static_cast<std::uint32_t>(ch)
                                      << std::dec << " at " << c.size << " x " << c.factor;
      }
  }
}

TEST(FontService, MetricsAtTheFixedScreenResolution) {
  auto face = Fonts().Open("Liberation Sans", false, false);
  // 72 points are 96 pixels; Liberation Sans has Arial's advances (in 2048ths
  // of the em): "a" 1139, blank 569.
  const double em = 96.0;
  EXPECT_NEAR(face->TextWidth(U"a", 72), 1139 * em / 2048, 1e-9);
  EXPECT_NEAR(face->TextWidth(U"a a", 72), (2 * 1139 + 569) * em / 2048, 1e-9);
  EXPECT_NEAR(face->CharABCWidth(U'a', 72).Advance(), 1139 * em / 2048, 1e-9);
  EXPECT_DOUBLE_EQ(face->TextWidth(U"", 72), 0);

  const TextMetrics tm = face->GetTextMetrics(72);
  EXPECT_TRUE(tm.trueType);
  EXPECT_NEAR(tm.ascent, 1854 * em / 2048, 1e-9);
  EXPECT_NEAR(tm.descent, 434 * em / 2048, 1e-9);
  EXPECT_NEAR(tm.height, tm.ascent + tm.descent, 1e-9);
  EXPECT_EQ(tm.pitchAndFamily & 0xF0, FF_SWISS);
  EXPECT_TRUE(tm.pitchAndFamily & TMPF_VARIABLE_PITCH);
  EXPECT_TRUE(tm.pitchAndFamily & TMPF_TRUETYPE);
  EXPECT_LE(tm.firstChar, 32);
  EXPECT_EQ(tm.lastChar, 255);

  const OutlineMetrics om = face->GetOutlineMetrics(72);
  EXPECT_EQ(om.emSquare, 2048);
  EXPECT_FALSE(om.embeddingRestricted);
  EXPECT_LT(om.underscorePosition, 0);
  EXPECT_GT(om.strikeoutPosition, 0);
  EXPECT_GT(om.underscoreSize, 0);
}

TEST(FontService, ALinesWidthIsTheSumOfItsCharactersAdvances) {
  // Single-byte codes and others, each measured twice: the second time from
  // what the first one kept.
  auto face = Fonts().Open("Liberation Serif", true, false);
  const std::u32string text = U"Aé€ÿ\u0100 x\U0001F600Aé€ÿ\u0100 x\U0001F600";
  double sum = 0;
  for (char32_t ch : text) sum += face->CharABCWidth(ch, 10).Advance();
  EXPECT_NEAR(face->TextWidth(text, 10), sum, 1e-9);
  EXPECT_NEAR(face->TextWidth(text, 10), sum, 1e-9);
}

TEST(FontService, FamilyClassAndItalicAngle) {
  EXPECT_EQ(Fonts().Open("Times New Roman", false, false)->GetTextMetrics(10).pitchAndFamily & 0xF0,
            FF_ROMAN);
  const auto mono = Fonts().Open("Courier New", false, false)->GetTextMetrics(10);
  EXPECT_EQ(mono.pitchAndFamily & 0xF0, FF_MODERN);
  EXPECT_FALSE(mono.pitchAndFamily & TMPF_VARIABLE_PITCH);
  EXPECT_LT(Fonts().Open("Arial", false, true)->GetOutlineMetrics(10).italicAngle, 0);
  EXPECT_EQ(Fonts().Open("Arial", false, false)->GetOutlineMetrics(10).italicAngle, 0);
}

TEST(FontService, FontDataIsTheWholeTrueTypeFile) {
  const std::string data = Fonts().Open("Liberation Serif", false, false)->FontData();
  ASSERT_GT(data.size(), 1000u);
  EXPECT_EQ(data.substr(0, 4), std::string("\0\1\0\0", 4));
}

TEST(FontService, ListedFamilyNameIgnoresCase) {
  EXPECT_EQ(Fonts().ListedFamilyName("liberation SANS"), "Liberation Sans");
  EXPECT_EQ(Fonts().ListedFamilyName("No Such Face Anywhere"), "");
}

TEST(FontService, MissingCharactersUseTheMissingGlyph) {
  auto face = Fonts().Open("Liberation Sans", false, false);
  EXPECT_TRUE(face->HasChar(U'é'));
  EXPECT_FALSE(face->HasChar(U'\U0001F600'));
  EXPECT_GT(face->CharABCWidth(U'\U0001F600', 10).Advance(), 0);
}

}  // namespace
}  // namespace qy::fonts
