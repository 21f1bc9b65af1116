// Disk indexes of the generic tables: B-tree key files (.idx/.dat pairs)
// behind TBTreeIndex. A file block is one key file with up to 100 keys; a
// temporary block belongs to one index and lives in a private temporary
// folder; a persistent block belongs to a named table, sits beside its file
// and is reused while it carries the table file's date stamp.
//
// A disk key is made of fixed-width parts: texts upper-cased and cut to the
// field's size (30 when unsized), numbers as order-preserving bytes. A hit on
// a cut text is therefore checked against the record's full value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connectors/file/btree/key_file.h"
#include "connectors/file/generic_table.h"

namespace qy {

class TBTreeIndex;

// A folder of this process's temporary files (key files, query results),
// readable by its user only; made on first use, removed at exit when empty.
const std::string& PrivateTempFolder();

class TBTreeFileBlock {
 public:
  // A block of a named table's persistent indexes (table given), or the
  // temporary block of one index (none).
  explicit TBTreeFileBlock(TGenericTable* table);
  ~TBTreeFileBlock();
  TBTreeFileBlock(const TBTreeFileBlock&) = delete;
  TBTreeFileBlock& operator=(const TBTreeFileBlock&) = delete;

  // Gives the index its key number; only while the block is closed.
  int AddIndex(TBTreeIndex& index, int keyLength);
  void RemoveIndex(TBTreeIndex& index);
  void Open();
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }
  void AddKey(int keyNumber, const std::string& key, std::int32_t ref);
  // Each returns the entry's reference, -1 when there is none.
  std::int64_t FindKey(int keyNumber, const std::string& key);
  std::int64_t FindNext(int keyNumber);
  std::int64_t First(int keyNumber);
  std::int64_t Last(int keyNumber);
  std::int64_t Next(int keyNumber);
  std::int64_t Prior(int keyNumber);
  std::int64_t ItemCount(int keyNumber);
  // Removes every entry of one key (an index about to be rebuilt).
  void EmptyKey(int keyNumber);
  void Erase();
  void SetFileAge(std::int64_t stamp);
  void MarkUpToDate();
  std::string IndexFileName() const { return FileBaseName + ".idx"; }

  std::string FileBaseName;
  bool Temporary = true;
  bool UpToDate = false;
  std::vector<TBTreeIndex*> Indexes;

 private:
  [[noreturn]] void RaiseIsamError(const char* operation) const;
  std::int64_t OwnerFileAge() const;
  std::int64_t Step(int keyNumber, bool forward, const char* operation);

  TGenericTable* table_;
  btree::TKeyFile file_;
  std::vector<btree::TKeyDescriptor> descriptors_;
  int dataLength_ = 0;
  std::string lastKey_;
};

class TBTreeIndex : public TCustomIndex {
 public:
  // A temporary index gets its own block; a persistent one joins the table's.
  TBTreeIndex(TGenericTable& table, bool temporary);
  ~TBTreeIndex() override;

  // False when the key cannot be stored on disk (no part, or parts above 255 bytes).
  static bool Fits(const TGenericTable& table, const std::string& key);
  static int KeyPartWidth(const TQyFieldDefs& defs, int fieldNo);

  void SetUp(const std::string& key) override;
  const TQyFieldDefs& KeyDefs() const override { return keyDefs_; }
  void Clear() override;
  void AddRecord(const TDataRecord& record) override;
  void Validate() override;
  std::int64_t ItemCount() const override;
  std::int64_t First() override { return Land(block_->First(KeyNumber)); }
  std::int64_t Last() override { return Land(block_->Last(KeyNumber)); }
  std::int64_t Next() override { return Land(block_->Next(KeyNumber)); }
  std::int64_t Prior() override { return Land(block_->Prior(KeyNumber)); }
  std::int64_t GotoPosition(std::int64_t) override;
  std::int64_t GetPosition() const override;
  std::int64_t FindKey(const TDataRecord& keys) override;
  std::int64_t FindNext() override;
  bool Bof() const override { return CurrentID < 0; }
  bool Eof() const override { return CurrentID < 0; }

  // The key bytes: from a table record (the parts' field numbers) or from a
  // key record (the parts' positions).
  std::string BuildKey(const TDataRecord& record, bool fromKeyRecord) const;

  const TBTreeFileBlock& Block() const { return *block_; }

  bool Temporary;
  int KeyNumber = 0;
  std::int64_t CurrentID = -1;

 private:
  std::int64_t Land(std::int64_t id) { return CurrentID = id; }
  // Moves the table to `id` and tells whether its full key values equal the keys.
  bool Matches(std::int64_t id, const TDataRecord& keys);
  // Steps over entries whose cut key matched but whose full values differ.
  std::int64_t Settle(std::int64_t id);

  TQyFieldDefs keyDefs_;
  std::unique_ptr<TBTreeFileBlock> ownBlock_;
  TBTreeFileBlock* block_ = nullptr;
  std::unique_ptr<TDataRecord> searched_;
};

}  // namespace qy
