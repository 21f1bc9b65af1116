// A grouped report over rows read through the text-file connector: the
// group headers and footers come in the order of the sorted rows, which
// sqlite3 gives independently from the same file.
#include <filesystem>
#include <fstream>

#include "env/data_router.h"
#include "env/real_dataset.h"
#include "env/tests/data_test_support.h"
#include "platform/spawn.h"
#include "report/run/queue/dataset_cursor.h"
#include "report/run/tests/queue_test_kit.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

const char* const kShopCvn =
    "[*Database]\nFileExtension=.csv\nFieldSeparator=;\nHasHeader=1\n"
    "[sales]\nRegion=String\nCity=String\nName=String\n";
// The rows are out of order on purpose. Sorted they read East/Metz f, North/Lille a and b,
// North/Rouen c, South/Nice d and e: three regions and four cities over six rows.
const char* const kSales =
    "Region;City;Name\r\nSouth;Nice;d\r\nNorth;Rouen;c\r\nNorth;Lille;b\r\nSouth;Nice;e\r\n"
    "North;Lille;a\r\nEast;Metz;f\r\n";

class DatasetQueue : public testing::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    AddTextDatabase("Shop", kShopCvn, {{"sales.csv", kSales}});
  }
  // sqlite3's rows of the same file, sorted as the report sorts them.
  std::vector<std::vector<std::string>> SqliteRows() {
    // The order of the dot commands matters: .mode sets a separator of its own, so .separator has
    // to follow it each time. The table exists before the import, so the heading line would become
    // a row without --skip 1.
    const std::string script =
        ".mode csv\n.separator ;\nCREATE TABLE sales(Region TEXT, City TEXT, Name TEXT);\n"
        ".import --skip 1 " +
        (folder_ / "Shop" / "sales.csv").string() + " sales\n" +
        ".mode list\n.separator ;\n.output " + (folder_ / "sqlite.out").string() +
        "\nSELECT Region, City FROM sales ORDER BY Region, City, Name;\n";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before sqlite3 reads it.
    std::ofstream(folder_ / "script.sql") << script;
    EXPECT_EQ(RunProgram({"sqlite3", ":memory:", ".read " + (folder_ / "script.sql").string()}), 0);
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(folder_ / "sqlite.out");
    for (std::string line; std::getline(in, line);) {
      const std::size_t sep = line.find(';');
      rows.push_back({line.substr(0, sep), line.substr(sep + 1)});
    }
    return rows;
  }
};

TEST_F(DatasetQueue, GroupHeadersAndFootersFollowTheSortedRows) {
  TRealDataset dataset;
  TDataRouter router(env_.get());
  dataset.DoLogin("TextFile", "Shop", &router);
  dataset.SetSqlText("SELECT Region, City, Name FROM sales ORDER BY Region, City, Name");
  dataset.Open();
  TDatasetCursor rows(dataset);
  testing::QueueRun run(
      {"\tBlock=Detail", "\t\tHeight=0.5", "\t\tField=Region, String, Data, Region",
       "\t\t\tGroupLevel=1", "\t\tField=City, String, Data, City", "\t\t\tGroupLevel=2",
       "\tBlock=GroupHeader1", "\tBlock=GroupHeader2", "\tBlock=GroupFooter1",
       "\tBlock=GroupFooter2"},
      &rows);
  std::vector<std::string> events;
  // The place is read from the cursor at the moment of the event. A footer therefore matches only
  // if the cursor still gives the values of the group being closed, not those of the row that
  // opens the next one.
  const auto place = [&](std::uint8_t level) {
    const std::string region = rows.FieldValue("Region").AsText();
    return level == 1 ? region : region + "/" + rows.FieldValue("City").AsText();
  };
  run.report.OnGroupHeader = [&](TReportElement&, std::uint8_t level) {
    // Calls with level 0 belong to neither group and are left out; place() would name them like a
    // city.
    if (level) events.push_back("header " + place(level));
  };
  run.report.OnGroupFooter = [&](TReportElement&, std::uint8_t level) {
    if (level) events.push_back("footer " + place(level));
  };
  run.report.OnDetail = [&](TReportElement&) { events.push_back("row"); };
  run.Run();

  // The same events from sqlite3's sorted rows.
  std::vector<std::string> expected;
  const auto sorted = SqliteRows();
  // This also stops the test when sqlite3 failed, as the code after the loop needs a last row.
  ASSERT_EQ(sorted.size(), 6u);
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const auto& r = sorted[i];
    // A new region starts a new city even when the city's name is the same as on the row before.
    const bool newRegion = i == 0 || sorted[i - 1][0] != r[0];
    const bool newCity = newRegion || sorted[i - 1][1] != r[1];
    // Groups close from the inside out and open from the outside in. At the fifth row the list
    // gets footer North/Rouen, footer North, header South, header South/Nice, then the row.
    if (i > 0 && newCity) {
      const auto& p = sorted[i - 1];
      expected.push_back("footer " + p[0] + "/" + p[1]);
      if (newRegion) expected.push_back("footer " + p[0]);
    }
    if (newRegion) expected.push_back("header " + r[0]);
    if (newCity) expected.push_back("header " + r[0] + "/" + r[1]);
    expected.push_back("row");
  }
  // No further row closes the last city and region, so their footers are added here.
  expected.push_back("footer " + sorted.back()[0] + "/" + sorted.back()[1]);
  expected.push_back("footer " + sorted.back()[0]);
  EXPECT_EQ(events, expected);
}

}  // namespace
}  // namespace qy
