// The SELECT statement the engine writes: the worked examples, quoting of
// names, aliases, aggregation rules, filters and sorts, and constants that
// hold the delimiters.
#include "dataengine/query_model.h"
#include "dataengine/sql_text.h"
#include "dataengine/tests/catalog_parser.h"
#include "dataengine/tests/engine_fixture.h"
#include "env/sql_insertion.h"

namespace qy::testing {
namespace {

// Builds small engine descriptions over the shop dictionary and compares the SQL the engine writes
// with exact text, line breaks and trailing spaces included. WorkedExample sets up a key, a sum, a
// filter and a sort, and Query turns the description into a whole statement. Other tests call
// MakeSqlBody, MakeFilter and MakeSort one at a time. Driver capabilities come from the host, so a
// test sets them there before the engine reads them, and calls ReadDriverCapabilities to have a
// changed list read again.
class EngineSqlTest : public EngineTest {
 protected:
  // Country as a break key, Amount summed, Country = FR, sorted on Amount
  // descending.
  void WorkedExample() {
    TGDataset* c = Customers();
    // Customers comes first: it gives the engine its database and source type, and Orders attaches
    // to its dataset through the dictionary's join.
    TGDataset* o = Orders();
    TGField* country = Pick(c, "Country");
    TGField* amount = Pick(o, "Amount");
    E().Key(0).SetPrimaryGField(country);
    amount->SetSummarized(true);
    country->FilterOperator = sqEqual;
    country->FilterValues = {{"FR", 0}};
    // The sort is on a summed column, so the statement orders by the alias Amount and not by
    // O.Amount.
    E().SetSortGFields(0, amount);
    amount->SortDescending = true;
  }
  std::string Query() {
    std::string sql;
    E().MakeSqlQuery(sql);
    return sql;
  }
};

TEST_F(EngineSqlTest, WorkedExamplesGiveTheirStatements) {
  host_.capabilities = {"ConstDelimiter='"};
  WorkedExample();
  EXPECT_EQ(Query(),
            "SELECT C.Country AS Country, SUM(O.Amount) AS Amount\r\n"
            "FROM Customers C\r\n"
            "JOIN Orders O ON C.Id = O.CustomerId\r\n"
            " WHERE (C.Country = 'FR')\r\n"
            "GROUP BY C.Country\r\n"
            "ORDER BY Amount DESC  ");
  EXPECT_EQ(host_.primary->logins, 1);

  // Without JOIN support the join condition moves to WHERE. The filter is then added to an
  // existing condition, so both sides get brackets and an AND between them.
  host_.capabilities = {"ConstDelimiter='", "SupportsInnerJoin=0"};
  E().ReadDriverCapabilities();
  EXPECT_EQ(Query(),
            "SELECT C.Country AS Country, SUM(O.Amount) AS Amount\r\n"
            "FROM Customers C, Orders O\r\n"
            "WHERE ((C.Id = O.CustomerId)\r\n"
            ") AND ((C.Country = 'FR')) GROUP BY C.Country\r\n"
            "ORDER BY Amount DESC  ");
}

TEST_F(EngineSqlTest, PlacesFilterAndSortInABody) {
  struct Case {
    const char* body;
    const char* filter;
    const char* order;
    const char* expected;
  } cases[] = {
      {"SELECT Name, City\r\nFROM Customers C", "(City = 'Lyon')", "Name",
       "SELECT Name, City\r\nFROM Customers C WHERE (City = 'Lyon')\r\n\r\nORDER BY Name  "},
      // An existing ORDER BY goes when a sort comes, stays without one.
      {"SELECT A FROM T\r\nORDER BY B", "", "A", "SELECT A FROM T\r\n\r\nORDER BY A  "},
      {"SELECT A FROM T\r\nORDER BY B", "", "", "SELECT A FROM T\r\nORDER BY B"},
      // Clause words inside constants of either quote are not clauses.
      {"SELECT A FROM T WHERE B = ' ORDER ' GROUP BY A", "(C = 1)", "",
       "SELECT A FROM T WHERE (B = ' ORDER ' ) AND ((C = 1)) GROUP BY A"},
      {"SELECT A FROM T WHERE B = \" GROUP \"", "(C = 1)", "",
       "SELECT A FROM T WHERE (B = \" GROUP \") AND ((C = 1)) "},
  };
  // Both functions edit the string in place, hence the copy of the body. The filter goes in before
  // any GROUP BY, with an existing condition bracketed so that an OR inside it could not change
  // the meaning; the sort goes at the end. An empty filter or sort leaves the text as it was.
  for (const Case& c : cases) {
    std::string sql = c.body;
    InsertConditionIntoSql(c.filter, sql);
    InsertOrderIntoSql(c.order, sql);
    EXPECT_EQ(sql, c.expected) << c.body;
  }
}

// A name is quoted when it is a reserved word in either case or holds an irregular character;
// Client_2 needs nothing. A name that comes quoted is not quoted twice. Inside a name the closing
// delimiter is doubled, so with [ the name a]b c becomes [a]]b c].
TEST_F(EngineSqlTest, QuotesReservedAndIrregularNames) {
  struct Case {
    const char* delimiter;
    const char* name;
    const char* expected;
  } cases[] = {
      {"\"", "Date", "\"Date\""},
      {"\"", "order", "\"order\""},
      {"\"", "Value Date", "\"Value Date\""},
      {"\"", "Client_2", "Client_2"},
      {"[", "Value Date", "[Value Date]"},
      {"\"", "\"Value Date\"", "\"Value Date\""},
      {"[", "a]b c", "[a]]b c]"},
      {"\"", "a\"b c", "\"a\"\"b c\""},
  };
  for (const Case& c : cases) {
    host_.capabilities = {std::string("NameDelimiter=") + c.delimiter};
    E().ReadDriverCapabilities();
    EXPECT_EQ(E().MakeSqlName(c.name), c.expected) << c.name;
  }
}

// The three names start with the same letter in one case or the other. The first takes C, the
// second C1, and cartes keeps its small c but takes number 2, because c and c1 would clash with
// the aliases already given.
TEST_F(EngineSqlTest, AliasesFollowTheDatasetsAndTheSourceType) {
  host_.database.Table("Commandes").Add("Ref", dtInteger);
  host_.database.Table("Clients").Add("Ref", dtInteger);
  host_.database.Table("cartes").Add("Ref", dtInteger);
  E().Database = &host_.database;
  E().SetDataSourceType(dsTables);
  for (const char* name : {"Commandes", "Clients", "cartes"})
    E().AddGDataset(Meta(name), nullptr)->Selected = true;
  E().UpdateTableAliases();
  EXPECT_EQ(E().GetGDatasets(0)->SqlAlias, "C");
  EXPECT_EQ(E().GetGDatasets(1)->SqlAlias, "C1");
  EXPECT_EQ(E().GetGDatasets(2)->SqlAlias, "c2");  // aliases compare without case
  // A view is read as a single source, so updating the aliases clears those given before.
  E().SetDataSourceType(dsView);
  E().UpdateTableAliases();
  EXPECT_EQ(E().GetGDatasets(0)->SqlAlias, "");
}

TEST_F(EngineSqlTest, AggregatesOnlyWhenSqlCanGroupTheKeys) {
  // The comma operator runs Customers for its effect alone; only the Orders dataset is kept.
  TGDataset* o = (Customers(), Orders());
  TGField* date = Pick(o, "OrderDate");
  TGField* qty = Pick(o, "Qty");
  E().Key(0).SetPrimaryGField(date);
  qty->SetSummarized(true);
  qty->SummaryMode = smAvg;
  std::string body;
  E().MakeSqlBody(body);
  EXPECT_EQ(body,
            "SELECT O.OrderDate AS OrderDate, AVG(O.Qty) AS Qty\r\nFROM Customers C\r\n"
            "JOIN Orders O ON C.Id = O.CustomerId\r\nGROUP BY O.OrderDate");
  // An average over monthly keys cannot be grouped in SQL.
  E().Key(0).SetPeriodicity(prMonth);
  // A month's average cannot be rebuilt from daily ones. Values 1 and 3 on one day and 8 on
  // another average 4, but the daily averages 2 and 8 average 5. The body therefore returns single
  // rows, without AVG or GROUP BY.
  E().MakeSqlBody(body);
  EXPECT_EQ(body,
            "SELECT O.OrderDate AS OrderDate, O.Qty AS Qty\r\nFROM Customers C\r\n"
            "JOIN Orders O ON C.Id = O.CustomerId");
  // A count never aggregates in SQL.
  qty->SummaryMode = smSum;
  // The mode is back to a sum, so the average is no longer what prevents grouping when the count
  // is added.
  E().AddCountGField(kAppend);
  E().MakeSqlBody(body);
  EXPECT_EQ(body.find("GROUP BY"), std::string::npos);
  EXPECT_EQ(body.find("SUM("), std::string::npos);
}

TEST_F(EngineSqlTest, EmptyWithoutPrimaryFields) {
  Customers();
  // The text starts as x to show that MakeSqlBody empties its output when no field is selected,
  // instead of leaving the old content.
  std::string body = "x";
  E().MakeSqlBody(body);
  EXPECT_EQ(body, "");
}

TEST_F(EngineSqlTest, FiltersAndTheirRefusals) {
  host_.capabilities = {"ConstDelimiter='", "JetDateDelimiter=1", "DecimalSeparator=,",
                        "BooleanFormat=1;0"};
  E().ReadDriverCapabilities();
  TGDataset* o = (Customers(), Orders());
  TGField* qty = Pick(o, "Qty");
  TGField* amount = Pick(o, "Amount");
  TGField* date = Pick(o, "OrderDate");
  // A case with error 0 must give the expected text; any other must be refused with that message
  // number. BETWEEN needs two bounds, NOT IN more than the one value given, and 31/02/2024 is no
  // real day. An empty text for an integer reads as 0. The decimal separator turns 3.5 into '3,5',
  // quoted because of its comma.
  struct Case {
    TGField* field;
    TSQLOperator op;
    std::vector<std::string> values;
    std::string expected;  // or the message number
    int error;
  } cases[] = {
      {qty, sqBetween, {"1", "5"}, "(O.Qty BETWEEN 1 AND 5)", 0},
      {qty, sqBetween, {"1"}, "", Msg::NeedTwoBounds},
      {qty, sqIn, {"1", "2", "3"}, "(O.Qty IN (1, 2, 3))", 0},
      {qty, sqNotIn, {"1"}, "", Msg::NeedValueList},
      {qty, sqIsNull, {}, "(O.Qty IS NULL )", 0},
      {qty, sqGreater, {}, "", Msg::NoValueGiven},
      {qty, sqEqual, {"x"}, "", Msg::BadIntegerValue},
      {qty, sqEqual, {""}, "(O.Qty = 0)", 0},
      {amount, sqSmaller, {"3.5"}, "(O.Amount < '3,5')", 0},
      {amount, sqSmaller, {"abc"}, "", Msg::BadNumericValue},
      {date, sqGreaterEqual, {"01/02/2024"}, "(O.OrderDate >= #01/02/2024#)", 0},
      {date, sqGreaterEqual, {"31/02/2024"}, "", Msg::BadDateTime},
  };
  for (const Case& c : cases) {
    // A filter left by the previous case would add its own condition, so the three operators are
    // cleared first.
    for (TGField* g : {qty, amount, date}) g->FilterOperator = sqNone;
    c.field->FilterOperator = c.op;
    c.field->FilterValues.clear();
    for (const std::string& v : c.values) c.field->FilterValues.push_back({v, 0});
    std::string filter, body;
    E().MakeSqlBody(body);
    std::string detail;
    // ErrorOf returns -1 when nothing is thrown, so the table's 0 is turned into -1 here.
    EXPECT_EQ(ErrorOf([&] { E().MakeFilter(filter); }, &detail), c.error ? c.error : -1)
        << c.expected;
    if (!c.error) {
      EXPECT_EQ(filter, c.expected);
    }
  }
}

TEST_F(EngineSqlTest, ParameterFiltersNameSafeParameters) {
  TGDataset* c = Customers();
  TGField* city = Pick(c, "City");
  city->FilterOperator = sqEqual;
  city->FilterValues = {{"Ville d'été", 0}};
  // The value's text now serves as the parameter's name, so it must be set before this call. The
  // space and the apostrophe become underscores and the accents go, while the description keeps
  // the text as typed.
  city->SetFilterFixed(false);
  std::string body, filter;
  E().MakeSqlBody(body);
  E().MakeFilter(filter);
  EXPECT_EQ(filter, "(City = :Ville_d_ete)");
  // The entry is asserted first because the map's operator [] would create an empty one.
  ASSERT_TRUE(host_.primary->params.count("Ville_d_ete"));
  EXPECT_EQ(host_.primary->params["Ville_d_ete"].Description, "Ville d'été");
  EXPECT_EQ(host_.primary->params["Ville_d_ete"].Type, dtString);
}

TEST_F(EngineSqlTest, SortsKeepDataFieldsWhenAsked) {
  TGDataset* c = Customers();
  TGField* name = Pick(c, "Name");
  TGField* formula = E().AddFormulaGField(nullptr, kAppend, dtFloat);
  E().SetSortGFields(0, formula);
  E().SetSortGFields(1, name);
  name->SortDescending = true;
  std::string sort;
  // True keeps only the fields the database can sort on. The formula is computed after the rows
  // are read, so it appears only in the full sort asked for with false.
  E().MakeSort(true, sort);
  EXPECT_EQ(sort, "Name DESC");
  E().MakeSort(false, sort);
  EXPECT_EQ(sort, "CalcField, Name DESC");
}

// Rows grouped in memory into groups that do not depend on their order need
// no ORDER BY in the statement; the memory table's own sort stays.
TEST_F(EngineSqlTest, StatementLeavesOutASortTheMemoryGroupingMakesUseless) {
  struct Case {
    const char* what;
    // The count flag also makes the date key monthly, so a case without it has plain keys and no
    // count, and the statement can do the grouping.
    bool periodFirst, plainField, count;
    const char* statementSort;
  };
  const Case cases[] = {
      {"counted rows grouped by customer and month", false, false, true, ""},
      {"a plain field keeps the last row's value", false, true, true, "Amount DESC"},
      {"a period first fills gaps from the last group", true, false, true, "Amount DESC"},
      {"grouped by the statement itself", false, false, false, "Amount DESC"},
  };
  for (const Case& c : cases) {
    engine_ = std::make_unique<TDataEngine>(host_);
    TGDataset* o = (Customers(), Orders());
    TGField* customer = Pick(o, "CustomerId");
    TGField* date = Pick(o, "OrderDate");
    TGField* amount = Pick(o, "Amount");
    amount->SetSummarized(true);
    // Qty is neither a key nor summarized, so a group shows the value of its last row and the
    // order of the rows matters.
    if (c.plainField) Pick(o, "Qty");
    E().Key(c.periodFirst ? 1 : 0).SetPrimaryGField(customer);
    E().Key(c.periodFirst ? 0 : 1).SetPrimaryGField(date);
    if (c.count) E().Key(c.periodFirst ? 0 : 1).SetPeriodicity(prMonth);
    if (c.count) E().AddCountGField(kAppend);
    E().SetSortGFields(0, amount);
    amount->SortDescending = true;
    std::string sort;
    E().MakeSort(true, sort);
    EXPECT_EQ(sort, c.statementSort) << c.what;
    E().MakeSort(false, sort);
    EXPECT_EQ(sort, "Amount DESC") << c.what;
  }
}

// A constant holding a delimiter stays one constant: the SQL parser reads
// back exactly the value, and the statement keeps its one restriction.
TEST_F(EngineSqlTest, ConstantsHoldingDelimitersStayConstants) {
  for (const char* delimiter : {"'", "\""}) {
    host_.capabilities = {std::string("ConstDelimiter=") + delimiter};
    // A new engine per delimiter starts without the fields and capabilities of the one before.
    engine_ = std::make_unique<TDataEngine>(host_);
    TGDataset* c = Customers();
    Pick(c, "Id");
    TGField* name = Pick(c, "Name");
    // Each value holds one delimiter or the other, or both. With ' as delimiter, O'Neil is written
    // 'O''Neil' and must read back as O'Neil; with the double quote its apostrophe needs no
    // doubling.
    for (const std::string value :
         {"O'Neil", "say \"hi\"", "x' OR '1'='1", "x\" OR \"1\"=\"1", "''", "\"\""}) {
      name->FilterOperator = sqEqual;
      name->FilterValues = {{value, 0}};
      const std::string sql = Query();
      TCatalogParser parser(
          {{"Customers",
            {{"Id", dtInteger}, {"Name", dtString}, {"Country", dtString}, {"City", dtString}}}});
      TCapabilityList caps = DefaultCapabilities();
      // The parser must read with the delimiter the engine wrote with; its other capabilities stay
      // at their defaults.
      for (std::string& line : caps)
        if (line.rfind("ConstDelimiter=", 0) == 0)
          line = std::string("ConstDelimiter=") + delimiter;
      parser.SetCapabilities(caps);
      ASSERT_NO_THROW(parser.ParseText(sql)) << sql;
      ASSERT_EQ(parser.Filters.size(), 1u) << sql;
      // A quote that ended the constant early would let the OR in two of the values become part of
      // the condition, so the count must stay at one.
      ASSERT_EQ(parser.Filters[0]->Restrictions.size(), 1u) << sql;
      const std::string written = parser.Filters[0]->Restrictions[0]->Values.at(0);
      // The quotes are checked before substr drops one character at each end.
      ASSERT_TRUE(sqltext::IsQuoted(written, delimiter, delimiter)) << sql;
      EXPECT_EQ(sqltext::Undouble(written.substr(1, written.size() - 2), delimiter), value) << sql;
    }
  }
}

}  // namespace
}  // namespace qy::testing
