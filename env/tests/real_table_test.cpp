// Tables through the suite's memory and text-file connectors: a temporary
// table created, filled, read back in order and by key, and dropped.
#include "env/real_table.h"

#include <filesystem>

#include "env/db_fields.h"
#include "env/tests/data_test_support.h"
#include "lib/conversions.h"
#include "lib/dates.h"

namespace qy {
namespace {

// Tests start from the Memory connector added in SetUp and, except for the text-file one, from the
// three rows of Fill. Fill returns with the table open and its last row not yet posted, so a test
// has to move, post or close before it relies on stored data.
class RealTableTest : public testing::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    env_->Connectors.Add("Memory");
  }
  // The order of the definitions matters: CreateTable's last argument, 1 in Fill, makes the first
  // of them the key, so Code has to stay in front. Fill also checks that there are five.
  static TQyFieldDefs TempDefs() {
    TQyFieldDefs defs;
    defs.AddFieldDef("Code", dtString, 20);
    defs.AddFieldDef("Qty", dtInteger, 0);
    defs.AddFieldDef("Price", dtFloat, 0);
    defs.AddFieldDef("Day", dtDateTime, 0);
    defs.AddFieldDef("Ok", dtBoolean, 0);
    return defs;
  }
  // A memory table "Temp" with three rows, kept in the order of its key,
  // the first field.
  static void Fill(TRealTable& t) {
    t.SetConnectorName("Memory");
    t.SetDatabaseName("Memory");
    EXPECT_EQ(t.CreateTable("Temp", TempDefs(), 1), "Temp");
    t.Open();
    // A failed ASSERT returns from Fill only; the calling test still runs on, with no rows
    // appended.
    ASSERT_EQ(t.GetFieldCount(), 5);
    EXPECT_TRUE(t.IsMemoryTempTable());
    struct Row {
      const char* code;
      int qty;
      long double price;
      bool ok;
    } rows[] = {{"B", 5, 2.5L, true}, {"A", 12, 0.1L, false}, {"C", 7, 1e6L, true}};
    // The rows come in the order B, A, C, so reading back A, B, C shows the key at work and not
    // the order of insertion. Each AppendRecord also posts the row before it.
    for (const Row& r : rows) {
      t.AppendRecord();
      t.FieldByName("Code").SetAsString(r.code);
      t.FieldByName("Qty").SetAsInteger(r.qty);
      t.FieldByName("Price").SetAsFloat(r.price);
      // Qty doubles as the day of January, so a new row needs a quantity from 1 to 31; A with 12
      // gets 12 January.
      t.FieldByName("Day").SetAsDateTime(EncodeDate(2024, 1, r.qty));
      t.FieldByName("Ok").SetAsBoolean(r.ok);
      EXPECT_TRUE(t.RecordModified);
    }
  }
  static std::vector<std::string> Codes(TRealTable& t) {
    std::vector<std::string> codes;
    // The walk leaves the table at its end, so callers go back with First or a key search before
    // they read a field.
    for (t.First(); !t.GetEOF(); t.Next()) codes.push_back(t.FieldByName("Code").GetAsString());
    return codes;
  }
};

