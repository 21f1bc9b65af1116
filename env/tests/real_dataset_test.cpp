// Datasets over the suite's text-file connector: two databases of the same
// tables read as one row stream (checked against sqlite3 on the union of the
// same files), current and prior values, parameters and the one-shot filter
// and order of the report.
#include "env/real_dataset.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "env/data_connector.h"
#include "env/data_engine_link.h"
#include "env/data_router.h"
#include "env/db_fields.h"
#include "env/sql_insertion.h"
#include "env/tests/data_test_support.h"
#include "lib/conversions.h"
#include "platform/spawn.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

const char* const kOrdersCvn =
    "[*Database]\nFileExtension=.csv\nFieldSeparator=;\nDecimalSeparator=.\nDateFormat=dd/mm/yyyy\n"
    "HasHeader=1\n[orders]\nId=Integer\nClient=String\nAmount=Float\nDay=DateTime\nPaid=Boolean\n";
const char* const kHeader = "Id;Client;Amount;Day;Paid\r\n";

// The report's side of a dataset: the engine's parameters and the report's
// common parameters, where the one-shot filter and order are set.
class TestEngine : public TDataEngineLink {
 public:
  TDataParams Params{static_cast<TDataEngineLink*>(this)};
  TDataParams Common;
  TDataParams& EngineParams() override { return Params; }
  TDataParams* CommonParams() override { return &Common; }
  TRealDataset* FinalDataset() override { return nullptr; }
  void GetCurrentConnectionProps(std::string& connector, std::string& database, TLines&) override {
    connector = "TextFile";
    database = "North";
  }
  void GetDatabaseConnectionParams(const std::string&, TLines&) override {}
};

