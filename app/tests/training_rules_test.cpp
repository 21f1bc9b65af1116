/*
 * Checks the training rules without a main window: which report paths are accepted below the demo
 * folder, how the training folder is set up, what a received event does, and how the link to a
 * training program is made and ended. Events go straight into HandleEvent with a host whose
 * callbacks record what they were asked. The link tests use real copy-data messages, one with a
 * listener on its own thread and one with nobody listening. The fixture sets XDG_RUNTIME_DIR
 * first, before a receiver or link exists.
 */
#include "app/training_rules.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/system/copydata.h"

namespace qy::training {
namespace {

namespace fs = std::filesystem;

// A private folder for the test's files and copy-data sockets, so that
// runs side by side never meet.
class TrainingRules : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart. Ids are reused, though, so leftovers of an earlier
    // run are removed before the folder is made.
    dir_ = fs::temp_directory_path() / ("training_rules_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "run");
    // XDG_RUNTIME_DIR is expected to be accessible to its owner alone.
    fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(TrainingRules, ReportsComeOnlyFromTheDemoFolder) {
  const fs::path demo = dir_ / "Live" / "Demo";
  fs::create_directories(demo / "sub");
  fs::create_directories(dir_ / "Live" / "Other");
  // The two links are treated differently: a path through the linked folder is refused, while the
  // linked report is accepted and returned under its name in the demo folder, not its target's.
  fs::create_symlink(dir_ / "Live" / "Other", demo / "out");
  std::ofstream(dir_ / "Live" / "Other" / "Linked.qnd") << "";
  fs::create_symlink(dir_ / "Live" / "Other" / "Linked.qnd", demo / "Linked.qnd");
  // Paths are judged by where they end up. "sub/../Sales.qnd" goes into sub and back, so it stays
  // inside and comes out as "Sales.qnd"; "sub/../../Other/x.qnd" climbs one level further, to
  // Live, and is refused. The report need not exist: Sales.qnd is never created here.
  struct Case {
    std::string relative;
    std::string expected;  // below the demo folder; "" refused
  } cases[] = {
      {"Sales.qnd", "Sales.qnd"},
      {"sub/Sales.qnd", "sub/Sales.qnd"},
      {"sub\\Sales.qnd", "sub/Sales.qnd"},
      {"sub/../Sales.qnd", "Sales.qnd"},
      {"../x.qnd", ""},
      {"..\\x.qnd", ""},
      {"sub/../../Other/x.qnd", ""},
      {"/etc/passwd", ""},
      {"out/x.qnd", ""},             // a linked folder out of the folder
      {"Linked.qnd", "Linked.qnd"},  // a report linked into the folder
      {".", ""},
      {"", ""},
      {std::string(5000, 'a'), ""},  // longer than a file name may be
  };
  for (const Case& c : cases) {
    const std::string got = DemoReportPath(demo.string(), c.relative);
    const std::string want = c.expected.empty() ? "" : (demo / c.expected).string();
    EXPECT_EQ(got, want) << c.relative.substr(0, 40);
  }
  // Without a demo folder even a harmless name gives "".
  EXPECT_EQ(DemoReportPath((dir_ / "missing").string(), "a.qnd"), "");
}

TEST_F(TrainingRules, TheTrainingFolderIsMadeOnce) {
  const fs::path folder = EnsureTrainingFolder(dir_.string());
  EXPECT_EQ(folder, dir_ / "Live" / "Training");
  std::ifstream in(folder / "Folder.ini", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "[Connection]\r\nConnector=TextFile\r\nDatabase=Tx_Demo\r\n");
  // Stands for a user's own settings: the second call must leave an existing Folder.ini as it is.
  std::ofstream(folder / "Folder.ini", std::ios::binary) << "[Connection]\r\nDatabase=Mine\r\n";
  EnsureTrainingFolder(dir_.string());
  std::ifstream again(folder / "Folder.ini", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}),
            "[Connection]\r\nDatabase=Mine\r\n");
}

TEST_F(TrainingRules, ReceivedEvents) {
  const fs::path demo = dir_ / "Demo";
  fs::create_directories(demo);
  bool started = false;
  std::vector<std::string> done;
  int shownError = 0;
  TTrainingHost host;
  // Captured by reference, so setting started further down changes the answer to the state query
  // from 0 to 1.
  host.Started = [&] { return started; };
  host.DemoFolder = [&] { return demo.string(); };
  host.OpenReport = [&](const std::string& path) {
    // An error raised inside a callback must not escape HandleEvent; the "bad.qnd" case expects
    // result 0 instead.
    if (path.ends_with("bad.qnd")) RaiseError(Msg::CantLoad, path);
    done.push_back("open " + fs::path(path).filename().string());
  };
  host.StartExercise = [&](const std::string& id) {
    if (id == "twice") RaiseError(Msg::TrainingAlreadyActive);
    // Records the length, not the text, to show the cut: an id of 300 characters arrives with 255.
    done.push_back("start " + std::to_string(id.size()));
  };
  host.TrainingClosed = [&] { done.push_back("closed"); };
  host.NextAllowed = [&] { done.push_back("next"); };
  host.Log = [&](const std::string&) { done.push_back("logged"); };
  host.ShowError = [&](const std::exception& e) {
    shownError = dynamic_cast<const ECorvalenError&>(e).Number();
  };
  // The result and the action are separate: a path outside the folder gives 0 and a log entry,
  // while an open event without lines gives 1 and opens nothing.
  struct Case {
    std::uint32_t code;
    std::vector<std::string> lines;
    std::int64_t result;
    std::string did;
  } cases[] = {
      {evStateQuery, {}, 0, ""},
      {evOpenDemoReport, {"a.qnd"}, 1, "open a.qnd"},
      {evOpenDemoReport, {"../x.qnd"}, 0, "logged"},
      {evOpenDemoReport, {"bad.qnd"}, 0, ""},
      {evOpenDemoReport, {}, 1, ""},
      {evStartExercise, {"E1"}, 1, "start 2"},
      {evStartExercise, {std::string(300, 'x')}, 1, "start 255"},
      {evStartExercise, {"twice"}, 0, ""},
      {evTrainingClosed, {}, 1, "closed"},
      {evNextAllowed, {}, 1, "next"},
  };
  for (const Case& c : cases) {
    done.clear();
    EXPECT_EQ(HandleEvent(host, c.code, c.lines), c.result) << c.code;
    EXPECT_EQ(done.empty() ? "" : done[0], c.did) << c.code;
  }
  started = true;
  EXPECT_EQ(HandleEvent(host, evStateQuery, {}), 1);
  // An unknown code still counts as answered, with 1, although an error is shown for it.
  EXPECT_EQ(HandleEvent(host, 42, {}), 1);
  EXPECT_EQ(shownError, Msg::BadFunctionCall);
}

// A fake training program: listens under the training class on a thread
// and records what it receives.
class TFakeTraining {
 public:
  TFakeTraining() : receiver_(kTrainingClass) {
    // Started in the constructor's body, when all members the thread uses have been built.
    thread_ = std::thread([this] {
      while (!stop_)
        receiver_.HandleOne(
            [this](const CopyDataMessage& m) {
              std::vector<std::string> lines;
              std::int64_t result = 0;
              const auto code = ReceiveCopyDataMsg(m, lines, result);
              std::lock_guard lock(mutex_);
              events_.push_back({code, lines});
              // Neither 0 nor 1, so a 7 returned by SendEvent can only be this answer passed back.
              return std::int64_t(7);
            },
            50);
    });
  }
  ~TFakeTraining() {
    // Must come before join(), or the loop would never end. The join in turn keeps the thread from
    // using members that are already destroyed.
    stop_ = true;
    thread_.join();
  }
  bool Ok() const { return receiver_.Ok(); }
  std::vector<std::pair<std::uint32_t, std::vector<std::string>>> Events() {
    // The listener thread may be adding an event meanwhile, so a copy is made under the lock.
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  CopyDataReceiver receiver_;
  std::atomic<bool> stop_ = false;
  std::mutex mutex_;
  std::vector<std::pair<std::uint32_t, std::vector<std::string>>> events_;
  std::thread thread_;
};

TEST_F(TrainingRules, TheLinkWithARunningTrainingProgram) {
  const fs::path program = dir_ / "training";
  // The file has to exist, though it is never run here: Start refuses a missing program before it
  // tries to launch anything.
  std::ofstream(program) << "#!/bin/sh\n";
  TFakeTraining fake;
  ASSERT_TRUE(fake.Ok());
  TTrainingLink link;
  // The fake is already listening, so Start has to link to it without launching a program.
  link.StartProgram = [](const std::string&) -> bool {
    ADD_FAILURE() << "started again";
    return false;
  };
  EXPECT_EQ(link.SendEvent(evReportCreationStarted), 0);  // not linked: nothing sent
  // Set to true so that the check after Start shows it being reset for the new link.
  link.NextAllowed = true;
  link.Start(program.string(), LinkLines("Designer", "help.htm", ""));
  EXPECT_TRUE(link.Active());
  EXPECT_FALSE(link.NextAllowed);
  EXPECT_EQ(link.SendEvent(evReportCreationStarted), 7);
  try {
    link.Start(program.string(), {});
    ADD_FAILURE() << "linked twice";
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::TrainingAlreadyActive);
  }
  link.Stop();
  EXPECT_FALSE(link.Active());
  const auto events = fake.Events();
  // Just three: neither the event sent before linking nor the refused second Start reached the
  // program.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].first, evLinked);
  EXPECT_EQ(events[0].second,
            (std::vector<std::string>{"Title=Designer", "ProductHelpFile=help.htm",
                                      std::string("EditorHandle=") + kDesignerClass, "ExerID="}));
  EXPECT_EQ(events[1].first, evReportCreationStarted);
  EXPECT_TRUE(events[1].second.empty());
  EXPECT_EQ(events[2].first, evStop);
}

TEST_F(TrainingRules, AProgramThatNeverListens) {
  TTrainingLink link;
  // Start waits this long for the program to listen, so a short time keeps the failing case quick.
  link.StartWait = std::chrono::milliseconds(100);
  int starts = 0;
  // Counts the launches and reports success each time, so the failure below comes from nobody
  // listening, not from the launch.
  link.StartProgram = [&](const std::string&) { return ++starts > 0; };
  EXPECT_THROW(link.Start((dir_ / "missing").string(), {}), ECorvalenError);
  EXPECT_EQ(starts, 0);
  const fs::path program = dir_ / "training";
  std::ofstream(program) << "#!/bin/sh\n";
  try {
    link.Start(program.string(), {});
    ADD_FAILURE() << "linked without a program";
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::CantLoad);
  }
  EXPECT_EQ(starts, 1);
  EXPECT_FALSE(link.Active());
}

}  // namespace
}  // namespace qy::training
