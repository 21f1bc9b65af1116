#include "connectors/file/text_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "connectors/file/packed_table.h"
#include "connectors/framework/connector_info.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/strings.h"
#include "platform/utf8.h"

namespace qy {

namespace {
constexpr std::size_t kMaxLine = 32767;
constexpr std::size_t kBufferSize = 1 << 20;

bool IsAscii(std::string_view s) {
  // Eight bytes at a time: every line read is checked, and nearly all are ASCII.
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; i < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  return true;
}

// The columns of a header line; a double quote always flips the quoted state.
std::vector<std::string> SplitHeader(std::string_view line, char sep) {
  std::vector<std::string> columns(1);
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    else if (c == sep && !quoted) columns.emplace_back();
    else columns.back() += c;
  }
  return columns;
}

}  // namespace

int CountSeparators(std::string_view line, char c) {
  int count = 0;
  bool quoted = false;
  for (char ch : line) {
    if (ch == '"') quoted = !quoted;
    else if (ch == c && !quoted) ++count;
  }
  return count;
}

namespace {
bool FileHasConsistentSeparator(const std::string& file, char& separator) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  // Lines end with CR LF, LF or CR alone.
  for (char c; lines.size() < 1000 && in.get(c);) {
    if (c == '\r' && in.peek() == '\n') continue;
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty() && lines.size() < 1000) lines.push_back(line);
  if (lines.empty()) return false;
  const char candidates[] = {'\t', ';', ',', '!', '|'};
  int counts[5];
  for (int k = 0; k < 5; ++k) counts[k] = CountSeparators(lines[0], candidates[k]);
  for (std::size_t i = 1; i < lines.size(); ++i)
    for (int k = 0; k < 5; ++k)
      if (counts[k] && CountSeparators(lines[i], candidates[k]) != counts[k]) counts[k] = 0;
  for (int k = 0; k < 5; ++k)
    if (counts[k] > 0) {
      separator = candidates[k];
      return lines.size() >= 10;
    }
  return false;
}

}  // namespace

void DetectTextFormat(const std::string& folder, std::string& extension, char& separator) {
  const auto csv = FilesWithExtension(folder, ".csv");
  const auto txt = FilesWithExtension(folder, ".txt");
  const bool isCsv = csv.size() > txt.size();
  extension = isCsv ? ".csv" : ".txt";
  separator = isCsv ? ',' : '\t';
  for (const std::string& f : isCsv ? csv : txt)
    if (FileHasConsistentSeparator(folder + "/" + f, separator)) break;
}

// ----------------------------------------------------------------- table

bool TTextTable::LineAt(std::int64_t offset, std::string_view& line, std::int64_t& next) {
  if (FileHandle < 0) return false;
  // Left uninitialised: only bytes read from the file are ever looked at.
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
  auto inWindow = [&] {
    return offset >= bufferStart_ && offset < bufferStart_ + std::int64_t(bufferLength_);
  };
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (inWindow()) {
      const char* begin = buffer_.get() + (offset - bufferStart_);
      const std::size_t avail = bufferLength_ - std::size_t(offset - bufferStart_);
      const std::size_t scan = std::min(avail, kMaxLine + 1);
      const bool atEnd = bufferLength_ < kBufferSize;
      // A line ends at CR LF, LF or CR alone (files of old systems).
      const char* end = static_cast<const char*>(std::memchr(begin, '\n', scan));
      const std::size_t upTo = end ? std::size_t(end - begin) : scan;
      if (const char* cr = static_cast<const char*>(std::memchr(begin, '\r', upTo))) end = cr;
      const std::size_t len = end ? std::size_t(end - begin) : avail;
      // A CR that ends the window may be followed by its LF in the next one.
      const bool cut = end && *end == '\r' && len + 1 == avail && !atEnd;
      if (end && !cut) {
        if (len > kMaxLine) RaiseError(Msg::RecordTooLong, TableName);
        const bool crLf = *end == '\r' && len + 1 < avail && end[1] == '\n';
        next = offset + std::int64_t(len) + (crLf ? 2 : 1);
        line = std::string_view(begin, len);
        return true;
      }
      // No line end in the window: either the window is cut or the file ends.
      if (!cut && (atEnd || avail > kMaxLine)) {
        if (avail > kMaxLine) RaiseError(Msg::RecordTooLong, TableName);
        // A last line without its line end is a record too.
        next = offset + std::int64_t(avail);
        line = std::string_view(begin, avail);
        return true;
      }
    }
    if (attempt == 1) break;
    const ssize_t n = ::pread(FileHandle, buffer_.get(), kBufferSize, offset);
    bufferStart_ = offset;
    bufferLength_ = n > 0 ? std::size_t(n) : 0;
    if (bufferLength_ == 0) return false;
  }
  return false;
}

