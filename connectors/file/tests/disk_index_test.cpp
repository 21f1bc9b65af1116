// Disk indexes of the text-file tables: the key bytes, reading and searching
// through temporary B-tree indexes (LargeTables), rebuilds, and persistent
// indexes kept beside the table file while it is unchanged; the memory
// indexes' search of integer keys.
#include "connectors/file/disk_index.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "connectors/file/tests/file_test_support.h"
#include "connectors/file/text_reader.h"
#include "lib/messages.h"

namespace qy {
namespace {

std::string Inverted(std::string s) {
  for (char& c : s) c = char(255 - static_cast<unsigned char>(c));
  return s;
}

class DiskIndexTest : public testing::FileConnectorTest {
 protected:
  TGenericReader& OpenShop(const std::string& options, const std::string& indexLines = "") {
    WriteFile("Shop.cvn",
              "[*Database]\r\nFileExtension=csv\r\nFieldSeparator=;\r\nDecimalSeparator=.\r\n" +
                  options +
                  "[Items]\r\nName=String\r\nCode=String,2\r\nQty=Integer\r\nPrice=Float\r\n" +
                  indexLines);
    TGenericReader& r = NewReader();
    r.RegisterDatabase("Shop", folder_.string(), "", "");
    r.SetDatabaseName("Shop");
    return r;
  }
  static TBTreeIndex* DiskIndex(TGenericReader& r) {
    return dynamic_cast<TBTreeIndex*>(r.Table()->CurrentIndex());
  }
  std::int64_t Stamp(const std::string& name) {
    struct stat st {};
    ::stat((folder_ / name).c_str(), &st);
    return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
  void SetStamp(const std::string& name, std::int64_t stamp) {
    const timespec times[2] = {{0, UTIME_OMIT},
                               {time_t(stamp / 1000000000), long(stamp % 1000000000)}};
    ::utimensat(AT_FDCWD, (folder_ / name).c_str(), times, 0);
  }
};

TEST_F(DiskIndexTest, KeyBytesOrderLikeTheValues) {
  TGenericReader& r = OpenShop("LargeTables=1\r\n");
  WriteFile("Items.csv", "");
  r.SelectTable("Items");
  TGenericTable& t = *r.Table();
  TDataRecord rec(t.FieldDefs, true);
  auto key = [&](const std::string& expression) {
    TBTreeIndex index(t, true);
    index.SetUp(expression);
    return index.BuildKey(rec, false);
  };
  // An unsized text takes 30 bytes, upper-cased and padded with blanks; a
  // descending one is inverted and padded with bytes 255.
  rec.SetValueAsString(0, "abc");
  rec.SetValueAsString(1, "ab");
  EXPECT_EQ(key("Name"), "ABC" + std::string(27, ' '));
  EXPECT_EQ(key("-Code"), Inverted("AB"));
  rec.SetValueAsString(0, std::string(40, 'x'));
  EXPECT_EQ(key("Name"), std::string(30, 'X'));
  rec.SetValueAsString(0, "ab");
  EXPECT_EQ(key("-Name"), Inverted("AB") + std::string(28, char(255)));
  // Numbers: 10 bytes each, in the order of the values (descending inverted).
  std::vector<std::string> ints, floats, descending;
  for (int v : {-70000, -1, 0, 1, 5, 1 << 30}) {
    rec.SetValueAsInteger(2, v);
    ints.push_back(key("Qty"));
    EXPECT_EQ(ints.back().size(), 10u);
    EXPECT_EQ(ints.back().substr(4), std::string(6, ' '));
  }
  for (long double v : {-1e300L, -2.5L, -0.001L, 0.0L, 1e-9L, 0.5L, 3.0L, 1e300L}) {
    rec.SetValueAsFloat(3, v, InternalFormat());
    floats.push_back(key("Price"));
    descending.push_back(key("-Price"));
  }
  EXPECT_TRUE(std::is_sorted(ints.begin(), ints.end()));
  EXPECT_EQ(std::adjacent_find(ints.begin(), ints.end()), ints.end());
  EXPECT_TRUE(std::is_sorted(floats.begin(), floats.end()));
  EXPECT_EQ(std::adjacent_find(floats.begin(), floats.end()), floats.end());
  EXPECT_TRUE(std::is_sorted(descending.rbegin(), descending.rend()));
  rec.SetValueAsFloat(3, -0.0L, InternalFormat());
  const std::string negativeZero = key("Price");
  rec.SetValueAsFloat(3, 0.0L, InternalFormat());
  EXPECT_EQ(negativeZero, key("Price"));
}

TEST_F(DiskIndexTest, LargeTablesReadAndSearchThroughATemporaryBTree) {
  TGenericReader& r = OpenShop("LargeTables=1\r\n");
  // Names that differ only after the 30th character, and in case.
  const std::string stem(30, 'N');
  std::string text;
  std::vector<std::pair<std::string, int>> expected;
  for (int i = 0; i < 400; ++i) {
    const std::string name = "n" + std::to_string(i % 37);
    text += name + ";aa;" + std::to_string(i) + ";1.5\r\n";
    expected.emplace_back(AsciiUpperCase(name), -i);
  }
  text += stem + "1;bb;1000;0\r\n" + stem + "2;bb;1001;0\r\n";
  WriteFile("Items.csv", text);
  r.SelectTable("Items");
  r.Open();
  r.SetIndex("Name;-Qty", 0);
  ASSERT_NE(DiskIndex(r), nullptr);
  const std::string indexFile = DiskIndex(r)->Block().IndexFileName();
  EXPECT_TRUE(std::filesystem::exists(indexFile));
  EXPECT_EQ(r.GetRecordCount(0), 402);
  // Index order: names upper-cased, then quantities descending.
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> got;
  for (r.First(); !r.GetEof() && got.size() < expected.size(); r.Next())
    got.push_back(AsciiUpperCase(r.GetField(0)) + "|" + r.GetField(2));
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(got[i], expected[i].first + "|" + std::to_string(-expected[i].second)) << i;

  // A hit on the cut key is checked against the whole value.
  TGenericTable& t = *r.Table();
  r.SetIndex("Name", 0);
  auto find = [&](const std::string& name) {
    t.EditKeys();
    t.KeyRecord->SetValueAsString(0, name);
    return t.FindKeys();
  };
  ASSERT_TRUE(find(stem + "2"));
  EXPECT_EQ(r.GetField(2), "1001");
  EXPECT_FALSE(t.FindNext());
  EXPECT_TRUE(r.GetBof() && r.GetEof());
  EXPECT_FALSE(find(stem));
  EXPECT_FALSE(find(stem + "3"));
  // The disk key is upper-cased: a search ignores case; equal keys come in storage order.
  ASSERT_TRUE(find("N5"));
  EXPECT_EQ(r.GetField(2), "5");
  ASSERT_TRUE(t.FindNext());
  EXPECT_EQ(r.GetField(2), "42");

  // A rebuild (after an appended record) starts from an empty key.
  r.AppendRecord();
  r.SetField(0, "zz");
  r.SetField(2, "7");
  r.PostRecord();
  r.SetIndex("Name;-Qty", 0);
  EXPECT_EQ(r.GetRecordCount(0), 403);
  r.Last();
  EXPECT_EQ(r.GetField(0), "zz");

  // The temporary key files go with their indexes.
  r.ClearIndexes();
  EXPECT_FALSE(std::filesystem::exists(indexFile));
}

TEST_F(DiskIndexTest, PersistentIndexIsKeptWhileTheTableFileIsUnchanged) {
  TGenericReader& r = OpenShop("", "*INDEX1=-Qty\r\n*INDEX2=Name;Qty\r\n");
  WriteFile("Items.csv", "b;aa;2;0\r\na;aa;3;0\r\nc;aa;1;0\r\n");
  SetStamp("Items.csv", 1'700'000'000'000'000'000);
  r.SelectTable("Items");
  auto rows = [&](const std::string& key) {
    r.SetIndex(key, 0);
    EXPECT_NE(DiskIndex(r), nullptr);
    return Rows(r);
  };
  r.Open();
  EXPECT_EQ(rows("-Qty"), (std::vector<std::string>{"a|aa|3|0", "b|aa|2|0", "c|aa|1|0"}));
  EXPECT_EQ(rows("Name;Qty"), (std::vector<std::string>{"a|aa|3|0", "b|aa|2|0", "c|aa|1|0"}));
  ASSERT_TRUE(std::filesystem::exists(folder_ / "Items.dat"));
  EXPECT_EQ(Stamp("Items.idx"), Stamp("Items.csv"));
  r.Close();

  // Same stamp: the index file is used as it stands, without a rebuild (so
  // a file rewritten behind the stamp's back is read in the old order).
  WriteFile("Items.csv", "x;aa;1;0\r\ny;aa;2;0\r\nz;aa;3;0\r\n");
  SetStamp("Items.csv", 1'700'000'000'000'000'000);
  r.Open();
  EXPECT_TRUE(r.Table()->FileBlock->UpToDate);
  EXPECT_EQ(rows("-Qty"), (std::vector<std::string>{"y|aa|2|0", "x|aa|1|0", "z|aa|3|0"}));
  r.Close();

  // A changed table file: the index file is made again.
  WriteFile("Items.csv", "b;aa;2;0\r\na;aa;3;0\r\nc;aa;1;0\r\nd;aa;9;0\r\n");
  SetStamp("Items.csv", 1'700'000'100'000'000'000);
  r.Open();
  EXPECT_EQ(rows("-Qty"),
            (std::vector<std::string>{"d|aa|9|0", "a|aa|3|0", "b|aa|2|0", "c|aa|1|0"}));
  EXPECT_EQ(r.GetRecordCount(0), 4);
  EXPECT_EQ(Stamp("Items.idx"), Stamp("Items.csv"));
  r.Close();
}

TEST_F(DiskIndexTest, IndexLinesNamingUnknownFieldsAreRefused) {
  TGenericReader& r = OpenShop("", "*INDEX1=Nope\r\n");
  WriteFile("Items.csv", "");
  try {
    r.SelectTable("Items");
    ADD_FAILURE();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), 184);
  }
}

// A memory index on one integer field searches arrays of its keys: the
// same hits, the first of equal keys first, in either direction, with nil
// keys (searched by halves) or without (a table by key), and the keys follow
// the records appended.
TEST_F(DiskIndexTest, MemoryIndexFindsIntegerKeysInIndexOrder) {
  for (const char* nil : {"d;x;;0\r\n", "d;x;9;0\r\n"}) {
    TGenericReader& r = OpenShop("");
    WriteFile("Items.csv", std::string("a;x;3;0\r\nb;x;1;0\r\nc;x;3;0\r\n") + nil +
                               "e;x;2;0\r\nf;x;3;0\r\ng;x;-5;0\r\n");
    r.SelectTable("Items");
    r.Open();
    TGenericTable& t = *r.Table();
    auto names = [&](int qty) {
      t.EditKeys();
      t.KeyRecord->SetValueAsInteger(0, qty);
      std::string got;
      for (bool found = t.FindKeys(); found; found = t.FindNext()) got += r.GetField(0);
      return got;
    };
    for (const char* key : {"Qty", "-Qty"}) {
      r.SetIndex(key, 0);
      ASSERT_EQ(DiskIndex(r), nullptr);
      EXPECT_EQ(names(3), "acf") << key << nil;
      EXPECT_EQ(names(1), "b") << key << nil;
      EXPECT_EQ(names(-5), "g") << key << nil;
      EXPECT_EQ(names(4), "") << key << nil;
      EXPECT_EQ(names(-6), "") << key << nil;
      EXPECT_EQ(names(100), "") << key << nil;
    }
    r.AppendRecord();
    r.SetField(0, "h");
    r.SetField(2, "4");
    r.PostRecord();
    r.SetIndex("Qty", 0);
    EXPECT_EQ(names(4), "h") << nil;
    EXPECT_EQ(names(3), "acf") << nil;
    r.Close();
  }
}

}  // namespace
}  // namespace qy
