/*
 * Pure functions over plain values: a tab shows when the report's facts allow it and its view is
 * available.
 */
#include "app/live_viewer_rules.h"

namespace qy::docwin {

std::array<bool, kTabCount> VisibleTabs(const TabFacts& f) {
  std::array<bool, kTabCount> visible{};
  visible[tabDocument] = f.hasDocument;
  visible[tabCube] = f.canShowCube;
  visible[tabData] = f.hasBuilder && f.hasData;
  visible[tabChart] = f.canShowChart;
  visible[tabScript] =
      f.hasDocument && !f.linkedReportOpen && !f.documentProtected && (f.rights & 4) != 0;
  visible[tabDesign] = visible[tabScript];
  for (int tab = 0; tab < kTabCount; ++tab) visible[tab] = visible[tab] && f.viewAvailable[tab];
  return visible;
}

Tab TabAfterRun(const std::array<bool, kTabCount>& visible) {
  if (visible[tabDocument]) return tabDocument;
  // Data is the fallback even when it is hidden too; the caller gets no sign of that.
  if (visible[tabCube]) return tabCube;
  return tabData;
}

int ActiveViewKind(std::uint8_t state, int tab) {
  // While ready, tab 0 gives 2 and tab 5 gives 7; tab 6 gives 0.
  return state == stReady && tab >= 0 && tab < kTabCount ? tab + 2 : 0;
}

bool WheelForwarded(int tab, bool down, bool listHasFocus) {
  if (tab == tabCube || tab == tabChart) return false;
  return !(down && listHasFocus);
}

}  // namespace qy::docwin
