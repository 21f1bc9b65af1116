// Record-buffer tables: one file per table in the database folder, read and
// written one record at a time through the table's single record buffer; a
// record is identified by the byte offset where it starts. TFastTable stores
// records in the record file form (fields one after another, no header);
// with the database's LargeTables option a query's result goes to such a
// table, in a file of the private temporary folder that goes when the table
// closes, so that big results are not held in memory. Other file connectors
// (text files) derive from TFastReader and TFastTable and replace only the
// reading and writing of one record.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "connectors/file/generic_reader.h"
#include "connectors/file/generic_table.h"

namespace qy {

// Seconds a table file open waits before it tries a locked file again (5;
// tests shorten it).
extern double TableLockWaitSeconds;

// Opens an existing table file, read-write when the reader writes, else
// read-only, and checks the suite's advisory locks (lib/files.h): a file
// another holder keeps from writers cannot be written, and with Secure on
// the reader itself keeps writers out. A locked file is tried again after a
// wait; then message 11 with AbortOnLock or in a muted host, otherwise the
// user chooses between waiting again and giving up (11). The descriptor.
int OpenTableFile(const TGenericReader& reader, const std::string& file);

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
  // Writes the record (WriteRecord), then indexes it.
  void Post() override;
  void Empty() override;
  // A named table without a file opens empty: the file is made by the first
  // record appended, or at once for a table CreateTable made (NewFile).
  void Open() override;
  // A named table without a file: message 4 with the file name.
  void OpenToRead() override;
  void Close() override;
  // Closes the file and opens it again with the reader's current access mode.
  void Flush() override;
  std::int64_t GetFileAge() const override;
  std::unique_ptr<TCustomIndex> CreateIndex(const std::string& key) override;
  // The table's file goes with its definitions.
  void DeleteTable() override;

  // The table file: set at Open; before, the named table's place in the
  // database folder.
  std::string FileNameOf() const;

  std::string FileName;
  // Set by CreateTable: the table's file is made at its Open.
  bool NewFile = false;

 protected:
  // Reads the record stored at FilePosition into the buffer, its identifier
  // Position, and leaves FilePosition on the next record; State 1 on a
  // record, 3 at the end.
  virtual void ReadCurrent();
  // Creates the table file (previous content discarded) with whatever must
  // start it (FileStart); the descriptor, negative on failure.
  virtual int CreateFile(const std::string& file);
  // The bytes a new or emptied table file starts with (a header line).
  virtual std::string FileStart() const { return {}; }
  // Writes the record buffer: an appended record at the end of the file, a
  // record read and changed (a group's totals) back in its place or, when
  // its length changed, anew at the end with its identifier kept.
  virtual void WriteRecord();
  // The bytes every stored record ends with; a record appended after a last
  // record that lacks them completes that record first.
  virtual std::string RecordEnd() const { return {}; }
  // Told whenever the file was written, truncated or opened again, so that
  // what was read ahead is forgotten.
  virtual void FileChanged() {}

  // Writes `bytes` at the end of the file as one new record and returns
  // where it starts.
  std::int64_t WriteAtEnd(std::string bytes);
  void WriteAt(const std::string& bytes, std::int64_t offset);
  std::int64_t EndOffset() const;
  // The identifier of the record at `offset`: identifiers are 32-bit, so a
  // file past 2 GB is refused rather than read or written wrong.
  static std::int32_t RecordId(std::int64_t offset);
  // Reopens a file opened for reading so that it can be written.
  void OpenForWriting();
  // Gives an open table that has no file yet its file.
  void MakeMissingFile();

  int FileHandle = -1;
  // Where the next read starts: the record after the current one.
  std::int64_t FilePosition = 0;
  std::int64_t Count = -1;  // records, -1 while not counted

 private:
  bool writable_ = false;     // FileHandle was opened for writing, its lock checked
  std::int64_t stored_ = -1;  // where the current record's bytes are
  std::int64_t length_ = 0;   // and their length
  // Records rewritten at the end: identifier -> where they now are; and the
  // superseded copies (offset -> length) that storage order steps over.
  std::unordered_map<std::int64_t, std::int64_t> moved_;
  std::unordered_map<std::int64_t, std::int64_t> superseded_;
};

// The reader of record-file databases: a folder holding one record file per
// table (".fst") and the database definition file.
class TFastReader : public TGenericReader {
 public:
  TFastReader();
  // A folder that does not exist is refused (17).
  void SetDatabaseLocation(const std::string& location) override;
  void SetDatabaseName(const std::string& name) override;
  // The folder chooser, opened on the current location: the folder chosen
  // (at most maxLength characters) becomes the location. False when the user
  // cancels, and in a muted host, which asks nobody.
  bool BrowseDatabaseLocation(std::string& location, int maxLength) override;
  // The table's section then lists its fields with their type names.
  void CreateTable(std::string& name, const std::string& fieldDefs, int keyCount) override;
  std::string GetDefaultExtension() override { return ".fst"; }
  std::unique_ptr<TGenericTable> NewTableObject() override {
    return std::make_unique<TFastTable>(*this);
  }
  // The database folder's files with the default extension, as table names:
  // the first character as it stands, the rest in lower case.
  std::vector<std::string> ListTableFiles() override;
};

// The names of the folder's regular files ending with `ext` (any case), sorted.
std::vector<std::string> FilesWithExtension(const std::string& folder, const std::string& ext);

}  // namespace qy
