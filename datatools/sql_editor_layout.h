// Where the visual SQL editor puts its table panels: the SELECT and WHERE
// panels stacked one behind the other, the FROM panels in a grid that keeps
// joined tables in different rows, the join buttons on a FROM panel and the
// anchors of the join lines.
#pragma once

#include <vector>

#include "datatools/sql_editor_rules.h"

namespace qy {

constexpr int kTablePanelWidth = 150;
constexpr int kTablePanelHeight = 316;
constexpr int kWherePanelWidth = 300;
constexpr int kPanelHeaderHeight = 25;
constexpr int kFromPanelHeight = 25;
constexpr int kJoinButtonSize = 23;
constexpr int kFromGridRows = 256;

// One table's SELECT and WHERE panels, and the scroll ranges of both pages.
struct TStackedLayout {
  std::vector<TPoint> panels;  // by table
  int verticalRange = 0;
  int selectHorizontalRange = 0;
  int whereHorizontalRange = 0;
};
TStackedLayout LayoutStackedPanels(int tableCount);

// The window's sizes: a window lower than 200 pixels is set back to 300;
// the query panel takes 60 % of the client height, never less than 220.
int SqlEditorHeight(int height);
int SqlQueryPanelHeight(int clientHeight);

// Join buttons of a FROM panel: the one of index `i` sits right of the
// header; the add-join button is last and fixes the panel's width.
int JoinButtonLeft(int index);
int FromPanelWidth(int joinCount);

// A FROM panel as the grid needs it: the tables at the other end of its
// join buttons, in button order (a table joined twice is listed twice).
struct TFromPanel {
  std::vector<int> joined;
  int width = kTablePanelWidth + 25;
  // Results.
  int column = -1;
  int row = -1;
  TPoint at;
};
struct TFromExtents {
  int right = 0;
  int bottom = 0;
  int verticalRange = 0;
  int horizontalRange = 0;
};
// Places the panels (the first table's first, its joined tables below it,
// then the others) in a grid of at most 4 columns, as many as the page's
// width gives at 350 pixels each, and 256 rows; raises 2 when it is full.
TFromExtents ArrangeFromPanels(std::vector<TFromPanel>& panels, int pageWidth);

// Where a join line meets a FROM panel: the middle of the panel's button
// for the join, on the top edge when the other panel is higher, else on the
// bottom edge.
struct TPanelRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = kFromPanelHeight;
};
TPoint JoinAnchor(const TPanelRect& panel, int buttonLeft, int otherTop);

}  // namespace qy
