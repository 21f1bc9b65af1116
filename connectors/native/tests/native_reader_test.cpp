// The statement and parameter handling every native reader shares, the
// values engines hand over as text, the connection keys and the ADO
// connection strings, without a database.
#include "connectors/native/native_reader.h"

#include <gtest/gtest.h>

#include "connectors/framework/connector_info.h"
#include "connectors/native/ado_reader.h"
#include "connectors/native/connection_pool.h"
#include "connectors/native/odbc_reader.h"
#include "connectors/native/value_text.h"
#include "lib/tests/test_support.h"

namespace qy {
namespace {

// Feeds statements, values, keys and connection parts to the code the native readers share and
// compares the text that comes back. TStatementReader adds only GetActive to the base reader, so
// what the tests see is the base class's own parsing and filling. The fixture tests set the
// reader's public settings, call SetSql, SqlConstant or SetParam, then read ParamNames,
// PreparedSql and Sql. The later tests call free functions and need no reader. The last one starts
// a connector whose driver manager cannot be loaded and looks at the answers kept in the library's
// shared state.
class TStatementReader : public TNativeReader {
 public:
  bool GetActive() override { return false; }
};

// Built during static initialisation, so the connector's description exists before a test body
// runs. The start and stop hooks stay empty because there is no engine to load.
const TConnectorRegistration registration({
    .Name = "Native",
    .Answers = {"MaxLevel=0"},
    .ReaderClass = [] { return std::make_unique<TStatementReader>(); },
    .ShowConfiguration = {},
    .StartEngine = {},
    .StopEngine = {},
});

class NativeReaderTest : public testing::FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    // SqlConstant wraps text in this character and doubles it inside the value, so the expected
    // constants below depend on it.
    reader_.ConstDelimiterChar = '\'';
  }
  // GoogleTest builds a new fixture for each test, so date formats and capabilities set in one
  // test do not reach the next.
  TStatementReader reader_;
};

TEST_F(NativeReaderTest, ParametersAreFoundOutsideQuotesAndCasts) {
  struct Case {
    const char* sql;
    TLines params;
    const char* prepared;
  };
  // Names match without regard to case and the first spelling wins: ":X" and ":x" give the single
  // entry "X", and both places become "?X".
  const Case cases[] = {
      {"SELECT * FROM T WHERE A = :X AND B = :x", {"X"}, "SELECT * FROM T WHERE A = ?X AND B = ?X"},
      {"SELECT * FROM T WHERE A IN (:P1,:P2)",
       {"P1", "P2"},
       "SELECT * FROM T WHERE A IN (?P1,?P2)"},
      {"SELECT * FROM T WHERE A = :P", {"P"}, "SELECT * FROM T WHERE A = ?P"},
      // Casts, quoted times, quoted names and bracketed names keep their colons.
      {"SELECT x::int, '12:30', \"a:b\", [c:d] FROM T WHERE y = :Y::text",
       {"Y"},
       "SELECT x::int, '12:30', \"a:b\", [c:d] FROM T WHERE y = ?Y::text"},
      // A name starts with a letter or "_"; a colon before anything else stays.
      {"SELECT a[1:2], :_n, : x, :1 FROM T", {"_n"}, "SELECT a[1:2], ?_n, : x, :1 FROM T"},
      // Line breaks and tabs outside quotes become spaces; inside they stay.
      {"SELECT\t'a\nb'\r\nFROM T", {}, "SELECT 'a\nb'  FROM T"},
      {"", {}, ""},
  };
  for (const Case& c : cases) {
    // The same reader takes every case, so a statement without parameters also shows that the
    // names of the one before it are cleared.
    reader_.SetSql(c.sql);
    EXPECT_EQ(reader_.ParamNames, c.params) << c.sql;
    EXPECT_EQ(reader_.PreparedSql, c.prepared) << c.sql;
    // Until a parameter gets a value, the statement to run is the prepared text with its "?"
    // marks.
    EXPECT_EQ(reader_.Sql, c.prepared) << c.sql;
  }
}