TEST_F(RealTableTest, TemporaryTableIsFilledReadBackAndDropped) {
  TRealTable t;
  Fill(t);
  // Moving posts the last record.
  EXPECT_EQ(Codes(t), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_FALSE(t.RecordModified);
  EXPECT_EQ(t.GetRecordCount(0), 3);
  t.First();
  EXPECT_EQ(t.FieldByName("Qty").Value(), TValue::Integer(12));
  EXPECT_EQ(t.FieldByName("Price").Value(), TValue::Float(0.1L));
  EXPECT_EQ(t.FieldByName("Day").Value(), TValue::DateTime(EncodeDate(2024, 1, 12)));
  EXPECT_EQ(t.FieldByName("Ok").Value(), TValue::Boolean(false));
  // A changed value is written back when the table moves on.
  t.FieldByName("Qty").SetAsString("1 200");
  // The id is taken while the edit is still pending. First posts it, and the id then finds the
  // same row again, where the text "1 200" reads as 1200, its space only separating digits.
  const std::int32_t id = t.GetRecordID();
  t.First();
  t.GotoRecordID(id);
  EXPECT_EQ(t.FieldByName("Qty").GetAsInteger(), 1200);

  // Another dataset reads the table by SQL while this one holds it.
  TRealDataset query;
  query.SetConnectorName("Memory");
  query.SetDatabaseName("Memory");
  // B with 5 falls out and C with 7 stays. A appears as 1200 only if the edit has reached the
  // connector and not just the record buffer of the first dataset.
  query.SetSqlText("SELECT Code, Qty FROM Temp WHERE Qty > 6");
  query.Open();
  std::vector<std::string> rows;
  for (; !query.GetEOF(); query.Next())
    rows.push_back(query.GetFields(0).GetAsString() + "=" + query.GetFields(1).GetAsString());
  EXPECT_EQ(rows, (std::vector<std::string>{"A=1200", "C=7"}));
  query.Close();

  // The query was closed first and the table is closed here, so neither dataset holds Temp open
  // when it is dropped.
  t.Close();
  t.DeleteTable();
  TLines names;
  query.GetTableNames(names);
  EXPECT_EQ(std::find(names.begin(), names.end(), "Temp"), names.end());
}

TEST_F(RealTableTest, TextFileTableIsWrittenThroughTypedWrites) {
  env_->Connectors.Add("TextFile");
  std::filesystem::create_directories(folder_ / "files");
  TRealTable t;
  t.SetConnectorName("TextFile");
  t.RegisterDatabase("Files", (folder_ / "files").string(), "", "", false);
  // The connector may return another name than the one asked for, so the query and the later
  // SelectTable use the returned one. The 0 asks for no key fields.
  const std::string name = t.CreateTable("stock", TempDefs(), 0);
  t.Open();
  t.AppendRecord();
  // The accent, semicolon and quotes are characters that a delimited text file can lose or split
  // on.
  t.FieldByName("Code").SetAsString("Pièce; \"A\"");
  t.FieldByName("Qty").SetAsInteger(-3);
  t.FieldByName("Price").SetAsFloat(2.5L);
  t.FieldByName("Day").SetAsDateTime(EncodeDate(2024, 2, 29));
  t.FieldByName("Ok").SetAsBoolean(true);
  // No move follows the append, so it is Close that has to post the row before the second dataset
  // reads it.
  t.Close();

  TRealDataset q;
  q.SetConnectorName("TextFile");
  q.SetDatabaseName("Files");
  q.SetSqlText("SELECT Code, Qty, Price, Day, Ok FROM " + name);
  q.Open();
  ASSERT_FALSE(q.GetEOF());
  EXPECT_EQ(q.GetFields(0).Value(), TValue::Text("Pièce; \"A\""));
  EXPECT_EQ(q.GetFields(1).Value(), TValue::Integer(-3));
  EXPECT_EQ(q.GetFields(2).Value(), TValue::Float(2.5L));
  EXPECT_EQ(q.GetFields(3).Value(), TValue::DateTime(EncodeDate(2024, 2, 29)));
  EXPECT_EQ(q.GetFields(4).Value(), TValue::Boolean(true));
  q.Close();
  t.SelectTable(name);
  t.DeleteTable();
}

TEST_F(RealTableTest, IndexOrdersDescendingAndFindsKeys) {
  TRealTable t;
  Fill(t);
  t.SetSingleIndex("Code", 0, false);
  EXPECT_EQ(Codes(t), (std::vector<std::string>{"A", "B", "C"}));
  t.SetSingleIndex("Code", 0, true);
  EXPECT_EQ(Codes(t), (std::vector<std::string>{"C", "B", "A"}));
  t.First();
  EXPECT_EQ(t.FieldByName("Code").GetAsString(), "C");  // the connector's last row

  // The key record follows the index, not the table: slot 0 is now Qty, though Code is the table's
  // first field.
  t.SetIndex({"Qty"}, 0, false);
  ASSERT_NE(t.KeyRecord, nullptr);
  t.KeyRecord->SetValue(0, TValue::Integer(7));
  EXPECT_TRUE(t.GotoKey());
  EXPECT_EQ(t.FieldByName("Code").GetAsString(), "C");
  // The quantities are 5, 7 and 12, so 8 has to fail; a nearest match does not count as found.
  t.KeyRecord->SetValue(0, TValue::Integer(8));
  EXPECT_FALSE(t.KeyExists());
  std::string detail;
  EXPECT_EQ(ErrorOf([&] { t.SetSingleIndex("Nom", 0, false); }, &detail), 1048);

  // The filter value is text, and "1" matches a true Boolean, which leaves out A.
  t.Filter({"Ok"}, {"1"});
  t.SetIndex({"#"}, 0, false);
  EXPECT_EQ(Codes(t), (std::vector<std::string>{"B", "C"}));
  t.CancelFilter();
  t.First();
  // DeleteRecord takes away one of the three rows and Empty the other two, so First lands at the
  // end at once.
  t.DeleteRecord();
  t.Empty();
  t.First();
  EXPECT_TRUE(t.GetEOF());
}

TEST_F(RealTableTest, CopyToFieldAddsNumbersAndMarksTheTarget) {
  TRealTable t;
  Fill(t);
  t.First();
  TDbField& qty = t.FieldByName("Qty");
  TDbField& price = t.FieldByName("Price");
  // Nothing may be pending before the copy; otherwise RecordModified could be true from an earlier
  // edit and prove nothing about CopyToField.
  t.PostIfModified();
  qty.CopyToField(price, true);  // 0.1 + 12
  EXPECT_EQ(price.GetAsFloat(), 12.1L);
  EXPECT_TRUE(t.RecordModified);
  qty.SetIsNull(true);
  qty.CopyToField(price, true);  // a null value changes nothing
  EXPECT_EQ(price.GetAsFloat(), 12.1L);
  // A null field formats as empty text but reads as 0 when asked for an integer.
  EXPECT_EQ(qty.AsFormatted(""), "");
  EXPECT_EQ(qty.GetAsInteger(), 0);
  price.CopyToField(qty, false);
  EXPECT_EQ(qty.GetAsInteger(), 12);  // truncated
  // The copy has also ended the null state of qty. The format is written with a dot, while the
  // result carries the decimal comma in use.
  EXPECT_EQ(qty.AsFormatted("0.0"), "12,0");
}

}  // namespace
}  // namespace qy
