#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>

#include "lib/tests/value_test_support.h"

namespace qy::testing {
namespace {

class RecordsTest : public ValueTest {
 protected:
  int Open(const char* name, int flags) {
    return ::open((folder_ / name).c_str(), flags | O_CLOEXEC, 0600);
  }
};

TEST_F(RecordsTest, FieldDefinitionText) {
  TQyFieldDefs defs;
  defs.SetText("Name\r\n0\r\n30\r\n0\r\n0\r\nAmount\r\n2\r\n0\r\n1\r\n-1\r\n");
  ASSERT_EQ(defs.Count(), 2);
  EXPECT_EQ(defs.GetFieldName(0), "Name");
  EXPECT_EQ(defs.GetFieldType(0), dtString);
  EXPECT_EQ(defs.GetFieldSize(0), 30);
  EXPECT_EQ(defs.GetFieldType(1), dtFloat);
  EXPECT_EQ(defs.GetFieldSize(1), 10);
  EXPECT_EQ(defs.GetDataFieldNo(1), 1);
  EXPECT_EQ(defs.GetFieldWay(1), -1);
  EXPECT_EQ(defs.GetText(), "Name\r\n0\r\n30\r\n0\r\n0\r\nAmount\r\n2\r\n10\r\n1\r\n-1\r\n");
  // LF line ends; an incomplete group is ignored.
  defs.SetText("A\n1\n0\n0\n0\nB\n4");
  EXPECT_EQ(defs.Count(), 1);
  EXPECT_EQ(defs.GetFieldSize(0), 4);
  EXPECT_EQ(ErrorOf([&] { defs.SetText("A\n1\n0\n0\n0\na\n2\n0\n0\n0\n"); }), 34);
  EXPECT_EQ(defs.Count(), 1);
  EXPECT_EQ(defs.FieldNoByName("a"), 0);
  EXPECT_EQ(ErrorOf([&] { defs.FindFieldNo("Z"); }), 184);

  TQyFieldDefs sizes;
  sizes.AddFieldDef("S0", dtString, 0);
  sizes.AddFieldDef("S50", dtString, 50);
  sizes.AddFieldDef("Élève", dtMemo, 0);
  EXPECT_EQ(sizes.GetFieldMemSize(0), 31u);
  EXPECT_EQ(sizes.GetFieldMemSize(1), 51u);
  EXPECT_EQ(sizes.GetFieldMemSize(2), 255u);
  EXPECT_EQ(sizes.FieldNoByName("ÉLÈVE"), 2);
  TQyFieldDefs copy;
  copy.Assign(sizes);
  EXPECT_TRUE(copy.IsEqualTo(sizes));
}

// Many definitions: each is found by its name in any case, a name taken is
// refused (34), and every rename keeps the look-ups right.
TEST_F(RecordsTest, ManyDefinitionsAreFoundByNameThroughRenames) {
  constexpr int kColumns = 20000;
  TQyFieldDefs defs;
  for (int i = 0; i < kColumns; ++i) defs.AddFieldDef("Colonne" + std::to_string(i), dtString, 0);
  ASSERT_EQ(defs.Count(), kColumns);
  for (int i = 0; i < kColumns; i += 997)
    EXPECT_EQ(defs.FieldNoByName("COLONNE" + std::to_string(i)), i);
  EXPECT_EQ(defs.FieldNoByName("colonne19999"), 19999);
  EXPECT_EQ(defs.FieldNoByName("Colonne20000"), -1);
  EXPECT_EQ(ErrorOf([&] { defs.AddFieldDef("colonne7", dtInteger, 0); }), 34);
  EXPECT_EQ(defs.Count(), kColumns);

  defs.SetFieldName(7, "Été");
  EXPECT_EQ(defs.FieldNoByName("Colonne7"), -1);
  EXPECT_EQ(defs.FieldNoByName("ÉTÉ"), 7);
  EXPECT_EQ(defs.GetFieldName(7), "Été");
  defs.AddFieldDef("Colonne7", dtInteger, 0);  // free again
  EXPECT_EQ(defs.FieldNoByName("colonne7"), kColumns);
  // Other places only, the ASCII letters without case (as column names are
  // made unique).
  EXPECT_TRUE(defs.NameTakenBesides("ÉTé", 0));
  EXPECT_FALSE(defs.NameTakenBesides("Été", 7));
  EXPECT_FALSE(defs.NameTakenBesides("ÉTÉ", 0));
  // A rename may leave a name at two places: the first is found, the other
  // once the first is renamed.
  defs.SetFieldName(3, "Été");
  EXPECT_EQ(defs.FieldNoByName("été"), 3);
  defs.SetFieldName(3, "Trois");
  EXPECT_EQ(defs.FieldNoByName("été"), 7);
  EXPECT_EQ(defs.FieldNoByName("TROIS"), 3);

  TQyFieldDefs copy = defs;
  EXPECT_EQ(copy.FieldNoByName("trois"), 3);
  copy.SetFieldName(3, "Drei");
  EXPECT_EQ(defs.FieldNoByName("trois"), 3) << "a copy has its own names";
  copy.Assign(defs);
  EXPECT_EQ(copy.FieldNoByName("drei"), -1);
  EXPECT_EQ(copy.FieldNoByName("colonne19999"), 19999);
  copy.Clear();
  EXPECT_EQ(copy.FieldNoByName("trois"), -1);
  copy.SetText(defs.GetText());
  EXPECT_EQ(copy.FieldNoByName("Été"), 7);
}

TEST_F(RecordsTest, ConvertingAccess) {
  TQyFieldDefs defs;
  defs.AddFieldDef("S", dtString, 0);
  defs.AddFieldDef("I", dtInteger, 0);
  defs.AddFieldDef("F", dtFloat, 0);
  defs.AddFieldDef("D", dtDateTime, 0);
  defs.AddFieldDef("B", dtBoolean, 0);
  TDataRecord r(defs, true);
  // Text in: internal format. Text out: the given (user) settings.
  r.SetValueAsString(0, "1234.5");
  r.SetValueAsString(1, "1 234");
  r.SetValueAsString(2, "1234.5");
  r.SetValueAsString(3, "15/03/2005 14:30:00");
  r.SetValueAsString(4, "TRUE");
  EXPECT_EQ(r.GetValueAsFloat(0), 1234.5L);
  EXPECT_EQ(r.GetValueAsString(1, fr_), "1234");
  EXPECT_EQ(r.GetValueAsString(2, fr_), "1234,5");
  EXPECT_EQ(r.GetValueAsString(3, fr_), "15/03/2005 14:30:00");
  EXPECT_EQ(r.GetValueAsString(4, fr_), "1");
  r.SetValueAsFloat(1, 2.5L, fr_);
  EXPECT_EQ(r.GetValueAsInteger(1), 2);  // ties to even
  r.SetValueAsFloat(0, 0.25L, fr_);
  EXPECT_EQ(r.GetValueAsLongString(0), "0,25");
  // Raw getters read only the field's own width.
  r.SetValueAsBoolean(4, true);
  EXPECT_EQ(r.GetValueAsInteger(4), 1);
  EXPECT_EQ(r.GetValueAsInteger(0), 0);
  EXPECT_EQ(r.ValueAsFormatted(2, "#,##0.00", fr_), "1\u00A0234,50");
  EXPECT_EQ(r.ValueAsFormatted(3, "", fr_), "15/03/2005");
  EXPECT_EQ(r.ValueAsFormatted(3, "[Quarter]x-yyyy", fr_), "1-2005");
  EXPECT_EQ(r.ValueAsFormatted(4, "Oui;Non", fr_), "Oui");
  r.SetValueAsDateTime(3, 0);
  EXPECT_EQ(r.ValueAsFormatted(3, "dd/mm/yyyy", fr_), "");

  // Texts are copied whole, not cut to 255 characters.
  const std::string longText(1000, 'x');
  r.SetValueAsLongString(0, longText);
  TDataRecord copy(defs, true);
  r.CopyToRecord(copy);
  EXPECT_EQ(copy.GetValueAsLongString(0), longText);
  EXPECT_EQ(copy.GetValueAsString(0, fr_), longText);
  EXPECT_TRUE(copy.IsEqualTo(r));
  copy.SetValueAsPChar(0, nullptr);
  EXPECT_FALSE(copy.HasValue(0));
  EXPECT_FALSE(copy.IsEqualTo(r));
}

TEST_F(RecordsTest, ValuesAreFreedAsAllocatedAfterTheDefinitionsChange) {
  // A table analysing its file retypes its fields while a record over them
  // lives (AddressSanitizer checks the frees).
  TQyFieldDefs defs;
  defs.AddFieldDef("A", dtString, 0);
  defs.AddFieldDef("B", dtInteger, 0);
  {
    TDataRecord r(defs, true);
    r.SetValueAsString(0, "text");
    r.SetValueAsInteger(1, 7);
    defs.Def(0).DataType = dtInteger;
    defs.Def(1).DataType = dtString;
    r.SetValueAsString(1, "now a text");
    EXPECT_EQ(r.GetValueAsLongString(1), "now a text");
  }
  {
    TDataRecord r(defs, true);
    r.SetValueAsString(1, "x");
    defs.Clear();
  }
}

TEST_F(RecordsTest, RecordFileLayout) {
  TQyFieldDefs defs;
  defs.AddFieldDef("I", dtInteger, 0);
  defs.AddFieldDef("S", dtString, 0);
  defs.AddFieldDef("B", dtBoolean, 0);
  TDataRecord r(defs, true);
  r.SetValueAsInteger(0, 7);
  r.SetValueAsBoolean(2, true);
  EXPECT_EQ(r.Packed(), std::string("\x07\x00\x00\x00\x00\x01", 6));
  TQyFieldDefs bad;
  bad.AddFieldDef("U", dtUnknown, 0);
  EXPECT_EQ(ErrorOf([&] { TDataRecord(bad, true).Packed(); }), 1222);
}

// Records whose texts are far longer than their windows read back whole, and
// so do the records after them.
TEST_F(RecordsTest, RecordFileRoundTrip) {
  TQyFieldDefs defs;
  defs.AddFieldDef("Id", dtInteger, 0);
  defs.AddFieldDef("Name", dtString, 10);
  defs.AddFieldDef("Notes", dtMemo, 0);
  defs.AddFieldDef("Amount", dtFloat, 0);
  defs.AddFieldDef("When", dtDateTime, 0);
  defs.AddFieldDef("Done", dtBoolean, 0);
  std::mt19937 rng(7);
  const std::size_t lengths[] = {0, 5, 300, 20000, 3, 70000, 254, 255, 256};
  std::vector<std::unique_ptr<TDataRecord>> written;
  const int out = Open("records.dat", O_WRONLY | O_CREAT | O_TRUNC);
  ASSERT_GE(out, 0);
  for (std::size_t k = 0; k < std::size(lengths); ++k) {
    auto r = std::make_unique<TDataRecord>(defs, true);
    r->SetValueAsInteger(0, static_cast<std::int32_t>(k));
    if (k % 3 != 1) r->SetValueAsLongString(1, "Nom " + std::to_string(k) + "é");
    std::string memo(lengths[k], ' ');
    for (char& c : memo) c = static_cast<char>('a' + rng() % 26);
    r->SetValueAsLongString(2, memo);
    r->SetValueAsFloat(3, 1234.5L / (k + 1), fr_);
    r->SetValueAsDateTime(4, 38426.5 + k);
    r->SetValueAsBoolean(5, k % 2);
    r->WriteToFile(out);
    written.push_back(std::move(r));
  }
  ::close(out);
  const int in = Open("records.dat", O_RDONLY);
  ASSERT_GE(in, 0);
  TDataRecord back(defs, true);
  for (const auto& r : written) {
    ASSERT_TRUE(back.ReadFromFile(in)) << r->GetValueAsInteger(0);
    EXPECT_EQ(back.Packed(), r->Packed()) << r->GetValueAsInteger(0);
    EXPECT_EQ(back.GetValueAsLongString(2), r->GetValueAsLongString(2));
    EXPECT_EQ(back.GetValueAsFloat(3), r->GetValueAsFloat(3));
  }
  EXPECT_FALSE(back.ReadFromFile(in));  // end of file
  ::close(in);

  // A file cut inside a record reads as not complete.
  const std::string cut = written[5]->Packed().substr(0, 5000);
  const int c = Open("cut.dat", O_WRONLY | O_CREAT | O_TRUNC);
  ASSERT_EQ(::write(c, cut.data(), cut.size()), static_cast<ssize_t>(cut.size()));
  ::close(c);
  const int cin = Open("cut.dat", O_RDONLY);
  EXPECT_FALSE(back.ReadFromFile(cin));
  ::close(cin);
}

// A text that lacks its closing NUL runs to the end of the file: reading it
// takes a number of reads that grows with the logarithm of its length, not
// with its length (each read then scanning all that came before).
TEST_F(RecordsTest, UnendedTextIsReadInFewReads) {
  TQyFieldDefs defs;
  defs.AddFieldDef("Id", dtInteger, 0);
  defs.AddFieldDef("Notes", dtMemo, 0);
  const int out = Open("unended.dat", O_WRONLY | O_CREAT | O_TRUNC);
  ASSERT_GE(out, 0);
  const std::string bytes = std::string(4, '\x01') + std::string(1 << 20, 'x');
  ASSERT_EQ(::write(out, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(out);
  // The read calls this process made so far (the kernel's count).
  const auto readCalls = [] {
    std::ifstream io("/proc/self/io");
    std::string name;
    long long value = 0;
    while (io >> name >> value)
      if (name == "syscr:") return value;
    return -1LL;
  };
  const int in = Open("unended.dat", O_RDONLY);
  TDataRecord back(defs, true);
  const long long before = readCalls();
  EXPECT_FALSE(back.ReadFromFile(in));  // the file ends inside the record
  const long long reads = readCalls() - before;
  ::close(in);
  EXPECT_LT(reads, 100);
}

TEST_F(RecordsTest, CompareValues) {
  const TValue nil = TValue::Null(dtString), empty = TValue::Text(""), a = TValue::Text("a"),
               B = TValue::Text("B");
  EXPECT_LT(CompareValues(nil, empty, dtString, true), 0);
  EXPECT_EQ(CompareValues(nil, nil, dtString, true), 0);
  EXPECT_LT(CompareValues(a, B, dtString, false), 0);
  EXPECT_GT(CompareValues(a, B, dtString, true), 0);
  EXPECT_LT(CompareValues(TValue::Integer(-5), TValue::Integer(3), dtInteger, true), 0);
  EXPECT_EQ(ErrorOf([&] { CompareValues(a, a, dtMemo, true); }), 2);
}

// An index with one descending key over a float field.
class IndexTest : public RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    defs_.AddFieldDef("Name", dtString, 0);
    defs_.AddFieldDef("Amount", dtFloat, 0);
  }
  void Add(TDataIndex& index, long double amount, const std::string& name = "") {
    TDataRecord r(defs_, true);
    r.SetValueAsLongString(0, name);
    r.SetValueAsFloat(1, amount, fr_);
    r.RecNo = recNo_++;
    index.AddRecord(r);
  }
  std::vector<int> Amounts(const TDataIndex& index) {
    std::vector<int> out;
    for (std::int64_t i = 0; i < index.Count(); ++i)
      out.push_back(static_cast<int>(index.KeysAtPos(i)->GetValueAsFloat(0)));
    return out;
  }
  std::unique_ptr<TDataRecord> Key(const TDataIndex& index, long double amount) {
    auto k = index.NewKeyRecord();
    k->SetValueAsFloat(0, amount, fr_);
    return k;
  }
  TQyFieldDefs defs_;
  std::int32_t recNo_ = 0;
};

TEST_F(IndexTest, SortedInsertAndLookUps) {
  TDataIndex index(defs_);
  index.AddKeyDef("Amount", -1);
  for (int v : {5, 9, 5, 1}) Add(index, v);
  EXPECT_EQ(Amounts(index), (std::vector<int>{9, 5, 5, 1}));
  EXPECT_EQ(index.KeysAtPos(1)->RecNo, 0);  // equal keys keep the order added
  EXPECT_EQ(index.KeysAtPos(2)->RecNo, 2);
  EXPECT_TRUE(index.FindKeys(*Key(index, 5)));
  EXPECT_EQ(index.Position, 1);
  EXPECT_TRUE(index.FindNext());
  EXPECT_EQ(index.Position, 2);
  EXPECT_FALSE(index.FindNext());
  EXPECT_EQ(index.Position, 2);
  EXPECT_FALSE(index.FindKeys(*Key(index, 7)));
  EXPECT_EQ(index.Position, -1);
  index.FindBest(*Key(index, 7));
  EXPECT_EQ(index.Position, 1);
  index.FindBest(*Key(index, 0));
  EXPECT_EQ(index.Position, 3);
  index.FindBest(*Key(index, 10));
  EXPECT_EQ(index.Position, 0);
  EXPECT_EQ(ErrorOf([&] { index.AddKeyDef("Name", 1); }), 2);
  index.Clear();
  index.AddKeyDef("Name", 1);
  EXPECT_EQ(index.KeyDefs().Count(), 2);
  EXPECT_EQ(ErrorOf([&] { index.AddKeyDef("name", 1); }), 34);
  EXPECT_EQ(ErrorOf([&] { index.AddKeyDef("Missing", 1); }), 184);
  TDataIndex empty(defs_);
  empty.AddKeyDef("Amount", 1);
  EXPECT_FALSE(empty.FindKeys(*Key(empty, 1)));
  empty.FindBest(*Key(empty, 1));
  EXPECT_EQ(empty.Position, -1);
}

TEST_F(IndexTest, ReverseDistinctAndSort) {
  TDataIndex index(defs_, false);
  index.AddKeyDef("Amount", 1);
  for (int v : {3, 1, 4, 2}) Add(index, v);
  EXPECT_EQ(Amounts(index), (std::vector<int>{3, 1, 4, 2}));
  index.Sort();
  EXPECT_EQ(Amounts(index), (std::vector<int>{1, 2, 3, 4}));
  index.Reverse();
  EXPECT_EQ(Amounts(index), (std::vector<int>{4, 3, 2, 1}));
  EXPECT_TRUE(index.Reversed());
  index.Clear();
  EXPECT_FALSE(index.Reversed());
  index.Reverse();
  EXPECT_EQ(index.Count(), 0);

  TDataIndex runs(defs_);
  runs.AddKeyDef("Amount", 1);
  for (int v : {1, 1, 2, 2, 2, 3}) Add(runs, v);
  runs.ReductToDistinct();
  EXPECT_EQ(Amounts(runs), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(runs.KeysAtPos(0)->RecNo, recNo_ - 5);  // the last of each run stays
  EXPECT_EQ(runs.KeysAtPos(1)->RecNo, recNo_ - 2);
}

TEST_F(IndexTest, SharedValuesAndCase) {
  // Without CopyValues the key records point at the records' values.
  TDataRecord a(defs_, true), b(defs_, true);
  a.SetValueAsLongString(0, "beta");
  b.SetValueAsLongString(0, "Alpha");
  TDataIndex index(defs_, true, false);
  index.AddKeyDef("Name", 1);
  index.AddRecord(a);
  index.AddRecord(b);
  EXPECT_EQ(&index.KeysAtPos(0)->Value(0), &b.Value(0));
  // Setting a shared key gives it its own value; the record keeps its own.
  index.KeysAtPos(0)->SetValueAsLongString(0, "Zeta");
  EXPECT_EQ(b.GetValueAsLongString(0), "Alpha");
  index.Clear();
  index.CaseSensitive = false;
  TDataRecord c(defs_, true);
  c.SetValueAsLongString(0, "alpha");
  index.AddRecord(a);
  index.AddRecord(b);
  index.AddRecord(c);
  auto key = index.NewKeyRecord();
  key->SetValueAsLongString(0, "ALPHA");
  EXPECT_TRUE(index.FindKeys(*key));
  EXPECT_EQ(index.Position, 0);
  EXPECT_TRUE(index.FindNext());
}

// 100,000 random records: the index order is std::stable_sort's, and every
// look-up finds the first record of its key.
TEST_F(IndexTest, LargeIndexAgreesWithStableSort) {
  constexpr int kCount = 100000;
  std::mt19937 rng(42);
  std::vector<std::pair<std::string, int>> rows;
  for (int i = 0; i < kCount; ++i)
    rows.emplace_back("k" + std::to_string(rng() % 5000), static_cast<int>(rng() % 1000));
  TDataIndex sorted(defs_, true), appended(defs_, false);
  for (auto* index : {&sorted, &appended}) {
    index->AddKeyDef("Name", 1);
    index->AddKeyDef("Amount", -1);
  }
  for (int i = 0; i < kCount; ++i) {
    TDataRecord r(defs_, true);
    r.SetValueAsLongString(0, rows[i].first);
    r.SetValueAsFloat(1, rows[i].second, fr_);
    r.RecNo = i;
    sorted.AddRecord(r);
    appended.AddRecord(r);
  }
  appended.Sort();
  std::vector<int> expected(kCount);
  for (int i = 0; i < kCount; ++i) expected[i] = i;
  std::stable_sort(expected.begin(), expected.end(), [&](int x, int y) {
    if (rows[x].first != rows[y].first) return rows[x].first < rows[y].first;
    return rows[x].second > rows[y].second;
  });
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(sorted.KeysAtPos(i)->RecNo, expected[i]) << i;
    ASSERT_EQ(appended.KeysAtPos(i)->RecNo, expected[i]) << i;
  }
  // Each key's first position and the length of its run.
  std::map<std::pair<std::string, int>, std::pair<std::int64_t, std::int64_t>> runs;
  for (int i = 0; i < kCount; ++i) {
    auto [it, added] = runs.try_emplace(rows[expected[i]], i, 0);
    ++it->second.second;
  }
  auto key = sorted.NewKeyRecord();
  for (int probe = 0; probe < 2000; ++probe) {
    const auto& row = rows[rng() % kCount];
    key->SetValueAsLongString(0, row.first);
    key->SetValueAsFloat(1, row.second, fr_);
    ASSERT_TRUE(sorted.FindKeys(*key));
    ASSERT_EQ(sorted.Position, runs[row].first);
    std::int64_t run = 1;
    while (sorted.FindNext()) ++run;
    ASSERT_EQ(run, runs[row].second);
  }
  // A key between two others: FindBest gives the first record after it.
  key->SetValueAsLongString(0, "k1000");
  key->SetValueAsFloat(1, 1000.5L, fr_);  // above every amount: first of "k1000" in order
  sorted.FindBest(*key);
  const auto best = std::find_if(expected.begin(), expected.end(),
                                 [&](int i) { return rows[i].first >= "k1000"; }) -
                    expected.begin();
  EXPECT_EQ(sorted.Position, best);
  // Distinct keys.
  std::vector<std::pair<std::string, int>> distinct(rows);
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  sorted.ReductToDistinct();
  EXPECT_EQ(sorted.Count(), static_cast<std::int64_t>(distinct.size()));
  for (std::int64_t i = 0; i + 1 < sorted.Count(); ++i)
    ASSERT_LT(sorted.CompareItems(*sorted.KeysAtPos(i), *sorted.KeysAtPos(i + 1)), 0);
}

// Records added in random order to an index that keeps itself sorted: each
// AddRecord returns the place the record has at that moment (after every
// equal key added before it), whether the index is read between additions
// or only once at the end.
TEST_F(IndexTest, SortedInsertReturnsEachRecordsPlace) {
  constexpr int kCount = 60000;
  std::mt19937 rng(7);
  std::vector<int> amounts(kCount);
  for (int& a : amounts) a = static_cast<int>(rng() % 20000);
  // Expected place of record i: the number of earlier records whose key is
  // not above its own (ascending key), counted with a Fenwick tree.
  std::vector<std::int64_t> expected(kCount), tree(20001, 0);
  for (int i = 0; i < kCount; ++i) {
    std::int64_t notAbove = 0;
    for (int k = amounts[i] + 1; k > 0; k -= k & -k) notAbove += tree[k];
    expected[i] = notAbove;
    for (int k = amounts[i] + 1; k <= 20000; k += k & -k) ++tree[k];
  }
  for (const bool readBetween : {false, true}) {
    TDataIndex index(defs_);
    index.AddKeyDef("Amount", 1);
    recNo_ = 0;
    for (int i = 0; i < kCount; ++i) {
      TDataRecord r(defs_, true);
      r.SetValueAsFloat(1, amounts[i], fr_);
      r.RecNo = i;
      const std::int64_t at = index.AddRecord(r);
      ASSERT_EQ(at, expected[i]) << i << (readBetween ? " read between" : "");
      // Reading in bursts between additions.
      if (readBetween && (i / 1000) % 2 == 0) {
        ASSERT_EQ(index.KeysAtPos(at)->RecNo, i);
      }
    }
    ASSERT_EQ(index.Count(), kCount);
    for (std::int64_t p = 0; p + 1 < index.Count(); ++p) {
      const TDataRecord& a = *index.KeysAtPos(p);
      const TDataRecord& b = *index.KeysAtPos(p + 1);
      const int c = index.CompareItems(a, b);
      ASSERT_TRUE(c < 0 || (c == 0 && a.RecNo < b.RecNo)) << p;
    }
  }
}

}  // namespace
}  // namespace qy::testing
