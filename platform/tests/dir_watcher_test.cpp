/*
 * Checks a folder watcher against real folders: which changes it reports, under which id, and how
 * often. Each test makes changes on disk, then calls Changes, which waits on the watcher's
 * descriptor and collects the ids. Reading also empties what is pending, so every batch of changes
 * must be collected before the next one is made.
 */
#include "platform/dir_watcher.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <filesystem>
#include <fstream>

namespace qy {
namespace {

namespace fs = std::filesystem;

class DirWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder per test: ctest runs the tests side by side.
    base = fs::path(LUMI_TEST_BINARY_DIR) /
           ("dir_watcher_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Nothing is removed after a test, so what an earlier run left goes here; otherwise creating
    // the same folders again would cause no change to report.
    fs::remove_all(base);
    fs::create_directories(base / "watched");
    fs::create_directories(base / "other");
  }
  // The changes pending once the descriptor says so (none after a second).
  std::vector<int> Changes() {
    pollfd p{watcher.Fd(), POLLIN, 0};
    // An expected empty result costs the full second, as only the timeout can show that nothing
    // came.
    if (::poll(&p, 1, 1000) <= 0) return {};
    return watcher.ReadChanges();
  }
  fs::path base;
  TDirWatcher watcher;
};

TEST_F(DirWatcherTest, ABurstOfFolderChangesIsReportedOnceAndFilesAreNot) {
  ASSERT_GE(watcher.Fd(), 0);
  const int id = watcher.Watch((base / "watched").string());
  const int other = watcher.Watch((base / "other").string());
  ASSERT_GE(id, 0);
  ASSERT_NE(id, other);

  for (int i = 0; i < 50; ++i) fs::create_directory(base / "watched" / ("d" + std::to_string(i)));
  fs::rename(base / "watched" / "d1", base / "watched" / "renamed");
  fs::remove(base / "watched" / "d2");
  fs::create_directories(base / "watched" / "d3" / "deeper");  // below: not this folder's change
  // Fifty creations, a rename and a removal were all pending, yet the id must come exactly once.
  EXPECT_EQ(Changes(), std::vector<int>{id});

  std::ofstream(base / "watched" / "file.txt") << "x";
  std::ofstream(base / "other" / "file.txt") << "x";
  EXPECT_TRUE(Changes().empty()) << "files are not folders";

  // Shows that the file events before it did not stop the reports, and that the second folder
  // answers under its own id.
  fs::create_directory(base / "other" / "new");
  EXPECT_EQ(Changes(), std::vector<int>{other});
}

TEST_F(DirWatcherTest, WatchesAreCountedAndAVanishedFolderIsReportedOnce) {
  const int id = watcher.Watch((base / "watched").string());
  // Watching the same folder again gives the same id and raises its count to two, so it takes two
  // Unwatch calls to end the reports.
  EXPECT_EQ(watcher.Watch((base / "watched").string()), id);
  watcher.Unwatch(id);
  fs::create_directory(base / "watched" / "still");
  EXPECT_EQ(Changes(), std::vector<int>{id}) << "one Watch is left";
  watcher.Unwatch(id);
  fs::create_directory(base / "watched" / "unseen");
  EXPECT_TRUE(Changes().empty());

  const int gone = watcher.Watch((base / "other").string());
  fs::remove_all(base / "other");
  EXPECT_EQ(Changes(), std::vector<int>{gone});
  // The removal itself ends the watch, without any Unwatch from the caller.
  EXPECT_FALSE(watcher.Watching(gone));
  watcher.Unwatch(gone);  // already dropped: nothing to do

  EXPECT_EQ(watcher.Watch((base / "missing").string()), -1);
  std::ofstream(base / "plain") << "x";
  EXPECT_EQ(watcher.Watch((base / "plain").string()), -1) << "only folders";
}

}  // namespace
}  // namespace qy
