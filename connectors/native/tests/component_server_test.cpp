// The report component's queries and the database chooser's list on a real
// PostgreSQL server through ODBC: SqlExec stores the first row psql gives for
// the same statement, whatever quotes its text constants hold, SqlLookUp
// reads from the database of the report loaded, a report's formulas look
// rows up with SqlQuotes writing their constants, and the chooser lists the
// connector's data sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "connectors/native/tests/server_test_support.h"
#include "env/data_params.h"
#include "env/dictionary/repository.h"
#include "lib/messages.h"
#include "platform/fonts/font_service.h"
#include "report/gui/database_chooser_rules.h"
#include "report/run/quillory.h"

namespace qy {
namespace {

using namespace testing;

const char* const kSales = R"(
DROP TABLE IF EXISTS ventes;
CREATE TABLE ventes (region varchar(40), montant numeric(10,2));
INSERT INTO ventes VALUES ('Sud', 2.5), ('l''Est', 7.25), ('Le "Nord"', -3),
  ('d''''eux', 11), ('''', 4), ('Sud', 99);
)";

// A report over the sales table of the server's data source.
const char* const kServerReport =
    "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=EN\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
    "\tDefaultLanguage=EN\r\n\tTitle=EN, \"Ventes\"\r\n\tPaperSize=A4\r\n"
    "\tDefaultFieldMargins=0, 0\r\n\tFont=Arial, 10, Black\r\n"
    "DATA\r\n\tSourceType=Tables\r\n\tConnector=ODBC\r\n\tDatabase=LumiPg\r\n"
    "\tDataset=ventes\r\n"
    "\tField=region, String, Data, ventes, region\r\n\t\tStatus=Selected, Visible\r\n"
    "\tField=montant, Float, Data, ventes, montant\r\n\t\tStatus=Selected, Visible\r\n"
    "REPORT\r\n\tBlock=Detail\r\n\t\tWidth=19\r\n\t\tHeight=0.5\r\n"
    "\t\tField=region, String, Data, region\r\n\t\t\tWidth=5\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=montant, Float, Data, montant\r\n\t\t\tX=8\r\n\t\t\tWidth=4\r\n\t\t\tHeight=0.5\r\n";

// The same sales, each row counting its region's rows by a query whose
// constant SqlQuotes writes.
const char* const kLookupReport =
    "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=EN\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
    "\tDefaultLanguage=EN\r\n\tTitle=EN, \"Comptes\"\r\n\tPaperSize=A4\r\n"
    "\tDefaultFieldMargins=0, 0\r\n\tFont=Arial, 10, Black\r\n"
    "DATA\r\n\tSourceType=Tables\r\n\tConnector=ODBC\r\n\tDatabase=LumiPg\r\n"
    "\tDataset=ventes\r\n"
    "\tField=region, String, Data, ventes, region\r\n\t\tStatus=Selected, Visible\r\n"
    "REPORT\r\n\tBlock=Detail\r\n\t\tWidth=19\r\n\t\tHeight=0.5\r\n"
    "\t\tField=region, String, Data, region\r\n\t\t\tWidth=5\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=n, Integer, Calc, Formula\r\n"
    "\t\t\tFormula=\"(SqlLookUp(\"SELECT count(*) FROM ventes WHERE region = \" + "
    "SqlQuotes(region)))\"\r\n"
    "\t\t\tX=8\r\n\t\t\tWidth=4\r\n\t\t\tHeight=0.5\r\n";

// Rows of a CSV file as Python's csv module reads them, in SplitRows' form.
const char* const kCsvRows =
    "import csv, sys\n"
    "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
    "    for row in csv.reader(f, delimiter=';'):\n"
    "        sys.stdout.write('\\x1f'.join(row) + '\\x1e')\n";

// Region names holding the constant delimiter alone, doubled, or the other
// quote: each must stay one constant once quoted.
const char* const kRegions[] = {"Sud", "l'Est", "Le \"Nord\"", "d''eux", "'"};

class ComponentOnServer : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    const std::string out = RunWithInput(PsqlCommand(), kSales, RunFolder() + "/ventes.sql");
    ASSERT_TRUE(out.find("ERROR") == std::string::npos) << out;
  }
  // The connector tests on the same server list its tables: leave none.
  static void TearDownTestSuite() {
    RunWithInput(PsqlCommand(), "DROP TABLE IF EXISTS ventes;\n", RunFolder() + "/ventes.sql");
  }
  void SetUp() override {
    fonts::FontService::Instance();
    ServerTest::SetUp();
    // A suite folder of the test's own, whose dictionary the reports use.
    namespace fs = std::filesystem;
    const fs::path suite = folder_ / "suite";
    for (const char* sub : {"bin", "settings", "Dic", "Temp"}) fs::create_directories(suite / sub);
    for (const char* library : {"OdbcFeed.so", "MemoryFeed.so"})
      fs::create_symlink(fs::path(LUMI_SUITE_DIR) / "bin" / library, suite / "bin" / library);
    env_->SetPath(suite.string());
    env_->Connectors.Add("ODBC");
    env_->Connectors.Add("Memory");
    // Reports read their texts in the program's language, French here.
    fs::create_symlink(fs::path(LUMI_SUITE_DIR) / "lang", suite / "lang");
    env_->LangManager.AddLanguage("fr");
    env_->LangManager.SetCurrentLanguage("fr");
    repository_ = std::make_unique<TRepository>(*env_);
    repository_->Open();
    repository_->SetReportLanguage("fr");
    report_ = std::make_unique<TQuillory>(nullptr);
    report_->Repository = repository_.get();
    report_->ReportDir = folder_.string();
  }
  void TearDown() override {
    report_.reset();
    repository_.reset();  // its cursors go back before the libraries unload
    ServerTest::TearDown();
  }
  // The text as the database's string constant, as the report's SqlQuotes
  // writes it: the delimiter the ODBC connector reports, doubled inside.
  std::string Quoted(const std::string& text) {
    const char delimiter = NewCursorOn("LumiPg").ConstDelimiter;
    std::string quoted(1, delimiter);
    for (char ch : text) {
      if (ch == delimiter) quoted += delimiter;
      quoted += ch;
    }
    return quoted + delimiter;
  }
  TDataCursor& NewCursorOn(const std::string& database) {
    TDataCursor& c = NewCursor("ODBC");
    c.SetDatabaseName(database);
    return c;
  }
  static int ErrorOf(const std::function<void()>& f) { return Failure(f); }

