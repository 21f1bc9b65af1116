// The indexes of a HyperFile table (version 5): each key of the analysis is
// a B-tree of 1,024-byte pages in the table's index file (".ndx"), searched
// and walked page by page, one page object per level reused for the whole
// walk. Keys are the fields' values encoded so that they compare byte by
// byte. Every page is checked (its own position, its item count, the level
// below it): bad data raises message 2 or 3, never a read out of range or a
// walk that does not end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "connectors/file/generic_table.h"

namespace qy {

class THyperfileTable;
class THyperfileIndex;

class THfIndexPage {
 public:
  THfIndexPage(THyperfileIndex& index, THfIndexPage* parent) : index_(index), parent_(parent) {}
  void LoadPage(std::uint32_t position);
  // Each walk returns the byte position of a record in the data file, or -1.
  std::int64_t FindKeys();
  std::int64_t FindLastKeys();
  std::int64_t FindNext();
  std::int64_t FindPrior();
  std::int64_t First();
  std::int64_t Last();
  std::int64_t Next();
  std::int64_t Prior();

  std::unique_ptr<THfIndexPage> ChildPage;
  int ItemCount = 0;
  int CurrentItem = -1;
  int Level = 0;

 private:
  int CompareItem(int i) const;
  std::uint32_t ItemPointer() const;
  std::int64_t RecordOffset() const;
  // The child page object, loaded with the page of the current item.
  THfIndexPage& Descend(const char* routine);

  THyperfileIndex& index_;
  THfIndexPage* parent_;
  std::string pageData_;
};

class THyperfileIndex : public TCustomIndex {
 public:
  THyperfileIndex(THyperfileTable& table, int indexNumber);

  // The key fields; 2 for a key longer than 255 bytes.
  void SetUp(const std::string& key) override;
  const TQyFieldDefs& KeyDefs() const override { return keyDefs_; }
  // The index file is the index: nothing is added or cleared.
  void Clear() override {}
  void AddRecord(const TDataRecord&) override {}
  void Close() override;
  // 2: the pages do not count their records.
  std::int64_t ItemCount() const override;
  std::int64_t First() override;
  std::int64_t Last() override;
  std::int64_t Next() override;
  std::int64_t Prior() override;
  std::int64_t GotoPosition(std::int64_t id) override { return id; }
  std::int64_t GetPosition() const override;
  std::int64_t FindKey(const TDataRecord& keys) override;
  std::int64_t FindNext() override;
  bool Bof() const override { return atEnd_; }
  bool Eof() const override { return atEnd_; }

  // The key of a record: mode 0 a record of the table, mode 1 a record of
  // the key fields in key order.
  std::string ComputeKey(const TDataRecord& record, int mode) const;

  THyperfileTable& HfTable;
  int IndexNumber;
  int KeyLength = 0;
  THfIndexPage* LeafPage = nullptr;
  std::string SearchKey;

 private:
  // Reads the header page and the root page, and makes the chain below.
  void EnsureOpen();
  // The table goes to a found record, which must carry the searched key.
  std::int64_t Arrive(std::int64_t position, bool checkKey);

  std::unique_ptr<THfIndexPage> root_;
  TQyFieldDefs keyDefs_;
  std::vector<int> keyFields_;
  bool atEnd_ = true;
};

// One value encoded for a key, padded or cut to `size` bytes.
std::string HfKeyPart(const TDataRecord& record, int field, int hfType, int size, bool ansi);

}  // namespace qy
