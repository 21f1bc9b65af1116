// The main window's rules: recent reports, default preferences, the rights
// of a command-line run, menus before the start timer, the wheel.
#include "app/main_rules.h"

#include <gtest/gtest.h>

namespace qy::mainwin {
namespace {

TEST(MainRules, RecentReportsKeepSixNewestFirstAndWriteBackInOrder) {
  const Lines prefs = {"LastReport0=/r/a.qnd", "LastReport1=", "LastReport2=/r/c.qnd",
                       "lastreport5=/r/f.qnd", "LastReport6=/r/g.qnd"};
  Lines recent = ReadRecentFiles(prefs);
  EXPECT_EQ(recent, (Lines{"/r/a.qnd", "/r/c.qnd", "/r/f.qnd"}));
  for (const char* path : {"/r/1", "/r/2", "/r/3", "/r/c.qnd"}) AddRecentFile(recent, path);
  EXPECT_EQ(recent, (Lines{"/r/c.qnd", "/r/3", "/r/2", "/r/1", "/r/a.qnd", "/r/f.qnd"}));
  AddRecentFile(recent, "/r/7");
  EXPECT_EQ(recent.size(), 6u);
  EXPECT_EQ(recent.back(), "/r/a.qnd");  // the oldest dropped out

  Lines written = {"Banner=0", "LastReport0=/old"};
  WriteRecentFiles(written, recent);
  EXPECT_EQ(ReadRecentFiles(written), recent);
  EXPECT_EQ(written[0], "Banner=0");
  EXPECT_EQ(written[1], "LastReport0=/r/7");
}

TEST(MainRules, DefaultsFillOnlyWhatIsMissing) {
  Lines prefs = {"DefaultFont=Verdana,9,Navy", "DefaultUnit="};
  EnsureDefaultSettings(prefs);
  EXPECT_EQ(prefs,
            (Lines{"DefaultFont=Verdana,9,Navy", "DefaultUnit=Cm", "DefaultPaperSize=A4,Portrait",
                   "DefaultMargins=1.5,1.0,1.5,1.0", "DefaultFieldMargins=0.10,0.03"}));
  EXPECT_TRUE(SwitchOn({}, "Banner"));
  EXPECT_TRUE(SwitchOn({"Banner=no"}, "Banner"));
  EXPECT_FALSE(SwitchOn({"banner=0"}, "Banner"));
}

TEST(MainRules, CommandLineRightsAndParameters) {
  EXPECT_EQ(CommandLineRights(false, {"Format=PDF"}, 31), 31);
  EXPECT_EQ(CommandLineRights(true, {"Format=PDF", "Display=1"}, 31), 0);
  EXPECT_EQ(CommandLineRights(true, {"Display=True"}, 31), 1);
  EXPECT_EQ(CommandLineRights(true, {"Display=abc"}, 31), 31);
  EXPECT_EQ(CommandLineReportParams(
                {"param_Du=01/01/2024", "PARAM_Au=30/06/2024", "PARAM_", "Param=x", "Format=PDF"}),
            (Lines{"Du=01/01/2024", "Au=30/06/2024"}));
}

TEST(MainRules, MenusWaitForTheStartTimerAndFollowTheRights) {
  for (int m = 0; m < kTopMenuCount; ++m) EXPECT_FALSE(TopMenuVisible(TopMenu(m), false, 31));
  EXPECT_TRUE(TopMenuVisible(kMenuFile, true, 31));
  EXPECT_TRUE(TopMenuVisible(kMenuTools, true, 31));
  EXPECT_FALSE(TopMenuVisible(kMenuTools, true, 1));
  EXPECT_TRUE(TopMenuVisible(kMenuDisplay, true, 1));
  EXPECT_FALSE(TopMenuVisible(kMenuFile, true, 0));
  const WheelTarget targets[] = {kWheelNone, kWheelArchive, kWheelPreview, kWheelNone,
                                 kWheelData, kWheelNone,    kWheelScript,  kWheelDesign};
  for (int kind = 0; kind < 8; ++kind) EXPECT_EQ(WheelTargetOf(kind), targets[kind]) << kind;
}

}  // namespace
}  // namespace qy::mainwin
