// A report field's value kept between asks (TDataValueCache) over rows read
// through the text-file connector: it is read again whenever the rows show
// another value (next row, prior values, a value written, the rows opened
// again with new fields, another field name, other rows).
#include "report/run/queue/dataset_cursor.h"

#include <filesystem>
#include <optional>

#include "env/data_router.h"
#include "env/db_fields.h"
#include "env/real_dataset.h"
#include "env/tests/data_test_support.h"

namespace qy {
namespace {

const char* const kCacheShopCvn =
    "[*Database]\nFileExtension=.csv\nFieldSeparator=;\nHasHeader=1\n"
    "[sales]\nCity=String\nQty=Integer\n";
const char* const kCacheSales = "City;Qty\r\nNice;1\r\nRouen;2\r\nLille;3\r\n";

class DatasetCursorCache : public testing::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    AddTextDatabase("Shop", kCacheShopCvn, {{"sales.csv", kCacheSales}});
  }
  void Open(TRealDataset& dataset, const std::string& sql) {
    TDataRouter router(env_.get());
    dataset.DoLogin("TextFile", "Shop", &router);
    dataset.SetSqlText(sql);
    dataset.Open();
  }
  // The text the cursor gives for `name` through `cache`; "(none)" when the
  // rows have no such field, "(null)" for a null value.
  static std::string Ask(const TDatasetCursor& rows, const std::string& name,
                         TDataValueCache& cache) {
    const TValue* value = rows.FindFieldValue(name, cache);
    if (!value) return "(none)";
    return value->IsNull() ? "(null)" : value->AsText();
  }
};

TEST_F(DatasetCursorCache, FollowsTheRowsAndTheirPriorValues) {
  TRealDataset dataset;
  Open(dataset, "SELECT City, Qty FROM sales");
  TDatasetCursor rows(dataset);
  TDataValueCache city, qty;
  EXPECT_EQ(Ask(rows, "City", city), "Nice");
  EXPECT_EQ(Ask(rows, "City", city), "Nice");
  EXPECT_EQ(Ask(rows, "Qty", qty), "1");
  rows.Next();
  EXPECT_EQ(Ask(rows, "City", city), "Rouen");
  EXPECT_EQ(Ask(rows, "Qty", qty), "2");
  // Footers show the row before, then the queue switches back.
  rows.SwitchToPriorValues();
  EXPECT_EQ(Ask(rows, "City", city), "Nice");
  EXPECT_EQ(Ask(rows, "Qty", qty), "1");
  rows.SwitchToCurrentValues();
  EXPECT_EQ(Ask(rows, "City", city), "Rouen");
  rows.Next();
  rows.Next();
  EXPECT_TRUE(rows.Eof());
  rows.First();
  EXPECT_EQ(Ask(rows, "City", city), "Nice");
  EXPECT_EQ(Ask(rows, "Qty", qty), "1");
}

TEST_F(DatasetCursorCache, ReadsAValueWrittenOnTheSameRow) {
  TRealDataset dataset;
  Open(dataset, "SELECT City, Qty FROM sales");
  TDatasetCursor rows(dataset);
  TDataValueCache city;
  EXPECT_EQ(Ask(rows, "City", city), "Nice");
  dataset.FieldByName("City").SetIsNull(true);
  EXPECT_EQ(Ask(rows, "City", city), "(null)");
}

TEST_F(DatasetCursorCache, RowsOpenedAgainAreReadAgain) {
  TRealDataset dataset;
  Open(dataset, "SELECT City, Qty FROM sales");
  TDatasetCursor rows(dataset);
  TDataValueCache city;
  EXPECT_EQ(Ask(rows, "City", city), "Nice");
  // New fields, read as often as the old ones were when the value was kept.
  dataset.Close();
  Open(dataset, "SELECT City, Qty FROM sales WHERE Qty > 1");
  EXPECT_EQ(Ask(rows, "City", city), "Rouen");
  dataset.Close();
  EXPECT_EQ(Ask(rows, "City", city), "(none)");
}

