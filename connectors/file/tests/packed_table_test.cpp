// Packed rows in memory: rows appended and rewritten with other lengths keep
// their own values and leave the rows around them as they were.
#include <gtest/gtest.h>

#include "connectors/file/packed_table.h"
#include "connectors/file/tests/file_test_support.h"

namespace qy {
namespace {

using PackedTableTest = testing::FileConnectorTest;

TEST_F(PackedTableTest, RowsRewrittenWithOtherLengthsKeepTheirNeighbours) {
  TPackedTable t(NewReader());
  t.FieldDefs.AddFieldDef("Name", dtString, 0);
  t.FieldDefs.AddFieldDef("Qty", dtInteger, 4);
  t.Open();
  // Each step: the row to write (-1 appends one), its new name and number.
  struct Step {
    int row;
    const char* name;
    int qty;
  } steps[] = {
      {-1, "a", 1},        {-1, "bb", 2},      // appended: row 1 ends the block
      {1, "bbbbbbbb", 20}, {1, "b", 21},       // the last row grows, then shrinks
      {-1, "ccc", 3},                          //
      {0, "aaaaaaaaaaaa", 10},                 // a row with rows after it grows
      {2, "", 30},         {2, "cccccc", 31},  // the last row again
      {0, "A", 11},                            // a moved row shrinks
      {-1, "dd", 4},
  };
  for (const Step& s : steps) {
    if (s.row < 0) t.Append();
    else t.GotoPosition(s.row);
    t.Record->SetValueAsString(0, s.name);
    t.Record->SetValueAsInteger(1, s.qty);
    t.Post();
  }
  std::vector<std::string> rows;
  for (t.GotoPosition(0); t.State == 1; t.ReadNext())
    rows.push_back(t.Record->GetValueAsLongString(0) + "=" + std::to_string(t.Record->GetValueAsInteger(1)));
  EXPECT_EQ(rows, (std::vector<std::string>{"A=11", "b=21", "cccccc=31", "dd=4"}));
}

}  // namespace
}  // namespace qy
