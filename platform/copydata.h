// Copy-data messages between the suite's programs: a program that would own
// a window of some class listens on a per-user Unix-domain socket named after
// that class; a sender connects, sends one frame and waits for the receiver's
// result, as a synchronous window message would.
//
// Frame (little-endian): 32-bit code, 32-bit byte count n, then n bytes of
// data; the receiver answers with a 64-bit signed result.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qy {

struct CopyDataMessage {
  std::uint32_t code = 0;
  bool hasData = false;  // false: no list was sent (a null data pointer)
  std::string data;      // the bytes sent, closing NUL included
};

// The socket of a window class: <runtime dir>/lumidesk/<class>.sock; the
// class name is escaped so that it is always one plain file name. Empty when
// that folder is not this user's alone (a shared runtime folder where another
// user made it first).
std::string CopyDataSocketPath(const std::string& windowClass);

// Sends one message and waits for the result; nothing when no program of
// this user listens under that class (or the receiver went away before
// answering).
std::optional<std::int64_t> SendCopyData(const std::string& windowClass,
                                         const CopyDataMessage& message);

// The same frames on a connected socket of the program's own, such as one
// end of a socket pair whose other end a child program holds: nobody else can
// reach it, so no class is named and nothing listens.
// Sends one message and waits up to timeoutMs (-1: for ever) for the
// other end's result; nothing when it went away or did not answer in time.
std::optional<std::int64_t> SendCopyDataOn(int fd, const CopyDataMessage& message, int timeoutMs);
// Sends one message and waits for no result (a posted message).
bool PostCopyDataOn(int fd, const CopyDataMessage& message);
// Waits up to timeoutMs (-1: for ever) for one whole message; nothing when
// the other end went away, sent a frame too large, or nothing came in time.
std::optional<CopyDataMessage> ReadCopyDataOn(int fd, int timeoutMs);
// Answers the message just read with its result.
bool AnswerCopyDataOn(int fd, std::int64_t result);

// The listening end, owned by the program that owns the window.
class CopyDataReceiver {
 public:
  // Starts listening; Ok() is false when another live program already
  // listens under that class or the socket cannot be made.
  explicit CopyDataReceiver(const std::string& windowClass);
  ~CopyDataReceiver();
  CopyDataReceiver(const CopyDataReceiver&) = delete;
  CopyDataReceiver& operator=(const CopyDataReceiver&) = delete;

  bool Ok() const { return fd_ >= 0; }
  int Fd() const { return fd_; }  // readable when a sender waits (for event loops)

  // Waits up to timeoutMs (-1: forever) for one message from a program of the
  // same user, hands it to `handler` and sends back its result. Returns false
  // when nothing came in time. Senders are read side by side: one that is
  // slow never delays another, and one whose frame is not whole within a few
  // seconds of connecting (or that runs as another user) is dropped.
  bool HandleOne(const std::function<std::int64_t(const CopyDataMessage&)>& handler, int timeoutMs);

 private:
  using Clock = std::chrono::steady_clock;
  // A connected sender whose frame is not whole yet.
  struct Pending {
    int fd = -1;
    Clock::time_point deadline;
    std::string bytes;  // of the frame so far
  };
  // Takes a waiting sender of this user into pending_; false when none.
  bool Accept();
  // 1 when the sender's frame is whole, 0 when more is to come, -1 when it
  // is to be dropped.
  int ReadSome(Pending& p);
  void Answer(Pending& p, const std::function<std::int64_t(const CopyDataMessage&)>& handler);

  std::vector<Pending> pending_;
  std::string path_;
  int fd_ = -1;
  int lockFd_ = -1;  // held while listening: the claim on the class
};

}  // namespace qy
