/*
 * Checks the working log and the trace by reading back the files they write in the test's private
 * folder. Expected texts are spelled out to the last "\r\n", with patterns where a date and time
 * stand, so a change of layout shows up here. The tests also cover what happens when a file cannot
 * be had: a locked log makes the writer wait, and an unusable trace file sends the entry to a
 * numbered one.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <regex>

#include "lib/tests/test_support.h"

namespace qy::testing {
namespace {

using WorkLogTest = FoundationTest;
namespace fs = std::filesystem;

TEST_F(WorkLogTest, LogHeaderAndEntries) {
  EXPECT_FALSE(LogActive());
  LogInfo("dropped");  // no log open: nothing happens
  OpenWorkingLog();
  EXPECT_TRUE(LogActive());
  // With no name given, the log is called after the program: the fixture's "prog" becomes
  // "progLog.txt" in the same folder.
  EXPECT_EQ(Process().qyWorkingLogFileName, (folder_ / "progLog.txt").string());

  LogInfo("plain");
  LogInfo("stamped", true);
  LogInfo("two\r\nlines");
  LogInfo("");
  LogInfo(std::string(12000, 'x'));
  LogError("bad");
  const std::string log = ReadFile(folder_ / "progLog.txt");
  const std::string expectedStart =
      "==================== progLog.txt ====================\r\nQuillory\r\nplain\r\n\r\n\r\n";
  EXPECT_EQ(log.substr(0, expectedStart.size()), expectedStart);
  EXPECT_TRUE(std::regex_search(
      log,
      std::regex("\r\n\\*\\*\\*\\*\\* \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d\tstamped\r\n")))
      << log;
  // A text of several lines is set off by a blank line before and after; the second blank line
  // here is the empty entry.
  EXPECT_NE(log.find("\r\n\r\ntwo\r\nlines\r\n\r\n\r\n"), std::string::npos);
  // The entry is cut to 10,000 characters with its line end.
  EXPECT_NE(log.find("\r\n" + std::string(9998, 'x') + "\r\n"), std::string::npos);
  // The 10,000 include the two characters of the line end, so 9998 are left for the text and a run
  // of 9999 must not occur.
  EXPECT_EQ(log.find(std::string(9999, 'x')), std::string::npos);
  EXPECT_TRUE(std::regex_search(log, std::regex("\tError:\r\nbad\r\n\r\n$")));
}

TEST_F(WorkLogTest, MuteLogHasNoTitleLine) {
  // Set before the log is opened, so that its heading comes without the "Quillory" line.
  CurrentRun().qyMuteMode = true;
  OpenWorkingLog((folder_ / "web.txt").string());
  LogInfo("entry");
  EXPECT_EQ(ReadFile(folder_ / "web.txt"),
            "==================== web.txt ====================\r\nentry\r\n");
}

TEST_F(WorkLogTest, LockedLogWaitsForTheOtherWriter) {
  OpenWorkingLog((folder_ / "log.txt").string());
  LogInfo("first");
  // A lock taken with flock belongs to the opening of the file, so a descriptor opened here
  // conflicts with the log's own even within one process.
  const int fd = ::open((folder_ / "log.txt").c_str(), O_RDWR);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  // Another writer holds the file for a moment; the entry waits, then lands.
  std::thread release([fd] {
    // Long enough for the entry below to meet the lock; closing the only descriptor then frees it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::close(fd);
  });
  LogInfo("second");
  // A thread must be joined before its object is destroyed, or the program is ended.
  release.join();
  EXPECT_NE(ReadFile(folder_ / "log.txt").find("first\r\nsecond\r\n"), std::string::npos);
  EXPECT_GT(ui_->pendingProcessed, 0);  // the wait keeps windows alive
}

TEST_F(WorkLogTest, TraceFileAndReset) {
  OpenTrace(true, true);
  EXPECT_EQ(Process().qyTraceFileName, (folder_ / "Trace.txt").string());
  // Stops the test if nothing was announced, since the next line reads the first element.
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_EQ(ui_->asked[0].text, "Trace activée");
  Trace("line");
  OpenTrace(false, true);  // already open: no second announce
  EXPECT_EQ(ui_->asked.size(), 1u);
  const std::string trace = ReadFile(folder_ / "Trace.txt");
  EXPECT_TRUE(std::regex_search(
      trace, std::regex("^\r\n\r\n\\*\\*\\*\\*\\* [^\t]+\tOuverture trace\r\nline\r\n$")))
      << trace;
  // The first argument asks for a fresh file: the earlier "line" is gone afterwards, whereas the
  // call with false above kept it.
  OpenTrace(true, false);
  EXPECT_EQ(ReadFile(folder_ / "Trace.txt").find("line"), std::string::npos);
}

TEST_F(WorkLogTest, TraceFallsBackToNumberedFiles) {
  ProcessSetup().qyTraceFileName = (folder_ / "Trace.txt").string();
  // Folders named like the trace files make them unwritable, even for root.
  fs::create_directory(folder_ / "Trace.txt");
  fs::create_directory(folder_ / "Trace1.txt");
  Trace("entry");
  const std::string t2 = ReadFile(folder_ / "Trace2.txt");
  // The failures come before the entry, the latest first: Trace1.txt, then Trace.txt.
  EXPECT_EQ(t2, "Trace: Can't open file " + (folder_ / "Trace1.txt").string() +
                    "\r\nTrace: Can't open file " + (folder_ / "Trace.txt").string() +
                    "\r\nentry\r\n");
  // When all eleven files fail the entry is lost, silently.
  for (int i = 2; i <= 10; ++i) {
    // Trace2.txt is a real file by now and has to go before a folder can take its name; for the
    // others there is nothing to remove.
    fs::remove(folder_ / ("Trace" + std::to_string(i) + ".txt"));
    fs::create_directory(folder_ / ("Trace" + std::to_string(i) + ".txt"));
  }
  Trace("lost");
  // The numbers end at 10, which with the unnumbered name makes eleven tries.
  EXPECT_FALSE(fs::exists(folder_ / "Trace11.txt"));
}

}  // namespace
}  // namespace qy::testing
