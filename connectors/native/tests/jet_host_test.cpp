// The Jet connector library loaded by the host on a real Jet file: the tables,
// columns and rows that mdbtools' own mdb-export gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "connectors/native/jet_reader.h"
#include "connectors/native/tests/server_test_support.h"
#include "platform/app_info.h"
#include "platform/paths.h"

namespace qy {
namespace {

using namespace testing;

const std::string kFixture = std::string(NATIVE_FIXTURES_DIR) + "/mdb/DateTestDatabase.mdb";

class JetHostTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (!std::filesystem::exists(kFixture)) GTEST_SKIP() << "no fixture " << kFixture;
  }
  // mdb-export's rows, dates written as the suite writes them.
  static TRows ExportRows() {
    return SplitRows(RunWithInput(
        "mdb-export -H -Q -d '\x1f' -R '\x1e' -T '%Y-%m-%d %H:%M:%S' '" + kFixture + "' DateTest",
        "", "/dev/null"));
  }
};

TEST_F(JetHostTest, TheFileGivesTheRowsOfMdbExport) {
  TDataCursor& c = NewCursor("Jet");
  c.SetDatabaseName(kFixture);
  TLines tables;
  c.GetTableNames(tables);
  EXPECT_EQ(tables, TLines{"DateTest"});
  TQyFieldDefs columns;
  c.GetTableFieldDefs("datetest", columns);
  ASSERT_EQ(columns.Count(), 6);
  const std::pair<const char*, TDataType> expected[] = {
      {"IDCol", dtInteger},    {"DateTimeCol", dtDateTime}, {"DateCol", dtDateTime},
      {"TimeCol", dtDateTime}, {"LongTextCol", dtMemo},     {"ShortTextCol", dtString}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(columns.GetFieldName(i), expected[i].first);
    EXPECT_EQ(columns.GetFieldType(i), expected[i].second);
  }

  c.SetSqlText("SELECT * FROM [DateTest] ORDER BY IDCol");
  c.Open();
  TQyFieldDefs defs;
  const TRows actual = CursorRows(c, defs);
  const TRows reference = ExportRows();
  ASSERT_EQ(actual.size(), reference.size());
  for (std::size_t r = 0; r < actual.size(); ++r) {
    ASSERT_EQ(actual[r].size(), reference[r].size());
    for (std::size_t f = 0; f < actual[r].size(); ++f) {
      const std::string want = Expected(defs.GetFieldType(static_cast<int>(f)), reference[r][f]);
      // mdb-export writes days before 1900 as day 0 of January 1900: those
      // dates are checked by their numbers below.
      if (want.rfind("unreadable ", 0) == 0) continue;
      EXPECT_EQ(actual[r][f], want) << "row " << r << " field " << f;
    }
  }
}

TEST_F(JetHostTest, DatesBeforeAndLongAfter1900ReadAsTheirDayNumbers) {
  TDataCursor& c = NewCursor("Jet");
  c.SetDatabaseName(kFixture);
  c.SetSqlText("SELECT IDCol, DateCol FROM DateTest WHERE IDCol IN (:A, :B) ORDER BY IDCol");
  c.AssignParam(0, dtInteger, "2");
  c.AssignParam(1, dtInteger, "4");
  c.Open();
  ASSERT_FALSE(c.Eof());
  EXPECT_EQ(DateText(c.ReadNativeDateTime(1)).substr(0, 4), "9999");
  c.Next();
  EXPECT_LT(c.ReadNativeDateTime(1), 0);
  EXPECT_LT(DateText(c.ReadNativeDateTime(1)).substr(0, 4), "1000");
}

