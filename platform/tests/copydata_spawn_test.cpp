#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "platform/copydata.h"
#include "platform/spawn.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

TEST(CopyData, FrameCrossesBetweenProcesses) {
  const std::string cls = "TTestReceiver " + std::to_string(getpid());
  CopyDataReceiver receiver(cls);
  ASSERT_TRUE(receiver.Ok());
  EXPECT_FALSE(CopyDataReceiver(cls).Ok());  // one live receiver per class

  const std::string bytes("A\r\nB\r\n\0", 7);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const auto withList = SendCopyData(cls, {42, true, bytes});
    const auto withoutList = SendCopyData(cls, {7, false, {}});
    _exit(withList == 1 && withoutList == -5 ? 0 : 1);
  }
  CopyDataMessage got;
  ASSERT_TRUE(receiver.HandleOne(
      [&](const CopyDataMessage& m) {
        got = m;
        return 1;
      },
      10000));
  EXPECT_EQ(got.code, 42u);
  EXPECT_TRUE(got.hasData);
  EXPECT_EQ(got.data, bytes);
  ASSERT_TRUE(receiver.HandleOne(
      [&](const CopyDataMessage& m) {
        got = m;
        return -5;
      },
      10000));
  EXPECT_EQ(got.code, 7u);
  EXPECT_FALSE(got.hasData);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(CopyData, NobodyListening) {
  EXPECT_FALSE(SendCopyData("TNoSuchWindow", {1, false, {}}).has_value());
  // A socket left behind by a program that died is taken over.
  const std::string cls = "TStale" + std::to_string(getpid());
  { CopyDataReceiver first(cls); }
  fs::path stale = CopyDataSocketPath(cls);
  EXPECT_FALSE(fs::exists(stale));
  CopyDataReceiver second(cls);
  EXPECT_TRUE(second.Ok());
  EXPECT_EQ(fs::path(CopyDataSocketPath("a/b c")).filename(), "a%2Fb%20c.sock");
}

// A sender that connects and stays silent, and one that trickles its frame,
// hold nobody up: the message of a sender that came after them is handled
// while they are still connected.
TEST(CopyData, SlowSendersDelayNoOther) {
  const std::string cls = "TSlow" + std::to_string(getpid());
  CopyDataReceiver receiver(cls);
  ASSERT_TRUE(receiver.Ok());
  const auto connect = [&] {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = CopyDataSocketPath(cls);
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return fd;
  };
  const int silent = connect();
  const int trickling = connect();
  ASSERT_EQ(::send(trickling, "\x01\x00", 2, MSG_NOSIGNAL), 2);
  std::thread sender([&] { EXPECT_EQ(SendCopyData(cls, {9, false, {}}), 3); });
  CopyDataMessage got;
  EXPECT_TRUE(receiver.HandleOne(
      [&](const CopyDataMessage& m) {
        got = m;
        return 3;
      },
      60000));
  EXPECT_EQ(got.code, 9u);
  sender.join();
  // Neither slow sender was waited for, so neither has been dropped yet.
  for (int fd : {silent, trickling}) {
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0);
    ::close(fd);
  }
}

// In a runtime folder others can write to, a suite folder made beforehand by
// somebody else is not used: no socket is made or connected to there.
TEST(CopyData, SuiteFolderThatIsNotOursAloneIsRefused) {
  const fs::path runtime = fs::path(LUMI_TEST_BINARY_DIR) / "work" / "shared_runtime";
  fs::remove_all(runtime);
  fs::create_directories(runtime / "lumidesk");
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string before = saved ? saved : "";
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  const std::string cls = "TShared" + std::to_string(getpid());
  // Open to everyone; then, where this test may, private but another user's.
  ::chmod((runtime / "lumidesk").c_str(), 0777);
  EXPECT_EQ(CopyDataSocketPath(cls), "");
  EXPECT_FALSE(CopyDataReceiver(cls).Ok());
  EXPECT_FALSE(SendCopyData(cls, {1, false, {}}).has_value());
  if (::geteuid() == 0) {
    ::chmod((runtime / "lumidesk").c_str(), 0700);
    ASSERT_EQ(::chown((runtime / "lumidesk").c_str(), 65534, 65534), 0);
    EXPECT_EQ(CopyDataSocketPath(cls), "");
    // Ours again, but the listener runs as another user: nothing is sent to it.
    ASSERT_EQ(::chown((runtime / "lumidesk").c_str(), 0, 0), 0);
    const std::string path = CopyDataSocketPath(cls);
    ASSERT_NE(path, "");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::memcpy(addr.sun_path, path.c_str(), path.size());
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(1);
      if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::listen(fd, 4) != 0) _exit(1);
      if (::write(ready[1], "x", 1) != 1) _exit(1);
      const int conn = ::accept(fd, nullptr, nullptr);
      char header[8];
      // Anything received is a leak: answer it to show it arrived.
      if (conn >= 0 && ::recv(conn, header, sizeof header, MSG_WAITALL) == 8) {
        const char reply[8] = {1};
        if (::send(conn, reply, 8, 0) != 8) _exit(1);
      }
      _exit(0);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_FALSE(SendCopyData(cls, {1, false, {}}).has_value());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
  }
  if (saved) ::setenv("XDG_RUNTIME_DIR", before.c_str(), 1);
  else ::unsetenv("XDG_RUNTIME_DIR");
}

