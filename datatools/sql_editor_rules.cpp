/*
 * Holds the decisions behind the visual SQL editor: the mode it shows, its tabs, which commands
 * are available, and how text, files and lists are prepared for display. Each function works from
 * its arguments alone, so the caller has to pass the current state and apply the result.
 * SqlPopupEnabled builds on SqlCommandLook, which hands the SELECT page's commands to
 * SelectPageLook. The tab functions share the order laid down by BuildSqlTabs and depend on it for
 * their index arithmetic.
 */
#include "datatools/sql_editor_rules.h"

#include <algorithm>
#include <cctype>

#include "lib/messages.h"
#include "lib/strings/characters.h"
#include "lib/strings/collation.h"
#include "platform/utf8.h"

namespace qy {

// A shown model wins over the other two flags and keeps the default look. The error case returns
// early, so it keeps the default page and tabs and only blocks OK; the other two cases move to the
// non-visual page and disable the tabs.
TSqlModeLook ComputeSqlMode(bool modelShown, bool datasetOpen, bool errorTextEmpty) {
  TSqlModeLook look;
  if (modelShown) return look;
  if (datasetOpen) {
    look.mode = smTooComplex;
    look.statusText = Msg::SqlTooComplexToShow;
  } else if (errorTextEmpty) {
    look.mode = smToValidate;
    look.statusText = Msg::SqlToValidateByServer;
    look.bold = true;
  } else {
    look.mode = smError;
    look.statusError = true;
    look.bold = true;
    look.okEnabled = false;
    return look;
  }
  look.page = spNonVisual;
  look.tabsEnabled = false;
  return look;
}

bool ApplySqlTextAtOnce(std::size_t newLength, std::size_t lastLength) {
  // The lengths are unsigned, so the smaller is taken from the larger. A change from 10 to 15
  // characters applies at once, 10 to 14 does not, and emptying the text never does.
  const std::size_t moved =
      newLength > lastLength ? newLength - lastLength : lastLength - newLength;
  return newLength > 0 && moved > 4;
}

// Without a line break the whole text goes uncut into the second part; with one, the second part
// is limited to 255.
TStatusPanels SplitStatusText(const std::string& text) {
  const auto at = text.find("\r\n");
  if (at == std::string::npos) return {"", text};
  return {text.substr(0, at), utf8::Left(text.substr(at + 2), 255)};
}

// Tabs become spaces and empty lines disappear, so "a\tb\r\n\r\nc" gives "a b" and "c". A line
// holding only spaces is kept.
std::vector<std::string> CleanSqlLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  auto flush = [&] {
    if (!line.empty()) lines.push_back(line);
    line.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      flush();
    } else {
      line += c == '\t' ? ' ' : c;
    }
  }
  // Text that does not end in a line break still has its last line pending here.
  flush();
  return lines;
}

TColor SqlBasicColor(const std::string& name, TColor defaultColor) {
  for (const auto& named : BasicColors())
    if (!name.empty() && SameTextAscii(named.name, name)) return named.color;
  return defaultColor;
}

// The tests run in order of precedence: a failing segment takes the error style whatever its code,
// and the first character is looked at only for codes outside 1 to 46.
TSegmentStyle SqlSegmentStyle(int code, std::string_view text, bool failing,
                              const TSqlDelimiters& delimiters, const TSqlColours& colours) {
  if (failing) return {colours.error, true};
  if (code == 1 || code == 2) return {0, false};
  if (code == 3 || code == 4) return {colours.parenthesis, true};
  if (code >= 5 && code <= 46) return {0, true};
  // front() needs at least one character.
  if (text.empty()) return {0, false};
  const char first = text.front();
  const bool constant = first == delimiters.constant || first == delimiters.date ||
                        first == delimiters.name || std::isdigit(static_cast<unsigned char>(first));
  return {constant ? colours.constant : 0, false};
}