class RealDatasetTest : public testing::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    env_->Connectors.Add("TextFile");
    env_->Connectors.Add("Memory");
    // North: three rows; South: the same table, other rows; Empty: none.
    WriteDatabase("North", std::string(kHeader) +
                               "1;Martin;10.5;12/03/2004;1\r\n"
                               "2;Martin;20;13/03/2004;0\r\n"
                               "3;l'Ours;;14/03/2004;1\r\n");
    WriteDatabase("South", std::string(kHeader) +
                               "4;l'Ours;7.25;15/03/2004;0\r\n"
                               "5;\"Émile \"\"le grand\"\"\";7.25;;0\r\n"
                               "6;Zoé;100;16/03/2004;1\r\n");
    WriteDatabase("Empty", kHeader);
  }
  void WriteDatabase(const std::string& name, const std::string& orders) {
    const fs::path folder = folder_ / name;
    fs::create_directories(folder);
    std::ofstream(folder / (name + ".cvn"), std::ios::binary) << kOrdersCvn;
    std::ofstream(folder / "orders.csv", std::ios::binary) << orders;
    TRealDataset registrar;
    registrar.SetConnectorName("TextFile");
    registrar.RegisterDatabase(name, folder.string(), "", "", false);
  }
  // The dataset logged in to `main` with `merged` after it.
  void Login(TRealDataset& d, const std::string& main, const std::string& merged) {
    TDataRouter router(env_.get());
    router.MergeDatabases(merged);
    d.DoLogin("TextFile", main, &router);
  }
  // One row as the field values show it in the internal format.
  static std::string Row(TRealDataset& d) {
    std::string row;
    for (int i = 0; i < d.GetFieldCount(); ++i) {
      TDbField& f = d.GetFields(i);
      if (i) row += '|';
      // A memo is read on demand: its null flag holds for the row it was
      // last read in until it is read again.
      if (f.DataType == dtMemo) f.ReadValue();
      if (f.IsNull()) continue;
      switch (f.DataType) {
        case dtFloat: row += FormatFloat("0.00", f.GetAsFloat(), InternalFormat()); break;
        case dtDateTime: row += QyDateToStr(f.GetAsDateTime()); break;
        case dtBoolean: row += f.GetAsBoolean() ? "1" : "0"; break;
        default: row += f.Value().AsText(); break;
      }
    }
    return row;
  }
  // How a dataset reads its rows from the connector: its row read and move
  // with state, the same typed reads field by field (a connector without
  // those two exports), or texts.
  enum TReadWay { kRowRead, kFieldByField, kTexts };
  static constexpr TReadWay kReadWays[] = {kRowRead, kFieldByField, kTexts};
  static const char* WayName(TReadWay way) {
    return way == kRowRead ? "row read" : way == kFieldByField ? "field by field" : "texts";
  }
  void ReadAs(TRealDataset& d, TReadWay way) {
    TDataConnector& c = *d.GetConnector();
    if (!rowRead_) {
      rowRead_ = c.Entry.ReadNativeRow;
      nextWithState_ = c.Entry.NextWithState;
    }
    ASSERT_NE(rowRead_, nullptr);
    ASSERT_NE(nextWithState_, nullptr);
    c.NativeData = way != kTexts;
    c.Entry.ReadNativeRow = way == kRowRead ? rowRead_ : nullptr;
    c.Entry.NextWithState = way == kRowRead ? nextWithState_ : nullptr;
  }
  FReadNativeRow* rowRead_ = nullptr;
  FNextWithState* nextWithState_ = nullptr;

  // The values of a Row.
  static TStringList SplitOutside(const std::string& row) {
    TStringList values(1);
    for (char c : row) {
      if (c == '|') values.emplace_back();
      else values.back() += c;
    }
    return values;
  }
  static std::vector<std::string> Rows(TRealDataset& d) {
    std::vector<std::string> rows;
    for (d.First(); !d.GetEOF(); d.Next()) rows.push_back(Row(d));
    return rows;
  }
  // sqlite3's rows for `select` over the orders of the databases, each
  // imported from the same file as table "db<n>".
  std::vector<std::string> Sqlite(const std::vector<std::string>& databases,
                                  const std::string& select) {
    std::string script = ".mode csv\n.separator ;\n";
    for (std::size_t i = 0; i < databases.size(); ++i) {
      const std::string table = "db" + std::to_string(i);
      script += "CREATE TABLE " + table +
                "(Id INTEGER, Client TEXT, Amount TEXT, Day TEXT, Paid INTEGER);\n" +
                ".import --skip 1 " + (folder_ / databases[i] / "orders.csv").string() + " " +
                table + "\n";
    }
    script += ".mode list\n.output " + (folder_ / "sqlite.out").string() + "\n" + select + ";\n";
    std::ofstream(folder_ / "script.sql") << script;
    EXPECT_EQ(RunProgram({"sqlite3", ":memory:", ".read " + (folder_ / "script.sql").string()}), 0);
    std::vector<std::string> rows;
    std::ifstream in(folder_ / "sqlite.out");
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    return rows;
  }
  // The columns of one order in the form Row gives: a float with two
  // decimals (the connector reads an empty number as 0).
  static std::string SqliteColumns(const std::string& table) {
    return "Id, Client, printf('%.2f', Amount), Day, Paid FROM " + table;
  }
};

TEST_F(RealDatasetTest, TwoDatabasesReadAsOneStreamEqualSqliteOnTheirUnion) {
  const std::vector<std::string> expected = Sqlite(
      {"North", "South"},
      "SELECT " + SqliteColumns("(SELECT 0 AS k, * FROM db0 UNION ALL SELECT 1, * FROM db1)") +
          " ORDER BY k, Id");
  ASSERT_EQ(expected.size(), 6u);
  // The typed reads the connector offers, by row and by field, and the text reads.
  for (const TReadWay way : kReadWays) {
    SCOPED_TRACE(WayName(way));
    TRealDataset d;
    Login(d, "North", "South");
    ASSERT_EQ(d.CursorCount(), 2);
    ReadAs(d, way);
    d.SetSqlText("SELECT Id, Client, Amount, Day, Paid FROM orders ORDER BY Id");
    d.Open();
    ASSERT_EQ(d.GetFieldCount(), 5);
    EXPECT_EQ(d.GetFields(3).DataType, dtDateTime);

    std::vector<std::string> rows;
    std::string priorClient;
    for (d.First(); !d.GetEOF(); d.Next()) {
      const int i = static_cast<int>(rows.size());
      EXPECT_EQ(d.DataRowIndex(), i);
      EXPECT_EQ(d.CurrentIndex, i < 3 ? 0 : 1);
      TDbField& client = d.FieldByName("client");
      // After First every field changed; then only those whose value differs
      // from the row before, across the two databases too.
      EXPECT_EQ(client.Changed(), i == 0 || client.GetAsString() != priorClient) << i;
      EXPECT_TRUE(d.FieldByName("Id").Changed());
      if (i > 0) {
        d.SwitchToPriorValues();
        EXPECT_EQ(client.GetAsString(), priorClient);
        // Each slot keeps its own null flag: row 5 has no day, rows 4 and 6 have one.
        const TDbField& day = d.FieldByName("Day");
        EXPECT_EQ(day.IsNull(), i == 5) << i;
        d.SwitchToCurrentValues();
      }
      priorClient = client.GetAsString();
      rows.push_back(Row(d));
    }
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(d.GetRecordCount(0), 6);
    // Past the last row: nothing is read, nothing moves.
    d.Next();
    EXPECT_TRUE(d.GetEOF());
    EXPECT_EQ(d.DataRowIndex(), 5);
    EXPECT_EQ(d.FieldByName("Client").GetAsString(), "Zoé");
  }
}

