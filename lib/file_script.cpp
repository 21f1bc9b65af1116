#include "lib/file_script.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <fstream>

#include "lib/messages.h"
#include "lib/worklog.h"
#include "platform/atomic_file.h"
#include "platform/fd.h"
#include "platform/paths.h"
#include "platform/utf8.h"

namespace qy {

namespace {

// The fixed constant of the byte shift; readers and writers must agree on it.
constexpr double kShiftConstant = 7919.0;
constexpr std::size_t kBlockBytes = 64 * 1024;

// Mode bits a new file gets: what the process's umask lets through.
mode_t NewFileMode() {
  mode_t mask = 022;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0)
      mask = static_cast<mode_t>(std::strtol(line.c_str() + 6, nullptr, 8));
  return 0666 & ~mask;
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

TFileScript::TFileScript(std::string fileName, TScriptOpenMode mode, std::string header,
                         std::int32_t factor)
    : TScript(mode),
      Factor(factor),
      FileName(std::move(fileName)),
      Header(header.empty() ? "Corvalen Report" : std::move(header)),
      uncaughtAtCreation_(std::uncaught_exceptions()) {}

TFileScript::~TFileScript() {
  if (new_ && std::uncaught_exceptions() > uncaughtAtCreation_) {
    Abandon();
    return;
  }
  try {
    Close();
  } catch (const std::exception& e) {
    LogError(e.what());
    Abandon();
  }
}

std::uint8_t TFileScript::LineShift(std::int64_t offset, std::int32_t factor) {
  if (factor == 0) return 0;
  // Computed in 64 bits: only the low 8 bits are kept, so no product is out
  // of range.
  const double product = std::sin(static_cast<double>(offset)) * factor * kShiftConstant;
  return static_cast<std::uint8_t>(static_cast<std::int64_t>(product) & 0xFF);
}

void TFileScript::Open() {
  AtEnd = false;
  offset_ = 0;
  buffer_.clear();
  bufferPos_ = 0;
  switch (OpenMode) {
    case smRead: OpenRead(); break;
    case smCreate: OpenCreate(); break;
    case smAppend: OpenAppend(); break;
  }
}

void TFileScript::OpenExisting(int flags, int lock) {
  const std::string path = paths::ResolveNoCase(FileName);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    RaiseError(Msg::FileNotFound, FileName);
  // Others may read along, but not write while the file is read or appended.
  fd_ = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd_ < 0 || ::flock(fd_, lock | LOCK_NB) != 0) {
    Close();
    RaiseError(Msg::FileLocked, FileName);
  }
}

void TFileScript::OpenRead() {
  OpenExisting(O_RDONLY, LOCK_SH);
  try {
    ReadRecord();
    DecodeParam();
    if (ParamName != Header) RaiseError(Msg::UnexpectedFileType, FileName);
    if (Header != "Version") {
      if (!Segments.empty()) Factor = SegmentAsInteger(0);
      ReadRecord();
      DecodeParam();
    }
    Version = SegmentAsPossibleString(0);
    if (Segments.size() > 1) Comment = Segments[1];
  } catch (...) {
    Close();
    throw;
  }
}

void TFileScript::OpenCreate() {
  // The new file is written beside the old one and replaces it at Close;
  // it has no name until then where the file system allows, so a program
  // killed while saving leaves nothing behind.
  new_ = std::make_unique<ReplacementFile>(FileName);
  fd_ = new_->Fd();
  if (fd_ < 0) {
    new_.reset();
    const std::string name = FileName;
    FileName.clear();
    RaiseError(Msg::BadFileName, name);
  }
  pending_.clear();
  if (Header != "Version") {
    if (Factor != 0) AppendSegment(std::to_string(Factor));
    WriteParam(Header);
  }
  AppendSegment(Version);
  if (!Comment.empty()) AppendSegment("\"" + Comment + "\"");
  WriteParam("Version");
}

void TFileScript::OpenAppend() {
  OpenExisting(O_RDWR, LOCK_EX);
  ReadRecord();
  DecodeParam();
  if (ParamName != Header) {
    Close();
    RaiseError(Msg::UnexpectedFileType, FileName);
  }
  const off_t end = ::lseek(fd_, 0, SEEK_END);
  offset_ = end < 0 ? 0 : end;
  buffer_.clear();
  bufferPos_ = 0;
  Line.clear();
}

bool TFileScript::Fill() {
  buffer_.resize(kBlockBytes);
  ssize_t n;
  do n = ::read(fd_, buffer_.data(), buffer_.size());
  while (n < 0 && errno == EINTR);
  buffer_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  bufferPos_ = 0;
  return n > 0;
}

void TFileScript::ReadRecord() {
  Line.clear();
  if (fd_ < 0) {
    AtEnd = true;
    return;
  }
  const std::uint8_t shift = LineShift(offset_, Factor);
  std::string raw;
  for (;;) {
    if (bufferPos_ == buffer_.size() && !Fill()) {
      AtEnd = true;
      break;
    }
    const char c = static_cast<char>(buffer_[bufferPos_++] - shift);
    ++offset_;
    if (c == '\n') break;
    if (c == '\r') {
      // CR LF and a lone CR both end the line.
      if ((bufferPos_ < buffer_.size() || Fill()) &&
          static_cast<char>(buffer_[bufferPos_] - shift) == '\n') {
        ++bufferPos_;
        ++offset_;
      }
      break;
    }
    raw += c;
    if (raw.size() > kMaxLineBytes) RaiseError(Msg::FileCorrupted, FileName);
  }
  Line = utf8::FromExternal(raw);
}

void TFileScript::WriteRecord() {
  if (Line.empty()) return;
  if (fd_ < 0) RaiseError(Msg::InternalError, "TFileScript.WriteRecord");
  const std::uint8_t shift = LineShift(offset_, Factor);
  const std::size_t start = pending_.size();
  pending_ += Line;
  pending_ += "\r\n";
  if (shift != 0)
    for (std::size_t i = start; i < pending_.size(); ++i)
      pending_[i] = static_cast<char>(static_cast<unsigned char>(pending_[i]) + shift);
  offset_ += static_cast<std::int64_t>(Line.size() + 2);
  if (pending_.size() >= kBlockBytes) Flush();
}

void TFileScript::Flush() {
  if (pending_.empty()) return;
  const bool ok = WriteAll(fd_, pending_.data(), pending_.size());
  pending_.clear();
  if (!ok) {
    const std::string name = FileName;
    Abandon();
    RaiseError(Msg::BadFileName, name);
  }
}

void TFileScript::SetStart(std::int32_t) { RaiseError(Msg::InternalError, "TFileScript.SetStart"); }

void TFileScript::Close() {
  if (fd_ < 0) return;
  if (new_) {
    Commit();
    return;
  }
  if (!pending_.empty()) Flush();
  ::close(fd_);
  fd_ = -1;
}

void TFileScript::Commit() {
  Flush();
  const std::string name = FileName;
  struct stat old {};
  const bool replacing = ::stat(FileName.c_str(), &old) == 0;
  // The new file takes the old one's permissions, writable by its owner.
  const mode_t mode = replacing ? ((old.st_mode & 07777) | S_IWUSR) : NewFileMode();
  if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0) {
    Abandon();
    RaiseError(Msg::BadFileName, name);
  }
  if (replacing) {
    // The backup is a second name of the old file, so that the file name
    // always holds a complete file, the old one or the new one.
    const std::string backup = paths::WithoutExtension(FileName) + BackupExtension;
    if (backup != FileName) {
      ::unlink(backup.c_str());
      if (::link(FileName.c_str(), backup.c_str()) != 0 &&
          ::rename(FileName.c_str(), backup.c_str()) != 0) {
        Abandon();
        RaiseError(Msg::BadFileName, name);
      }
    }
  }
  fd_ = -1;
  const bool placed = new_->Place();
  new_.reset();
  if (!placed) RaiseError(Msg::BadFileName, name);
  SyncFolder(paths::FolderOf(FileName));
}

void TFileScript::Abandon() {
  if (new_) new_.reset();  // closes and removes the unfinished file
  else if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  pending_.clear();
}

}  // namespace qy