  std::unique_ptr<TRepository> repository_;
  std::unique_ptr<TQuillory> report_;
};

TEST_F(ComponentOnServer, SqlExecStoresThePsqlFirstRowWhateverQuotesTheValuesHold) {
  for (const char* region : kRegions) {
    const std::string sql =
        "SELECT region, montant, count(*) OVER () AS n FROM ventes WHERE region = " +
        Quoted(region) + " ORDER BY montant";
    const TRows expected = PsqlRows(sql);
    ASSERT_FALSE(expected.empty()) << sql;
    report_->SqlExec("V", "ODBC", "LumiPg", sql);
    ASSERT_NE(report_->FindCommonParam("V_region"), nullptr) << sql;
    EXPECT_EQ(report_->FindCommonParam("V_region")->GetAsString(), region);
    EXPECT_EQ(report_->FindCommonParam("V_region")->GetAsString(), expected[0][0]);
    EXPECT_EQ(FloatText(report_->FindCommonParam("V_montant")->GetAsFloat()),
              Expected(dtFloat, expected[0][1]))
        << sql;
    EXPECT_EQ(report_->FindCommonParam("V_n")->GetAsString(), expected[0][2]) << sql;
  }
  // A statement the server refuses comes back as the connector's failure,
  // never as a stale row.
  EXPECT_NE(
      ErrorOf([&] { report_->SqlExec("W", "ODBC", "LumiPg", "SELECT nothing FROM nowhere"); }), 0);
  EXPECT_EQ(report_->FindCommonParam("W_nothing"), nullptr);
}