// A row read in one call beside a memo field, with nulls, a text longer
// than a short text and a pass that reads some fields only: what each way
// of reading gives is the same.
TEST_F(RealDatasetTest, RowReadInOneCallGivesWhatTheReadsOfEachFieldGive) {
  const std::string wide = std::string(240, 'x') + "é" + std::string(20, 'y');
  const fs::path folder = folder_ / "Notes";
  fs::create_directories(folder / "orders");
  std::ofstream(folder / "Notes.cvn", std::ios::binary)
      << "[*Database]\nFileExtension=.csv\nFieldSeparator=;\nDecimalSeparator=.\n"
         "DateFormat=dd/mm/yyyy\nHasHeader=1\n[orders]\nId=Integer\nNote=Memo\nClient=String\n"
         "Amount=Float\nDay=DateTime\nPaid=Boolean\n";
  std::ofstream(folder / "orders" / "a.txt", std::ios::binary) << "first note";
  std::ofstream(folder / "orders.csv", std::ios::binary) << "Id;Note;Client;Amount;Day;Paid\r\n"
                                                            "1;a;Martin;10.5;12/03/2004;1\r\n"
                                                            ";;;;;\r\n"
                                                            "3;;" +
                                                                wide +
                                                                ";-2.25;14/03/2004;0\r\n"
                                                                "4;a;Zoé;7;;1\r\n";
  {
    TRealDataset registrar;
    registrar.SetConnectorName("TextFile");
    registrar.RegisterDatabase("Notes", folder.string(), "", "", false);
  }
  struct TRead {
    std::vector<std::string> rows, limited, prior;
    std::vector<bool> clientNull, dayNull, changed;
  };
  std::vector<TRead> reads;
  for (const TReadWay way : kReadWays) {
    SCOPED_TRACE(WayName(way));
    TRealDataset d;
    Login(d, "Notes", "");
    ReadAs(d, way);
    d.SetSqlText("SELECT Id, Note, Client, Amount, Day, Paid FROM orders");
    d.Open();
    ASSERT_EQ(d.GetFieldCount(), 6);
    ASSERT_EQ(d.GetFields(1).DataType, dtMemo);
    TRead read;
    std::uint64_t lastStamp = 0;
    for (d.First(); !d.GetEOF(); d.Next()) {
      TDbField& amount = d.FieldByName("Amount");
      const std::uint64_t stamp = amount.ValueStamp();
      // Every row read is a new value to a reader that kept the last one.
      EXPECT_NE(stamp, lastStamp);
      lastStamp = stamp;
      read.rows.push_back(Row(d));
      read.clientNull.push_back(d.FieldByName("Client").IsNull());
      read.dayNull.push_back(d.FieldByName("Day").IsNull());
      // Each field's value of the row before, and whether it changed.
      for (int i = 0; i < d.GetFieldCount(); ++i)
        if (d.GetFields(i).DataType != dtMemo) read.changed.push_back(d.GetFields(i).Changed());
      d.SwitchToPriorValues();
      EXPECT_NE(amount.ValueStamp(), stamp);
      read.prior.push_back(Row(d));
      d.SwitchToCurrentValues();
      EXPECT_EQ(amount.ValueStamp(), stamp);
    }
    // A pass that reads the client and the day alone: the other fields keep
    // the first row's values.
    d.LimitReadFields({4, 2});
    for (d.First(); !d.GetEOF(); d.Next()) read.limited.push_back(Row(d));
    d.ReadAllFields();
    d.First();
    EXPECT_EQ(d.FieldByName("Note").GetAsLongString(), "first note");
    EXPECT_EQ(d.FieldByName("Id").GetAsInteger(), 1);
    EXPECT_EQ(d.FieldByName("Amount").GetAsFloat(), 10.5L);
    EXPECT_EQ(d.FieldByName("Client").GetAsString(), "Martin");
    reads.push_back(read);
  }
  const TRead& byRow = reads[0];
  ASSERT_EQ(byRow.rows.size(), 4u);
  EXPECT_EQ(byRow.rows[0], "1|first note|Martin|10.50|12/03/2004|1");
  EXPECT_EQ(byRow.rows[2].substr(0, 3), "3||");
  EXPECT_EQ(byRow.rows[3], "4|first note|Zoé|7.00||1");
  EXPECT_NE(byRow.rows[2].find("|" + wide + "|-2.25|14/03/2004|0"), std::string::npos);
  EXPECT_EQ(byRow.clientNull, (std::vector<bool>{false, true, false, false}));
  EXPECT_EQ(byRow.dayNull, (std::vector<bool>{false, true, false, true}));
  // The limited pass reads the client and the day of every row.
  ASSERT_EQ(byRow.limited.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const TStringList all = SplitOutside(byRow.rows[i]), some = SplitOutside(byRow.limited[i]);
    EXPECT_EQ(some[2], all[2]) << i;
    EXPECT_EQ(some[4], all[4]) << i;
  }
  for (std::size_t i = 1; i < reads.size(); ++i) {
    SCOPED_TRACE(WayName(kReadWays[i]));
    EXPECT_EQ(reads[i].rows, byRow.rows);
    EXPECT_EQ(reads[i].prior, byRow.prior);
    EXPECT_EQ(reads[i].changed, byRow.changed);
    EXPECT_EQ(reads[i].limited, byRow.limited);
    EXPECT_EQ(reads[i].clientNull, byRow.clientNull);
    EXPECT_EQ(reads[i].dayNull, byRow.dayNull);
  }
}

