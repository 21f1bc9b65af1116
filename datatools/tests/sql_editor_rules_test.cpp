// The SQL editor's rules without a window: modes, when typed text is
// parsed, the status line, the view's lines, colours, tabs, the commands'
// enabling, aggregates by type, ".sql" files and result column names.
#include "datatools/sql_editor_rules.h"

#include <gtest/gtest.h>

#include <map>

#include "datatools/data_query_rules.h"
#include "lib/msg_names.h"

namespace qy {
namespace {

// The conditions are tried in the order shown, open, noError. The first row has shown and open
// both true and still gives smVisual; smError is what remains when none holds, and it is the one
// mode that disables OK.
TEST(SqlEditorMode, FirstConditionThatHoldsWins) {
  struct Case {
    bool shown, open, noError;
    TSqlEditMode mode;
    // A page of -1 means the mode names no page, and a text of 0 that it has no message for the
    // status line.
    int page, text;
    bool bold, tabs, ok;
  };
  const Case cases[] = {
      {true, true, false, smVisual, -1, 0, false, true, true},
      {false, true, false, smTooComplex, spNonVisual, Msg::SqlTooComplexToShow, false, false, true},
      {false, false, true, smToValidate, spNonVisual, Msg::SqlToValidateByServer, true, false,
       true},
      {false, false, false, smError, -1, 0, true, true, false},
  };
  for (const Case& c : cases) {
    const TSqlModeLook look = ComputeSqlMode(c.shown, c.open, c.noError);
    EXPECT_EQ(look.mode, c.mode);
    EXPECT_EQ(look.page, c.page) << c.mode;
    EXPECT_EQ(look.statusText, c.text) << c.mode;
    EXPECT_EQ(look.statusError, c.mode == smError);
    EXPECT_EQ(look.bold, c.bold) << c.mode;
    EXPECT_EQ(look.tabsEnabled, c.tabs) << c.mode;
    EXPECT_EQ(look.okEnabled, c.ok) << c.mode;
  }
}

TEST(SqlEditorText, ApplyRuleStatusLineAndLines) {
  // Four characters wait for the pause, five are applied at once, both ways.
  EXPECT_FALSE(ApplySqlTextAtOnce(14, 10));
  // The length of the change counts, not its direction: 15 - 10 and 10 - 5 are both five.
  EXPECT_TRUE(ApplySqlTextAtOnce(15, 10));
  EXPECT_FALSE(ApplySqlTextAtOnce(6, 10));
  EXPECT_TRUE(ApplySqlTextAtOnce(5, 10));
  EXPECT_FALSE(ApplySqlTextAtOnce(0, 10));  // an emptied text waits too

  // The first CR LF divides the text between the two panels, and the second part is cut to 255
  // characters, so 45 of the 300 are lost.
  const TStatusPanels split = SplitStatusText("Requête SQL invalide.\r\n" + std::string(300, 'x'));
  EXPECT_EQ(split.first, "Requête SQL invalide.");
  EXPECT_EQ(split.second, std::string(255, 'x'));
  // A lone line feed does not divide: the whole text goes to the second panel and the first stays
  // empty.
  const TStatusPanels plain = SplitStatusText("one\ntwo");
  EXPECT_EQ(plain.first, "");
  EXPECT_EQ(plain.second, "one\ntwo");

  // CR LF, a lone CR and a lone LF each end a line, and a tab becomes a space. Empty lines are
  // dropped, but a line of two spaces is not empty and stays.
  const std::vector<std::string> lines = CleanSqlLines("SELECT\tA\r\n\r\n  \nFROM T\rWHERE\n\n");
  EXPECT_EQ(lines, (std::vector<std::string>{"SELECT A", "  ", "FROM T", "WHERE"}));
}

TEST(SqlEditorColours, PreferencesAndSegments) {
  std::map<std::string, std::string> prefs;
  // Looking up a key that is absent from the map yields an empty string, so the first read sees
  // each preference as empty and must return the defaults. The map is captured by reference, which
  // lets the second read see the new values.
  auto read = [&] { return ReadSqlColours([&](const char* key) { return prefs[key]; }); };
  TSqlColours colours = read();
  EXPECT_TRUE(colours.colouring);
  EXPECT_EQ(colours.constant, RGB(0, 0, 255));
  EXPECT_EQ(colours.error, RGB(255, 0, 0));
  EXPECT_EQ(colours.parenthesis, RGB(0, 0, 128));
  // Colour names are recognised in lower and upper case alike.
  prefs = {{"SqlSyntaxColors", "0"},
           {"SqlConstColor", "fuchsia"},
           {"SqlErrorColor", "Crimson"},
           {"SqlParenthesisColor", "TEAL"}};
  colours = read();
  EXPECT_FALSE(colours.colouring);
  EXPECT_EQ(colours.constant, RGB(255, 0, 255));
  EXPECT_EQ(colours.error, RGB(255, 0, 0));  // unknown: the default
  EXPECT_EQ(colours.parenthesis, RGB(0, 128, 128));

  // The expected colours below come from a default-constructed set, so these cases follow the
  // defaults if they change.
  const TSqlColours c;
  // The delimiters decide what counts as a constant when the code is 0: text opening with one of
  // these three is coloured, as is a number. The double quote is not among them, so "Name" in
  // double quotes stays plain.
  const TSqlDelimiters d{'\'', '#', '['};
  struct Case {
    int code;
    const char* text;
    // A failing segment takes the error colour and bold whatever its code, even where the same
    // text would otherwise be a plain constant.
    bool failing;
    TColor colour;
    bool bold;
  };
  const Case cases[] = {
      {1, ".", false, 0, false},
      {2, ",", false, 0, false},
      {3, "(", false, c.parenthesis, true},
      {4, ")", false, c.parenthesis, true},
      {5, "=", false, 0, true},
      {10, "<", false, 0, true},
      {11, "SELECT", false, 0, true},
      {46, "DESCENDING", false, 0, true},
      {0, "'abc'", false, c.constant, false},
      {0, "#2024-01-01#", false, c.constant, false},
      {0, "[Order]", false, c.constant, false},
      {0, "42", false, c.constant, false},
      {0, "Name", false, 0, false},
      {0, "\"Name\"", false, 0, false},
      {11, "SELECT", true, c.error, true},
      {0, "'x", true, c.error, true},
  };
  for (const Case& k : cases) {
    const TSegmentStyle style = SqlSegmentStyle(k.code, k.text, k.failing, d, c);
    EXPECT_EQ(style.colour, k.colour) << k.code << " " << k.text;
    EXPECT_EQ(style.bold, k.bold) << k.code << " " << k.text;
  }
}

// The page number follows the caption without a space: "WHERE 12" is the tab "WHERE 1" on page 2,
// and "WHERE 22" is "WHERE 2" on that same page.
std::string Captions(const std::vector<TSqlTab>& tabs) {
  std::string out;
  for (const auto& tab : tabs)
    out += (out.empty() ? "" : ",") + tab.caption + std::to_string(tab.page);
  return out;
}

TEST(SqlEditorTabs, OneTabPerFilterAndTheFilterEachShows) {
  EXPECT_EQ(Captions(BuildSqlTabs(1)), "SELECT0,FROM1,WHERE2,GROUP3,HAVING4,ORDER5");
  const auto tabs = BuildSqlTabs(2);
  EXPECT_EQ(Captions(tabs), "SELECT0,FROM1,WHERE 12,WHERE 22,GROUP3,HAVING4,ORDER5");
  // Tab indexes and pages part ways once there are two filters: tabs 2 and 3 both lie on page 2
  // and show filters 0 and 1. The other tabs have no filter and give -1.
  const int filters[] = {-1, -1, 0, 1, -1, -1, -1};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(SqlTabFilter(tabs, i), filters[i]) << i;

  // Deleting the current filter: the index is kept unless it passed the
  // last WHERE tab of the rebuilt tabs.
  const auto one = BuildSqlTabs(1);
  EXPECT_EQ(SqlTabAfterFilterDeleted(one, 2), 2);
  EXPECT_EQ(SqlTabAfterFilterDeleted(one, 3), 2);
  EXPECT_EQ(SqlTabAfterFilterDeleted(BuildSqlTabs(2), 3), 3);

  // With false, index 0 leads to the FROM tab, the one page that the cases below leave meaningful
  // when there are no tables. With true the index is kept.
  EXPECT_EQ(SqlTabForIndex(tabs, 0, false), 1);
  EXPECT_EQ(SqlTabForIndex(tabs, 5, true), 5);

  struct Case {
    TSqlEditMode mode;
    bool tables, group;
    // One digit per page, in the order SELECT, FROM, WHERE, GROUP, HAVING, ORDER. Without grouping
    // GROUP and HAVING go out, and in the two modes that cannot show the query as panels nothing
    // is meaningful.
    const char* meaningful;  // pages 0 to 5
  };
  const Case cases[] = {{smToValidate, true, true, "000000"}, {smTooComplex, true, true, "000000"},
                        {smVisual, false, true, "010000"},    {smVisual, true, false, "111001"},
                        {smVisual, true, true, "111111"},     {smError, true, false, "111001"}};
  for (const Case& c : cases) {
    std::string got;
    for (int page = 0; page < 6; ++page)
      got += SqlTabMeaningful(c.mode, c.tables, c.group, page) ? '1' : '0';
    EXPECT_EQ(got, c.meaningful) << c.mode << c.tables << c.group;
  }
}

TEST(SqlEditorCommands, AggregatesByType) {
  struct Case {
    TDataType type;
    const char* fits;  // Avg Count Min Max Sum
  };
  const Case cases[] = {{dtString, "01000"},   {dtInteger, "11111"}, {dtFloat, "11111"},
                        {dtDateTime, "01110"}, {dtBoolean, "01000"}, {dtMemo, "01000"}};
  for (const Case& c : cases) {
    std::string got;
    // The loop relies on the enumeration running from saAvg to saSum in the order of the digits.
    // Reordering it would shift the expected strings.
    for (int a = saAvg; a <= saSum; ++a)
      got += AggregateFits(static_cast<TSqlAggregate>(a), c.type) ? '1' : '0';
    EXPECT_EQ(got, c.fits) << c.type;
  }
}

TEST(SqlEditorCommands, OrderPageOffersNoMemoImageOrUntypedColumn) {
  std::string got;
  // Walking up to kDataTypeCount means that a newly added type lengthens the string and fails the
  // test until someone decides whether it can be ordered.
  for (int type = dtString; type < kDataTypeCount; ++type)
    got += OrderableType(static_cast<TDataType>(type)) ? '1' : '0';
  EXPECT_EQ(got, "11111000");  // string, integer, float, date, boolean
}

// Visible and enabled flags of every command, "ve" per command, for states
// that tell the rules apart.
std::string Looks(const TSqlCommandState& state) {
  // The two flags are independent: "-e" is a command hidden on this page though its enabling rule
  // holds, "v-" one shown but greyed. The strings follow the order of TSqlCommand, so inserting a
  // command shifts each expected row.
  std::string out;
  for (int c = 0; c < scSqlCommandCount; ++c) {
    const TCommandLook look = SqlCommandLook(static_cast<TSqlCommand>(c), state);
    out += std::string(look.visible ? "v" : "-") + (look.enabled ? "e" : "-") + " ";
  }
  return out;
}

TEST(SqlEditorCommands, VisibilityFollowsThePageEnablingTheSelection) {
  TSqlCommandState empty;  // SELECT page, nothing current
  // Each state is a copy of an earlier one with a few members changed, so a difference between two
  // rows can be traced to those members.
  TSqlCommandState stringColumn = empty;
  stringColumn.hasTables = stringColumn.currentTable = stringColumn.currentTableNamed = true;
  stringColumn.currentColumn = true;
  stringColumn.currentColumnType = dtString;
  stringColumn.canUndo = true;
  // First of two selected columns: SelectUp is disabled and SelectDown enabled. The number state
  // below moves to index 1 and reverses them.
  stringColumn.selectIndex = 0;
  stringColumn.selectCount = 2;
  TSqlCommandState number = stringColumn;
  number.currentColumnType = dtFloat;
  number.currentColumnSelected = true;
  number.selectIndex = 1;
  TSqlCommandState expression = number;  // a calculated column chosen
  // Without a named table the field and function commands go off, and of the select commands only
  // UnselectField stays enabled.
  expression.currentTableNamed = false;
  TSqlCommandState from = number;
  from.page = spFrom;
  TSqlCommandState where = number;
  where.page = spWhere;
  where.filterCount = 2;
  TSqlCommandState order = number;
  order.page = spOrder;
  // An order on the current column is what enables UnOrder. With a single entry in the order list,
  // OrderUp and OrderDown are visible but both disabled.
  order.currentColumnOrder = 1;
  order.orderIndex = 0;
  order.orderCount = 1;
  order.canRedo = true;

  // Order: Clear Load Save Undo Redo Arrange Names Descriptions Sorted
  // Manual | SelectField SelectAll Count Sum Avg Min Max UnselectField
  // UnselectAll | AddTable DeleteTable AddFilter DeleteFilter | Asc Desc
  // UnOrder | Run | SelectUp SelectDown OrderUp OrderDown
  struct Case {
    const char* name;
    TSqlCommandState state;
    const char* looks;
  };
  const Case cases[] = {
      {"empty", empty,
       "ve ve ve v- v- v- ve ve ve ve v- v- v- v- v- v- v- v- v- -e -- -e -- -- -- -- ve v- v- -- "
       "-- "},
      {"string", stringColumn,
       "ve ve ve ve v- ve ve ve ve ve ve ve ve v- v- v- v- v- ve -e -e -e -- -e -e -- ve v- ve -- "
       "-- "},
      {"number", number,
       "ve ve ve ve v- ve ve ve ve ve v- ve ve ve ve ve ve ve ve -e -e -e -- -e -e -- ve ve v- -- "
       "-- "},
      {"expression", expression,
       "ve ve ve ve v- ve ve ve ve ve v- v- v- v- v- v- v- ve v- -e -e -e -- -e -e -- ve ve v- -- "
       "-- "},
      {"from", from,
       "ve ve ve ve v- ve ve ve -e ve -- -e -e -e -e -e -e -e -e ve ve -e -- -e -e -- ve -e -- -- "
       "-- "},
      {"where", where,
       "ve ve ve ve v- ve ve ve ve ve -- -e -e -e -e -e -e -e -e -e -e ve ve -e -e -- ve -e -- -- "
       "-- "},
      {"order", order,
       "ve ve ve ve ve -e ve ve -e ve -- -e -e -e -e -e -e -e -e -e -e -e -- ve ve ve ve -e -- v- "
       "v- "},
  };
  for (const Case& c : cases) EXPECT_EQ(Looks(c.state), c.looks) << c.name;

  // The pop-up menu's additions.
  TSqlCommandState s = from;
  // On the FROM page the AddTable button is enabled in this very state, yet the menu item also
  // wants a highlighted table.
  EXPECT_FALSE(SqlPopupEnabled(scAddTable, s));
  s.fromTableHighlighted = true;
  EXPECT_TRUE(SqlPopupEnabled(scAddTable, s));
  EXPECT_FALSE(SqlPopupEnabled(scSelectAll, s));  // select items only on SELECT
  EXPECT_TRUE(SqlPopupEnabled(scSelectSum, s));   // the functions follow their buttons
  EXPECT_TRUE(SqlPopupEnabled(scAddFilter, s));
  EXPECT_FALSE(SqlPopupEnabled(scDeleteFilter, number));
  EXPECT_TRUE(SqlPopupEnabled(scDeleteFilter, where));
}

TEST(SqlEditorFiles, TextOfAFileAndNamesARunMayReturn) {
  EXPECT_EQ(DecodeSqlFile("SELECT 'é'"), "SELECT 'é'");
  // The byte E9 followed by a quote is not valid UTF-8, so the text is read in a single-byte Latin
  // encoding, where it is é. The line above shows that valid UTF-8 is left alone.
  EXPECT_EQ(DecodeSqlFile("SELECT '\xe9'"), "SELECT 'é'");
  // The explicit length of 13 (8 + 1 + 4) keeps the zero byte inside the string; without it the
  // constructor would stop there by itself and the test would prove nothing.
  EXPECT_EQ(DecodeSqlFile(std::string("SELECT A\0FROM", 13)), "SELECT A");

  const std::vector<std::string> good = {"A", "B_1", "Montant total"};
  // A null pointer means that no name is refused. Spaces and underscores are accepted.
  EXPECT_EQ(ForbiddenColumnName(good), nullptr);
  for (const char* bad : {"a,b", "x.y", "say \"hi\""}) {
    // Starting again from the good names leaves one bad name, in last place, so the search has to
    // pass over the good ones to find it.
    std::vector<std::string> names = good;
    names.push_back(bad);
    ASSERT_NE(ForbiddenColumnName(names), nullptr) << bad;
    EXPECT_EQ(*ForbiddenColumnName(names), bad);
  }

  // Names are compared whole and without regard to case, which is why "TextFiles" is not taken for
  // "TextFile".
  for (const char* local : {"TextFile", "textfile", "HYPERFILE", "Excel"})
    EXPECT_TRUE(ParsesLocally(local)) << local;
  for (const char* server : {"ODBC", "TextFiles", ""}) EXPECT_FALSE(ParsesLocally(server));
}

TEST(SqlEditorLists, NamesOrCaptionsSortedOrNot) {
  const std::vector<TSqlListName> names = {
      {"orders", "Commandes"}, {"Zones", ""}, {"customers", "clients"}, {"Articles", "Produits"}};
  struct Case {
    bool captions, sorted;
    std::vector<std::string> texts;
    // The index is the table's place in the unsorted input, which lets a choice in the sorted list
    // be led back to its table.
    std::vector<int> indexes;
  };
  const Case cases[] = {
      {false, false, {"orders", "Zones", "customers", "Articles"}, {0, 1, 2, 3}},
      {false, true, {"Articles", "customers", "orders", "Zones"}, {3, 2, 0, 1}},
      {true, false, {"Commandes", "Zones", "clients", "Produits"}, {0, 1, 2, 3}},
      // Without regard to case; a table without caption by its name.
      {true, true, {"clients", "Commandes", "Produits", "Zones"}, {2, 0, 3, 1}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> texts;
    std::vector<int> indexes;
    for (const TSqlListEntry& e : SqlDisplayList(names, c.captions, c.sorted)) {
      texts.push_back(e.text);
      indexes.push_back(e.index);
    }
    EXPECT_EQ(texts, c.texts) << c.captions << c.sorted;
    EXPECT_EQ(indexes, c.indexes) << c.captions << c.sorted;
  }
  EXPECT_TRUE(SqlDisplayList({}, true, true).empty());
}

TEST(SqlEditorJoins, JoinEditorStaysOnTheScreen) {
  struct Case {
    TPoint corner, at;
  };
  // Panel 150 x 316, editor 400 wide, screen 1280 x 1024.
  const Case cases[] = {{{100, 200}, {100, 200}},   // fits
                        {{1000, 200}, {750, 200}},  // past the right edge
                        {{200, 800}, {200, 134}},   // past the bottom
                        {{300, 500}, {300, 500}},   // 500 + 350 fits
                        {{1200, 680}, {950, 14}}};
  // An editor that would pass the right edge moves so that its right side meets the panel's: 1000
  // + 150 - 400 = 750. One that would pass the bottom moves up by its own 350 and the panel's 316:
  // 800 - 666 = 134. The last case does both, as 680 + 350 exceeds 1024.
  for (const Case& c : cases)
    EXPECT_EQ(JoinEditorPosition(c.corner, 150, 316, 400, 1280, 1024), c.at) << c.corner.x;
  // On a screen of 300 x 400 both shifts would go negative, 10 + 150 - 400 and 100 - 666, so the
  // position stops at 0.
  EXPECT_EQ(JoinEditorPosition({10, 100}, 150, 316, 400, 300, 400), (TPoint{0, 0}));
}

TEST(DataQueryDialog, ConnectorsOfferedAndTheOneSelected) {
  const std::vector<TQueryConnector> connectors = {
      {"Excel", 1}, {"Memory", 3}, {"Odbc", 2}, {"Retired", -1}, {"TextFile", 1}};
  const auto choices = QueryConnectorChoices(connectors);
  EXPECT_EQ(choices, (std::vector<std::string>{"Excel", "Odbc", "TextFile"}));
  struct Case {
    const char* design;
    int index;
  };
  // The design's connector is found without regard to case. An empty name, or one that is not
  // among the choices, falls back to TextFile at index 2.
  const Case cases[] = {{"odbc", 1}, {"", 2}, {"Memory", 2}, {"Retired", 2}, {"Unknown", 2}};
  for (const Case& c : cases)
    EXPECT_EQ(QueryConnectorIndex(choices, c.design), c.index) << c.design;
  // The fallback is TextFile itself and not the last choice: where it is not offered the result is
  // -1, which callers must expect.
  EXPECT_EQ(QueryConnectorIndex({"Odbc"}, ""), -1);
  EXPECT_TRUE(QueryEditEnabled(true, false));
  EXPECT_FALSE(QueryEditEnabled(true, true));
  EXPECT_FALSE(QueryEditEnabled(false, false));
}

}  // namespace
}  // namespace qy
