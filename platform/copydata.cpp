#include "platform/copydata.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstring>

#include "platform/fd.h"
#include "platform/special_folders.h"

namespace qy {

namespace {

// Larger frames are refused: no sender of the suite comes near this.
constexpr std::uint32_t kMaxFrame = 64u << 20;
constexpr int kPeerTimeoutMs = 10000;

bool SendAll(int fd, const void* data, std::size_t len) {
  const char* p = static_cast<const char*>(data);
  while (len > 0) {
    const ssize_t n = ::send(fd, p, len, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    len -= static_cast<std::size_t>(n);
  }
  return true;
}

bool RecvAll(int fd, void* data, std::size_t len, int timeoutMs) {
  char* p = static_cast<char*>(data);
  while (len > 0) {
    pollfd pfd{fd, POLLIN, 0};
    const int r = ::poll(&pfd, 1, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    const ssize_t n = ::recv(fd, p, len, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    len -= static_cast<std::size_t>(n);
  }
  return true;
}

void PutU32(unsigned char* b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint32_t GetU32(const unsigned char* b) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(b[i]) << (8 * i);
  return v;
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  return true;
}

int ConnectTo(const std::string& path) {
  sockaddr_un addr;
  if (!FillAddress(path, addr)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One frame from a sender of the same user; false for anything else.
bool ReadFrame(int fd, CopyDataMessage& message) {
  ucred peer{};
  socklen_t len = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::getuid())
    return false;
  unsigned char header[8];
  if (!RecvAll(fd, header, sizeof header, kPeerTimeoutMs)) return false;
  message.code = GetU32(header);
  const std::uint32_t size = GetU32(header + 4);
  if (size > kMaxFrame) return false;
  message.hasData = size > 0;
  message.data.resize(size);
  return size == 0 || RecvAll(fd, message.data.data(), size, kPeerTimeoutMs);
}

}  // namespace

std::string CopyDataSocketPath(const std::string& windowClass) {
  const std::string runtime = special::RuntimeDir();
  if (runtime.empty()) return {};
  const std::string folder = runtime + "/lumidesk";
  ::mkdir(folder.c_str(), 0700);
  std::string name;
  static const char hex[] = "0123456789ABCDEF";
  for (unsigned char c : windowClass) {
    if (std::isalnum(c) || c == '_' || c == '-') {
      name += static_cast<char>(c);
    } else {
      name += '%';
      name += hex[c >> 4];
      name += hex[c & 15];
    }
  }
  return folder + "/" + name + ".sock";
}

std::optional<std::int64_t> SendCopyData(const std::string& windowClass,
                                         const CopyDataMessage& message) {
  if (message.data.size() > kMaxFrame) return std::nullopt;
  UniqueFd conn(ConnectTo(CopyDataSocketPath(windowClass)));
  if (conn.Get() < 0) return std::nullopt;
  unsigned char header[8];
  PutU32(header, message.code);
  PutU32(header + 4, message.hasData ? static_cast<std::uint32_t>(message.data.size()) : 0);
  if (!SendAll(conn.Get(), header, sizeof header)) return std::nullopt;
  if (message.hasData && !SendAll(conn.Get(), message.data.data(), message.data.size()))
    return std::nullopt;
  unsigned char reply[8];
  if (!RecvAll(conn.Get(), reply, sizeof reply, -1)) return std::nullopt;
  const std::uint64_t v = GetU32(reply) | (static_cast<std::uint64_t>(GetU32(reply + 4)) << 32);
  return static_cast<std::int64_t>(v);
}

CopyDataReceiver::CopyDataReceiver(const std::string& windowClass)
    : path_(CopyDataSocketPath(windowClass)) {
  sockaddr_un addr;
  if (!FillAddress(path_, addr)) return;
  // The class belongs to whoever holds the lock beside its socket, for the
  // receiver's whole life: of two programs starting together only one takes
  // it (the other would otherwise remove the first one's new socket), and the
  // lock of a program that died went with it.
  UniqueFd lock(::open((path_ + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock.Get() < 0 || ::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) return;
  // A socket left by a program that died is replaced; a live one is not.
  UniqueFd alive(ConnectTo(path_));
  if (alive.Get() >= 0) return;
  ::unlink(path_.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return;
  }
  ::chmod(path_.c_str(), 0600);
  fd_ = fd;
  lockFd_ = lock.Release();
}

CopyDataReceiver::~CopyDataReceiver() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(path_.c_str());
    ::close(lockFd_);  // only now: the next owner's socket must not be removed
  }
}

bool CopyDataReceiver::HandleOne(const std::function<std::int64_t(const CopyDataMessage&)>& handler,
                                 int timeoutMs) {
  if (fd_ < 0) return false;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int wait = -1;
    if (timeoutMs >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait = static_cast<int>(std::max<long long>(left, 0));
    }
    pollfd pfd{fd_, POLLIN, 0};
    const int r = ::poll(&pfd, 1, wait);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    UniqueFd conn(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
    if (conn.Get() < 0) continue;
    CopyDataMessage message;
    if (!ReadFrame(conn.Get(), message)) continue;  // a probe or a broken sender: wait on
    const std::uint64_t result = static_cast<std::uint64_t>(handler(message));
    unsigned char reply[8];
    PutU32(reply, static_cast<std::uint32_t>(result));
    PutU32(reply + 4, static_cast<std::uint32_t>(result >> 32));
    SendAll(conn.Get(), reply, sizeof reply);
    return true;
  }
}

}  // namespace qy
