// The ODBC and ADO connector libraries loaded by the host and run on real
// databases: a PostgreSQL 15 server and a SQLite file, each through its ODBC
// driver. The same statements give the rows that psql and sqlite3 give.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include "connectors/native/tests/server_test_support.h"
#include "lib/messages.h"

namespace qy {
namespace {

using namespace testing;

// Runs statements through host cursors and compares the rows with what each database's own
// command-line tool returns. The suite setup loads this script into both engines once; Open then
// connects a cursor, RunCases takes it through the shared statements and CheckShapes tries column
// naming and refusals. The other tests cover logins, a borrowed connection, memo size, 64-bit
// integers and a host without windows. Tables outlive the test that made them, so a test must not
// assume an untouched database. The rows hold NULLs, accents and both kinds of quotes on purpose.
const char* const kData = R"(
DROP TABLE IF EXISTS clients;
DROP TABLE IF EXISTS commandes;
CREATE TABLE clients (id integer PRIMARY KEY, nom varchar(40), ville varchar(40),
  solde numeric(10,2), inscrit timestamp, actif boolean, notes text);
INSERT INTO clients VALUES
  (1, 'Zoé', 'Paris', 12.50, '2024-02-03 12:30:00', TRUE, 'première'),
  (2, 'Léon', 'Lyon', -3.25, '2023-06-15 00:00:00', FALSE, 'l''été "chaud"'),
  (3, 'Anaïs', 'Lyon', 0.25, '2024-01-01 08:00:00', TRUE, NULL),
  (4, NULL, 'Nice', NULL, NULL, NULL, NULL);
CREATE TABLE commandes (id integer PRIMARY KEY, client_id integer, montant double precision,
  jour date);
INSERT INTO commandes VALUES (10, 1, 99.5, '2024-03-01'), (11, 1, 5.0, '2024-03-02'),
  (12, 2, 250.75, '2024-03-05'), (13, 3, NULL, NULL);
)";

// Holds no rows because the two engines build long strings with different functions; the suite
// setup appends the inserts.
const char* const kLongTexts =
    "DROP TABLE IF EXISTS longs;\nCREATE TABLE longs (id integer, texte text);\n";

// Values travel as text, and the type decides how the text is checked and written into the
// statement.
struct TParam {
  TDataType Type;
  std::string Value;
};

// A statement with its parameters, and the same statement with the values
// written in for the outside tool.
struct TCase {
  std::string Sql;
  // One entry per distinct name, in order of first appearance: ":V" and ":v" in one statement
  // share a single entry.
  std::vector<TParam> Params;
  // The command-line tools know nothing of the ":name" marks, so this text carries the values as
  // literals.
  std::string Reference;
};

const std::vector<TCase>& Cases() {
  // The rows are chosen to hit edges. With :M at 10.5, orders 10 and 12 match (99.5 and 250.75),
  // while 5.0 is too small and the NULL amount compares as unknown. The date case starts exactly
  // at client 3's timestamp, so ">=" must keep that row along with client 1. Client 4 is NULL in
  // every selected column but its id.
  static const std::vector<TCase> cases = {
      {"SELECT id, nom, ville, solde, inscrit, actif FROM clients ORDER BY id",
       {},
       "SELECT id, nom, ville, solde, inscrit, actif FROM clients ORDER BY id"},
      {"SELECT c.nom, o.montant, o.jour FROM clients c JOIN commandes o ON o.client_id = c.id\n"
       "WHERE o.montant > :M ORDER BY o.id",
       {{dtFloat, "10.5"}},
       "SELECT c.nom, o.montant, o.jour FROM clients c JOIN commandes o ON o.client_id = c.id "
       "WHERE o.montant > 10.5 ORDER BY o.id"},
      {"SELECT nom, notes FROM clients WHERE ville = :V OR ville = :v ORDER BY id",
       {{dtString, "Lyon"}},
       "SELECT nom, notes FROM clients WHERE ville = 'Lyon' ORDER BY id"},
      {"SELECT id, inscrit FROM clients WHERE inscrit >= :D ORDER BY id",
       {{dtDateTime, "01/01/2024 08:00:00"}},
       "SELECT id, inscrit FROM clients WHERE inscrit >= '2024-01-01 08:00:00' ORDER BY id"},
      {"SELECT id, nom FROM clients WHERE actif = :A ORDER BY id",
       {{dtBoolean, "1"}},
       "SELECT id, nom FROM clients WHERE actif = TRUE ORDER BY id"},
      {"SELECT id FROM clients WHERE id IN (:P1, :P2) ORDER BY id",
       {{dtInteger, "2"}, {dtInteger, "4"}},
       "SELECT id FROM clients WHERE id IN (2, 4) ORDER BY id"},
      // A memo value holding both quotes stays one constant.
      {"SELECT id, notes FROM clients WHERE notes = :N",
       {{dtMemo, "l'été \"chaud\""}},
       "SELECT id, notes FROM clients WHERE notes = 'l''été \"chaud\"'"},
      {"SELECT count(*) AS n, sum(solde) AS total FROM clients",
       {},
       "SELECT count(*) AS n, sum(solde) AS total FROM clients"},
      {"SELECT id, nom, solde, inscrit, actif, notes FROM clients WHERE id = 4",
       {},
       "SELECT id, nom, solde, inscrit, actif, notes FROM clients WHERE id = 4"},
  };
  return cases;
}

class OdbcHostTest : public ServerTest {
 protected:
  // GoogleTest calls this once before the suite's first test. The scripts drop each table before
  // creating it, so a second run on the same databases starts from the same rows.
  static void SetUpTestSuite() {
    // Two texts around the host's memo limit (65514 bytes and its NUL).
    const std::string pg = RunWithInput(PsqlCommand(),
                                        std::string(kData) + kLongTexts +
                                            "INSERT INTO longs VALUES (1, repeat('x', 65514)), "
                                            "(2, repeat('y', 70000));\n",
                                        RunFolder() + "/data.sql");
    // The output is searched for errors rather than required to be empty, since dropping a table
    // that does not exist makes PostgreSQL print a notice.
    ASSERT_TRUE(pg.find("ERROR") == std::string::npos) << pg;
    // SQLite gets the long texts from printf, which repeats the character. The extra table "odd"
    // works only here: SQLite keeps a text in a column declared as a number, where PostgreSQL
    // would refuse the insert.
    const std::string lite =
        RunWithInput("sqlite3 -batch '" + SqliteFile() + "'",
                     std::string(kData) + kLongTexts +
                         "INSERT INTO longs VALUES (1, printf('%.*c', 65514, 'x')), "
                         "(2, printf('%.*c', 70000, 'y'));\n"
                         "DROP TABLE IF EXISTS odd;\n"
                         "CREATE TABLE odd (montant double precision);\n"
                         "INSERT INTO odd VALUES ('n/a');\n",
                     RunFolder() + "/data.sql");
    ASSERT_TRUE(lite.empty()) << lite;
  }

