// The data devices: a report's result rows written into a table of the
// text-file connector (the data warehouse) or into an XML data file, read
// back through the connectors; the XML file checked by xmllint.
#include "report/run/devices/data_device.h"

#include <filesystem>
#include <fstream>

#include "env/data_cursor.h"
#include "env/db_fields.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_table.h"
#include "env/dictionary/tests/dictionary_test_support.h"
#include "env/real_dataset.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "output/pdf/tests/tool_runner.h"
#include "platform/scripted_ui_service.h"
#include "report/run/devices/dataset_result_rows.h"
#include "report/run/quillory.h"

namespace qy::testing {
namespace {

namespace fs = std::filesystem;

// Values that XML and CSV must carry whole: markup characters, quotes,
// separators and a line break.
const char* const kItems =
    "Name;Price:Float;Note\r\n"
    "Smith & Sons;199.5;\"a <b> \"\"c\"\"\"\r\n"
    "Low;3;'quoted' too\r\n"
    "Tab;0.25;\"x;y\"\r\n";

// Rows a program gives, whose field names the text connector would refuse.
class NamedRows : public TResultRows {
 public:
  // Without values each column answers with its own position, so the names alone are enough to
  // build a row.
  explicit NamedRows(std::vector<TField> fields, std::vector<std::string> values = {})
      : fields_(std::move(fields)), values_(std::move(values)) {}
  bool IsEmpty() override { return false; }
  const std::vector<TField>& Fields() override { return fields_; }
  void First() override { row_ = 0; }
  // There is exactly one row: the end is reached after a single Next, and First sets the position
  // back so the same object can be written again.
  bool Eof() override { return row_ > 0; }
  void Next() override { ++row_; }
  // An index past the given values yields its position counted from 1, so two columns without
  // values read back as "1|2".
  std::string ValueAsText(std::size_t index) override {
    return index < values_.size() ? values_[index] : std::to_string(index + 1);
  }

 private:
  std::vector<TField> fields_;
  std::vector<std::string> values_;
  int row_ = 0;
};

// Each test starts with a text database "Shop" holding Items, an empty one named "Warehouse", and
// a report whose ResultRows walk an open query on Items. A test sets ChannelParams, prints through
// a device, then reads the outcome back with a dataset of its own.
class DataDevices : public DictionaryTest {
 protected:
  void SetUp() override {
    DictionaryTest::SetUp();
    // The libraries are linked into the suite's own bin folder first, so they are in place when
    // the connectors are added by name below.
    for (const char* library : {"XmlFeed.so", "ExcelFeed.so"})
      fs::create_symlink(fs::path(LUMI_SUITE_DIR) / "bin" / library, suite_ / "bin" / library);
    env_->Connectors.Add("XML");
    env_->Connectors.Add("Excel");
    MakeShop({{"Items", kItems}});
    fs::create_symlink(fs::path(LUMI_SUITE_DIR) / "lang", suite_ / "lang");
    repository_->Open();
    env_->LangManager.AddLanguage("fr");
    env_->LangManager.SetCurrentLanguage("fr");
    repository_->SetReportLanguage("fr");
    // The warehouse: a second text database in a folder of its own.
    warehouse_ = folder_ / "warehouse";
    fs::create_directories(warehouse_);
    // The temporary stream is closed at the end of this statement, so the settings are on disk
    // before the folder is registered as a database.
    std::ofstream(warehouse_ / "Warehouse.cvn", std::ios::binary)
        << "[*Database]\nFileExtension=.csv\nFieldSeparator=;\nDecimalSeparator=.\nHasHeader=1\n";
    TDataCursor cursor;
    cursor.SetConnectorName("TextFile");
    cursor.RegisterDatabase("Warehouse", warehouse_.string(), "", "", false);
    source_ = std::make_unique<TRealDataset>();
    source_->DoLogin("TextFile", "Shop", nullptr);
    source_->SetSqlText("SELECT * FROM Items");
    source_->Open();
    rows_ = std::make_unique<TDatasetResultRows>(*source_);
    report_ = std::make_unique<TQuillory>(nullptr);
    report_->Repository = repository_.get();
    report_->ReportDir = folder_.string();
    report_->SetReportName("Items.qnd");
    report_->WantProgressMessages = false;
    // The report gets a plain pointer and does not own the rows. Tests point it at rows of their
    // own on the stack and set it back to rows_ before the fixture is used again.
    report_->ResultRows = rows_.get();
  }
  void TearDown() override {
    // Released from user to used: the report points at the rows, and the rows are built on the
    // dataset. Leaving this to the members' destructors would be too late, since those run after
    // DictionaryTest::TearDown.
    report_.reset();
    rows_.reset();
    source_.reset();  // before the environment and its connectors
    DictionaryTest::TearDown();
  }

