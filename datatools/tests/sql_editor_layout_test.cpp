// Where the SQL editor puts its panels: the stacked SELECT and WHERE panels,
// the FROM grid for joined tables, join buttons and join line anchors.
#include "datatools/sql_editor_layout.h"

#include <gtest/gtest.h>

#include "lib/messages.h"
#include "lib/msg_names.h"

namespace qy {
namespace {

TEST(SqlEditorLayout, StackedPanelsForOneAndThreeTables) {
  const TStackedLayout one = LayoutStackedPanels(1);
  EXPECT_EQ(one.panels, (std::vector<TPoint>{{10, 10}}));
  EXPECT_EQ(one.verticalRange, 343);
  EXPECT_EQ(one.selectHorizontalRange, 177);
  EXPECT_EQ(one.whereHorizontalRange, 327);
  const TStackedLayout three = LayoutStackedPanels(3);
  // Each later table 70 pixels right and 42 higher.
  EXPECT_EQ(three.panels, (std::vector<TPoint>{{10, 94}, {80, 52}, {150, 10}}));
  EXPECT_EQ(three.verticalRange, 84 + 10 + 316 + 17);
  EXPECT_EQ(three.selectHorizontalRange, 10 + 210 + 97);
  EXPECT_EQ(three.whereHorizontalRange, 10 + 210 + 247);

  EXPECT_EQ(JoinButtonLeft(0), 150);
  EXPECT_EQ(JoinButtonLeft(2), 200);
  EXPECT_EQ(FromPanelWidth(0), 175);  // the header and the add-join button
  EXPECT_EQ(FromPanelWidth(2), 225);
}

// Panels from joins given as pairs of table indexes; button order is join order.
std::vector<TFromPanel> Panels(int count, const std::vector<std::pair<int, int>>& joins) {
  std::vector<TFromPanel> panels(count);
  for (const auto& [a, b] : joins) {
    panels[a].joined.push_back(b);
    panels[b].joined.push_back(a);
  }
  for (auto& panel : panels) panel.width = FromPanelWidth(static_cast<int>(panel.joined.size()));
  return panels;
}

std::string Cells(const std::vector<TFromPanel>& panels) {
  std::string out;
  for (const auto& p : panels)
    out += std::to_string(p.row) + ":" + std::to_string(p.column) + "@" + std::to_string(p.at.x) +
           "," + std::to_string(p.at.y) + " ";
  return out;
}

TEST(SqlEditorLayout, FromGridKeepsJoinedTablesInOtherRows) {
  struct Case {
    const char* name;
    int count;
    std::vector<std::pair<int, int>> joins;
    int width;
    const char* cells;  // row:column@left,top per table
    int right, bottom;
  };
  const Case cases[] = {
      // A-B and A-C: A spans two columns of row 0, B and C share row 1
      // (the last joined placed first). The right extent only grows for a
      // panel starting beyond it.
      {"A-B A-C", 3, {{0, 1}, {0, 2}}, 1200, "0:0@8,8 1:1@258,68 1:0@8,68 ", 283, 68},
      // A table with three joins on a 650 pixel page (two columns) spans
      // both; its three partners go below it, two to a row.
      {"A with three on 650 px",
       4,
       {{0, 1}, {0, 2}, {0, 3}},
       650,
       "0:0@8,8 2:0@8,128 1:1@258,68 1:0@8,68 ",
       308,
       128},
      // Unjoined tables go below the lowest used row, one per row.
      {"unjoined", 3, {}, 1200, "0:0@8,8 1:0@8,68 2:0@8,128 ", 233, 128},
      // A chain A-B-C: each one row lower.
      {"chain", 3, {{0, 1}, {1, 2}}, 1200, "0:0@8,8 1:0@8,68 2:0@8,128 ", 258, 128},
      // B and C joined to each other and to A: C, visited first, brings B
      // below itself.
      {"triangle", 3, {{0, 1}, {0, 2}, {1, 2}}, 1200, "0:0@8,8 2:0@8,128 1:0@8,68 ", 283, 128},
  };
  for (Case c : cases) {
    auto panels = Panels(c.count, c.joins);
    const TFromExtents extents = ArrangeFromPanels(panels, c.width);
    EXPECT_EQ(Cells(panels), c.cells) << c.name;
    EXPECT_EQ(extents.right, c.right) << c.name;
    EXPECT_EQ(extents.bottom, c.bottom) << c.name;
    EXPECT_EQ(extents.verticalRange, c.bottom + 25) << c.name;
    EXPECT_EQ(extents.horizontalRange, c.right + 50) << c.name;
  }
  std::vector<TFromPanel> none;
  EXPECT_EQ(ArrangeFromPanels(none, 800).bottom, 0);
}

TEST(SqlEditorLayout, FromGridOfThreeHundredUnjoinedTablesIsFull) {
  auto panels = Panels(256, {});
  EXPECT_EQ(ArrangeFromPanels(panels, 800).bottom, 255 * 60 + 8);
  panels = Panels(300, {});
  try {
    ArrangeFromPanels(panels, 800);
    ADD_FAILURE() << "no error";
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::InternalError);
  }
}

TEST(SqlEditorLayout, JoinAnchorsOnTheEdgeFacingTheOtherPanel) {
  const TPanelRect panel{8, 68, 225, 25};
  EXPECT_EQ(JoinAnchor(panel, 150, 8), (TPoint{8 + 150 + 12, 68}));    // other above
  EXPECT_EQ(JoinAnchor(panel, 175, 128), (TPoint{8 + 175 + 12, 93}));  // other below
  EXPECT_EQ(JoinAnchor(panel, 150, 68), (TPoint{170, 93}));            // same row
}

TEST(SqlEditorLayout, WindowAndQueryPanelHeights) {
  const std::pair<int, int> windows[] = {{199, 300}, {200, 200}, {0, 300}, {640, 640}};
  for (const auto& [height, kept] : windows) EXPECT_EQ(SqlEditorHeight(height), kept) << height;
  const std::pair<int, int> panels[] = {
      {1000, 600}, {367, 220}, {300, 220}, {501, 301}, {999, 599}};
  for (const auto& [client, query] : panels)
    EXPECT_EQ(SqlQueryPanelHeight(client), query) << client;
}

}  // namespace
}  // namespace qy
