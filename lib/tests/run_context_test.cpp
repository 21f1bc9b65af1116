// Run contexts: the scope that puts one in force on a thread, what a new one
// starts with, and two runs on two threads that share none of their state.
#include <barrier>
#include <fstream>
#include <thread>

#include "lib/tests/test_support.h"

namespace qy::testing {
namespace {

class RunContextTest : public FoundationTest {};

TEST_F(RunContextTest, ScopesNestAndGiveBackTheContextInForceBefore) {
  ASSERT_EQ(&CurrentRun(), run_.get());
  {
    TRunContext inner;
    TRunScope scope(inner);
    EXPECT_EQ(&CurrentRun(), &inner);
    CurrentRun().qyMuteMode = true;
    MsgMultiAdd("inner");
    EXPECT_EQ(MsgProgressOpen(0), nullptr);  // muted
    {
      TRunContext innermost;
      TRunScope again(innermost);
      EXPECT_FALSE(CurrentRun().qyMuteMode);
      EXPECT_NE(MsgProgressOpen(0), nullptr);
      EXPECT_EQ(ProgressMessageCount(), 1);
    }
    EXPECT_EQ(&CurrentRun(), &inner);
    EXPECT_EQ(ProgressMessageCount(), 0);
  }
  EXPECT_EQ(&CurrentRun(), run_.get());
  EXPECT_FALSE(CurrentRun().qyMuteMode);
  EXPECT_FALSE(CurrentRun().MsgMultiLines);
}

TEST_F(RunContextTest, AThreadThatOpensNoScopeUsesTheDefaultContext) {
  TRunContext* seen = nullptr;
  std::thread([&] { seen = &CurrentRun(); }).join();
  EXPECT_EQ(seen, &DefaultRunContext());
  EXPECT_NE(&CurrentRun(), &DefaultRunContext());
}

TEST_F(RunContextTest, ANewContextTakesTheProcessLanguageAndAMuteService) {
  BindLanguageLibrary(FAKE_SUITE, "xx");
  TRunContext run;
  EXPECT_FALSE(run.qyMuteMode);
  ASSERT_TRUE(run.Language);
  EXPECT_EQ(run.Language.Short(0), "xx");
  EXPECT_EQ(run.UI().MessageBox("?", "", MB_YESNO), IDYES);  // nobody asked
  EXPECT_TRUE(ui_->asked.empty());
  // Unbinding drops the process binding and the texts of the run in force;
  // a run that took the texts keeps its library loaded.
  UnbindLanguageLibrary();
  EXPECT_FALSE(LangTextsBound());
  EXPECT_EQ(run.Language.Short(0), "xx");
  EXPECT_FALSE(TRunContext().Language);
}

// What one run saw on its thread, read after the join.
struct RunRecord {
  std::vector<std::string> values, errorTexts;
  std::vector<int> progressWindows;
  std::vector<ScriptedUIService::Asked> boxes;
};

constexpr int kRounds = 50;

// One run: opens its configuration key, gathers lines, opens a progress
// window, then (once the other run has done the same) reads and shows them.
RunRecord RunOnThisThread(bool mute, const char* internalError, const char* key,
                          std::barrier<>& step) {
  auto ui = std::make_unique<ScriptedUIService>();
  ScriptedUIService& asked = *ui;
  TRunContext run(std::move(ui));
  run.qyMuteMode = mute;
  if (internalError)
    run.Language.Short = [internalError](std::uint16_t n) { return n == 2 ? internalError : ""; };
  TRunScope scope(run);
  RunRecord record;
  for (int i = 0; i < kRounds; ++i) {
    OpenConfig(crUser, key, true);
    MsgMultiReset();
    MsgMultiAdd(std::string("Lines of ") + key);
    MsgProgressOpen(0);
    step.arrive_and_wait();
    record.values.push_back(ConfigAsString("Name", true));
    record.errorTexts.push_back(ECorvalenError(2, "").Message());
    record.progressWindows.push_back(ProgressMessageCount());
    MsgMultiInfo();
    MsgProgressCloseAll();
    CloseConfig();
    step.arrive_and_wait();
  }
  record.boxes = asked.asked;
  return record;
}

TEST_F(RunContextTest, TwoRunsOnTwoThreadsKeepTheirOwnState) {
  std::ofstream(P("Lumidesk.ini")) << "[Shop]\nName=first\n[Stock]\nName=second\n";
  ProcessSetup().MainConfig = std::make_unique<TConfig>(P("Lumidesk.ini"));
  std::barrier<> step(2);
  RunRecord french, english;
  std::thread one([&] { french = RunOnThisThread(false, "Erreur interne", "Shop", step); });
  std::thread two([&] { english = RunOnThisThread(true, nullptr, "Stock", step); });
  one.join();
  two.join();

  EXPECT_EQ(french.values, std::vector<std::string>(kRounds, "first"));
  EXPECT_EQ(english.values, std::vector<std::string>(kRounds, "second"));
  EXPECT_EQ(french.errorTexts, std::vector<std::string>(kRounds, "Erreur interne"));
  EXPECT_EQ(english.errorTexts, std::vector<std::string>(kRounds, "Internal error"));
  EXPECT_EQ(french.progressWindows, std::vector<int>(kRounds, 1));
  EXPECT_EQ(english.progressWindows, std::vector<int>(kRounds, 0));  // muted: none
  ASSERT_EQ(french.boxes.size(), std::size_t(kRounds));
  for (const auto& box : french.boxes) EXPECT_EQ(box.text, "Lines of Shop");
  EXPECT_TRUE(english.boxes.empty());
  // The run of this thread saw none of it.
  EXPECT_TRUE(ui_->asked.empty());
  EXPECT_FALSE(CurrentRun().MsgMultiLines);
  EXPECT_FALSE(CurrentRun().ConfigKey);
}

}  // namespace
}  // namespace qy::testing