  // Exports the rows to the warehouse table "Sales" with those options.
  void ToWarehouse(std::vector<std::string> params) {
    params.push_back("Database=Warehouse");
    params.push_back("FileName=Sales.DW");
    // The list is replaced as a whole, so options given to an earlier call do not carry over to
    // this one.
    report_->ChannelParams = params;
    TDataWarehouseDevice device(*report_);
    device.Print();
  }

  // The table's rows as "value|value|..." lines, read through the connector.
  static std::vector<std::string> Rows(const std::string& connector, const std::string& database,
                                       const std::string& table) {
    // A new dataset for each call, so the rows come from the stored table and not from a query
    // opened earlier.
    TRealDataset dataset;
    dataset.DoLogin(connector, database, nullptr);
    std::string quoted;
    // The name stands between double quotes in the SQL, so a quote inside it is doubled: it's; a
    // "name" becomes "it's; a ""name""".
    for (char c : table) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    dataset.SetSqlText("SELECT * FROM \"" + quoted + "\"");
    dataset.Open();
    std::vector<std::string> rows;
    for (dataset.First(); !dataset.GetEOF(); dataset.Next()) {
      std::string row;
      for (int i = 0; i < dataset.GetFieldCount(); ++i)
        row += (i ? "|" : "") + dataset.GetFields(i).GetAsString();
      rows.push_back(row);
    }
    dataset.Close();
    return rows;
  }
  std::vector<std::string> Tables() {
    TRealDataset lister;
    lister.SetConnectorName("TextFile");
    lister.SetDatabaseName("Warehouse");
    TLines names;
    lister.GetTableNames(names);
    // Sorted so that the expected lists do not depend on the order in which the connector names
    // its tables.
    std::sort(names.begin(), names.end());
    return names;
  }

