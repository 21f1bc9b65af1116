/*
 * Computes pixel positions for the SQL editor's panels. The SELECT and WHERE panels are laid out
 * by a formula, while ArrangeFromPanels works in two passes: TFromGrid first gives each FROM panel
 * a row and column, then PositionFromPanels turns the filled grid into pixels. Both passes write
 * into the caller's panel list, and the second needs each panel's width to be set beforehand.
 */
#include "datatools/sql_editor_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "lib/messages.h"

namespace qy {

TStackedLayout LayoutStackedPanels(int tableCount) {
  TStackedLayout layout;
  const int n = tableCount;
  // Later tables lie further right and higher: three tables give (10, 94), (80, 52) and (150, 10).
  for (int i = 0; i < n; ++i) layout.panels.push_back({10 + 70 * i, (n - 1 - i) * 42 + 10});
  layout.verticalRange = (n - 1) * 42 + 10 + kTablePanelHeight + 17;
  // The last panel starts at 10 + 70 * (n - 1); adding its width of 150 and a margin of 17 gives
  // the 97 here, and the WHERE width of 300 gives 247.
  layout.selectHorizontalRange = 10 + 70 * n + 97;
  layout.whereHorizontalRange = 10 + 70 * n + 247;
  return layout;
}

int JoinButtonLeft(int index) { return kTablePanelWidth + 25 * index; }
// The add-join button takes the place after the last join: with 2 joins it sits at 200 and the
// panel is 225 wide.
int FromPanelWidth(int joinCount) { return JoinButtonLeft(joinCount) + 25; }

namespace {

constexpr int kMaxGridColumns = 4;

// Each cell holds a panel index, or -1 when free. The grid keeps a reference to the caller's
// panels, so that list must outlive it and keep its size.
class TFromGrid {
 public:
  TFromGrid(std::vector<TFromPanel>& panels, int lastColumn) : panels_(panels), last_(lastColumn) {
    // Cells start as 0, which would read as panel 0, so they must be set to -1 before placing.
    for (auto& row : cells_) row.fill(-1);
    for (auto& panel : panels_) panel.row = panel.column = -1;
  }

  // Takes the first free start cell from firstRow down, with one column per join. Rows fill from
  // the left, so the cells right of a free one are free too. Meeting a joined table ends the row,
  // which keeps joined tables in different rows.
  void Place(int panel, int firstRow) {
    const int k = static_cast<int>(panels_[panel].joined.size());
    const int span = std::max(1, k);
    const int lastStart = std::max(0, std::min(last_, last_ - k + 1));
    for (int row = firstRow; row < kFromGridRows; ++row)
      for (int start = 0; start <= lastStart; ++start) {
        const int held = cells_[row][start];
        if (held < 0) {
          Take(panel, row, start, span);
          return;
        }
        if (Joined(held, panel)) break;
      }
    RaiseError(Msg::InternalError, "TDlgSqlEditorForm.ArrangeFromTables");
  }

  // Visits the most joined tables first; each one placed brings its own.
  void PlaceJoined(int panel) {
    std::vector<std::pair<std::string, int>> others;
    for (int other : panels_[panel].joined) {
      char key[8];
      // Four padded digits make text order follow number order, "0002" before "0010". The list is
      // then read backwards, so among equal counts the table listed last goes first.
      std::snprintf(key, sizeof key, "%04d",
                    static_cast<int>(panels_[other].joined.size() + 1) % 10000);
      others.emplace_back(key, other);
    }
    std::stable_sort(others.begin(), others.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto it = others.rbegin(); it != others.rend(); ++it) {
      // Place sets the row before the recursion, so this test also ends circular joins.
      if (panels_[it->second].row >= 0) continue;
      Place(it->second, panels_[panel].row + 1);
      PlaceJoined(it->second);
    }
  }

  int LowestRow() const { return lowest_; }
  int Cell(int row, int column) const { return cells_[row][column]; }
  int LastColumn() const { return last_; }

 private:
  bool Joined(int a, int b) const {
    const auto& joined = panels_[a].joined;
    return std::find(joined.begin(), joined.end(), b) != joined.end();
  }
  void Take(int panel, int row, int start, int span) {
    // A span wider than the grid is held at the last column: 5 joins with last column 2 fill cells
    // 0 to 2.
    for (int i = 0; i < span; ++i) cells_[row][std::min(start + i, last_)] = panel;
    panels_[panel].column = start;
    panels_[panel].row = row;
    lowest_ = std::max(lowest_, row);
  }

  std::vector<TFromPanel>& panels_;
  int last_;
  int lowest_ = -1;
  std::array<std::array<int, kMaxGridColumns>, kFromGridRows> cells_{};
};

TFromExtents PositionFromPanels(std::vector<TFromPanel>& panels, const TFromGrid& grid) {
  TFromExtents extents;
  for (int row = 0; row < kFromGridRows && grid.Cell(row, 0) >= 0; ++row) {
    extents.bottom = row * 60 + 8;
    int x = 8;
    int previous = -1;
    for (int column = 0; column <= grid.LastColumn(); ++column) {
      const int held = grid.Cell(row, column);
      if (held < 0) break;
      // A panel spanning several cells gets its position once, from the first of them.
      if (held == previous) continue;
      previous = held;
      TFromPanel& panel = panels[held];
      panel.at = {x, extents.bottom};
      x += panel.width + 50;
      if (extents.right < panel.at.x) extents.right = panel.at.x + panel.width + 50;
    }
  }
  extents.verticalRange = extents.bottom + 25;
  extents.horizontalRange = extents.right + 50;
  return extents;
}

}  // namespace

TFromExtents ArrangeFromPanels(std::vector<TFromPanel>& panels, int pageWidth) {
  // The quotient is the last column's index, not a count: 1000 pixels give 2, hence three columns,
  // and a narrow page still has two.
  const int lastColumn = std::clamp(pageWidth / 350, 1, kMaxGridColumns - 1);
  TFromGrid grid(panels, lastColumn);
  if (!panels.empty()) {
    grid.Place(0, 0);
    grid.PlaceJoined(0);
    // Tables not reached from the first through joins each open a new row below the lowest one
    // used.
    for (std::size_t i = 1; i < panels.size(); ++i)
      if (panels[i].row < 0) grid.Place(static_cast<int>(i), grid.LowestRow() + 1);
  }
  return PositionFromPanels(panels, grid);
}

TPoint JoinAnchor(const TPanelRect& panel, int buttonLeft, int otherTop) {
  const int x = panel.left + buttonLeft + (kJoinButtonSize + 1) / 2;
  // Panels at the same height count as not higher, so the line then meets the bottom edge.
  const int y = otherTop < panel.top ? panel.top : panel.top + panel.height;
  return {x, y};
}

int SqlEditorHeight(int height) { return height < 200 ? 300 : height; }

int SqlQueryPanelHeight(int clientHeight) {
  return std::max(220, int(std::lround(clientHeight * 0.6)));
}

}  // namespace qy
