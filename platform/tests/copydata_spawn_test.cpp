#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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
  ASSERT_TRUE(receiver.HandleOne([&](const CopyDataMessage& m) { got = m; return 1; }, 10000));
  EXPECT_EQ(got.code, 42u);
  EXPECT_TRUE(got.hasData);
  EXPECT_EQ(got.data, bytes);
  ASSERT_TRUE(receiver.HandleOne([&](const CopyDataMessage& m) { got = m; return -5; }, 10000));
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

}  // namespace
}  // namespace qy
