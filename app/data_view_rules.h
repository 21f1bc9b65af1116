// The data view's rules without a window: what a search finds, what a header
// click does to the order, and the explorer tree of the report's groups.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/datatypes.h"
#include "lib/dates.h"

namespace qy {

// A value searched in the grid. A value between double quotes is searched
// as text only; any other is searched as text and, when it reads so, as an
// integer, a number (equal to three decimals) and a day.
struct TDataSearch {
  std::string Text;  // upper-cased
  std::optional<std::int64_t> Integer;
  std::optional<long double> Number;
  std::optional<TDateTime> Date;

  static TDataSearch Make(const std::string& value);
  // Booleans and pictures are never searched.
  bool MatchesText(TDataType type, const std::string& text) const;
  bool MatchesNumber(TDataType type, long double value) const;
};

// What a click on the header of `clicked` does: column 0 or a third click
// gives back the natural order.
enum class TSortStep : std::uint8_t { Natural, Reverse, Ascending };
TSortStep NextSortStep(int clicked, int sortColumn, bool reversed);

// One node of the explorer: the root (index 0) is the document's title,
// children are the first group's values, grandchildren the second group's.
struct TExplorerNode {
  std::string Text;
  std::int64_t Record = 0;  // the first record of the group
  int Parent = -1;
};
struct TExplorerTree {
  static constexpr std::size_t kMaxNodes = 500;  // besides the root
  std::vector<TExplorerNode> Nodes;
  int Levels = 0;
  bool Complete = false;
  // The node of a record's groups; nullopt when the tree has none (a
  // partial tree): the caller then leaves the selection as it was.
  std::optional<int> NodeOf(const std::string& first, const std::string& second) const;
};
// `groups` gives each record's group texts in record order (one or two).
// Two levels are tried first when there are two group fields; a tree that
// would pass 500 nodes is built again with one level, and failing that
// stays as far as it was built.
TExplorerTree BuildGroupTree(const std::string& title,
                             const std::vector<std::vector<std::string>>& groups);

// What a grid cell links to: 0 nothing, 1 the field's dictionary pop-up
// view, 2 a web or mail address written in the cell.
enum TCellLinkKind : std::uint8_t { clNone, clPopUpView, clInternet };
// A break key cut to a partial key shows no pop-up view: its value is not
// one of the view's keys.
TCellLinkKind DataCellLinkKind(const std::string& text, bool popUpView, bool partialKey);
// The text by which the visited list knows a cell's link.
std::string DataCellLinkText(TCellLinkKind kind, int field, const std::string& text);
// The address an internet cell opens: a mail address gets "mailto:".
std::string DataCellAddress(const std::string& text);

// The record pane's memo and picture panels are resized by their edges:
// within three border widths of the right edge, of the bottom edge, or of
// both (the corner). A picture keeps its proportions: any edge is its corner.
enum class TPaneGrip : std::uint8_t { None, Right, Bottom, Corner };
TPaneGrip PaneGripAt(int x, int y, int width, int height, int border, bool picture);
struct TPaneSize {
  int Width = 0, Height = 0;
  bool operator==(const TPaneSize&) const = default;
};
// The size while the grip is dragged, the mouse at (x, y) in the panel and
// pressed at (startX, startY): the right edge scales the width by
// x / startX, the bottom edge the height by y / startY (truncated), the
// corner both by the larger ratio. A mouse less than 20 pixels from the
// left or top edge changes nothing (nullopt).
std::optional<TPaneSize> DraggedPaneSize(TPaneGrip grip, TPaneSize start, int startX, int startY,
                                         int x, int y);

}  // namespace qy