TTextTable::TLineKind TTextTable::TakeLine(std::string_view& line) {
  const std::int64_t offset = FilePosition;
  std::int64_t next = 0;
  if (!LineAt(offset, line, next)) return TLineKind::End;
  FilePosition = next;
  if (offset == 0 && Reader.HasHeader) return TLineKind::Header;
  if (!IsAscii(line) && !utf8::IsValid(line)) {
    converted_ = utf8::FromWindows1252(line);
    line = converted_;
  }
  return TLineKind::Record;
}

void TTextTable::ReadCurrent() {
  if (keepRecords_) {
    if (const auto it = kept_.find(Position); it != kept_.end()) {
      FilePosition = it->second.Next;
      SetRecord(it->second.Record.get());
      State = 1;
      return;
    }
  }
  std::string_view line;
  switch (TakeLine(line)) {
    case TLineKind::End: State = 3; return;
    // The header line is no record: passed over, the state left as it was.
    case TLineKind::Header: return;
    case TLineKind::Record: break;
  }
  OwnBuffer();
  ParseLine(line);
  Record()->RecNo = RecordId(Position);
  State = 1;
  if (keepRecords_) KeepRecord(Position);
}

namespace {
// What the records a joined table keeps parsed may take, about.
constexpr std::size_t kKeptRecordsBytes = std::size_t(8) << 20;
}  // namespace

void TTextTable::KeepRecord(std::int64_t position) {
  const int count = Record()->Count();
  std::size_t bytes = sizeof(TKeptRecord) + sizeof(TDataRecord) + 48 +
                      std::size_t(count) * (sizeof(TValue) + sizeof(void*));
  for (int i = 0; i < count; ++i)
    if (const std::string* text = Record()->Value(i).TextPtr()) bytes += text->capacity();
  if (keptBytes_ + bytes > kKeptRecordsBytes) return;
  auto copy = std::make_unique<TDataRecord>(FieldDefs, false);
  // The values as they stand: the record is shown as parsed.
  for (int i = 0; i < count; ++i) copy->MutableValue(i) = Record()->Value(i);
  copy->RecNo = Record()->RecNo;
  kept_[position] = TKeptRecord{std::move(copy), FilePosition};
  keptBytes_ += bytes;
}

void TTextTable::KeepRecordsRead(bool on) {
  if (on == keepRecords_) return;
  keepRecords_ = on;
  if (on) return;
  // The current record, perhaps a kept one, becomes the table's own again.
  if (HasRecord() && !IsOwnRecord()) {
    const TDataRecord& shown = *Record();
    TDataRecord& own = OwnBuffer();
    for (int i = 0; i < own.Count() && i < shown.Count(); ++i) own.MutableValue(i) = shown.Value(i);
    own.RecNo = shown.RecNo;
  }
  kept_.clear();
  keptBytes_ = 0;
}

void TTextTable::Close() {
  KeepRecordsRead(false);
  TFastTable::Close();
}

namespace {

// A chunk of a result packed on demand: its first row and where its first
// line starts.
struct TTextChunk {
  std::int64_t FirstRow;
  std::int64_t Offset;
};

// The rows of a plain query over one text file, packed from the file a chunk
// at a time (TPackedTable::SetRowSource) through a reading copy of the table
// with a descriptor of its own: the query's table closes when it has run.
class TTextRowSource final : public TPackedRowSource {
 public:
  TTextRowSource(std::unique_ptr<TTextTable> table, std::vector<int> columns,
                 std::vector<TTextChunk> chunks, std::int64_t rows, std::int64_t end)
      : table_(std::move(table)),
        columns_(std::move(columns)),
        chunks_(std::move(chunks)),
        rows_(rows),
        end_(end) {}
  std::int64_t RowCount() const override { return rows_; }
  // The reading copy is the source's own: its chunks may be packed on a worker.
  bool PacksAhead() const override { return true; }
  std::int64_t PackChunk(std::int64_t row, TPackedTable& out) override {
    auto after =
        std::upper_bound(chunks_.begin(), chunks_.end(), row,
                         [](std::int64_t r, const TTextChunk& c) { return r < c.FirstRow; });
    if (after == chunks_.begin() || row < 0 || row >= rows_) return row;
    const TTextChunk& chunk = *(after - 1);
    const std::int64_t last = after == chunks_.end() ? rows_ : after->FirstRow;
    const std::int64_t until = after == chunks_.end() ? end_ : after->Offset;
    table_->PackLinesAt(chunk.Offset, last - chunk.FirstRow, until, columns_, out);
    return chunk.FirstRow;
  }

