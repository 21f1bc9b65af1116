// Named shared memory: a POSIX shared memory object of this user only
// (mode 0600), mapped whole for reading and writing.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lib/messages.h"
#include "lib/shell/shell_routines.h"

namespace qy {

namespace {

// Object names are one path component after "/".
std::string ObjectName(const std::string& name) {
  std::string object = "/";
  for (char c : name) object += c == '/' ? '_' : c;
  return object;
}

[[noreturn]] void RaiseSharedMemError(const std::string& what) {
  RaiseError(Msg::InternalError, "TSharedMem: " + what + ": " + std::strerror(errno));
}

}  // namespace

TSharedMem::TSharedMem(const std::string& name, std::uint32_t size)
    : name_(name.substr(0, 255)), size_(size) {
  const std::string object = ObjectName(name_);
  handle_ = shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  created_ = handle_ >= 0;
  if (!created_ && errno == EEXIST) handle_ = shm_open(object.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (handle_ < 0) RaiseSharedMemError(object);
  if (created_ && ftruncate(handle_, off_t(size)) != 0) {
    const int saved = errno;
    shm_unlink(object.c_str());
    close(handle_);
    errno = saved;
    RaiseSharedMemError(object);
  }
  struct stat info {};
  if (!created_ && (fstat(handle_, &info) != 0 || info.st_size < off_t(size))) {
    close(handle_);
    errno = EINVAL;  // the block already there is smaller than asked
    RaiseSharedMemError(object);
  }
  void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, handle_, 0);
  if (view == MAP_FAILED) {
    const int saved = errno;
    close(handle_);
    errno = saved;
    RaiseSharedMemError(object);
  }
  view_ = view;
}

// The object's name is removed by the one that created it: those that
// opened it keep their mapping meanwhile.
TSharedMem::~TSharedMem() {
  if (view_) munmap(view_, size_);
  if (handle_ >= 0) close(handle_);
  if (created_) shm_unlink(ObjectName(name_).c_str());
}

}  // namespace qy