// A field found once is kept while the rows' fields stay; opened again with
// other columns (renamed, in another order, one gone) it is found again.
TEST_F(DatasetCursorCache, FieldsChangedAfterAFirstReadAreFoundAgain) {
  TRealDataset dataset;
  Open(dataset, "SELECT City, Qty FROM sales");
  TDatasetCursor rows(dataset);
  TDataValueCache city, qty;
  EXPECT_EQ(Ask(rows, "City", city), "Nice");
  EXPECT_EQ(Ask(rows, "Qty", qty), "1");
  rows.Next();
  EXPECT_EQ(Ask(rows, "City", city), "Rouen");
  struct TCase {
    const char* sql;
    const char* city;
    const char* qty;
  };
  const TCase cases[] = {
      {"SELECT Qty, City FROM sales", "Nice", "1"},
      {"SELECT Qty AS City FROM sales", "1", "(none)"},
      {"SELECT City AS Qty, Qty AS City FROM sales", "1", "Nice"},
      {"SELECT City AS Town, Qty FROM sales", "(none)", "1"},
      {"SELECT City FROM sales WHERE Qty = 3", "Lille", "(none)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.sql);
    dataset.Close();
    Open(dataset, c.sql);
    EXPECT_EQ(Ask(rows, "City", city), c.city);
    EXPECT_EQ(Ask(rows, "Qty", qty), c.qty);
  }
  // A field added to the open rows: the name is looked for again and still
  // finds the first field of that name.
  dataset.AddField(dtString, "city");
  EXPECT_EQ(Ask(rows, "City", city), "Lille");
  // Rows made anew at the place of the old ones are other rows.
  std::optional<TRealDataset> place;
  place.emplace();
  Open(*place, "SELECT City FROM sales");
  TDatasetCursor placed(*place);
  EXPECT_EQ(Ask(placed, "City", city), "Nice");
  place.reset();
  place.emplace();
  Open(*place, "SELECT Qty AS City FROM sales");
  TDatasetCursor again(*place);
  EXPECT_EQ(Ask(again, "City", city), "1");
}

TEST_F(DatasetCursorCache, AnotherNameOrOtherRowsAreReadAgain) {
  TRealDataset first, second;
  Open(first, "SELECT City, Qty FROM sales");
  Open(second, "SELECT City FROM sales WHERE Qty = 3");
  TDatasetCursor firstRows(first), secondRows(second);
  TDataValueCache cache;
  EXPECT_EQ(Ask(firstRows, "City", cache), "Nice");
  EXPECT_EQ(Ask(firstRows, "Qty", cache), "1");
  EXPECT_EQ(Ask(firstRows, "Missing", cache), "(none)");
  EXPECT_EQ(Ask(firstRows, "City", cache), "Nice");
  EXPECT_EQ(Ask(secondRows, "City", cache), "Lille");
  EXPECT_EQ(Ask(firstRows, "City", cache), "Nice");
}

// A memo is read when asked: an empty one does not hide the next rows' memos.
TEST_F(DatasetCursorCache, MemosAreReadAtEveryRow) {
  // The text file holds the name of each memo's file in the table's folder.
  std::filesystem::create_directories(folder_ / "Notes" / "notes");
  AddTextDatabase("Notes",
                  "[*Database]\nFileExtension=.csv\nFieldSeparator=;\nHasHeader=1\n[notes]\nNum="
                  "Integer\nNote=Memo\n",
                  {{"notes.csv", "Num;Note\r\n1;first\r\n2;\r\n3;third\r\n"},
                   {"notes/first.txt", "first"},
                   {"notes/third.txt", "third"}});
  TRealDataset dataset;
  TDataRouter router(env_.get());
  dataset.DoLogin("TextFile", "Notes", &router);
  dataset.SetSqlText("SELECT Num, Note FROM notes");
  dataset.Open();
  TDatasetCursor rows(dataset);
  TDataValueCache cache;
  std::vector<std::string> seen;
  for (; !rows.Eof(); rows.Next()) {
    seen.push_back(Ask(rows, "Note", cache));
    const std::optional<TValue> asked = rows.FindFieldValue("Note");
    seen.push_back(!asked ? "(none)" : asked->IsNull() ? "(null)" : asked->AsText());
  }
  EXPECT_EQ(seen,
            (std::vector<std::string>{"first", "first", "(null)", "(null)", "third", "third"}));
}

// The kept name is compared with the one asked for at every ask: a name of
// the same length differing in any one place is another field.
TEST_F(DatasetCursorCache, ANameDifferingInOnePlaceIsAnotherField) {
  for (const std::size_t length : {2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 24}) {
    const std::string first = std::string(length - 1, 'a') + "1";
    const std::string second = std::string(length - 1, 'a') + "2";
    SCOPED_TRACE(first);
    TRealDataset dataset;
    Open(dataset, "SELECT City AS " + first + ", Qty AS " + second + " FROM sales");
    TDatasetCursor rows(dataset);
    TDataValueCache cache;
    EXPECT_EQ(Ask(rows, first, cache), "Nice");
    EXPECT_EQ(Ask(rows, second, cache), "1");
    for (std::size_t at = 0; at + 1 < length; ++at) {
      std::string other = first;
      other[at] = 'b';
      EXPECT_EQ(Ask(rows, first, cache), "Nice");
      EXPECT_EQ(Ask(rows, other, cache), "(none)") << other;
    }
    EXPECT_EQ(Ask(rows, first, cache), "Nice");
    EXPECT_EQ(Ask(rows, first + "1", cache), "(none)");
  }
}

// The kept value is written where it lies: whatever kind it held before
// (another field's value read through the same cache), it becomes the
// field's value, null included.
TEST_F(DatasetCursorCache, EachKindOfValueReplacesAnyOther) {
  TRealDataset dataset;
  Open(dataset, "SELECT City, Qty FROM sales");
  TDbField& number = dataset.AddField(dtFloat, "Price");
  TDbField& day = dataset.AddField(dtDateTime, "Day");
  TDbField& paid = dataset.AddField(dtBoolean, "Paid");
  // Written as the data engine writes a row's values.
  dynamic_cast<TFloatDbField&>(number).Current() = 12.34L;
  dynamic_cast<TDateTimeDbField&>(day).Current() = 45000.25;
  dynamic_cast<TBooleanDbField&>(paid).Current() = true;
  TDbField& city = dataset.FieldByName("City");
  TDbField& qty = dataset.FieldByName("Qty");
  TDbField* const fields[] = {&city, &qty, &number, &day, &paid};
  TDatasetCursor rows(dataset);
  for (TDbField* before : fields)
    for (TDbField* field : fields) {
      SCOPED_TRACE(before->Name + " then " + field->Name);
      TDataValueCache cache;
      ASSERT_NE(rows.FindFieldValue(before->Name, cache), nullptr);
      const TValue* value = rows.FindFieldValue(field->Name, cache);
      ASSERT_NE(value, nullptr);
      EXPECT_TRUE(*value == field->Value());
      EXPECT_EQ(value->Type(), field->DataType);
    }
  for (TDbField* field : fields) field->SetIsNull(true);
  for (TDbField* before : fields)
    for (TDbField* field : fields) {
      TDataValueCache cache;
      rows.FindFieldValue(before->Name, cache);
      const TValue* value = rows.FindFieldValue(field->Name, cache);
      ASSERT_NE(value, nullptr);
      EXPECT_TRUE(value->IsNull()) << field->Name;
      EXPECT_EQ(value->Type(), field->DataType) << field->Name;
    }
}

}  // namespace
}  // namespace qy