std::vector<TSqlTab> BuildSqlTabs(int filterCount) {
  std::vector<TSqlTab> tabs = {{"SELECT", spSelect}, {"FROM", spFrom}};
  // A single WHERE tab stands for both no filter and one filter; numbering starts with two.
  if (filterCount <= 1) tabs.push_back({"WHERE", spWhere});
  else
    for (int i = 1; i <= filterCount; ++i) tabs.push_back({"WHERE " + std::to_string(i), spWhere});
  tabs.push_back({"GROUP", spGroup});
  tabs.push_back({"HAVING", spHaving});
  tabs.push_back({"ORDER", spOrder});
  return tabs;
}

int SqlTabForIndex(const std::vector<TSqlTab>& tabs, int index, bool hasTables) {
  // Without tables every tab but FROM leads back to index 1, where BuildSqlTabs puts FROM.
  return hasTables || tabs.at(index).page == spFrom ? index : 1;
}

int SqlTabFilter(const std::vector<TSqlTab>& tabs, int index) {
  // GROUP, HAVING and ORDER follow the WHERE tabs, so the last WHERE is at size - 4. Three filters
  // make 8 tabs, and index 4 is filter 2, counted from 0. A tab added after WHERE must change this
  // offset here and in SqlTabAfterFilterDeleted.
  const int lastWhere = static_cast<int>(tabs.size()) - 4;
  return index >= 2 && index <= lastWhere ? index - 2 : -1;
}

// Needs the tabs as they are after the deletion: when the last of three filters goes, 7 tabs
// remain and index 4 becomes 3. Smaller indexes stay as they are.
int SqlTabAfterFilterDeleted(const std::vector<TSqlTab>& tabs, int index) {
  return std::min(index, static_cast<int>(tabs.size()) - 4);
}

// GROUP and HAVING count only when the query groups, and without tables FROM alone has a meaning.
bool SqlTabMeaningful(TSqlEditMode mode, bool hasTables, bool hasGroupBy, int page) {
  if (mode == smTooComplex || mode == smToValidate) return false;
  if (!hasTables) return page == spFrom;
  return hasGroupBy || (page != spGroup && page != spHaving);
}

bool AggregateFits(TSqlAggregate aggregate, TDataType type) {
  const bool number = type == dtInteger || type == dtFloat;
  switch (aggregate) {
    case saCount: return true;
    case saSum:
    case saAvg: return number;
    case saMin:
    case saMax: return number || type == dtDateTime;
  }
  return false;
}

// Depends on the order of TDataType: a type inserted before dtBoolean becomes orderable.
bool OrderableType(TDataType type) { return type <= dtBoolean; }

namespace {

bool OnPages(int page, std::initializer_list<int> pages) {
  return std::find(pages.begin(), pages.end(), page) != pages.end();
}

TCommandLook SelectPageLook(TSqlCommand command, const TSqlCommandState& s) {
  const bool numeric = s.currentColumnType == dtInteger || s.currentColumnType == dtFloat;
  const bool namedColumn = s.currentColumn && s.currentTableNamed;
  bool enabled = false;
  switch (command) {
    case scSelectField: enabled = s.currentColumn && !s.currentColumnSelected; break;
    case scSelectAll:
    case scUnselectAll: enabled = s.currentTableNamed; break;
    case scSelectCount: enabled = namedColumn; break;
    case scUnselectField: enabled = s.currentColumn && s.currentColumnSelected; break;
    case scSelectMoveUp: enabled = s.selectIndex > 0; break;
    // The lower bound is needed here because an index of -1, no selection, would pass the upper
    // test; moving up excludes it through > 0.
    case scSelectMoveDown: enabled = s.selectIndex >= 0 && s.selectIndex < s.selectCount - 1; break;
    default: enabled = namedColumn && numeric; break;  // SUM, AVG, MIN, MAX
  }
  return {s.page == spSelect, enabled};
}

}  // namespace

