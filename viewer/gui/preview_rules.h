// The preview window's rules, without widgets: toolbar states after a page
// is shown, the zoom steps and the zoom menu, the page entry's keys and its
// delayed entry, the panes' geometry (centring, the split continuation) and the
// cursor of the panes. TPreviewForm asks these and only paints and forwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lib/msg_names.h"

namespace qy::preview {

// ----- Toolbar after a page is shown

struct ToolbarInput {
  std::int32_t page = 0;      // the page shown (1-based)
  bool canPrevious = false;   // CanPrintPreviousPage
  bool canNext = false;       // CanPrintNextPage
  bool linkedReport = false;  // a report reached by a link is shown
  bool split = false;
  bool searchActive = false;
  bool retouchMode = false;
};

struct ToolbarState {
  bool first = false, previous = false, next = false, last = false;
  bool pageEntry = false, pageUp = false, pageDown = false;
  bool search = true, searchNext = false;
  bool hand = true;
  bool whatIsThis = false;
  // btFirst and btPrevious carry the previous reports' menus.
  bool firstIsDropDown = false;
  int firstHint = Msg::PreviewFirstPageHint, previousHint = Msg::PreviewPreviousPageHint;
};

ToolbarState ComputeToolbar(const ToolbarInput& in);

// ----- Navigation

// The page the navigation commands show; 0 stands for the last page.
enum class NavCommand { First, Previous, Next, Last };
std::int32_t NavTarget(NavCommand command, std::int32_t page);

// The page entry's text as a page number: digits with an optional leading
// "-"; anything else, or nothing, is none.
std::optional<std::int32_t> ParsePageEntry(const std::string& text);
// The page a typed entry shows once the entry has rested a second
// (kPageEntryDelayMs): a page before the first is the first; 0 stands for
// the last, as does a page beyond the end. None for a text that is no page
// number.
inline constexpr int kPageEntryDelayMs = 1000;
std::optional<std::int32_t> PageEntryTarget(const std::string& text);

// Keys of the page entry, as the widget reports them.
enum class EntryKey { PageUp, PageDown, Home, End, Up, Down, Left, Right, Other };
enum class EntryAction {
  None,  // not ours: the key goes on to the entry
  PreviousPage,
  NextPage,
  FirstPage,
  LastPage,
  ScrollHome,
  ScrollEnd,
  ScrollUp,
  ScrollDown,
  ScrollLeft,
  ScrollRight,
  ZoomIn,
  ZoomOut,
  Consumed,  // a listed key whose command is disabled: nothing happens
};
EntryAction PageEntryKey(EntryKey key, bool ctrl, const ToolbarState& toolbar);
// The pixels a scroll action of the page entry moves the main pane by.
inline constexpr int kHorzScrollStep = 20, kVertScrollStep = 50;

// What the page-turning buttons of the panes' vertical columns do.
enum class ColumnButton { Prev1, Prev2, Next1, Next2 };
enum class ColumnAction { ScrollTop, ScrollBottom, PreviousPageAtBottom, NextPageAtTop };
ColumnAction ColumnButtonAction(ColumnButton button, int position, bool atBottom,
                                const ToolbarState& toolbar);

// ----- Zoom

inline constexpr int kMinZoom = 10, kMaxZoom = 300;
// The standard percentage of a scale: round(100 × x) to a multiple of 10,
// within 10 and 300.
int StandardPercent(double scale);
// The zoom items with a percentage of their own (10 … 300).
bool IsZoomItemPercent(int percent);
// Ctrl+Up, Ctrl+Down: the scale ± 0.1 rounded to one decimal, within 0.1 and 3.0.
double StepScale(double scale, bool up);

// Fit-width and fit-page percentages of the zoom menu.
struct FitPercents {
  int width = 100, page = 100;
};
FitPercents ComputeFit(int boxWidth, int boxHeight, int boxLeftMargin, int boxTopMargin,
                       int pageWidth, int pageHeight);

// The zoom menu: the items with a percentage of their own (10 … 300), then
// normal (100 %), fit width and fit page; which item is checked and the
// scale each choice gives. The zoom button itself chooses normal.
class TZoomMenuRules {
 public:
  // The tags of the last three items; the others' tag is their percentage.
  enum : int { kNone = -1, kNormal = 0, kFitWidth = 1, kFitPage = 2 };
  static constexpr int kPercents[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 120, 150, 200, 300};

  int Checked() const { return checked_; }
  const FitPercents& Fit() const { return fit_; }
  // An item chosen by its tag: it is checked; the scale it gives.
  double Choose(int tag);
  // A standard scale set otherwise (a click on the page): the item of its
  // percentage is checked, none when the menu has no such item; the scale.
  double SetStandardScale(double scale);
  // The fits computed again (the box or the page changed). With `apply`,
  // the scale a checked fit or normal item gives now; none otherwise.
  std::optional<double> Refit(const FitPercents& fit, bool apply);

 private:
  int checked_ = kNormal;
  FitPercents fit_;
};

// ----- Panes

enum class SplitMode { None, Horizontal, Vertical };

// A box smaller than its pane is centred: round((pane − box) / 2), at least 0.
int CentreOffset(int pane, int box);

// Pane 2 continues the page where pane 1 ends after the splitter moved: the
// vertical position (horizontal split) or horizontal one (vertical split).
int ContinuationPosition(int pane1Position, int pane1Extent, int splitterExtent, int pane2Offset,
                         int pane1Offset);

// Pane 1's share of the container when the window splits: two thirds.
int SplitPane1Extent(int containerExtent);

// The layout of one pane: its vertical column (previous-page button, bar,
// next-page button) at the right edge and the horizontal bar along the bottom.
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};
struct PaneLayout {
  Rect previousButton, verticalBar, nextButton, horizontalBar;
  int visibleWidth = 0, visibleHeight = 0;  // the page area left
};
inline constexpr int kColumnButtonHeight = 40;
PaneLayout LayoutPane(int paneWidth, int paneHeight, int barThickness, bool showPrevious,
                      bool showNext, bool showVertical, bool showHorizontal);

// ----- Cursors

// The suite's cursors by their numbers, and the system ones the panes use.
enum CursorId : int {
  kCurDefault = 0,
  kCurZoom = 1,
  kCurDesign,
  kCurHandFlat,
  kCurHandGrab,
  kCurRetouch,
  kCurMoveHorzLinked,
  kCurMoveVertLinked,
  kCurMoveHorzFree,
  kCurMoveVertFree,
  kCurMoveFree,
  kCurNewField,
  kCurNoMove,
  kCurAnchorLeft,
  kCurAnchorUp,
  kCurAnchorRight,
  kCurAnchorDown,
  kCurNoDrop = 100,
  kCurHandPoint,
  kCurHourGlass,
};
inline constexpr int kSuiteCursorCount = 16;
// The resource name of suite cursor 1 … 16 ("QYZOOM" …).
const char* CursorResourceName(int number);

struct CursorInput {
  bool retouchMode = false, insertionPending = false, overArea = false;
  bool inspectionAreaCurrent = false;
  bool overHyperlink = false;
  bool toolbarEnabled = true, handTool = false, documentClicks = false;
};
struct CursorChoice {
  int cursor = kCurZoom;
  // The status bar's first panel: the link, or the report's name.
  enum class Status { Unchanged, Link, ReportName } status = Status::Unchanged;
};
CursorChoice ChooseCursor(const CursorInput& in);

}  // namespace qy::preview