  // The expected text of kItems: with French as the current language, 199.5 reads as 199,5, and
  // the CSV quoting is gone from the notes.
  const std::vector<std::string> items_ = {"Smith & Sons|199,5|a <b> \"c\"", "Low|3|'quoted' too",
                                           "Tab|0,25|x;y"};
  fs::path warehouse_;
  std::unique_ptr<TRealDataset> source_;
  std::unique_ptr<TDatasetResultRows> rows_;
  std::unique_ptr<TQuillory> report_;
};

TEST_F(DataDevices, TheWarehouseTableHoldsTheRowsUnderStandardNames) {
  ToWarehouse({});
  EXPECT_EQ(Rows("TextFile", "Warehouse", "Sales"), items_);
  TRealDataset dataset;
  dataset.DoLogin("TextFile", "Warehouse", nullptr);
  TQyFieldDefs defs;
  dataset.GetTableFieldDefs("Sales", defs);
  ASSERT_EQ(defs.Count(), 3);
  EXPECT_EQ(defs.GetFieldType(1), dtFloat);
  dataset.Close();
  // Blanks and punctuation become "_" in column names; a line break stays.
  NamedRows named({{"Unit price", "", dtString}, {"a+b,c-d.e/f:g;h*i", "", dtInteger}});
  report_->ResultRows = &named;
  // With no ConflictOption an existing table is replaced: the three columns written above give way
  // to these two.
  ToWarehouse({});
  TRealDataset again;
  again.DoLogin("TextFile", "Warehouse", nullptr);
  again.GetTableFieldDefs("Sales", defs);
  ASSERT_EQ(defs.Count(), 2);
  EXPECT_EQ(defs.GetFieldName(0), "Unit_price");
  // Each of the eight punctuation marks becomes one underscore, and the letters between them stay
  // as they are.
  EXPECT_EQ(defs.GetFieldName(1), "a_b_c_d_e_f_g_h_i");
  EXPECT_EQ(Rows("TextFile", "Warehouse", "Sales"), std::vector<std::string>{"1|2"});
  report_->ResultRows = rows_.get();
  // A table name with quotes, a semicolon and blanks is a table like another.
  report_->ChannelParams = {"Database=Warehouse", "FileName=it's; a \"name\""};
  TDataWarehouseDevice(*report_).Print();
  EXPECT_EQ(Rows("TextFile", "Warehouse", "it's; a \"name\""), items_);
}

TEST_F(DataDevices, ConflictOptionsKeepRenameOrRefuse) {
  ToWarehouse({});
  // Sales is taken, so this export goes to Sales_1 and the next one to Sales_2; the option's value
  // is accepted in either case.
  ToWarehouse({"ConflictOption=rename"});
  ToWarehouse({"ConflictOption=RENAME", "UpdateDic=1", "Title=Items of the week"});
  EXPECT_EQ(Tables(), (std::vector<std::string>{"Sales", "Sales_1", "Sales_2"}));
  EXPECT_EQ(Rows("TextFile", "Warehouse", "Sales_2"), items_);
  // The dictionary, read again from its file, describes the renamed table.
  repository_->Close(false);
  repository_->Open();
  TMetaDatabase* database = repository_->LoadDatabase("Warehouse", "TextFile", nullptr);
  TMetaTable* described = database->FindTable("Sales_2");
  ASSERT_NE(described, nullptr);
  // The title receives the same number as the renamed table.
  EXPECT_EQ(described->GetDescription(), "Items of the week_2");

  // The user declines the replacement: nothing is replaced.
  auto service = std::make_unique<ScriptedUIService>();
  service->buttons = {IDNO};
  SetUIService(std::move(service));
  // Mute mode is off only for this call, so that the question reaches the scripted service and
  // gets its IDNO. It is on again before the next export, which must be refused without an answer.
  CurrentRun().qyMuteMode = false;
  const int declined = ErrorOf([&] { ToWarehouse({"ConflictOption=Prompt"}); });
  CurrentRun().qyMuteMode = true;
  EXPECT_EQ(declined, Msg::ProcessAborted);
  EXPECT_EQ(Rows("TextFile", "Warehouse", "Sales").size(), 3u);
  // Nobody to answer (a mute run): no replacement either.
  EXPECT_EQ(ErrorOf([&] { ToWarehouse({"ConflictOption=Prompt"}); }), Msg::ProcessAborted);
  EXPECT_EQ(Rows("TextFile", "Warehouse", "Sales").size(), 3u);

  ToWarehouse({"ConflictOption=Append"});
  // The three rows already there plus the same three again.
  EXPECT_EQ(Rows("TextFile", "Warehouse", "Sales").size(), 6u);
  // A table of another structure is left as it was.
  std::ofstream(warehouse_ / "Other.csv", std::ios::binary) << "Name\r\nkept\r\n";
  // Opened for appending, so the [*Database] settings stay and only a section for the new table is
  // added. Its single column cannot take the report's three.
  std::ofstream(warehouse_ / "Warehouse.cvn", std::ios::app) << "[Other]\nName=String\n";
  report_->ChannelParams = {"Database=Warehouse", "FileName=Other", "ConflictOption=Append"};
  EXPECT_EQ(ErrorOf([&] { TDataWarehouseDevice(*report_).Print(); }), Msg::CannotAppendToTable);
  EXPECT_EQ(Rows("TextFile", "Warehouse", "Other"), std::vector<std::string>{"kept"});
}

TEST_F(DataDevices, ARunSavedToTheWarehouseDescribesItsTableAndFields) {
  // The shop's dictionary describes the price; the report reads two fields.
  WriteDic("Shop",
           "Database\r\n\tConnector=TextFile\r\n\tTable=Items\r\n"
           "\t\tField=Price, Float\r\n\t\t\tDescription=fr, \"Prix unitaire\"\r\n");
  // Closed and opened again so that the repository reads the dictionary just written.
  repository_->Close(false);
  repository_->Open();
  std::ofstream(folder_ / "items.qnd", std::ios::binary)
      << "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=FR\r\nDOCUMENT\r\n"
         "\tUnit=Cm\r\n\tDefaultLanguage=FR\r\n\tTitle=FR, \"Articles\"\r\n\tPaperSize=A4\r\n"
         "DATA\r\n\tSourceType=Tables\r\n\tConnector=TextFile\r\n\tDatabase=Shop\r\n"
         "\tDataset=Items\r\n"
         "\tField=Name, String, Data, Items, Name\r\n\t\tStatus=Selected, Visible\r\n"
         "\tField=Price, Float, Data, Items, Price\r\n\t\tStatus=Selected, Visible\r\n"
         "REPORT\r\n\tBlock=Detail\r\n\t\tWidth=19\r\n\t\tHeight=0.5\r\n"
         "\t\tField=Name, String, Data, Name\r\n\t\t\tWidth=6\r\n\t\t\tHeight=0.5\r\n";
  // The target is given as connector, dot, database; SaveData below receives only a file path and
  // a title.
  env_->MainParams.push_back("DataWarehouse=TextFile.Warehouse");
  TQuillory run(nullptr);
  run.Repository = repository_.get();
  run.ReportDir = folder_.string();
  run.SetReportName("items.qnd");
  run.WantProgressMessages = false;
  // The table takes its name from the file's base name, "items", and its description from the
  // title passed here, not from the report's own title "Articles".
  run.SaveData((folder_ / "items.DW").string(), "Articles du jour", coOverwrite, false);
  // Price is saved although the Detail block prints only Name: the columns follow the fields
  // selected in the DATA section, and Note, which is not among them, is absent.
  EXPECT_EQ(Rows("TextFile", "Warehouse", "items"),
            (std::vector<std::string>{"Smith & Sons|199,5", "Low|3", "Tab|0,25"}));
  repository_->Close(false);
  repository_->Open();
  TMetaDatabase* database = repository_->LoadDatabase("Warehouse", "TextFile", nullptr);
  TMetaTable* table = database->FindTable("items");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->GetDescription(), "Articles du jour");
  TMetaField* price = table->FindField("Price");
  ASSERT_NE(price, nullptr);
  // This text was written only in the shop's dictionary, so the export has carried it over to the
  // warehouse's field.
  EXPECT_EQ(price->GetDescription(), "Prix unitaire");
}

TEST_F(DataDevices, FieldsWhoseColumnNamesCoincideAreRefusedBeforeAnyTable) {
  // "a b" becomes "a_b", which equals "A_B" once case is ignored.
  NamedRows clash({{"a b", "", dtString}, {"A_B", "", dtString}});
  report_->ResultRows = &clash;
  std::string detail;
  EXPECT_EQ(ErrorOf([&] { ToWarehouse({}); }, &detail), Msg::NameAlreadyExists);
  // The message names the fields as the report gave them, not the column name they share.
  EXPECT_EQ(detail, "a b, A_B");
  EXPECT_TRUE(Tables().empty());
  report_->ResultRows = rows_.get();
}

TEST_F(DataDevices, AConnectorThatCannotWriteTablesStopsTheExport) {
  const std::pair<const char*, std::int32_t> cases[] = {
      {"Excel", Msg::NoDataWarehouseSupport},  // a connector of level 1
      {"Nothing", Msg::InternalError},         // no connector of that name
  };
  for (const auto& [connector, error] : cases) {
    report_->ChannelParams = {std::string("Connector=") + connector, "Database=Warehouse",
                              "FileName=Sales"};
    EXPECT_EQ(ErrorOf([&] { TDataWarehouseDevice(*report_).Print(); }), error) << connector;
  }
  // Neither a connector nor a database is named here, and this test sets no DataWarehouse
  // parameter either.
  report_->ChannelParams = {"FileName=Sales"};
  EXPECT_EQ(ErrorOf([&] { TDataWarehouseDevice(*report_).Print(); }), Msg::NoDataWarehouse);
}

TEST_F(DataDevices, TheXmlFileIsWellFormedAndReadsBackAsTheRows) {
  const fs::path out = folder_ / "out";
  fs::create_directories(out);
  for (int run = 0; run < 2; ++run) {
    // "Append" is ignored: the file's table is made again.
    report_->ChannelParams = {"Source=Dataset", "Append=1",
                              "FileName=" + (out / "Items.xml").string()};
    TXmlDevice device(*report_);
    device.Print();
  }
  // With --noout xmllint only parses the file, and its exit code is 0 when the file is well
  // formed.
  const auto lint = RunTool({"xmllint", "--noout", (out / "Items.xml").string()});
  EXPECT_EQ(lint.exitCode, 0) << lint.output;
  TDataCursor cursor;
  cursor.SetConnectorName("XML");
  cursor.RegisterDatabase("Out", out.string(), "", "", false);
  // Three rows and not six, which shows that the second run did not add to the first.
  EXPECT_EQ(Rows("XML", "Out", "Items"), items_);
  // A value with a line break and markup comes back whole too.
  const std::string note = "two\r\nlines & <b>\"q\"</b>";
  NamedRows named({{"Note", "", dtString}}, {note});
  report_->ResultRows = &named;
  report_->ChannelParams = {"Source=Dataset", "FileName=" + (out / "Note.xml").string()};
  TXmlDevice(*report_).Print();
  report_->ResultRows = rows_.get();
  const auto lint2 = RunTool({"xmllint", "--noout", (out / "Note.xml").string()});
  EXPECT_EQ(lint2.exitCode, 0) << lint2.output;
  // Note.xml was written after the folder was registered, and is found as a table without
  // registering again. The comparison includes the carriage return, which XML parsers drop from a
  // literal CR LF pair.
  EXPECT_EQ(Rows("XML", "Out", "Note"), std::vector<std::string>{note});
}

}  // namespace
}  // namespace qy::testing