 private:
  std::unique_ptr<TTextTable> table_;
  std::vector<int> columns_;
  std::vector<TTextChunk> chunks_;
  std::int64_t rows_;
  std::int64_t end_;
};

// A descriptor of its own on the file `fd` reads: a new opening of the same
// file (the query's locks stay with the query's descriptor), or a copy of
// `fd` where the process cannot name its descriptors.
int ReopenForReading(int fd) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const int own = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
  return own >= 0 ? own : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

}  // namespace

void TTextTable::PackLinesAt(std::int64_t offset, std::int64_t count, std::int64_t until,
                             const std::vector<int>& columns, TPackedTable& out) {
  FilePosition = offset;
  std::string_view line;
  for (std::int64_t i = 0; i < count; ++i) {
    Position = FilePosition;
    // The lines were counted when the query ran: a file that no longer holds
    // them was changed under the result.
    if (FilePosition >= until || TakeLine(line) != TLineKind::Record)
      RaiseError(Msg::FileCorrupted, TableName);
    PackLine(line, columns, out);
  }
  if (FilePosition != until) RaiseError(Msg::FileCorrupted, TableName);
}

bool TTextTable::PackRows(const std::vector<int>& columns, TPackedTable& out) {
  if (CurrentIndex() || FileHandle < 0) return false;
  // The lines First and Next would read, in the same order: records are
  // only ever appended to a text file, so storage order is line order.
  // A result of one chunk is packed as it is read; of a longer one only the
  // first chunk is, the rest counted and cut into chunks here, and packed
  // when it is read.
  Rewind();
  constexpr std::size_t kChunkBytes = std::size_t(1) << 19;
  // The first chunk, packed here on the reading thread, is shorter: the
  // next is packed ahead on a worker while it is read (TPackedTable).
  constexpr std::int64_t kFirstChunkRows = 1024;
  constexpr std::size_t kFirstChunkBytes = kChunkBytes / 8;
  const std::int64_t firstRows = std::min(Reader.ChunkRows, kFirstChunkRows);
  std::vector<TTextChunk> chunks;
  std::int64_t rows = 0, chunkRows = 0;
  std::size_t chunkBytes = 0;
  std::string_view line;
  for (;;) {
    Position = FilePosition;
    if (!chunks.empty()) {
      std::int64_t next = 0;
      // A header met here (an unnamed table) ends the reading, as it leaves
      // Next on no record.
      if (!LineAt(FilePosition, line, next) || (FilePosition == 0 && Reader.HasHeader)) break;
      FilePosition = next;
    } else if (TakeLine(line) != TLineKind::Record) {
      break;
    }
    RecordId(Position);
    if (chunks.empty() && chunkRows < firstRows && chunkBytes < kFirstChunkBytes) {
      PackLine(line, columns, out);
    } else if (chunks.empty() || chunkRows >= Reader.ChunkRows || chunkBytes >= kChunkBytes) {
      if (chunks.empty()) chunks.push_back({0, -1});
      chunks.push_back({rows, Position});
      chunkRows = 0;
      chunkBytes = 0;
    }
    ++rows;
    ++chunkRows;
    chunkBytes += line.size() + 2;
  }
  State = 3;
  if (chunks.empty()) return true;
  // The end of the last record line; the first chunk starts at the first.
  const std::int64_t end = Position;
  Rewind();
  chunks.front().Offset = FilePosition;
  auto copy = std::make_unique<TTextTable>(Reader);
  copy->TableName = TableName;
  copy->FieldDefs = FieldDefs;
  copy->FileHandle = ReopenForReading(FileHandle);
  if (copy->FileHandle < 0) RaiseError(Msg::CantOpenFile, TableName);
  // The rows packed while counting are the first chunk: they stay in hand.
  out.SetRowSource(
      std::make_unique<TTextRowSource>(std::move(copy), columns, std::move(chunks), rows, end),
      true);
  State = 3;
  return true;
}

