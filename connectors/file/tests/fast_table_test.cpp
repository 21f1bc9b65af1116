// Record-buffer tables: records appended and rewritten in a record file, and
// query results held in one (LargeTables) giving the rows of memory results.
#include "connectors/file/fast_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "connectors/file/tests/file_test_support.h"
#include "connectors/framework/line_lists.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "platform/fd.h"

namespace qy {
namespace {

class FastTableTest : public testing::FileConnectorTest {
 protected:
  TGenericReader& OpenShop(const std::string& options) {
    WriteFile("Shop.cvn",
              "[*Database]\r\nFileExtension=csv\r\nFieldSeparator=;\r\nDecimalSeparator=.\r\n" +
                  options +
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
    t.Record()->SetValueAsString(0, name);
    t.Record()->SetValueAsInteger(1, int(ids.size()));
    t.Post();
    ids.push_back(t.Record()->RecNo);
  }
  EXPECT_EQ(t.RecordCount(), 3);
  EXPECT_EQ(ids[0], 0);
  EXPECT_EQ(ids[1], std::int64_t(std::string("first").size() + 1 + 4));
  // A rewrite of the same length stays in place; a longer one moves but keeps its identifier.
  t.GotoPosition(ids[1]);
  t.Record()->SetValueAsInteger(1, 20);
  t.Post();
  t.GotoPosition(ids[0]);
  t.Record()->SetValueAsString(0, "first, now longer");
  t.Post();
  t.GotoPosition(ids[0]);
  EXPECT_EQ(t.Record()->GetValueAsLongString(0), "first, now longer");
  EXPECT_EQ(t.Record()->RecNo, ids[0]);
  std::vector<std::string> stored;
  t.Rewind();
  for (t.ReadNext(); t.State == 1; t.ReadNext())
    stored.push_back(t.Record()->GetValueAsLongString(0) + "=" +
                     std::to_string(t.Record()->GetValueAsInteger(1)));
  EXPECT_EQ(stored, (std::vector<std::string>{"second=20", "third=2", "first, now longer=0"}));
  // An index built from the file reaches every record once.
  t.SetIndex("Name");
  t.RefreshIndexes();
  EXPECT_EQ(t.RecordCount(), 3);
  t.First();
  EXPECT_EQ(t.Record()->GetValueAsLongString(0), "first, now longer");
  t.Close();
  EXPECT_FALSE(std::filesystem::exists(file));  // a temporary table's file goes with it
}

TEST_F(FastTableTest, LargeTablesQueriesGiveTheRowsOfMemoryResults) {
  std::string text;
  for (int i = 0; i < 300; ++i)
    text += "n" + std::to_string(i % 23) + ";" +
            std::string(std::size_t(1 + i % 5), char('a' + i % 7)) + ";" + std::to_string(i % 11) +
            ";" + std::to_string(i % 13) + ".25\r\n";
  WriteFile("Items.csv", text);
  const std::vector<std::string> statements = {
      "SELECT Name, COUNT(Qty), SUM(Qty), MIN(Price), MAX(Code) FROM Items GROUP BY Name "
      "HAVING SUM(Qty) > 60 ORDER BY Name",
      "SELECT Name, AVG(Price) FROM Items GROUP BY Name ORDER BY Name DESC",
      "SELECT Code, Qty, Price FROM Items WHERE Qty > 4 AND Price < 9 ORDER BY Price DESC, Qty, "
      "Code",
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

TEST_F(FastTableTest, PlainRowsOfMemoryResultsAreThoseOfRecordFileResults) {
  // A memory result stores plain rows without its record, a record-file
  // result through it: both give the same values, missing ones included.
  WriteFile("Items.csv", "pen;p1;3;1.5\r\ncup;c2;;\r\n;x9;7;0.25\r\nink;i4;0;2\r\n");
  WriteFile("Stock.csv", "p1;10;A1;0.5\r\ni4;0;;\r\n");
  const std::vector<std::string> statements = {
      "SELECT Name, Code, Qty, Price FROM Items",
      "SELECT Price, Name FROM Items WHERE Qty > 1 ORDER BY Price DESC",
      "SELECT Items.Name, Stock.Level, Stock.Shelf, Stock.Weight FROM Items LEFT OUTER JOIN Stock "
      "ON Items.Code = Stock.Code ORDER BY Items.Name",
  };
  for (const std::string& sql : statements) {
    std::vector<std::vector<std::string>> results;
    for (const char* largeTables : {"0", "1"}) {
      WriteFile("Shop.cvn",
                "[*Database]\r\nFileExtension=csv\r\nFieldSeparator=;\r\nDecimalSeparator=.\r\n"
                "LargeTables=" +
                    std::string(largeTables) +
                    "\r\n"
                    "[Items]\r\nName=String\r\nCode=String\r\nQty=Integer\r\nPrice=Float\r\n"
                    "[Stock]\r\nCode=String\r\nLevel=Integer\r\nShelf=String\r\nWeight=Float\r\n");
      TGenericReader& r = NewReader();
      r.RegisterDatabase("Shop", folder_.string(), "", "");
      r.SetDatabaseName("Shop");
      r.SetSql(sql);
      r.Open();
      EXPECT_EQ(dynamic_cast<TFastTable*>(r.Table()) != nullptr, r.LargeTables) << sql;
      results.push_back(Rows(r));
      r.Close();
    }
    EXPECT_EQ(results[0].size(), sql.find("WHERE") == std::string::npos ? 4u : 2u) << sql;
    EXPECT_EQ(results[0], results[1]) << sql;
  }
}

// A record-file database on its own: a folder of ".fst" files and its
// definition file, tables created, appended to, read back and queried.
class FastReaderTest : public testing::FileConnectorTest {
 protected:
  // Readers are freed with the library's list at tear-down.
  TFastReader& NewFastReader() {
    if (std::filesystem::create_directories(folder_ / "Depot"))
      WriteFile("Depot/Depot.cvn", "[*Database]\r\n");
    auto* r = new TFastReader;
    r->SetDatabaseName((folder_ / "Depot").string() + "/");
    return *r;
  }
  std::string Text(const std::string& name) {
    return ReadWholeFile((folder_ / name).string()).value_or("");
  }
  static std::string OrderFields() {
    TQyFieldDefs defs;
    defs.AddFieldDef("Client", dtString, 20);
    defs.AddFieldDef("Qty", dtInteger, 0);
    return defs.GetText();
  }
  static void Add(TGenericReader& r, const std::string& client, const std::string& qty) {
    r.AppendRecord();
    r.SetField(0, client);
    r.SetField(1, qty);
    r.PostRecord();
  }
};

TEST_F(FastReaderTest, TablesAreCreatedAppendedReadBackAndQueried) {
  TFastReader& r = NewFastReader();
  EXPECT_EQ(ValueOf(r.DriverCapabilities, "Level"), "2");
  std::string name = "Orders";
  r.CreateTable(name, OrderFields(), 0);
  // The definition file lists the new table's fields with their types, a
  // string with its length.
  EXPECT_NE(Text("Depot/Depot.cvn").find("[Orders]\r\nClient=String,20\r\nQty=Integer\r\n"),
            std::string::npos);
  r.Open();
  EXPECT_TRUE(std::filesystem::exists(folder_ / "Depot/Orders.fst"));
  EXPECT_EQ(r.Table()->RecordCount(), 0);
  Add(r, "Dupont", "3");
  const std::int64_t first = r.GetRecordID();
  const auto firstLength = std::int64_t(std::filesystem::file_size(folder_ / "Depot/Orders.fst"));
  Add(r, "Martin", "5");
  // A record is known by the offset where it starts.
  EXPECT_EQ(first, 0);
  EXPECT_EQ(r.GetRecordID(), firstLength);
  r.Next();
  EXPECT_TRUE(r.GetEof());  // the record posted is the last one
  EXPECT_EQ(r.Table()->RecordCount(), 2);
  r.Close();

  // Another reader finds the table by its file, opens it for reading and
  // starts writing at its first append.
  TFastReader& other = NewFastReader();
  TLines tables;
  other.GetTableNames(tables);
  EXPECT_EQ(tables, TLines{"Orders"});
  other.SelectTable("Orders");
  other.Open();
  EXPECT_EQ(other.Table()->RecordCount(), -1);  // not counted from the file
  EXPECT_EQ(Rows(other), (std::vector<std::string>{"Dupont|3", "Martin|5"}));
  Add(other, "Dupont", "4");
  other.Close();
  other.Open();
  EXPECT_EQ(Rows(other), (std::vector<std::string>{"Dupont|3", "Martin|5", "Dupont|4"}));

  other.SetSql(
      "SELECT Client, SUM(Qty) AS Total, COUNT(Qty) AS N FROM Orders GROUP BY Client ORDER BY "
      "Client DESC");
  other.Open();
  EXPECT_EQ(Rows(other), (std::vector<std::string>{"Martin|5|1", "Dupont|7|2"}));
  other.Close();

  other.SelectTable("Orders");
  other.DeleteTable();
  EXPECT_FALSE(std::filesystem::exists(folder_ / "Depot/Orders.fst"));
  EXPECT_EQ(Text("Depot/Depot.cvn").find("[Orders]"), std::string::npos);
}

TEST_F(FastReaderTest, TableFilesOpenThroughTheSharedLockChecks) {
  TableLockWaitSeconds = 0.001;
  CurrentRun().qyMuteMode = true;
  {
    TFastReader& r = NewFastReader();
    std::string name = "Orders";
    r.CreateTable(name, OrderFields(), 0);
    r.Open();
    Add(r, "Dupont", "3");
    r.Close();
  }
  const std::string file = (folder_ / "Depot/Orders.fst").string();
  // A secure reader keeps writers out of the file while it has it open.
  TFastReader& secure = NewFastReader();
  secure.Secure = true;
  secure.SelectTable("Orders");
  secure.Open();
  EXPECT_TRUE(IsFileLocked(file));
  TFastReader& writer = NewFastReader();
  writer.SelectTable("Orders");
  writer.Open();
  try {
    writer.AppendRecord();
    ADD_FAILURE() << "appended to a locked file";
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), 11);
  }
  // The secure reader itself writes, and keeps its lock.
  Add(secure, "Martin", "5");
  EXPECT_TRUE(IsFileLocked(file));
  secure.Close();
  EXPECT_FALSE(IsFileLocked(file));
  // A folder that does not exist is no database location.
  try {
    secure.SetDatabaseLocation((folder_ / "absent").string());
    ADD_FAILURE();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), 17);
  }
  TableLockWaitSeconds = 5;
}

// The folder chooser opens on the location; a chosen folder becomes the
// location, a cancelled one leaves location and text as they were, and a
// muted host asks nobody.
TEST_F(FastReaderTest, BrowseDatabaseLocationAsksTheFolderChooser) {
  TFastReader& r = NewFastReader();
  std::filesystem::create_directories(folder_ / "Other");
  const std::string start = r.GetDatabaseLocation();
  ui_->folders = {P("Other"), std::nullopt};

  std::string location = start;
  EXPECT_TRUE(r.BrowseDatabaseLocation(location, 255));
  EXPECT_EQ(location, P("Other"));
  EXPECT_EQ(r.GetDatabaseLocation(), P("Other"));
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_EQ(ui_->asked[0].kind, "SelectFolder");
  EXPECT_EQ(ui_->asked[0].text, start);
  EXPECT_EQ(ui_->asked[0].caption, "Folder Selection");

  location = "unchanged";
  EXPECT_FALSE(r.BrowseDatabaseLocation(location, 255));
  EXPECT_EQ(location, "unchanged");
  EXPECT_EQ(r.GetDatabaseLocation(), P("Other"));
  ASSERT_EQ(ui_->asked.size(), 2u);
  EXPECT_EQ(ui_->asked[1].text, P("Other"));

  CurrentRun().qyMuteMode = true;
  ui_->folders = {start};
  EXPECT_FALSE(r.BrowseDatabaseLocation(location, 255));
  EXPECT_EQ(ui_->asked.size(), 2u);
  EXPECT_EQ(r.GetDatabaseLocation(), P("Other"));

  // Without a scripted answer the mute service cancels, and says so.
  std::vector<std::string> log;
  MuteUIService mute([&](const std::string& line) { log.push_back(line); });
  EXPECT_EQ(mute.SelectFolder("Folder Selection", start), std::nullopt);
  EXPECT_EQ(log, std::vector<std::string>{"Folder selection not shown: Folder Selection"});
}

}  // namespace
}  // namespace qy