TEST_F(RealDatasetTest, EmptyMainDatabaseGivesTheMergedRowsFromTheFirst) {
  TRealDataset d;
  Login(d, "Empty", "South");
  d.SetSqlText("SELECT Id FROM orders");
  d.Open();
  // Open itself shows the merged database's first row.
  EXPECT_EQ(d.CurrentIndex, 1);
  EXPECT_EQ(d.DataRowIndex(), 0);
  EXPECT_EQ(d.FieldByName("Id").GetAsInteger(), 4);
  std::vector<int> ids, indexes;
  for (; !d.GetEOF(); d.Next()) {
    ids.push_back(d.FieldByName("Id").GetAsInteger());
    indexes.push_back(d.DataRowIndex());
  }
  EXPECT_EQ(ids, (std::vector<int>{4, 5, 6}));
  EXPECT_EQ(indexes, (std::vector<int>{0, 1, 2}));

  // With no row anywhere, First leaves every field null and no row current.
  TRealDataset none;
  Login(none, "Empty", "Empty");
  none.SetSqlText("SELECT Id, Client FROM orders");
  none.Open();
  none.First();
  EXPECT_TRUE(none.GetEOF());
  EXPECT_EQ(none.DataRowIndex(), -1);
  EXPECT_TRUE(none.FieldByName("Id").IsNull());
  EXPECT_EQ(none.FieldByName("Id").AsFormatted(""), "");
}

