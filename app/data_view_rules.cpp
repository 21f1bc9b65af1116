/*
 * Turns what is typed, clicked or dragged in the data view into plain values for the form to act
 * on; state such as the sort column or the size at the start of a drag is passed in by the caller.
 * BuildGroupTree and NodeOf belong together: the first stores parents before their children in
 * record order, and the second relies on that order to find a record's node again.
 */
#include "app/data_view_rules.h"

#include <algorithm>
#include <cmath>

#include "lib/conversions.h"
#include "lib/net/internet.h"
#include "lib/strings/characters.h"

namespace qy {

TDataSearch TDataSearch::Make(const std::string& value) {
  TDataSearch s;
  // Two characters are needed, so a lone quote is searched as itself. The value "12" in quotes
  // gives the text 12 and leaves Integer, Number and Date unset, so it can hit string and memo
  // fields but no numeric one.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    s.Text = LocaleUpperCase(value.substr(1, value.size() - 2));
    return s;
  }
  s.Text = LocaleUpperCase(value);
  if (auto i = TryQyStrToInt(value)) s.Integer = *i;
  if (auto n = TryQyStrToFloat(value)) s.Number = *n;
  if (auto d = TryQyStrToDateTime(value)) s.Date = *d;
  return s;
}

bool TDataSearch::MatchesText(TDataType type, const std::string& text) const {
  if (type != dtString && type != dtMemo) return false;
  return LocaleUpperCase(text).find(Text) != std::string::npos;
}

bool TDataSearch::MatchesNumber(TDataType type, long double value) const {
  switch (type) {
    case dtInteger: return Integer && value == static_cast<long double>(*Integer);
    // The rounded difference decides: 1.2 finds 1.2004 but not 1.2006.
    case dtFloat: return Number && QyRound(*Number - value, 3) == 0;
    case dtDateTime: return Date && std::floor(*Date) == std::floor(static_cast<double>(value));
    default: return false;
  }
}

// Clicking column 3 three times from the natural order gives Ascending, then Reverse, then
// Natural, because `reversed` is set by the third click.
TSortStep NextSortStep(int clicked, int sortColumn, bool reversed) {
  if (clicked == 0 || (clicked == sortColumn && reversed)) return TSortStep::Natural;
  return clicked == sortColumn ? TSortStep::Reverse : TSortStep::Ascending;
}

namespace {

// False when a node would pass the limit; the tree then holds what fitted.
bool TryBuild(TExplorerTree& tree, const std::vector<std::vector<std::string>>& groups,
              int levels) {
  tree.Levels = levels;
  // Keeps the root alone, dropping what a failed attempt with two levels left behind.
  tree.Nodes.resize(1);
  // These point at the texts of the group in progress. A node is added when a text differs from
  // the one before it, so the records of a group must be adjacent; a text that comes back later
  // gets a second node.
  const std::string* first = nullptr;
  const std::string* second = nullptr;
  int child = -1;
  auto add = [&](const std::string& text, std::int64_t record, int parent) {
    // The root counts in size(), so the tree may reach 501 entries before a node is refused.
    if (tree.Nodes.size() > TExplorerTree::kMaxNodes) return false;
    tree.Nodes.push_back({text, record, parent});
    return true;
  };
  for (std::size_t r = 0; r < groups.size(); ++r) {
    const auto& keys = groups[r];
    if (keys.empty()) continue;
    if (!first || *first != keys[0]) {
      if (!add(keys[0], std::int64_t(r), 0)) return false;
      first = &keys[0];
      // A new first group restarts the second level: A/x followed by B/x gives an x under A and
      // another under B.
      second = nullptr;
      child = int(tree.Nodes.size()) - 1;
    }
    if (levels < 2 || keys.size() < 2) continue;
    if (!second || *second != keys[1]) {
      if (!add(keys[1], std::int64_t(r), child)) return false;
      second = &keys[1];
    }
  }
  return true;
}

}  // namespace

TExplorerTree BuildGroupTree(const std::string& title,
                             const std::vector<std::vector<std::string>>& groups) {
  TExplorerTree tree;
  tree.Nodes.push_back({title, 0, -1});
  bool two = false;
  for (const auto& keys : groups) two = two || keys.size() >= 2;
  // The one-level build runs when there is no second key or when two levels passed the limit; if
  // it fails too, Complete is false.
  tree.Complete = (two && TryBuild(tree, groups, 2)) || TryBuild(tree, groups, 1);
  return tree;
}

std::optional<int> TExplorerTree::NodeOf(const std::string& first,
                                         const std::string& second) const {
  // Children are stored after their parent, so the inner search starts behind it. When no child
  // has the second text, the parent itself is the answer.
  for (int i = 1; i < int(Nodes.size()); ++i) {
    if (Nodes[std::size_t(i)].Parent != 0 || Nodes[std::size_t(i)].Text != first) continue;
    if (Levels < 2) return i;
    for (int j = i + 1; j < int(Nodes.size()); ++j)
      if (Nodes[std::size_t(j)].Parent == i && Nodes[std::size_t(j)].Text == second) return j;
    return i;
  }
  return std::nullopt;
}

TCellLinkKind DataCellLinkKind(const std::string& text, bool popUpView, bool partialKey) {
  if (popUpView && !partialKey) return clPopUpView;
  if (UrlProtocol(text) != ipNone || IsEmailAddress(text)) return clInternet;
  return clNone;
}

std::string DataCellLinkText(TCellLinkKind kind, int field, const std::string& text) {
  switch (kind) {
    // The field number keeps equal values of different fields apart: 12 in field 3 gives "3;12".
    case clPopUpView: return std::to_string(field) + ";" + text;
    case clInternet: return text;
    default: return "";
  }
}

std::string DataCellAddress(const std::string& text) {
  return UrlProtocol(text) == ipNone && IsEmailAddress(text) ? "mailto:" + text : text;
}

TPaneGrip PaneGripAt(int x, int y, int width, int height, int border, bool picture) {
  // With a border of 2 and a width of 100, the right grip covers x from 94 to 99.
  const int reach = 3 * border;
  const bool right = x >= width - reach && x < width && y >= 0 && y < height;
  const bool bottom = y >= height - reach && y < height && x >= 0 && x < width;
  if (!right && !bottom) return TPaneGrip::None;
  if (picture || (right && bottom)) return TPaneGrip::Corner;
  return right ? TPaneGrip::Right : TPaneGrip::Bottom;
}

std::optional<TPaneSize> DraggedPaneSize(TPaneGrip grip, TPaneSize start, int startX, int startY,
                                         int x, int y) {
  constexpr int kNearEdge = 20;
  if (grip == TPaneGrip::None || x < kNearEdge || y < kNearEdge || startX <= 0 || startY <= 0)
    return std::nullopt;
  // The test above leaves both start values positive, so the divisions are defined. A panel 200
  // wide, pressed at x 190 and dragged to 285, has a ratio of 1.5 and becomes 300 wide.
  const double rx = double(x) / startX, ry = double(y) / startY;
  TPaneSize size = start;
  switch (grip) {
    case TPaneGrip::Right: size.Width = int(start.Width * rx); break;
    case TPaneGrip::Bottom: size.Height = int(start.Height * ry); break;
    default: {
      const double r = std::max(rx, ry);
      size.Width = int(start.Width * r);
      size.Height = int(start.Height * r);
    }
  }
  return size;
}

}  // namespace qy
