// Reports whose rows come as a dataset of their own: a dictionary view and a
// free query, over the real text-file connector. Read whole, the view's rows
// are the primary rows; with fewer fields or a filter they are copied into
// the memory connector and the engine's statement runs over the copy. Each
// final table equals what sqlite3 gives on the same CSV files.
#include <algorithm>

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/host/engine_env_host.h"
#include "dataengine/engine/host/report_engine_host.h"
#include "dataengine/engine/memory/memory_table.h"
#include "dataengine/tests/engine_test_kit.h"
#include "env/db_fields.h"
#include "env/dictionary/tests/dictionary_test_support.h"
#include "env/real_dataset.h"
#include "lib/script.h"
#include "platform/fd.h"

namespace qy::testing {
namespace {

const char* kSourceCustomers =
    "Id:Integer;Name;Country\r\n1;DUPONT;FR\r\n2;D'ARC;FR\r\n3;MULLER;DE\r\n"
    "4;PEETERS;BE\r\n5;MARTIN;FR\r\n6;SMITH;GB\r\n";
// The amounts are whole numbers, halves and quarters, which a double holds exactly, so the sums
// compare equal in whatever order they are added. By country they give BE 42, DE 100, FR 119.5 and
// GB 1.5; six of the nine orders are above 10.
const char* kSourceOrders =
    "Id:Integer;CustomerId:Integer;Amount:Float\r\n1;1;10.5\r\n2;1;20\r\n3;2;7.25\r\n"
    "4;3;100\r\n5;4;42\r\n6;5;13.75\r\n7;5;8\r\n8;2;60\r\n9;6;1.5\r\n";
// This one text serves as the view's query, as the free query of a report, as the expected
// SqlLines and, in parentheses, as the source of sqlite3's statements. It has to stay without a
// closing semicolon for the parentheses, and without double quotes because SourceSection puts it
// between such quotes.
const char* kOrderLinesSql =
    "SELECT Customers.Country, Customers.Name, Orders.Amount FROM Customers "
    "INNER JOIN Orders ON Customers.Id = Orders.CustomerId";

// The head of a report over the view "OrderLines" or over the same query
// written in the report; the fields follow.
std::vector<std::string> SourceSection(const std::string& type) {
  std::vector<std::string> lines = {"DATA", "\tSourceType=" + type, "\tConnector=TextFile",
                                    "\tDatabase=Shop"};
  if (type == "View") lines.push_back("\tDataset=OrderLines");
  else lines.push_back("\tSql=\"" + std::string(kOrderLinesSql) + "\"");
  return lines;
}

const std::vector<std::string> kCountryField = {"\tField=Country, String, Data, Country",
                                                "\t\tStatus=Selected, Visible"};
const std::vector<std::string> kNameField = {"\tField=Name, String, Data, Name",
                                             "\t\tStatus=Selected, Visible"};
// The sum takes effect in a report with a key. Without one the rows come out plain, one for each
// order.
const std::vector<std::string> kAmountField = {"\tField=Amount, Float, Data, Amount",
                                               "\t\tStatus=Selected, Visible, Totalized",
                                               "\t\tSummary=Sum"};

class OpenSourcesTest : public DictionaryTest {
 protected:
  // The CSV files must exist before the repository is opened and the database loaded, and the view
  // must be in shop.Views before a report names it as its dataset. The host comes last because it
  // is built on the environment and the repository.
  void SetUp() override {
    DictionaryTest::SetUp();
    UseFrenchLanguage();
    MakeShop({{"Customers", kSourceCustomers}, {"Orders", kSourceOrders}});
    repository_->Open();
    TMetaDatabase& shop = *repository_->LoadDatabase("Shop", "TextFile", nullptr);
    auto* view = new TMetaView("OrderLines", shop.Views);
    view->SetSql({kOrderLinesSql});
    view->Open();
    host_ = std::make_unique<TEnvEngineHost>(*env_, *repository_);
  }
  // Released in the reverse order of building: the engine stands on the host, and the host on the
  // environment and repository that the base class takes down.
  void TearDown() override {
    engine_.reset();
    host_.reset();
    DictionaryTest::TearDown();
  }
  // Replaces the engine of an earlier call, so a reference returned before is dead afterwards.
  // Script errors are reported as test failures but do not stop the load: the caller still gets an
  // engine, perhaps with part of its report.
  TDataEngine& Load(const std::vector<std::string>& lines) {
    engine_ = std::make_unique<TDataEngine>(*host_);
    host_->SetEngine(engine_.get());
    TMemScript script(smRead);
    script.Version = "4.1";
    TScriptErrorList errors;
    script.ErrorList = &errors;
    script.Lines = lines;
    script.SetStart(1);
    engine_->LoadFromScript(script);
    for (const TScriptError& error : errors)
      ADD_FAILURE() << error.lineNumber << ": " << error.message;
    return *engine_;
  }
  // Moves the table's cursor from the first row to the end and leaves it there. Cells are joined
  // by "|", the separator of sqlite3's list mode, so that both sides can be compared as plain
  // lines.
  static std::vector<std::string> Rows(TRealDataset& table) {
    std::vector<std::string> rows;
    for (table.First(); !table.GetEOF(); table.Next()) {
      std::string row;
      for (int i = 0; i < table.GetFieldCount(); ++i) {
        TDbField& f = table.GetFields(i);
        // Numbers are taken as doubles and not through the field's own text: 119.5 becomes
        // "119.500000" before ComparableCell gets it.
        const bool number = f.DataType == dtInteger || f.DataType == dtFloat;
        row += (i ? "|" : "") +
               ComparableCell(number ? std::to_string(double(f.GetAsFloat())) : f.GetAsString());
      }
      rows.push_back(row);
    }
    return rows;
  }
  // Imports the CSV files as they are on disk at the time of the call, so an order appended by a
  // test is in the expected rows from then on. The column types matter: they turn the imported
  // text into numbers, without which Amount > 10 would compare text with a number.
  std::vector<std::string> Sqlite(const std::string& sql) {
    // The stream is a temporary, closed at the end of this statement, so the script is complete on
    // disk before sqlite3 reads it. The .mode list line comes after the imports because it sets
    // the separator back from ";" to "|".
    std::ofstream(folder_ / "check.sql")
        << "CREATE TABLE Customers(Id INTEGER, Name TEXT, Country TEXT);\n"
           "CREATE TABLE Orders(Id INTEGER, CustomerId INTEGER, Amount REAL);\n"
           ".separator ;\n.import --skip 1 "
        << (data_ / "Customers.csv").string() << " Customers\n.import --skip 1 "
        << (data_ / "Orders.csv").string() << " Orders\n.mode list\n"
        << sql << ";\n";
    return SqliteRows(folder_ / "check.sql", false);
  }

