// The visual SQL editor's rules without a window: the mode the query is
// shown in, when typed text is parsed, the status line, the lines given to
// the view, the colour preferences and the colour of each scanned segment,
// the vertical tabs, the enabling of the commands, which aggregates fit a
// column, the text of a ".sql" file and the names a run may return.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/conversions.h"
#include "lib/datatypes.h"

namespace qy {

enum TSqlEditMode { smVisual, smTooComplex, smToValidate, smError };

// Notebook pages of the editor, by index.
enum TSqlEditorPage {
  spSelect = 0,
  spFrom = 1,
  spWhere = 2,
  spGroup = 3,
  spHaving = 4,
  spOrder = 5,
  spNonVisual = 6
};

// How a mode shows itself.
struct TSqlModeLook {
  TSqlEditMode mode = smVisual;
  int page = -1;             // the page to show; -1 leaves the page as it is
  int statusText = 0;        // text number for the status line; 0 none
  bool statusError = false;  // the status line shows the kept error text
  bool bold = false;
  bool tabsEnabled = true;  // false: no tab selected either
  bool okEnabled = true;
};

// The first condition that holds: model shown, dataset open (run), no
// error text kept, else the error.
TSqlModeLook ComputeSqlMode(bool modelShown, bool datasetOpen, bool errorTextEmpty);

// Typed text is applied at once when it is not empty and its length moved
// by more than 4 characters since the previous change (a paste, a block
// deleted); otherwise after the pause.
bool ApplySqlTextAtOnce(std::size_t newLength, std::size_t lastLength);
constexpr int kSqlRefreshDelayMs = 1500;
constexpr int kJoinEditDelayMs = 100;

// The two panels of the status line: a text holding CR LF puts the part
// before it in the first and the rest (at most 255 characters) in the
// second; any other text goes to the second.
struct TStatusPanels {
  std::string first;
  std::string second;
};
TStatusPanels SplitStatusText(const std::string& text);

// The editor's text as the view's lines: split at line ends (CR LF, LF or
// CR), empty lines dropped, tabs made blanks. Lines of blanks stay.
std::vector<std::string> CleanSqlLines(const std::string& text);

// The editor's colour preferences ("SqlSyntaxColors", "SqlConstColor",
// "SqlErrorColor", "SqlParenthesisColor"); names of the 16 basic colours in
// any case, an empty or unknown one giving the default.
struct TSqlColours {
  bool colouring = true;
  TColor constant = RGB(0, 0, 255);
  TColor error = RGB(255, 0, 0);
  TColor parenthesis = RGB(0, 0, 128);
};
// `value` returns the preference of a name, empty when unset.
template <typename ValueOf>
TSqlColours ReadSqlColours(ValueOf value);
TColor SqlBasicColor(const std::string& name, TColor defaultColor);

// The delimiters that make a segment a constant.
struct TSqlDelimiters {
  char constant = '\'';
  char date = '\'';
  char name = '"';
};
struct TSegmentStyle {
  TColor colour = 0;
  bool bold = false;
};
// Symbols 1 and 2 black; parentheses (3, 4) bold in the parenthesis colour;
// other symbols and the keywords (5 to 46) bold black; anything else (0) in
// the constant colour when it starts with a delimiter or a digit.
TSegmentStyle SqlSegmentStyle(int code, std::string_view text, bool failing,
                              const TSqlDelimiters& delimiters, const TSqlColours& colours);

// One vertical tab: its caption and its page.
struct TSqlTab {
  std::string caption;
  int page = 0;
};
std::vector<TSqlTab> BuildSqlTabs(int filterCount);
// The tab a tab index selects when the model has no table: FROM's.
int SqlTabForIndex(const std::vector<TSqlTab>& tabs, int index, bool hasTables);
// The WHERE filter a tab shows: k - 2 on WHERE tab k, -1 (HAVING) elsewhere.
int SqlTabFilter(const std::vector<TSqlTab>& tabs, int index);
// After the current filter was deleted and the tabs rebuilt: the index
// kept, but not beyond the last WHERE tab.
int SqlTabAfterFilterDeleted(const std::vector<TSqlTab>& tabs, int index);
// Whether a tab's caption is drawn as meaningful (else grey).
bool SqlTabMeaningful(TSqlEditMode mode, bool hasTables, bool hasGroupBy, int page);

// Aggregate functions, by the numbers the builder takes.
enum TSqlAggregate { saAvg = 0, saCount = 1, saMin = 2, saMax = 3, saSum = 4 };
// COUNT takes any column; SUM and AVG numbers; MIN and MAX also dates.
bool AggregateFits(TSqlAggregate aggregate, TDataType type);

// The ORDER page offers selected columns of these types only (string,
// integer, float, date, boolean).
bool OrderableType(TDataType type);

// What the commands look at.
struct TSqlCommandState {
  int page = spSelect;
  bool hasTables = false;
  bool currentTable = false;       // a table is current
  bool currentTableNamed = false;  // ... and it is not the expression table
  bool currentColumn = false;
  bool currentColumnSelected = false;
  TDataType currentColumnType = dtUnknown;
  int currentColumnOrder = 0;  // 0 none, 1 ascending, 2 descending
  int filterCount = 1;
  bool canUndo = false;
  bool canRedo = false;
  int selectIndex = -1, selectCount = 0;  // the selected-columns list
  int orderIndex = -1, orderCount = 0;    // the ORDER BY list
  bool fromTableHighlighted = false;      // in the list of database tables
};

enum TSqlCommand {
  scClearQuery,
  scLoadFromFile,
  scSaveToFile,
  scUndo,
  scRedo,
  scArrangeTables,
  scDisplayNames,
  scDisplayDescriptions,
  scDisplaySorted,
  scManualMode,
  scSelectField,
  scSelectAll,
  scSelectCount,
  scSelectSum,
  scSelectAvg,
  scSelectMin,
  scSelectMax,
  scUnselectField,
  scUnselectAll,
  scAddTable,
  scDeleteTable,
  scAddFilter,
  scDeleteFilter,
  scOrderAsc,
  scOrderDesc,
  scUnOrder,
  scRunQuery,
  scSelectMoveUp,
  scSelectMoveDown,
  scOrderMoveUp,
  scOrderMoveDown,
  scSqlCommandCount
};
struct TCommandLook {
  bool visible = false;
  bool enabled = false;
};
TCommandLook SqlCommandLook(TSqlCommand command, const TSqlCommandState& state);
// The pop-up menu's item for a command (its button's enabling, with the
// menu's own additions).
bool SqlPopupEnabled(TSqlCommand command, const TSqlCommandState& state);

// A table or a column as the editor's lists may show it.
struct TSqlListName {
  std::string name;
  std::string caption;  // empty: the name
};
// What a list shows, entry by entry: the caption (the name when it has
// none) when `captions`, else the name; sorted without regard to case when
// `sorted`, else in the given order. Each entry: the text shown and the
// index of its object in `names`.
struct TSqlListEntry {
  std::string text;
  int index = 0;
};
std::vector<TSqlListEntry> SqlDisplayList(const std::vector<TSqlListName>& names, bool captions,
                                          bool sorted);

// A ".sql" file's bytes as UTF-8 text: valid UTF-8 as it is, else read as
// Windows-1252. A NUL byte ends the text.
std::string DecodeSqlFile(std::string_view bytes);

// The first result column name holding a comma, a double quote or a
// point (error 199), or none.
const std::string* ForbiddenColumnName(const std::vector<std::string>& names);

// "TextFile", "Hyperfile" and "Excel" run the SQL with this system's own
// parser: a parse failure is then an error, not a text for the server.
bool ParsesLocally(const std::string& connector);

// The join editor's place under a FROM panel: `x`, `y` the panel's
// bottom-left corner on the screen.
struct TPoint {
  int x = 0;
  int y = 0;
  bool operator==(const TPoint&) const = default;
};
TPoint JoinEditorPosition(TPoint corner, int panelWidth, int panelHeight, int editorWidth,
                          int screenWidth, int screenHeight);

// ---------------------------------------------------------------------------

template <typename ValueOf>
TSqlColours ReadSqlColours(ValueOf value) {
  TSqlColours colours;
  colours.colouring = std::string(value("SqlSyntaxColors")) != "0";
  colours.constant = SqlBasicColor(value("SqlConstColor"), colours.constant);
  colours.error = SqlBasicColor(value("SqlErrorColor"), colours.error);
  colours.parenthesis = SqlBasicColor(value("SqlParenthesisColor"), colours.parenthesis);
  return colours;
}

}  // namespace qy