// The row take's null tests against the fields' own: a float is null when
// it equals NullFloat() as a number, an integer at INT32_MIN, a date at 0,
// a text when empty; the padding after a float's ten bytes counts for
// nothing.
TEST(RealDatasetRowTake, NullsAreThoseOfTheValuesCompared) {
  TRealDataset d;
  TDbField& number = d.AddField(dtFloat, "Amount");
  TDbField& integer = d.AddField(dtInteger, "Qty");
  TDbField& day = d.AddField(dtDateTime, "Day");
  TDbField& text = d.AddField(dtString, "Client");
  TDbField& flag = d.AddField(dtBoolean, "Paid");
  TDbField* const fields[] = {&number, &integer, &day, &text, &flag};
  const std::uint8_t types[] = {dtFloat, dtInteger, dtDateTime, dtString, dtBoolean};
  const long double null = NullFloat();
  struct TCase {
    long double number;
    unsigned char padding;
    std::int32_t integer;
    double day;
    std::string text;
  };
  const TCase cases[] = {
      {null, 0, INT32_MIN, 0.0, ""},
      {null, 0xAB, 1, 1.5, "x"},
      {std::nextafter(null, 0.0L), 0, INT32_MIN + 1, -0.0, "Zoé"},
      {-null, 0, 0, 38000.25, std::string(40, 'y')},
      {0.0L, 0, -1, 1e-300, "a"},
      {-0.0L, 0xFF, INT32_MAX, -1.0, ""},
      {1.5L, 0, 7, 0.5, "b"},
  };
  for (const TCase& c : cases) {
    // Room for the longest case: a float, an integer, a date, a text of up to
    // 255 bytes with its length and a flag.
    unsigned char row[QY_NATIVE_FLOAT_SIZE + 4 + 8 + 1 + 255 + 1] = {};
    ASSERT_LE(c.text.size(), 255u);
    unsigned char* at = row;
    std::memcpy(at, &c.number, sizeof c.number);
    // A float's six bytes after its ten are no part of the number.
    std::memset(at + 10, c.padding, QY_NATIVE_FLOAT_SIZE - 10);
    at += QY_NATIVE_FLOAT_SIZE;
    std::memcpy(at, &c.integer, sizeof c.integer);
    at += sizeof c.integer;
    std::memcpy(at, &c.day, sizeof c.day);
    at += sizeof c.day;
    *at++ = static_cast<unsigned char>(c.text.size());
    std::memcpy(at, c.text.data(), c.text.size());
    at += c.text.size();
    *at++ = 1;
    d.ToggleValues();
    const unsigned char* p = row;
    TakeNativeRow(d.MainCursor(), fields, types, 5, p);
    EXPECT_EQ(p, at);
    SCOPED_TRACE(std::to_string(double(c.number)) + " " + std::to_string(c.integer));
    EXPECT_EQ(number.IsNull(), c.number == null);
    EXPECT_EQ(number.GetAsFloat(), c.number == null ? 0.0L : c.number);
    EXPECT_EQ(integer.IsNull(), c.integer == INT32_MIN);
    EXPECT_EQ(integer.GetAsInteger(), c.integer == INT32_MIN ? 0 : c.integer);
    EXPECT_EQ(day.IsNull(), c.day == 0);
    EXPECT_EQ(text.IsNull(), c.text.empty());
    EXPECT_EQ(text.GetAsString(), c.text);
    EXPECT_FALSE(flag.IsNull());
    EXPECT_TRUE(flag.GetAsBoolean());
  }
}