TEST_F(NativeReaderTest, ValuesAreWrittenAsConstantsOfTheirType) {
  reader_.DateFormat = "yyyy/mm/dd";
  // Takes the place of "/" in the format: 3 February 2024 under "yyyy/mm/dd" comes out as
  // 2024-02-03.
  reader_.DateSeparator = "-";
  struct Case {
    std::uint8_t type;
    std::string value;
    std::string constant;
  };
  // Dates are read day first, so "03/02/2024" is 3 February. "$10" is hexadecimal and gives 16. A
  // value of unknown type stays bare if it reads as a number and is quoted otherwise.
  const Case cases[] = {
      {dtString, "it's", "'it''s'"},
      {dtString, std::string(255, 'a'), "'" + std::string(255, 'a') + "'"},
      // A memo is a text constant too, never SQL as it stands.
      {dtMemo, "x'); DROP TABLE T; --", "'x''); DROP TABLE T; --'"},
      {dtInteger, " 42 ", "42"},
      {dtInteger, "$10", "16"},
      {dtFloat, "12.5", "12.5"},
      {dtBoolean, "1", "TRUE"},
      {dtBoolean, "false", "FALSE"},
      {dtDateTime, "03/02/2024", "'2024-02-03'"},
      {dtDateTime, "03/02/2024 12:30:05", "'2024-02-03 12:30:05'"},
      {dtUnknown, "7", "7"},
      {dtUnknown, "texte", "'texte'"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(reader_.SqlConstant(c.type, c.value), c.constant) << c.value;
  // A format that writes the time itself gets no second time part.
  reader_.DateFormat = "yyyy/mm/dd hh:nn:ss";
  EXPECT_EQ(reader_.SqlConstant(dtDateTime, "03/02/2024 12:30:05"), "'2024-02-03 12:30:05'");
  // With this capability the date is enclosed in "#" instead of the string delimiter. The
  // month-first format then turns 3 February into #02/03/2024#.
  reader_.DriverCapabilities = {"JetDateDelimiter=1"};
  reader_.DateFormat = "mm/dd/yyyy";
  reader_.DateSeparator = "/";
  EXPECT_EQ(reader_.SqlConstant(dtDateTime, "03/02/2024"), "#02/03/2024#");
}

TEST_F(NativeReaderTest, ValuesThatDoNotReadAsTheirTypeAreRefused) {
  // Each value fails for its own reason: a day that February lacks, a word, trailing letters, a
  // decimal comma, SQL after a number. An image has no constant form at all.
  const std::pair<std::uint8_t, const char*> cases[] = {
      {dtDateTime, "31/02/2024"}, {dtDateTime, "demain"}, {dtBoolean, "oui?"},
      {dtInteger, "12abc"},       {dtFloat, "1,5"},       {dtFloat, "1.5; DROP"},
      {dtImage, "photo.jpg"}};
  for (const auto& c : cases) {  // clang 14 lambdas cannot capture structured bindings
    std::string detail;
    EXPECT_EQ(ErrorOf([&] { reader_.SqlConstant(c.first, c.second); }, &detail), 1215) << c.second;
  }
}

TEST_F(NativeReaderTest, SettingParametersFillsTheStatementUntilClose) {
  // "P1" is also the start of "P10", so filling the first must not touch "?P10".
  reader_.SetSql("SELECT * FROM T WHERE A = :P1 OR B = :P10 OR C = :P1");
  // The index counts distinct names, not places in the text: parameter 0 fills both "?P1" marks in
  // one call.
  reader_.SetParam(0, dtInteger, "1");
  EXPECT_EQ(reader_.Sql, "SELECT * FROM T WHERE A = 1 OR B = ?P10 OR C = 1");
  reader_.SetParam(1, dtString, "x");
  EXPECT_EQ(reader_.Sql, "SELECT * FROM T WHERE A = 1 OR B = 'x' OR C = 1");
  // A second value before Close has no effect; a refused one changes nothing.
  reader_.SetParam(0, dtInteger, "2");
  EXPECT_EQ(reader_.Sql, "SELECT * FROM T WHERE A = 1 OR B = 'x' OR C = 1");
  // Three marks but two names, so the valid indexes are 0 and 1.
  EXPECT_EQ(ErrorOf([&] { reader_.SetParam(2, dtString, "y"); }), 1215);
  EXPECT_EQ(ErrorOf([&] { reader_.SetParam(-1, dtString, "y"); }), 1215);
  // Close puts the marks back, which is what lets the same parameter take another value
  // afterwards.
  reader_.Close();
  EXPECT_EQ(reader_.Sql, reader_.PreparedSql);
  // The refused value leaves its mark in place, so the valid one that follows can still fill it.
  EXPECT_EQ(ErrorOf([&] { reader_.SetParam(0, dtInteger, "x"); }), 1215);
  EXPECT_EQ(reader_.Sql, reader_.PreparedSql);
  reader_.SetParam(0, dtInteger, "3");
  EXPECT_EQ(reader_.Sql, "SELECT * FROM T WHERE A = 3 OR B = ?P10 OR C = 3");
}

TEST(NativeValueTextTest, IsoDatesAndTimesRead) {
  // The whole part counts days from 1899-12-30, and the fraction is the part of the day gone by.
  EXPECT_EQ(IsoTextToDateTime("2024-02-03"), 45325.0);
  EXPECT_DOUBLE_EQ(*IsoTextToDateTime("2024-02-03 12:00:00"), 45325.5);
  // Six hours are 0.25 of a day, and the half second adds 0.5 / 86400.
  EXPECT_DOUBLE_EQ(*IsoTextToDateTime("2024-02-03T06:00:00.5"), 45325.25 + 0.5 / 86400);
  EXPECT_DOUBLE_EQ(*IsoTextToDateTime("18:00"), 0.75);
  EXPECT_EQ(IsoTextToDateTime("1899-12-30"), 0.0);
  // Before day zero the time's fraction moves away from zero: day -1 at six o'clock is -1 - 0.25 =
  // -1.25, not -0.75.
  EXPECT_DOUBLE_EQ(*IsoTextToDateTime("1899-12-29 06:00:00"), -1.25);
  for (const char* bad : {"", "2024-02-30", "03/02/2024", "2024-02-03 25:00", "x", "2024-02-03+01"})
    EXPECT_FALSE(IsoTextToDateTime(bad)) << bad;
  EXPECT_TRUE(TextToBoolean("t"));
  EXPECT_TRUE(TextToBoolean("TRUE"));
  // A non-zero number is true even when its low byte is zero, as with 256.
  EXPECT_TRUE(TextToBoolean("256"));
  EXPECT_FALSE(TextToBoolean("0"));
  EXPECT_FALSE(TextToBoolean("f"));
}

TEST(NativeConnectionKeyTest, CredentialsMakeTheKey) {
  const std::string a = ConnectionKey("db", "anne", "secret");
  EXPECT_EQ(a, ConnectionKey("db", "anne", "secret"));
  EXPECT_NE(a, ConnectionKey("db", "anne", "other"));
  EXPECT_NE(a, ConnectionKey("db", "bob", "secret"));
  EXPECT_NE(a, ConnectionKey("db2", "anne", "secret"));
  // The password tells keys apart but cannot be read in them.
  EXPECT_EQ(a.find("secret"), std::string::npos);
}

TEST(NativeTypeTest, OdbcTypesOfBothVersionsMap) {
  // Dates and times have one set of codes in ODBC 2 and another in ODBC 3, and a driver may report
  // either. SQL_BIGINT maps to a float because its values can exceed a 32-bit integer.
  const std::pair<int, TDataType> cases[] = {
      {SQL_VARCHAR, dtString},     {SQL_WVARCHAR, dtString},         {SQL_INTEGER, dtInteger},
      {SQL_BIGINT, dtFloat},       {SQL_NUMERIC, dtFloat},           {SQL_DOUBLE, dtFloat},
      {SQL_DATE, dtDateTime},      {SQL_TIMESTAMP, dtDateTime},      {SQL_TYPE_DATE, dtDateTime},
      {SQL_TYPE_TIME, dtDateTime}, {SQL_TYPE_TIMESTAMP, dtDateTime}, {SQL_BIT, dtBoolean},
      {SQL_LONGVARCHAR, dtMemo},   {SQL_LONGVARBINARY, dtImage},     {SQL_BINARY, dtUnknown}};
  for (const auto& [sqlType, type] : cases)
    EXPECT_EQ(SqlTypeToQytype(sqlType, true), type) << sqlType;
  // The second argument decides whether long binary columns count as images; without it they are
  // unknown.
  EXPECT_EQ(SqlTypeToQytype(SQL_LONGVARBINARY, false), dtUnknown);
}

TEST(NativeAdoTest, ConnectionPartsBecomeAnOdbcConnectionString) {
  const TLines& providers = DefaultProviders();
  // Data source, user and password take their ODBC keywords, and the security part is dropped. A
  // value holding ";" goes in braces with its "}" doubled, so "a;b}c" becomes "{a;b}}c}" and stays
  // one value.
  EXPECT_EQ(OdbcConnectionString({"Provider=MSDASQL.1", "Data Source=Ventes", "User ID=anne",
                                  "Password=a;b}c", "Persist Security Info=False"},
                                 providers),
            "DSN=Ventes;UID=anne;PWD={a;b}}c};");
  // Here the provider supplies the driver, and a part with no ODBC counterpart, such as Timeout,
  // passes through.
  EXPECT_EQ(OdbcConnectionString({"Provider=SQLite3", "Data Source=/data/v.db", "Timeout=100"},
                                 providers),
            "Driver=SQLite3;Database=/data/v.db;Timeout=100;");
  // A keyword cannot smuggle another part in; an unknown provider is refused.
  EXPECT_THROW(OdbcConnectionString({"Provider=SQLite3", "a;Driver=x"}, providers), ECorvalenError);
  EXPECT_THROW(OdbcConnectionString({"Provider=SQLOLEDB"}, providers), ECorvalenError);
}

}  // namespace
}  // namespace qy

namespace qy {
namespace {

TEST(NativeOdbcStartTest, WithoutDriverManagerTheConnectorAnswersLevelMinusOne) {
  // The start hook throws, yet InitConnectorInfo returns: the failure shows up as MaxLevel
  // changing from the registered 0 to -1.
  InitConnectorInfo({.Name = "ODBC",
                     .Answers = {"Description=Microsoft Odbc", "MaxLevel=0"},
                     .ReaderClass = {},
                     .ShowConfiguration = {},
                     .StartEngine = [] { InitializeOdbcReader("libodbc-absent.so.9"); },
                     .StopEngine = {}});
  EXPECT_EQ(ValueOf(Library().ConnectorAnswers, "MaxLevel"), "-1");
  // Called directly, the same start lets its exception out, so it is InitConnectorInfo that
  // absorbs it above.
  EXPECT_THROW(InitializeOdbcReader("libodbc-absent.so.9"), ECorvalenError);
}

}  // namespace
}  // namespace qy