TEST_F(JetHostTest, DateAndTextParametersFollowJetSql) {
  TDataCursor& c = NewCursor("Jet");
  c.SetDatabaseName(kFixture);
  EXPECT_EQ(c.DateDelimiter, '#');
  // A date parameter is written "#...#" in the reader's date format; a text
  // between double quotes is a text, its quotes doubled.
  c.SetSqlText(
      "SELECT IDCol FROM DateTest WHERE DateCol = :D AND ShortTextCol <> :T ORDER BY IDCol");
  c.AssignParam(0, dtDateTime, "02/12/2021");
  c.AssignParam(1, dtString, "No \"new\" line");
  c.Open();
  TQyFieldDefs defs;
  EXPECT_EQ(CursorRows(c, defs), (TRows{{"1"}, {"5"}, {"6"}}));
  c.Close();
  c.SetSqlText("SELECT count(*) AS n FROM DateTest WHERE DateCol < #1900-01-01#");
  c.Open();
  EXPECT_EQ(c.ReadNativeInteger(0), 2);  // the years before 1000 and 1900
}

// Damaged copies of the file are refused with 1205 (which reaches the host as
// the composed text under 74) and the reason, never read in part.
TEST_F(JetHostTest, DamagedFilesAreRefusedWithTheReason) {
  const std::string whole = ReadFile(kFixture);
  constexpr std::size_t kPage = 4096;
  std::string deleted = whole;
  deleted[20 * kPage + 15] ^= 0x40;  // DateTest's first row (page 20) flagged deleted
  std::string endless = whole;
  endless[17 * kPage + 2021] ^= 92;  // a catalogue row on which mdbtools allocates without end
  const std::pair<std::string, std::string> damages[] = {
      {whole.substr(0, 16 * kPage), "the catalogue lists 0 of its 25 objects"},
      {whole.substr(0, 18 * kPage), "the definition of table DateTest (page 18) lies past the end"},
      // DateTest whole, system tables cut off.
      {whole.substr(0, 32 * kPage),
       "the definition of table MSysNavPaneGroupCategories (page 38) lies past the end of the "
       "file (32 pages)"},
      {whole.substr(0, 49 * kPage + 2048), "the file ends inside page 49"},
      {deleted, "table DateTest gives 5 of the 6 rows of its definition"},
      {endless, "the reading of the file stopped"},
  };
  const std::string log = paths::WithoutExtension(ProgramFileName()) + "Log.txt";
  // The composed text crosses the connector's interface as one string of at
  // most 255 bytes: the copies go in a short folder, so that the longest
  // reason fits whatever the build folder's path.
  char shortFolder[] = "/tmp/jetXXXXXX";
  ASSERT_NE(::mkdtemp(shortFolder), nullptr);
  struct TRemoveFolder {
    std::string Path;
    ~TRemoveFolder() { std::filesystem::remove_all(Path); }
  } removeFolder{shortFolder};
  int n = 0;
  for (const auto& [bytes, reason] : damages) {
    const std::string path = std::string(shortFolder) + "/damaged" + std::to_string(++n) + ".mdb";
    std::ofstream(path, std::ios::binary) << bytes;
    TDataCursor& c = NewCursor("Jet");
    std::string text;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Failure([&] { c.SetDatabaseName(path); }, &text), 74) << reason;
    // mdbtools' own warnings go to the working log, not to the host's error output.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << reason;
    EXPECT_NE(text.find(path), std::string::npos) << text;
    EXPECT_NE(text.find(reason), std::string::npos) << text;
  }
  EXPECT_NE(ReadFile(log).find("offset 69632 is beyond EOF"), std::string::npos);
}

TEST(JetSqlTest, JetLiteralsBecomeSqliteOnes) {
  TFormatSettings dates = InternalFormat();
  EXPECT_EQ(
      JetToSqlite("SELECT * FROM [a b] WHERE d = #03/02/2024# AND t = \"it's \"\"x\"\"\"", dates),
      "SELECT * FROM [a b] WHERE d = 45325 AND t = 'it''s \"x\"'");
  EXPECT_EQ(JetToSqlite("SELECT '#1' FROM t WHERE d > #2024-02-03 12:00:00#", dates),
            "SELECT '#1' FROM t WHERE d > 45325.5");
  EXPECT_THROW(JetToSqlite("SELECT 1 WHERE d = #demain#", dates), ECorvalenError);
}

}  // namespace
}  // namespace qy
