// Rows given by the calling program through a data pipe, pushed into a table
// of the memory connector or pulled through the component's events, make
// the memory table that the same rows read from CSV by the text-file
// connector make; the pipe refuses misuse with its numbered messages.
#include <stdexcept>

#include "dataengine/engine/memory/grouped_table.h"
#include "dataengine/engine/pipes/pull_pipe_dataset.h"
#include "dataengine/tests/csv_report_fixture.h"
#include "env/db_fields.h"
#include "lib/dates.h"

namespace qy::testing {
namespace {

struct PipeOrder {
  int id, customer;
  const char* amount;
  int qty, year, month, day;
};
const PipeOrder kPipeOrders[] = {
    {1, 3, "10.5", 2, 2024, 1, 1},      {2, 1, "20", 5, 2024, 1, 3},
    {3, 2, "7.25", 1, 2024, 2, 4},      {4, 3, "100", 9, 2024, 4, 5},
    {5, 4, "-42.125", 3, 2023, 12, 31}, {6, 1, "13.75", 4, 2024, 4, 7},
    {7, 2, "0", 0, 2024, 6, 8},         {8, 3, "1.5", 6, 2024, 6, 10},
};

std::string PipeOrdersCsv() {
  std::string csv = "Id,CustomerId,Amount,Qty,OrderDate\n";
  char date[16];
  for (const PipeOrder& o : kPipeOrders) {
    std::snprintf(date, sizeof date, "%02d/%02d/%04d", o.day, o.month, o.year);
    csv += std::to_string(o.id) + "," + std::to_string(o.customer) + "," + o.amount + "," +
           std::to_string(o.qty) + "," + date + "\n";
  }
  return csv;
}

// The value the program gives for a column of an order; the amount as a
// text, which the pipe reads as the float its field holds.
TValue ProgramValue(const PipeOrder& o, const std::string& column) {
  if (column == "Id") return TValue::Integer(o.id);
  if (column == "CustomerId") return TValue::Integer(o.customer);
  if (column == "Amount") return TValue::Text(o.amount);
  if (column == "Qty") return TValue::Integer(o.qty);
  return TValue::DateTime(EncodeDate(o.year, o.month, o.day));
}

// A calling program answering a pull pipe from its rows.
class ProgramRows : public TPipeEvents {
 public:
  std::vector<std::vector<TValue>> rows;
  bool assigned = true, opens = true, closes = true;
  int failRow = -1, failField = -1;

  bool Assigned() const override { return assigned; }
  void PipeAction(TPipeAction action, bool& success) override {
    switch (action) {
      case ppOpenData: success = opens; break;
      case ppCloseData: success = closes; break;
      case ppMoveFirst:
        row_ = 0;
        success = !rows.empty();
        break;
      case ppMoveNext: success = ++row_ < rows.size(); break;
    }
  }
  void PipeRetrieve(int field, TValue& value) override {
    if (int(row_) == failRow && field == failField) throw std::runtime_error("stock server gone");
    value = rows.at(row_).at(std::size_t(field));
  }