  // Declared before engine_, so that it is destroyed after it.
  std::unique_ptr<TEnvEngineHost> host_;
  std::unique_ptr<TDataEngine> engine_;
};

// Takes each report through its whole life: first opening, an opening that finds nothing changed,
// one that asks the parameters again, and closing.
TEST_F(OpenSourcesTest, ViewAndQueryReportsEqualSqlite) {
  const std::string lines = std::string("(") + kOrderLinesSql + ")";
  struct Case {
    const char* name;
    std::string type;
    std::vector<std::vector<std::string>> fields;
    std::vector<std::string> extra;  // lines after the fields
    bool copied;                     // the statement runs over a memory copy
    std::string sqlite;
  };
  const std::vector<Case> cases = {
      {"whole view",
       "View",
       {kCountryField, kNameField, kAmountField},
       {},
       false,
       "SELECT Country, Name, Amount FROM " + lines},
      {"fewer fields, grouped",
       "View",
       {kCountryField, kAmountField},
       {"\tKey=Country"},
       true,
       "SELECT Country, SUM(Amount) FROM " + lines + " GROUP BY Country ORDER BY Country"},
      {"filtered",
       "View",
       {kCountryField, kNameField, kAmountField},
       {"\t\tFilter=>, Value, 10"},
       true,
       "SELECT Country, Name, Amount FROM " + lines + " WHERE Amount > 10"},
      {"free query, grouped",
       "Sql",
       {kCountryField, kAmountField},
       {"\tKey=Country"},
       true,
       "SELECT Country, SUM(Amount) FROM " + lines + " GROUP BY Country ORDER BY Country"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> section = SourceSection(c.type);
    // The extra lines have to follow the fields. The filter line is indented one level deeper than
    // a field and so belongs to the field written last, which is Amount in that case.
    for (const auto& field : c.fields) section.insert(section.end(), field.begin(), field.end());
    section.insert(section.end(), c.extra.begin(), c.extra.end());
    TDataEngine& e = Load(section);
    e.OpenData(false);
    ASSERT_NE(e.PreExistingDataset(), nullptr);
    // The two flags are opposites. Rows read whole are themselves the primary dataset; copied rows
    // sit in a memory table and the primary dataset is the statement that runs over it.
    EXPECT_EQ(e.PreExistingDataset()->IsMemoryTempTable(), c.copied);
    EXPECT_EQ(e.PrimaryIsPreExisting(), !c.copied);
    EXPECT_EQ(e.SqlLines,
              std::vector<std::string>{kOrderLinesSql});  // the report shows its view's query
    // Grouped rows are in the memory table; plain rows are read where they are.
    EXPECT_EQ(e.DataAccessMode, e.KeyCount > 0 ? daIndirect : daDirect);
    std::vector<std::string> ours = Rows(e.FinalDataset());
    std::vector<std::string> theirs = Sqlite(c.sqlite);
    // The plain statements have no ORDER BY, so sqlite3 promises no order and both sides are
    // sorted. Grouped rows are compared as they come, which also checks the order of the key: BE,
    // DE, FR, GB.
    if (e.KeyCount == 0) {  // rows in the order of the source
      std::sort(ours.begin(), ours.end());
      std::sort(theirs.begin(), theirs.end());
    }
    EXPECT_EQ(ours, theirs);
    // Two empty lists would also be equal, so the expected rows must be shown to exist.
    EXPECT_FALSE(theirs.empty());

    // Unchanged, the second opening reuses what the first one made.
    TRealDataset* rows = e.PreExistingDataset();
    TMemoryTable* table = e.MemTable();
    e.OpenData(false);
    EXPECT_EQ(e.PreExistingDataset(), rows);
    EXPECT_EQ(e.MemTable(), table);
    // Parameters asked again: the view's query runs again.
    e.OpenData(true);
    // Just the number of rows is compared, since ours may have been sorted above and no longer be
    // in the order of the table.
    EXPECT_EQ(Rows(e.FinalDataset()).size(), ours.size());
    e.CloseData(false, false);
    EXPECT_EQ(e.PreExistingDataset(), nullptr);
    EXPECT_EQ(e.MemTable(), nullptr);
    engine_.reset();
  }
}

// A sub-report's data loaded again (ResetData) read a view's rows anew:
// its query runs again, whole rows and copied rows alike.
TEST_F(OpenSourcesTest, DataLoadedAgainRunTheViewsQueryAgain) {
  // Kept to restore the file at the start of each pass, because each pass appends an order to it.
  const std::string orders = ReadWholeFile((data_ / "Orders.csv").string()).value_or("");
  const std::vector<std::vector<std::string>> extras = {{}, {"\tKey=Country"}};
  for (const auto& extra : extras) {
    SCOPED_TRACE(extra.empty() ? "whole rows" : "grouped");
    std::ofstream(data_ / "Orders.csv", std::ios::binary) << orders;
    std::vector<std::string> lines = SourceSection("View");
    // The grouped report leaves Name out, so its rows have the two columns of the GROUP BY
    // statement. The fields are told apart by address, not by content.
    for (const auto* field : {&kCountryField, &kNameField, &kAmountField})
      if (extra.empty() || field != &kNameField)
        lines.insert(lines.end(), field->begin(), field->end());
    lines.insert(lines.end(), extra.begin(), extra.end());
    TDataEngine& e = Load(lines);
    e.OpenData(false);
    const std::vector<std::string> before = Rows(e.FinalDataset());
    // Order 10 goes to customer 4, the one Belgian: the whole rows gain a tenth line, and the
    // grouped sum for BE rises from 42 to 1042.
    std::ofstream(data_ / "Orders.csv", std::ios::binary | std::ios::app) << "10;4;1000\r\n";
    // Needed before the opening: OpenData(false) alone would go on with the rows already read.
    e.ResetData();
    e.OpenData(false);
    const std::vector<std::string> after = Rows(e.FinalDataset());
    EXPECT_NE(after, before);
    const std::string sql =
        extra.empty() ? "SELECT Country, Name, Amount FROM (" + std::string(kOrderLinesSql) + ")"
                      : "SELECT Country, SUM(Amount) FROM (" + std::string(kOrderLinesSql) +
                            ") GROUP BY Country ORDER BY Country";
    std::vector<std::string> expected = Sqlite(sql), got = after;
    if (extra.empty()) {
      std::sort(expected.begin(), expected.end());
      std::sort(got.begin(), got.end());
    }
    EXPECT_EQ(got, expected);
    engine_.reset();
  }
}

// Asked for its parameters again, a report reads its source again: the
// view's query runs again, the source report opens its data again; without
// the question the rows already read serve on.
TEST_F(OpenSourcesTest, ParametersAskedAgainReadTheSourceAgain) {
  std::vector<std::string> byCountry = SourceSection("View");
  for (const auto* field : {&kCountryField, &kAmountField})
    byCountry.insert(byCountry.end(), field->begin(), field->end());
  byCountry.push_back("\tKey=Country");
  // The same section is used twice: as lines given to Load, and as the text of a report file that
  // the second report names as its source.
  std::string file;
  for (const std::string& line : byCountry) file += line + "\r\n";
  std::ofstream(folder_ / "by_country.qnd", std::ios::binary)
      << "Corvalen Report\r\nVersion=4.1\r\n"
      << file;
  // The reader has no key, and its Amount field is written without the Summary line, because the
  // source report's rows are already summed by country. It names its source without a folder, and
  // both files are written to the same one.
  std::ofstream(folder_ / "reader.qnd", std::ios::binary)
      << "Corvalen "
         "Report\r\nVersion=4.1\r\nDATA\r\n\tSourceType=Report\r\n\tSource=\"by_country.qnd\"\r\n"
      << kCountryField[0] << "\r\n"
      << kCountryField[1] << "\r\n"
      << kAmountField[0] << "\r\n"
      << kAmountField[1] << "\r\n";
  const std::string orders = ReadWholeFile((data_ / "Orders.csv").string()).value_or("");
  for (const bool sourceReport : {false, true}) {
    SCOPED_TRACE(sourceReport ? "source report" : "view");
    std::ofstream(data_ / "Orders.csv", std::ios::binary) << orders;
    // Owns the engine that e points to when the source is a report; in the other pass engine_ owns
    // it. It has to live as long as e is used.
    std::unique_ptr<TReportFileData> reader;
    TDataEngine* e = nullptr;
    if (sourceReport) {
      reader =
          std::make_unique<TReportFileData>(*env_, *repository_, (folder_ / "reader.qnd").string());
      e = &reader->Load({});
    } else {
      e = &Load(byCountry);
    }
    e->OpenData(false);
    const std::string sum = "SELECT Country, SUM(Amount) FROM (" + std::string(kOrderLinesSql) +
                            ") GROUP BY Country ORDER BY Country";
    EXPECT_EQ(Rows(e->FinalDataset()), Sqlite(sum));
    std::ofstream(data_ / "Orders.csv", std::ios::binary | std::ios::app) << "10;4;1000\r\n";
    // Read after the order was appended, but from the dataset opened before, so BE still stands at
    // 42. The next opening must leave it there, and OpenData(true) must bring 1042.
    const std::vector<std::string> before = Rows(e->FinalDataset());
    e->OpenData(false);
    EXPECT_EQ(Rows(e->FinalDataset()), before);
    e->OpenData(true);
    const std::vector<std::string> after = Rows(e->FinalDataset());
    EXPECT_EQ(after, Sqlite(sum));
    EXPECT_NE(after, before);
    reader.reset();
    engine_.reset();
  }
}

}  // namespace
}  // namespace qy::testing