TEST_F(RealDatasetTest, FieldsConvertFormatAndRefuseChangesOnAQuery) {
  TRealDataset d;
  Login(d, "North", "");
  d.SetSqlText("SELECT Id, Client, Amount, Day, Paid FROM orders WHERE Id = 1");
  d.Open();
  TDbField& amount = d.FieldByName("Amount");
  EXPECT_EQ(amount.AsFormatted(""), "10,50");  // the type's default format, "#,##0.00"
  EXPECT_EQ(amount.GetAsString(), "10,5");
  EXPECT_EQ(amount.GetAsInteger(), 10);
  EXPECT_EQ(amount.Value(), TValue::Float(10.5L));
  EXPECT_EQ(d.FieldByName("Day").AsFormatted("dd mmmm yyyy"), "12 mars 2004");
  EXPECT_EQ(d.FieldByName("Day").Value(), TValue::DateTime(QyStrToDateTime("12/03/2004", true)));
  EXPECT_EQ(d.FieldByName("Paid").Value(), TValue::Boolean(true));
  EXPECT_EQ(d.FieldByName("Client").Value(), TValue::Text("Martin"));
  EXPECT_EQ(d.FieldByName("Id").Value(), TValue::Integer(1));
  std::string detail;
  EXPECT_EQ(ErrorOf([&] { d.FieldByName("Nom"); }, &detail), 1048);
  EXPECT_EQ(detail, "Nom");
  // The value is stored, then the query result refuses the change.
  EXPECT_EQ(ErrorOf([&] { amount.SetAsFloat(3); }, &detail), 2);
  EXPECT_EQ(detail, "TRealDataset.SetRecordModified");
  EXPECT_EQ(amount.GetAsFloat(), 3);
  // A field of the wrong kind of value is a caller's mistake.
  EXPECT_EQ(ErrorOf([&] { d.FieldByName("Client").GetAsDateTime(); }), 2);

  // A text longer than the connector's short text comes whole.
  const std::string wide = std::string(200, 'x') + "é" + std::string(150, 'y');
  WriteDatabase("Wide", std::string(kHeader) + "1;" + wide + ";1;12/03/2004;1\r\n");
  TRealDataset w;
  Login(w, "Wide", "");
  w.SetSqlText("SELECT Client FROM orders");
  w.Open();
  ASSERT_TRUE(w.GetConnector()->NativeData);
  ASSERT_NE(w.GetConnector()->Entry.ReadNativeRow, nullptr);
  EXPECT_EQ(w.FieldByName("Client").GetAsString(), wide);
}

TEST_F(RealDatasetTest, FieldsFoundByNameFollowTheFieldsOfEachOpening) {
  TRealDataset d;
  Login(d, "North", "");
  d.SetSqlText("SELECT Id, Client FROM orders");
  d.Open();
  EXPECT_EQ(d.FindField("id"), &d.GetFields(0));
  for (const char* name : {"client", "CLIENT", "client"})
    EXPECT_EQ(d.FindField(name), &d.GetFields(1));
  EXPECT_EQ(d.FindField("Amount"), nullptr);
  // Opened again with other fields in another order: every name is found anew.
  d.SetSqlText("SELECT Client, Amount FROM orders");
  d.Open();
  EXPECT_EQ(d.FindField("id"), nullptr);
  EXPECT_EQ(d.FindField("client"), &d.GetFields(0));
  EXPECT_EQ(d.FindField("Amount"), &d.GetFields(1));
  EXPECT_EQ(d.FindField("client")->GetAsString(), "Martin");
  d.Close();
  EXPECT_EQ(d.FindField("client"), nullptr);
}

TEST_F(RealDatasetTest, ParametersOfTheSqlAreBoundAndSentAgainWhenChanged) {
  TRealDataset d;
  Login(d, "North", "South");
  TDataParam& user = d.ParamByName("Mine");
  d.SetSqlText("SELECT Id FROM orders WHERE Amount > :Min ORDER BY Id");
  TDataParam* min = d.FindParam("MIN");
  ASSERT_NE(min, nullptr);
  EXPECT_EQ(min->Status, dpSql);
  EXPECT_EQ(min->SqlIndex, 0);
  EXPECT_EQ(user.SqlIndex, -1);
  min->SetAsFloat(10);
  d.Open();
  std::vector<std::string> ids;
  for (; !d.GetEOF(); d.Next()) ids.push_back(d.FieldByName("Id").GetAsString());
  EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "6"}));  // from both databases
  min->SetAsFloat(50);
  d.Open();  // a changed value runs the query again
  ids.clear();
  for (; !d.GetEOF(); d.Next()) ids.push_back(d.FieldByName("Id").GetAsString());
  EXPECT_EQ(ids, (std::vector<std::string>{"6"}));
  // A text that no longer names the parameter drops it; the user's stays.
  d.SetSqlText("SELECT Id FROM orders");
  EXPECT_EQ(d.FindParam("Min"), nullptr);
  EXPECT_EQ(d.FindParam("Mine"), &user);
}

