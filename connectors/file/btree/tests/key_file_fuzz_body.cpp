#include "connectors/file/btree/tests/key_file_fuzz_body.h"

#include <fstream>

#include "connectors/file/btree/key_file.h"

namespace qy::btree {

namespace {

std::string KeyOf(int n, int length) {
  std::string key = "K" + std::to_string(n * 7919 % 1000);
  key.resize(std::size_t(length), ' ');
  return key;
}

// Steps through the whole key both ways, a bounded number of steps.
void Walk(TKeyFile& f, int k) {
  std::string key;
  std::int32_t ref = 0;
  f.ResetPosition(k);
  for (int i = 0; i < 5000 && f.NextKey(k, key, ref); ++i) {
  }
  f.ResetPosition(k);
  for (int i = 0; i < 5000 && f.PrevKey(k, key, ref); ++i) {
  }
}

void Work(TKeyFile& f) {
  for (int k = 1; k <= f.KeyCount(); ++k) {
    const int length = f.KeyLength(k);
    std::int64_t count = 0;
    f.UsedKeys(k, count);
    Walk(f, k);
    std::string found;
    std::int32_t ref = 0;
    f.FindKey(k, KeyOf(5, length), ref);
    f.SearchKey(k, KeyOf(9, length), found, ref);
    // Enough entries to split pages, then deletes, emptying (pages to the
    // free list) and adding again (pages from it).
    for (int i = 0; i < 150; ++i) f.AddKey(k, KeyOf(i, length), i);
    for (int i = 0; i < 150; i += 3) f.DeleteKey(k, KeyOf(i, length), i);
    f.NextKey(k, found, ref);
    Walk(f, k);
    f.EmptyKey(k);
    for (int i = 0; i < 60; ++i) f.AddKey(k, KeyOf(i, length), i);
    f.Flush();
  }
}

}  // namespace

void FuzzKeyFile(const std::string& baseName, const std::uint8_t* data, std::size_t size) {
  {
    TKeyFile maker;
    if (!maker.Create(baseName, 21, {{8, true}})) return;
  }
  {
    std::ofstream idx(baseName + ".idx", std::ios::binary | std::ios::trunc);
    idx.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  for (int round = 0; round < 2; ++round) {
    TKeyFile f;
    if (!f.Open(baseName)) return;
    Work(f);
    f.Close();
  }
}

}  // namespace qy::btree