// The first value tells whether the command belongs to the current page, the second whether it can
// act now. They are independent, so a command can be enabled while its page is not the current
// one.
TCommandLook SqlCommandLook(TSqlCommand command, const TSqlCommandState& s) {
  switch (command) {
    case scClearQuery:
    case scLoadFromFile:
    case scSaveToFile:
    case scDisplayNames:
    case scDisplayDescriptions:
    case scManualMode:
    case scRunQuery: return {true, true};
    case scUndo: return {true, s.canUndo};
    case scRedo: return {true, s.canRedo};
    case scArrangeTables: return {OnPages(s.page, {spSelect, spFrom, spWhere}), s.hasTables};
    case scDisplaySorted: return {OnPages(s.page, {spSelect, spWhere, spNonVisual}), true};
    case scSelectField:
    case scSelectAll:
    case scSelectCount:
    case scSelectSum:
    case scSelectAvg:
    case scSelectMin:
    case scSelectMax:
    case scUnselectField:
    case scUnselectAll:
    case scSelectMoveUp:
    case scSelectMoveDown: return SelectPageLook(command, s);
    case scAddTable: return {s.page == spFrom, true};
    case scDeleteTable: return {s.page == spFrom, s.currentTable};
    case scAddFilter: return {s.page == spWhere, true};
    case scDeleteFilter: return {s.page == spWhere, s.filterCount > 1};
    case scOrderAsc:
    case scOrderDesc: return {s.page == spOrder, s.currentColumn};
    case scUnOrder: return {s.page == spOrder, s.currentColumn && s.currentColumnOrder != 0};
    case scOrderMoveUp: return {s.page == spOrder, s.orderIndex > 0};
    case scOrderMoveDown:
      return {s.page == spOrder, s.orderIndex >= 0 && s.orderIndex < s.orderCount - 1};
    case scSqlCommandCount: break;
  }
  return {};
}

// Enabled alone does not imply the right page, so the popup adds a page test for several commands.
// Adding a table depends on the highlighted FROM table instead, and adding a filter is always
// possible.
bool SqlPopupEnabled(TSqlCommand command, const TSqlCommandState& s) {
  const bool enabled = SqlCommandLook(command, s).enabled;
  switch (command) {
    case scSelectField:
    case scSelectAll:
    case scUnselectField:
    case scUnselectAll: return enabled && s.page == spSelect;
    case scAddTable: return s.page == spFrom && s.fromTableHighlighted;
    case scDeleteFilter: return enabled && s.page == spWhere;
    case scAddFilter: return true;
    default: return enabled;
  }
}

std::vector<TSqlListEntry> SqlDisplayList(const std::vector<TSqlListName>& names, bool captions,
                                          bool sorted) {
  std::vector<TSqlListEntry> list;
  list.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const TSqlListName& n = names[i];
    // The index into names travels with the text, so a line can be traced back after sorting. An
    // empty caption falls back to the name.
    list.push_back({captions && !n.caption.empty() ? n.caption : n.name, int(i)});
  }
  if (sorted)
    std::stable_sort(list.begin(), list.end(),
                     [collator = TTextCollator()](const TSqlListEntry& a, const TSqlListEntry& b) {
                       return collator(a.text, b.text);
                     });
  return list;
}

std::string DecodeSqlFile(std::string_view bytes) {
  // Anything from the first NUL on is dropped before the conversion.
  const auto nul = bytes.find('\0');
  if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
  return utf8::FromExternal(bytes);
}

// The result points into the caller's list, so it holds only while that list is alive and
// unchanged; null means that no name has a comma, double quote or dot.
const std::string* ForbiddenColumnName(const std::vector<std::string>& names) {
  for (const auto& name : names)
    if (name.find_first_of(",\".") != std::string::npos) return &name;
  return nullptr;
}

bool ParsesLocally(const std::string& connector) {
  return SameTextAscii(connector, "TextFile") || SameTextAscii(connector, "Hyperfile") ||
         SameTextAscii(connector, "Excel");
}

// An editor too wide is aligned with the panel's right edge, and one too low is moved above the
// panel, taking 350 as its height. For corner (900, 600), a 175 by 25 panel, a 400 wide editor and
// a 1024 by 768 screen, the result is (675, 225). A moved coordinate does not go below 0.
TPoint JoinEditorPosition(TPoint corner, int panelWidth, int panelHeight, int editorWidth,
                          int screenWidth, int screenHeight) {
  TPoint at = corner;
  if (corner.x + editorWidth > screenWidth) at.x = std::max(0, corner.x + panelWidth - editorWidth);
  if (corner.y + 350 > screenHeight) at.y = std::max(0, corner.y - panelHeight - 350);
  return at;
}

}  // namespace qy
