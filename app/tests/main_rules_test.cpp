// The main window's rules: recent reports, default preferences, the rights
// of a command-line run, menus before the start timer, the wheel.
#include "app/main_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "app/live_viewer_rules.h"

namespace qy::mainwin {
namespace {

// The first reading finds three paths: the empty LastReport1 is skipped, the lower-case key of
// slot 5 is accepted, and LastReport6 lies past the six slots, 0 to 5.
TEST(MainRules, RecentReportsKeepSixNewestFirstAndWriteBackInOrder) {
  const Lines prefs = {"LastReport0=/r/a.qnd", "LastReport1=", "LastReport2=/r/c.qnd",
                       "lastreport5=/r/f.qnd", "LastReport6=/r/g.qnd"};
  Lines recent = ReadRecentFiles(prefs);
  EXPECT_EQ(recent, (Lines{"/r/a.qnd", "/r/c.qnd", "/r/f.qnd"}));
  // After 1, 2 and 3 the list is 3, 2, 1, a, c, f and is full. Adding c again moves it to the
  // front instead of entering it twice, so nothing drops out.
  for (const char* path : {"/r/1", "/r/2", "/r/3", "/r/c.qnd"}) AddRecentFile(recent, path);
  EXPECT_EQ(recent, (Lines{"/r/c.qnd", "/r/3", "/r/2", "/r/1", "/r/a.qnd", "/r/f.qnd"}));
  // A seventh path pushes out the last one, f, which leaves a at the end.
  AddRecentFile(recent, "/r/7");
  EXPECT_EQ(recent.size(), 6u);
  EXPECT_EQ(recent.back(), "/r/a.qnd");  // the oldest dropped out

  // Writing replaces the old LastReport0 where it stands, in the second line, and leaves settings
  // with other keys untouched.
  Lines written = {"Banner=0", "LastReport0=/old"};
  WriteRecentFiles(written, recent);
  EXPECT_EQ(ReadRecentFiles(written), recent);
  EXPECT_EQ(written[0], "Banner=0");
  EXPECT_EQ(written[1], "LastReport0=/r/7");
}

TEST(MainRules, DefaultsFillOnlyWhatIsMissing) {
  // An empty value counts as missing: DefaultUnit gets Cm in its own line. The font keeps the
  // user's value, and the absent keys are appended in a fixed order, which the comparison relies
  // on.
  Lines prefs = {"DefaultFont=Verdana,9,Navy", "DefaultUnit="};
  EnsureDefaultSettings(prefs);
  EXPECT_EQ(prefs,
            (Lines{"DefaultFont=Verdana,9,Navy", "DefaultUnit=Cm", "DefaultPaperSize=A4,Portrait",
                   "DefaultMargins=1.5,1.0,1.5,1.0", "DefaultFieldMargins=0.10,0.03"}));
  // A switch is on unless it is set to 0: a missing key and the value no both leave it on. The
  // case of the key does not matter.
  EXPECT_TRUE(SwitchOn({}, "Banner"));
  EXPECT_TRUE(SwitchOn({"Banner=no"}, "Banner"));
  EXPECT_FALSE(SwitchOn({"banner=0"}, "Banner"));
}

TEST(MainRules, NewReportLanguageInTheDictionarysOrder) {
  // The first language is looked up before the second, ignoring case. If neither is found, the
  // dictionary's first entry wins, here EN. With an empty dictionary the first language that is
  // not empty is returned as given.
  const Lines dictionary = {"EN", "fr", "de"};
  EXPECT_EQ(NewReportLanguage(dictionary, "FR", "de"), "fr");  // the dictionary's spelling
  EXPECT_EQ(NewReportLanguage(dictionary, "it", "DE"), "de");
  EXPECT_EQ(NewReportLanguage(dictionary, "it", "es"), "EN");
  EXPECT_EQ(NewReportLanguage(dictionary, "", ""), "EN");
  EXPECT_EQ(NewReportLanguage({}, "it", "es"), "it");
  EXPECT_EQ(NewReportLanguage({}, "", "es"), "es");
}

TEST(MainRules, CommandLineRightsAndParameters) {
  // Outside command-line mode the user's rights pass unchanged, even with a Format. In that mode
  // Format gives 0 although Display is also set; Display=True without a Format gives 1, and a
  // value that cannot be read, such as abc, leaves 31.
  EXPECT_EQ(CommandLineRights(false, {"Format=PDF"}, 31), 31);
  EXPECT_EQ(CommandLineRights(true, {"Format=PDF", "Display=1"}, 31), 0);
  EXPECT_EQ(CommandLineRights(true, {"Display=True"}, 31), 1);
  EXPECT_EQ(CommandLineRights(true, {"Display=abc"}, 31), 31);
  // The prefix param_ is matched in any case and cut off, so param_Du=... becomes Du=.... A bare
  // PARAM_ has no name left and is dropped; Param=x lacks the underscore and is no report
  // parameter.
  EXPECT_EQ(CommandLineReportParams(
                {"param_Du=01/01/2024", "PARAM_Au=30/06/2024", "PARAM_", "Param=x", "Format=PDF"}),
            (Lines{"Du=01/01/2024", "Au=30/06/2024"}));
}

TEST(MainRules, MenusWaitForTheStartTimerAndFollowTheRights) {
  // Full rights do not help before the start: the second argument alone keeps each top menu
  // hidden.
  for (int m = 0; m < kTopMenuCount; ++m) EXPECT_FALSE(TopMenuVisible(TopMenu(m), false, 31));
  EXPECT_TRUE(TopMenuVisible(kMenuFile, true, 31));
  EXPECT_TRUE(TopMenuVisible(kMenuTools, true, 31));
  EXPECT_FALSE(TopMenuVisible(kMenuTools, true, 1));
  EXPECT_TRUE(TopMenuVisible(kMenuDisplay, true, 1));
  EXPECT_FALSE(TopMenuVisible(kMenuFile, true, 0));
  // Indexed by view kind, 0 to 7, so the order of the entries matters: kind 1 scrolls the archive,
  // 2 the preview, 4 the data, 6 the script and 7 the design.
  const WheelTarget targets[] = {kWheelNone, kWheelArchive, kWheelPreview, kWheelNone,
                                 kWheelData, kWheelNone,    kWheelScript,  kWheelDesign};
  for (int kind = 0; kind < 8; ++kind) EXPECT_EQ(WheelTargetOf(kind), targets[kind]) << kind;
}

}  // namespace
}  // namespace qy::mainwin

