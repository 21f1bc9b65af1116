#include <gtest/gtest.h>

#include <map>

#include "connectors/file/mem_reader.h"
#include "connectors/file/tests/file_test_support.h"
#include "lib/messages.h"

namespace qy {
namespace {

class MemoryConnectorTest : public testing::FileConnectorTest {
 protected:
  // A table "Sales" (Region, Amount) filled through a first reader.
  TGenericReader& FillSales() {
    TGenericReader& r = NewReader();
    TQyFieldDefs defs;
    defs.AddFieldDef("Region", dtString, 20);
    defs.AddFieldDef("Amount", dtInteger, 0);
    std::string name = "Sales";
    r.CreateTable(name, defs.GetText(), 0);
    r.Open();
    for (auto [region, amount] : std::vector<std::pair<const char*, const char*>>{
             {"Nord", "10"}, {"Sud", "5"}, {"nord", "7"}, {"Est", "1"}}) {
      r.AppendRecord();
      r.SetField(0, region);
      r.SetField(1, amount);
      r.PostRecord();
    }
    return r;
  }
};

TEST_F(MemoryConnectorTest, TableFilledThroughOneReaderIsQueriedThroughAnother) {
  TGenericReader& owner = FillSales();
  TGenericReader& query = NewReader();
  query.SetDatabaseName("Memory");
  TLines names;
  query.GetTableNames(names);
  EXPECT_EQ(names, TLines{"Sales"});
  query.SetSql("SELECT Region, SUM(Amount) AS Total FROM Sales WHERE Amount > 1 GROUP BY Region");
  query.Open();
  EXPECT_EQ(Rows(query), (std::vector<std::string>{"Nord|10", "Sud|5", "nord|7"}));  // byte order
  // Once the owner holds another table, the name is unknown.
  std::string other = "Other";
  owner.CreateTable(other, "", 0);
  try {
    query.SetSql("SELECT Region FROM Sales");
    query.Open();
    ADD_FAILURE();
  } catch (const ECorvalenError& e) {
    EXPECT_TRUE(e.Number() == 39 || e.Number() == 2578) << e.Number();
  }
}

TEST_F(MemoryConnectorTest, WhereEqualitiesReadTheMasterThroughARange) {
  TGenericReader& owner = FillSales();
  owner.SetIndex("Amount", 0);
  owner.SetIndex("Region", 0);
  TGenericReader& query = NewReader();
  query.SetDatabaseName("Memory");
  struct Case {
    std::string sql;
    std::vector<std::string> params;
    std::string range;  // the index read as a range, empty for none
    std::vector<std::string> rows;
  } cases[] = {
      {"SELECT Region FROM Sales WHERE Amount = :A", {"7"}, "Amount", {"nord"}},
      {"SELECT Region FROM Sales WHERE Amount = :A", {"10"}, "Amount", {"Nord"}},
      {"SELECT Region FROM Sales WHERE Amount = 4", {}, "Amount", {}},
      {"SELECT Region FROM Sales WHERE Amount = 5 AND Region = \"SUD\"", {}, "Amount", {"Sud"}},
      // A text key would miss the rows in another case: no range.
      {"SELECT Amount FROM Sales WHERE Region = \"NORD\" ORDER BY Amount", {}, "", {"7", "10"}},
      // With OR, no equality holds for every accepted row.
      {"SELECT Region FROM Sales WHERE Amount = 7 OR Amount = 1 ORDER BY Region",
       {},
       "",
       {"Est", "nord"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    query.SetSql(c.sql);
    for (std::size_t i = 0; i < c.params.size(); ++i) query.SetParam(int(i), 0, c.params[i]);
    query.Open();
    EXPECT_EQ(query.Executor()->RangeIndex, c.range);
    EXPECT_EQ(Rows(query), c.rows);
  }
  // The owner reads its whole table again afterwards (the query closed it).
  owner.Open();
  owner.SetIndex("Amount", 0);
  EXPECT_EQ(Rows(owner).size(), 4u);
}

TEST_F(MemoryConnectorTest, DeletingKeepsEveryIndexOnTheRightRows) {
  TGenericReader& r = FillSales();
  r.SetIndex("Amount", 0);
  r.SetIndex("-Region", 0);
  r.SetIndex("Amount", 0);
  r.First();  // Est 1
  r.Next();   // Sud 5
  r.DeleteRecord();
  EXPECT_EQ(r.GetField(0), "nord");  // the row that followed
  EXPECT_EQ(Rows(r), (std::vector<std::string>{"Est|1", "nord|7", "Nord|10"}));
  r.SetIndex("-Region", 0);
  EXPECT_EQ(Rows(r), (std::vector<std::string>{"nord|7", "Nord|10", "Est|1"}));
  r.SetIndex("Amount", 0);
  r.Last();
  r.DeleteRecord();
  EXPECT_TRUE(r.GetEof());
  EXPECT_EQ(r.GetRecordCount(0), 2);
}

TEST_F(MemoryConnectorTest, FilterAndKeySearch) {
  TGenericReader& r = FillSales();
  // The equality filter compares texts without regard to case.
  r.Filter({"Region"}, {"nord"});
  EXPECT_EQ(r.GetRecordCount(0), 2);
  EXPECT_EQ(Rows(r), (std::vector<std::string>{"Nord|10", "nord|7"}));
  r.CancelFilter();
  r.SetIndex("Region;Amount", 0);
  r.EditKeys();
  r.WriteNativeStringField(0, "Sud");
  r.WriteNativeIntegerField(1, 5);
  EXPECT_TRUE(r.KeyExists());
  EXPECT_EQ(r.GetField(1), "5");
  try {
    r.Filter({"Nowhere"}, {"x"});
    ADD_FAILURE();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), 184);
  }
}

// GROUP BY on an integer and a date: nil dates (fields left empty) among
// rows of groups found before and after them give the groups counted here,
// in key order (a nil date first).
TEST_F(MemoryConnectorTest, GroupsOfNilDatesAmongDatesAreTheGroupsOfTheRows) {
  TGenericReader& owner = NewReader();
  TQyFieldDefs defs;
  defs.AddFieldDef("Cust", dtInteger, 0);
  defs.AddFieldDef("Day", dtDateTime, 0);
  defs.AddFieldDef("Qty", dtInteger, 0);
  std::string name = "Orders";
  owner.CreateTable(name, defs.GetText(), 0);
  owner.Open();
  std::map<std::pair<int, int>, std::pair<int, int>> groups;  // (cust, day or -1): sum, count
  std::uint32_t state = 5;
  const auto next = [&](std::uint32_t n) {
    state = state * 1103515245u + 12345u;
    return int((state >> 16) % n);
  };
  for (int i = 0; i < 3000; ++i) {
    const int cust = next(300), day = i >= 1500 && i % 10 == 0 ? -1 : next(20), qty = 1 + next(9);
    owner.AppendRecord();
    owner.SetField(0, std::to_string(cust));
    if (day >= 0) owner.SetField(1, std::to_string(day + 10) + "/03/2024");
    owner.SetField(2, std::to_string(qty));
    owner.PostRecord();
    auto& g = groups[{cust, day}];
    g.first += qty;
    ++g.second;
  }
  std::vector<std::string> expected;
  for (const auto& [key, g] : groups)
    expected.push_back(
        std::to_string(key.first) + "|" +
        (key.second < 0 ? std::string() : std::to_string(key.second + 10) + "/03/2024") + "|" +
        std::to_string(g.first) + "|" + std::to_string(g.second));
  TGenericReader& query = NewReader();
  query.SetDatabaseName("Memory");
  query.SetSql("SELECT Cust, Day, SUM(Qty) AS Q, COUNT(Qty) AS N FROM Orders GROUP BY Cust, Day");
  query.Open();
  const std::vector<std::string> rows = Rows(query);
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i], expected[i]) << "group " << i;
}

}  // namespace
}  // namespace qy
