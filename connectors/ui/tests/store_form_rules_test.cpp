// The HyperFile and Jet form's rules: the per-table folders kept, the check
// of a specific data folder, and the grid's row edits.
#include "connectors/ui/store_form_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lib/messages.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder named after it, emptied before use so that files left by an interrupted
// run cannot change the result.
class StoreFormRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::path(::testing::TempDir()) / (std::string("store_rules_") + info->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

// Returns the raised error's number, or 0 when f completes.
int FailureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ECorvalenError& e) {
    return e.Number();
  }
  return 0;
}

TEST_F(StoreFormRulesTest, OnlyFilledRowsWithAnExistingFolderAreKept) {
  const std::string here = folder_.string(), gone = (folder_ / "gone").string();
  TLines missing;
  // "/" exists, so the first VENTE row is accepted and then replaced by the later one. CLIENT's
  // folder was not created and is reported as missing, while the two half-filled rows are skipped
  // without a report.
  const TLines lines = CustomLocationLines(
      {{"CLIENT", gone}, {"VENTE", "/"}, {"", here}, {"STOCK", ""}, {"VENTE", here}}, missing);
  EXPECT_EQ(lines, TLines{"VENTE=" + here});
  EXPECT_EQ(missing, TLines{gone});
}

TEST_F(StoreFormRulesTest, ADataFolderNeedsAFileOfTheExtensionInAnyCase) {
  fs::create_directories(folder_ / "data");
  fs::create_directories(folder_ / "empty");
  std::ofstream(folder_ / "data" / "CLIENT.FIC") << "x";
  // Only the last extension counts: this file's is ".txt", so the folder is refused although
  // ".fic" appears in the name. "CLIENT.FIC" matches because both sides are put in capitals.
  std::ofstream(folder_ / "empty" / "notes.fic.txt") << "x";
  struct Case {
    std::string folder;
    int message;
  } cases[] = {{(folder_ / "data").string(), 0},
               {(folder_ / "empty").string(), Msg::NoFileWithExtension},
               {(folder_ / "none").string(), Msg::DirectoryNotFound}};
  for (const Case& c : cases)
    EXPECT_EQ(FailureOf([&] { CheckDataPath(c.folder, ".fic"); }), c.message) << c.folder;
}

// Removing row 1 of four works because 1 + 1 < 4. Row 2 of the remaining three is the last, so it
// stays. One filled cell is enough for growth: setting only the table name adds the fourth row.
TEST_F(StoreFormRulesTest, RowsGoAboveTheLastAndGrowFromAFilledLastRow) {
  TLocationRows rows = {{"A", "1"}, {"B", "2"}, {"C", "3"}, {"", ""}};
  RemoveLocationRow(rows, 1);
  EXPECT_EQ(rows, (TLocationRows{{"A", "1"}, {"C", "3"}, {"", ""}}));
  RemoveLocationRow(rows, 2);  // the last row stays
  EXPECT_EQ(rows.size(), 3u);
  GrowLocationRows(rows, 2);  // empty: nothing added
  EXPECT_EQ(rows.size(), 3u);
  rows[2].first = "D";
  GrowLocationRows(rows, 2);
  EXPECT_EQ(rows.size(), 4u);
}

}  // namespace
}  // namespace qy
