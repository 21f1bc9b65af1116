// Operations that keep the query model consistent between parses.
#include <gtest/gtest.h>

#include "dataengine/tests/catalog_parser.h"
#include "lib/messages.h"

namespace qy::testing {
namespace {

class QueryModel : public ::testing::Test {
 protected:
  // Sets the capabilities before parsing, since they decide which joins become active. The list
  // holds at least the constant delimiter, unlike that of the bare parser used further down, whose
  // joins stay inactive.
  void Parse(const std::string& sql, TCapabilityList caps = {}) {
    caps.push_back("ConstDelimiter='");
    parser.SetCapabilities(caps);
    parser.ParseText(sql);
  }
  // Compares names exactly, case included, and looks no further than the first table whose name or
  // alias fits. Null when no table does.
  TQField* Field(const std::string& table, const std::string& name) {
    for (const auto& t : parser.Tables)
      if (t->Name == table || t->Alias == table) return t->FindField(name);
    return nullptr;
  }
  // Gives 0 when nothing is thrown. An exception of another type passes through and fails the
  // test.
  template <class F>
  int ErrorOf(F&& f) {
    try {
      f();
    } catch (const ECorvalenError& e) {
      return e.Number();
    }
    return 0;
  }
  TCatalogParser parser{DemoCatalog()};
};

TEST_F(QueryModel, FreeingAFieldFreesEveryJoinUsingIt) {
  // T1.K takes part in both joins, so freeing that one field has to remove both.
  Parse("SELECT T1.K FROM T1, T2, Orders WHERE T1.K = T2.K AND Orders.K = T1.K");
  ASSERT_EQ(parser.Joins.size(), 2u);
  TQField* key = Field("T1", "K");
  EXPECT_EQ(key->JoinCount, 2);
  EXPECT_EQ(parser.GetTable(0)->JoinCount(), 2);
  auto& fields = parser.GetTable(0)->Fields;
  // Index is the field's place in Fields. Erasing the entry frees the field, so key must not be
  // used below.
  fields.erase(fields.begin() + key->Index);
  EXPECT_TRUE(parser.Joins.empty());
  EXPECT_FALSE(parser.Parsed);
  EXPECT_TRUE(parser.SelectFields.empty());
  // The field at the other end of a removed join has its count taken down too.
  EXPECT_EQ(Field("T2", "K")->JoinCount, 0);
  EXPECT_EQ(parser.GetTable(1)->LinkJoin, nullptr);
}

TEST_F(QueryModel, FreeingATableLeavesNothingPointingAtItsFields) {
  // The conditions joined by OR become three filters, two of them on columns of T2. SUM(T2.C)
  // belongs to ComputedTable, so it outlives T2 and must lose its pointer to the freed column.
  Parse(
      "SELECT T1.A, SUM(T2.C) AS S FROM T1, T2 WHERE T2.C > 1 OR T1.A = 2 OR T2.L = 3 "
      "GROUP BY T1.A");
  ASSERT_EQ(parser.Filters.size(), 3u);
  parser.FreeTable(parser.GetTable(1));
  // The restrictions on the freed columns go with them; the other stays.
  ASSERT_EQ(parser.Filters.size(), 1u);
  ASSERT_EQ(parser.Filters[0]->Count(), 1);
  EXPECT_EQ(parser.Filters[0]->GetItem(0)->Field, Field("T1", "A"));
  // The computed column no longer names the freed column it aggregated.
  ASSERT_EQ(parser.ComputedTable->FieldCount(), 1);
  EXPECT_EQ(parser.ComputedTable->GetField(0)->AggregatedField, nullptr);
  EXPECT_FALSE(DescribeModel(parser).empty());
}

TEST_F(QueryModel, NewJoinReplacesTheJoinOfTheSameTables) {
  Parse("SELECT T1.K FROM T1, T2 WHERE T1.K = T2.K");
  // The tables are given in the opposite order to the query, and the existing join is still found
  // and replaced. The new one starts without items, and FindJoin below finds it with the tables
  // the other way round.
  TQJoin* join = parser.NewJoin(parser.GetTable(1), parser.GetTable(0));
  ASSERT_EQ(parser.Joins.size(), 1u);
  EXPECT_EQ(parser.Joins[0].get(), join);
  EXPECT_EQ(join->ItemCount(), 0);
  EXPECT_EQ(Field("T1", "K")->JoinCount, 0);
  EXPECT_EQ(join->Kind, jkInner);
  EXPECT_TRUE(join->Active);
  EXPECT_EQ(parser.FindJoin(parser.GetTable(0), parser.GetTable(1)), join);
}

TEST_F(QueryModel, ReverseExchangesTablesPairsAndDirection) {
  // The condition is written T2.K > T1.K but kept with the left table first, as T1.K < T2.K, hence
  // joSmaller. Reversing exchanges the sides and turns the operator back to joGreater, so the
  // meaning stays the same.
  Parse("SELECT T1.A FROM T1 LEFT JOIN T2 ON T2.K > T1.K");
  TQJoin& join = *parser.Joins[0];
  TQTable* t1 = parser.GetTable(0);
  TQTable* t2 = parser.GetTable(1);
  ASSERT_EQ(join.Left, t1);
  EXPECT_EQ(t2->LinkJoin, &join);
  EXPECT_EQ(join.GetItem(0)->LeftField, Field("T1", "K"));
  EXPECT_EQ(join.GetItem(0)->Operator, joSmaller);
  join.Reverse();
  EXPECT_EQ(join.Kind, jkRightOuter);
  EXPECT_EQ(join.Left, t2);
  EXPECT_EQ(join.Right, t1);
  EXPECT_EQ(join.GetItem(0)->LeftField, Field("T2", "K"));
  EXPECT_EQ(join.GetItem(0)->Operator, joGreater);
  EXPECT_EQ(t2->LinkJoin, &join);  // still the later table, now its Left
  EXPECT_EQ(t1->LinkJoin, nullptr);
  EXPECT_TRUE(join.Active);
  EXPECT_FALSE(parser.Parsed);
}

TEST_F(QueryModel, InnerJoinsAreNeverActiveWithoutTheirCapability) {
  // The LEFT JOIN of the FROM clause becomes join 0, and the equality in WHERE becomes join 1, an
  // inner join. Without the capability the latter stays in the list but is inactive, and Orders
  // gets no LinkJoin.
  Parse("SELECT T1.A FROM T1, Orders LEFT JOIN T2 ON T2.K = T1.K WHERE Orders.K = T1.K",
        {"SupportsInnerJoin=0"});
  ASSERT_EQ(parser.Joins.size(), 2u);
  EXPECT_TRUE(parser.Joins[0]->Active);
  EXPECT_FALSE(parser.Joins[1]->Active);
  EXPECT_EQ(parser.GetTable(1)->LinkJoin, nullptr);
  EXPECT_EQ(parser.GetTable(2)->LinkJoin, parser.Joins[0].get());
  // A parser without capabilities has no join kind at all.
  TCatalogParser bare(DemoCatalog());
  bare.ParseText("SELECT T1.A FROM T1, T2 WHERE T1.K = T2.K");
  EXPECT_FALSE(bare.Joins[0]->Active);
  EXPECT_EQ(ErrorOf([&] { bare.Joins[0]->SetKind(jkLeftOuter); }), 2589);
}

TEST_F(QueryModel, JoinItemTypeCheckLeavesOneField) {
  Parse("SELECT T1.A FROM T1, T2 WHERE T1.K = T2.K");
  TQJoin& join = *parser.Joins[0];
  // The error comes after the item was added: it stays in the join with its left field set and the
  // right one null, so the join now has two items.
  EXPECT_EQ(ErrorOf([&] { join.AddItem(Field("T1", "NAME"), joEqual, Field("T2", "L")); }), 1171);
  ASSERT_EQ(join.ItemCount(), 2);
  EXPECT_EQ(join.GetItem(1)->LeftField, Field("T1", "NAME"));
  EXPECT_EQ(join.GetItem(1)->RightField, nullptr);
  // Given as T2.C >= T1.A and turned round to put the left table first: T1.A <= T2.C.
  join.AddItem(Field("T2", "C"), joGreaterEqual, Field("T1", "A"));  // float and integer fit
  EXPECT_EQ(join.GetItem(2)->LeftField, Field("T1", "A"));
  EXPECT_EQ(join.GetItem(2)->Operator, joSmallerEqual);
  EXPECT_EQ(join.IndexOfField(Field("T2", "C")), 2);
  join.ClearItems();
  EXPECT_EQ(Field("T1", "NAME")->JoinCount, 0);
  EXPECT_EQ(Field("T2", "K")->JoinCount, 0);
}

TEST_F(QueryModel, AliasesAreCheckedAndFollowTheSelectList) {
  Parse("SELECT A, B AS X FROM T1");
  TQField* a = Field("T1", "A");
  EXPECT_EQ(ErrorOf([&] { a->SetAlias("a b"); }), 43);
  // Aliases are compared without regard to case, so "x" collides with the X of column B.
  EXPECT_EQ(ErrorOf([&] { a->SetAlias("x"); }), 2599);
  a->SetAlias("Total_1$%");
  EXPECT_EQ(parser.SelectFields[0].Text, "Total_1$%");
  // Taking the field out of the select list keeps its alias. Selected again, it goes to the end of
  // the list under that alias.
  a->SetSelected(false);
  EXPECT_EQ(parser.SelectFields.size(), 1u);
  EXPECT_TRUE(a->AliasIsFree("X") == false && a->AliasIsFree("Y"));
  a->SetSelected(true);
  EXPECT_EQ(parser.SelectFields.back().Text, "Total_1$%");
}

TEST_F(QueryModel, GroupAndOrderLists) {
  Parse("SELECT A, B FROM T1");
  TQField* a = Field("T1", "A");
  TQField* b = Field("T1", "B");
  a->SetGrouped(true);
  // Grouping a field twice must not list it twice.
  a->SetGrouped(true);
  EXPECT_EQ(parser.GroupFields.size(), 1u);
  EXPECT_TRUE(a->IsGrouped());
  b->SetOrder(2);
  a->SetOrder(1);
  b->SetOrder(1);
  EXPECT_EQ(b->OrderDirection(), 1);
  EXPECT_EQ(parser.OrderFields[0].Field, b);
  // A value of 7 changes nothing: the direction stays at the 1 set before. Zero then clears it.
  b->SetOrder(7);
  EXPECT_EQ(b->OrderDirection(), 1);
  b->SetOrder(0);
  EXPECT_EQ(b->OrderDirection(), 0);
  a->SetGrouped(false);
  EXPECT_FALSE(a->IsGrouped());
}

TEST_F(QueryModel, FiltersKeepTheirLastOneAndTheHavingFilter) {
  // The OR gives two filters. The HAVING condition is kept apart in HavingFilter and is not
  // counted in Filters.
  Parse("SELECT A, SUM(B) AS S FROM T1 WHERE A = 1 OR L = 2 GROUP BY A HAVING S > 1");
  ASSERT_EQ(parser.Filters.size(), 2u);
  TQFilter* first = parser.Filters[0].get();
  EXPECT_EQ(Field("T1", "A")->FindRestriction(*first), first->GetItem(0));
  // Deleting the HAVING filter's only restriction leaves the HAVING filter.
  parser.HavingFilter->GetItem(0)->Delete();
  EXPECT_EQ(parser.HavingFilter->Count(), 0);
  EXPECT_EQ(parser.Filters.size(), 2u);
  // An emptied filter goes while another remains; the last one stays.
  first->DeleteFieldRestrictions(Field("T1", "A"));
  ASSERT_EQ(parser.Filters.size(), 1u);
  parser.Filters[0]->DeleteFieldRestrictions(Field("T1", "L"));
  ASSERT_EQ(parser.Filters.size(), 1u);
  EXPECT_EQ(parser.Filters[0]->Count(), 0);
  // Even an explicit delete leaves the last filter in place; being empty, it matches all rows.
  parser.Filters[0]->DeleteFilter();
  EXPECT_EQ(parser.Filters.size(), 1u);
  EXPECT_TRUE(parser.Filters[0]->AllMatch());
  // A filter without a parser has no list to be deleted from, which is error 2.
  TQFilter orphan(nullptr);
  EXPECT_EQ(ErrorOf([&] { orphan.DeleteFilter(); }), 2);
}

TEST_F(QueryModel, TablesAndFieldsLookup) {
  // Names are found without regard to case, and with or without their brackets.
  Parse("SELECT x.A FROM T1 x, [Order Lines]", {"NameDelimiter=["});
  TQTable* lines = parser.FindTable("order lines");
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(lines->TableIndex(), 1);
  EXPECT_EQ(parser.ComputedTable->TableIndex(), -1);
  EXPECT_EQ(lines->FindField("[line no]"), lines->GetField(0));
  // An empty name asks for the first field of the type. A name whose field has another type gives
  // null.
  EXPECT_EQ(lines->FindTypedField("", dtInteger), lines->GetField(0));
  EXPECT_EQ(lines->FindTypedField("Qty", dtString), nullptr);
  EXPECT_EQ(parser.GetTable(0)->Alias, "x");
  // The one selected column belonged to the freed table, so the select list empties with it.
  parser.FreeTable(parser.GetTable(0));
  EXPECT_EQ(parser.TableCount(), 1);
  EXPECT_TRUE(parser.SelectFields.empty());
}

}  // namespace
}  // namespace qy::testing
