#include "connectors/file/fast_table.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>

#include "connectors/file/disk_index.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "lib/strings.h"
#include "platform/atomic_file.h"
#include "platform/fd.h"
#include "platform/paths.h"
#include "platform/ui_service.h"
#include "platform/utf8.h"

namespace qy {

// ----------------------------------------------------------------- table files

double TableLockWaitSeconds = 5;

namespace {
// Opens the file and takes or checks its lock; -1 when another holder's lock
// is in the way (errno EAGAIN) or the file cannot be opened.
int TryOpenTableFile(const TGenericReader& reader, const std::string& file) {
  if (reader.WriteMode && !paths::LinkIsTrusted(file)) {
    errno = ELOOP;
    return -1;
  }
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
  if (::access(file.c_str(), F_OK) != 0) RaiseAndLogError(Msg::FileNotFound, file);
  // A folder opens for reading, and would read as an empty table.
  if (DirExists(file)) RaiseAndLogError(Msg::CantOpenFile, file);
  for (int attempt = 0;; ++attempt) {
    const int fd = TryOpenTableFile(reader, file);
    if (fd >= 0) return fd;
    if (errno != EAGAIN) RaiseAndLogError(Msg::CantOpenFile, file);
    if (attempt > 0) {
      // A muted host has nobody to ask: waiting again would never end.
      if (reader.AbortOnLock || CurrentRun().qyMuteMode) RaiseAndLogError(Msg::FileLocked, file);
      MsgMultiReset();
      MsgMultiAdd(MessageText(Msg::FileLockedByAnotherProgram) + " " + file);
      MsgMultiAdd(MessageText(Msg::FileAccessRetriedShortly));
      MsgMultiAdd(MessageText(Msg::WaitForLockedFile));
      if (!MsgMultiConfirmation()) RaiseAndLogError(Msg::FileLocked, file);
    }
    WaitSeconds(TableLockWaitSeconds);
  }
}

std::vector<std::string> FilesWithExtension(const std::string& folder, const std::string& ext) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file(ec) && name.size() > ext.size() &&
        SameTextAscii(name.substr(name.size() - ext.size()), ext))
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// ----------------------------------------------------------------- table

TFastTable::~TFastTable() {
  try {
    TFastTable::Close();
  } catch (...) {
    // A destructor cannot report a failing close.
  }
}

std::string TFastTable::FileNameOf() const {
  if (!FileName.empty() || TableName.empty()) return FileName;
  return Reader.GetDatabaseFolder() + TableFileName();
}

std::string TFastTable::GetBlobFolder() const {
  const std::string file = FileNameOf();
  const auto slash = file.rfind('/');
  const auto dot = file.rfind('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? file.substr(0, dot) : file) + "/";
}

std::int64_t TFastTable::GetFileAge() const {
  struct stat st {};
  const std::string file = FileNameOf();
  if (file.empty() || ::stat(file.c_str(), &st) != 0) return 0;
  return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

std::int64_t TFastTable::EndOffset() const {
  struct stat st {};
  if (FileHandle < 0 || ::fstat(FileHandle, &st) != 0) RaiseError(Msg::CantOpenFile, DisplayName());
  return st.st_size;
}

std::int32_t TFastTable::RecordId(std::int64_t offset) {
  if (offset < 0 || offset > INT32_MAX) RaiseError(Msg::InternalError, "Table file over 2 GB");
  return static_cast<std::int32_t>(offset);
}

int TFastTable::CreateFile(const std::string& file) {
  if (!paths::LinkIsTrusted(file)) return -1;
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0 && !WriteAll(fd, FileStart())) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void TFastTable::Open() {
  if (FileHandle < 0) {
    // A query's result is always a new file; a named table's file is opened
    // with the reader's access mode and lock checks when it exists.
    FileName = TableName.empty() ? GetTempFileName(PrivateTempFolder(), ".fst")
                                 : Reader.GetDatabaseFolder() + TableFileName();
    const bool exists = !TableName.empty() && ::access(FileName.c_str(), F_OK) == 0;
    if (exists) {
      FileHandle = OpenTableFile(Reader, FileName);
      writable_ = Reader.WriteMode;
    } else if (TableName.empty() || NewFile) {
      FileHandle = CreateFile(FileName);
      writable_ = true;
      if (FileHandle < 0) RaiseError(Msg::CantOpenFile, TableName);
    }
    FileChanged();
    OwnRecord.reset();
    OwnBuffer();
    Count = -1;
    stored_ = -1;
    moved_.clear();
    superseded_.clear();
    Rewind();
    // The persistent indexes are kept or made again by the file's date stamp.
    if (FileBlock) FileBlock->Open();
  }
  TGenericTable::Open();
}

void TFastTable::OpenToRead() {
  if (FileHandle < 0 && !TableName.empty() && !NewFile && ::access(FileNameOf().c_str(), F_OK) != 0)
    RaiseAndLogError(Msg::FileNotFound, FileNameOf());
  Open();
}

void TFastTable::MakeMissingFile() {
  // The file may have come meanwhile (another program appended first).
  if (::access(FileName.c_str(), F_OK) == 0) {
    FileHandle = OpenTableFile(Reader, FileName);
    writable_ = Reader.WriteMode;
  } else {
    FileHandle = CreateFile(FileName);
    writable_ = true;
  }
  if (FileHandle < 0) RaiseError(Msg::CantOpenFile, TableName);
  FileChanged();
}

void TFastTable::Close() {
  if (FileHandle >= 0) {
    ::close(FileHandle);
    FileHandle = -1;
    writable_ = false;
    SetRecord(nullptr);
    OwnRecord.reset();
  }
  TGenericTable::Close();
  if (FileBlock) FileBlock->Close();
  if (TableName.empty() && !FileName.empty()) {
    ::unlink(FileName.c_str());
    FileName.clear();
  }
}

void TFastTable::Flush() {
  if (FileHandle < 0) return;
  ::close(FileHandle);
  FileHandle = -1;
  FileHandle = OpenTableFile(Reader, FileName);
  writable_ = Reader.WriteMode;
  FileChanged();
}

void TFastTable::OpenForWriting() {
  if (FileHandle < 0 || writable_) return;
  const bool wasWriting = Reader.WriteMode;
  Reader.WriteMode = true;
  try {
    Flush();
  } catch (...) {
    // Refused (locked): the file is open for reading again, as it was, so
    // the table does not read as empty after a failed write.
    Reader.WriteMode = false;
    try {
      if (FileHandle < 0) FileHandle = OpenTableFile(Reader, FileName);
      FileChanged();
    } catch (...) {
    }
    Reader.WriteMode = wasWriting;
    throw;
  }
}

void TFastTable::DeleteTable() {
  const std::string file =
      TableName.empty() ? std::string() : Reader.GetDatabaseFolder() + TableFileName();
  TGenericTable::DeleteTable();
  if (!file.empty()) ::unlink(file.c_str());
}

void TFastTable::ReadCurrent() {
  if (FileHandle < 0 || FilePosition < 0 || ::lseek(FileHandle, FilePosition, SEEK_SET) < 0) {
    State = 3;
    return;
  }
  TDataRecord& rec = OwnBuffer();
  if (!rec.ReadFromFile(FileHandle)) {
    State = 3;
    return;
  }
  rec.RecNo = RecordId(Position);
  stored_ = FilePosition;
  FilePosition = ::lseek(FileHandle, 0, SEEK_CUR);
  length_ = FilePosition - stored_;
  State = 1;
}

void TFastTable::Rewind() {
  FilePosition = 0;
  if (FileHandle < 0 || EndOffset() == 0) Count = 0;
  // A named table of a database with header lines skips its first record.
  if (Reader.HasHeader && !TableName.empty()) GotoPosition(0);
  TGenericTable::Rewind();
}

void TFastTable::ReadNext() {
  std::int64_t offset = FilePosition;
  for (auto it = superseded_.find(offset); it != superseded_.end(); it = superseded_.find(offset))
    offset += it->second;
  GotoPosition(offset);
}

void TFastTable::GotoPosition(std::int64_t id) {
  Position = id;
  const auto it = moved_.find(id);
  FilePosition = it != moved_.end() ? it->second : id;
  ReadCurrent();
}

std::unique_ptr<TCustomIndex> TFastTable::CreateIndex(const std::string& key) {
  // The first index of a query's result is its group index: it must stay in
  // order while the rows are appended, since each row is looked up in it.
  if (TableName.empty() && Indexes.empty()) {
    auto index = std::make_unique<TMemIndex>(*this, true);
    index->SetUp(key);
    return index;
  }
  return TGenericTable::CreateIndex(key);
}

std::int64_t TFastTable::RecordCount() {
  return CurrentIndex() ? CurrentIndex()->ItemCount() : Count;
}

void TFastTable::Append() {
  if (FileHandle < 0 && (State == 0 || TableName.empty()))
    RaiseError(Msg::CursorClosed, "AppendRecord");
  if (FileHandle < 0) MakeMissingFile();
  // The lock check of a writer comes before anything changes.
  OpenForWriting();
  TGenericTable::Append();
  ClearRecord();
  const std::int64_t end = EndOffset();
  Record()->RecNo = RecordId(end);
  Position = FilePosition = end;
  stored_ = -1;
  State = 1;
  if (Count >= 0) ++Count;
}

namespace {
// Other programs may append to the same table file at the same time (plain,
// non-secure mode keeps no lock while the file is open): finding the end and
// writing there is one step under an exclusive flock. flock locks are apart
// from the fcntl locks OpenTableFile uses to tell readers from writers.
class AppendLock {
 public:
  explicit AppendLock(int fd) : fd_(fd) {
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~AppendLock() { ::flock(fd_, LOCK_UN); }
  AppendLock(const AppendLock&) = delete;
  AppendLock& operator=(const AppendLock&) = delete;

 private:
  int fd_;
};
}  // namespace

void TFastTable::WriteAt(const std::string& bytes, std::int64_t offset) {
  OpenForWriting();
  const bool written = WriteAllAt(FileHandle, bytes.data(), bytes.size(), off_t(offset));
  FileChanged();
  if (!written) RaiseError(Msg::DiskFull, DisplayName());
}

std::int64_t TFastTable::WriteAtEnd(std::string bytes) {
  OpenForWriting();
  const AppendLock lock(FileHandle);
  const std::int64_t end = EndOffset();
  std::int64_t start = end;
  const std::string ending = RecordEnd();
  char last = 0;
  if (!ending.empty() && end > 0 && ReadAllAt(FileHandle, &last, 1, off_t(end - 1)) &&
      last != ending.back()) {
    // The last record lacks its ending (a file written elsewhere): complete
    // it, or the new record would run on from it.
    const std::string missing =
        ending.size() > 1 && last == ending.front() ? ending.substr(1) : ending;
    bytes.insert(0, missing);
    start += std::int64_t(missing.size());
  }
  // Refused before writing: a record past 2 GB could not be found again.
  RecordId(end + std::int64_t(bytes.size()));
  const bool written = WriteAllAt(FileHandle, bytes.data(), bytes.size(), off_t(end));
  // A record cut short (disk full) is taken back, or the next one appended
  // would run on from it into a bad row for ever.
  if (!written && ::ftruncate(FileHandle, end) != 0) {
    // Nothing more can be done: the write error below is what the caller sees.
  }
  FileChanged();
  if (!written) RaiseError(Msg::DiskFull, DisplayName());
  return start;
}

void TFastTable::WriteRecord() {
  const std::string bytes = Record()->Packed();
  if (EditState == 2) {
    const std::int64_t start = WriteAtEnd(bytes);
    Record()->RecNo = RecordId(start);
    Position = stored_ = start;
    length_ = std::int64_t(bytes.size());
    // The next read starts after the record just written.
    FilePosition = start + length_;
    return;
  }
  if (State != 1 || stored_ < 0) RaiseError(Msg::CursorClosed, "PostRecord");
  if (std::int64_t(bytes.size()) == length_) {
    WriteAt(bytes, stored_);
  } else {
    const std::int64_t end = WriteAtEnd(bytes);
    superseded_[stored_] = length_;
    moved_[Position] = end;
    stored_ = end;
    length_ = std::int64_t(bytes.size());
  }
}

void TFastTable::Post() {
  if (FileHandle < 0 || !HasRecord()) RaiseError(Msg::CursorClosed, "PostRecord");
  WriteRecord();
  TGenericTable::Post();
}

void TFastTable::Empty() {
  // What starts the file (a header line) stays: the first line of a table
  // with a header is never read as a record.
  const std::string start = FileStart();
  if (FileHandle >= 0) {
    OpenForWriting();
    if (::ftruncate(FileHandle, 0) != 0) RaiseError(Msg::CantOpenFile, DisplayName());
    if (!start.empty()) WriteAt(start, 0);
  } else if (!TableName.empty() && ::access(FileNameOf().c_str(), F_OK) == 0) {
    // Emptying is writing: the file goes through the writer's lock checks.
    // Refused, the reader reads as it did.
    const bool wasWriting = Reader.WriteMode;
    Reader.WriteMode = true;
    int fd = -1;
    try {
      fd = OpenTableFile(Reader, FileNameOf());
    } catch (...) {
      Reader.WriteMode = wasWriting;
      throw;
    }
    const bool done = ::ftruncate(fd, 0) == 0 && WriteAll(fd, start);
    ::close(fd);
    if (!done) RaiseError(Msg::CantOpenFile, DisplayName());
  }
  FileChanged();
  Count = 0;
  FilePosition = 0;
  stored_ = -1;
  moved_.clear();
  superseded_.clear();
  TGenericTable::Empty();
  if (State != 0) State = 3;
}

// ----------------------------------------------------------------- reader

TFastReader::TFastReader() {
  // The reader keeps the default capabilities: none are read from the store.
  UseStoredCapabilities = false;
}

void TFastReader::SetDatabaseLocation(const std::string& location) {
  // Stored locations may come in Windows form.
  std::string folder = location;
  std::replace(folder.begin(), folder.end(), '\\', '/');
  if (!folder.empty() && !DirExists(folder)) RaiseError(Msg::DirectoryNotFound, location);
  TGenericReader::SetDatabaseLocation(location);
}

void TFastReader::SetDatabaseName(const std::string& name) {
  TGenericReader::SetDatabaseName(name);
  SetValue(DriverCapabilities, "Level", "2");
}

bool TFastReader::BrowseDatabaseLocation(std::string& location, int maxLength) {
  if (CurrentRun().qyMuteMode) return false;
  std::string caption = MessageText(Msg::SelectFolder);
  if (caption.empty()) caption = "Folder Selection";
  const auto folder = UI().SelectFolder(caption, paths::ToLocalForm(GetDatabaseLocation()));
  if (!folder) return false;
  const std::string chosen = utf8::Left(*folder, static_cast<std::size_t>(std::max(maxLength, 0)));
  SetDatabaseLocation(chosen);
  location = chosen;
  return true;
}

void TFastReader::CreateTable(std::string& name, const std::string& fieldDefs, int keyCount) {
  TGenericReader::CreateTable(name, fieldDefs, keyCount);
  CurrentTable->SaveFieldDefs();
  if (auto* table = dynamic_cast<TFastTable*>(CurrentTable.get())) table->NewFile = true;
}

std::vector<std::string> TFastReader::ListTableFiles() {
  std::vector<std::string> names;
  for (const std::string& f : FilesWithExtension(GetDatabaseFolder(), DefaultExtension)) {
    const std::string s = ShortTableName(f);
    names.push_back(s.substr(0, 1) + LocaleLowerCase(s.substr(1)));
  }
  return names;
}

}  // namespace qy
