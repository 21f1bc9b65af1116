#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qy
