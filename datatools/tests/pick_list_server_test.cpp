// The value pick list on real databases through unixODBC, PostgreSQL and
// SQLite, over a column whose name holds a blank: with the databases'
// DISTINCT it equals psql's and sqlite3's SELECT DISTINCT; with a capability
// list saying "SupportsDistinct" 0 the duplicates are dropped here, without
// regard to case, as GROUP BY upper() gives them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "datatools/restriction_rules.h"
#include "env/data_cursor.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_table.h"
#include "env/dictionary/tests/dictionary_test_support.h"
#include "lib/config.h"

namespace qy {
namespace {

std::string RunFolder() { return NATIVE_RUN_DIR; }

std::string FirstLineOf(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The output lines of a command reading `script` on its input.
std::vector<std::string> RunLines(const std::string& command, const std::string& script) {
  const std::string path = RunFolder() + "/pick_list.sql";
  std::ofstream(path, std::ios::binary) << script;
  std::string out;
  if (FILE* p = ::popen((command + " < '" + path + "' 2>&1").c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    ::pclose(p);
  }
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Psql(const std::string& sql) {
  return RunLines("psql -X -q -A -t -h '" + FirstLineOf(RunFolder() + "/pg.host") +
                      "' -p 5432 -U lumi -d lumitest -v ON_ERROR_STOP=1",
                  sql + ";\n");
}

std::vector<std::string> Sqlite(const std::string& sql) {
  return RunLines("sqlite3 -batch '" + RunFolder() + "/lumitest.sqlite'", sql + ";\n");
}

// The same rows on both servers: duplicates differing by case, a quote, a
// null and an empty text.
constexpr const char* kTable =
    "DROP TABLE IF EXISTS pick_villes;\n"
    "CREATE TABLE pick_villes (\"ville natale\" varchar(40), n integer);\n"
    "INSERT INTO pick_villes VALUES ('Lyon', 1), ('lyon', 2), ('Paris', 3), (NULL, 4),"
    " ('Lyon', 5), ('O''Neil', 6), ('', 7), ('PARIS', 8)";

constexpr const char* kDistinct =
    "SELECT DISTINCT \"ville natale\" FROM pick_villes WHERE \"ville natale\" <> ''"
    " ORDER BY \"ville natale\"";
constexpr const char* kWithoutCase =
    "SELECT min(\"ville natale\") FROM pick_villes WHERE \"ville natale\" <> ''"
    " GROUP BY upper(\"ville natale\") ORDER BY upper(\"ville natale\")";

class PickListOnServers : public testing::DictionaryTest {
 protected:
  void SetUp() override {
    DictionaryTest::SetUp();
    setenv("ODBCSYSINI", RunFolder().c_str(), 1);
    setenv("ODBCINI", (RunFolder() + "/odbc.ini").c_str(), 1);
    std::filesystem::create_symlink(std::filesystem::path(LUMI_SUITE_DIR) / "bin" / "OdbcFeed.so",
                                    suite_ / "bin" / "OdbcFeed.so");
    env_->Connectors.Add("ODBC");
    repository_->Open();
    // psql tells of the table it did not find to drop only above warnings.
    for (const auto& out :
         {Psql(std::string("SET client_min_messages = warning;\n") + kTable), Sqlite(kTable)})
      ASSERT_TRUE(out.empty()) << out.front();
  }
  // The connector tests on the same servers list their tables: leave none.
  void TearDown() override {
    Psql("DROP TABLE IF EXISTS pick_villes");
    Sqlite("DROP TABLE IF EXISTS pick_villes");
    DictionaryTest::TearDown();
  }
  // The dictionary's field of the column on a data source.
  const TMetaField& Column(const std::string& database) {
    TMetaDatabase* db = repository_->LoadDatabase(database, "ODBC", nullptr);
    EXPECT_NE(db, nullptr);
    TMetaTable* table = db->FindTable("pick_villes");
    EXPECT_NE(table, nullptr);
    table->Synchronize();
    const TMetaField* field = table->FindField("ville natale");
    EXPECT_NE(field, nullptr);
    return *field;
  }
  // The capability the ODBC connector reads for the data source's driver.
  static void SetDistinct(const std::string& database, bool on) {
    TDataCursor cursor;
    cursor.SetConnectorName("ODBC");
    cursor.SetDatabaseName(database);
    const std::string driver = ValueOf(cursor.DriverCapabilities, "DriverName");
    ASSERT_FALSE(driver.empty());
    Process().MainConfig->WriteValue(
        TConfigKey{crMachine, "DataConnectors\\ODBC\\Capabilities\\" + driver}, "SupportsDistinct",
        on ? "1" : "0");
  }
};

TEST_F(PickListOnServers, PickListsEqualTheServersDistinctValues) {
  const struct {
    const char* database;
    std::vector<std::string> (*reference)(const std::string&);
  } servers[] = {{"LumiPg", Psql}, {"LumiLite", Sqlite}};
  for (const auto& s : servers) {
    SCOPED_TRACE(s.database);
    const TMetaField& field = Column(s.database);
    for (const bool distinct : {true, false}) {
      SCOPED_TRACE(distinct ? "the server's DISTINCT" : "emulated");
      SetDistinct(s.database, distinct);
      const std::vector<std::string> expected = s.reference(distinct ? kDistinct : kWithoutCase);
      ASSERT_GE(expected.size(), 3u);
      EXPECT_EQ(LoadPickValues(field), expected);
    }
  }
}

}  // namespace
}  // namespace qy
