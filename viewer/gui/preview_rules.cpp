/*
 * Decides what the preview window allows and shows, as functions of their arguments: enabled
 * toolbar buttons, the effect of keys and column buttons, scales, cursors and where a pane's parts
 * lie. PageEntryKey and ColumnButtonAction consult the ToolbarState that ComputeToolbar fills, so
 * keys and buttons obey the same flags. Page numbers are 1-based and 0 asks for the last page. The
 * one state that lasts between calls is in TZoomMenuRules: the checked item and the latest fit,
 * which stays at 100 % until Refit stores another.
 */
#include "viewer/gui/preview_rules.h"

#include <algorithm>
#include <cmath>

namespace qy::preview {

ToolbarState ComputeToolbar(const ToolbarInput& in) {
  ToolbarState s;
  if (in.linkedReport) {
    // Back to the report the link came from is always possible.
    s.first = true;
    s.firstIsDropDown = true;
    s.firstHint = Msg::BackToPreviousReportFirstPage;
    s.previousHint = Msg::BackToPreviousReport;
  } else {
    // Both conditions must hold: on page 1 the button stays disabled even if the source reports a
    // page before it.
    s.first = in.page > 1 && in.canPrevious;
  }
  s.previous = s.first;
  s.next = in.canNext;
  s.last = s.next;
  s.pageEntry = s.previous || s.last;
  s.pageUp = s.next;
  s.pageDown = s.previous;
  s.search = true;
  s.searchNext = in.searchActive && s.next;
  s.hand = !in.split;
  s.whatIsThis = in.retouchMode;
  return s;
}

std::int32_t NavTarget(NavCommand command, std::int32_t page) {
  switch (command) {
    case NavCommand::First: return 1;
    // Going below 1 would give 0, which asks for the last page, so page 1 stays at 1.
    case NavCommand::Previous: return std::max(1, page - 1);
    case NavCommand::Next: return page + 1;
    case NavCommand::Last: return 0;
  }
  return page;
}

std::optional<std::int32_t> ParsePageEntry(const std::string& text) {
  std::size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
  // A lone "-" has no digits and is refused, as is empty text. With at most nine digits the
  // largest value is 999999999, which fits in 32 bits, so the loop needs no overflow check.
  if (i == text.size() || text.size() - i > 9) return std::nullopt;
  std::int32_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return text[0] == '-' ? -value : value;
}

std::optional<std::int32_t> PageEntryTarget(const std::string& text) {
  const std::optional<std::int32_t> page = ParsePageEntry(text);
  if (!page) return std::nullopt;
  // "-5" becomes page 1, while "0" and "-0" both stay 0 and ask for the last page.
  return *page < 0 ? 1 : *page;
}

EntryAction PageEntryKey(EntryKey key, bool ctrl, const ToolbarState& t) {
  auto when = [](bool enabled, EntryAction action) {
    return enabled ? action : EntryAction::Consumed;
  };
  switch (key) {
    case EntryKey::PageUp:
      return ctrl ? when(t.first, EntryAction::FirstPage)
                  : when(t.previous, EntryAction::PreviousPage);
    case EntryKey::PageDown:
      return ctrl ? when(t.last, EntryAction::LastPage) : when(t.next, EntryAction::NextPage);
    case EntryKey::Home: return EntryAction::ScrollHome;
    case EntryKey::End: return EntryAction::ScrollEnd;
    case EntryKey::Up: return ctrl ? EntryAction::ZoomIn : EntryAction::ScrollUp;
    case EntryKey::Down: return ctrl ? EntryAction::ZoomOut : EntryAction::ScrollDown;
    case EntryKey::Left: return EntryAction::ScrollLeft;
    case EntryKey::Right: return EntryAction::ScrollRight;
    case EntryKey::Other: break;
  }
  return EntryAction::None;
}

ColumnAction ColumnButtonAction(ColumnButton button, int position, bool atBottom,
                                const ToolbarState& t) {
  switch (button) {
    case ColumnButton::Prev1:
    case ColumnButton::Prev2:
      // A press while the pane is scrolled down only returns to the top. The page turns from
      // there, and the previous page opens at its bottom so that reading goes on upwards.
      return position < 1 && t.previous ? ColumnAction::PreviousPageAtBottom
                                        : ColumnAction::ScrollTop;
    case ColumnButton::Next2:
      return atBottom && t.next ? ColumnAction::NextPageAtTop : ColumnAction::ScrollBottom;
    case ColumnButton::Next1:
      // Pane 1 turns the page without asking the toolbar.
      return atBottom ? ColumnAction::NextPageAtTop : ColumnAction::ScrollBottom;
  }
  return ColumnAction::ScrollTop;
}

int StandardPercent(double scale) {
  const long percent = std::lround(100.0 * scale);
  // Halves go up: 1.25 gives 125, then 130 / 10 * 10 = 130, while 1.24 gives 124, then 129 / 10 *
  // 10 = 120. The clamp comes last and lifts a scale of 0.02 to 10.
  const long tens = (percent + 5) / 10 * 10;
  return int(std::clamp<long>(tens, kMinZoom, kMaxZoom));
}

bool IsZoomItemPercent(int percent) {
  if (percent >= 10 && percent <= 100) return percent % 10 == 0;
  return percent == 120 || percent == 150 || percent == 200 || percent == 300;
}

double StepScale(double scale, bool up) {
  // Rounding to tenths keeps repeated steps from gathering binary error and brings an odd scale
  // back in line: 1.23 up gives 1.33 and then 1.3.
  const double stepped = std::round((scale + (up ? 0.1 : -0.1)) * 10.0) / 10.0;
  return std::clamp(stepped, 0.1, 3.0);
}

FitPercents ComputeFit(int boxWidth, int boxHeight, int boxLeftMargin, int boxTopMargin,
                       int pageWidth, int pageHeight) {
  FitPercents fit;
  // A page without a size would mean a division by zero; both fits stay at their default of 100.
  if (pageWidth <= 0 || pageHeight <= 0) return fit;
  fit.width = int(std::lround(100.0 * (boxWidth - 16 - 2 * boxLeftMargin) / pageWidth));
  const int height = int(std::lround(100.0 * (boxHeight - 16 - 2 * boxTopMargin) / pageHeight));
  // The whole page must fit both ways, so the smaller percentage wins. With no margins, a box of
  // 816 by 1016 and a page of 1000 by 2000 give 80 and 50, so the page fit is 50.
  fit.page = std::min(fit.width, height);
  return fit;
}

double TZoomMenuRules::Choose(int tag) {
  checked_ = tag;
  if (tag > kFitPage) return tag / 100.0;
  if (tag == kFitWidth) return fit_.width / 100.0;
  if (tag == kFitPage) return fit_.page / 100.0;
  // Reached by kNormal and by tags without an item, such as kNone; they all end as normal.
  checked_ = kNormal;
  return 1.0;
}

double TZoomMenuRules::SetStandardScale(double scale) {
  const int percent = StandardPercent(scale);
  // A scale of 1.1 gives 110, which the menu lacks: the scale applies, no item is checked, and a
  // later Refit leaves it alone.
  checked_ = IsZoomItemPercent(percent) ? percent : kNone;
  return percent / 100.0;
}

std::optional<double> TZoomMenuRules::Refit(const FitPercents& fit, bool apply) {
  // Stored even when it is not applied, so that a later Choose of a fit item uses the new box and
  // page.
  fit_ = fit;
  if (!apply) return std::nullopt;
  if (checked_ == kFitWidth) return fit_.width / 100.0;
  if (checked_ == kFitPage) return fit_.page / 100.0;
  if (checked_ == kNormal) return 1.0;
  return std::nullopt;
}

int CentreOffset(int pane, int box) { return std::max(0, int(std::lround((pane - box) / 2.0))); }

int ContinuationPosition(int pane1Position, int pane1Extent, int splitterExtent, int pane2Offset,
                         int pane1Offset) {
  return std::max(0, pane1Position + pane1Extent + splitterExtent + pane2Offset - pane1Offset);
}

int SplitPane1Extent(int containerExtent) { return containerExtent * 2 / 3; }

PaneLayout LayoutPane(int paneWidth, int paneHeight, int bar, bool showPrevious, bool showNext,
                      bool showVertical, bool showHorizontal) {
  PaneLayout l;
  const bool column = showVertical || showPrevious || showNext;
  const int columnWidth = column ? bar : 0;
  const int bottom = showHorizontal ? paneHeight - bar : paneHeight;
  int y = 0;
  if (showPrevious) {
    l.previousButton = {paneWidth - bar, 0, bar, kColumnButtonHeight};
    y = kColumnButtonHeight;
  }
  const int nextTop = showNext ? bottom - kColumnButtonHeight : bottom;
  if (showNext) l.nextButton = {paneWidth - bar, nextTop, bar, kColumnButtonHeight};
  // With a pane of 400 by 300, a bar of 16 and everything shown, bottom is 284, nextTop 244 and
  // this bar runs from 40 with a height of 204. In a pane too short for both buttons the height
  // stops at 0.
  if (showVertical) l.verticalBar = {paneWidth - bar, y, bar, std::max(0, nextTop - y)};
  if (showHorizontal)
    l.horizontalBar = {0, paneHeight - bar, std::max(0, paneWidth - columnWidth), bar};
  l.visibleWidth = std::max(0, paneWidth - columnWidth);
  l.visibleHeight = std::max(0, bottom);
  return l;
}

const char* CursorResourceName(int number) {
  static const char* const names[kSuiteCursorCount] = {
      "QYZOOM",         "QYDESIGN",         "QYHANDFLAT",       "QYHANDGRAB",
      "QYRETOUCH",      "QYMOVEHORZLINKED", "QYMOVEVERTLINKED", "QYMOVEHORZFREE",
      "QYMOVEVERTFREE", "QYMOVEFREE",       "QYNEWFIELD",       "QYNOMOVE",
      "QYANCHORLEFT",   "QYANCHORUP",       "QYANCHORRIGHT",    "QYANCHORDOWN"};
  // Numbers start at 1, and the names follow the order of CursorId. Other numbers, the system
  // cursors among them, give an empty string.
  return number >= 1 && number <= kSuiteCursorCount ? names[number - 1] : "";
}

CursorChoice ChooseCursor(const CursorInput& in) {
  using S = CursorChoice::Status;
  if (in.retouchMode) {
    if (!in.insertionPending) return {kCurRetouch, S::Unchanged};
    return {in.overArea ? kCurNewField : kCurNoDrop, S::Unchanged};
  }
  if (in.inspectionAreaCurrent) return {kCurDesign, S::Unchanged};
  if (in.overHyperlink) return {kCurHandPoint, S::Link};
  int cursor = kCurZoom;
  // A disabled toolbar comes before the tools, so the hourglass shows even with the hand tool
  // chosen.
  if (!in.toolbarEnabled) cursor = kCurHourGlass;
  else if (in.handTool) cursor = kCurHandFlat;
  else if (in.documentClicks) cursor = kCurDefault;
  return {cursor, S::ReportName};
}

}  // namespace qy::preview
