/*
 * Tests the task rules on fixed times and the scheduler on a real file in a temporary folder. The
 * rule tests compare inputs with expected results. The scheduler tests write a task file, drive
 * TScheduler with times they choose, and compare the requests made, the list printed or the text
 * left in the file. A callback that records paths takes the place of the network, and no test
 * waits for the real clock.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "programs/taskclock/scheduler.h"

namespace qy::taskclock {
namespace {

using namespace std::chrono;

// Seconds are added as a duration, so values past 59 carry over: 8:00 with 90 seconds is 08:01:30.
TLocalTime At(int y, unsigned m, unsigned d, int h, int n, int s = 0) {
  return TLocalTime(sys_days(year_month_day{year(y), month(m), day(d)}).time_since_epoch()) +
         hours(h) + minutes(n) + seconds(s);
}

// Wednesday 16 September 2026 (a 30-day month), 10:00.
const TLocalTime kNow = At(2026, 9, 16, 10, 0);

TEST(TaskclockNextTime, RulesOnAFixedClock) {
  struct Case {
    const char* when;
    const char* expected;  // schedule text of the next time
    bool oneShot;
  };
  // Day names count from a Wednesday at 10:00: Monday is five days on, Wednesday 09:00 has passed
  // and goes a week on, and Wednesday 11:00 is still today.
  const Case cases[] = {
      {"12:00", "16/09/2026 12:00:00", false},
      {"10:00", "16/09/2026 10:00:00", false},  // not earlier than now: today
      {"08:00", "17/09/2026 08:00:00", false},
      {"9:59:59", "17/09/2026 09:59:59", false},
      {"Lun 07:30", "21/09/2026 07:30:00", false},
      {"mon 07:30", "21/09/2026 07:30:00", false},
      {"Wed 09:00", "23/09/2026 09:00:00", false},
      {"MER 11:00", "16/09/2026 11:00:00", false},
      {"Dim 00:00", "20/09/2026 00:00:00", false},
      {"31 06:00", "01/10/2026 06:00:00", false},  // beyond the month's end runs over
      {"5 06:00", "05/10/2026 06:00:00", false},
      {"16 09:00", "16/10/2026 09:00:00", false},
      {"16 11:00", "16/09/2026 11:00:00", false},
      {"0 06:00", "01/10/2026 06:00:00", false},  // numbers count as at least 1
      {"14/07 12:00", "14/07/2027 12:00:00", false},
      {"25/12 08:00", "25/12/2026 08:00:00", false},
      {"14/07/2005 12:00", "14/07/2005 12:00:00", true},
      {"1/1/2027 00:00", "01/01/2027 00:00:00", true},
      {"Monday 07:30", "ERROR0", false},
      {"29/02 12:00", "ERROR0", false},
      {"31/09/2026 08:00", "ERROR0", false},
      {"1/2/3/4 08:00", "ERROR0", false},
      {"", "ERROR0", false},
      {"tomorrow", "ERROR0", false},
      {"08:61", "ERROR0", false},
      {"24:00", "ERROR0", false},
      {"x 08:00", "ERROR0", false},
      {"12 noon", "ERROR0", false},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected flag, so a function that left it alone would fail.
    bool oneShot = !c.oneShot;
    const TNextTime next = ComputeNextTime(c.when, kNow, oneShot);
    EXPECT_EQ(ScheduleTimeText(next), c.expected) << "when-text \"" << c.when << "\"";
    // The flag is not compared for an invalid time: "31/09/2026" has three numbers and sets it
    // before the date is refused.
    if (next.State == TNextState::At) {
      EXPECT_EQ(oneShot, c.oneShot) << c.when;
    }
  }
}

TEST(TaskclockCommand, MarkersInOrder) {
  // The first broken rule decides: "userid=a" breaks all four and still gives ERROR1.
  const std::pair<const char*, const char*> cases[] = {
      {"run?report=sales.qnd&dest=File", "run?report=sales.qnd&dest=File"},
      {"Report?report=x&dest=File", "ERROR1"},
      {"run?dest=File", "ERROR2"},
      {"run?report=x.qnd", "ERROR3"},
      {"run?report=x.qnd&dest=File&UserId=bob", "ERROR4"},
      {"RUN?REPORT=x&DEST=File&password=1", "ERROR4"},
      {"userid=a", "ERROR1"},
  };
  for (const auto& [command, expected] : cases) EXPECT_EQ(CheckedCommand(command), expected);
}

TEST(TaskclockCommand, AnAddressWithoutItsSlashMeansTheSamePlace) {
  const std::pair<const char*, const char*> cases[] = {
      {"127.0.0.1:8080/", "http://127.0.0.1:8080/run"},
      {"127.0.0.1:8080", "http://127.0.0.1:8080/run"},
      {"host/site/", "http://host/site/run"},
      {"host/site", "http://host/site/run"},
  };
  for (const auto& [address, url] : cases) EXPECT_EQ(TaskRequestUrl(address, "run"), url);
}

TEST(TaskclockCommand, QueryBecomesFormFields) {
  // The doubled "&" adds no empty field, and both "%zz" and the cut-off "%4" come through
  // unchanged.
  EXPECT_EQ(
      QueryFormFields("report=a%20b.qnd&dest=Mail:x+y.txt&&Confirm=0&bad=%zz%4"),
      (std::vector<std::string>{"report=a b.qnd", "dest=Mail:x y.txt", "Confirm=0", "bad=%zz%4"}));
  EXPECT_TRUE(QueryFormFields("").empty());
}

// Gives a test its own folder, the path of its task file and a list of the requests made.
class TaskclockFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep test processes running side by side out of each
    // other's folders.
    folder_ = std::filesystem::temp_directory_path() /
              ("taskclock_test_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    path_ = (folder_ / "Taskclock.ini").string();
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // Binary mode keeps line ends as written, so Read can be compared exactly. The temporary stream
  // closes at the end of the statement, before a scheduler opens the file.
  void Write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string Read() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The callback holds this and appends to calls_, so the scheduler must not outlive the fixture.
  TScheduler Recording() {
    return TScheduler(path_, [this](const std::string& path) {
      calls_.push_back(path);
      return true;
    });
  }

  std::filesystem::path folder_;
  std::string path_;
  std::vector<std::string> calls_;
};

TEST_F(TaskclockFile, PlainListGainsItsSectionAndIsListed) {
  Write("A=08:00, run?report=a&dest=File\n");
  TScheduler scheduler = Recording();
  EXPECT_EQ(scheduler.ScheduleText(kNow), "A\t17/09/2026 08:00:00\trun?report=a&dest=File\n");
  // The missing section line must have been added to the file itself, not just in memory.
  EXPECT_EQ(Read(), "[Tasks]\nA=08:00, run?report=a&dest=File\n");
}

TEST_F(TaskclockFile, ScheduleOrdersByNextTimeInvalidFirstDoneLeftOut) {
  Write(
      "[Tasks]\nLate=25/12 08:00, run?report=l&dest=File\nSoon=12:00, run?report=s&dest=File\n"
      "Bad=Monday 07:30, run?report=w&dest=Mail:list.txt\nBob=08:00, "
      "run?report=x&dest=File&UserId=bob\n"
      "[Other]\nIgnored=08:00, run?report=i&dest=File\n");
  TScheduler scheduler = Recording();
  // Two kinds of bad entry show differently: "Bad" has a good command but no valid time, "Bob" a
  // valid time but a marker for its command.
  EXPECT_EQ(scheduler.ScheduleText(kNow),
            "Bad\tERROR0\trun?report=w&dest=Mail:list.txt\n"
            "Soon\t16/09/2026 12:00:00\trun?report=s&dest=File\n"
            "Bob\t17/09/2026 08:00:00\tERROR4\n"
            "Late\t25/12/2026 08:00:00\trun?report=l&dest=File\n");
}

TEST_F(TaskclockFile, PollsCallDueTasksOnceAndMoveThemOn) {
  Write(
      "[Tasks]\nReport1=08:00, run?report=sales.qnd&dest=File\n"
      "Once=14/07/2005 12:00, run?report=o.qnd&dest=File\n"
      "Bob=08:00, run?report=x.qnd&dest=File&UserId=bob\n"
      "Empty=, run?report=e.qnd&dest=File\n"
      "Garbage line without comma & more\n"
      "Broken=no comma & here\n");
  TScheduler scheduler = Recording();
  scheduler.Poll(At(2026, 9, 16, 7, 59, 50));
  // The past one-shot date runs at the first poll and leaves the file; the
  // entry without a comma is reported once, encoded.
  EXPECT_EQ(calls_,
            (std::vector<std::string>{"run?report=o.qnd&dest=File&Confirm=0",
                                      "LogSchedulerError?Task=no%20comma%20%26%20here&Confirm=0"}));
  EXPECT_EQ(Read().find("Once="), std::string::npos);
  EXPECT_NE(Read().find("Report1="), std::string::npos);
  calls_.clear();
  // The first poll moves Report1 to the next day; the second, half a minute later, must find
  // nothing to call.
  scheduler.Poll(At(2026, 9, 16, 8, 0, 0));
  scheduler.Poll(At(2026, 9, 16, 8, 0, 30));
  EXPECT_EQ(calls_, std::vector<std::string>{"run?report=sales.qnd&dest=File&Confirm=0"});
  // Broken has been reported and so has no next time; the line without "=" is not listed at all.
  EXPECT_EQ(scheduler.ScheduleText(At(2026, 9, 16, 8, 1)),
            "Empty\tERROR0\trun?report=e.qnd&dest=File\n"
            "Broken\tERROR0\tLogSchedulerError?Task=no%20comma%20%26%20here\n"
            "Bob\t16/09/2026 08:00:00\tERROR4\n"  // a marker is never called, so never moved on
            "Report1\t17/09/2026 08:00:00\trun?report=sales.qnd&dest=File\n");
}

TEST_F(TaskclockFile, AFailingCallStopsNeitherThePollNorItsRetry) {
  Write("[Tasks]\nA=08:00, run?report=a&dest=File\nB=08:00, run?report=b&dest=File\n");
  // A throws in the first two polls, succeeds in the third and has moved on by the fourth, while B
  // is called once, in the first.
  int failures = 2;
  TScheduler scheduler(path_, [&](const std::string& path) {
    calls_.push_back(path.substr(0, 12));
    if (path.find("report=a") != std::string::npos && failures-- > 0)
      throw std::runtime_error("no connection");
    return true;
  });
  const TLocalTime start = At(2026, 9, 16, 7, 0);
  // Loading at 07:00 makes both tasks due at 08:00 that day; loaded at kNow they would wait until
  // tomorrow.
  scheduler.ReloadTasks(start);
  for (int poll = 0; poll < 4; ++poll) scheduler.Poll(At(2026, 9, 16, 8, 0, 30 * poll));
  EXPECT_EQ(calls_, (std::vector<std::string>{"run?report=a", "run?report=b", "run?report=a",
                                              "run?report=a"}));
}

TEST_F(TaskclockFile, AChangedEntryIsReadAgainAndARemovedOneDropped) {
  Write("[Tasks]\nA=08:00, run?report=a&dest=File\nB=09:00, run?report=b&dest=File\n");
  TScheduler scheduler = Recording();
  scheduler.ReloadTasks(kNow);
  ASSERT_EQ(scheduler.Tasks().size(), 2u);
  // The new text drops B and changes A's name to lower case and its time to 11:00. That is still
  // ahead of kNow, so today's date in the list shows that the entry was read again.
  ASSERT_TRUE(WriteTaskFileText(path_, "[Tasks]\na=11:00, run?report=a&dest=File\n"));
  EXPECT_EQ(scheduler.ScheduleText(kNow), "a\t16/09/2026 11:00:00\trun?report=a&dest=File\n");
  EXPECT_FALSE(std::filesystem::exists(path_ + ".new"));
}

}  // namespace
}  // namespace qy::taskclock
