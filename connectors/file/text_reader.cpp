#include "connectors/file/text_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "connectors/file/disk_index.h"
#include "connectors/framework/connector_info.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/strings.h"
#include "platform/utf8.h"

namespace qy {

namespace {
// A record is known by its line's offset, kept in 32 bits: a table file
// past 2 GB is refused rather than read or written wrong.
std::int32_t RecordNumberAt(off_t offset) {
  if (offset < 0 || offset > INT32_MAX) RaiseError(2, "Text table file over 2 GB");
  return static_cast<std::int32_t>(offset);
}
}  // namespace

namespace {
constexpr std::size_t kMaxLine = 32767;
constexpr std::size_t kBufferSize = 1 << 20;

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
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

std::string ValidFieldName(std::string name, const TQyFieldDefs& defs, int self) {
  std::erase_if(name, [](char c) { return std::strchr("'&\"()+-*/\\,;.=", c) != nullptr; });
  while (!name.empty() && name.front() == ' ') name.erase(0, 1);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty()) name = "Champ";
  auto taken = [&](const std::string& n) {
    for (int i = 0; i < defs.Count(); ++i)
      if (i != self && SameText(defs.GetFieldName(i), n)) return true;
    return false;
  };
  std::string candidate = name;
  for (int k = 1; taken(candidate); ++k) candidate = name + std::to_string(k);
  return candidate;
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
  while (lines.size() < 1000 && std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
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

std::vector<std::string> FilesWithExtension(const std::string& folder, const std::string& ext) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file(ec) && name.size() > ext.size() &&
        SameText(name.substr(name.size() - ext.size()), ext))
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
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

// ----------------------------------------------------------------- table files

double TableLockWaitSeconds = 5;

namespace {
// Opens the file and takes or checks its lock; -1 when another holder's lock
// is in the way (errno EAGAIN) or the file cannot be opened.
int TryOpenTableFile(const TGenericReader& reader, const std::string& file) {
  const int fd = ::open(file.c_str(), (reader.WriteMode ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return -1;
  struct flock lock {};
  lock.l_whence = SEEK_SET;
  bool locked = false;
  if (reader.WriteMode) {
    // Any lock of another holder keeps writers out.
    lock.l_type = F_WRLCK;
    locked = ::fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
  }
  if (!locked && reader.Secure) {
    // A shared lock: other readers may read, writers are kept out.
    lock = {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    locked = ::fcntl(fd, F_OFD_SETLK, &lock) != 0;
  }
  if (locked) {
    ::close(fd);
    errno = EAGAIN;
    return -1;
  }
  return fd;
}
}  // namespace

int OpenTableFile(const TGenericReader& reader, const std::string& file) {
  if (::access(file.c_str(), F_OK) != 0) RaiseAndLogError(4, file);
  for (int attempt = 0;; ++attempt) {
    const int fd = TryOpenTableFile(reader, file);
    if (fd >= 0) return fd;
    if (errno != EAGAIN) RaiseAndLogError(5, file);
    if (attempt > 0) {
      // A muted host has nobody to ask: waiting again would never end.
      if (reader.AbortOnLock || qyMuteMode) RaiseAndLogError(11, file);
      MsgMultiReset();
      MsgMultiAdd(MessageText(71) + " " + file);
      MsgMultiAdd(MessageText(72));
      MsgMultiAdd(MessageText(73));
      if (!MsgMultiConfirmation()) RaiseAndLogError(11, file);
    }
    WaitSeconds(TableLockWaitSeconds);
  }
}

// ----------------------------------------------------------------- table

TTextTable::~TTextTable() { TTextTable::Close(); }

std::string TTextTable::FileName() const { return Reader.GetDatabaseFolder() + TableFileName(); }

std::string TTextTable::GetBlobFolder() const {
  const std::string file = FileName();
  const auto dot = file.rfind('.');
  const auto slash = file.rfind('/');
  return (dot != std::string::npos && (slash == std::string::npos || dot > slash) ? file.substr(0, dot) : file) + "/";
}

void TTextTable::Open() {
  if (fd_ < 0) {
    file_ = FileName();
    if (::access(file_.c_str(), F_OK) == 0) {
      fd_ = OpenTableFile(Reader, file_);
      writable_ = Reader.WriteMode;
    } else {
      fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      writable_ = true;
      if (fd_ >= 0 && Reader.HasHeader && FieldDefs.Count() > 0) {
        std::string header;
        for (int i = 0; i < FieldDefs.Count(); ++i)
          header += (i ? std::string(1, Reader.FieldSeparator) : std::string()) + FieldDefs.GetFieldName(i);
        WriteLine(header);
      }
    }
    if (fd_ < 0) RaiseError(5, TableName);
    OwnBuffer();
    buffer_.resize(kBufferSize);
    bufferLength_ = 0;
    bufferStart_ = 0;
    appended_ = 0;
    Rewind();
    // The persistent indexes are kept or made again by the file's date stamp.
    if (FileBlock) FileBlock->Open();
  }
  TGenericTable::Open();
}

std::int64_t TTextTable::GetFileAge() const {
  struct stat st {};
  if (::stat(FileName().c_str(), &st) != 0) return 0;
  return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

void TTextTable::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  writable_ = false;
  bufferLength_ = 0;
  TGenericTable::Close();
  if (FileBlock) FileBlock->Close();
}

std::int64_t TTextTable::RecordCount() {
  if (CurrentIndex()) return CurrentIndex()->ItemCount();
  struct stat st {};
  if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_size == 0) return appended_;
  return appended_ > 0 && fd_ >= 0 ? -1 : -1;
}

void TTextTable::Rewind() {
  next_ = 0;
  if (Reader.HasHeader && !TableName.empty()) {
    std::string_view line;
    std::int64_t after = 0;
    if (LineAt(0, line, after)) next_ = after;
  }
  TGenericTable::Rewind();
}

bool TTextTable::LineAt(std::int64_t offset, std::string_view& line, std::int64_t& next) {
  if (fd_ < 0) return false;
  auto inWindow = [&] {
    return offset >= bufferStart_ && offset < bufferStart_ + std::int64_t(bufferLength_);
  };
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (inWindow()) {
      const char* begin = buffer_.data() + (offset - bufferStart_);
      const std::size_t avail = bufferLength_ - std::size_t(offset - bufferStart_);
      const std::size_t scan = std::min(avail, kMaxLine + 1);
      const char* nl = static_cast<const char*>(std::memchr(begin, '\n', scan));
      if (nl) {
        std::size_t len = std::size_t(nl - begin);
        next = offset + std::int64_t(len) + 1;
        if (len > 0 && begin[len - 1] == '\r') --len;
        if (len > kMaxLine) RaiseError(1238, TableName);
        line = std::string_view(begin, len);
        return true;
      }
      // No line end in the window: either the window is cut or the file ends.
      const bool atEnd = bufferLength_ < buffer_.size();
      if (atEnd || avail > kMaxLine) {
        if (avail > kMaxLine) RaiseError(1238, TableName);
        // A last line without its line end is a record too.
        std::size_t len = avail;
        if (len > 0 && begin[len - 1] == '\r') --len;
        next = offset + std::int64_t(avail);
        line = std::string_view(begin, len);
        return true;
      }
    }
    if (attempt == 1) break;
    const ssize_t n = ::pread(fd_, buffer_.data(), buffer_.size(), offset);
    bufferStart_ = offset;
    bufferLength_ = n > 0 ? std::size_t(n) : 0;
    if (bufferLength_ == 0) return false;
  }
  return false;
}

bool TTextTable::ReadLineAt(std::int64_t offset) {
  std::string_view line;
  std::int64_t next = 0;
  if (!LineAt(offset, line, next)) {
    State = 3;
    return false;
  }
  if (!IsAscii(line) && !utf8::IsValid(line)) {
    converted_ = utf8::FromWindows1252(line);
    line = converted_;
  }
  Position = offset;
  next_ = next;
  OwnBuffer();
  ParseLine(line);
  Record->RecNo = RecordNumberAt(offset);
  State = 1;
  return true;
}

void TTextTable::ReadNext() { ReadLineAt(next_); }
void TTextTable::GotoPosition(std::int64_t id) { ReadLineAt(id); }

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
        FieldDefs.Def(j).Name = ValidFieldName(columns[std::size_t(j)], FieldDefs, j);
  OwnRecord.reset();
  Record = nullptr;
  return same;
}

std::int64_t TTextTable::WriteLine(const std::string& line) {
  // Appending always writes at the end of the file, whatever was read before.
  std::string bytes = line + "\r\n";
  const off_t end = ::lseek(fd_, 0, SEEK_END);
  // A last line read without its line end gets one first, or the new record
  // would run on from it.
  char last = '\n';
  std::int64_t start = end;
  if (end > 0 && ::pread(fd_, &last, 1, end - 1) == 1 && last != '\n') {
    const std::string ending = last == '\r' ? "\n" : "\r\n";
    bytes.insert(0, ending);
    start += std::int64_t(ending.size());
  }
  if (end < 0 || ::write(fd_, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
    RaiseError(5, TableName);
  bufferLength_ = 0;  // the window no longer shows the file's end
  return start;
}

std::string TTextTable::FormatRecord() const {
  const char sep = Reader.FieldSeparator;
  const TFormatSettings& fs = Reader.FileFormats();
  std::string line;
  for (int i = 0; i < FieldDefs.Count(); ++i) {
    if (i) line += sep;
    std::string v;
    switch (FieldDefs.GetFieldType(i)) {
      case dtString:
      case dtMemo:
      case dtImage: v = Record->GetValueAsLongString(i); break;
      case dtBoolean: v.assign(1, Record->GetValueAsBoolean(i) ? '1' : '0'); break;
      case dtDateTime: v = NewDateTimeToStr(Record->GetValueAsDateTime(i), fs); break;
      default: v = Record->GetValueAsString(i, fs); break;
    }
    // A record is one line: the reader splits at every line end, quoted or not.
    std::replace_if(v.begin(), v.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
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

void TTextTable::Append() {
  if (!writable_ && fd_ >= 0) {
    // The file was opened for reading: open it again for writing, with the
    // writer's lock check, at the same place.
    Reader.WriteMode = true;
    const int fd = OpenTableFile(Reader, file_);
    ::close(fd_);
    fd_ = fd;
    writable_ = true;
    bufferLength_ = 0;
  }
  TGenericTable::Append();
  Reader.WriteMode = true;
  ClearRecord();
  struct stat st {};
  Record->RecNo = (fd_ >= 0 && ::fstat(fd_, &st) == 0) ? RecordNumberAt(st.st_size) : 0;
  Position = Record->RecNo;
  State = 1;
  ++appended_;
}

void TTextTable::Post() {
  if (!Record || fd_ < 0) RaiseError(1211, "PostRecord");
  const std::string line = FormatRecord();
  struct stat st {};
  // Refused before writing: a record past 2 GB could not be found again.
  if (::fstat(fd_, &st) == 0) RecordNumberAt(st.st_size + static_cast<off_t>(line.size()) + 2);
  Record->RecNo = RecordNumberAt(WriteLine(line));
  TGenericTable::Post();
}

void TTextTable::Empty() {
  if (fd_ >= 0 && ::ftruncate(fd_, 0) != 0) RaiseError(5, TableName);
  if (fd_ < 0) {
    const int fd = ::open(FileName().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  bufferLength_ = 0;
  appended_ = 0;
  TGenericTable::Empty();
}

// ----------------------------------------------------------------- reader

std::vector<std::string> TTextReader::ListTableFiles() {
  std::vector<std::string> names;
  for (const std::string& f : FilesWithExtension(GetDatabaseFolder(), DefaultExtension)) {
    const std::string s = ShortTableName(f);
    names.push_back(s.substr(0, 1) + LocaleLowerCase(s.substr(1)));
  }
  return names;
}

void TTextReader::RegisterDatabase(const std::string& name, const std::string& location, const std::string& user,
                                   const std::string& password) {
  if (location.empty()) return;
  std::string folder = location;
  std::replace(folder.begin(), folder.end(), '\\', '/');
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  WriteConfigValue(DatabasesKey(), name, folder);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) RaiseError(15, folder);
  const std::string cvn = folder + "/" + name + ".cvn";
  if (!std::filesystem::exists(cvn, ec)) {
    std::string extension;
    char separator = '\t';
    DetectTextFormat(folder, extension, separator);
    TDefinitionFile f(cvn);
    f.WriteSection("*Database", {{"FileExtension", extension},
                                 {"FieldSeparator", separator == '\t' ? std::string("TAB") : std::string(1, separator)},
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