TEST_F(RealDatasetTest, OneShotFilterAndOrderOfTheReport) {
  TestEngine engine;
  TRealDataset d(&engine);
  d.DoLogin("", "", nullptr);  // the report's connector and database
  EXPECT_EQ(d.GetDatabaseName(), "North");
  TDataRouter router(env_.get());
  router.MergeDatabases("South");
  d.DoLogin("TextFile", "North", &router);
  const char quote = d.MainCursor().ConstDelimiter;
  ASSERT_EQ(quote, '"');
  d.SetSqlText("SELECT Id, Client FROM orders WHERE Id > :Low ORDER BY Id");
  EXPECT_EQ(&d.GetParams(), &engine.Params);

  // A user's value goes into the filter as a constant, into a parameter as
  // an assignment whose value is a constant too.
  const std::string client = "l'Ours";
  engine.Common.ParamByName("_SqlFilter")
      .SetAsString("Client = " + SqlConstant(client, quote) +
                   ";Low=" + SqlConstant("0;Mine=1", quote));
  engine.Common.ParamByName("_SqlSort").SetAsString("Id DESC");
  d.ParamByName("Mine").SetAsString("kept");
  d.SetSqlText("SELECT Id, Client FROM orders WHERE Id > :Low ORDER BY Id");
  EXPECT_EQ(
      d.Sql,
      (TStringList{"SELECT Id, Client FROM orders WHERE (Id > :Low ) AND (Client = \"l'Ours\") ",
                   "ORDER BY Id DESC  "}));
  EXPECT_EQ(d.FindParam("Low")->GetAsString(), "0;Mine=1");
  EXPECT_EQ(d.FindParam("Mine")->GetAsString(), "kept");
  d.FindParam("Low")->SetAsInteger(0);
  d.Open();
  std::vector<std::string> rows;
  for (; !d.GetEOF(); d.Next()) rows.push_back(Row(d));
  EXPECT_EQ(rows, (std::vector<std::string>{"3|" + client, "4|" + client}));
  // They apply to one opening only.
  EXPECT_EQ(engine.Common.FindParam("_SqlFilter"), nullptr);
  EXPECT_EQ(engine.Common.FindParam("_SqlSort"), nullptr);

  // A value written to end the constant and add a condition stays one
  // value: no client has that name, so no row.
  const std::string trick = "x\" OR Id > \"0";
  engine.Common.ParamByName("_SqlFilter").SetAsString("Client = " + SqlConstant(trick, quote));
  d.SetSqlText("SELECT Id, Client FROM orders");
  EXPECT_EQ(d.Sql,
            (TStringList{"SELECT Id, Client FROM orders WHERE Client = \"x\"\" OR Id > \"\"0\""}));
  d.Open();
  EXPECT_TRUE(d.GetEOF());
  // An assignment without "=" is refused.
  engine.Common.ParamByName("_SqlFilter").SetAsString("Id > 1;Low");
  std::string detail;
  EXPECT_EQ(ErrorOf([&] { d.SetSqlText("SELECT Id FROM orders"); }, &detail), 41);
  EXPECT_EQ(detail, "Low");
}

TEST_F(RealDatasetTest, LoginAndOpenFailures) {
  TRealDataset d;
  std::string detail;
  EXPECT_EQ(ErrorOf([&] { d.DoLogin("", "", nullptr); }, &detail), 2);
  EXPECT_EQ(detail, "TRealDataset.Login");
  EXPECT_EQ(ErrorOf([&] { d.DoLogin("TextFile", "Nowhere", nullptr); }, &detail), 1125);
  EXPECT_EQ(detail, "Nowhere");
  TRealDataset open;
  open.SetConnectorName("TextFile");
  open.CheckConnector();
  EXPECT_EQ(ErrorOf([&] { open.Open(); }), 1212);
  TRealDataset merged;
  EXPECT_EQ(ErrorOf([&] { Login(merged, "North", "Nowhere"); }, &detail), 1125);
  EXPECT_EQ(detail, "Nowhere");
}

}  // namespace
}  // namespace qy
