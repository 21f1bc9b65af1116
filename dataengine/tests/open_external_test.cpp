// Reports whose rows the calling program gives through a data pipe, pushed
// or pulled, read by the same DATA section as a report over the CSV file
// that holds those rows: each final table equals the CSV report's and the
// sums sqlite3 computes on the file. Then the free query's view over the
// report's statement, a view chosen as the new query, and the refusals.
#include <algorithm>

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/host/engine_env_host.h"
#include "dataengine/engine/memory/memory_table.h"
#include "dataengine/tests/engine_test_kit.h"
#include "env/db_fields.h"
#include "env/dictionary/tests/dictionary_test_support.h"
#include "env/real_dataset.h"
#include "lib/script.h"

namespace qy::testing {
namespace {

// One order as both sides of the comparison use it: written out as a CSV line for the file, and
// turned into program values for the pipe. A member added here has to be added to the column
// names, the types, the CSV header and the program row as well.
struct ExternalOrder {
  int id, customer;
  double amount;
  int qty;
};
// The amounts are multiples of one eighth, so their sums are exact in binary and compare without
// rounding. By customer the sums are 33.75 and 9 for 1, 7.25 and 1 for 2, 112 and 17 for 3,
// -42.125 and 3 for 4. Orders 1, 2, 4 and 6 are above 10; the negative and zero amounts exercise
// sign and empty value.
const ExternalOrder kExternalOrders[] = {{1, 3, 10.5, 2}, {2, 1, 20, 5},      {3, 2, 7.25, 1},
                                         {4, 3, 100, 9},  {5, 4, -42.125, 3}, {6, 1, 13.75, 4},
                                         {7, 2, 0, 0},    {8, 3, 1.5, 6}};
// These two arrays run in parallel, in the order of the values of a program row. The pipe is
// filled by column index, so a change of order in one place alone would put values in the wrong
// columns.
const char* const kExternalColumns[] = {"Id", "CustomerId", "Amount", "Qty"};
const TDataType kExternalTypes[] = {dtInteger, dtInteger, dtFloat, dtInteger};

std::string ExternalOrdersCsv() {
  std::string csv = "Id:Integer;CustomerId:Integer;Amount:Float;Qty:Integer\r\n";
  for (const ExternalOrder& o : kExternalOrders) {
    char amount[32];
    // %g keeps six significant digits, enough for these amounts: -42.125 is written whole. An
    // amount with more digits would be rounded in the file but not in the pipe, and the two
    // reports would then differ.
    std::snprintf(amount, sizeof amount, "%g", o.amount);
    csv += std::to_string(o.id) + ";" + std::to_string(o.customer) + ";" + amount + ";" +
           std::to_string(o.qty) + "\r\n";
  }
  return csv;
}

std::vector<TValue> ProgramRow(const ExternalOrder& o) {
  return {TValue::Integer(o.id), TValue::Integer(o.customer), TValue::Float(o.amount),
          TValue::Integer(o.qty)};
}

// The calling program answering a pull pipe from its orders.
class ProgramOrders : public TPipeEvents {
 public:
  // Cleared by a test to make the program answer the opening of its rows with a failure.
  bool opens = true;
  // Lowered by a test to serve only the first orders. It must not exceed the size of the order
  // array, which the row number indexes directly.
  std::size_t count = std::size(kExternalOrders);  // the orders served
  bool Assigned() const override { return true; }
  void PipeAction(TPipeAction action, bool& success) override {
    switch (action) {
      case ppOpenData: success = opens; break;
      case ppCloseData: break;
      // Going back to the first row is what lets the same program be read several times. With no
      // orders to serve the move itself fails, so no value should be asked for.
      case ppMoveFirst:
        row_ = 0;
        success = count > 0;
        break;
      // The row number moves even when the answer is no: with a count of 2, the second move sets
      // it to 2 and fails. A value may therefore be retrieved only after a move that succeeded.
      case ppMoveNext: success = ++row_ < count; break;
    }
  }
  void PipeRetrieve(int field, TValue& value) override {
    // The whole row is rebuilt for one value, so pulled and pushed values come from the same
    // conversion. A field number outside the four columns throws from at().
    value = ProgramRow(kExternalOrders[row_]).at(std::size_t(field));
  }

