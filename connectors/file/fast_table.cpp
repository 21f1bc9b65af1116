#include "connectors/file/fast_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "connectors/file/disk_index.h"
#include "connectors/file/generic_reader.h"
#include "lib/files.h"
#include "lib/messages.h"

namespace qy {

TFastTable::~TFastTable() {
  try {
    TFastTable::Close();
  } catch (...) {
    // A destructor cannot report a failing close.
  }
}

std::string TFastTable::GetBlobFolder() const {
  const auto slash = FileName.rfind('/');
  const auto dot = FileName.rfind('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? FileName.substr(0, dot) : FileName) + "/";
}

std::int64_t TFastTable::GetFileAge() const {
  struct stat st {};
  if (FileName.empty() || ::stat(FileName.c_str(), &st) != 0) return 0;
  return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

std::int64_t TFastTable::EndOffset() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) RaiseError(5, DisplayName());
  return st.st_size;
}

void TFastTable::Open() {
  if (fd_ < 0) {
    if (TableName.empty()) {
      FileName = GetTempFileName(PrivateTempFolder(), ".fst");
    } else {
      FileName = Reader.GetDatabaseFolder() + TableFileName();
    }
    fd_ = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) fd_ = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) RaiseError(5, TableName);
    OwnRecord.reset();
    OwnBuffer();
    count_ = -1;
    moved_.clear();
    superseded_.clear();
    Rewind();
    if (FileBlock) FileBlock->Open();
  }
  TGenericTable::Open();
}

void TFastTable::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    Record = nullptr;
    OwnRecord.reset();
  }
  TGenericTable::Close();
  if (FileBlock) FileBlock->Close();
  if (TableName.empty() && !FileName.empty()) {
    ::unlink(FileName.c_str());
    FileName.clear();
  }
}

bool TFastTable::ReadAt(std::int64_t offset) {
  if (fd_ < 0 || offset < 0 || ::lseek(fd_, offset, SEEK_SET) < 0) {
    State = 3;
    return false;
  }
  TDataRecord& rec = OwnBuffer();
  if (!rec.ReadFromFile(fd_)) {
    State = 3;
    return false;
  }
  stored_ = offset;
  length_ = ::lseek(fd_, 0, SEEK_CUR) - offset;
  next_ = offset + length_;
  State = 1;
  return true;
}

void TFastTable::Rewind() {
  next_ = 0;
  if (fd_ >= 0 && EndOffset() == 0) count_ = 0;
  // A named table of a database with header lines skips its first record.
  if (Reader.HasHeader && !TableName.empty() && !ReadAt(0)) next_ = 0;
  TGenericTable::Rewind();
}

void TFastTable::ReadNext() {
  std::int64_t offset = next_;
  for (auto it = superseded_.find(offset); it != superseded_.end(); it = superseded_.find(offset))
    offset += it->second;
  if (ReadAt(offset)) {
    Position = offset;
    Record->RecNo = std::int32_t(offset);
  }
}

void TFastTable::GotoPosition(std::int64_t id) {
  Position = id;
  std::int64_t offset = id;
  if (auto it = moved_.find(id); it != moved_.end()) offset = it->second;
  if (ReadAt(offset)) Record->RecNo = std::int32_t(id);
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

std::int64_t TFastTable::RecordCount() { return CurrentIndex() ? CurrentIndex()->ItemCount() : count_; }

void TFastTable::Append() {
  if (fd_ < 0) RaiseError(1211, "AppendRecord");
  TGenericTable::Append();
  Reader.WriteMode = true;
  ClearRecord();
  const std::int64_t end = EndOffset();
  // Identifiers are 32-bit: a file cannot grow past what they can address.
  if (end > INT32_MAX) RaiseError(2, "TFastTable.Append");
  Record->RecNo = std::int32_t(end);
  Position = end;
  stored_ = -1;
  State = 1;
  if (count_ >= 0) ++count_;
}

void TFastTable::WriteAt(const std::string& bytes, std::int64_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, offset + std::int64_t(done));
    if (n <= 0) RaiseError(5, DisplayName());
    done += std::size_t(n);
  }
}

void TFastTable::Post() {
  if (fd_ < 0 || !Record) RaiseError(1211, "PostRecord");
  const std::string bytes = Record->Packed();
  if (EditState == 2) {
    const std::int64_t end = EndOffset();
    WriteAt(bytes, end);
    Record->RecNo = std::int32_t(end);
    Position = stored_ = end;
    length_ = std::int64_t(bytes.size());
  } else {
    if (State != 1 || stored_ < 0) RaiseError(1211, "PostRecord");
    if (std::int64_t(bytes.size()) == length_) {
      WriteAt(bytes, stored_);
    } else {
      const std::int64_t end = EndOffset();
      if (end > INT32_MAX) RaiseError(2, "TFastTable.Post");
      WriteAt(bytes, end);
      superseded_[stored_] = length_;
      moved_[Position] = end;
      stored_ = end;
      length_ = std::int64_t(bytes.size());
    }
  }
  TGenericTable::Post();
}

void TFastTable::Empty() {
  if (fd_ >= 0 && ::ftruncate(fd_, 0) != 0) RaiseError(5, DisplayName());
  count_ = 0;
  next_ = 0;
  stored_ = -1;
  moved_.clear();
  superseded_.clear();
  TGenericTable::Empty();
  if (State != 0) State = 3;
}

}  // namespace qy
