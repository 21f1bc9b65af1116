// The restriction editor's rules: operators per type, the panel's layout
// per operator, the defaults and compaction of the values, and the pick
// list's statement and duplicate handling.
#include "datatools/restriction_rules.h"

#include <gtest/gtest.h>

namespace qy {
namespace {

std::vector<int> Codes(const std::vector<TOperatorEntry>& entries) {
  std::vector<int> codes;
  for (const TOperatorEntry& e : entries) codes.push_back(e.separator ? -1 : int(e.code));
  return codes;
}

TEST(RestrictionRules, OperatorsPerType) {
  struct Case {
    TDataType type;
    bool localView;
    std::vector<int> codes;  // -1: a separator
  };
  const Case cases[] = {
      {dtBoolean, false, {18, -1, 0, 1, -1, -1}},
      {dtString, false, {18, -1, 0,  1,  3,  2, 5, 4,  -1, 7,  8,
                         10, 12, 14, 16, -1, 6, 9, 11, 13, 15, 17}},
      {dtDateTime, false, {18, -1, 0, 1, 3, 2, 5, 4, -1, 7, 8, -1, 6, 9}},
      {dtInteger, false, {18, -1, 0, 1, 3, 2, 5, 4, -1, 7, 8, 10, -1, 6, 9, 11}},
      {dtFloat, true, {18, -1, 0}},
      {dtBoolean, true, {18, -1, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Codes(RestrictionOperators(c.type, c.localView)), c.codes) << int(c.type);
  EXPECT_EQ(OperatorTextNumber(sqNone), 688);
  EXPECT_EQ(OperatorTextNumber(sqBetween), 678);
}

TEST(RestrictionRules, LayoutPerOperator) {
  struct Case {
    TSQLOperator op;
    TRestrictionKind kind;
    TDataType type;
    int values;
    int ensured, count;
    bool valueVisible, paramEnabled, showValues, label;
    TValuePage page;
    bool second;
    int filterHeight;
  };
  const Case cases[] = {
      {sqIsNull, rkFixed, dtString, 3, 0, 0, false, false, false, false, vpGrid, false, 0},
      {sqEqual, rkFixed, dtString, 0, 1, 1, true, true, true, false, vpGrid, false, 40},
      {sqEqual, rkFixed, dtBoolean, 0, 1, 1, true, true, false, false, vpBoolean, false, 40},
      {sqEqual, rkParam, dtInteger, 0, 1, 1, true, true, false, false, vpParams, false, 40},
      {sqBetween, rkFixed, dtDateTime, 0, 2, 2, true, true, true, false, vpDate, true, 54},
      {sqBetween, rkFixed, dtFloat, 0, 2, 2, true, true, true, false, vpGrid, false, 50},
      {sqBetween, rkParam, dtDateTime, 0, 2, 2, true, true, false, false, vpParams, true, 54},
      {sqIn, rkFixed, dtString, 5, 5, 4, false, false, true, true, vpGrid, false, 90},
      {sqNotIn, rkFixed, dtInteger, 0, 2, 4, false, false, true, true, vpGrid, false, 90},
      {sqLike, rkFixed, dtString, 0, 1, 1, false, false, false, true, vpGrid, false, 40},
  };
  for (const Case& c : cases) {
    TRestrictionInputs in{c.op, c.kind, c.type, true, false, dtUnknown, c.values};
    const TRestrictionLayout l = LayoutRestriction(in);
    const std::string at = std::to_string(int(c.op)) + "/" + std::to_string(int(c.type));
    EXPECT_EQ(l.ensured, c.ensured) << at;
    EXPECT_EQ(l.count, c.count) << at;
    EXPECT_EQ(l.valueVisible, c.valueVisible) << at;
    EXPECT_EQ(l.paramEnabled, c.paramEnabled) << at;
    EXPECT_EQ(l.showValuesVisible, c.showValues) << at;
    EXPECT_EQ(l.labelVisible, c.label) << at;
    EXPECT_EQ(l.pageVisible, c.count != 0) << at;
    if (l.pageVisible) {
      EXPECT_EQ(l.page, c.page) << at;
    }
    EXPECT_EQ(l.secondEditVisible, c.second) << at;
    EXPECT_EQ(l.filterHeight, c.filterHeight) << at;
    EXPECT_EQ(l.panelHeight, c.filterHeight + 40) << at;
  }
  // The grid: one row high with its top at 8, four rows with a scroll bar.
  TRestrictionLayout one = LayoutRestriction({sqEqual, rkFixed, dtString});
  EXPECT_EQ(one.gridHeight, 21);
  EXPECT_EQ(one.firstEditTop, 8);
  TRestrictionLayout in = LayoutRestriction({sqIn, rkFixed, dtString});
  EXPECT_EQ(in.gridHeight, 84);
  EXPECT_TRUE(in.gridScrollBar);
  EXPECT_EQ(in.firstEditTop, 0);
  // A local view whose link parameter already has another type.
  EXPECT_FALSE(KindsEnabled({sqEqual, rkFixed, dtString, false, true, dtInteger}));
  EXPECT_TRUE(KindsEnabled({sqEqual, rkFixed, dtString, false, true, dtString}));
  EXPECT_TRUE(KindsEnabled({sqEqual, rkFixed, dtString, false, true, dtUnknown}));
  // Operators whose values are only constants force fixed values.
  EXPECT_EQ(KindAfterChoosing(sqLike, rkParam), rkFixed);
  EXPECT_EQ(KindAfterChoosing(sqIn, rkParam), rkFixed);
  EXPECT_EQ(KindAfterChoosing(sqBetween, rkParam), rkParam);
}

TEST(RestrictionRules, ValueDefaultsAndCompaction) {
  struct Case {
    std::vector<std::string> values, chosen;
    int n;
    TRestrictionKind kind;
    TDataType type;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // Dates default to today; "Compris entre" gets two.
      {{}, {}, 2, rkFixed, dtDateTime, {"18/12/2026", "18/12/2026"}},
      {{"01/01/2024"}, {}, 2, rkFixed, dtDateTime, {"01/01/2024", "18/12/2026"}},
      // Numbers and booleans "0"; strings stay empty.
      {{}, {}, 1, rkFixed, dtInteger, {"0"}},
      {{}, {}, 1, rkFixed, dtBoolean, {"0"}},
      {{}, {}, 2, rkFixed, dtString, {"", ""}},
      // Empty values go before the count is made up; extra values stay.
      {{"", "b", "", "c"}, {}, 2, rkFixed, dtString, {"b", "c"}},
      {{"a", "b", "c"}, {}, 0, rkFixed, dtString, {"a", "b", "c"}},
      // Parameters: a name the user chose stays, another becomes the default.
      {{}, {}, 2, rkParam, dtDateTime, {"Du", "Au"}},
      {{"Debut", "Fin"}, {"Debut"}, 2, rkParam, dtDateTime, {"Debut", "Au"}},
      {{"Valeur;\"%\nx"}, {}, 1, rkFixed, dtString, {"Valeur;\"%\nx"}},
  };
  for (const Case& c : cases) {
    TRestrictionValues v{c.values, c.chosen, {"Du", "Au"}, "18/12/2026"};
    EnsureValueCount(v, c.n, c.kind, c.type);
    EXPECT_EQ(v.values, c.expected) << c.n << " " << int(c.type);
  }
  std::vector<std::string> in = {"", "x", ""};
  CompactValues(in, 1);
  EXPECT_EQ(in, std::vector<std::string>{"x"});
  CompactValues(in, 3);
  EXPECT_EQ(in, (std::vector<std::string>{"x", "", ""}));
}

TEST(RestrictionRules, PickStatementPerDelimiter) {
  struct Case {
    std::string capability, field, table;
    bool distinct;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"",
       "Region",
       "customers",
       true,
       {"select distinct Region from customers", "order by Region"}},
      {"[",
       "Code postal",
       "clients",
       true,
       {"select distinct [Code postal] from clients", "order by [Code postal]"}},
      {"",
       "Code postal",
       "clients",
       false,
       {"select \"Code postal\" from clients", "order by \"Code postal\""}},
      // Names holding the delimiter stay one quoted name.
      {"\"", "a\"b", "t", true, {"select distinct \"a\"\"b\" from t", "order by \"a\"\"b\""}},
      {"[",
       "x]; drop table t",
       "t",
       true,
       {"select distinct [x]]; drop table t] from t", "order by [x]]; drop table t]"}},
      {"`", "Jour", "my table", true, {"select distinct Jour from `my table`", "order by Jour"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PickStatement(c.field, c.table, PickDelimiter(c.capability), c.distinct), c.expected)
        << c.field;
  EXPECT_TRUE(PickDistinct(""));
  EXPECT_TRUE(PickDistinct("1"));
  EXPECT_FALSE(PickDistinct("0"));
}

TEST(RestrictionRules, PickValuesDropDuplicatesWhenEmulated) {
  TPickValues emulated(true);
  for (const char* v : {"b", "a", "", "A", "b", "c"}) emulated.Add(v);
  EXPECT_EQ(emulated.Values(), (std::vector<std::string>{"a", "b", "c"}));
  TPickValues direct(false);
  for (const char* v : {"b", "a", "", "A"}) direct.Add(v);
  EXPECT_EQ(direct.Values(), (std::vector<std::string>{"b", "a", "A"}));
}

// The boolean page's captions from their items text; a text missing (no
// language texts loaded) or short gives empty captions, never a failure.
TEST(RestrictionRules, BooleanCaptionsFromTheirItems) {
  struct Case {
    const char* items;
    const char* yes;
    const char* no;
  };
  const Case cases[] = {{";;Vrai;Faux", "Vrai", "Faux"},
                        {";;True;False;", "True", "False"},
                        {"", "", ""},
                        {";;Oui", "Oui", ""},
                        {"Vrai", "", ""},
                        {";", "", ""}};
  for (const Case& c : cases) {
    const TBooleanCaptions captions = BooleanItemCaptions(c.items);
    EXPECT_EQ(captions.yes, c.yes) << c.items;
    EXPECT_EQ(captions.no, c.no) << c.items;
  }
}

TEST(RestrictionRules, PickDialogPlacement) {
  // Under the anchor, shifted left by its width, not past the screen's left.
  EXPECT_EQ(PlacePickDialog(400, 100, 25, 20, 255, 768).left, 375);
  EXPECT_EQ(PlacePickDialog(10, 100, 25, 20, 255, 768).left, 0);
  EXPECT_EQ(PlacePickDialog(400, 100, 25, 20, 255, 768).top, 120);
  // Above the anchor when the bottom would pass the screen.
  EXPECT_EQ(PlacePickDialog(400, 600, 25, 20, 255, 768).top, 600 - 20 - 255 - 4);
  EXPECT_EQ(PlacePickDialog(400, 100, 25, 20, 800, 768).top, 0);
}

}  // namespace
}  // namespace qy
