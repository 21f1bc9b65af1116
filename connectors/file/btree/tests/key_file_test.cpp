// The key file against std::multimap: inserts, deletes, exact and range
// searches, stepping both ways, duplicates, and the same contents after the
// files are closed and opened again.
#include "connectors/file/btree/key_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>

#include "connectors/file/btree/tests/key_file_fuzz_body.h"

namespace qy::btree {
namespace {

class KeyFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("keyfile_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    base_ = (folder_ / "index").string();
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_;
  std::string base_;
};

using Model = std::multimap<std::string, std::int32_t>;

// A letter followed by a number (built by appending: g++ 12 warns falsely on
// a literal + std::string).
std::string Word(char letter, int n) {
  std::string s(1, letter);
  s += std::to_string(n);
  return s;
}

// Keys as the index layer gives them: padded to the full width.
std::string Pad(std::string s, int width) {
  s.resize(std::size_t(width), ' ');
  return s;
}

// Walks the whole key forward and backward and compares it with the model
// (ordered by key, then reference).
void ExpectSameContents(TKeyFile& f, int keyNumber, const Model& model) {
  std::vector<std::pair<std::string, std::int32_t>> expected(model.begin(), model.end());
  std::sort(expected.begin(), expected.end());
  std::int64_t count = -1;
  ASSERT_TRUE(f.UsedKeys(keyNumber, count));
  EXPECT_EQ(count, std::int64_t(expected.size()));
  ASSERT_TRUE(f.ResetPosition(keyNumber));
  std::string key;
  std::int32_t ref = 0;
  for (const auto& [k, r] : expected) {
    ASSERT_TRUE(f.NextKey(keyNumber, key, ref));
    ASSERT_EQ(key, k);
    ASSERT_EQ(ref, r);
  }
  EXPECT_FALSE(f.NextKey(keyNumber, key, ref));
  EXPECT_EQ(f.LastError, kEndOfKeys);
  ASSERT_TRUE(f.ResetPosition(keyNumber));
  for (auto it = expected.rbegin(); it != expected.rend(); ++it) {
    ASSERT_TRUE(f.PrevKey(keyNumber, key, ref));
    ASSERT_EQ(key, it->first);
    ASSERT_EQ(ref, it->second);
  }
  EXPECT_FALSE(f.PrevKey(keyNumber, key, ref));
  EXPECT_EQ(f.LastError, kBeginOfKeys);
}

TEST_F(KeyFileTest, DuplicatesFindTheLowestReferenceAndStepInOrder) {
  TKeyFile f;
  ASSERT_TRUE(f.Create(base_, 21, {{4, true}}));
  EXPECT_TRUE(std::filesystem::exists(base_ + ".idx"));
  EXPECT_TRUE(std::filesystem::exists(base_ + ".dat"));
  ASSERT_TRUE(f.Open(base_));
  for (std::int32_t ref : {30, -5, 10}) ASSERT_TRUE(f.AddKey(1, "BBBB", ref));
  ASSERT_TRUE(f.AddKey(1, "AAAA", 99));
  ASSERT_TRUE(f.AddKey(1, "CCCC", 1));
  EXPECT_FALSE(f.AddKey(1, "BBBB", 10));
  EXPECT_EQ(f.LastError, kDuplicateEntry);

  std::int32_t ref = 0;
  ASSERT_TRUE(f.FindKey(1, "BBBB", ref));
  EXPECT_EQ(ref, -5);
  std::string key;
  ASSERT_TRUE(f.NextKey(1, key, ref));
  EXPECT_EQ(ref, 10);
  ASSERT_TRUE(f.NextKey(1, key, ref));
  EXPECT_EQ(ref, 30);
  ASSERT_TRUE(f.NextKey(1, key, ref));
  EXPECT_EQ(key, "CCCC");
  ASSERT_TRUE(f.PrevKey(1, key, ref));
  EXPECT_EQ(ref, 30);

  EXPECT_FALSE(f.FindKey(1, "BBBA", ref));
  EXPECT_EQ(f.LastError, kNotFound);
  EXPECT_FALSE(f.AddKey(1, "TOO LONG", 1));
  EXPECT_EQ(f.LastError, kKeyTooLong);
  EXPECT_FALSE(f.AddKey(2, "AAAA", 1));
  EXPECT_EQ(f.LastError, kBadKeyNumber);
}

TEST_F(KeyFileTest, UniqueKeysRefuseASecondEntry) {
  TKeyFile f;
  ASSERT_TRUE(f.Create(base_, 21, {{3, false}, {3, true}}));
  ASSERT_TRUE(f.Open(base_));
  ASSERT_TRUE(f.AddKey(1, "ABC", 1));
  EXPECT_FALSE(f.AddKey(1, "ABC", 2));
  EXPECT_EQ(f.LastError, kDuplicateKey);
  ASSERT_TRUE(f.AddKey(2, "ABC", 1));
  ASSERT_TRUE(f.AddKey(2, "ABC", 2));
}

TEST_F(KeyFileTest, RefusesBadDescriptorsAndForeignFiles) {
  TKeyFile f;
  EXPECT_FALSE(f.Create(base_, 21, {}));
  EXPECT_FALSE(f.Create(base_, 21, {{0, true}}));
  EXPECT_FALSE(f.Create(base_, 21, {{256, true}}));
  EXPECT_FALSE(f.Create(base_, 21, std::vector<TKeyDescriptor>(101, {4, true})));
  EXPECT_EQ(f.LastError, kBadDescriptor);
  EXPECT_FALSE(f.Open(base_));
  std::filesystem::create_directories(folder_);
  { std::ofstream(base_ + ".idx") << "not a key file"; }
  { std::ofstream(base_ + ".dat") << ""; }
  EXPECT_FALSE(f.Open(base_));
  EXPECT_EQ(f.LastError, kBadFile);
  EXPECT_FALSE(f.AddKey(1, "A", 1));
  EXPECT_EQ(f.LastError, kNotOpen);
}

// Random inserts and deletes on two keys of one file, with range searches,
// checked against multimaps; then the file is closed, reopened and checked again.
// Narrow keys give wide pages; wide keys give deep trees and more pages than
// the key file keeps in memory.
class RandomKeyFileTest : public KeyFileTest, public ::testing::WithParamInterface<int> {};

TEST_P(RandomKeyFileTest, RandomOperationsMatchAMultimapAndSurviveReopening) {
  const int kWidth = GetParam();
  std::mt19937 rng(20240611);
  Model models[2];
  {
    TKeyFile f;
    ASSERT_TRUE(f.Create(base_, 21, {{kWidth, true}, {kWidth, true}}));
    ASSERT_TRUE(f.Open(base_));
    std::uniform_int_distribution<int> word(0, 4999), action(0, 9), refs(-1000, 100000);
    for (int step = 0; step < 60000; ++step) {
      const int k = step % 2;
      Model& m = models[k];
      const std::string key = Pad(Word('K', word(rng)), kWidth);
      if (action(rng) < 7 || m.empty()) {
        const std::int32_t ref = refs(rng);
        const bool known = std::any_of(m.lower_bound(key), m.upper_bound(key),
                                       [&](const auto& e) { return e.second == ref; });
        ASSERT_EQ(f.AddKey(k + 1, key, ref), !known);
        if (!known) m.emplace(key, ref);
      } else {
        // Delete an existing entry near a random key.
        auto it = m.lower_bound(key);
        if (it == m.end()) it = m.begin();
        ASSERT_TRUE(f.DeleteKey(k + 1, it->first, it->second));
        m.erase(it);
        ASSERT_FALSE(f.DeleteKey(k + 1, Pad("missing", kWidth), 1));
        EXPECT_EQ(f.LastError, kEntryMissing);
      }
      if (step % 997 == 0) {
        // Exact search: the lowest reference of the key, or not found.
        std::int32_t ref = 0;
        const auto [lo, hi] = m.equal_range(key);
        if (lo == hi) {
          EXPECT_FALSE(f.FindKey(k + 1, key, ref));
        } else {
          std::int32_t lowest = lo->second;
          for (auto e = lo; e != hi; ++e) lowest = std::min(lowest, e->second);
          ASSERT_TRUE(f.FindKey(k + 1, key, ref));
          EXPECT_EQ(ref, lowest);
        }
        // Range search: every entry between two keys.
        const std::string upper = Pad(Word('K', word(rng)), kWidth);
        std::vector<std::pair<std::string, std::int32_t>> expected;
        for (auto e = m.lower_bound(key); e != m.end() && e->first <= upper; ++e)
          expected.push_back(*e);
        std::sort(expected.begin(), expected.end());
        std::vector<std::pair<std::string, std::int32_t>> got;
        std::string found;
        bool more = f.SearchKey(k + 1, key, found, ref);
        while (more && found <= upper) {
          got.emplace_back(found, ref);
          more = f.NextKey(k + 1, found, ref);
        }
        ASSERT_EQ(got, expected);
      }
    }
    ExpectSameContents(f, 1, models[0]);
    ExpectSameContents(f, 2, models[1]);
    ASSERT_TRUE(f.Close());
  }
  TKeyFile again;
  ASSERT_TRUE(again.Open(base_));
  ExpectSameContents(again, 1, models[0]);
  ExpectSameContents(again, 2, models[1]);
  // Emptying one key leaves the other, and the freed pages serve new entries.
  ASSERT_TRUE(again.EmptyKey(1));
  ExpectSameContents(again, 1, {});
  ExpectSameContents(again, 2, models[1]);
  const auto sizeBefore = std::filesystem::file_size(base_ + ".idx");
  for (int i = 0; i < 2000; ++i) ASSERT_TRUE(again.AddKey(1, Pad(Word('N', i), kWidth), i));
  ASSERT_TRUE(again.Flush());
  EXPECT_EQ(std::filesystem::file_size(base_ + ".idx"), sizeBefore);
}

INSTANTIATE_TEST_SUITE_P(Widths, RandomKeyFileTest, ::testing::Values(12, 250));

// A position survives changes of its key: stepping goes on from the entry it
// stood on, or from where that entry was.
TEST_F(KeyFileTest, PositionFollowsInsertsAndDeletes) {
  TKeyFile f;
  ASSERT_TRUE(f.Create(base_, 21, {{2, true}}));
  ASSERT_TRUE(f.Open(base_));
  for (int i = 0; i < 500; ++i)
    ASSERT_TRUE(f.AddKey(1, std::string{char('A' + i / 26), char('A' + i % 26)}, i));
  std::int32_t ref = 0;
  std::string key;
  ASSERT_TRUE(f.FindKey(1, "CA", ref));
  // Many inserts before the position split pages under it.
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(f.AddKey(1, "AA", 1000 + i));
  ASSERT_TRUE(f.NextKey(1, key, ref));
  EXPECT_EQ(key, "CB");
  ASSERT_TRUE(f.DeleteKey(1, "CB", ref));
  ASSERT_TRUE(f.NextKey(1, key, ref));
  EXPECT_EQ(key, "CC");
  ASSERT_TRUE(f.DeleteKey(1, "CC", ref));
  ASSERT_TRUE(f.PrevKey(1, key, ref));
  EXPECT_EQ(key, "CA");
}

std::uint32_t Read32(std::fstream& io, std::streamoff at) {
  unsigned char b[4] = {};
  io.seekg(at);
  io.read(reinterpret_cast<char*>(b), 4);
  return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
         std::uint32_t(b[3]) << 24;
}

void Write32(std::fstream& io, std::streamoff at, std::uint32_t v) {
  const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  io.seekp(at);
  io.write(b, 4);
}

// Every operation on a tree whose page pointers were damaged into a loop
// ends with kBadFile instead of walking the loop for ever.
void ExpectEveryWalkRefused(TKeyFile& f, const std::string& key) {
  std::int32_t ref = 0;
  std::string found;
  EXPECT_FALSE(f.FindKey(1, key, ref));
  EXPECT_EQ(f.LastError, kBadFile);
  EXPECT_FALSE(f.SearchKey(1, key, found, ref));
  EXPECT_EQ(f.LastError, kBadFile);
  EXPECT_FALSE(f.AddKey(1, key, 12345));
  EXPECT_EQ(f.LastError, kBadFile);
  ASSERT_TRUE(f.ResetPosition(1));
  EXPECT_FALSE(f.NextKey(1, found, ref));
  EXPECT_EQ(f.LastError, kBadFile);
  EXPECT_FALSE(f.PrevKey(1, found, ref));
  EXPECT_EQ(f.LastError, kBadFile);
  EXPECT_FALSE(f.EmptyKey(1));
  EXPECT_EQ(f.LastError, kBadFile);
}

TEST_F(KeyFileTest, LoopingPagesAreReportedAsDamage) {
  constexpr std::streamoff kPage = 4096;
  {
    // Wide keys: a few dozen entries make a root page above the leaves,
    // whose first and last child are then pointed back at the root.
    TKeyFile f;
    ASSERT_TRUE(f.Create(base_, 21, {{250, true}}));
    ASSERT_TRUE(f.Open(base_));
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(f.AddKey(1, Word('K', 100 + i), i));
    ASSERT_TRUE(f.Close());
    std::fstream io(base_ + ".idx", std::ios::in | std::ios::out | std::ios::binary);
    const std::uint32_t root = Read32(io, 32 + 4);
    io.seekg(root * kPage);
    ASSERT_EQ(io.get(), 2);  // an inner page
    const std::uint32_t separators = Read32(io, root * kPage + 2) & 0xFFFF;
    Write32(io, root * kPage + 16, root);
    Write32(io, root * kPage + 16 + separators * 4, root);
  }
  {
    TKeyFile f;
    ASSERT_TRUE(f.Open(base_));
    ExpectEveryWalkRefused(f, "K100");
    f.Close();
  }
  {
    // One emptied leaf whose neighbours are itself: stepping over it never ends.
    TKeyFile f;
    ASSERT_TRUE(f.Create(base_, 21, {{4, true}}));
    ASSERT_TRUE(f.Open(base_));
    ASSERT_TRUE(f.AddKey(1, "AAAA", 1));
    ASSERT_TRUE(f.DeleteKey(1, "AAAA", 1));
    ASSERT_TRUE(f.Close());
    std::fstream io(base_ + ".idx", std::ios::in | std::ios::out | std::ios::binary);
    const std::uint32_t leaf = Read32(io, 32 + 4);
    Write32(io, leaf * kPage + 8, leaf);
    Write32(io, leaf * kPage + 12, leaf);
  }
  TKeyFile f;
  ASSERT_TRUE(f.Open(base_));
  std::int32_t ref = 0;
  std::string found;
  EXPECT_FALSE(f.NextKey(1, found, ref));
  EXPECT_EQ(f.LastError, kBadFile);
  EXPECT_FALSE(f.PrevKey(1, found, ref));
  EXPECT_EQ(f.LastError, kBadFile);
  EXPECT_FALSE(f.SearchKey(1, "A", found, ref));
  EXPECT_EQ(f.LastError, kBadFile);
}

TEST_F(KeyFileTest, PagesOfAnotherWidthAndLoopingFreeListsAreReportedAsDamage) {
  constexpr std::streamoff kPage = 4096;
  struct Case {
    const char* what;
    int keyLength;
    int entries;
    bool empty;  // the key emptied, its pages on the free list
    // Damages the file; `root` is the first key's root page, `free` the head of the free list.
    void (*damage)(std::fstream& io, std::uint32_t root, std::uint32_t free);
  } cases[] = {
      {"a leaf whose entries are wider than its key's", 4, 3, false,
       [](std::fstream& io, std::uint32_t root, std::uint32_t) {
         io.seekp(root * kPage + 4);
         io.put(char(100));
       }},
      {"a free page that is its own successor", 250, 60, true,
       [](std::fstream& io, std::uint32_t, std::uint32_t free) {
         Write32(io, free * kPage + 12, free);
       }},
      {"a free list ending in a page given out before it", 250, 60, true,
       [](std::fstream& io, std::uint32_t, std::uint32_t free) {
         const std::uint32_t next = Read32(io, free * kPage + 12);
         ASSERT_NE(next, 0u);
         Write32(io, next * kPage + 12, free);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      TKeyFile f;
      ASSERT_TRUE(f.Create(base_, 21, {{c.keyLength, true}}));
      ASSERT_TRUE(f.Open(base_));
      for (int i = 0; i < c.entries; ++i)
        ASSERT_TRUE(f.AddKey(1, Word('K', 100 + i).substr(0, 4), i));
      if (c.empty) {
        ASSERT_TRUE(f.EmptyKey(1));
      }
      ASSERT_TRUE(f.Close());
      std::fstream io(base_ + ".idx", std::ios::in | std::ios::out | std::ios::binary);
      c.damage(io, Read32(io, 32 + 4), Read32(io, 20));
    }
    TKeyFile f;
    ASSERT_TRUE(f.Open(base_));
    int refused = 0;
    for (int i = 0; i < 600 && refused == 0; ++i)
      if (!f.AddKey(1, Word('A', i).substr(0, 4), i)) {
        EXPECT_EQ(f.LastError, kBadFile) << i;
        ++refused;
      }
    EXPECT_EQ(refused, 1);
    f.Close();
  }
}

TEST_F(KeyFileTest, FuzzCorpusReplays) {
  int count = 0;
  for (const auto& e : std::filesystem::directory_iterator(
           std::filesystem::path(LUMI_TEST_SOURCE_DIR) / "fuzz_corpus")) {
    std::ifstream in(e.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(e.path().filename().string());
    FuzzKeyFile(base_, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ++count;
  }
  EXPECT_GT(count, 0);
}

}  // namespace
}  // namespace qy::btree
