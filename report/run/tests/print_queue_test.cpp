/*
 * Drives the print queue with in-memory rows and compares what a run leaves behind: the trace of
 * handled entries, the rectangles of the blocks page by page, the remaining queue and the
 * counters. A QueueRun builds a report from statement lines and may take a cursor by pointer, so
 * the cursor is declared before it. Run performs a whole run, while InitPrintOut followed by
 * PrintQueue fills the queue and then prints a range of pages. Later tests add formulas,
 * crosstabs, contents, searches and sub-reports read from files. Configuration, log and UI service
 * belong to the process, so a test that sets them also puts them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "lib/config.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "lib/worklog.h"
#include "platform/scripted_ui_service.h"
#include "report/model/fixed_blocks.h"
#include "report/model/list_blocks.h"
#include "report/run/report_formula.h"
#include "report/run/tests/queue_test_kit.h"

namespace qy {
namespace {

using testing::MemoryCursor;
using testing::QueueRun;
using Lines = std::vector<std::string>;

// One entry a line, for the messages of failed checks.
std::string Joined(const Lines& lines) {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

// Two group levels: region, then city.
MemoryCursor TwoLevelRows() {
  return MemoryCursor(
      {"REGION", "CITY", "NAME"},
      {{"N", "Lille", "a"}, {"N", "Lille", "b"}, {"N", "Rouen", "c"}, {"S", "Nice", "d"}});
}

// The tabs give the level: a block, its properties or fields, then the properties of a field.
// GroupLevel makes a field the key of that group. Heights are in centimetres, and 1 cm is 100
// pixels in the dumps.
const Lines kGroupedReport{"\tBlock=PageHeader",
                           "\t\tHeight=1",
                           "\tBlock=Detail",
                           "\t\tHeight=0.5",
                           "\t\tField=Region, String, Data, REGION",
                           "\t\t\tGroupLevel=1",
                           "\t\tField=City, String, Data, CITY",
                           "\t\t\tGroupLevel=2",
                           "\tBlock=GroupHeader1",
                           "\t\tHeight=1",
                           "\tBlock=GroupHeader2",
                           "\t\tHeight=1",
                           "\tBlock=GroupFooter1",
                           "\t\tHeight=1",
                           "\tBlock=GroupFooter2",
                           "\t\tHeight=1",
                           "\tBlock=PageFooter",
                           "\t\tHeight=1"};

// The queue keeps room before its front: whatever is put in or taken out
// where, it holds what a vector of the entries would.
TEST(PrintQueue, TheQueueHoldsWhatAVectorOfItsEntriesWould) {
  // Every step is done to the queue and to a plain vector, then the two are compared. The vector
  // defines the right answer.
  TPrintQueue queue;
  std::vector<TQueueEntry> model;
  // A failed ASSERT leaves only this lambda, so the steps go on; the step number in the message
  // tells the first failure from those that follow it.
  const auto same = [&](int step) {
    ASSERT_EQ(queue.size(), model.size()) << step;
    ASSERT_EQ(queue.empty(), model.empty()) << step;
    std::size_t i = 0;
    for (const TQueueEntry& e : queue) {
      EXPECT_EQ(e.Text, model[i].Text) << step << " at " << i;
      EXPECT_EQ(e.Status, model[i].Status) << step << " at " << i;
      EXPECT_EQ(e.Block, model[i].Block) << step << " at " << i;
      EXPECT_EQ(e.EndsSubReport, model[i].EndsSubReport) << step << " at " << i;
      // Index and iterator must reach the same object, not merely equal ones.
      EXPECT_EQ(&queue[i], &*(queue.begin() + std::ptrdiff_t(i))) << step;
      ++i;
    }
    if (!model.empty()) {
      EXPECT_EQ(queue.front().Text, model.front().Text) << step;
      EXPECT_EQ(queue.back().Text, model.back().Text) << step;
    }
    // The position just past the end is refused, also when the queue is empty.
    EXPECT_THROW(queue.at(model.size()), std::out_of_range) << step;
  };
  // An invented address that shows whether the pointer travels with its entry. There is no block
  // behind it, so it may be compared but not followed.
  TReportBlock* const marked = reinterpret_cast<TReportBlock*>(std::uintptr_t(64));
  // A fixed seed repeats the same sequence in each run, so a failing step can be reached again.
  std::uint32_t seed = 12345;
  const auto next = [&](std::uint32_t n) {
    // The product wraps at 32 bits, as unsigned arithmetic does. The lowest 8 bits are shifted out
    // because they repeat after short periods. n must not be 0, which is why callers pass the size
    // plus 1.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  // Long stretches of taking from the front and putting back near it (the
  // rows), of growing at the end, and of taking from the front (the room
  // then grows past the queue and goes), in turn.
  for (int step = 0; step < 6000; ++step) {
    // Stretches of 500 steps: 0 to 499 are phase 0, 500 to 999 phase 1, 1000 to 1499 phase 2, then
    // again from 0. Over 6000 steps each phase comes four times.
    const int phase = (step / 500) % 3;
    const std::uint32_t op = next(10);
    const std::size_t at = next(std::uint32_t(model.size()) + 1);
    const std::size_t nearFront = std::min<std::size_t>(next(3), model.size());
    const std::string text = "e" + std::to_string(step) + (op % 2 ? std::string(20, 'x') : "");
    // Out of ten operations, phase 0 puts in with five and takes out with four, phase 1 puts in
    // with eight and takes out with two, and phase 2 puts in with two and takes from the front
    // with seven. The numbers left over, and removals from an empty queue, do nothing.
    if (phase == 2 ? op < 2 : op < 3 || (phase == 1 && op < 7)) {
      // Phase 1 adds at the end; otherwise operation 0 stays within the first few entries and the
      // others go anywhere.
      const std::size_t where = phase == 1 ? model.size() : op == 0 ? nearFront : at;
      TQueueEntry entry(text, op == 1 ? marked : nullptr, op == 2 ? "sub.qnd" : "");
      entry.Status = TBlockPrintStatus(op);
      model.insert(model.begin() + std::ptrdiff_t(where), entry);
      queue.insert(queue.begin() + std::ptrdiff_t(where), entry);
    } else if (op < 5 && phase != 2) {
      const std::size_t where = op == 3 ? nearFront : at;
      model.insert(model.begin() + std::ptrdiff_t(where), TQueueEntry(text));
      // PutEntry with a text must equal inserting an entry made from that text alone.
      queue.PutEntry(where, text);
    } else if (op < 9 && !model.empty()) {
      // The front in phase 2 and for operations 5 and 6, otherwise any entry. The position is
      // capped at the last one because "at" may equal the size.
      const std::size_t where = op < 7 || phase == 2 ? 0 : std::min(at, model.size() - 1);
      model.erase(model.begin() + std::ptrdiff_t(where));
      // The front can be removed in two ways, so odd operations use pop_front and even ones erase.
      if (where == 0 && op % 2) queue.pop_front();
      else queue.erase(queue.begin() + std::ptrdiff_t(where));
    } else if (op == 9 && phase == 1) {
      model.push_back(TQueueEntry(text));
      queue.emplace_back(text);
    }
    same(step);
    // Happens at steps 1998, 3997 and 5996, so the queue is also filled again after a clear in the
    // middle of its life.
    if (step % 1999 == 1998) {
      model.clear();
      queue.clear();
      same(step);
    }
  }
  // Assigning a list replaces whatever the steps left; -1 marks this last comparison in the
  // messages.
  queue = {{"Detail"}, {"@Next"}};
  model = {{"Detail"}, {"@Next"}};
  same(-1);
}

TEST(PrintQueue, AReportWithoutDataOrGroupsPrintsItsDetailOnce) {
  QueueRun run({"\tBlock=Detail", "\t\tHeight=0.5"});
  run.device.InitPrintOut({}, skNone);
  // The page's own blocks are not queued. They show up in the trace below, where "@NewPage" brings
  // Background and PageHeader and "@EndOfLastPage" brings PageSkip and PageFooter. "@IncRowIndex"
  // likewise enters only once the Detail block prints.
  EXPECT_EQ(run.device.QueueTexts(), (Lines{"@NewPage", "@ResetCalc:0", "GroupHeader0", "Detail",
                                            "@Next", "@EndOfLastPage"}));
  run.device.PrintQueue(1, 0);
  EXPECT_EQ(run.device.Trace,
            (Lines{"@NewPage", "Background", "PageHeader", "@ResetCalc:0", "GroupHeader0", "Detail",
                   "@IncRowIndex", "@Next", "@EndOfLastPage", "PageSkip", "PageFooter"}));
  // The trace names blocks the report does not have, but only existing ones get a rectangle. It is
  // written as left,top widthxheight: 1280 is the page's 1480 less two margins of 100.
  EXPECT_EQ(run.Dump(), (Lines{"page 1", "Detail 100,100 1280x50"}));
  EXPECT_EQ(run.device.RowIndex, 1);
  EXPECT_TRUE(run.device.Queue.empty());
}

TEST(PrintQueue, GroupBreaksQueueFootersThenHeadersOuterLevelFirst) {
  MemoryCursor rows = TwoLevelRows();
  QueueRun run(kGroupedReport, &rows);
  run.Run();
  const Lines& t = run.device.Trace;
  // The city changes after row 2, the region after row 3.
  const Lines cityBreak{
      "Detail",       "@IncRowIndex", "@Next", "GroupFooter2", "@SwitchToCurrentValues",
      "@ResetCalc:2", "GroupHeader2", "Detail"};
  // Footers close from the inner level to the outer one while the old row's values still hold.
  // After "@SwitchToCurrentValues" each level is reset and its header printed, from the outer
  // level to the inner. At the end of the data the footers are followed by the report's own
  // GroupFooter0.
  const Lines regionBreak{
      "@Next",        "GroupFooter2",   "GroupFooter1", "@SwitchToCurrentValues",
      "@ResetCalc:1", "GroupHeader1",   "@ResetCalc:2", "GroupHeader2",
      "Detail",       "@IncRowIndex",   "@Next",        "GroupFooter2",
      "GroupFooter1", "@EndOfLastPage", "GroupFooter0", "PageFooter"};
  EXPECT_NE(std::search(t.begin(), t.end(), cityBreak.begin(), cityBreak.end()), t.end())
      << Joined(t);
  // Compared from the last entry backwards, so these entries must be the very end of the trace and
  // not just occur somewhere in it.
  EXPECT_TRUE(std::equal(regionBreak.rbegin(), regionBreak.rend(), t.rbegin())) << Joined(t);
  // Each block begins where the one above ends: PageHeader 100 to 200, GroupHeader1 to 300,
  // GroupHeader2 to 400, then two rows of 50. The PageFooter lies at the bottom instead: 2100 -
  // 100 - 100 = 1900.
  EXPECT_EQ(run.Dump(),
            (Lines{"page 1", "PageHeader 100,100 1280x100", "GroupHeader1 100,200 1280x100",
                   "GroupHeader2 100,300 1280x100", "Detail 100,400 1280x50",
                   "Detail 100,450 1280x50", "GroupFooter2 100,500 1280x100",
                   "GroupHeader2 100,600 1280x100", "Detail 100,700 1280x50",
                   "GroupFooter2 100,750 1280x100", "GroupFooter1 100,850 1280x100",
                   "GroupHeader1 100,950 1280x100", "GroupHeader2 100,1050 1280x100",
                   "Detail 100,1150 1280x50", "GroupFooter2 100,1200 1280x100",
                   "GroupFooter1 100,1300 1280x100", "PageFooter 100,1900 1280x100"}));
}

TEST(PrintQueue, FootersReadThePreviousRowAndHeadersTheNewOne) {
  MemoryCursor rows = TwoLevelRows();
  QueueRun run({"\tBlock=Detail", "\t\tHeight=0.5", "\t\tField=Region, String, Data, REGION",
                "\t\t\tGroupLevel=1", "\tBlock=GroupHeader1", "\tBlock=GroupFooter1"},
               &rows);
  Lines seen;
  // The handlers read the cursor itself, so the list shows which row the run offers at that
  // moment: a footer still gets the finished group's row although "@Next" has been handled before
  // it.
  run.report.OnGroupHeader = [&](TReportElement&, std::uint8_t) {
    seen.push_back("header " + rows.FieldValue("REGION").AsText());
  };
  run.report.OnGroupFooter = [&](TReportElement&, std::uint8_t level) {
    // Level 0 is the footer of the whole report and is left out.
    if (level) seen.push_back("footer " + rows.FieldValue("REGION").AsText());
  };
  run.Run();
  EXPECT_EQ(seen, (Lines{"header N", "footer N", "header S", "footer S"}));
}

TEST(PrintQueue, MaxGroupLengthStartsANewInnermostGroupEveryThirdRow) {
  MemoryCursor rows({"K", "V"}, {{"x", "1"}, {"x", "2"}, {"x", "3"}, {"x", "4"}, {"x", "5"}});
  QueueRun run({"\tBlock=Detail", "\t\tHeight=0.5", "\t\tField=K, String, Data, K",
                "\t\t\tGroupLevel=1", "\tBlock=GroupHeader1", "\t\tHeight=0.5"},
               &rows);
  // All five rows have the same key, so only this limit can start another group: rows 1 to 3 form
  // the first and rows 4 and 5 the second.
  run.holder->Document().MaxGroupLength = 3;
  run.Run();
  const Lines& t = run.device.Trace;
  EXPECT_EQ(std::count(t.begin(), t.end(), "GroupHeader1"), 2) << Joined(t);
  // Finds the second header by searching on from just behind the first; the Detail entries before
  // it are then those of the first group.
  const auto second =
      std::find(std::find(t.begin(), t.end(), "GroupHeader1") + 1, t.end(), "GroupHeader1");
  EXPECT_EQ(std::count(t.begin(), second, "Detail"), 3);
}

// Four rows of 4.75 cm fill the 19 cm of an A5 page between its margins.
const Lines kTallRows{"\tBlock=Detail", "\t\tHeight=4.75"};

// One column N holding the texts "1" to count. With kTallRows, count / 4 rounded up is the number
// of pages.
MemoryCursor NumberedRows(int count) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 1; i <= count; ++i) rows.push_back({std::to_string(i)});
  return MemoryCursor({"N"}, rows);
}

TEST(PrintQueue, APageRangeStopsAtItsEndAndTheNextCallResumes) {
  MemoryCursor rows = NumberedRows(20);
  QueueRun run(kTallRows, &rows);
  run.device.InitPrintOut({}, skNone);
  // Twenty rows make five pages. Page 1 has to be laid out to know where page 2 begins, but it is
  // marked hidden; the run then stops with the next "@NewPage" still in front.
  run.device.PrintQueue(2, 2);
  ASSERT_FALSE(run.device.Queue.empty());
  EXPECT_EQ(run.device.Queue.front().Text, "@NewPage");
  EXPECT_EQ(run.device.PagesStarted, 2);
  EXPECT_EQ(run.device.Pages.back().front(), "page 2");
  EXPECT_EQ(run.device.Pages.front().front(), "page 1 hidden");
  // Goes on from the queue as it was left, so no earlier page is started again and the count rises
  // from 2 to 3 only.
  run.device.PrintQueue(3, 3);
  EXPECT_EQ(run.device.PagesStarted, 3);
  // Four rows of 475 pixels from 100 end exactly at 2000, the upper edge of the bottom margin.
  EXPECT_EQ(run.device.Pages.back(),
            (Lines{"page 3", "Detail 100,100 1280x475", "Detail 100,575 1280x475",
                   "Detail 100,1050 1280x475", "Detail 100,1525 1280x475"}));
  // An end of 0 means no last page: the rest prints until the queue is empty.
  run.device.PrintQueue(4, 0);
  EXPECT_TRUE(run.device.Queue.empty());
  EXPECT_EQ(run.device.PagesStarted, 5);
}

TEST(PrintQueue, AnAbortIsNoticedAtTheNextPageAndKeepsTheQueue) {
  MemoryCursor rows = NumberedRows(12);
  QueueRun run(kTallRows, &rows);
  run.report.OnDetail = [&](TReportElement&) {
    // RowIndex rises only after the Detail block has printed, so 5 is the sixth row, the second
    // one on page 2. Setting PassState below 0 is the abort.
    if (run.device.RowIndex == 5) run.report.PassState = -1;
  };
  run.Run();
  EXPECT_EQ(run.device.PagesStarted, 2);  // aborted on page 2
  ASSERT_FALSE(run.device.Queue.empty());
  // The queue is left at the page that was not started instead of being emptied.
  EXPECT_EQ(run.device.Queue.front().Text, "@NewPage");
}

// A switch another thread turns on (a server restarting) aborts the run at
// its next row, as Abort from a handler does.
TEST(PrintQueue, AnAbortSwitchTurnedOnElsewhereAbortsAtTheNextRow) {
  MemoryCursor rows = NumberedRows(12);
  QueueRun run(kTallRows, &rows);
  std::atomic<bool> abort = false;
  run.report.AbortSwitch = &abort;
  int seen = 0;
  run.report.OnDetail = [&](TReportElement&) {
    ++seen;
    // The thread is joined at once, so the switch is on before this row ends and the result does
    // not depend on timing.
    if (run.device.RowIndex == 5) std::thread([&] { abort = true; }).join();
  };
  run.Run();
  EXPECT_TRUE(run.report.AbortRequested());
  EXPECT_EQ(run.device.PagesStarted, 2);  // aborted on page 2
  // Fewer rows than the cursor holds: the run did not go on to the end.
  EXPECT_LT(seen, 12);
}

TEST(PrintQueue, AReportShowingThePageCountIsLaidOutTwiceAndDrawnOnce) {
  MemoryCursor rows = NumberedRows(10);
  QueueRun run(kTallRows, &rows);
  run.device.PagesRequired = true;
  // Ten rows need three pages (4 + 4 + 2). The first pass lays them out hidden to learn that
  // number and the second draws them, so Pages holds six entries and the drawn page 1 is at index
  // 3.
  run.device.PrintPasses(1, 0);
  EXPECT_EQ(run.device.NumberOfPages, 3);
  EXPECT_EQ(run.device.Pages.size(), 6u);
  EXPECT_EQ(run.device.Pages[2].front(), "page 3 hidden");
  EXPECT_EQ(run.device.Pages[3].front(), "page 1");
  EXPECT_EQ(run.report.PassState, 1);
}

TEST(PrintQueue, ChainInsertsRepeatedItemsAndSubReportCalls) {
  MemoryCursor rows = NumberedRows(1);
  QueueRun run(kTallRows, &rows);
  TReportBlock& detail = *run.holder->FindBlock("Detail");
  run.device.Queue = {{"Detail"}};
  run.device.QueueIndex = 0;
  // Items are separated by semicolons and "*n" repeats one. A count of 0 drops the item, and a
  // count that is no number stands for one. A sub-report call gets a backslash in front.
  run.device.Chain(0, "sub.qnd*2;@NewPage;Total;None*0;Twice*x", &detail);
  EXPECT_EQ(run.device.QueueTexts(),
            (Lines{"\\sub.qnd", "\\sub.qnd", "@NewPage", "Total", "Twice", "Detail"}));
  // Five entries went in before the Detail entry, and the index moved with it from 0 to 5, so it
  // still marks the same entry.
  EXPECT_EQ(run.device.QueueIndex, 5);
  // A sub-report call keeps the block that made it; a command has none.
  EXPECT_EQ(run.device.Queue[0].Block, &detail);
  EXPECT_EQ(run.device.Queue[2].Block, nullptr);
  // Goes in behind the current entry, here Detail at index 5, and so becomes the last one.
  run.device.PrintAfter("@IncRowIndex");
  EXPECT_EQ(run.device.Queue.back().Text, "@IncRowIndex");
}

TEST(PrintQueue, CommandsAreReadInAnyCase) {
  QueueRun run({"\tBlock=Detail"});
  run.device.RowIndex = 0;
  // The last spelling ends with a colon but has no argument, and is still the same command; four
  // entries raise the index from 0 to 4.
  run.device.Queue = {{"@IncRowIndex"}, {"@incrowindex"}, {"@INCROWINDEX"}, {"@IncRowIndex:"}};
  run.device.PrintQueue(1, 0);
  EXPECT_EQ(run.device.RowIndex, 4);
  EXPECT_TRUE(run.device.Queue.empty());
}

TEST(PrintQueue, TheRowsCommandsRunAsTheirOtherSpellingsDo) {
  // "@IncRowIndex" and "@Next" as the run writes them take a shorter way
  // than the same commands spelt otherwise: each case runs a report with
  // the one spelling, then the other, and compares all they leave.
  struct Outcome {
    std::int32_t rowIndex = 0, groupRowCount = 0;
    Lines trace, dump, queue;
    std::string error;
    // Compares every member, so a field added to Outcome is compared without further code.
    bool operator==(const Outcome&) const = default;
  };
  struct Case {
    const char* command;
    const char* otherSpelling;
    std::int32_t rowIndex, groupRowCount;
  };
  // Each row gives the two spellings and the values at which RowIndex and GroupRowCount start.
  // INT32_MAX is there because a counter cannot rise beyond it.
  const Case cases[] = {
      {"@IncRowIndex", "@INCROWINDEX", 0, 0},
      {"@IncRowIndex", "@incrowindex", 7, 2},
      {"@IncRowIndex", "@IncRowIndex:", INT32_MAX, 0},
      {"@IncRowIndex", "@IncRowindex", 0, INT32_MAX},
      {"@Next", "@NEXT", 0, 0},
      {"@Next", "@next:", 5, 1},
  };
  for (const Case& c : cases) {
    const auto outcome = [&c](const char* spelling) {
      MemoryCursor rows = NumberedRows(3);
      QueueRun run(kTallRows, &rows);
      if (std::string_view(c.command) == "@Next") {
        // The first row's move, in a whole run.
        run.device.InitPrintOut({}, skNone);
        // The queue is already built, so only the entries waiting in it change their spelling.
        for (TQueueEntry& entry : run.device.Queue)
          if (entry.Text == c.command) entry.Text = spelling;
      } else {
        // Two entries, so the command also runs on what its first run left: a RowIndex of 7 ends
        // at 9.
        run.device.Queue = {{spelling}, {spelling}};
      }
      // Set after InitPrintOut has built the queue, so printing begins with exactly these values.
      run.device.RowIndex = c.rowIndex;
      run.device.GroupRowCount = c.groupRowCount;
      Outcome o;
      try {
        run.device.PrintQueue(1, 0);
      } catch (const std::exception& e) {
        // The text of an error is part of the outcome: both ways must fail alike, and with the
        // same counters and queue left behind.
        o.error = e.what();
      }
      o.rowIndex = run.device.RowIndex;
      o.groupRowCount = run.device.GroupRowCount;
      o.trace = run.device.Trace;
      o.dump = run.Dump();
      o.queue = run.device.QueueTexts();
      // The spelling itself must not count as a difference, so it is turned back into the usual
      // one in the trace and the queue.
      for (Lines* texts : {&o.trace, &o.queue})
        for (std::string& t : *texts)
          if (t == spelling) t = c.command;
      return o;
    };
    const Outcome fast = outcome(c.command), general = outcome(c.otherSpelling);
    EXPECT_TRUE(fast == general) << c.otherSpelling << " " << c.rowIndex << " " << c.groupRowCount
                                 << ": " << fast.rowIndex << "/" << general.rowIndex << " "
                                 << fast.groupRowCount << "/" << general.groupRowCount << " "
                                 << fast.error << "/" << general.error;
    // An error is expected exactly when one of the counters starts at INT32_MAX. Without this
    // check two runs that fail alike would pass unnoticed.
    EXPECT_EQ(fast.error.empty(), c.rowIndex != INT32_MAX && c.groupRowCount != INT32_MAX)
        << c.otherSpelling;
  }
}

TEST(PrintQueue, AnUnknownCommandIsRefusedWithItsText) {
  QueueRun run({"\tBlock=Detail"});
  run.device.Queue = {{"@Jump:3"}};
  try {
    run.device.PrintQueue(1, 0);
    FAIL();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::BadQueueCommand);
    // The detail carries the whole entry, argument included.
    EXPECT_EQ(e.Detail(), "@Jump:3");
  }
}

// Block rectangles of sample reports, page by page (checked by hand once:
// an A5 page is 1480 x 2100 pixels, its margins 100).

TEST(PrintedPages, AGroupFeedingAPageRestartsTheNumberingAndClosesThePageAbove) {
  MemoryCursor rows({"REGION"}, {{"N"}, {"N"}, {"S"}, {"S"}});
  QueueRun run({"\tBlock=PageHeader", "\t\tHeight=1", "\tBlock=Detail", "\t\tHeight=0.5",
                "\t\tField=Region, String, Data, REGION", "\t\t\tGroupLevel=1",
                "\tBlock=GroupHeader1", "\t\tHeight=1", "\t\tPageFeed=Allways, Reset",
                "\tBlock=PageSkip", "\t\tHeight=1", "\tBlock=PageFooter", "\t\tHeight=1"},
               &rows);
  // The dump gives the printed page number, so "Reset" shows as a second "page 1" although two
  // pages were started.
  run.Run();
  // No feed below the page header; the page-skip block follows the last
  // detail row of a page, not the end of the report.
  EXPECT_EQ(run.Dump(),
            (Lines{"page 1", "PageHeader 100,100 1280x100", "GroupHeader1 100,200 1280x100",
                   "Detail 100,300 1280x50", "Detail 100,350 1280x50", "PageSkip 100,400 1280x100",
                   "PageFooter 100,1900 1280x100", "page 1", "PageHeader 100,100 1280x100",
                   "GroupHeader1 100,200 1280x100", "Detail 100,300 1280x50",
                   "Detail 100,350 1280x50", "PageFooter 100,1900 1280x100"}));
}

TEST(PrintedPages, AFeedingGroupAtTheTopOfAPageWithoutHeaderPrintsOneFooter) {
  MemoryCursor rows({"REGION"}, {{"N"}, {"S"}});
  QueueRun run({"\tBlock=Detail", "\t\tHeight=0.5", "\t\tField=Region, String, Data, REGION",
                "\t\t\tGroupLevel=1", "\tBlock=GroupHeader1", "\t\tHeight=1",
                "\t\tPageFeed=Allways", "\tBlock=PageFooter", "\t\tHeight=1"},
               &rows);
  // Both groups print their header at the top margin (100). Feeding again from there would give a
  // page with nothing but a footer, so each page must show exactly one.
  run.Run();
  EXPECT_EQ(run.Dump(),
            (Lines{"page 1", "GroupHeader1 100,100 1280x100", "Detail 100,200 1280x50",
                   "PageFooter 100,1900 1280x100", "page 2", "GroupHeader1 100,100 1280x100",
                   "Detail 100,200 1280x50", "PageFooter 100,1900 1280x100"}));
}

TEST(PrintedPages, PageFeedModesDecideByTheSpaceLeftAndTheFirstPrint) {
  struct Case {
    std::string feed;
    int pages;
  } cases[] = {
      {"PageFeed=AfterFirst", 2},       // the first group stays under the header
      {"PageFeed=OnFreeSpace, 17", 2},  // 17 cm needed below the second header
      {"PageFeed=OnFreeSpace, 10", 1},
      {"Spacing=0", 1},
  };
  // The second header starts at 100 + 100 + 50 = 250 and ends at 350, leaving 2000 - 350 = 1650
  // pixels or 16.5 cm. That is less than 17, so the page is fed, but more than 10. "Spacing=0"
  // asks for no feed and shows that both groups fit on one page.
  for (const Case& c : cases) {
    MemoryCursor rows({"REGION"}, {{"N"}, {"S"}});
    QueueRun run({"\tBlock=Detail", "\t\tHeight=0.5", "\t\tField=Region, String, Data, REGION",
                  "\t\t\tGroupLevel=1", "\tBlock=GroupHeader1", "\t\tHeight=1", "\t\t" + c.feed},
                 &rows);
    run.Run();
    EXPECT_EQ(run.device.PagesStarted, c.pages) << c.feed << "\n" << Joined(run.Dump());
  }
}

TEST(PrintedPages, LabelsStartAtTheStartLabelAndFillRowsAcross) {
  MemoryCursor rows = NumberedRows(7);
  QueueRun run(
      {"\tBlock=PageHeader", "\t\tHeight=1", "\tBlock=Detail", "\t\tWidth=4", "\t\tHeight=3",
       "\t\tLabel=1", "\t\tSpacing=0.5, 0.5, 0.5, 0.5", "\t\tStartLabel=5"},
      &rows);
  // Label rows are 0.5 + 3 + 0.5 cm apart, or 400 pixels. Four used labels are two rows, so the
  // first label lies at 200 + 2 * 400 = 1000. A row at 1800 would end at 2100, past the margin, so
  // the last three labels go to page 2, where no label is skipped.
  run.Run();
  // Two labels across (a third would pass the right margin); four used
  // labels skipped: the first prints in the third row.
  EXPECT_EQ(run.Dump(),
            (Lines{"page 1", "PageHeader 100,100 1280x100", "Detail 150,1000 400x300",
                   "Detail 650,1000 400x300", "Detail 150,1400 400x300", "Detail 650,1400 400x300",
                   "page 2", "PageHeader 100,100 1280x100", "Detail 150,200 400x300",
                   "Detail 650,200 400x300", "Detail 150,600 400x300"}));
}

// Label formats of the user's configuration, in an INI store of the test's own.
class LabelFormats : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into its argument, so this must be an array of its own and not
    // a literal.
    char pattern[] = "/tmp/label_formats_XXXXXX";
    folder_ = ::mkdtemp(pattern);
    // The values are the paper, the label's width and height, the left and top margins, and the
    // gaps across and down. "Broken" stops after the height and "Letter" names another paper than
    // the report's. The stream is a temporary, so the file is closed before TConfig reads it.
    std::ofstream(folder_ + "/main.ini")
        << "[Labels]\nQuarter=A5, 5, 4, 2, 1.5, 0.5, 0.25\n"
           "Letter=Letter, 6, 4, 2, 1.5, 0.5, 0.25\nBroken=A5, 6, 4\n";
    ProcessSetup().MainConfig = std::make_unique<TConfig>(folder_ + "/main.ini");
  }
  // The configuration is shared by the process, so it is freed here, before the folder with its
  // file goes.
  void TearDown() override {
    FreeConfiguration();
    std::filesystem::remove_all(folder_);
  }
  std::string folder_;
};

TEST_F(LabelFormats, AFormatSizesTheLabelsAndTheSheetMargins) {
  MemoryCursor rows = NumberedRows(3);
  QueueRun run({"\tBlock=Detail", "\t\tHeight=1"}, &rows);
  auto& detail = dynamic_cast<TDetailBlock&>(*run.holder->FindBlock("Detail"));
  EXPECT_EQ(detail.FindCurrentLabelID(), "");
  // Gives the number of the error f throws, or 0 if it throws none, so that a refusal can be
  // compared like a value.
  const auto number = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const ECorvalenError& e) {
      return e.Number();
    }
    return 0;
  };
  EXPECT_EQ(number([&] { detail.FitToLabel("Broken"); }), Msg::BadLabelProperties);
  // A format that is not in the configuration is refused with the same number as an incomplete
  // one.
  EXPECT_EQ(number([&] { detail.FitToLabel("Missing"); }), Msg::BadLabelProperties);
  EXPECT_EQ(number([&] { detail.FitToLabel("Letter"); }), Msg::LabelPaperMismatch);
  detail.ConfigureForLabel("Quarter");
  // The name is found again from the block's settings; before they were made the answer was empty.
  EXPECT_EQ(detail.FindCurrentLabelID(), "Quarter");
  // The second label starts at 200 + 500 + 50 = 750 and the second row at 150 + 400 + 25 = 575. A
  // third label across would end at 1800, on a sheet 1480 wide.
  run.Run();
  // 5 x 4 cm labels from 2 cm left and 1.5 cm down, 0.5 cm apart across
  // and 0.25 cm down: two fit across the A5 sheet.
  EXPECT_EQ(run.Dump(), (Lines{"page 1", "Detail 200,150 500x400", "Detail 750,150 500x400",
                               "Detail 200,575 500x400"}));
}

TEST(PrintedPages, TheStartLabelAskedBeforeTheRunPlacesTheFirstLabel) {
  const Lines report{"\tBlock=Detail",
                     "\t\tWidth=4",
                     "\t\tHeight=3",
                     "\t\tLabel=1",
                     "\t\tSpacing=0.5, 0.5, 0.5, 0.5",
                     "\t\tStartLabel=5"};
  // mute leaves out the UI service, an answer of nullopt is a cancelled box, and runs tells
  // whether the report is printed afterwards.
  struct Case {
    bool mute;
    std::optional<std::string> answer;
    bool runs;
    Lines pages;
  } cases[] = {
      // Labels 400 pixels apart down, 500 across (the first row at the top
      // margin): label 3 opens the second row.
      {false,
       "3",
       true,
       {"page 1", "Detail 150,500 400x300", "Detail 650,500 400x300", "Detail 150,900 400x300"}},
      {false, std::nullopt, false, {}},
      // No box: the report's own label 5, in the third row.
      {true,
       std::nullopt,
       true,
       {"page 1", "Detail 150,900 400x300", "Detail 650,900 400x300", "Detail 150,1300 400x300"}},
  };
  for (const Case& c : cases) {
    auto service = std::make_unique<ScriptedUIService>();
    // Taken before the pointer is moved away, so the questions can be counted later. In the mute
    // case the service stays in the local variable and is never asked.
    ScriptedUIService& ui = *service;
    ui.values = {c.answer};
    if (!c.mute) SetUIService(std::move(service));
    MemoryCursor rows = NumberedRows(3);
    QueueRun run(report, &rows);
    // Label n begins in row (n - 1) / 2 with two across: label 3 gives 100 + 400 = 500, label 5
    // gives 100 + 800 = 900. Cancelling returns false and leaves the report aborted.
    EXPECT_EQ(run.device.AskStartLabel(), c.runs);
    if (c.runs) run.Run();
    EXPECT_EQ(run.report.PassState < 0, !c.runs);
    EXPECT_EQ(run.Dump(), c.pages) << Joined(run.Dump());
    EXPECT_EQ(ui.asked.size(), c.mute ? 0u : 1u);
    // The service belongs to the process, so it is removed before the next case. It must come
    // after the last use of ui.
    SetUIService(nullptr);
  }
}

TEST(PrintedPages, GroupHeadersAndTheColumnHeaderRepeatAfterAPageBreak) {
  MemoryCursor rows({"REGION"}, {{"N"}, {"N"}, {"N"}, {"N"}, {"N"}, {"N"}});
  QueueRun run({"\tBlock=Detail", "\t\tHeight=4", "\t\tField=Region, String, Data, REGION",
                "\t\t\tGroupLevel=1", "\tBlock=GroupHeader1", "\t\tHeight=1", "\tBlock=ColHeader",
                "\t\tHeight=0.5"},
               &rows);
  // The group goes on over the page break, so its header on page 2 is a repetition and not a new
  // group. Page 1 holds four rows, ending at 1850; a fifth would need 400 pixels and only 150 are
  // left.
  run.holder->Document().RepeatGroupHeaders = true;
  run.Run();
  EXPECT_EQ(
      run.Dump(),
      (Lines{"page 1", "GroupHeader1 100,100 1280x100", "ColHeader 100,200 1280x50",
             "Detail 100,250 1280x400", "Detail 100,650 1280x400", "Detail 100,1050 1280x400",
             "Detail 100,1450 1280x400", "page 2", "GroupHeader1 100,100 1280x100",
             "ColHeader 100,200 1280x50", "Detail 100,250 1280x400", "Detail 100,650 1280x400"}));
}

TEST(PrintedPages, FixedAndNestedBlocksKeepTheirPlaces) {
  QueueRun run({"\tBlock=FirstPageHeader", "\t\tHeight=2", "\tBlock=PageHeader", "\t\tHeight=1",
                "\tBlock=Detail", "\t\tHeight=12", "\tBlock=Big", "\t\tHeight=12",
                "\tBlock=GroupFooter0", "\t\tWidth=4", "\t\tHeight=2", "\t\tNest=RightBottom",
                "\tBlock=Total", "\t\tWidth=4", "\t\tHeight=1", "\t\tNest=HorzMiddle",
                "\tBlock=PageFooter", "\t\tHeight=1"});
  // The formula queues both blocks behind Detail. Big would run from 1500 to 2700 and so moves to
  // page 2. Total is centred: 100 + (1280 - 400) / 2 = 540. GroupFooter0 is set against the
  // margins: 1380 - 400 = 980 and 2000 - 200 = 1800.
  run.holder->FindBlock("Detail")->PrintAfterFormula = "Big;Total";
  run.Run();
  // Big does not fit below the Detail block: page 2 has the page header,
  // the rest, and the report footer nested against the bottom right.
  EXPECT_EQ(run.Dump(),
            (Lines{"page 1", "FirstPageHeader 100,100 1280x200", "Detail 100,300 1280x1200",
                   "PageFooter 100,1900 1280x100", "page 2", "PageHeader 100,100 1280x100",
                   "Big 100,200 1280x1200", "Total 540,1400 400x100",
                   "GroupFooter0 980,1800 400x200", "PageFooter 100,1900 1280x100"}));
}

TEST(PrintedPages, AnInvisibleHeaderLeavesThePlaceAndABlockFormulaReadsTheRow) {
  MemoryCursor rows({"AMOUNT"}, {{"5"}, {"50"}, {"7"}});
  QueueRun run({"\tBlock=PageHeader", "\t\tHeight=1", "\t\tVisible=\"0\"", "\tBlock=Detail",
                "\t\tHeight=1", "\t\tVisible=\"(Length(AMOUNT) = 1)\""},
               &rows);
  // The hidden header takes no room, so the first row starts at the top margin. The amount "50"
  // has two characters and is left out, and the row of "7" follows at 200 without a gap.
  run.Run();
  EXPECT_EQ(run.Dump(), (Lines{"page 1", "Detail 100,100 1280x100", "Detail 100,200 1280x100"}));
}

// A crosstab: the data gives each collective field one column per key
// value ("Amount:2023", "Amount:2024") and its total ("Amount").
TEST(PrintedPages, CollectiveFieldsPrintOneColumnPerKeyValue) {
  MemoryCursor rows({"REGION", "Amount:2023", "Count:2023", "Amount:2024", "Count:2024", "Amount"},
                    {{"N", "10", "1", "20", "2", "30"}, {"S", "5", "3", "7", "4", "12"}});
  // A data name ending in a colon makes the field collective: "Amount:" stands for "Amount:2023"
  // and "Amount:2024". Link ties a field to the one on its left, so it moves along when that one
  // repeats.
  const Lines fields{"\t\tField=Region, String, Data, REGION",
                     "\t\t\tWidth=3",
                     "\t\t\tHeight=0.5",
                     "\t\tField=Sales, Float, Data, Amount:",
                     "\t\t\tWidth=2",
                     "\t\t\tHeight=0.5",
                     "\t\t\tLink=Left, Region",
                     "\t\tField=Units, Float, Data, Count:",
                     "\t\t\tWidth=1",
                     "\t\t\tHeight=0.5",
                     "\t\t\tLink=Left, Sales",
                     "\t\tField=Total, Float, Data, Amount",
                     "\t\t\tWidth=2",
                     "\t\t\tHeight=0.5",
                     "\t\t\tLink=Left, Units"};
  Lines report{"\tBlock=Detail", "\t\tHeight=0.5"};
  report.insert(report.end(), fields.begin(), fields.end());
  // Standard columns: each collective field repeats in place, pushing the
  // fields after it; interleaved: the two repeat as one group per year.
  const std::pair<int, Lines> cases[] = {
      {1,
       {"page 1", "  Region 0=N", "  Sales 300=10", "  Sales 500=20", "  Units 700=1",
        "  Units 800=2", "  Total 900=30", "Detail 100,100 1100x50", "  Region 0=S",
        "  Sales 300=5", "  Sales 500=7", "  Units 700=3", "  Units 800=4", "  Total 900=12",
        "Detail 100,150 1100x50"}},
      {2,
       {"page 1", "  Region 0=N", "  Sales 300=10", "  Units 500=1", "  Sales 600=20",
        "  Units 800=2", "  Total 900=30", "Detail 100,100 1100x50", "  Region 0=S",
        "  Sales 300=5", "  Units 500=3", "  Sales 600=7", "  Units 800=4", "  Total 900=12",
        "Detail 100,150 1100x50"}},
  };
  for (const auto& [mode, expected] : cases) {
    // Both modes use the same cursor, which the run before left at its end.
    rows.First();
    QueueRun run(report, &rows);
    run.device.GivenCrosstabMode = mode;
    run.device.GivenCrosstabValues = {"2023", "2024"};
    run.device.RecordFields = true;
    run.Run();
    EXPECT_EQ(run.Dump(), expected) << "mode " << mode << "\n" << Joined(run.Dump());
  }
}

TEST(PrintedPages, ACrosstabRefusesACollectiveFieldThatCannotRepeat) {
  MemoryCursor rows({"REGION", "Amount:2023"}, {{"N", "10"}});
  // Sales has no Link, so its place is not tied to another field and its columns could not push
  // each other along. The error names that field.
  QueueRun run({"\tBlock=Detail", "\t\tField=Region, String, Data, REGION", "\t\t\tWidth=3",
                "\t\tField=Sales, Float, Data, Amount:", "\t\t\tWidth=2"},  // not anchored
               &rows);
  run.device.GivenCrosstabMode = 1;
  run.device.GivenCrosstabValues = {"2023"};
  try {
    run.Run();
    FAIL();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::CrosstabLayoutUnfit);
    EXPECT_EQ(e.Detail(), "Sales");
  }
}

// A crosstab wider than the page: its columns lie across as many sheets as
// they need and the page widens with them. The number of sheets is the
// run's: the report is written without one and may not ask for its own.
TEST(PrintedPages, AWideCrosstabLaysItsColumnsOverTheSheetsTheyNeed) {
  MemoryCursor rows({"REGION", "Amount:1", "Amount:2", "Amount:3", "Amount:4", "Amount"},
                    {{"N", "1", "2", "3", "4", "10"}, {"S", "5", "6", "7", "8", "26"}});
  const Lines report{"\tBlock=Detail",
                     "\t\tHeight=0.5",
                     "\t\tField=Region, String, Data, REGION",
                     "\t\t\tWidth=3",
                     "\t\t\tHeight=0.5",
                     "\t\tField=Sales, Float, Data, Amount:",
                     "\t\t\tWidth=4",
                     "\t\t\tHeight=0.5",
                     "\t\t\tLink=Left, Region",
                     "\t\tField=Total, Float, Data, Amount",
                     "\t\t\tWidth=3",
                     "\t\t\tHeight=0.5",
                     "\t\t\tLink=Left, Sales"};
  // Prints the same blocks under the given document statements, with the cursor set back first.
  // The run is returned so that its document can be looked at or saved afterwards.
  const auto run = [&](const Lines& document) {
    rows.First();
    auto r = std::make_unique<QueueRun>(report, &rows, document);
    r->device.GivenCrosstabMode = 1;
    r->device.GivenCrosstabValues = {"1", "2", "3", "4"};
    r->device.RecordFields = true;
    r->Run();
    return r;
  };
  // 3 + 4 x 4 + 3 cm of columns and 2 cm of margins on sheets of 14.8 cm.
  const Lines pages{"page 1",          "  Region 0=N",           "  Sales 300=1",
                    "  Sales 700=2",   "  Sales 1100=3",         "  Sales 1500=4",
                    "  Total 1900=10", "Detail 100,100 2200x50", "  Region 0=S",
                    "  Sales 300=5",   "  Sales 700=6",          "  Sales 1100=7",
                    "  Sales 1500=8",  "  Total 1900=26",        "Detail 100,150 2200x50"};
  auto first = run(testing::A5Document());
  EXPECT_EQ(first->Dump(), pages) << Joined(first->Dump());
  // The columns take 22 cm and the margins 2 cm. 24 / 14.8 is 1.6, so two sheets are needed and
  // the page is 2960 pixels wide.
  EXPECT_EQ(first->holder->Document().PaperSliceCount(), 2);
  EXPECT_EQ(first->holder->Document().GetPWidth(), 2 * 1480);

  // Written after the run, read again and run again.
  first->device.IoMode = dvSave;
  TMemScript out(smCreate);
  first->holder->SaveToScript(out);
  // The statements up to "REPORT" describe the document; the lambda supplies the blocks again.
  const Lines saved(out.Lines.begin(), std::find(out.Lines.begin(), out.Lines.end(), "REPORT"));
  // The count is saved as 0 and not as the 2 this run used. Reading it back leaves the next run
  // free to count for itself, whereas a written 2 is refused, as the last part shows.
  EXPECT_NE(std::find(saved.begin(), saved.end(), "\tPaperSize=A5, 0"), saved.end())
      << Joined(saved);
  auto again = run(saved);
  EXPECT_EQ(again->Dump(), pages);
  EXPECT_EQ(again->holder->Document().PaperSliceCount(), 2);

  Lines asksTwo = testing::A5Document();
  // Replaces only a line that equals the statement as a whole.
  std::replace(asksTwo.begin(), asksTwo.end(), std::string("\tPaperSize=A5"),
               std::string("\tPaperSize=A5, 2"));
  try {
    run(asksTwo);
    FAIL();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::CrosstabInitialSlices);
  }
}

TEST(ReportFormulas, ABlockFieldHidesTheDataFieldOfTheSameName) {
  MemoryCursor rows({"AMOUNT", "NAME"}, {{"12", "x"}});
  QueueRun run({"\tBlock=Detail", "\t\tField=Amount, Float, Const"}, &rows);
  TReportBlock& detail = *run.holder->FindBlock("Detail");
  static_cast<TReportField&>(detail.FieldByName("Amount")).SetAsString("3");
  // No run moves the cursor here, so it is set on its row before formulas read the data.
  rows.First();
  // The field's constant 3 is used and not the 12 of the data: 3 * 2 = 6. NAME has no field in the
  // block and so comes from the row.
  EXPECT_EQ(run.device.EvaluateNumber(detail, "(Amount * 2)"), 6);
  EXPECT_EQ(run.device.EvaluateText(detail, "(NAME)"), "x");
  // Without the outer parentheses a text is not calculated but returned as it stands.
  EXPECT_EQ(run.device.EvaluateText(detail, "Detail;Total"), "Detail;Total");  // a constant
  TQyFormula twice(&detail, run.device);
  twice.SetScript("(Amount + Amount + Length(NAME))");
  // 3 + 3 + the length of "x" is 7. Amount appears twice but is held once, so with NAME there are
  // two data objects.
  EXPECT_EQ(twice.AsFloat(), 7);
  EXPECT_EQ(twice.DataObjects.size(), 2u);
}

// Float and fixed blocks read their statements and write them back.
TEST(BlockStatements, FloatAndFixedBlocksSaveWhatTheyRead) {
  const Lines blocks{"\tBlock=PageHeader",
                     "\t\tHeight=1",
                     "\t\tNest=RightTop",
                     "\tBlock=Detail",
                     "\t\tHeight=0.5",
                     "\t\tLabel=1",
                     "\t\tSpacing=0.5, 0.25, 0, 0",
                     "\t\tStartLabel=3",
                     "\tBlock=GroupHeader1",
                     "\t\tHeight=1",
                     "\t\tPageFeed=Allways, Reset, 2",
                     "\t\tUpstream=1",
                     "\t\tAction=\"(1)\"",
                     "\tBlock=ColHeader",
                     "\t\tHeight=1",
                     "\t\tPageFeed=OnFreeSpace, 3",
                     "\t\tGroupLevel=1",
                     "\t\tShowOnlyIfBaseBlockVisible=0",
                     "\tBlock=PageSkip",
                     "\t\tHeight=1",
                     "\t\tShowOnlyAfterDetail=1",
                     "\tBlock=Totals, User",
                     "\t\tHeight=1",
                     "\t\tX=\"(2)\"",
                     "\t\tCompactable=1",
                     "\t\tFitFieldsToBlock=1"};
  QueueRun run(blocks);
  // Puts the device into saving mode before the report is written.
  run.device.IoMode = dvSave;
  TMemScript out(smCreate);
  run.holder->SaveToScript(out);
  const auto report = std::find(out.Lines.begin(), out.Lines.end(), "REPORT");
  ASSERT_NE(report, out.Lines.end());
  Lines saved(report + 1, out.Lines.end());
  // The saved report states a width for blocks that were read without one, so those lines are
  // removed. All others must come back unchanged and in the same order.
  std::erase_if(saved, [](const std::string& l) { return l.starts_with("\t\tWidth="); });
  EXPECT_EQ(saved, blocks);
}

TEST(BlockStatements, RefusalsOfTheBlockFamilies) {
  QueueRun run({"\tBlock=PageFooter", "\tBlock=Detail", "\tBlock=GroupFooter1"});
  // A cast to a reference throws if the block is of another class, so these lines also check which
  // family each name belongs to.
  auto& footer = dynamic_cast<TFixedBlock&>(*run.holder->FindBlock("PageFooter"));
  auto& detail = dynamic_cast<TDetailBlock&>(*run.holder->FindBlock("Detail"));
  auto& group = dynamic_cast<TFloatBlock&>(*run.holder->FindBlock("GroupFooter1"));
  const auto number = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const ECorvalenError& e) {
      return e.Number();
    }
    return 0;
  };
  EXPECT_EQ(number([&] { footer.SetPosMode(bpLabel); }), Msg::FixedBlockPosMode);
  EXPECT_EQ(number([&] { footer.SetCompactable(true); }), Msg::BadPropertyAssignment);
  // The order matters: the block is made compactable first, and it is this setting that makes the
  // nesting below a conflict.
  group.SetCompactable(true);
  EXPECT_EQ(number([&] { group.SetNest(nsBottom); }), Msg::CompactableNestConflict);
  detail.SetStartLabel(4);  // not a label block: kept at 0
  EXPECT_EQ(detail.StartLabel(), 0);
  // The footer lies against the bottom margin whatever its Y.
  EXPECT_EQ(footer.PY(), 2100 - 100 - footer.GetPHeight());
}

TEST(Contents, BlocksSavedWhileTheyPrintAreListedByTheContentsSubReport) {
  MemoryCursor rows({"REGION"}, {{"N"}, {"S"}});
  QueueRun run({"\tBlock=Detail", "\t\tHeight=0.5", "\t\tField=Region, String, Data, REGION",
                "\t\t\tGroupLevel=1", "\tBlock=GroupHeader1", "\t\tHeight=1",
                "\t\tInsertBefore=\"%GroupHeader1\"", "\tBlock=GroupFooter0", "\t\tHeight=0.5",
                "\t\tInsertAfter=\"//.TOC\""},
               &rows);
  // The main report was not read from a file, so it is given its name here, before the run.
  run.device.ContextName = "main.qnd";
  run.Run();
  EXPECT_TRUE(run.device.RunWarnings.empty()) << Joined(run.device.RunWarnings);
  // "%GroupHeader1" saves a copy each time the block prints, named with a running number. "//.TOC"
  // then prints the copies as a sub-report on a new page that is numbered from 1 again. The copies
  // keep the size of their source, so the second lies 100 pixels lower.
  EXPECT_EQ(run.Dump(),
            (Lines{"page 1", "GroupHeader1 100,100 1280x100", "Detail 100,200 1280x50",
                   "GroupHeader1 100,250 1280x100", "Detail 100,350 1280x50",
                   "GroupFooter0 100,400 1280x50", "page 1", "~GroupHeader1~1 100,100 1280x100",
                   "~GroupHeader1~2 100,200 1280x100"}));
  EXPECT_EQ(run.device.TocCount, 2);
}

TEST(Contents, AnEntryOfTheContentsLeadsBackToItsSourceBlock) {
  MemoryCursor rows({"REGION"}, {{"N"}, {"S"}});
  QueueRun run(
      {"\tBlock=Detail", "\t\tHeight=0.5", "\t\tField=Region, String, Data, REGION",
       "\t\t\tGroupLevel=1", "\tBlock=GroupHeader1", "\t\tHeight=1",
       "\t\tInsertBefore=\"%GroupHeader1\"", "\t\tField=Title, String, Const", "\tBlock=TocHeader0",
       "\t\tHeight=1", "\tBlock=GroupFooter0", "\t\tHeight=0.5", "\t\tInsertAfter=\".TOC\""},
      &rows);
  run.device.ContextName = "main.qnd";
  run.Run();
  // Taken from the main report itself, since the device looks in whichever report is loaded, and
  // that changes on the next line.
  TReportBlock* heading = run.holder->FindBlock("GroupHeader1");
  run.device.LoadDataContext(".TOC", nullptr, false);
  TReportBlock* entry = run.device.FindBlock("~GroupHeader1~2");
  ASSERT_NE(entry, nullptr);
  // The way back leads to the block object of the main report, not to an equal copy; fields are
  // led back in the same way, by their name.
  EXPECT_EQ(run.device.FindSourceFromTOC(*entry), heading);
  EXPECT_EQ(run.device.FindSourceFromTOC(entry->FieldByName("Title")),
            &heading->FieldByName("Title"));
  // The contents' own header is the main report's "TocHeader0".
  EXPECT_EQ(run.device.FindSourceFromTOC(*run.device.FindBlock("GroupHeader0")),
            run.holder->FindBlock("TocHeader0"));
  TReportBlock& copy = *run.device.FindBlock("~GroupHeader1~1");
  // The copy's name is its only tie to the source here. With another text in front of the first
  // "~" no source fits, and the call throws instead of returning null.
  copy.SetName("other_qnd~GroupHeader1~1");
  try {
    run.device.FindSourceFromTOC(copy);
    FAIL();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::InternalError);
  }
}

// The preview's search: a hit stops the queue at the start of the next
// page (four rows a page).
TEST(PrintedPages, ASearchStopsAfterThePageOfTheFirstHit) {
  const std::pair<std::string, int> cases[] = {
      {"12.5", 3},       // row 10 shows 12.4996
      {"\"row 6\"", 2},  // quoted: a text
      {"ROW 13", 4},     // letters: a text, without regard to case
      {"14", 4},         // a number matches the numbers only
      {"99", 0},         // no hit: the whole report
  };
  // With four rows a page, row r lies on page (r - 1) / 4 + 1: row 6 on page 2, row 10 on page 3,
  // rows 13 and 14 on page 4. All twenty rows take 5 pages, which is what the search without a hit
  // must print.
  for (const auto& [text, pages] : cases) {
    std::vector<std::vector<std::string>> data;
    for (int i = 1; i <= 20; ++i)
      data.push_back({"row " + std::to_string(i), i == 10 ? "12.4996" : std::to_string(i)});
    MemoryCursor rows({"NAME", "AMOUNT"}, data);
    QueueRun run({"\tBlock=Detail", "\t\tHeight=4.75", "\t\tField=Name, String, Data, NAME",
                  "\t\t\tWidth=4", "\t\t\tHeight=1", "\t\tField=Amount, Float, Data, AMOUNT",
                  "\t\t\tX=5", "\t\t\tWidth=4", "\t\t\tHeight=1"},
                 &rows);
    std::string typed = text;  // as the user types it, with the user's decimal separator
    if (typed == "12.5") typed = "12" + run.device.UserFormat().DecimalSeparator + "5";
    // The search is set before the run, since the rows are compared while they print.
    run.device.InitSearch(typed);
    EXPECT_TRUE(run.device.Searching());
    run.Run();
    if (pages == 0) {
      EXPECT_TRUE(run.device.Queue.empty()) << text;
      EXPECT_EQ(run.device.PagesStarted, 5) << text;
    } else {
      EXPECT_EQ(run.device.PagesStarted, pages) << text;
      // Replaces the front entry by an empty text if nothing is queued, so the check fails instead
      // of reading from an empty queue.
      EXPECT_EQ(run.device.Queue.empty() ? "" : run.device.Queue.front().Text, "@NewPage") << text;
    }
  }
}

TEST(PrecalculatedFields, AGroupHeaderShowsTheTotalsOfTheRowsThatFollowIt) {
  MemoryCursor rows({"K", "AMOUNT", "NAME"},
                    {{"x", "2", "a"}, {"x", "4", "b"}, {"x", "9", "c"}, {"y", "1", "d"}});
  // The last value of a Calc field is its group level: 1 covers the rows of the current group, 0
  // those of the whole report.
  QueueRun run({"\tBlock=Detail", "\t\tField=K, String, Data, K", "\t\t\tGroupLevel=1",
                "\t\tField=Amount, Float, Data, AMOUNT", "\t\tField=Name, String, Data, NAME",
                "\tBlock=GroupHeader1", "\t\tField=Average, Float, Calc, PrecalcAverage, Amount, 1",
                "\t\tField=Highest, Float, Calc, PrecalcMax, Amount, 1",
                "\t\tField=Names, String, Calc, PrecalcConcat, Name, 1",
                "\t\tField=Rows, Integer, Calc, PrecalcCount, , 0"},
               &rows);
  Lines seen;
  // The values are read while the header prints, before any row of its group has, so they cannot
  // be running totals.
  run.report.OnGroupHeader = [&](TReportElement& element, std::uint8_t level) {
    if (!level) return;
    auto& block = static_cast<TReportBlock&>(element);
    std::string line;
    for (const char* name : {"Average", "Highest", "Names", "Rows"})
      line +=
          run.device.PrecalcValue(static_cast<TReportField&>(block.FieldByName(name))).AsText() +
          " ";
    seen.push_back(line);
  };
  run.Run();
  // Group x has the average (2 + 4 + 9) / 3 = 5, the highest value 9 and its names joined by "|".
  // Group y has a single row. The count of 4 is the same in both because it covers the whole
  // report.
  EXPECT_EQ(seen, (Lines{"5 9 a|b|c 4 ", "1 1 d 4 "}));
}

// Sub-reports: files beside the main report, called by its blocks.
class SubReports : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sub_reports_XXXXXX";
    folder_ = ::mkdtemp(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // Writes a complete report file: heading, the A5 document statements, then the blocks. An
  // existing file of that name is replaced, and binary mode keeps the line ends as written.
  void WriteReport(const std::string& name, const Lines& blocks) {
    std::ofstream out(folder_ + "/" + name, std::ios::binary);
    out << "Corvalen Report\nVersion=4.11\nRESOURCES\n\tLanguages=EN\n";
    for (const std::string& line : testing::A5Document()) out << line << "\n";
    out << "REPORT\n";
    for (const std::string& line : blocks) out << line << "\n";
  }
  // The main report, its Detail block calling `call` after it prints (on
  // each of the rows given).
  std::unique_ptr<QueueRun> MainRun(const std::string& call, TReportCursor* rows = nullptr) {
    // The file on disk gets no blocks; those that print are given to QueueRun below. ContextName
    // ties the two together by the file's path.
    WriteReport("main.qnd", {});
    auto run =
        std::make_unique<QueueRun>(Lines{"\tBlock=PageHeader", "\t\tHeight=1", "\tBlock=Detail",
                                         "\t\tHeight=1", "\t\tInsertAfter=\"" + call + "\""},
                                   rows);
    run->report.ReportDir = folder_;
    run->device.ContextName = folder_ + "/main.qnd";
    return run;
  }
  std::string folder_;
};

// Called in place, the sub-report goes on below the main Detail block and its own PageHeader is
// not used, as no page starts. With "//" in front it begins a new page with its own header of 200
// pixels.
TEST_F(SubReports, ASubReportPrintsInPlaceOrOnANewPageNumberedFromOne) {
  WriteReport("sub.qnd", {"\tBlock=PageHeader", "\t\tHeight=2", "\tBlock=Detail", "\t\tHeight=3",
                          "\tBlock=GroupFooter0", "\t\tHeight=0.5"});
  auto inPlace = MainRun("sub.qnd");
  inPlace->Run();
  EXPECT_EQ(inPlace->Dump(),
            (Lines{"page 1", "PageHeader 100,100 1280x100", "Detail 100,200 1280x100",
                   "Detail 100,300 1280x300", "GroupFooter0 100,600 1280x50"}));
  EXPECT_TRUE(inPlace->device.RunWarnings.empty());
  // After the call the main report must be the loaded one again, or later entries would look for
  // their blocks in the wrong report.
  EXPECT_EQ(inPlace->device.LoadedReport, inPlace->holder.get());

  auto newPage = MainRun("//sub.qnd");
  std::vector<std::pair<std::string, bool>> calls;
  newPage->report.OnSubReport = [&](const std::string& name, bool first) {
    // The handler gets a path, so only the last part is compared.
    calls.emplace_back(std::filesystem::path(name).filename().string(), first);
  };
  newPage->Run();
  EXPECT_EQ(newPage->Dump(),
            (Lines{"page 1", "PageHeader 100,100 1280x100", "Detail 100,200 1280x100", "page 1",
                   "PageHeader 100,100 1280x200", "Detail 100,300 1280x300",
                   "GroupFooter0 100,600 1280x50"}));
  EXPECT_EQ(calls, (std::vector<std::pair<std::string, bool>>{{"sub.qnd", true}}));
}

TEST_F(SubReports, CallsThatCannotRunAreLoggedAsWarningsAndTheRunGoesOn) {
  WriteReport("self.qnd", {"\tBlock=Detail", "\t\tHeight=1", "\t\tInsertAfter=\"self.qnd\""});
  WriteReport("back.qnd", {"\tBlock=Detail", "\t\tHeight=1", "\t\tInsertAfter=\"main.qnd\""});
  const std::pair<std::string, int> cases[] = {
      {"self.qnd", Msg::RecursiveSubReport},  // calls itself
      {"back.qnd", Msg::RecursiveSubReport},  // calls the main report
      {"missing.qnd", Msg::FileNotFound},
      {"+self.qnd", Msg::SectionChangeUnsharedModel},
  };
  for (const auto& [call, number] : cases) {
    auto run = MainRun(call);
    run->Run();
    // A call that is refused must not end the run: one warning is kept, the queue runs empty and
    // the main report is loaded at the end.
    ASSERT_EQ(run->device.RunWarnings.size(), 1u) << call;
    // A warning starts with the error's number and a colon, so the comparison includes the colon;
    // a longer number with the same beginning would not match.
    EXPECT_EQ(run->device.RunWarnings[0].substr(0, std::to_string(number).size() + 1),
              std::to_string(number) + ":")
        << call;
    EXPECT_TRUE(run->device.Queue.empty()) << call;
    EXPECT_EQ(run->device.LoadedReport, run->holder.get()) << call;
  }
}

// Reports that call each other in a loop are refused where the loop closes,
// on every row: the refusal is logged and kept once a run.
TEST_F(SubReports, ARefusedLoopIsLoggedOnceARun) {
  WriteReport("a.qnd", {"\tBlock=Detail", "\t\tHeight=0.1", "\t\tInsertAfter=\"b.qnd\""});
  WriteReport("b.qnd", {"\tBlock=Detail", "\t\tHeight=0.1", "\t\tInsertAfter=\"c.qnd\""});
  WriteReport("c.qnd", {"\tBlock=Detail", "\t\tHeight=0.1", "\t\tInsertAfter=\"main.qnd\""});
  // Five rows, so the loop closes five times in one run.
  MemoryCursor rows({"N"}, {{"1"}, {"2"}, {"3"}, {"4"}, {"5"}});
  const std::string log = folder_ + "/run.log";
  OpenWorkingLog(log);
  auto run = MainRun("a.qnd", &rows);
  run->Run();
  // The log's name belongs to the process. It is cleared so that later tests do not write into a
  // folder that is removed with this one.
  ProcessSetup().qyWorkingLogFileName.clear();
  ASSERT_EQ(run->device.RunWarnings.size(), 1u);
  EXPECT_EQ(run->device.RunWarnings[0].substr(0, 5), "9250:");
  std::ifstream in(log);
  int refusals = 0;
  for (std::string line; std::getline(in, line);)
    refusals += line.find("9250") != std::string::npos;
  EXPECT_EQ(refusals, 1);
  // Each row still ran the sub-reports that could run: five Detail blocks
  // of the main report, each followed by those of a, b and c.
  const Lines dump = run->Dump();
  EXPECT_EQ(std::count_if(dump.begin(), dump.end(),
                          [](const std::string& line) { return line.rfind("Detail ", 0) == 0; }),
            20)
      << Joined(dump);
}

// A run confined to its report's folders (inside a web site) runs no
// sub-report from elsewhere: the refusal (9301) is a warning and the run
// goes on.
TEST_F(SubReports, AConfinedRunTakesNoSubReportFromOutsideItsFolder) {
  // The sibling's path begins with the whole path of the report's folder, so comparing beginnings
  // alone would take it for a folder inside.
  const std::string outside = folder_ + "_outside";
  std::filesystem::create_directories(outside);
  std::ofstream(outside + "/sub.qnd", std::ios::binary)
      << "Corvalen Report\nVersion=4.11\nREPORT\n\tBlock=Detail\n\t\tHeight=1\n";
  // The site's root covers both folders, so it is the report's own folder that decides here and
  // not the root.
  ProcessSetup().qyWebsiteRootPath = "/tmp";
  const std::string sibling = std::filesystem::path(outside).filename().string();
  // A link in the report's folder leads outside it as well.
  std::filesystem::create_symlink(outside + "/sub.qnd", folder_ + "/linked.qnd");
  // One call leads out by its path. The other names a file in the folder that is a link, so the
  // place it leads to has to be looked at, not just the name.
  for (const std::string& call : {"../" + sibling + "/sub.qnd", std::string("linked.qnd")}) {
    auto run = MainRun(call);
    run->report.SetReportName("main.qnd");
    run->Run();
    ASSERT_EQ(run->device.RunWarnings.size(), 1u) << call;
    EXPECT_EQ(run->device.RunWarnings[0].substr(0, 5), "9301:") << call;
    EXPECT_EQ(run->device.LoadedReport, run->holder.get()) << call;
  }
  // Cleared for the tests that follow, as it holds for the whole process. The second folder is
  // removed here because TearDown only knows the first.
  ProcessSetup().qyWebsiteRootPath.clear();
  std::filesystem::remove_all(outside);
}

TEST_F(SubReports, AFixedBlockCannotCallASubReport) {
  WriteReport("sub.qnd", {"\tBlock=Detail", "\t\tHeight=1"});
  auto run = MainRun("");
  // The Detail block calls nothing in this run, so the single warning can only come from the
  // PageHeader, a fixed block.
  run->holder->FindBlock("PageHeader")->PrintAfterFormula = "sub.qnd";
  run->Run();
  ASSERT_EQ(run->device.RunWarnings.size(), 1u);
  EXPECT_EQ(run->device.RunWarnings[0].substr(0, 5), "1073:");
}

}  // namespace
}  // namespace qy