 private:
  std::size_t row_ = 0;
};

class DataPipeTest : public CsvReportTest {
 public:
  void SetUp() override {
    CsvReportTest::SetUp();
    MakeShop("Shop", "Id,Name,Country,City\n1,A,FR,LYON\n", PipeOrdersCsv());
    report_ = &NewReport("Shop", true);
    for (const char* column : {"Id", "CustomerId", "Amount", "Qty", "OrderDate"})
      report_->Use(report_->orders, column);
    report_->host.events = &program_;
  }
  // The program's values of an order, in the order of the report's columns.
  std::vector<TValue> ProgramValues(const PipeOrder& o) {
    std::vector<TValue> values;
    for (const TGField* g : E().PrimaryGFields) values.push_back(ProgramValue(o, g->Name));
    return values;
  }
  TDataEngine& E() { return *report_->engine; }
  // A pipe with the report's columns; the program's rows are the orders.
  void DefinePipe(bool pull) {
    E().PipeInit(pull);
    for (const TGField* g : E().PrimaryGFields) E().PipeDefine(g->Name, g->DataType());
    E().PipeOpen();
    program_.rows.clear();
    for (const PipeOrder& o : kPipeOrders) program_.rows.push_back(ProgramValues(o));
  }
  void PushOrders() {
    for (const PipeOrder& o : kPipeOrders) {
      E().PipeAppend();
      const std::vector<TValue> values = ProgramValues(o);
      for (std::size_t i = 0; i < values.size(); ++i) E().PipeAssign(int(i), values[i]);
    }
    E().PipeCheckPushedData();
  }
  // The engine's memory table over `dataset`: every row copied, or grouped
  // on the customer with the amounts and quantities summed.
  std::vector<std::string> TableOver(TRealDataset& dataset, bool grouped) {
    if (!grouped) {
      TMemoryTable table(E(), dataset);
      for (TGField* g : E().FinalGFields) table.AddTableField(g->Name, g->DataType(), g, -1);
      table.Open();
      table.LoadData(0);
      return Rows(table);
    }
    std::unique_ptr<TMemoryTable> table = CreateGroupedMemTable(E(), dataset);
    table->LoadSummarizedData();
    return Rows(*table);
  }
  void Group() {
    E().FindGField("Id")->Unselect(false);
    E().FindGField("OrderDate")->Unselect(false);
    E().Key(0).SetPrimaryGField(E().FindGField("CustomerId"));
    for (const char* name : {"Amount", "Qty"}) {
      E().FindGField(name)->SetSummarized(true);
      E().FindGField(name)->SummaryMode = smSum;
    }
  }
  CsvReport* report_ = nullptr;
  ProgramRows program_;
};

TEST_F(DataPipeTest, PushedAndPulledRowsMakeTheMemoryTableOfTheSameRowsReadFromCsv) {
  report_->Open();
  TRealDataset& csv = *report_->primary;
  const std::vector<std::string> plain = TableOver(csv, false);
  ASSERT_EQ(plain.size(), std::size(kPipeOrders));
  for (const bool pull : {false, true}) {
    SCOPED_TRACE(pull ? "pull" : "push");
    DefinePipe(pull);
    if (!pull) PushOrders();
    TRealDataset& pipe = *E().Pipe().Dataset();
    if (pull) pipe.Open();
    EXPECT_EQ(E().DataSourceType, dsExternal);
    EXPECT_EQ(TableOver(pipe, false), plain);
  }
  Group();
  csv.Close();
  report_->Open();
  const std::vector<std::string> grouped = TableOver(csv, true);
  ASSERT_EQ(grouped.size(), 4u);
  for (const bool pull : {false, true}) {
    SCOPED_TRACE(pull ? "pull, grouped" : "push, grouped");
    DefinePipe(pull);
    if (!pull) PushOrders();
    TRealDataset& pipe = *E().Pipe().Dataset();
    if (pull) pipe.Open();
    EXPECT_EQ(TableOver(pipe, true), grouped);
  }
}

// The program's failure to give a value stops the reading with its reason,
// instead of showing the type's default as if it were the program's value.
TEST_F(DataPipeTest, ProgramFailingToGiveAPulledValueRaisesANumberedError) {
  program_.failRow = 2;
  program_.failField = 2;
  DefinePipe(true);
  TRealDataset& pipe = *E().Pipe().Dataset();
  pipe.Open();
  std::string detail;
  EXPECT_EQ(ErrorOf([&] { TableOver(pipe, false); }, &detail), Msg::PipeFieldNotRetrieved);
  EXPECT_EQ(detail, "Amount: stock server gone");
}

TEST_F(DataPipeTest, MisusedPipeRaisesItsMessages) {
  struct Case {
    const char* what;
    std::function<void(DataPipeTest&)> act;
    int number;
    const char* detail;
  };
  const Case cases[] = {
      {"open before init", [](DataPipeTest& t) { t.E().PipeOpen(); }, Msg::PipeInitNotCalled,
       "PipeOpen"},
      {"define before init", [](DataPipeTest& t) { t.E().PipeDefine("A", dtString); },
       Msg::PipeInitNotCalled, "PipeDefine"},
      {"define after open",
       [](DataPipeTest& t) {
         t.DefinePipe(false);
         t.E().PipeDefine("A", dtString);
       },
       Msg::PipeAlreadyOpened, "PipeDefine"},
      {"open without fields",
       [](DataPipeTest& t) {
         t.E().PipeInit(false);
         t.E().PipeOpen();
       },
       Msg::PipeFieldsNotDefined, ""},
      {"assign before append",
       [](DataPipeTest& t) {
         t.DefinePipe(false);
         t.E().PipeAssign(0, TValue::Integer(1));
       },
       Msg::PipeAssignBeforeAppend, ""},
      {"append to a pull pipe",
       [](DataPipeTest& t) {
         t.DefinePipe(true);
         t.E().PipeAppend();
       },
       Msg::PipeNotWaitingForData, ""},
      {"assign past the last field",
       [](DataPipeTest& t) {
         t.DefinePipe(false);
         t.E().PipeAppend();
         t.E().PipeAssign(5, TValue::Integer(1));
       },
       Msg::FieldNumberNotFound, "5"},
      {"a text that is no integer",
       [](DataPipeTest& t) {
         t.DefinePipe(false);
         t.E().PipeAppend();
         t.E().PipeAssign(0, TValue::Text("twelve"));
       },
       Msg::BadValue, "twelve"},
      {"pull without events",
       [](DataPipeTest& t) {
         t.program_.assigned = false;
         t.DefinePipe(true);
       },
       Msg::PipeEventsNotAssigned, ""},
      {"pulled data the program refuses to open",
       [](DataPipeTest& t) {
         t.program_.opens = false;
         t.DefinePipe(true);
         t.E().Pipe().Dataset()->Open();
       },
       Msg::CantOpenExternalData, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    program_ = ProgramRows();
    E().CloseData(false, false);
    std::string detail;
    EXPECT_EQ(ErrorOf([&] { c.act(*this); }, &detail), c.number);
    EXPECT_EQ(detail, c.detail);
  }
}

TEST_F(DataPipeTest, PushedRowsKeepNullsAndStartAgainForTheNextRun) {
  E().PipeInit(false);
  E().PipeDefine("Code", dtString);
  E().PipeDefine("Qty", dtInteger);
  E().PipeOpen();
  E().PipeAppend();  // never assigned
  E().PipeAppend();
  E().PipeAssign(0, TValue::Text("B"));
  E().PipeAssign(1, TValue::Integer(12));
  E().PipeCheckPushedData();
  EXPECT_EQ(E().Pipe().Status, piCompleted);
  TRealDataset& table = *E().Pipe().Dataset();
  std::vector<std::string> rows;
  // The row never assigned is kept; its text is null (the memory connector
  // keeps no null number: its Qty reads 0, as an empty CSV cell does).
  for (table.First(); !table.GetEOF(); table.Next())
    rows.push_back((table.GetFields(0).IsNull() ? "null" : table.GetFields(0).GetAsString()) + "|" +
                   table.GetFields(1).GetAsString());
  EXPECT_EQ(rows, (std::vector<std::string>{"null|0", "B|12"}));
  // A sub-report's run: the rows of the last one go, the program pushes anew.
  E().ResetData();
  EXPECT_EQ(E().Pipe().Status, piPushingData);
  table.First();
  EXPECT_TRUE(table.GetEOF());
  // A second init throws the definitions away.
  E().PipeInit(false);
  EXPECT_EQ(E().Pipe().FieldDefs.Count(), 0);
  EXPECT_EQ(E().Pipe().Dataset(), nullptr);
}

TEST_F(DataPipeTest, PulledDataEndWhenTheProgramSaysAndStayOpenWhenItRefusesToClose) {
  program_.rows = {{TValue::Text("A"), TValue::Integer(12)}};
  E().PipeInit(true);
  E().PipeDefine("Code", dtString);
  E().PipeDefine("Photo", dtImage);
  E().PipeOpen();
  TRealDataset& pulled = *E().Pipe().Dataset();
  pulled.Open();
  ASSERT_FALSE(pulled.GetEOF());
  TDbField& photo = pulled.GetFields(1);
  EXPECT_EQ(photo.Value(), TValue::Text("12", dtImage));
  program_.rows.clear();
  pulled.First();
  EXPECT_TRUE(pulled.GetEOF());
  EXPECT_TRUE(pulled.GetFields(0).IsNull());
  EXPECT_EQ(pulled.DataRowIndex(), -1);
  program_.closes = false;
  pulled.Close();
  EXPECT_TRUE(pulled.GetActive());
  program_.closes = true;
  pulled.Close();
  EXPECT_FALSE(pulled.GetActive());
}

}  // namespace
}  // namespace qy::testing

namespace qy::testing {
namespace {

// Pictures the program gives (their handles) are not copied into the
// memory table: each is read back from its own primary row, also once the
// table is sorted another way; a row without picture has none.
TEST_F(DataPipeTest, TheMemoryTableReadsEachPictureBackFromItsPrimaryRow) {
  CsvReport& r = *report_;
  r.host.database.Table("Items").Add("Code", dtString).Add("Photo", dtImage);
  r.engine = std::make_unique<TDataEngine>(r.host);
  r.engine->Database = &r.host.database;
  r.engine->SetDataSourceType(dsTables);
  TGDataset* items = r.engine->AddGDataset(r.host.database.FindDataset("Items"), nullptr);
  items->Select();
  r.Use(items, "Code");
  r.Use(items, "Photo");
  program_.rows = {{TValue::Text("B"), TValue::Integer(12)},
                   {TValue::Text("A"), TValue::Null(dtImage)},
                   {TValue::Text("C"), TValue::Integer(31)}};
  E().PipeInit(true);
  E().PipeDefine("Code", dtString);
  E().PipeDefine("Photo", dtImage);
  E().PipeOpen();
  E().Pipe().Dataset()->Open();
  TMemoryTable table(E(), *E().Pipe().Dataset());
  for (TGField* g : E().PrimaryGFields) table.AddTableField(g->Name, g->DataType(), g, -1);
  table.Open();
  table.LoadData(0);
  ASSERT_EQ(table.RecordCount(), 3);
  table.SetIndex(TStringList{"Code"}, 1, false);
  std::vector<std::string> read;
  for (table.First(); !table.GetEOF(); table.Next()) {
    TDbField& photo = table.GetFields(1);
    const TValue value = photo.Value();
    read.push_back(table.GetFields(0).GetAsString() + "=" +
                   (value.IsNull() ? std::string("none") : value.AsText()));
  }
  EXPECT_EQ(read, (std::vector<std::string>{"A=none", "B=12", "C=31"}));
}

}  // namespace
}  // namespace qy::testing