namespace qy::docwin {
namespace {

TEST(DocumentWindowRules, TabsFollowTheReport) {
  const std::array<bool, kTabCount> allViews{true, true, true, true, true, true};
  TabFacts report;  // a report with a document, full rights, every view
  report.hasDocument = true;
  report.rights = 31;
  report.viewAvailable = allViews;
  struct Case {
    const char* what;
    std::function<void(TabFacts&)> change;
    std::array<bool, kTabCount> visible;  // Document, Cube, Data, Chart, Script, Design
  };
  // The Data tab takes both data and a builder. A report without a document loses Script and
  // Design too, and shows what remains, here the cube. Protection, an open linked report or rights
  // without bit 4 (31 & ~4 = 27) leave the Document tab alone. In the last row {true} makes the
  // Document view available and sets the other entries to false.
  const Case cases[] = {
      {"document only", [](TabFacts&) {}, {true, false, false, false, true, true}},
      {"data and a builder",
       [](TabFacts& f) { f.hasData = f.hasBuilder = true; },
       {true, false, true, false, true, true}},
      {"data without builder",
       [](TabFacts& f) { f.hasData = true; },
       {true, false, false, false, true, true}},
      {"cube and chart",
       [](TabFacts& f) { f.canShowCube = f.canShowChart = true; },
       {true, true, false, true, true, true}},
      {"pure data report",
       [](TabFacts& f) { f.hasDocument = false, f.canShowCube = true; },
       {false, true, false, false, false, false}},
      {"protected",
       [](TabFacts& f) { f.documentProtected = true; },
       {true, false, false, false, false, false}},
      {"linked report open",
       [](TabFacts& f) { f.linkedReportOpen = true; },
       {true, false, false, false, false, false}},
      {"no editing right",
       [](TabFacts& f) { f.rights = 31 & ~4; },
       {true, false, false, false, false, false}},
      {"design view only",
       [](TabFacts& f) { f.viewAvailable[tabScript] = false; },
       {true, false, false, false, false, true}},
      {"no views yet",
       [](TabFacts& f) { f.viewAvailable = {true}; },
       {true, false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    // Each case changes its own copy, so no row depends on the one before it.
    TabFacts facts = report;
    c.change(facts);
    EXPECT_EQ(VisibleTabs(facts), c.visible) << c.what;
  }
  // The first visible tab in the order Document, Cube, Data is chosen. Entries left out of the
  // braces are false.
  EXPECT_EQ(TabAfterRun({true, true, true}), tabDocument);
  EXPECT_EQ(TabAfterRun({false, true, true}), tabCube);
  EXPECT_EQ(TabAfterRun({false, false, true}), tabData);
}

TEST(DocumentWindowRules, StatesViewKindsAndTheWheel) {
  EXPECT_EQ(ActiveViewKind(stReady, tabDocument), 2);
  EXPECT_EQ(ActiveViewKind(stReady, tabDesign), 7);
  // In these states the window reports kind 0, the same as no child at all, whatever its tab; the
  // report menus therefore go away while it runs or closes.
  for (std::uint8_t state : {stRunning, stCloseQuery, stClosing, stClosed}) {
    EXPECT_EQ(ActiveViewKind(state, tabData), 0) << int(state);
    EXPECT_FALSE(CloseTimerCloses(state)) << int(state);
  }
  EXPECT_TRUE(CloseTimerCloses(stReady));
  EXPECT_TRUE(AsksOnClose(stReady));
  EXPECT_FALSE(AsksOnClose(stCloseQuery));
  // tab, down, a list box focused → forwarded
  const std::tuple<Tab, bool, bool, bool> wheel[] = {
      {tabDocument, true, false, true}, {tabDocument, true, true, false},
      {tabDocument, false, true, true}, {tabCube, false, false, false},
      {tabChart, true, false, false},   {tabScript, true, false, true},
  };
  // The document takes the wheel unless it turns down while a list box has the focus; turning up
  // is forwarded even then. The script takes it too, while cube and chart do not.
  for (const auto& [tab, down, list, forwarded] : wheel)
    EXPECT_EQ(WheelForwarded(tab, down, list), forwarded) << tab << down << list;
}

}  // namespace
}  // namespace qy::docwin

namespace qy::mainwin {
namespace {

TEST(MainRules, OpeningBoxFilterAndName) {
  const std::string standard = "Rapports|*.qnd|Tous|*.*";
  // An empty extension adds no entry. Otherwise an entry for it goes in front of the standard
  // ones; its label takes three letters of the extension, so .report reads rep, while the pattern
  // keeps *.report in full.
  EXPECT_EQ(OpenReportFilter("", "Fichiers", standard), standard);
  EXPECT_EQ(OpenReportFilter(".rep", "Fichiers", standard), "Fichiers rep|*.rep|" + standard);
  EXPECT_EQ(OpenReportFilter(".report", "Fichiers", standard), "Fichiers rep|*.report|" + standard);
  // An extension already present is kept. The dot is looked for in the file name alone: the one in
  // the folder r.d does not count, so ventes still gets .qnd.
  const std::pair<const char*, const char*> names[] = {
      {"/r/ventes", "/r/ventes.qnd"},
      {"/r/ventes.rsl", "/r/ventes.rsl"},
      {"/r.d/ventes", "/r.d/ventes.qnd"},
  };
  for (const auto& [chosen, opened] : names)
    EXPECT_EQ(WithDefaultExtension(chosen, ".qnd"), opened);
  Lines recent;
  // A file lying directly in the given folder is refused and the list stays as it was. One in a
  // sub-folder of it is accepted, and an empty folder name excludes nothing.
  EXPECT_FALSE(AddRecentFileOutside(recent, "/cache/a.qnd", "/cache/"));
  EXPECT_TRUE(AddRecentFileOutside(recent, "/cache/sub/a.qnd", "/cache/"));
  EXPECT_TRUE(AddRecentFileOutside(recent, "/r/a.qnd", ""));
  EXPECT_EQ(recent, (Lines{"/r/a.qnd", "/cache/sub/a.qnd"}));
}

}  // namespace
}  // namespace qy::mainwin