  // Opens a cursor on a database whose string constants are single-quoted:
  // ODBC knows it from the engine's name, ADO's providers from the
  // configuration.
  TDataCursor& Open(const std::string& connector, const std::string& database,
                    const TLines& props = {}) {
    TDataCursor& c = NewCursor(connector);
    // Must come before SetDatabaseName, which connects with whatever login or handle these
    // properties hold.
    c.ConnectionProps = props;
    c.SetDatabaseName(database);
    if (connector == "Ado") {
      // The section is named after the driver, which the cursor knows only once its database is
      // set. So the capabilities are written after connecting and then read again by
      // RefreshDatabasePreferences.
      const std::string key =
          "DataConnectors\\Ado\\Capabilities\\" + ValueOf(c.DriverCapabilities, "DriverName");
      WriteConfig(key, "ConstDelimiter", "'");
      // With "-" as the separator, 01/01/2024 08:00:00 is written as '2024-01-01 08:00:00', the
      // form used in the reference statement.
      WriteConfig(key, "DateFormat", "yyyy/mm/dd hh:nn:ss");
      WriteConfig(key, "DateSeparator", "-");
      c.RefreshDatabasePreferences();
    }
    // Checked for both connectors, because every text or date parameter filled in later relies on
    // this delimiter.
    EXPECT_EQ(c.ConstDelimiter, '\'');
    return c;
  }

