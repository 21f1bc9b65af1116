// The format-test window's rules: placement beside the control, the samples
// and the sample formatted by the format typed (colour parts included).
#include "viewer/format_test.h"

#include <gtest/gtest.h>

#include "lib/dates.h"
#include "lib/periods.h"

namespace qy::formattest {
namespace {

TEST(FormatTest, PlacedUnderTheControlOrAboveAtTheBottom) {
  struct Case {
    int x, y;
    TPlace place;
  };
  // A 217 x 99 window, a 24-pixel control, a 1024 x 768 screen.
  const Case cases[] = {
      {100, 200, {100, 202}},
      {900, 200, {1024 - 217 - 2, 202}},     // kept inside the width
      {100, 760, {100, 762 - 99 - 24 - 6}},  // at the bottom: above
      {100, 666, {100, 668}},                // just fits
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlaceWindow(c.x, c.y, 24, 217, 99, 1024, 768), c.place) << c.x << "," << c.y;
}

TEST(FormatTest, SamplesAndResults) {
  const TFormatSettings fs = TFormatSettings::French();
  EXPECT_EQ(SampleValue(dtString, "", 0), "corvalen lumidesk");
  EXPECT_EQ(SampleValue(dtInteger, "0", 0), "123456789");
  EXPECT_EQ(SampleValue(dtFloat, "", 0), "12345.6789");
  const TDateTime today = Now();
  const std::string monthly = "[Month]";
  if (FindPeriodicity(monthly) != prNone) {
    EXPECT_EQ(SampleValue(dtInteger, monthly, today),
              std::to_string(DateToPeriod(today, FindPeriodicity(monthly))));
  }
  EXPECT_EQ(Evaluate(dtString, "A", "corvalen lumidesk", false, fs), "CORVALEN LUMIDESK");
  EXPECT_EQ(Evaluate(dtFloat, "0.00", "12345.6789", false, fs), "12345,68");
  EXPECT_EQ(Evaluate(dtFloat, "0.00", "not a number", false, fs), std::nullopt);
  EXPECT_TRUE(Evaluate(dtBoolean, "", "", true, fs).has_value());

  // A colour part colours the values it selects, and only those.
  const std::string colored = "{(0;0)Red;Plain;Plain}0";
  std::optional<TColor> color;
  EXPECT_EQ(Evaluate(dtFloat, colored, "5", false, fs, &color), "5");
  EXPECT_EQ(color, std::optional<TColor>(RGB(255, 0, 0)));
  EXPECT_EQ(Evaluate(dtFloat, colored, "-5", false, fs, &color), "-5");
  EXPECT_FALSE(color.has_value());
}

}  // namespace
}  // namespace qy::formattest
