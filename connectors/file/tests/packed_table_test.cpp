// Packed rows in memory: rows appended and rewritten with other lengths keep
// their own values and leave the rows around them as they were.
#include "connectors/file/packed_table.h"

#include <gtest/gtest.h>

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
      {-1, "a", 1},
      {-1, "bb", 2},  // appended: row 1 ends the block
      {1, "bbbbbbbb", 20},
      {1, "b", 21},             // the last row grows, then shrinks
      {-1, "ccc", 3},           //
      {0, "aaaaaaaaaaaa", 10},  // a row with rows after it grows
      {2, "", 30},
      {2, "cccccc", 31},  // the last row again
      {0, "A", 11},       // a moved row shrinks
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
    rows.push_back(t.Record->GetValueAsLongString(0) + "=" +
                   std::to_string(t.Record->GetValueAsInteger(1)));
  EXPECT_EQ(rows, (std::vector<std::string>{"A=11", "b=21", "cccccc=31", "dd=4"}));
}

// Rows of every kind of value, present, empty and nil, read back into the
// one record in an order where each value replaces one of another kind.
TEST_F(PackedTableTest, RowsReadBackEveryKindOfValueAsTheRecordHeldIt) {
  TPackedTable t(NewReader());
  const TDataType types[] = {dtString, dtInteger, dtFloat, dtDateTime, dtBoolean, dtMemo};
  for (TDataType type : types) t.FieldDefs.AddFieldDef("F" + std::to_string(int(type)), type, 0);
  t.Open();
  const std::vector<std::vector<TValue>> rows = {
      {TValue::Text("\xc3\xa9\"x"), TValue::Integer(-7), TValue::Float(1.0L / 3),
       TValue::DateTime(45000.25), TValue::Boolean(true), TValue::Text("m.rtf", dtMemo)},
      {TValue(), TValue(), TValue(), TValue(), TValue(), TValue()},
      {TValue::Text(""), TValue::Integer(0), TValue::Float(0), TValue::DateTime(0),
       TValue::Boolean(false), TValue::Text(std::string(200, 'm'), dtMemo)},
  };
  std::vector<std::vector<TValue>> stored;
  for (const auto& row : rows) {
    t.Append();
    std::vector<TValue> held;
    for (int i = 0; i < int(row.size()); ++i) {
      t.Record->SetValue(i, row[std::size_t(i)]);
      held.push_back(t.Record->Value(i));
    }
    t.Post();
    stored.push_back(held);
  }
  for (int row : {0, 1, 0, 2, 1, 2, 0}) {
    t.GotoPosition(row);
    for (int i = 0; i < t.Record->Count(); ++i)
      EXPECT_TRUE(t.Record->Value(i) == stored[std::size_t(row)][std::size_t(i)])
          << "row " << row << ", field " << i;
  }
}

}  // namespace
}  // namespace qy
