// The document window's rules, without widgets: which tabs show, the tab a
// run opens on, the view kind the main window sees, when the close timer
// acts and where the wheel goes.
#pragma once

#include <array>
#include <cstdint>

namespace qy::docwin {

// The tabs, in page order.
enum Tab : int { tabDocument, tabCube, tabData, tabChart, tabScript, tabDesign, kTabCount };

// The window's state byte.
enum State : std::uint8_t { stRunning, stReady, stCloseQuery, stClosing, stClosed };

// What decides the tabs, read on the report shown.
struct TabFacts {
  bool hasDocument = false;
  bool canShowCube = false;
  bool hasBuilder = false;
  bool hasData = false;
  bool canShowChart = false;
  bool linkedReportOpen = false;  // the window's report has a linked report open
  bool documentProtected = false;
  std::uint8_t rights = 0;  // bit 2 (4): creating and editing
  // The tabs whose view this program has (the Document tab always has one);
  // a tab without its view stays hidden.
  std::array<bool, kTabCount> viewAvailable{true, false, false, false, false, false};
};

std::array<bool, kTabCount> VisibleTabs(const TabFacts& facts);

// The tab shown after a run: Document when visible, else Cube when visible,
// else Data.
Tab TabAfterRun(const std::array<bool, kTabCount>& visible);

// The main window's active view kind for this window: the tab + 2 while
// ready, else 0 (no commands).
int ActiveViewKind(std::uint8_t state, int tab);

// The close timer closes the window only when it is ready (not while a run
// goes on, nor while it is already closing).
inline bool CloseTimerCloses(std::uint8_t state) { return state == stReady; }

// The close question is asked once: only below the close query state.
inline bool AsksOnClose(std::uint8_t state) { return state < stCloseQuery; }

// Whether the wheel goes to the active tab's view: Cube and Chart ignore
// it; downwards it stays with a focused combo or list box, which scrolls.
bool WheelForwarded(int tab, bool down, bool listHasFocus);

}  // namespace qy::docwin
