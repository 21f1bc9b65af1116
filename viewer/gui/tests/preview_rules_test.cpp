// The preview window's rules: toolbar states, zoom steps, fit percentages and
// the zoom menu, the page entry's keys and delayed entry, the column buttons, pane geometry and the
// cursor.
#include "viewer/gui/preview_rules.h"

#include <gtest/gtest.h>

namespace qy::preview {
namespace {

TEST(PreviewToolbar, FollowsThePageAndTheLinkedReport) {
  ToolbarState first = ComputeToolbar({.page = 1, .canPrevious = false, .canNext = true});
  EXPECT_FALSE(first.first);
  EXPECT_FALSE(first.previous);
  // pageUp goes with next and pageDown with previous here: the pair follows the page number, which
  // can rise from 1 but not fall.
  EXPECT_TRUE(first.next && first.last && first.pageEntry && first.pageUp);
  EXPECT_FALSE(first.pageDown);

  ToolbarState last =
      ComputeToolbar({.page = 7, .canPrevious = true, .canNext = false, .split = true});
  EXPECT_TRUE(last.first && last.previous && last.pageEntry);
  EXPECT_FALSE(last.next || last.last || last.hand);

  // A single page: nothing to turn, so nothing to enter either.
  EXPECT_FALSE(ComputeToolbar({.page = 1}).pageEntry);

  // Page 1 has nothing before it, yet first and previous are on: in a linked report they lead back
  // to the previous report, and their hints say so.
  ToolbarState linked = ComputeToolbar({.page = 1, .linkedReport = true});
  EXPECT_TRUE(linked.first && linked.previous && linked.firstIsDropDown);
  EXPECT_EQ(linked.firstHint, Msg::BackToPreviousReportFirstPage);
  EXPECT_EQ(linked.previousHint, Msg::BackToPreviousReport);
  EXPECT_TRUE(ComputeToolbar({.page = 2, .canNext = true, .searchActive = true}).searchNext);
}

TEST(PreviewNavigation, PageEntryTextAndKeys) {
  EXPECT_EQ(ParsePageEntry("4"), 4);
  EXPECT_EQ(ParsePageEntry("-3"), -3);
  // Eleven digits exceed a 32-bit int, so the last text must give no value, not a wrapped number.
  for (const char* bad : {"", "-", "abc", "1a", "12345678901"})
    EXPECT_FALSE(ParsePageEntry(bad)) << bad;
  // The page a rested entry shows: before the first the first, 0 the last.
  EXPECT_EQ(PageEntryTarget("4"), 4);
  EXPECT_EQ(PageEntryTarget("-3"), 1);
  // 0 passes through because it stands for the last page; raising it to 1 like -3 would send
  // "last" to the first page.
  EXPECT_EQ(PageEntryTarget("0"), 0);
  EXPECT_FALSE(PageEntryTarget("-"));

  // These two must outlive the table below, whose rows hold references to them.
  const ToolbarState middle = ComputeToolbar({.page = 3, .canPrevious = true, .canNext = true});
  const ToolbarState atLast = ComputeToolbar({.page = 9, .canPrevious = true, .canNext = false});
  // Ctrl turns a page key into a jump to the first or last page and Up or Down into zooming, while
  // Home and Left still scroll with it. On the last page PageDown gives Consumed, not None, which
  // is kept for a key without a rule.
  const struct {
    EntryKey key;
    bool ctrl;
    const ToolbarState& toolbar;
    EntryAction action;
  } cases[] = {
      {EntryKey::PageUp, false, middle, EntryAction::PreviousPage},
      {EntryKey::PageUp, true, middle, EntryAction::FirstPage},
      {EntryKey::PageDown, false, middle, EntryAction::NextPage},
      {EntryKey::PageDown, true, middle, EntryAction::LastPage},
      {EntryKey::PageDown, true, atLast, EntryAction::Consumed},
      {EntryKey::PageDown, false, atLast, EntryAction::Consumed},
      {EntryKey::Home, true, middle, EntryAction::ScrollHome},
      {EntryKey::End, false, middle, EntryAction::ScrollEnd},
      {EntryKey::Up, false, middle, EntryAction::ScrollUp},
      {EntryKey::Up, true, middle, EntryAction::ZoomIn},
      {EntryKey::Down, true, middle, EntryAction::ZoomOut},
      {EntryKey::Left, true, middle, EntryAction::ScrollLeft},
      {EntryKey::Other, false, middle, EntryAction::None},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PageEntryKey(c.key, c.ctrl, c.toolbar), c.action) << int(c.key) << " ctrl " << c.ctrl;

  // Going back from page 1 stays there, and Last yields 0, the same sign for the last page that
  // PageEntryTarget uses.
  EXPECT_EQ(NavTarget(NavCommand::Previous, 1), 1);
  EXPECT_EQ(NavTarget(NavCommand::Last, 5), 0);
}

TEST(PreviewNavigation, ColumnButtons) {
  const ToolbarState middle = ComputeToolbar({.page = 3, .canPrevious = true, .canNext = true});
  const ToolbarState atLast = ComputeToolbar({.page = 9, .canPrevious = true, .canNext = false});
  // At position 0 there is nothing left to scroll, so the button turns back and lands at the
  // bottom of the previous page. At 30 the same button first scrolls to the top.
  EXPECT_EQ(ColumnButtonAction(ColumnButton::Prev2, 0, false, middle),
            ColumnAction::PreviousPageAtBottom);
  EXPECT_EQ(ColumnButtonAction(ColumnButton::Prev2, 30, false, middle), ColumnAction::ScrollTop);
  EXPECT_EQ(ColumnButtonAction(ColumnButton::Prev1, 0, false,
                               ComputeToolbar({.page = 1, .canNext = true})),
            ColumnAction::ScrollTop);
  // Pane 2's bottom button on the last page stays at the bottom...
  EXPECT_EQ(ColumnButtonAction(ColumnButton::Next2, 400, true, atLast), ColumnAction::ScrollBottom);
  EXPECT_EQ(ColumnButtonAction(ColumnButton::Next2, 400, true, middle),
            ColumnAction::NextPageAtTop);
  // ...pane 1's turns the page without asking the toolbar.
  EXPECT_EQ(ColumnButtonAction(ColumnButton::Next1, 400, true, atLast),
            ColumnAction::NextPageAtTop);
  EXPECT_EQ(ColumnButtonAction(ColumnButton::Next1, 100, false, atLast),
            ColumnAction::ScrollBottom);
}

TEST(PreviewZoom, StandardStepsAndFit) {
  // Scales go to the nearest ten percent, halves upwards, within 10 to 300: 0.14 gives 10, 0.15
  // gives 20, 2.96 rounds to 300, 3.1 is cut to it, and -1 is raised to 10.
  const struct {
    double scale;
    int percent;
  } cases[] = {{1.1, 110}, {1.0, 100},  {0.0, 10},   {0.14, 10}, {0.15, 20},
               {3.1, 300}, {2.96, 300}, {1.24, 120}, {-1, 10}};
  for (const auto& c : cases) EXPECT_EQ(StandardPercent(c.scale), c.percent) << c.scale;
  EXPECT_TRUE(IsZoomItemPercent(150));
  EXPECT_FALSE(IsZoomItemPercent(110));
  EXPECT_FALSE(IsZoomItemPercent(250));

  EXPECT_DOUBLE_EQ(StepScale(1.0, true), 1.1);
  // A step lands on whole tens, so 1.23 goes to 1.3 and not 1.33; at 0.1 and 3.0 a step outwards
  // changes nothing.
  EXPECT_DOUBLE_EQ(StepScale(1.23, true), 1.3);
  EXPECT_DOUBLE_EQ(StepScale(0.1, false), 0.1);
  EXPECT_DOUBLE_EQ(StepScale(3.0, true), 3.0);

  // A4 at 96 dpi (794 × 1123) in an 1000 × 700 view, margins 16.
  const FitPercents fit = ComputeFit(1000, 700, 16, 16, 794, 1123);
  // 952 / 794 is 1.199, so 120 shows that the percentage is rounded, not cut off.
  EXPECT_EQ(fit.width, 120);  // (1000 - 16 - 32) / 794
  // 652 / 1123 is 0.5806. The height is the tighter side here and decides, as the page would be
  // too tall at 120.
  EXPECT_EQ(fit.page, 58);    // (700 - 16 - 32) / 1123
}

TEST(PreviewPanes, CentringContinuationAndLayout) {
  // Half of the 199 left over is 99.5, rounded up to 100. A page larger than the view gets 0, not
  // a negative offset.
  EXPECT_EQ(CentreOffset(500, 301), 100);
  EXPECT_EQ(CentreOffset(300, 500), 0);
  // Pane 1 scrolled 120 down, 400 high, splitter 6: pane 2 continues at 526.
  EXPECT_EQ(ContinuationPosition(120, 400, 6, 0, 0), 526);
  // A centred page: the offsets' difference counts.
  EXPECT_EQ(ContinuationPosition(0, 400, 6, 10, 30), 386);
  EXPECT_EQ(SplitPane1Extent(900), 600);

  // The bars leave 384 × 284. In the right-hand strip the buttons take 40 each, so the vertical
  // bar gets 284 - 80 = 204 and the next button starts at 40 + 204 = 244.
  const PaneLayout l = LayoutPane(400, 300, 16, true, true, true, true);
  EXPECT_EQ(l.previousButton, (Rect{384, 0, 16, 40}));
  EXPECT_EQ(l.verticalBar, (Rect{384, 40, 16, 204}));
  EXPECT_EQ(l.nextButton, (Rect{384, 244, 16, 40}));
  EXPECT_EQ(l.horizontalBar, (Rect{0, 284, 384, 16}));
  EXPECT_EQ(l.visibleWidth, 384);
  EXPECT_EQ(l.visibleHeight, 284);
  // Pane 1 of a vertical split: its horizontal bar only, the whole width.
  const PaneLayout p1 = LayoutPane(400, 300, 16, false, false, false, true);
  EXPECT_EQ(p1.horizontalBar, (Rect{0, 284, 400, 16}));
  EXPECT_EQ(p1.visibleWidth, 400);
}

// Rows that set several flags fix the precedence: a pending insertion beats plain retouching,
// inspection beats a hyperlink, and both a hyperlink and a disabled toolbar beat the hand tool.
TEST(PreviewCursor, ChosenInOrder) {
  const struct {
    CursorInput in;
    int cursor;
    CursorChoice::Status status;
  } cases[] = {
      {{.retouchMode = true}, kCurRetouch, CursorChoice::Status::Unchanged},
      {{.retouchMode = true, .insertionPending = true, .overArea = true},
       kCurNewField,
       CursorChoice::Status::Unchanged},
      {{.retouchMode = true, .insertionPending = true},
       kCurNoDrop,
       CursorChoice::Status::Unchanged},
      {{.inspectionAreaCurrent = true, .overHyperlink = true},
       kCurDesign,
       CursorChoice::Status::Unchanged},
      {{.overHyperlink = true, .handTool = true}, kCurHandPoint, CursorChoice::Status::Link},
      {{.toolbarEnabled = false, .handTool = true},
       kCurHourGlass,
       CursorChoice::Status::ReportName},
      {{.handTool = true}, kCurHandFlat, CursorChoice::Status::ReportName},
      {{.documentClicks = true}, kCurDefault, CursorChoice::Status::ReportName},
      {{}, kCurZoom, CursorChoice::Status::ReportName},
  };
  for (const auto& c : cases) {
    const CursorChoice choice = ChooseCursor(c.in);
    EXPECT_EQ(choice.cursor, c.cursor);
    EXPECT_EQ(choice.status, c.status);
  }
  EXPECT_STREQ(CursorResourceName(1), "QYZOOM");
  EXPECT_STREQ(CursorResourceName(16), "QYANCHORDOWN");
  EXPECT_STREQ(CursorResourceName(17), "");
}

// One menu object goes through all the steps, so their order matters: the fits stored by the first
// Refit give Choose its 1.2 and 0.58.
TEST(PreviewZoom, TheMenuChecksItsItemAndGivesItsScale) {
  TZoomMenuRules menu;
  EXPECT_EQ(menu.Checked(), TZoomMenuRules::kNormal);
  // The fits of A4 (794 × 1123) in a 1000 × 700 view: 120 and 58 %.
  EXPECT_FALSE(menu.Refit(ComputeFit(1000, 700, 16, 16, 794, 1123), false));
  const struct {
    int tag;
    double scale;
    int checked;
  } choices[] = {{50, 0.5, 50},
                 {300, 3.0, 300},
                 {TZoomMenuRules::kFitWidth, 1.2, TZoomMenuRules::kFitWidth},
                 {TZoomMenuRules::kFitPage, 0.58, TZoomMenuRules::kFitPage},
                 {TZoomMenuRules::kNormal, 1.0, TZoomMenuRules::kNormal}};
  for (const auto& c : choices) {
    EXPECT_DOUBLE_EQ(menu.Choose(c.tag), c.scale) << c.tag;
    EXPECT_EQ(menu.Checked(), c.checked) << c.tag;
  }
  // A scale set otherwise checks the item of its standard percentage, or none.
  const struct {
    // 1.14 becomes 110 percent, which has no item, so kNone is expected; 0.72 becomes 70, whose
    // item stays checked for the Refit below.
    double scale, shown;
    int checked;
  } standards[] = {{1.5, 1.5, 150}, {1.14, 1.1, TZoomMenuRules::kNone}, {0.72, 0.7, 70}};
  for (const auto& c : standards) {
    EXPECT_DOUBLE_EQ(menu.SetStandardScale(c.scale), c.shown) << c.scale;
    EXPECT_EQ(menu.Checked(), c.checked) << c.scale;
  }
  // The view resized: a checked fit applies its new percentage, a
  // percentage item nothing.
  EXPECT_FALSE(menu.Refit({100, 80}, true));
  menu.Choose(TZoomMenuRules::kFitPage);
  EXPECT_EQ(menu.Refit({130, 90}, true), 0.9);
  // With false nothing is applied although the page fit is checked, but the percentages are still
  // stored, as the 95 shows.
  EXPECT_FALSE(menu.Refit({140, 95}, false));
  EXPECT_EQ(menu.Fit().page, 95);
  menu.Choose(TZoomMenuRules::kNormal);
  // The normal item hands back its 1.0 on a refit, unlike the percentage item above.
  EXPECT_EQ(menu.Refit({130, 90}, true), 1.0);
}

}  // namespace
}  // namespace qy::preview
