// The text-file connector: a database is a folder of delimited text files,
// one table per file, described by the folder's definition file. Lines end
// with CR LF, LF or CR alone; lines that are not valid UTF-8 are read as Windows-1252.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "connectors/file/fast_table.h"

namespace qy {

// A table file of text lines: one record per line, fields split at the
// database's separator.
class TTextTable : public TFastTable {
 public:
  explicit TTextTable(TGenericReader& reader) : TFastTable(reader) {}

  bool CheckStructure() override;
  // A result longer than one chunk (the reader's ChunkRows lines or half a
  // mebibyte; the first chunk at most 1,024 lines or 64 KiB) is counted and cut into chunks here,
  // its first chunk packed, the others packed from the file as they are read
  // (TPackedTable::SetRowSource); a shorter one is packed at once.
  bool PackRows(const std::vector<int>& columns, TPackedTable& out) override;
  // Packs the `count` record lines from `offset` into `out`; they must end
  // at `until`, or the file changed since they were counted (message 3).
  void PackLinesAt(std::int64_t offset, std::int64_t count, std::int64_t until,
                   const std::vector<int>& columns, TPackedTable& out);
  void KeepRecordsRead(bool on) override;
  void Close() override;

 protected:
  void ReadCurrent() override;
  // A new or emptied file starts with the header line when the database has one.
  std::string FileStart() const override;
  // Writes the record as one line at the end of the file.
  void WriteRecord() override;
  std::string RecordEnd() const override { return "\r\n"; }
  void FileChanged() override {
    bufferLength_ = 0;
    kept_.clear();
    keptBytes_ = 0;
  }

 private:
  // The bytes of the line at `offset` (without its end), and the next offset.
  bool LineAt(std::int64_t offset, std::string_view& line, std::int64_t& next);
  // The line at FilePosition, moved past: the end of the file, the header
  // line, or a record's line made UTF-8.
  enum class TLineKind { End, Header, Record };
  TLineKind TakeLine(std::string_view& line);
  std::string FormatRecord();

  // Read buffer: a window of the file starting at bufferStart_.
  std::unique_ptr<char[]> buffer_;
  std::int64_t bufferStart_ = 0;
  std::size_t bufferLength_ = 0;
  std::string converted_;
  // The records kept parsed (KeepRecordsRead), by their position, with the
  // offset of the line after each; and about the memory they take.
  struct TKeptRecord {
    std::unique_ptr<TDataRecord> Record;
    std::int64_t Next = 0;
  };
  std::unordered_map<std::int64_t, TKeptRecord> kept_;
  std::size_t keptBytes_ = 0;
  bool keepRecords_ = false;
  void KeepRecord(std::int64_t position);
};

class TTextReader : public TFastReader {
 public:
  std::string GetDefaultExtension() override { return ".txt"; }
  std::unique_ptr<TGenericTable> NewTableObject() override {
    return std::make_unique<TTextTable>(*this);
  }
  void AutoConfigure() override { AutoConfigureDatabase(); }
  void RegisterDatabase(const std::string& name, const std::string& location,
                        const std::string& user, const std::string& password) override;
};

// Chooses the extension and separator of a new text database from its files.
void DetectTextFormat(const std::string& folder, std::string& extension, char& separator);
// Counts `c` outside double quotes.
int CountSeparators(std::string_view line, char c);

}  // namespace qy
