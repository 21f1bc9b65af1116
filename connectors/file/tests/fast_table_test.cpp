// Record-buffer tables: records appended and rewritten in a record file, and
// query results held in one (LargeTables) giving the rows of memory results.
#include <gtest/gtest.h>

#include <filesystem>

#include "connectors/file/fast_table.h"
#include "connectors/file/tests/file_test_support.h"
#include "lib/messages.h"

namespace qy {
namespace {

class FastTableTest : public testing::FileConnectorTest {
 protected:
  TGenericReader& OpenShop(const std::string& options) {
    WriteFile("Shop.cvn", "[*Database]\r\nFileExtension=csv\r\nFieldSeparator=;\r\nDecimalSeparator=.\r\n" + options +
                              "[Items]\r\nName=String\r\nCode=String\r\nQty=Integer\r\nPrice=Float\r\n");
    TGenericReader& r = NewReader();
    r.RegisterDatabase("Shop", folder_.string(), "", "");
    r.SetDatabaseName("Shop");
    return r;
  }
};

TEST_F(FastTableTest, AppendsRewritesAndReadsBackInStorageOrder) {
  TGenericReader& r = OpenShop("");
  TFastTable t(r);
  t.FieldDefs.AddFieldDef("Name", dtString, 0);
  t.FieldDefs.AddFieldDef("Qty", dtInteger, 4);
  t.Open();
  EXPECT_EQ(t.RecordCount(), 0);
  const std::string file = t.FileName;
  EXPECT_TRUE(std::filesystem::exists(file));
  std::vector<std::int64_t> ids;
  for (const char* name : {"first", "second", "third"}) {
    t.Append();
    t.Record->SetValueAsString(0, name);
    t.Record->SetValueAsInteger(1, int(ids.size()));
    t.Post();
    ids.push_back(t.Record->RecNo);
  }
  EXPECT_EQ(t.RecordCount(), 3);
  EXPECT_EQ(ids[0], 0);
  EXPECT_EQ(ids[1], std::int64_t(std::string("first").size() + 1 + 4));
  // A rewrite of the same length stays in place; a longer one moves but keeps its identifier.
  t.GotoPosition(ids[1]);
  t.Record->SetValueAsInteger(1, 20);
  t.Post();
  t.GotoPosition(ids[0]);
  t.Record->SetValueAsString(0, "first, now longer");
  t.Post();
  t.GotoPosition(ids[0]);
  EXPECT_EQ(t.Record->GetValueAsLongString(0), "first, now longer");
  EXPECT_EQ(t.Record->RecNo, ids[0]);
  std::vector<std::string> stored;
  t.Rewind();
  for (t.ReadNext(); t.State == 1; t.ReadNext())
    stored.push_back(t.Record->GetValueAsLongString(0) + "=" + std::to_string(t.Record->GetValueAsInteger(1)));
  EXPECT_EQ(stored, (std::vector<std::string>{"second=20", "third=2", "first, now longer=0"}));
  // An index built from the file reaches every record once.
  t.SetIndex("Name");
  t.RefreshIndexes();
  EXPECT_EQ(t.RecordCount(), 3);
  t.First();
  EXPECT_EQ(t.Record->GetValueAsLongString(0), "first, now longer");
  t.Close();
  EXPECT_FALSE(std::filesystem::exists(file));  // a temporary table's file goes with it
}

TEST_F(FastTableTest, LargeTablesQueriesGiveTheRowsOfMemoryResults) {
  std::string text;
  for (int i = 0; i < 300; ++i)
    text += "n" + std::to_string(i % 23) + ";" + std::string(std::size_t(1 + i % 5), char('a' + i % 7)) + ";" +
            std::to_string(i % 11) + ";" + std::to_string(i % 13) + ".25\r\n";
  WriteFile("Items.csv", text);
  const std::vector<std::string> statements = {
      "SELECT Name, COUNT(Qty), SUM(Qty), MIN(Price), MAX(Code) FROM Items GROUP BY Name "
      "HAVING SUM(Qty) > 60 ORDER BY Name",
      "SELECT Name, AVG(Price) FROM Items GROUP BY Name ORDER BY Name DESC",
      "SELECT Code, Qty, Price FROM Items WHERE Qty > 4 AND Price < 9 ORDER BY Price DESC, Qty, Code",
  };
  for (const std::string& sql : statements) {
    std::vector<std::vector<std::string>> results;
    for (const char* option : {"LargeTables=0\r\n", "LargeTables=1\r\n"}) {
      TGenericReader& r = OpenShop(option);
      r.SetSql(sql);
      r.Open();
      EXPECT_EQ(dynamic_cast<TFastTable*>(r.Table()) != nullptr, r.LargeTables) << sql;
      results.push_back(Rows(r));
      r.Close();
    }
    EXPECT_FALSE(results[0].empty()) << sql;
    EXPECT_EQ(results[0], results[1]) << sql;
  }
}

}  // namespace
}  // namespace qy
