// The ad-hoc query's rules: operators by type, the choices a field page
// posts, the filter with typed constants and the sort.
#include "server/query_rules.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "connectors/framework/line_lists.h"
#include "dataengine/engine/data_engine.h"
#include "dataengine/tests/engine_test_kit.h"
#include "lib/messages.h"
#include "lib/script.h"
#include "server/pressvane_builder.h"

namespace qy::web {
namespace {

TQueryField Field(const std::string& name, TDataType type, TSQLOperator op = sqNone,
                  const std::string& value = "") {
  TQueryField field;
  field.Name = field.Caption = name;
  field.Type = type;
  field.Operator = op;
  field.Value = value;
  return field;
}

TEST(QueryRules, OperatorsByTypeAndByText) {
  const std::pair<TDataType, int> counts[] = {{dtString, 18},   {dtInteger, 12}, {dtFloat, 12},
                                              {dtDateTime, 10}, {dtBoolean, 2},  {dtMemo, 0},
                                              {dtImage, 0}};
  for (const auto& [type, count] : counts) EXPECT_EQ(QueryOperatorCount(type), count) << type;
  EXPECT_EQ(FindQueryOperator("not starting with"), sqNotStartingWith);
  EXPECT_EQ(FindQueryOperator("<="), sqSmallerEqual);
  EXPECT_EQ(FindQueryOperator("IS NULL"), sqIsNull);
  EXPECT_EQ(FindQueryOperator(""), sqNone);
  EXPECT_EQ(FindQueryOperator("DROP"), sqNone);
}

TEST(QueryRules, ChoicesOfAFieldPage) {
  const TFields params = {{"Visible1", "1"}, {"Total1", "1"},  {"Operator1", "between"},
                          {"Value1", "1;5"}, {"Value2", "x"},  {"Group", "1"},
                          {"Sort", "7"},     {"Operator0", ""}};
  TQueryField first, second, third;
  ReadQueryChoices(first, 0, params);
  ReadQueryChoices(second, 1, params);
  ReadQueryChoices(third, 2, params);
  EXPECT_FALSE(first.Visible);
  EXPECT_EQ(first.Operator, sqNone);
  EXPECT_TRUE(second.Visible && second.Total);
  EXPECT_EQ(second.Operator, sqBetween);
  EXPECT_EQ(second.Value, "1;5");
  EXPECT_EQ(third.Value, "");  // a value without an operator counts for nothing
  EXPECT_EQ(ChosenFieldIndex(params, "Group", 3), 1);
  EXPECT_EQ(ChosenFieldIndex(params, "Sort", 3), -1);
  EXPECT_EQ(ChosenFieldIndex(params, "Missing", 3), -1);
}

// Conditions as a connector writing dates as yyyy-mm-dd between quotes and
// numbers with a point sees them.
TEST(QueryRules, FilterWithTypedConstants) {
  TDriverCapabilities caps;
  caps.ConstDelimiter = caps.DateDelimiter = '\'';
  caps.DateFormat = "yyyy-mm-dd";
  caps.DateSeparator = '-';
  const struct {
    TDataType type;
    const char* op;
    const char* value;
    const char* condition;  // nullptr: the error below
    int error;
  } cases[] = {
      {dtString, "=", "O'Brien", "(F = 'O''Brien')", 0},
      {dtString, "CONTAINING", "a;b", "(F CONTAINING 'a;b')", 0},
      {dtString, "IN", "Nord;Sud", "(F IN ('Nord', 'Sud'))", 0},
      {dtString, "IN", "Nord", nullptr, Msg::NeedValueList},
      {dtDateTime, "BETWEEN", "01/01/2004;31/12/2004", "(F BETWEEN '2004-01-01' AND '2004-12-31')",
       0},
      {dtDateTime, "BETWEEN", "01/01/2004", nullptr, Msg::NeedTwoBounds},
      {dtDateTime, "NOT BETWEEN", "1;2;3", nullptr, Msg::NeedTwoBounds},
      {dtDateTime, ">", "tomorrow", nullptr, Msg::BadDateTime},
      {dtInteger, ">=", "", "(F >= 0)", 0},
      {dtInteger, "NOT IN", "1;2;3", "(F NOT IN (1, 2, 3))", 0},
      {dtInteger, "=", "1.5", nullptr, Msg::BadIntegerValue},
      {dtFloat, "<", "12.5", "(F < 12.5)", 0},
      {dtFloat, "<", "douze", nullptr, Msg::BadNumericValue},
      {dtBoolean, "=", "TRUE", "(F = TRUE)", 0},
      {dtBoolean, "<>", "oui", "(F <> FALSE)", 0},
      {dtString, "IS NULL", "ignored", "(F IS NULL )", 0},
  };
  for (const auto& c : cases) {
    TQueryField field = Field("F", c.type);
    field.Caption = "Caption of F";
    ReadQueryChoices(field, 0, {{"Operator0", c.op}, {"Value0", c.value}});
    if (c.condition) {
      EXPECT_EQ(QueryFilterText({field}, caps), c.condition) << c.op << " " << c.value;
      continue;
    }
    try {
      QueryFilterText({field}, caps);
      ADD_FAILURE() << "no error: " << c.op << " " << c.value;
    } catch (const ECorvalenError& e) {
      EXPECT_EQ(e.Number(), c.error) << c.op << " " << c.value;
      if (c.error == Msg::NeedValueList || c.error == Msg::NeedTwoBounds) {
        EXPECT_NE(std::string(e.what()).find("Caption of F"), std::string::npos) << e.what();
      }
    }
  }
  // Several conditions join with AND; a field without an operator adds none.
  const std::vector<TQueryField> fields = {Field("A", dtInteger, sqGreater, "1"),
                                           Field("B", dtInteger),
                                           Field("C", dtDateTime, sqIsNotNull)};
  EXPECT_EQ(QueryFilterText(fields, caps), "(A > 1) AND (C IS NOT NULL )");
  // A connector writing numbers with a comma gets them between delimiters.
  caps.DecimalSeparator = ',';
  EXPECT_EQ(QueryFilterText({Field("M", dtFloat, sqEqual, "2.5")}, caps), "(M = '2,5')");
}

TEST(QueryRules, SortText) {
  const TQueryField group = Field("Region", dtString), sort = Field("Nom", dtString);
  EXPECT_EQ(QuerySortText(&group, &sort), "Region,Nom");
  EXPECT_EQ(QuerySortText(&group, nullptr), "Region");
  EXPECT_EQ(QuerySortText(nullptr, &sort), "Nom");
  EXPECT_EQ(QuerySortText(nullptr, nullptr), "");
}

// The columns a page keeps: the most fields, from the first, whose string
// fields keep at least half their width; one field whatever it needs.
TEST(QueryRules, ColumnsFitThePage) {
  const struct {
    std::vector<std::int32_t> widths;
    std::vector<bool> strings;
    std::int32_t available;
    int kept;
    long double factor;
  } cases[] = {
      {{100, 50}, {true, false}, 200, 2, 1},      // room to spare
      {{300, 100}, {true, false}, 250, 2, 0.5L},  // the string shrinks by half
      {{200, 100, 100, 100}, {true, false, false, false}, 300, 3, 0.5L},  // the last one dropped
      {{300, 300}, {false, false}, 400, 2, 1},  // nothing can shrink: all kept
      {{100, 500}, {true, false}, 200, 1, 1},   // the second would need -3
      {{500}, {true}, 200, 1, 0.4L},            // the first field stays
      {{}, {}, 200, 0, 1},
  };
  for (const auto& c : cases) {
    const TColumnFit fit = FitQueryColumns(c.widths, c.strings, c.available);
    EXPECT_EQ(fit.kept, c.kept) << c.widths.size() << " fields in " << c.available;
    EXPECT_NEAR(double(fit.factor), double(c.factor), 1e-9) << c.widths.size();
  }
  EXPECT_NEAR(double(QueryWidthFactor({200, 100, 100}, {true, false, false}, 300, 2)), 0.5, 1e-9);
  EXPECT_EQ(QueryWidthFactor({200, 100, 100}, {true, false, false}, 300, 1), 1);
}

// What sqlite3 prints for `sql` over a small table of orders.
std::string SqliteRows(const std::string& sql) {
  namespace fs = std::filesystem;
  const fs::path folder =
      fs::temp_directory_path() / ("query_script_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::ofstream(folder / "query.sql", std::ios::binary)
      << "CREATE TABLE orders (Region TEXT, Amount REAL);\n"
         "INSERT INTO orders VALUES ('Nord', 5), ('Nord', 20), ('Sud', 30), ('Est', 8);\n"
      << sql << ";\n";
  std::string out;
  if (FILE* p = ::popen(
          ("sqlite3 :memory: < '" + (folder / "query.sql").string() + "' 2>&1").c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    ::pclose(p);
  }
  fs::remove_all(folder);
  return out;
}

// The query report's DATA section over a view whose SQL holds a "--"
// comment: read back by the data engine, the statement has the view's lines
// (an item holding a line break gives two), and sqlite3 gives the same rows
// for both. On one line the comment would swallow the WHERE and GROUP BY.
TEST(QueryReport, AViewsSqlReadsBackLineByLineAndKeepsItsComments) {
  const std::vector<std::string> view = {
      "SELECT Region, COUNT(*) FROM orders -- the \"big\" orders, by region",
      "WHERE Amount > 10\r\nGROUP BY Region", "ORDER BY Region"};
  const std::vector<std::string> lines = {view[0], "WHERE Amount > 10", "GROUP BY Region", view[2]};
  qy::testing::KitHost host;
  TDataEngine engine(host);
  TMemScript script(smRead);
  script.Version = "4.1";
  TScriptErrorList errors;
  script.ErrorList = &errors;
  script.Lines = {"DATA", "\tSourceType=Sql", "\tConnector=TextFile", "\tDatabase=Shop"};
  for (const std::string& line : SplitLines(QueryScriptSql(view))) script.Lines.push_back(line);
  script.SetStart(1);
  engine.LoadFromScript(script);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(engine.SqlLines, lines);
  const std::string expected = SqliteRows(JoinLines(view));
  EXPECT_EQ(expected, "Nord|1\nSud|1\n");
  EXPECT_EQ(SqliteRows(JoinLines(engine.SqlLines)), expected);
}

}  // namespace
}  // namespace qy::web
