// Record-buffer tables: one file per table, read and written one record at a
// time through the table's single record buffer in the record file form
// (fields one after another, no header); a record is identified by the byte
// offset where it starts. With the database's LargeTables option a query's
// result goes to such a table, in a file of the private temporary folder that
// goes when the table closes, so that big results are not held in memory.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "connectors/file/generic_table.h"

namespace qy {

class TFastTable : public TGenericTable {
 public:
  explicit TFastTable(TGenericReader& reader) : TGenericTable(reader) {}
  ~TFastTable() override;

  std::string GetBlobFolder() const override;
  void Rewind() override;
  void ReadNext() override;
  void GotoPosition(std::int64_t id) override;
  std::int64_t RecordCount() override;
  void Append() override;
  // An appended record goes to the end of the file; a record read and changed
  // (a group's totals) is written back in its place, or, when its length
  // changed, anew at the end with its identifier kept.
  void Post() override;
  void Empty() override;
  void Open() override;
  void Close() override;
  std::int64_t GetFileAge() const override;
  std::unique_ptr<TCustomIndex> CreateIndex(const std::string& key) override;

  std::string FileName;

 private:
  // Reads the record stored at `offset` into the buffer; false at the end.
  bool ReadAt(std::int64_t offset);
  std::int64_t EndOffset() const;
  void WriteAt(const std::string& bytes, std::int64_t offset);

  int fd_ = -1;
  std::int64_t count_ = -1;    // records, -1 while not counted
  std::int64_t next_ = 0;      // where the record after the current one starts
  std::int64_t stored_ = -1;   // where the current record's bytes are
  std::int64_t length_ = 0;    // and their length
  // Records rewritten at the end: identifier -> where they now are; and the
  // superseded copies (offset -> length) that storage order steps over.
  std::unordered_map<std::int64_t, std::int64_t> moved_;
  std::unordered_map<std::int64_t, std::int64_t> superseded_;
};

}  // namespace qy
