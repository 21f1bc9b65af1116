// The join editor and the rows dialog on PostgreSQL through unixODBC (the
// native connectors' server script): the kinds the driver's capability
// list forbids cannot be chosen, and a table of 5,000 rows shows its first
// 1,000 with text 2101.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "datatools/gui/dataset_dialogs.h"
#include "datatools/gui/join_edit_form.h"
#include "datatools/gui/tests/psql_support.h"
#include "env/data_cursor.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_join.h"
#include "env/dictionary/meta_table.h"
#include "env/dictionary/tests/dictionary_test_support.h"
#include "env/real_dataset.h"
#include "lib/config.h"
#include "lib/gui/dialogs.h"
#include "lib/msg_names.h"

namespace qy {
namespace {

// Checks the join editor and the dataset dialog against tables created afresh on a live server for
// each test. Setup points ODBC at the server's run folder, links the connector into the suite,
// opens the repository and then fills two tables through psql. The forms are prepared but not
// shown, and their widgets are read directly. Teardown drops the tables again.
std::string JsRunFolder() { return NATIVE_RUN_DIR; }

std::string JsPsql(const std::string& sql) { return testing::RunPsql(sql, "join_edit.sql"); }

class JoinEditOnPostgres : public testing::DictionaryTest {
 protected:
  void SetUp() override {
    DictionaryTest::SetUp();
    // Both variables are set before anything connects, since unixODBC looks up its drivers and
    // data sources through them.
    setenv("ODBCSYSINI", JsRunFolder().c_str(), 1);
    setenv("ODBCINI", (JsRunFolder() + "/odbc.ini").c_str(), 1);
    std::filesystem::create_symlink(std::filesystem::path(LUMI_SUITE_DIR) / "bin" / "OdbcFeed.so",
                                    suite_ / "bin" / "OdbcFeed.so");
    env_->Connectors.Add("ODBC");
    repository_->Open();
    // psql's errors come back in the same text as its output, so empty means success; the warning
    // level silences the notices DROP IF EXISTS gives for a missing table. Clients run from 1 to
    // 50 (i = 49 gives 50, i = 50 gives 1), so each order has a customer.
    const std::string out = JsPsql(
        "SET client_min_messages = warning;\n"
        "DROP TABLE IF EXISTS wiz_orders; DROP TABLE IF EXISTS wiz_customers;\n"
        "CREATE TABLE wiz_customers (id integer, nom varchar(40));\n"
        "CREATE TABLE wiz_orders (id integer, client integer, montant float);\n"
        "INSERT INTO wiz_customers SELECT i, 'Client ' || i FROM generate_series(1, 50) i;\n"
        "INSERT INTO wiz_orders SELECT i, 1 + i % 50, i * 1.5 FROM generate_series(1, 5000) i");
    ASSERT_TRUE(out.empty()) << out;
  }
  // The connector tests on the same server list their tables: leave none.
  void TearDown() override {
    // Also runs when an assertion in SetUp has failed, so a half-made set of tables goes too.
    JsPsql("DROP TABLE IF EXISTS wiz_orders; DROP TABLE IF EXISTS wiz_customers");
    DictionaryTest::TearDown();
  }
  static void SetCapability(const char* name, const char* value) {
    TDataCursor cursor;
    cursor.SetConnectorName("ODBC");
    cursor.SetDatabaseName("LumiPg");
    // Capabilities are stored per driver, under the name the driver itself reports, so the cursor
    // is asked for it first.
    const std::string driver = TEnvironment::ValueOf(cursor.DriverCapabilities, "DriverName");
    ASSERT_FALSE(driver.empty());
    Process().MainConfig->WriteValue(
        TConfigKey{crMachine, "DataConnectors\\ODBC\\Capabilities\\" + driver}, name, value);
  }
};

TEST_F(JoinEditOnPostgres, KindsFollowTheCapabilityList) {
  // Written before the database is loaded and the form prepared, so both work with the restricted
  // list.
  SetCapability("SupportsFullOuterJoin", "0");
  SetCapability("SupportsLeftOuterJoin", "0");
  TMetaDatabase* db = repository_->LoadDatabase("LumiPg", "ODBC", nullptr);
  ASSERT_NE(db, nullptr);
  auto* join = new TMetaJoin("", db->Joins);
  join->SetTable1(&db->TableByName("wiz_orders"));
  join->SetTable2(&db->TableByName("wiz_customers"));
  TDlgJoinEditForm form;
  form.Join = join;
  form.Prepare();
  form.btAutoJoin->click();
  EXPECT_GT(join->ItemCount(), 0);
  form.ToggleAdvanced();
  // Including all left rows needs a left or a full outer join, both denied above; a right outer
  // join remains allowed.
  EXPECT_FALSE(form.chIncludeAllLeft->isEnabled());
  EXPECT_TRUE(form.chIncludeAllRight->isEnabled());
}

TEST_F(JoinEditOnPostgres, FiveThousandRowsShowTheFirstThousand) {
  TRealDataset rows;
  rows.SetConnectorName("ODBC");
  rows.SetDatabaseName("LumiPg");
  // Without ORDER BY the server may return rows in any order, and the id in the last row shown
  // could not be predicted.
  rows.SetSQL({"SELECT id, client, montant FROM wiz_orders ORDER BY id"});
  TDlgDisplayDatasetForm form(rows, false);
  form.Prepare();
  // Fatal, because the next check dereferences the last row's item: index 999 counted from 0,
  // hence id 1000.
  ASSERT_EQ(form.Grid->rowCount(), kDisplayedRows);
  EXPECT_EQ(form.Grid->item(kDisplayedRows - 1, 0)->text(), "1000");
  EXPECT_EQ(form.laStatus->text(), Q(LangStr(Msg::OnlyFirstThousandRows)));
}

}  // namespace
}  // namespace qy