bool TTextTable::CheckStructure() {
  std::string_view line;
  std::int64_t next = 0;
  std::vector<std::string> columns;
  if (LineAt(0, line, next)) {
    std::string text(line);
    if (!IsAscii(text) && !utf8::IsValid(text)) text = utf8::FromWindows1252(text);
    columns = SplitHeader(text, Reader.FieldSeparator);
  }
  const bool same = int(columns.size()) == FieldDefs.Count();
  if (!same) FieldDefs.Clear();
  for (int j = FieldDefs.Count(); j < int(columns.size()); ++j)
    FieldDefs.AddFieldDef(DefaultFieldName(j + 1), dtUnknown, 0);
  if (Reader.HasHeader)
    for (int j = 0; j < FieldDefs.Count() && j < int(columns.size()); ++j)
      if (FieldDefs.GetFieldName(j) == DefaultFieldName(j + 1))
        FieldDefs.SetFieldName(j, CheckedFieldName(columns[std::size_t(j)], FieldDefs, j));
  OwnRecord.reset();
  SetRecord(nullptr);
  return same;
}

std::string TTextTable::FileStart() const {
  std::string header;
  if (!Reader.HasHeader || FieldDefs.Count() == 0) return header;
  for (int i = 0; i < FieldDefs.Count(); ++i)
    header +=
        (i ? std::string(1, Reader.FieldSeparator) : std::string()) + FieldDefs.GetFieldName(i);
  return header + "\r\n";
}

std::string TTextTable::FormatRecord() {
  const char sep = Reader.FieldSeparator;
  const TFormatSettings& fs = Reader.FileFormats();
  std::string line;
  for (int i = 0; i < FieldDefs.Count(); ++i) {
    if (i) line += sep;
    std::string v;
    switch (FieldDefs.GetFieldType(i)) {
      case dtString:
      case dtMemo:
      case dtImage: v = Record()->GetValueAsLongString(i); break;
      case dtBoolean: v.assign(1, Record()->GetValueAsBoolean(i) ? '1' : '0'); break;
      case dtDateTime: v = NewDateTimeToStr(Record()->GetValueAsDateTime(i), fs); break;
      default: v = Record()->GetValueAsString(i, fs); break;
    }
    // A record is one line: the reader splits at every line end, quoted or not.
    std::replace_if(
        v.begin(), v.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    if (sep == '\t') {
      // Tab-separated lines have no quoting: a value cannot hold a tab.
      std::replace(v.begin(), v.end(), '\t', ' ');
    } else if (v.find_first_of(std::string{sep, '"'}) != std::string::npos) {
      std::string quoted(1, '"');
      for (char c : v) {
        if (c == '"') quoted.push_back('"');
        quoted.push_back(c);
      }
      quoted.push_back('"');
      v = std::move(quoted);
    }
    line += v;
  }
  return line;
}

void TTextTable::WriteRecord() {
  // A text file is only ever appended to: every record posted is a new line.
  const std::string line = FormatRecord() + "\r\n";
  Position = WriteAtEnd(line);
  Record()->RecNo = RecordId(Position);
  // The next read starts after the line just written.
  FilePosition = Position + std::int64_t(line.size());
}

// ----------------------------------------------------------------- reader

void TTextReader::RegisterDatabase(const std::string& name, const std::string& location,
                                   const std::string& user, const std::string& password) {
  // The name becomes "<name>.cvn" in the database folder: a path would put
  // the file anywhere else.
  const std::string folder = StoreDatabaseLocation(name, location);
  if (folder.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) RaiseError(Msg::CantCreateDirectory, folder);
  const std::string cvn = folder + "/" + name + ".cvn";
  if (!std::filesystem::exists(cvn, ec)) {
    std::string extension;
    char separator = '\t';
    DetectTextFormat(folder, extension, separator);
    TDefinitionFile f(cvn);
    f.WriteSection("*Database", {{"FileExtension", extension},
                                 {"FieldSeparator", separator == '\t' ? std::string("TAB")
                                                                      : std::string(1, separator)},
                                 {"DecimalSeparator", "."},
                                 {"ThousandSeparator", " "},
                                 {"DateSeparator", "/"},
                                 {"TimeSeparator", ":"},
                                 {"DateFormat", "dd/mm/yyyy"},
                                 {"MaxRecordLength", "1024"},
                                 {"HasHeader", "0"},
                                 {"BooleanFormat", "1;0"},
                                 {"DropDefaultExtensions", "1"}});
  }
  TDataReader::RegisterDatabase(name, location, user, password);
}

}  // namespace qy
