// The property pages' rules without a window: barcode formats read and
// written, the calculations offered and when a choice is complete, chart
// settings in the parameter list, the print sequence mode, the sample's fit,
// border templates, names, font sizes and slave levels.
#include "designer/property_rules.h"

#include <gtest/gtest.h>

namespace qy::design {
namespace {

// Items 0 to 6 are judged by the type ItemDataType gives them. With the flag true an item is
// enabled only if its type orders before dtMemo, so the test also depends on the declaration order
// of TDataType. With the flag false all seven are enabled.
TEST(PropertyRules, ChartBlocksOfferNoMemoImageOrFrame) {
  for (int item = 0; item < 7; ++item) {
    EXPECT_EQ(DataTypeItemEnabled(item, true), ItemDataType(item) < dtMemo) << item;
    EXPECT_TRUE(DataTypeItemEnabled(item, false));
  }
}

TEST(PropertyRules, BarcodeFormatReadsOrFallsBackToTheDefault) {
  struct Case {
    const char* text;
    TBarcodeFormat expected;
  };
  const TBarcodeFormat def;
  // The fields stand in text order, symbology 6, orientation 2, then the six flags, so this value
  // is the counterpart of "6;2;0;1;1;0;1;1".
  TBarcodeFormat itf{6, 2, {false, true, true, false, true, true}};
  // One bad part rejects the whole text: the result is the complete default, not a format filled
  // up to the fault. A flag may also be a word, so "TRUE" reads like 1.
  const Case cases[] = {
      {"", def},
      {"8;0;1;0;0;0;0;0", def},
      {"6;2;0;1;1;0;1;1", itf},
      {"6;2;0;1;1;0;1;TRUE", itf},
      {"6;2;0;1;1;0;1", def},      // seven parts
      {"6;2;0;1;1;0;1;1;0", def},  // nine parts
      {"x;0;1;0;0;0;0;0", def},    // symbology not a number
      {"256;0;1;0;0;0;0;0", def},  // above 255
      {"8;3;1;0;0;0;0;0", def},    // no such orientation
      {"8;0;yes;0;0;0;0;0", def},  // flag not a boolean
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeBarcodeFormat(c.text), c.expected) << c.text;
  EXPECT_EQ(EncodeBarcodeFormat(def), kDefaultBarcodeFormat);
  EXPECT_EQ(EncodeBarcodeFormat(itf), "6;2;0;1;1;0;1;1");
}

TEST(PropertyRules, BarcodeMarginsAndBearersFollowTheSymbology) {
  // Symbology 7 has both margins and bearers, so the two rules are independent of each other.
  for (int s : {0, 5, 7, 10, 19, 24}) EXPECT_TRUE(BarcodeMarginsAllowed(s)) << s;
  for (int s : {8, 9, 11, 18, 25}) EXPECT_FALSE(BarcodeMarginsAllowed(s)) << s;
  for (int s = 0; s < 30; ++s) EXPECT_EQ(BarcodeBearersAllowed(s), s == 6 || s == 7) << s;
}

TEST(PropertyRules, CalcCatalogueByCategoryAndType) {
  // Lists the catalogue sizes of one category in a fixed type order. In {2, 10, 12, 7, 0, 0, 0}
  // string has 2 modes, integer 10, float 12 and date 7; the zeros are boolean, memo and image.
  const auto sizes = [](TCalcCategory c) {
    std::vector<std::size_t> n;
    for (TDataType t : {dtString, dtInteger, dtFloat, dtDateTime, dtBoolean, dtMemo, dtImage})
      n.push_back(CalcCatalogue(c, t).size());
    return n;
  };
  EXPECT_EQ(sizes(ccInfo), (std::vector<std::size_t>{1, 2, 2, 3, 0, 0, 0}));
  EXPECT_EQ(sizes(ccVertical), (std::vector<std::size_t>{2, 10, 12, 7, 0, 0, 0}));
  EXPECT_EQ(sizes(ccFormula), (std::vector<std::size_t>{1, 1, 1, 1, 0, 0, 0}));
  EXPECT_EQ(CalcCatalogue(ccVertical, dtString),
            (std::vector<TCalcMode>{cmConcat, cmPrecalcConcat}));
  EXPECT_EQ(CalcModeText(cmSum), 1706);
  EXPECT_EQ(CalcModeText(cmPrecalcConcat), 1719);
  // Every mode offered goes back to the category that offered it.
  for (TCalcCategory c : {ccInfo, ccVertical, ccFormula})
    for (TDataType t : {dtString, dtInteger, dtFloat, dtDateTime})
      for (TCalcMode m : CalcCatalogue(c, t)) EXPECT_EQ(CalcCategoryOf(m), c) << int(m);
  // This agrees with the sizes above: boolean has an empty list in all three categories, while a
  // date has entries in each.
  EXPECT_FALSE(CalcCategoriesEnabled(dtBoolean));
  EXPECT_TRUE(CalcCategoriesEnabled(dtDateTime));
}

TEST(PropertyRules, CalcChoiceIsCompleteOnlyWithItsOptions) {
  struct Case {
    const char* what;
    TCalcChoice choice;
    std::optional<TCalcSetting> expected;
  };
  // The last two texts of a choice serve different modes. A total takes the first ("1" of "1",
  // "0"), a count takes the second ("3" of "1", "3"), and auto increment takes neither. A formula
  // needs no mode, only the flag before the base field, and the setting then gets cmFormula.
  const Case cases[] = {
      {"nothing chosen", {true, ccVertical, std::nullopt, false, "", "1", "1"}, std::nullopt},
      {"total without base", {true, ccVertical, cmSum, false, "", "1", "0"}, std::nullopt},
      {"total with base",
       {true, ccVertical, cmSum, false, "Amount", "1", "0"},
       TCalcSetting{cmSum, "Amount", "1"}},
      {"page total",
       {true, ccVertical, cmSumOfPage, false, "Amount", "2", "0"},
       TCalcSetting{cmSumOfPage, "Amount", "2"}},
      {"count", {true, ccVertical, cmCount, false, "", "1", "3"}, TCalcSetting{cmCount, "", "3"}},
      {"auto increment",
       {true, ccVertical, cmAutoInc, false, "", "1", "3"},
       TCalcSetting{cmAutoInc, "", ""}},
      {"page number",
       {true, ccInfo, cmPageNumber, false, "", "", ""},
       TCalcSetting{cmPageNumber, "", ""}},
      {"empty formula", {true, ccFormula, std::nullopt, false, "", "", ""}, std::nullopt},
      {"formula",
       {true, ccFormula, std::nullopt, true, "", "", ""},
       TCalcSetting{cmFormula, "", ""}},
      {"not a calculated field", {false, ccInfo, cmDate, false, "", "", ""}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(CalcApplication(c.choice), c.expected) << c.what;
  EXPECT_EQ(CalcOptionsOf(cmSumOfPage), coBaseOnly);
  EXPECT_EQ(CalcOptionsOf(cmPrecalcCount), coLevel);
  EXPECT_EQ(CalcOptionsOf(cmTitle), coEmpty);
}

TEST(PropertyRules, ChartSettingsRoundTripThroughTheParameters) {
  // "Foreign" stands for an entry the chart code does not own, which must survive every write.
  // Depth=50 is the default written out.
  std::vector<std::string> params{"Foreign=kept", "Depth=50", "Legend=Nowhere"};
  const TChartSettings read = ReadChartSettings(params);
  EXPECT_EQ(read, TChartSettings{});  // defaults, an unknown legend is none
  TChartSettings s;
  s.ThreeD = true;
  s.Depth = 30;
  s.Grid = true;
  s.WallColor = "Sky";
  s.LegendPosition = 3;
  s.LegendText = 2;
  // The list still holds the old Depth and Legend entries here, so the round trip also proves that
  // they no longer win over the new values.
  WriteChartSettings(s, params);
  EXPECT_EQ(params.front(), "Foreign=kept");
  EXPECT_EQ(ReadChartSettings(params), s);
  // Depth 50 and legend position none are removed; walls off drop the colour.
  s.Depth = 50;
  // With the walls off, s still holds "Sky" while the list has no BackWallColor entry, so the
  // checks below look at the raw entries instead of reading s back.
  s.Walls = false;
  s.LegendPosition = 4;
  WriteChartSettings(s, params);
  for (const char* gone : {"Depth=", "Legend=", "BackWallColor="})
    for (const std::string& p : params) EXPECT_NE(p.rfind(gone, 0), 0u) << p;
  EXPECT_FALSE(ChartAxisEnabled(grPie));
  EXPECT_FALSE(ChartTrendEnabled(grHorizBar));
  EXPECT_TRUE(ChartTrendEnabled(grVertBar));
}

TEST(PropertyRules, PrintSequenceMode) {
  // The first argument is the expression, the second its constant value if it has one. Empty gives
  // 0, one plain name 1, a constant with ";" or "*" 2, and an expression without a constant value
  // 3.
  EXPECT_EQ(PrintSequenceMode("", std::nullopt), 0);
  EXPECT_EQ(PrintSequenceMode("'Summary'", std::string("Summary")), 1);
  EXPECT_EQ(PrintSequenceMode("'A;B'", std::string("A;B")), 2);
  EXPECT_EQ(PrintSequenceMode("'A*'", std::string("A*")), 2);
  EXPECT_EQ(PrintSequenceMode("(If(X,'A','B'))", std::nullopt), 3);
}

// In the box 121 wide, a sample of 100 leaves 21, and half of that, 10.5, becomes 10.
TEST(PropertyRules, SampleFitsTheBoxCentred) {
  // A memo sample 20 "A" wide and 4 lines high in a 400 x 100 box.
  const TSampleFit memo = FitSample(400, 100, 160, 64);
  // The height decides: 64 grows to 80, a factor of 1.25, which leaves 10 above and below. The
  // width follows as 160 * 1.25 = 200, and (400 - 200) / 2 puts it at 100.
  EXPECT_EQ(memo, (TSampleFit{100, 10, 200, 80}));
  EXPECT_GE(memo.Left, 10);
  // Halves go to the even integer.
  EXPECT_EQ(FitSample(121, 120, 100, 100), (TSampleFit{10, 10, 100, 100}));
  EXPECT_EQ(PlainSampleWidth(41, 2), 66);  // 61.5 + 4 = 65.5 -> 66
  // Rounding half up would give 67 here, so this case and the one before it together pin down half
  // to even.
  EXPECT_EQ(PlainSampleWidth(43, 1), 66);  // 64.5 + 2 = 66.5 -> 66
}

TEST(PropertyRules, BorderTemplatesNamesFontSizesLevels) {
  EXPECT_EQ(BorderTemplate(1, 1).Widths, (std::array<int, 4>{2, 2, 10, 10}));
  // The expected radius is 0.5 times the factor given as second argument.
  EXPECT_DOUBLE_EQ(double(BorderTemplate(2, 1 / 2.54L).Radius), 0.5 / 2.54);
  EXPECT_EQ(BorderTemplate(6, 1).Widths, (std::array<int, 4>{0, 4, 0, 2}));
  EXPECT_EQ(BorderTemplate(3, 1).Radius, 100);
  for (const char* bad : {"A.B", "A;B", "A:B", "A@B", "A\\B", "A/B", "A+B"})
    EXPECT_FALSE(NameAllowed(bad)) << bad;
  EXPECT_TRUE(NameAllowed("Total_2"));
  // Small numbers are raised to the minimum, but a negative, an oversized or a non-numeric text is
  // refused with nullopt instead of being clamped.
  EXPECT_EQ(TypedFontSize("12"), 12);
  EXPECT_EQ(TypedFontSize("1"), kMinFontSize);
  EXPECT_EQ(TypedFontSize("0"), kMinFontSize);
  for (const char* bad : {"", "a", "1x", "-5", "99999"})
    EXPECT_EQ(TypedFontSize(bad), std::nullopt) << bad;
  // 5 - 2 would be 3, so the step stops at 4; a further step down stays there.
  EXPECT_EQ(SteppedFontSize(5, -2), 4);
  EXPECT_EQ(SteppedFontSize(4, -2), 4);
  EXPECT_EQ(SteppedFontSize(10, 2), 12);
  // The first level must not pass the second. Raising the top to 5 pulls the bottom up from 3, and
  // lowering the bottom to 2 pulls the top down from 4.
  EXPECT_EQ(RaiseTopLevel({0, 3}, 5), (TSlaveLevels{5, 5}));
  EXPECT_EQ(LowerBottomLevel({4, 6}, 2), (TSlaveLevels{2, 2}));
  EXPECT_EQ(AnchorAlignmentTexts(asRight)[0], 15523);
  EXPECT_EQ(AnchorAlignmentTexts(asTop)[2], 15525);
  // dtInteger is left out because it shares item 1 with dtFloat, and that item reads back as
  // dtFloat.
  for (TDataType t : {dtString, dtFloat, dtDateTime, dtBoolean, dtMemo, dtImage, dtUnknown})
    EXPECT_EQ(ItemDataType(DataTypeItem(t)), t) << int(t);
  // Integer and number both show the numeric item.
  EXPECT_EQ(DataTypeItem(dtInteger), 1);
  EXPECT_EQ(DataTypeItem(dtFloat), 1);
}

}  // namespace
}  // namespace qy::design
