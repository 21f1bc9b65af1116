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
    t.Record()->SetValueAsString(0, s.name);
    t.Record()->SetValueAsInteger(1, s.qty);
    t.Post();
  }
  std::vector<std::string> rows;
  for (t.GotoPosition(0); t.State == 1; t.ReadNext())
    rows.push_back(t.Record()->GetValueAsLongString(0) + "=" +
                   std::to_string(t.Record()->GetValueAsInteger(1)));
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
      t.Record()->SetValue(i, row[std::size_t(i)]);
      held.push_back(t.Record()->Value(i));
    }
    t.Post();
    stored.push_back(held);
  }
  for (int row : {0, 1, 0, 2, 1, 2, 0}) {
    t.GotoPosition(row);
    for (int i = 0; i < t.Record()->Count(); ++i)
      EXPECT_TRUE(t.Record()->Value(i) == stored[std::size_t(row)][std::size_t(i)])
          << "row " << row << ", field " << i;
  }
}

// Rows sorted on a key come back in its order, equal keys in the order they
// were added, with all their values: rows of numbers only (all of one size)
// and rows with texts (each of its own size, one moved by a longer text
// before the sort), over several blocks, then written and appended to.
TEST_F(PackedTableTest, SortedRowsKeepTheirValuesInTheKeysOrder) {
  for (const bool texts : {false, true}) {
    SCOPED_TRACE(texts ? "texts" : "numbers only");
    TPackedTable t(NewReader());
    t.FieldDefs.AddFieldDef("Key", dtInteger, 4);
    t.FieldDefs.AddFieldDef("Day", dtDateTime, 8);
    if (texts) t.FieldDefs.AddFieldDef("Name", dtString, 0);
    t.FieldDefs.AddFieldDef("Sum", dtFloat, 10);
    t.Open();
    const int sum = texts ? 3 : 2;
    // Each row as text: key, day, name, sum (nil shown as "-").
    const auto shown = [&](const TDataRecord& r) {
      std::string s;
      for (int i = 0; i < r.Count(); ++i)
        s += (r.Value(i).IsNull() ? std::string("-") : r.GetValueAsString(i, TFormatSettings{})) +
             "|";
      return s;
    };
    // Each row's key as it sorts (the key descending, nil last; the day
    // ascending, nil first), and the row shown.
    std::vector<std::pair<std::pair<std::int64_t, std::int64_t>, std::string>> expected;
    std::uint32_t state = 7;
    const int count = 90000;  // about 2.5 MiB of rows with texts, over a MiB without
    for (int i = 0; i < count; ++i) {
      state = state * 1103515245u + 12345u;
      t.Append();
      const int key = int(state >> 16) % 500;
      if (i % 97 != 0) t.Record()->SetValueAsInteger(0, key);
      else t.Record()->SetValue(0, TValue());
      if (i % 89 != 0) t.Record()->SetValueAsDateTime(1, 45000 + (i % 31));
      else t.Record()->SetValue(1, TValue());
      if (texts) t.Record()->SetValueAsLongString(2, std::string(std::size_t(i % 7), 'a' + i % 26));
      t.Record()->SetValue(sum, TValue::Float(i + 0.25L));
      t.Post();
      expected.push_back({{0, 0}, shown(*t.Record())});
    }
    if (texts) {
      // A row in the first block grows: its bytes move to the end.
      t.GotoPosition(3);
      t.Record()->SetValueAsLongString(2, std::string(300, 'z'));
      t.Post();
      expected[3].second = shown(*t.Record());
    }
    for (int i = 0; i < count; ++i) {
      t.GotoPosition(i);
      const TDataRecord& r = *t.Record();
      const std::int64_t k = r.Value(0).IsNull() ? -1 : r.GetValueAsInteger(0);
      const std::int64_t d = r.Value(1).IsNull() ? -1 : std::int64_t(r.GetValueAsDateTime(1));
      expected[std::size_t(i)].first = {-k, d};
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    t.SortRows("-Key;Day");
    std::vector<std::string> rows;
    for (t.GotoPosition(0); t.State == 1; t.ReadNext()) rows.push_back(shown(*t.Record()));
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
      ASSERT_EQ(rows[i], expected[i].second) << "row " << i;
    // Written and appended to afterwards, as before the sort.
    t.GotoPosition(1);
    t.Record()->SetValue(sum, TValue::Float(-1));
    if (texts) t.Record()->SetValueAsLongString(2, "longer than it was");
    t.Post();
    t.Append();
    t.Record()->SetValueAsInteger(0, 1);
    t.Record()->SetValue(sum, TValue::Float(2));
    t.Post();
    t.GotoPosition(1);
    EXPECT_EQ(t.Record()->GetValueAsFloat(sum), -1);
    t.GotoPosition(2);
    EXPECT_EQ(shown(*t.Record()), expected[2].second);
    t.GotoPosition(count);
    EXPECT_EQ(t.Record()->GetValueAsInteger(0), 1);
  }
}

}  // namespace
}  // namespace qy
