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
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/fd.h"
#include "platform/special_folders.h"

namespace qy {

namespace {

// Larger frames are refused: no sender of the suite comes near this.
constexpr std::uint32_t kMaxFrame = 64u << 20;
// A sender writes its whole frame at once: one that has not within this
// time (silent, or trickling) is dropped.
constexpr int kFrameDeadlineMs = 5000;
constexpr int kReplyTimeoutMs = 1000;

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

// True when the other end of a connected socket runs as this user.
bool PeerIsUs(int fd) {
  ucred peer{};
  socklen_t len = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.uid == ::getuid();
}

// The suite's socket folder in the runtime folder, made private when missing.
// A folder that is not ours alone (made beforehand by another user of a
// shared runtime folder, or a link) is not used: whoever owns it could
// listen in our place or swap our sockets.
std::string PrivateSocketFolder() {
  const std::string runtime = special::RuntimeDir();
  if (runtime.empty()) return {};
  const std::string folder = runtime + "/lumidesk";
  ::mkdir(folder.c_str(), 0700);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & 077) != 0)
    return {};
  return folder;
}

}  // namespace

std::string CopyDataSocketPath(const std::string& windowClass) {
  const std::string folder = PrivateSocketFolder();
  if (folder.empty()) return {};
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
  UniqueFd conn(ConnectTo(CopyDataSocketPath(windowClass)));
  // The frame (command lines among others) goes to a program of ours only.
  if (conn.Get() < 0 || !PeerIsUs(conn.Get())) return std::nullopt;
  return SendCopyDataOn(conn.Get(), message, -1);
}

bool PostCopyDataOn(int fd, const CopyDataMessage& message) {
  if (message.data.size() > kMaxFrame) return false;
  unsigned char header[8];
  PutU32(header, message.code);
  PutU32(header + 4, message.hasData ? static_cast<std::uint32_t>(message.data.size()) : 0);
  return SendAll(fd, header, sizeof header) &&
         (!message.hasData || SendAll(fd, message.data.data(), message.data.size()));
}

std::optional<std::int64_t> SendCopyDataOn(int fd, const CopyDataMessage& message, int timeoutMs) {
  if (!PostCopyDataOn(fd, message)) return std::nullopt;
  unsigned char reply[8];
  if (!RecvAll(fd, reply, sizeof reply, timeoutMs)) return std::nullopt;
  const std::uint64_t v = GetU32(reply) | (static_cast<std::uint64_t>(GetU32(reply + 4)) << 32);
  return static_cast<std::int64_t>(v);
}

std::optional<CopyDataMessage> ReadCopyDataOn(int fd, int timeoutMs) {
  unsigned char header[8];
  if (!RecvAll(fd, header, sizeof header, timeoutMs)) return std::nullopt;
  const std::uint32_t size = GetU32(header + 4);
  if (size > kMaxFrame) return std::nullopt;
  CopyDataMessage message;
  message.code = GetU32(header);
  message.hasData = size > 0;
  message.data.resize(size);
  // The rest of a frame follows its header at once.
  if (size > 0 && !RecvAll(fd, message.data.data(), size, kFrameDeadlineMs)) return std::nullopt;
  return message;
}

bool AnswerCopyDataOn(int fd, std::int64_t result) {
  const auto v = static_cast<std::uint64_t>(result);
  unsigned char reply[8];
  PutU32(reply, static_cast<std::uint32_t>(v));
  PutU32(reply + 4, static_cast<std::uint32_t>(v >> 32));
  return SendAll(fd, reply, sizeof reply);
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
  for (const Pending& p : pending_) ::close(p.fd);
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(path_.c_str());
    ::close(lockFd_);  // only now: the next owner's socket must not be removed
  }
}

bool CopyDataReceiver::Accept() {
  const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return false;
  if (!PeerIsUs(fd)) {
    ::close(fd);
    return false;
  }
  pending_.push_back({fd, Clock::now() + std::chrono::milliseconds(kFrameDeadlineMs), {}});
  return true;
}

// Reads what the sender has written so far; 1 when its frame is whole, 0
// when more is to come, -1 when the connection is to be dropped.
int CopyDataReceiver::ReadSome(Pending& p) {
  char buffer[65536];
  for (;;) {
    std::size_t want = 8 - std::min<std::size_t>(p.bytes.size(), 8);
    if (p.bytes.size() >= 8) {
      const std::uint32_t size = GetU32(reinterpret_cast<const unsigned char*>(p.bytes.data()) + 4);
      if (size > kMaxFrame) return -1;
      want = 8 + std::size_t(size) - p.bytes.size();
    }
    if (want == 0) return 1;
    const ssize_t n = ::recv(p.fd, buffer, std::min(want, sizeof buffer), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    if (n <= 0) return -1;
    p.bytes.append(buffer, std::size_t(n));
  }
}

bool CopyDataReceiver::HandleOne(const std::function<std::int64_t(const CopyDataMessage&)>& handler,
                                 int timeoutMs) {
  if (fd_ < 0) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    // Senders past their frame's deadline go; the wait ends at the caller's
    // deadline or the next sender's, whichever comes first.
    const auto now = Clock::now();
    std::erase_if(pending_, [&](const Pending& p) {
      if (p.deadline > now) return false;
      ::close(p.fd);
      return true;
    });
    auto until = timeoutMs >= 0 ? deadline : Clock::time_point::max();
    for (const Pending& p : pending_) until = std::min(until, p.deadline);
    int wait = -1;
    if (until != Clock::time_point::max())
      wait = int(std::max<long long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1, 0));
    std::vector<pollfd> fds{{fd_, POLLIN, 0}};
    for (const Pending& p : pending_) fds.push_back({p.fd, POLLIN, 0});
    const int r = ::poll(fds.data(), fds.size(), wait);
    if (r < 0 && errno != EINTR) return false;
    // Every sender is served by what it sent, never by waiting on another.
    // True when the sender's frame was whole and has been answered.
    const auto serve = [&](std::size_t k) {
      const int state = ReadSome(pending_[k]);
      if (state == 0) return false;
      Pending done = std::move(pending_[k]);
      pending_.erase(pending_.begin() + std::ptrdiff_t(k));
      if (state < 0) {
        ::close(done.fd);
        return false;
      }
      Answer(done, handler);
      return true;
    };
    for (std::size_t i = fds.size() - 1; r > 0 && i > 0; --i)
      if (fds[i].revents != 0 && serve(i - 1)) return true;
    // A new sender has usually written its whole frame already.
    if (r > 0 && fds[0].revents != 0 && Accept() && serve(pending_.size() - 1)) return true;
    if (timeoutMs >= 0 && Clock::now() >= deadline) return false;
  }
}

void CopyDataReceiver::Answer(Pending& p,
                              const std::function<std::int64_t(const CopyDataMessage&)>& handler) {
  CopyDataMessage message;
  const auto* header = reinterpret_cast<const unsigned char*>(p.bytes.data());
  message.code = GetU32(header);
  message.hasData = GetU32(header + 4) > 0;
  message.data = p.bytes.substr(8);
  const std::uint64_t result = static_cast<std::uint64_t>(handler(message));
  unsigned char reply[8];
  PutU32(reply, static_cast<std::uint32_t>(result));
  PutU32(reply + 4, static_cast<std::uint32_t>(result >> 32));
  // The reply fits any socket buffer; a sender that stopped reading is left.
  pollfd out{p.fd, POLLOUT, 0};
  if (::poll(&out, 1, kReplyTimeoutMs) > 0) SendAll(p.fd, reply, sizeof reply);
  ::close(p.fd);
}

}  // namespace qy