 private:
  std::size_t row_ = 0;
};

class ExternalHost : public TEnvEngineHost {
 public:
  using TEnvEngineHost::TEnvEngineHost;
  // The line break is deliberate: the external dataset takes its description from this title, and
  // a test expects the break to come out as a single space.
  std::string Title() const override { return "Ventes\r\npar client"; }
  TPipeEvents* PipeEvents() override { return &program; }
  ProgramOrders program;
};

// A field line of the section: over the CSV table the dataset is named.
std::vector<std::string> Field(const std::string& name, const std::string& type, bool tables,
                               bool summed = false) {
  // Amount gives "Field=Amount, Float, Data, Orders, Amount" over the CSV table and "Field=Amount,
  // Float, Data, Amount" over the pipe, which has no dataset name to quote.
  std::vector<std::string> lines = {
      "\tField=" + name + ", " + type + ", Data, " + (tables ? "Orders, " : "") + name,
      summed ? "\t\tStatus=Selected, Visible, Totalized" : "\t\tStatus=Selected, Visible"};
  if (summed) lines.push_back("\t\tSummary=Sum");
  return lines;
}

struct ExternalCase {
  const char* name;
  // Names; those after "|" are summed; "?" then a filter line's value.
  std::vector<std::string> fields;
  std::vector<std::string> extra;  // lines after the fields
  // False only where the rows can serve as they are, with neither filter nor key.
  bool copied;                     // the statement runs over a memory copy
  const char* sqlite;
};

// Builds the DATA section of a case, for the CSV table or for the pipe. The two texts differ only
// in the three source lines and the dataset name in the fields, so a difference in the results
// comes from the source of the rows.
std::vector<std::string> Section(const ExternalCase& c, bool tables) {
  std::vector<std::string> lines = {"DATA"};
  if (tables)
    lines.insert(lines.end(), {"\tSourceType=Tables", "\tConnector=TextFile", "\tDatabase=Shop"});
  lines.push_back("\tDataset=Orders");
  bool summed = false;
  for (const std::string& entry : c.fields) {
    if (entry == "|") {
      summed = true;
      continue;
    }
    // "Amount?>, Value, 10" gives the name "Amount" and, further down, the line "Filter=>, Value,
    // 10". Without a question mark the name is the whole entry and no filter line is added.
    const std::string name = entry.substr(0, entry.find('?'));
    // The name must be one of the four columns: an unknown one would give the end position and
    // read past the types.
    const auto column = std::find(std::begin(kExternalColumns), std::end(kExternalColumns), name);
    const auto field = Field(
        name,
        kExternalTypes[column - std::begin(kExternalColumns)] == dtFloat ? "Float" : "Integer",
        tables, summed);
    lines.insert(lines.end(), field.begin(), field.end());
    if (name != entry) lines.push_back("\t\tFilter=" + entry.substr(name.size() + 1));
  }
  lines.insert(lines.end(), c.extra.begin(), c.extra.end());
  return lines;
}

class OpenExternalTest : public DictionaryTest {
 protected:
  void SetUp() override {
    DictionaryTest::SetUp();
    UseFrenchLanguage();
    MakeShop({{"Orders", ExternalOrdersCsv()}});
    repository_->Open();
    shop_ = repository_->LoadDatabase("Shop", "TextFile", nullptr);
    host_ = std::make_unique<ExternalHost>(*env_, *repository_);
  }
  void TearDown() override {
    // The engine goes before the host it was built on, and both before the dictionary that the
    // base class tears down.
    engine_.reset();
    host_.reset();
    DictionaryTest::TearDown();
  }
  TDataEngine& NewEngine() {
    // The old engine is destroyed before the new one is built, so two never share the host.
    // References returned by earlier calls, and datasets taken from them, are dead from here on;
    // tests copy rows into strings before asking for another engine.
    engine_.reset();
    engine_ = std::make_unique<TDataEngine>(*host_);
    host_->SetEngine(engine_.get());
    return *engine_;
  }
  static void Load(TDataEngine& e, const std::vector<std::string>& lines) {
    TMemScript script(smRead);
    script.Version = "4.1";
    script.Lines = lines;
    script.SetStart(1);
    e.LoadFromScript(script);
  }
  // The program's pipe of the four columns, its rows pushed, or pulled
  // through its events; attached to the engine as the component does.
  TDataEngine& PipedEngine(bool pull, bool attach = true) {
    // The order matters: the columns are defined before the pipe opens, and pushed rows are
    // complete before the pipe is attached. For a pulled pipe no row is moved here; the program
    // answers through its events later.
    TDataEngine& e = NewEngine();
    e.PipeInit(pull);
    for (std::size_t i = 0; i < std::size(kExternalColumns); ++i)
      e.PipeDefine(kExternalColumns[i], kExternalTypes[i]);
    e.PipeOpen();
    if (!pull) {
      for (const ExternalOrder& o : kExternalOrders) {
        e.PipeAppend();
        const std::vector<TValue> row = ProgramRow(o);
        for (std::size_t i = 0; i < row.size(); ++i) e.PipeAssign(int(i), row[i]);
      }
      e.PipeCheckPushedData();
    }
    if (attach) e.AttachPipeDataset();
    return e;
  }
  static std::vector<std::string> Rows(TRealDataset& table) {
    std::vector<std::string> rows;
    // Walks the dataset's own cursor and leaves it at the end. Cells are read as floats whatever
    // their type, so that an integer from one source and a float from another give the same text.
    for (table.First(); !table.GetEOF(); table.Next()) {
      std::string row;
      for (int i = 0; i < table.GetFieldCount(); ++i) {
        TDbField& f = table.GetFields(i);
        row += (i ? "|" : "") + ComparableCell(std::to_string(double(f.GetAsFloat())));
      }
      rows.push_back(row);
    }
    return rows;
  }
  std::vector<std::string> Sqlite(const std::string& sql) {
    // The stream is a temporary, closed at the end of the statement, so the script is complete on
    // disk before sqlite3 reads it. The table is created with types first, so that amounts compare
    // as numbers, and the import skips the header line. Setting list mode after the import brings
    // back the "|" separator that Rows uses.
    std::ofstream(folder_ / "check.sql")
        << "CREATE TABLE Orders(Id INTEGER, CustomerId INTEGER, Amount REAL, Qty INTEGER);\n"
           ".separator ;\n.import --skip 1 "
        << (data_ / "Orders.csv").string() << " Orders\n.mode list\n"
        << sql << ";\n";
    return SqliteRows(folder_ / "check.sql", false);
  }