TEST_F(ComponentOnServer, SqlLookUpReadsTheLoadedReportsDatabase) {
  std::ofstream(folder_ / "ventes.qnd", std::ios::binary) << kServerReport;
  report_->SetReportName("ventes.qnd");
  report_->Open();
  for (const char* region : kRegions) {
    const std::string sql = "SELECT sum(montant) FROM ventes WHERE region = " + Quoted(region);
    const TRows expected = PsqlRows(sql);
    ASSERT_EQ(expected.size(), 1u) << sql;
    EXPECT_EQ(FloatText(report_->SqlLookUp(sql).AsFloat()), Expected(dtFloat, expected[0][0]))
        << sql;
  }
  // Without a database or connector named, SqlExec takes the report's own.
  const std::string top = "SELECT region AS premier FROM ventes ORDER BY montant DESC";
  report_->SqlExec("", "", "", top);
  ASSERT_NE(report_->FindCommonParam("premier"), nullptr);
  EXPECT_EQ(report_->FindCommonParam("premier")->GetAsString(), PsqlRows(top).at(0).at(0));
}

TEST_F(ComponentOnServer, ReportFormulasLookUpWithTheirConstantsQuoted) {
  std::ofstream(folder_ / "comptes.qnd", std::ios::binary) << kLookupReport;
  report_->SetReportName("comptes.qnd");
  report_->SetChannel(chText);
  report_->ChannelParams = {"Separator=Semicolon"};
  report_->RunReport();
  ASSERT_EQ(report_->ExportedFiles.size(), 1u);
  TRows actual =
      SplitRows(RunWithInput("/usr/bin/python3 - '" + report_->ExportedFiles.front() + "'",
                             kCsvRows, RunFolder() + "/csv_rows.py"));
  TRows expected = PsqlRows("SELECT region, count(*) OVER (PARTITION BY region) FROM ventes");
  ASSERT_EQ(expected.size(), 6u);
  std::sort(actual.begin(), actual.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(actual, expected);
}

TEST_F(ComponentOnServer, TheOdbcConnectorHoldsNoDataWarehouse) {
  // The ODBC connector reads only (level 0): a warehouse on its PostgreSQL
  // data source stops with 198 before any table is made.
  std::ofstream(folder_ / "ventes.qnd", std::ios::binary) << kServerReport;
  report_->SetReportName("ventes.qnd");
  report_->SetChannel(chDataWarehouse);
  report_->ChannelParams = {"Connector=ODBC", "Database=LumiPg", "FileName=entrepot"};
  EXPECT_EQ(ErrorOf([&] { report_->RunReport(); }), Msg::NoDataWarehouseSupport);
  EXPECT_TRUE(PsqlRows("SELECT 1 FROM pg_tables WHERE tablename = 'entrepot'").empty());
}

TEST_F(ComponentOnServer, TheChooserListsTheConnectorsDataSources) {
  TSelectDatabaseRules rules;
  rules.SetNames(ConnectorDatabaseNames("ODBC"));
  EXPECT_EQ(rules.Names(), (std::vector<std::string>{"LumiLite", "LumiPg"}));
  rules.Select(1);
  EXPECT_EQ(rules.Result(true), "LumiPg");
  // The name handed back opens the server.
  report_->SqlExec("", "ODBC", rules.Result(true), "SELECT count(*) AS n FROM ventes");
  EXPECT_EQ(report_->FindCommonParam("n")->GetAsString(),
            PsqlRows("SELECT count(*) FROM ventes").at(0).at(0));
}

}  // namespace
}  // namespace qy