// Programs starting at the same moment: exactly one of them gets the class,
// and a message reaches that one.
TEST(CopyData, ReceiversStartingTogetherClaimTheClassOnce) {
  const std::string cls = "TRace" + std::to_string(getpid());
  constexpr int kThreads = 8;
  for (int round = 0; round < 20; ++round) {
    std::vector<std::unique_ptr<CopyDataReceiver>> receivers(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        receivers[std::size_t(i)] = std::make_unique<CopyDataReceiver>(cls);
      });
    for (auto& t : threads) t.join();
    CopyDataReceiver* owner = nullptr;
    int owners = 0;
    for (auto& r : receivers)
      if (r->Ok()) {
        owner = r.get();
        ++owners;
      }
    ASSERT_EQ(owners, 1) << "round " << round;
    std::thread sender([&] { EXPECT_EQ(SendCopyData(cls, {1, false, {}}), 7); });
    EXPECT_TRUE(owner->HandleOne([](const CopyDataMessage&) { return 7; }, 10000));
    sender.join();
  }
}

TEST(Spawn, ArgumentsAreNeverInterpretedByAShell) {
  const fs::path folder = fs::path(LUMI_TEST_BINARY_DIR) / "work" / "spawn";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string odd = (folder / "a b;touch x $(id)`id`").string();
  EXPECT_EQ(RunProgram({"touch", odd}), 0);
  EXPECT_TRUE(fs::exists(odd));
  EXPECT_EQ(fs::directory_iterator(folder) == fs::directory_iterator(), false);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  EXPECT_EQ(RunProgram({"false"}), 1);
  EXPECT_NE(RunProgram({"/no/such/program"}), 0);
  EXPECT_EQ(SpawnProgram({}), -1);
}

// A child holds the other end of a socket pair as its descriptor 3: a shell
// that echoes what comes in sends every frame back.
TEST(CopyData, FramesOnASocketPairWithAChild) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  const pid_t child = SpawnProgramWithFd({"/bin/sh", "-c", "cat <&3 >&3"}, ends[1], 3);
  ASSERT_GT(child, 0);
  close(ends[1]);
  const std::string bytes("-6328\0", 6);
  ASSERT_TRUE(PostCopyDataOn(ends[0], {1024, true, bytes}));
  const auto echoed = ReadCopyDataOn(ends[0], 10000);
  ASSERT_TRUE(echoed);
  EXPECT_EQ(echoed->code, 1024u);
  EXPECT_EQ(echoed->data, bytes);
  // A frame without data comes back as its 8-byte header: read as a result,
  // its low word is the code.
  EXPECT_EQ(SendCopyDataOn(ends[0], {5, false, {}}, 10000), std::optional<std::int64_t>(5));
  ASSERT_TRUE(AnswerCopyDataOn(ends[0], 3));
  const auto answer = ReadCopyDataOn(ends[0], 10000);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->code, 3u);
  EXPECT_FALSE(answer->hasData);
  close(ends[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The other end gone, a reader learns it at once.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  close(ends[1]);
  EXPECT_FALSE(ReadCopyDataOn(ends[0], -1));
  EXPECT_FALSE(SendCopyDataOn(ends[0], {1, false, {}}, -1));
  close(ends[0]);
}

}  // namespace
}  // namespace qy
