// The text-file connector: a database is a folder of delimited text files,
// one table per file, described by the folder's definition file. Lines end
// with CR LF or LF; lines that are not valid UTF-8 are read as Windows-1252.
#pragma once

#include <string>
#include <vector>

#include "connectors/file/generic_reader.h"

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

class TTextTable : public TGenericTable {
 public:
  explicit TTextTable(TGenericReader& reader) : TGenericTable(reader) {}
  ~TTextTable() override;

  void Open() override;
  void Close() override;
  void Rewind() override;
  void ReadNext() override;
  void GotoPosition(std::int64_t id) override;
  std::int64_t RecordCount() override;
  void Append() override;
  void Post() override;
  void Empty() override;
  std::string GetBlobFolder() const override;
  bool CheckStructure() override;
  std::int64_t GetFileAge() const override;
  std::string FileName() const;

 private:
  // Reads the line at `offset` into the record; false at the end of the file.
  bool ReadLineAt(std::int64_t offset);
  // The bytes of the line at `offset` (without its end), and the next offset.
  bool LineAt(std::int64_t offset, std::string_view& line, std::int64_t& next);
  // Appends one line at the end of the file; returns where it starts.
  std::int64_t WriteLine(const std::string& line);
  std::string FormatRecord() const;

  int fd_ = -1;
  bool writable_ = false;  // fd_ was opened for writing, its lock checked
  std::string file_;
  std::int64_t next_ = 0;        // offset of the line after the current one
  std::int64_t appended_ = 0;    // records appended since Open
  bool counted_ = false;
  // Read buffer: a window of the file starting at bufferStart_.
  std::vector<char> buffer_;
  std::int64_t bufferStart_ = 0;
  std::size_t bufferLength_ = 0;
  std::string converted_;
};

class TTextReader : public TGenericReader {
 public:
  std::string GetDefaultExtension() override { return ".txt"; }
  std::unique_ptr<TGenericTable> NewTableObject() override { return std::make_unique<TTextTable>(*this); }
  std::vector<std::string> ListTableFiles() override;
  void AutoConfigure() override { AutoConfigureDatabase(); }
  void RegisterDatabase(const std::string& name, const std::string& location, const std::string& user,
                        const std::string& password) override;
};

// Chooses the extension and separator of a new text database from its files.
void DetectTextFormat(const std::string& folder, std::string& extension, char& separator);
// Counts `c` outside double quotes.
int CountSeparators(std::string_view line, char c);

}  // namespace qy