  // The reference callback runs a statement in the engine's own tool, which lets the same cases
  // serve PostgreSQL and SQLite.
  void RunCases(TDataCursor& c, const std::function<TRows(const std::string&)>& reference) {
    for (const TCase& k : Cases()) {
      TLines names;
      c.SetSqlText(k.Sql, &names);
      // Goes by the names the cursor found, not by the values listed. If it found one too many,
      // at() would throw instead of reading past the end.
      for (std::size_t i = 0; i < names.size(); ++i)
        c.AssignParam(static_cast<std::uint16_t>(i), k.Params.at(i).Type, k.Params[i].Value);
      c.Open();
      TQyFieldDefs defs;
      // Has to run before ExpectedRows: it fills the field definitions by which the tool's plain
      // text is then interpreted.
      const TRows actual = CursorRows(c, defs);
      const TRows expected = ExpectedRows(reference(k.Reference), defs);
      // Two empty results would compare equal, so a case that selects nothing must fail here.
      EXPECT_FALSE(expected.empty()) << k.Reference;
      EXPECT_EQ(actual, expected) << k.Sql;
      // The cursor is reused, and closing it discards this statement's filled-in values before the
      // next one is set.
      c.Close();
    }
  }

  // Statements every engine refuses or shapes the same way.
  void CheckShapes(TDataCursor& c) {
    // Duplicate names get a suffix, and the result must be free as well. The second "ID" becomes
    // "ID_1"; the third column, really called "ID_1", finds that taken and becomes "ID_1_1".
    c.SetSqlText("SELECT id AS \"ID\", client_id AS \"ID\", montant AS \"ID_1\" FROM commandes");
    c.Open();
    TQyFieldDefs defs;
    c.GetFieldDefs(defs);
    ASSERT_EQ(defs.Count(), 3);
    EXPECT_EQ(defs.GetFieldName(0), "ID");
    EXPECT_EQ(defs.GetFieldName(1), "ID_1");
    EXPECT_EQ(defs.GetFieldName(2), "ID_1_1");
    c.Close();
    std::string wide = "SELECT 0 AS c0";
    // Adds c1 to c255 to the c0 already there, giving 256 columns, which Open refuses with 1227.
    for (int i = 1; i < 256; ++i) wide += ", " + std::to_string(i) + " AS c" + std::to_string(i);
    c.SetSqlText(wide);
    EXPECT_EQ(Failure([&] { c.Open(); }), 1227);
    c.Close();
    c.SetSqlText("SELECT nothing FROM nowhere");
    std::string text;
    EXPECT_EQ(Failure([&] { c.Open(); }, &text), 74);
    // ODBC diagnostics start with component names in brackets, so a "]" shows that the driver's
    // own message was passed on.
    EXPECT_NE(text.find("]"), std::string::npos) << text;
    c.Close();
  }
};

TEST_F(OdbcHostTest, PostgresqlThroughOdbcGivesThePsqlRows) {
  TDataCursor& c = Open("ODBC", "LumiPg");
  EXPECT_EQ(ValueOf(c.DriverCapabilities, "DriverName"), "PostgreSQL");
  RunCases(c, PsqlRows);
  CheckShapes(c);
  TLines tables;
  c.GetTableNames(tables);
  // The servers are shared by the tests: the big integers' table is there
  // once that test has run.
  std::erase(tables, std::string("bigs"));
  EXPECT_EQ(tables, (TLines{"clients", "commandes", "longs"}));
  TQyFieldDefs defs;
  c.GetTableFieldDefs("clients", defs);
  // Goes through the table's catalogue description, not a query. The types follow the CREATE
  // TABLE: varchar(40) keeps its size, numeric becomes a float and unlimited text becomes a memo.
  ASSERT_EQ(defs.Count(), 7);
  EXPECT_EQ(defs.GetFieldType(1), dtString);
  EXPECT_EQ(defs.GetFieldSize(1), 40);
  EXPECT_EQ(defs.GetFieldType(3), dtFloat);
  EXPECT_EQ(defs.GetFieldType(4), dtDateTime);
  EXPECT_EQ(defs.GetFieldType(5), dtBoolean);
  EXPECT_EQ(defs.GetFieldType(6), dtMemo);
}

TEST_F(OdbcHostTest, SqliteThroughOdbcGivesTheSqlite3Rows) {
  TDataCursor& c = Open("ODBC", "LumiLite");
  RunCases(c, SqliteRows);
  CheckShapes(c);
  // A float column holding a text reads as no number, never as 0.
  c.SetSqlText("SELECT montant FROM odd");
  c.Open();
  TQyFieldDefs defs;
  c.GetFieldDefs(defs);
  // The declared column type decides, even though the single stored value is the text 'n/a'.
  ASSERT_EQ(defs.GetFieldType(0), dtFloat);
  EXPECT_EQ(c.ReadNativeFloat(0), NullFloat());
}

TEST_F(OdbcHostTest, SqliteThroughAdoGivesTheSqlite3Rows) {
  // A registered database of a provider with its data source.
  WriteConfig("DataConnectors\\Ado\\Databases", "LiteAdo", SqliteFile());
  // The database's own section names the provider, while the entry above holds the file as its
  // data source.
  WriteConfig("DataConnectors\\Ado\\Databases\\LiteAdo", "Provider", "SQLite3");
  TDataCursor& c = Open("Ado", "LiteAdo");
  RunCases(c, SqliteRows);
  CheckShapes(c);
}

TEST_F(OdbcHostTest, DataLinkFileNamesAnOdbcDataSource) {
  // UTF-16LE with its byte-order mark, as data-link files are written.
  const std::string text =
      "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
      "Provider=MSDASQL.1;Persist Security Info=False;Data Source=LumiLite\r\n";
  std::string bytes = "\xFF\xFE";
  // The text is plain ASCII, so a zero byte after each character is enough to make UTF-16LE. An
  // accented character would need real conversion.
  for (char ch : text) bytes += std::string{ch, '\0'};
  const std::string udl = P("lite.udl");
  std::ofstream(udl, std::ios::binary) << bytes;
  // The path of the file itself serves as the database name; nothing is registered first.
  TDataCursor& c = Open("Ado", udl);
  // The driver name is the provider as the link file spells it, so Open writes the capabilities
  // under that name.
  EXPECT_EQ(ValueOf(c.DriverCapabilities, "DriverName"), "MSDASQL.1");
  c.SetSqlText("SELECT nom FROM clients WHERE id = :I");
  c.AssignParam(0, dtInteger, "3");
  c.Open();
  EXPECT_EQ(c.ReadNativeString(0), "Anaïs");
}

TEST_F(OdbcHostTest, CastsAndQuotedTimesReachPostgresqlUnchanged) {
  TDataCursor& c = Open("ODBC", "LumiPg");
  TLines names;
  c.SetSqlText("SELECT id::text AS t, '12:30' AS h, :X::int + 1 AS n FROM clients WHERE id = :I",
               &names);
  // Neither "::text" nor "::int" nor the ":30" in the quoted time may turn up as a parameter.
  EXPECT_EQ(names, (TLines{"X", "I"}));
  // Passed as a string, the value is written as '41'::int + 1, and the server answers 42.
  c.AssignParam(0, dtString, "41");
  c.AssignParam(1, dtInteger, "2");
  c.Open();
  TQyFieldDefs defs;
  EXPECT_EQ(CursorRows(c, defs), (TRows{{"2", "12:30", "42"}}));
}

TEST_F(OdbcHostTest, OtherCredentialsGetTheirOwnConnection) {
  // Asks the server which user the session belongs to, so the answer reflects the connection
  // really used. It closes the cursor to leave it ready for another statement.
  auto currentUser = [](TDataCursor& c) {
    c.SetSqlText("SELECT current_user::varchar AS u");
    c.Open();
    const std::string user = c.ReadNativeString(0);
    c.Close();
    return user;
  };
  // With the trace on, errors and connections are traced; passwords never.
  SetValue(Process().Env->MainParams, "TraceData", "2");
  TDataCursor& owner = Open("ODBC", "LumiPg");
  EXPECT_EQ(currentUser(owner), "lumi");
  TLines sources;
  owner.GetDatabaseNames(sources);
  EXPECT_EQ(sources, (TLines{"LumiPg", "LumiLite"}));
  // The properties override the data source's own login. The owner's connection to the same
  // database is still held, so sharing by database name alone would answer "lumi" here.
  TDataCursor& reader = Open("ODBC", "LumiPg", {"User=lumireader", "Password=lecture-2"});
  EXPECT_EQ(currentUser(reader), "lumireader");
  TDataCursor& again = Open("ODBC", "LumiPg", {"User=lumireader", "Password=lecture-2"});
  EXPECT_EQ(currentUser(again), "lumireader");
  // The same login shares one connection.
  again.SetSqlText("SELECT count(*) AS n FROM pg_stat_activity WHERE usename = 'lumireader'");
  again.Open();
  // Two cursors with this login exist at this moment, and the server counts one session for them.
  EXPECT_EQ(again.ReadNativeInteger(0), 1);
  again.Close();
  // A wrong password is not let in on the pooled connection, and its text
  // appears nowhere in the error.
  TDataCursor& wrong = NewCursor("ODBC");
  wrong.ConnectionProps = {"User=lumireader", "Password=pas-le-bon"};
  std::string text;
  // The login is tried when the database name is set, before any statement.
  EXPECT_EQ(Failure([&] { wrong.SetDatabaseName("LumiPg"); }, &text), 74);
  EXPECT_EQ(text.find("pas-le-bon"), std::string::npos) << text;
  // The message may name the user, which helps find the faulty login, but not the password.
  EXPECT_NE(text.find("lumireader"), std::string::npos) << text;
  const std::string trace = ReadFile(folder_ / "Trace.txt");
  // Shows first that the trace recorded the failure; without that, finding no password in it would
  // prove nothing.
  EXPECT_NE(trace.find("Error 74"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("lecture-2"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("pas-le-bon"), std::string::npos) << trace;
}

// A connection the host program opened is read through as it is: a table
// only that connection sees is found, and the connection is the host's
// again after the cursor is gone.
TEST_F(OdbcHostTest, TheHostsOwnConnectionIsBorrowedNotFreed) {
  // The host's own driver manager, bound as a program of its own would.
  void* odbc = dlopen("libodbc.so.2", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(odbc, nullptr);
  const auto entry = [odbc](const char* name) { return dlsym(odbc, name); };
  // dlsym returns an untyped address; decltype on the header's declaration gives each pointer its
  // exact ODBC signature without calling the linked function.
  const auto allocHandle = reinterpret_cast<decltype(&::SQLAllocHandle)>(entry("SQLAllocHandle"));
  const auto setEnvAttr = reinterpret_cast<decltype(&::SQLSetEnvAttr)>(entry("SQLSetEnvAttr"));
  const auto connect = reinterpret_cast<decltype(&::SQLConnect)>(entry("SQLConnect"));
  const auto execDirect = reinterpret_cast<decltype(&::SQLExecDirect)>(entry("SQLExecDirect"));
  const auto freeHandle = reinterpret_cast<decltype(&::SQLFreeHandle)>(entry("SQLFreeHandle"));
  const auto disconnect = reinterpret_cast<decltype(&::SQLDisconnect)>(entry("SQLDisconnect"));
  ASSERT_TRUE(allocHandle && setEnvAttr && connect && execDirect && freeHandle && disconnect);
  // SQL_SUCCESS_WITH_INFO is a success that carries a warning, so it must not be taken for a
  // failure.
  const auto ok = [](SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; };
  SQLHENV henv = SQL_NULL_HENV;
  SQLHDBC hdbc = SQL_NULL_HDBC;
  ASSERT_TRUE(ok(allocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &henv)));
  // ODBC requires the version to be set on the environment before a connection handle is allocated
  // from it.
  setEnvAttr(henv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  ASSERT_TRUE(ok(allocHandle(SQL_HANDLE_DBC, henv, &hdbc)));
  auto dsn = reinterpret_cast<SQLCHAR*>(const_cast<char*>("LumiPg"));
  // No user or password is passed, so the login comes from the data source's definition.
  ASSERT_TRUE(ok(connect(hdbc, dsn, SQL_NTS, nullptr, 0, nullptr, 0)));
  // Runs one statement on the host's own connection. The statement handle is freed whether or not
  // execution worked, so none is left when the connection is closed.
  const auto exec = [&](const char* sql) {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!ok(allocHandle(SQL_HANDLE_STMT, hdbc, &stmt))) return false;
    const bool done =
        ok(execDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS));
    freeHandle(SQL_HANDLE_STMT, stmt);
    return done;
  };
  // A temporary table is visible to the session that created it and no other. Reading 7 through
  // the cursor therefore proves that it uses this connection and did not open a second one.
  ASSERT_TRUE(
      exec("CREATE TEMPORARY TABLE host_only (n integer); "
           "INSERT INTO host_only VALUES (7)"));
  {
    // The connection handle is passed as the decimal text of its pointer value.
    TDataCursor& c = Open("ODBC", "LumiPg",
                          {"Handle=" + std::to_string(reinterpret_cast<std::uintptr_t>(hdbc))});
    c.SetSqlText("SELECT n FROM host_only");
    c.Open();
    EXPECT_EQ(c.ReadNativeInteger(0), 7);
    c.Close();
    // Destroys the cursors the fixture holds, including the one "c" refers to, so "c" must not be
    // used after this line.
    cursors_.clear();
  }
  // The temporary table would be gone if the cursor had disconnected, so this checks both the
  // handle and its session.
  EXPECT_TRUE(exec("SELECT n FROM host_only"));
  // ODBC wants this order: disconnect, free the connection, then free its environment.
  disconnect(hdbc);
  freeHandle(SQL_HANDLE_DBC, hdbc);
  freeHandle(SQL_HANDLE_ENV, henv);
}

TEST_F(OdbcHostTest, StoredLoginConnectsWithoutItsPasswordInTheConfiguration) {
  TDataCursor& first = NewCursor("ODBC");
  first.RegisterDatabase("LumiPg", "", "lumireader", "lecture-2", true);
  // The user name is expected in the shared configuration file, which shows the login was stored,
  // while the password must not be there.
  const std::string config = ReadFile(folder_ / "Lumidesk.ini");
  EXPECT_NE(config.find("lumireader"), std::string::npos) << config;
  EXPECT_EQ(config.find("lecture-2"), std::string::npos) << config;
  // A later cursor without a login of its own uses the stored one.
  TDataCursor& later = NewCursor("ODBC");
  later.SetDatabaseName("LumiPg");
  later.SetSqlText("SELECT current_user::varchar AS u");
  later.Open();
  // No properties were given to this cursor, so answering "lumireader" and not the data source's
  // "lumi" shows that the stored login was applied.
  EXPECT_EQ(later.ReadNativeString(0), "lumireader");
}

TEST_F(OdbcHostTest, MemoOverTheHostBufferIsRefused) {
  WriteConfig("DataConnectors\\Ado\\Databases", "LiteAdo", SqliteFile());
  WriteConfig("DataConnectors\\Ado\\Databases\\LiteAdo", "Provider", "SQLite3");
  const std::pair<const char*, const char*> databases[] = {
      {"ODBC", "LumiLite"}, {"ODBC", "LumiPg"}, {"Ado", "LiteAdo"}};
  for (const auto& [connector, database] : databases) {
    TDataCursor& c = Open(connector, database);
    c.SetSqlText("SELECT texte FROM longs ORDER BY id");
    c.Open();
    TQyFieldDefs defs;
    c.GetFieldDefs(defs);
    ASSERT_EQ(defs.GetFieldType(0), dtMemo);
    // The first text has exactly 65514 characters, the longest that fits, and must arrive uncut.
    EXPECT_EQ(c.GetField(0), std::string(65514, 'x'));
    // Moves to the 70000-character text. Fetching the row is allowed; it is reading the field that
    // fails.
    c.Next();
    // A data access error with the driver's diagnostic (string data cut).
    std::string text;
    EXPECT_EQ(Failure([&] { c.GetField(0); }, &text), 74) << database;
    // rfind with position 0 looks for a match at the start only, so the message has to begin with
    // the host's own error text.
    EXPECT_EQ(text.rfind(MessageText(Msg::DataAccessError), 0), 0u) << text;
    // 01004 is the SQLSTATE for string data truncated on the right.
    EXPECT_NE(text.find("01004"), std::string::npos) << text;
  }
}

// 64-bit integers past 32 bits come whole, as floats: the extended float
// holds every one of them exactly.
TEST_F(OdbcHostTest, BigIntegersReadWholeAsFloats) {
  // The values sit at precision limits: 4294967296 is 2^32, one more than 32 bits can hold, and
  // 9007199254740993 is 2^53 + 1, which a 64-bit double cannot represent. The 42 and the NULL
  // check that ordinary values in the same column still work.
  const std::string table =
      "DROP TABLE IF EXISTS bigs;\nCREATE TABLE bigs (id integer, n bigint);\n"
      "INSERT INTO bigs VALUES (1, 4294967296), (2, -9007199254740993), (3, 9223372036854775807),"
      " (4, -9223372036854775807), (5, 42), (6, NULL);\n";
  // The output must be empty, so the notice that PostgreSQL prints when the dropped table does not
  // exist has to be silenced first.
  ASSERT_EQ(RunWithInput(PsqlCommand(), "SET client_min_messages = warning;\n" + table,
                         RunFolder() + "/bigs.sql"),
            "");
  ASSERT_EQ(RunWithInput("sqlite3 -batch '" + SqliteFile() + "'", table, RunFolder() + "/bigs.sql"),
            "");
  const std::pair<const char*, std::function<TRows(const std::string&)>> databases[] = {
      {"LumiPg", PsqlRows}, {"LumiLite", SqliteRows}};
  for (const auto& [database, reference] : databases) {
    TDataCursor& c = Open("ODBC", database);
    TQyFieldDefs columns;
    c.GetTableFieldDefs("bigs", columns);
    ASSERT_EQ(columns.Count(), 2) << database;
    // The type comes from the column, not the values: a bigint is a float even in the row holding
    // 42.
    EXPECT_EQ(columns.GetFieldType(1), dtFloat) << database;
    const std::string sql = "SELECT id, n FROM bigs ORDER BY id";
    c.SetSqlText(sql);
    c.Open();
    TQyFieldDefs defs;
    const TRows actual = CursorRows(c, defs);
    EXPECT_EQ(defs.GetFieldType(1), dtFloat) << database;
    EXPECT_EQ(actual, ExpectedRows(reference(sql), defs)) << database;
    // CursorRows has already walked through the rows, so the cursor goes back to the first one for
    // the direct reads.
    c.First();
    EXPECT_EQ(c.ReadNativeFloat(1), 4294967296.0L) << database;
    c.Next();
    // The L suffix matters: as a plain double the literal would round to -9007199254740992 and the
    // comparison would no longer test the last digit.
    EXPECT_EQ(c.ReadNativeFloat(1), -9007199254740993.0L) << database;
    c.Close();
  }
}

// A host without windows (a server's mute run, or a program whose UI shows
// none) configures nothing and never maps the form's library or Qt.
TEST_F(OdbcHostTest, AHostWithoutWindowsLoadsNoConfigurationForm) {
  // Takes both ways of having no windows in turn: first the mute run, then a run that is not mute
  // but whose UI shows none.
  for (const bool mute : {true, false}) {
    CurrentRun().qyMuteMode = mute;
    TDataCursor& c = NewCursor("ODBC");
    c.DatabaseName = "LumiLite";
    c.ConfigureConnector(true);
    // On Linux this file lists each library mapped into the process, so it shows what was really
    // loaded.
    std::ifstream maps("/proc/self/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)), {});
    // The connector itself must be in the list. This shows that the search works, so the two
    // absences checked next mean something.
    EXPECT_NE(text.find("OdbcFeed.so"), std::string::npos);
    EXPECT_EQ(text.find("OdbcFeedUi.so"), std::string::npos) << mute;
    EXPECT_EQ(text.find("libQt6"), std::string::npos) << mute;
  }
}

}  // namespace
}  // namespace qy