  TMetaDatabase* shop_ = nullptr;
  std::unique_ptr<ExternalHost> host_;
  std::unique_ptr<TDataEngine> engine_;
};

TEST_F(OpenExternalTest, PushedAndPulledRowsGiveTheResultOfTheSameRowsReadFromCsv) {
  const std::vector<ExternalCase> cases = {
      {"whole rows",
       {"Id", "CustomerId", "Amount", "Qty"},
       {},
       false,
       "SELECT Id, CustomerId, Amount, Qty FROM Orders"},
      {"grouped by customer, sums",
       {"CustomerId", "|", "Amount", "Qty"},
       {"\tKey=CustomerId"},
       true,
       "SELECT CustomerId, SUM(Amount), SUM(Qty) FROM Orders GROUP BY CustomerId ORDER BY "
       "CustomerId"},
      {"filtered",
       {"Id", "CustomerId", "Amount?>, Value, 10", "Qty"},
       {},
       true,
       "SELECT Id, CustomerId, Amount, Qty FROM Orders WHERE Amount > 10"},
      {"filtered and grouped",
       {"CustomerId?<>, Value, 2", "|", "Amount", "Qty"},
       {"\tKey=CustomerId"},
       true,
       "SELECT CustomerId, SUM(Amount), SUM(Qty) FROM Orders WHERE CustomerId <> 2 GROUP BY "
       "CustomerId "
       "ORDER BY CustomerId"},
  };
  for (const ExternalCase& c : cases) {
    SCOPED_TRACE(c.name);
    TDataEngine& csv = NewEngine();
    Load(csv, Section(c, true));
    csv.OpenData(false);
    // Kept as strings, since the engine behind them is destroyed when the piped one is made.
    const std::vector<std::string> expected = Rows(csv.FinalDataset());
    std::vector<std::string> theirs = Sqlite(c.sqlite), sorted = expected;
    // Without a key neither side promises an order, so both are sorted. With a key the order is
    // part of the check. The unsorted rows stay in "expected", because the piped reports must also
    // match the CSV report's order.
    if (csv.KeyCount == 0) {
      std::sort(theirs.begin(), theirs.end());
      std::sort(sorted.begin(), sorted.end());
    }
    EXPECT_EQ(sorted, theirs);
    for (const bool pull : {false, true}) {
      SCOPED_TRACE(pull ? "pulled" : "pushed");
      TDataEngine& e = PipedEngine(pull);
      Load(e, Section(c, false));
      EXPECT_EQ(e.DataSourceType, dsExternal);
      EXPECT_EQ(e.MainMetaDataset()->Description(), "Ventes par client");
      e.OpenData(false);
      // The pushed table is the memory connector's: the statement runs on it.
      EXPECT_EQ(e.PreExistingDataset() != e.Pipe().Dataset(), c.copied && pull);
      EXPECT_EQ(e.PrimaryIsPreExisting(), !c.copied);
      EXPECT_EQ(Rows(e.FinalDataset()), expected);
      // Asked for its parameters again, the report reads the program's rows again.
      e.OpenData(true);
      EXPECT_EQ(Rows(e.FinalDataset()), expected);
      // This close drops the pre-existing dataset too, so the next opening has to get the rows
      // from the pipe again; pushed rows must have survived in it.
      e.CloseData(false, true);
      EXPECT_EQ(e.PreExistingDataset(), nullptr);
      e.OpenData(false);
      EXPECT_EQ(Rows(e.FinalDataset()), expected);
    }
  }
}

// Each sub-report's run reads the rows the program gives for it, pushed
// anew or pulled anew, also when they were copied for the statement.
TEST_F(OpenExternalTest, ASubReportsRunReadsTheProgramsRowsAnew) {
  // Only the fields and the extra lines are read by Section; the other members are placeholders
  // here.
  const ExternalCase grouped = {
      "", {"CustomerId", "|", "Amount", "Qty"}, {"\tKey=CustomerId"}, true, ""};
  // Orders 1 and 2 alone: customer 1 with 20 and 5, customer 3 with 10.5 and 2.
  const std::vector<std::string> firstTwo = Sqlite(
      "SELECT CustomerId, SUM(Amount), SUM(Qty) FROM Orders WHERE Id <= 2 GROUP BY CustomerId "
      "ORDER BY CustomerId");
  for (const bool pull : {false, true}) {
    SCOPED_TRACE(pull ? "pulled" : "pushed");
    // The pushed round leaves the count at 2, so it is put back before the pulled round's first
    // opening, which must see four customers.
    host_->program.count = std::size(kExternalOrders);
    TDataEngine& e = PipedEngine(pull);
    Load(e, Section(grouped, false));
    e.OpenData(false);
    EXPECT_EQ(Rows(e.FinalDataset()).size(), 4u);
    // The reset comes before the new rows are given. Pushed rows left over from the first run
    // would be summed again: customer 1 would show 53.75 instead of 20. The columns are not
    // defined again.
    e.ResetData();
    host_->program.count = 2;
    if (!pull) {
      for (std::size_t r = 0; r < 2; ++r) {
        e.PipeAppend();
        const std::vector<TValue> row = ProgramRow(kExternalOrders[r]);
        for (std::size_t i = 0; i < row.size(); ++i) e.PipeAssign(int(i), row[i]);
      }
      e.PipeCheckPushedData();
    }
    e.OpenData(false);
    EXPECT_EQ(Rows(e.FinalDataset()), firstTwo);
  }
}

// Rows given by the program are read as they are in full direct mode, no
// pass run on them; any other report's rows of their own are not.
TEST_F(OpenExternalTest, FullDirectModeReadsOnlyTheProgramsRowsAsTheyAre) {
  const ExternalCase grouped = {"", {"CustomerId", "|", "Amount"}, {"\tKey=CustomerId"}, true, ""};
  TDataEngine& e = PipedEngine(false);
  Load(e, Section(grouped, false));
  e.FullDirect = true;
  e.OpenData(false);
  EXPECT_EQ(e.MemTable(), nullptr);
  EXPECT_EQ(&e.FinalDataset(), e.Pipe().Dataset());
  // Eight rows rather than three or four groups: the key of the section is not applied in this
  // mode.
  EXPECT_EQ(Rows(e.FinalDataset()).size(), std::size(kExternalOrders));

  auto* view = new TMetaView("BigOrders", shop_->Views);
  view->SetSql({"SELECT Id, Amount FROM Orders WHERE Amount > 10"});
  view->Open();
  const std::vector<std::vector<std::string>> sections = {
      {"DATA", "\tSourceType=View", "\tConnector=TextFile", "\tDatabase=Shop",
       "\tDataset=BigOrders", "\tField=Id, Integer, Data, Id", "\t\tStatus=Selected, Visible"},
      {"DATA", "\tSourceType=Sql", "\tConnector=TextFile", "\tDatabase=Shop",
       "\tSql=\"SELECT Id, Amount FROM Orders\"", "\tField=Id, Integer, Data, Id",
       "\t\tStatus=Selected, Visible"},
  };
  for (const auto& section : sections) {
    SCOPED_TRACE(section[1]);
    // From here the piped engine above no longer exists.
    TDataEngine& own = NewEngine();
    Load(own, section);
    // A normal opening works first, which shows that the section is sound and that only the full
    // direct mode causes the error below.
    own.OpenData(false);
    ASSERT_NE(own.PreExistingDataset(), nullptr);
    own.FullDirect = true;
    // The error number is shared by several internal failures; the detail tells which method
    // raised it.
    std::string detail;
    EXPECT_EQ(ErrorOf([&] { own.OpenData(false); }, &detail), Msg::InternalError);
    EXPECT_EQ(detail, "TDataEngine.OpenPrimaryData");
  }
}

TEST_F(OpenExternalTest, RowsNotGivenAreRefused) {
  const ExternalCase whole = {"", {"Id", "Amount"}, {}, false, ""};
  std::string detail;
  // The program opened its pipe but the pipe was never attached.
  TDataEngine& detached = PipedEngine(false, false);
  EXPECT_EQ(ErrorOf([&] { Load(detached, Section(whole, false)); }, &detail), Msg::InternalError);
  EXPECT_EQ(detail, "TDataEngine.CreateTempMetaTableFromExternalDataSource");
  // The program refuses to open its pulled rows.
  host_->program.opens = false;
  TDataEngine& refused = PipedEngine(true);
  // The refusal shows when the section is read: defining, opening and attaching the pipe raised
  // nothing.
  EXPECT_EQ(ErrorOf([&] { Load(refused, Section(whole, false)); }), Msg::CantOpenExternalData);
  host_->program.opens = true;
  // The pipe is defined again after the report was read: no rows to read.
  TDataEngine& dropped = PipedEngine(false);
  Load(dropped, Section(whole, false));
  // Starting the definition over discards the rows the loaded report relied on, so the error comes
  // at the opening and not at the reading.
  dropped.PipeInit(false);
  EXPECT_EQ(ErrorOf([&] { dropped.OpenData(false); }), Msg::CantExtractData);
  // Opened and pushed again, the pipe's new rows serve the report read before.
  for (std::size_t i = 0; i < std::size(kExternalColumns); ++i)
    dropped.PipeDefine(kExternalColumns[i], kExternalTypes[i]);
  // The report is neither loaded nor attached again; it finds the new rows through the same pipe.
  dropped.PipeOpen();
  dropped.PipeAppend();
  // Only column 2, the amount, is assigned. The Id left out reads as zero, hence the first cell
  // expected below.
  dropped.PipeAssign(2, TValue::Float(12.5));
  dropped.PipeCheckPushedData();
  dropped.OpenData(false);
  EXPECT_EQ(Rows(dropped.FinalDataset()), (std::vector<std::string>{"0.0000|12.5000"}));
}

// The free query's rows run once when the report is read and serve while
// the query is unchanged; another query makes another view.
TEST_F(OpenExternalTest, FreeQueryViewFollowsTheReportsQuery) {
  TDataEngine& e = NewEngine();
  Load(e, {"DATA", "\tSourceType=Sql", "\tConnector=TextFile", "\tDatabase=Shop",
           "\tSql=\"SELECT CustomerId, Amount FROM Orders\"",
           "\tField=CustomerId, Integer, Data, CustomerId", "\t\tStatus=Selected, Visible",
           "\tField=Amount, Float, Data, Amount", "\t\tStatus=Selected, Visible, Totalized",
           "\t\tSummary=Sum", "\tKey=CustomerId"});
  const TEngineMetaDataset* view = e.MainMetaDataset();
  // The rows exist already, before any opening. This pointer and the view's are kept to prove by
  // address that nothing was built again.
  TRealDataset* rows = e.PreExistingDataset();
  ASSERT_NE(rows, nullptr);
  EXPECT_TRUE(view->IsView());
  EXPECT_EQ(e.UpdateTempMetaViewFromDesignSql(true), view);
  EXPECT_EQ(e.PreExistingDataset(), rows);
  e.OpenData(false);
  EXPECT_EQ(
      Rows(e.FinalDataset()),
      Sqlite("SELECT CustomerId, SUM(Amount) FROM Orders GROUP BY CustomerId ORDER BY CustomerId"));

  // Editing the lines changes nothing by itself; the view follows at the update call.
  e.SqlLines = {"SELECT CustomerId, Amount FROM Orders WHERE Amount > 10"};
  const TEngineMetaDataset* big = e.UpdateTempMetaViewFromDesignSql(true);
  ASSERT_NE(big, nullptr);
  EXPECT_NE(big, view);
  EXPECT_EQ(big->SqlLines(), e.SqlLines);
  std::vector<std::string> bigRows = Rows(*e.PreExistingDataset()),
                           theirs =
                               Sqlite("SELECT CustomerId, Amount FROM Orders WHERE Amount > 10");
  std::sort(bigRows.begin(), bigRows.end());
  std::sort(theirs.begin(), theirs.end());
  EXPECT_EQ(bigRows, theirs);

  e.SqlLines = {"SELECT Nothing FROM Nowhere"};
  // ErrorOf gives -1 when nothing was raised. The same bad query raises an error with true and
  // gives a null view with false, and the rows of the previous query are no longer offered.
  EXPECT_NE(ErrorOf([&] { e.UpdateTempMetaViewFromDesignSql(true); }), -1);
  EXPECT_EQ(e.UpdateTempMetaViewFromDesignSql(false), nullptr);
  EXPECT_EQ(e.PreExistingDataset(), nullptr);
}

TEST_F(OpenExternalTest, ChosenViewBecomesTheQueryAndAFailingOneChangesNothing) {
  TDataEngine& e = NewEngine();
  Load(e, {"DATA", "\tSourceType=Sql", "\tConnector=TextFile", "\tDatabase=Shop",
           "\tSql=\"SELECT CustomerId, Amount FROM Orders\"",
           "\tField=CustomerId, Integer, Data, CustomerId", "\t\tStatus=Selected, Visible",
           "\tField=Amount, Float, Data, Amount", "\t\tStatus=Selected, Visible, Totalized",
           "\t\tSummary=Sum", "\tKey=CustomerId"});
  // The report works on the engine's own dataset type, so a dictionary view has to go through this
  // adapter. The cast throws if the engine's database is of another kind.
  auto& database = dynamic_cast<TDictEngineDatabase&>(*e.Database);
  auto* broken = new TMetaView("Broken", shop_->Views);
  broken->SetSql({"SELECT Nothing FROM Nowhere"});
  // The key and the query are compared after the failure because a change applied halfway would
  // leave fields and statement out of step.
  EXPECT_NE(ErrorOf([&] { e.ChangeSqlQuery(*database.Adapt(broken)); }), -1);
  EXPECT_EQ(e.KeyCount, 1);
  EXPECT_EQ(e.SqlLines, std::vector<std::string>{"SELECT CustomerId, Amount FROM Orders"});

  const std::string bigSql = "SELECT Id, CustomerId, Amount FROM Orders WHERE Amount > 10";
  auto* big = new TMetaView("BigOrders", shop_->Views);
  big->SetSql({bigSql});
  big->Open();
  e.ChangeSqlQuery(*database.Adapt(big));
  EXPECT_EQ(e.DataSourceType, dsSql);
  EXPECT_EQ(e.SqlLines, std::vector<std::string>{bigSql});
  // The key belonged to the old query's fields and goes with them. The fields are now the view's
  // three columns in their order, Id included, which the report did not have before.
  EXPECT_EQ(e.KeyCount, 0);
  std::vector<std::string> names;
  for (const TGField* g : e.PrimaryGFields) names.push_back(g->Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Id", "CustomerId", "Amount"}));
  ASSERT_NE(e.PreExistingDataset(), nullptr);
  e.OpenData(false);
  // With no key and no filter left, the view's four rows serve directly as the primary data.
  EXPECT_TRUE(e.PrimaryIsPreExisting());
  std::vector<std::string> ours = Rows(e.FinalDataset()), theirs = Sqlite(bigSql);
  std::sort(ours.begin(), ours.end());
  std::sort(theirs.begin(), theirs.end());
  EXPECT_EQ(ours, theirs);
}

}  // namespace
}  // namespace qy::testing
