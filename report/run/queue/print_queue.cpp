// The print queue: a report is laid out by executing text entries from the
// front of the device's queue. Blocks, page breaks, row steps, group changes
// and sub-reports insert further entries in front of the entry being
// executed or just behind it.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "lib/messages.h"
#include "lib/run_context.h"
#include "lib/strings.h"
#include "platform/nocase.h"
#include "report/model/block_list.h"
#include "report/model/graphic_block.h"
#include "report/model/list_blocks.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"

namespace qy {

namespace {

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const std::size_t n = std::char_traits<char>::length(prefix);
  return text.size() >= n && nocase::Equal(text.substr(0, n), prefix);
}

// The level digits after "GroupHeader"/"GroupFooter" (at most three).
int QueueGroupLevel(const std::string& entry) {
  // Both words are 11 characters long, so "GroupHeader12" gives 12. The bare word, or digits that
  // do not parse, give level 0.
  const std::string digits = entry.substr(std::min<std::size_t>(11, entry.size()), 3);
  return digits.empty() ? 0 : TryQyStrToInt(digits).value_or(0);
}

std::string GroupBlockName(const char* kind, int level) { return kind + std::to_string(level); }

enum TQueueVerb : std::uint8_t {
  qvNext,
  qvIncRowIndex,
  qvColHeader,
  qvNewPage,
  qvEndOfPage,
  qvEndOfLastPage,
  qvSwitchToCurrentValues,
  qvLoadContext,
  qvResetCalc,
  qvUnknown
};

constexpr std::pair<std::string_view, TQueueVerb> kQueueVerbs[] = {
    {"@Next", qvNext},
    {"@IncRowIndex", qvIncRowIndex},
    {"@ColHeader", qvColHeader},
    {"@NewPage", qvNewPage},
    {"@EndOfPage", qvEndOfPage},
    {"@EndOfLastPage", qvEndOfLastPage},
    {"@SwitchToCurrentValues", qvSwitchToCurrentValues},
    {"@LoadContext", qvLoadContext},
    {"@ResetCalc", qvResetCalc},
};

// The verb of a command entry, in any case. The run writes its own
// commands as spelt here: they are found without comparing letter by letter.
TQueueVerb QueueVerbOf(std::string_view verb) {
  for (const auto& [name, v] : kQueueVerbs)
    if (verb == name) return v;
  for (const auto& [name, v] : kQueueVerbs)
    if (nocase::Equal(verb, name)) return v;
  return qvUnknown;
}

}  // namespace

// ----- Queue access -----------------------------------------------------------------

TReportBlock* TReportDevice::FindBlock(std::string_view name) const {
  return LoadedReport ? LoadedReport->FindBlock(name) : nullptr;
}

TReportBlock* TReportDevice::MainDetailBlock() const {
  return LoadedReport ? LoadedReport->MainDetailBlock() : nullptr;
}

TDocument* TReportDevice::ReportDocument() const {
  return LoadedReport ? &LoadedReport->Document() : nullptr;
}

// The level is the index of the last key set, and gaps are allowed: keys at 1 and 3 give 3. Index
// 0 stands for the whole report and has no key to compare, so the loop stops above it.
int TReportDevice::GroupLevelCount() const {
  if (!LoadedReport) return 0;
  const auto& keys = LoadedReport->GroupKeyFields();
  for (int level = int(keys.size()) - 1; level > 0; --level)
    if (keys[level]) return level;
  return 0;
}

// While a command runs QueueIndex is -1, and the status is then that of the head of the queue.
TBlockPrintStatus TReportDevice::GetPrintStatus() const {
  return Queue.StatusAt(QueueIndex < 0 ? 0 : std::size_t(QueueIndex));
}

void TReportDevice::SetPrintStatus(TBlockPrintStatus status) {
  Queue.SetStatusAt(QueueIndex < 0 ? 0 : std::size_t(QueueIndex), status);
}

// Reduces an entry to the form that the queue scans compare: "@ResetCalc:2" becomes "@ResetCalc"
// and "GroupHeader2" becomes "GroupHeader". Other entries come back whole.
std::string TReportDevice::PrintingQueueCommand(std::size_t i) const {
  const std::string& entry = Queue.at(i).Text;
  const std::size_t colon = entry.find(':');
  if (colon != std::string::npos) return entry.substr(0, colon);
  if (StartsWithNoCase(entry, "GroupHeader") || StartsWithNoCase(entry, "GroupFooter"))
    return entry.substr(0, 11);
  return entry;
}

// QueueIndex must stay on the block being executed, so an insertion at or before it moves it one
// on. PrintQueueBlock relies on this to remove the right entry after printing.
void TReportDevice::InsertQueueEntry(std::size_t at, TQueueEntry entry) {
  at = std::min(at, Queue.size());
  Queue.insert(Queue.begin() + std::ptrdiff_t(at), std::move(entry));
  if (QueueIndex >= 0 && std::int32_t(at) <= QueueIndex) ++QueueIndex;
}

// Names are separated by ";" and may carry a repeat count: "A;B*2" at position 0 in front of
// Detail gives A, B, B, Detail, and moves a QueueIndex of 0 to 3. A count that does not parse is
// 1; zero or less inserts nothing.
void TReportDevice::Chain(std::int32_t position, const std::string& names, TReportBlock* block) {
  std::size_t at = std::size_t(std::max(0, position));
  const std::string_view all = names;
  std::size_t start = 0;
  while (start <= all.size()) {
    // After the last name find returns npos, which min turns into the length; start then passes
    // the end and stops the loop.
    const std::size_t end = std::min(all.find(';', start), all.size());
    std::string_view item = all.substr(start, end - start);
    start = end + 1;
    if (item.empty()) continue;
    std::int32_t count = 1;
    if (const std::size_t star = item.rfind('*'); star != std::string_view::npos) {
      count = TryQyStrToInt(item.substr(star + 1)).value_or(1);
      item = item.substr(0, star);
    }
    const bool plain =
        item.empty() || item.front() == '@' || item.find('.') == std::string_view::npos;
    for (std::int32_t r = 0; r < count; ++r) {
      // A file name (it has a ".") is a sub-report called by the block.
      Queue.insert(
          Queue.begin() + std::ptrdiff_t(std::min(at, Queue.size())),
          plain ? TQueueEntry{std::string(item)} : TQueueEntry{"\\" + std::string(item), block});
      ++at;
      if (position == 0 && QueueIndex >= 0) ++QueueIndex;
    }
  }
}

// The entries are put at the front in reverse, so Detail runs before @Next. Each @Next that finds
// a further row queues the next pair, which keeps the queue short whatever the number of rows.
void TReportDevice::ChainNextRow() {
  Queue.PutEntry(0, "@Next");
  Queue.PutEntry(0, "Detail");
  if (QueueIndex >= 0) QueueIndex += 2;
}

// The block at the head of the queue calls the sub-reports among the names
// (only a file name has a "."): looked for only then.
TReportBlock* TReportDevice::CallingBlock(const std::string& names) const {
  if (Queue.empty() || names.find('.') == std::string::npos) return nullptr;
  return FindBlock(Queue.front().Text);
}

// Entries go to the very front, so the last of several calls runs first. Callers that need A and
// then B must call for B before A.
void TReportDevice::PrintBefore(const std::string& names) { Chain(0, names, CallingBlock(names)); }

// With QueueIndex at -1, as during a command, the position is 0 and this does the same as
// PrintBefore. Several calls from one block also run last call first.
void TReportDevice::PrintAfter(const std::string& names) {
  Chain(QueueIndex + 1, names, CallingBlock(names));
}

// The alternative is queued without a check; if it is missing too, PrintQueue drops the entry.
void TReportDevice::PrintBlock(const std::string& name, const std::string& altName) {
  PrintBefore(FindBlock(name) ? name : altName);
}

// ----- Building the queue -----------------------------------------------------------

void TReportDevice::InitPrintOut(const std::string& returnContext, TSkipMode skipMode) {
  // An empty return context means the main report, which starts page counts and queue afresh. A
  // sub-report keeps both and has its entries inserted into the caller's queue.
  const bool main = returnContext.empty();
  RowIndex = 0;
  GroupRowCount = 0;
  if (main) {
    PageNumber = 0;
    PagesStarted = 0;
    FirstPagePending = report_.PassState < 2;
    PageStatus = psBlank;
    Queue.clear();
    QueueIndex = -1;
    LastBlock = LastFloatBlock = nullptr;
  }
  if (Data) {
    Data->SwitchToCurrentValues();
    if (Data->Active()) Data->First();
  }
  LabelTolerance = XToPx(0.05L / 2.54L / Document().InchesPerUnit());
  CrosstabColumn = -1;
  if (CrosstabMode() != 0)
    if (auto* detail = dynamic_cast<TDetailBlock*>(MainDetailBlock())) detail->CheckCrosstab();
  if (LoadedReport) {
    TReportBlockList& blocks = LoadedReport->BlockList();
    for (int i = 0; i < blocks.BlockCount(); ++i) {
      TReportBlock& block = blocks.Blocks(i);
      if (auto* header = dynamic_cast<TGroupHeaderBlock*>(&block); header && main)
        header->Repeated = false;
      block.InitPrintOut(true);
    }
  }
  const int levels = GroupLevelCount();
  // The pass must come before the counters and old keys are reset below, since it reads all rows
  // and overwrites the saved group keys. First() then goes back to the row that printing starts
  // with.
  if (main && Data && Data->Active() && !PrecalcFields().empty()) {
    ComputePreCalcFields();
    Data->First();
  }
  // The counters start at -1 so that the first @ResetCalc of a level makes its count 0, the index
  // of its first pre-calculated record.
  ResetCounters.assign(std::size_t(levels) + 1, -1);
  oldGroupKeys_.assign(std::size_t(levels) + 1, std::string());
  UpdateEndofPageBlockHeights();

  // Index 0 is left to the entry at the head of the queue, and the sub-report's entries follow it
  // in the order they are added.
  std::size_t insertAt = 1;
  const auto add = [&](const std::string& entry) {
    if (main) Queue.push_back({entry});
    else InsertQueueEntry(insertAt++, {entry});
  };
  const bool shared = SharesFixedBlocks();
  if (main) {
    add("@NewPage");
  } else if (skipMode != skNone) {
    // When the fixed blocks are not shared, the calling report's context is loaded to end its
    // page, and this report's own context again to start the new one. With shared blocks both
    // steps run before this report's context is loaded.
    if (!shared) add("@LoadContext:" + returnContext);
    add("@EndOfPage");
    if (!shared) add("@LoadContext:" + ContextName);
    add("@NewPage");
    if (shared) add("@LoadContext:" + ContextName);
    // The calling page keeps its number in its footer; the next one is 1.
    if (skipMode == skReset) RestartPageNumbering = true;
  }
  // With two group levels and rows, a main report queues @NewPage, @ResetCalc:0 to 2,
  // GroupHeader0, GroupHeader1, GroupHeader2, Detail, @Next, GroupFooter2, GroupFooter1,
  // @EndOfLastPage. The footers wait there until the data ends; CommandNext inserts the group
  // changes in between.
  for (int level = 0; level <= levels; ++level) add("@ResetCalc:" + std::to_string(level));
  add("GroupHeader0");
  if (main)
    if (auto* header = dynamic_cast<TGroupBlock*>(FindBlock("GroupHeader0"));
        header && !header->ActionFormula.empty())
      ExecFormula(*header, header->ActionFormula);
  // An open dataset without rows gets no group headers or footers, though Detail is still queued.
  // A report without a dataset counts as having rows.
  const bool rows = !Data || !Data->Eof();
  if (rows)
    for (int level = 1; level <= levels; ++level) add(GroupBlockName("GroupHeader", level));
  add("Detail");
  add("@Next");
  if (rows)
    for (int level = levels; level >= 1; --level) add(GroupBlockName("GroupFooter", level));
  add("@EndOfLastPage");
  if (!main) InsertQueueEntry(insertAt++, {"@LoadContext:" + returnContext, nullptr, ContextName});
  CheckColHeader(false);
}

void TReportDevice::UpdateEndofPageBlockHeights() {
  const auto visibleHeight = [this](const char* name) -> std::int32_t {
    TReportBlock* block = FindBlock(name);
    // -1 tells a missing or hidden footer from one of height 0: a visible first page footer of
    // height 0 counts for page 1, a hidden one gives way to the ordinary footer.
    return block && block->GetVisible() ? block->GetPHeight() : -1;
  };
  const std::int32_t footer = visibleHeight("PageFooter");
  FooterHeights[0] = std::max(0, footer);
  const std::int32_t first = visibleHeight("FirstPageFooter");
  FooterHeights[1] = first >= 0 ? first : FooterHeights[0];
  PageSkipBlock = FindBlock("PageSkip");
}

// The lowest position body blocks may reach on this page. A height of 1000 with a bottom margin of
// 50 and a footer of 100 gives 850; a floating PageSkip of height 30 lowers that to 820, while one
// with a fixed place caps it at its own top. Without a document there is no limit.
std::int32_t TReportDevice::MaxCurrentPy() {
  const TDocument* d = ReportDocument();
  if (!d) return INT32_MAX;
  // The sum is done in 64 bits so that the range check below sees an overflow instead of a wrapped
  // value.
  const std::int64_t footer = FooterHeights[PageNumber == 1 ? 1 : 0];
  std::int64_t lowest = std::int64_t(d->GetPHeight()) - d->PBottomMargin - footer;
  if (auto* skip = dynamic_cast<TFloatBlock*>(PageSkipBlock)) {
    if (!skip->Floating()) {
      skip->SetPrintBounds(true, true, false);
      lowest = std::min<std::int64_t>(lowest, skip->PY());
    } else {
      lowest -= skip->GetPHeight();
    }
  }
  if (lowest < INT32_MIN || lowest > INT32_MAX) throw std::overflow_error("integer overflow");
  return std::int32_t(lowest);
}

bool TReportDevice::SharesFixedBlocks() const {
  return InSubReport() && MainReport && MainReport->ReportSettings.ShareFixedBlocks;
}

std::string TReportDevice::ReturnToContextCommand() const {
  return SharesFixedBlocks() ? "@LoadContext:" + ContextName : std::string();
}

// ----- Column headers and repeated group headers ------------------------------------

void TReportDevice::CheckColHeader(bool atPageStart) {
  TReportBlock* colHeader = FindBlock("ColHeader");
  if (!colHeader || (Data && Data->Eof())) return;
  // A column header already queued for this context is enough. The scan ends at a context change,
  // because entries behind it belong to another report.
  for (std::size_t i = 0; i < Queue.size(); ++i) {
    const std::string form = PrintingQueueCommand(i);
    if (nocase::Equal(form, "@LoadContext")) break;
    if (nocase::Equal(form, "@ColHeader") || nocase::Equal(form, "ColHeader")) return;
  }
  // GroupLevel ties the header to a block: 255 to the detail rows, another number to the group
  // header of that level. The scan below walks the coming entries and inserts @ColHeader once, at
  // the first fitting place.
  const int c = colHeader->GroupLevel;
  const int levels = GroupLevelCount();
  bool headerMet = false, groupHeaderMet = false;
  for (std::size_t i = 0; i < Queue.size(); ++i) {
    const std::string form = PrintingQueueCommand(i);
    if (nocase::Equal(form, "@NewPage")) {
      atPageStart = true;
    } else if (nocase::Equal(form, "PageHeader") || nocase::Equal(form, "FirstPageHeader")) {
      headerMet = true;
    } else if (nocase::Equal(form, "@LoadContext")) {
    } else if (nocase::Equal(form, "@ColHeader")) {
      return;
    } else if (nocase::Equal(form, "GroupHeader")) {
      const int k = QueueGroupLevel(Queue[i].Text);
      if (k == 0) atPageStart = true;
      // The column header follows the group header of its own level. One of level 0 goes in front
      // of the first group header of a page.
      if (c == k) return InsertQueueEntry(i + 1, {"@ColHeader"});
      if (c == 0 && atPageStart) return InsertQueueEntry(i, {"@ColHeader"});
      groupHeaderMet = true;
    } else if (nocase::Equal(form, "Detail")) {
      // At a page start the rows get their header whatever its level. Further down the page they
      // get it only after a group header, and only if it belongs to the rows or to the innermost
      // level.
      if (atPageStart || (groupHeaderMet && (c == 255 || c == levels)))
        InsertQueueEntry(i, {"@ColHeader"});
      return;
    } else if (atPageStart && headerMet) {
      // Another entry behind the page header, such as GroupFooter1 when a page breaks between the
      // last row and its footer, gets the column header in front of it.
      return InsertQueueEntry(i, {"@ColHeader"});
    }
  }
}

// The first group entry ahead tells which groups are still open: before GroupFooter2 levels 1 and
// 2 are, before GroupHeader2 only level 1. Their headers are put in front from the inside out, so
// GroupHeader1 prints first. A page break or column header met earlier ends the search.
void TReportDevice::RepeatGroupHeaders() {
  for (std::size_t i = 0; i < Queue.size(); ++i) {
    const std::string form = PrintingQueueCommand(i);
    if (nocase::Equal(form, "@NewPage") || nocase::Equal(form, "@ColHeader")) return;
    const bool header = nocase::Equal(form, "GroupHeader");
    if (!header && !nocase::Equal(form, "GroupFooter")) continue;
    const int k = QueueGroupLevel(Queue[i].Text);
    for (int level = header ? k - 1 : k; level >= 1; --level) {
      auto* block =
          dynamic_cast<TGroupHeaderBlock*>(FindBlock(GroupBlockName("GroupHeader", level)));
      if (!block) continue;
      PrintBefore(block->Name());
      block->Repeated = true;
    }
    return;
  }
}

// True means that printing may go on, also when there is nothing to ask. A refused selection
// aborts the report and gives false.
bool TReportDevice::AskStartLabel() {
  auto* detail = dynamic_cast<TDetailBlock*>(MainDetailBlock());
  if (!detail || detail->StartLabel() <= 0 || detail->PosMode != bpLabel || detail->Upstream() ||
      !report_.WantLabelDialog)
    return true;
  if (detail->SelectStartLabel()) return true;
  report_.Abort();
  return false;
}

void TReportDevice::PrintPasses(std::int32_t startPage, std::int32_t endPage) {
  const std::int32_t pass = std::max(1, report_.PassState);
  // The page total must be known before the first page prints, so the whole queue runs once as
  // pass 0, with 0 as end page for no limit. The pages it started become NumberOfPages, and the
  // queue is then built again for the real pass.
  if (NumberOfPagesRequired()) {
    report_.PassState = 0;
    InitPrintOut({}, skNone);
    PrintQueue(1, 0);
    if (report_.PassState < 0) return;
    NumberOfPages = PagesStarted;
    CloseTOCReport();
    report_.PassState = pass;
  }
  InitPrintOut({}, skNone);
  PrintQueue(startPage, endPage);
}

// ----- Executing ------------------------------------------------------------------------

void TReportDevice::PrintQueue(std::int32_t startPage, std::int32_t endPage) {
  QueueIndex = -1;
  SearchFound = false;
  CheckColHeader(true);
  while (!Queue.empty()) {
    // Checked at each entry, as a block or command just run may have changed it.
    if (!PrintingAllowed) RaiseError(Msg::PrintingForbiddenInEvents);
    QueueEntryReached(Queue.front().Text);
    if (Queue.front().Text.starts_with('@')) {
      // The row's own two commands, spelt as the run writes them, need
      // nothing of their text: they run without a copy of it.
      const std::string_view text = Queue.front().Text;
      if (text == "@IncRowIndex") {
        Queue.pop_front();
        IncRowIndex();
        QueueIndex = -1;
        continue;
      }
      if (text == "@Next") {
        Queue.pop_front();
        CommandNext();
        QueueIndex = -1;
        continue;
      }
      // A copy: the slot keeps its text for the entry put there next row.
      const std::string command = Queue.front().Text;
      // A command leaves the queue before it runs and QueueIndex is -1 meanwhile, so what it puts
      // at the front takes its place. A false result leaves the remaining entries for a later call
      // of PrintQueue.
      Queue.pop_front();
      if (!ExecuteCommand(command, startPage, endPage)) return;
      QueueIndex = -1;
      continue;
    }
    QueueIndex = 0;
    TReportBlock* block = FindBlock(Queue.front().Text);
    if (!block) {
      // The entry is copied because the calls below can change the queue. It stays at the head
      // meanwhile, as InitPrintOut inserts a sub-report's entries from index 1, and is erased
      // afterwards. A name without a block is dropped without an error.
      const TQueueEntry entry = Queue.front();
      if (entry.Text.starts_with("\\")) InsertSubReport(entry.Text.substr(1), entry.Block);
      if (entry.Text.starts_with("%"))
        if (TReportBlock* saved = FindBlock(entry.Text.substr(1))) SaveToTOC(*saved);
      if (!Queue.empty()) Queue.erase(Queue.begin());
      QueueIndex = -1;
      continue;
    }
    PrintQueueBlock(*block);
    QueueIndex = -1;
  }
  PrintEnabled = true;
}

void TReportDevice::PrintQueueBlock(TReportBlock& block) {
  for (int i = 0; i < block.FieldCount(); ++i)
    if (TReportField* field = block.Fields(i).AsField()) field->ResetEvaluated();
  CheckPrintable(block);
  // Chaining is done once per entry. A block that let others go first comes back with another
  // status and goes straight on to printing, or its formulas would queue the same entries again.
  if (Queue.front().Status == psNone) {
    block.SetPrintStatus(psChained);
    // What PrintAfter("@IncRowIndex") does, without reading a text every row.
    if (&block == MainDetailBlock()) {
      // This comes before the PrintAfterFormula is read, so the formula's entries, inserted at 1,
      // push it back: Detail, the entries after it, @IncRowIndex, @Next. Those entries still see
      // the row's own RowIndex.
      const std::size_t at = std::min(std::size_t(QueueIndex) + 1, Queue.size());
      Queue.PutEntry(at, "@IncRowIndex");
      if (std::int32_t(at) <= QueueIndex) ++QueueIndex;
      // A batch report's row is the next report the program queued; the
      // row itself prints nothing, so the first report starts on the
      // first page.
      if (!InSubReport() && report_.BatchActive()) {
        report_.ExecBatch();
        block.Cancelled = true;
      }
    }
    if (!block.PrintAfterFormula.empty()) {
      const std::string after = EvaluateText(block, block.PrintAfterFormula);
      if (!after.empty()) Chain(1, after, &block);
    }
    if (!block.PrintBeforeFormula.empty()) {
      const std::string before = EvaluateText(block, block.PrintBeforeFormula);
      if (!before.empty()) {
        Chain(0, before, &block);
        return;  // the block waits behind the entries put before it
      }
    }
  }
  // The flag holds for one printing, so it is cleared here. The entries queued by the block's
  // formulas, and @IncRowIndex, stay and still run.
  if (block.Cancelled) {
    block.Cancelled = false;
    Queue.erase(Queue.begin() + QueueIndex);
    return;
  }
  block.Print();
  // Printing may have put entries in front, so the block's entry is found through QueueIndex. With
  // a status up to psSuspended it stays in the queue and is reached again, for example behind a
  // page break.
  if (QueueIndex >= 0 && std::size_t(QueueIndex) < Queue.size() &&
      Queue[QueueIndex].Status > psSuspended) {
    if (QueueIndex == 0) Queue.pop_front();
    else Queue.erase(Queue.begin() + QueueIndex);
  }
}

bool TReportDevice::ExecuteCommand(const std::string& entry, std::int32_t startPage,
                                   std::int32_t endPage) {
  // Read in place: the row's commands come round on every row.
  const std::size_t colon = entry.find(':');
  const std::string_view verb = std::string_view(entry).substr(0, colon);
  const std::string_view argument =
      colon == std::string::npos ? std::string_view() : std::string_view(entry).substr(colon + 1);
  switch (QueueVerbOf(verb)) {
    case qvNext: CommandNext(); break;
    case qvIncRowIndex: IncRowIndex(); break;
    case qvColHeader: CommandColHeader(); break;
    case qvNewPage: return CommandNewPage(entry, argument, startPage, endPage);
    case qvEndOfPage: CommandEndOfPage(); break;
    case qvEndOfLastPage: CommandEndOfLastPage(); break;
    case qvSwitchToCurrentValues:
      if (Data) Data->SwitchToCurrentValues();
      break;
    case qvLoadContext: LoadDataContext(std::string(argument), nullptr, false); break;
    case qvResetCalc: {
      // A missing or unreadable level becomes -1 and fails the range check, which also keeps the
      // cast to eight bits from wrapping 256 to 0.
      const std::int32_t level = TryQyStrToInt(argument).value_or(-1);
      if (level < 0 || level > 255)
        throw std::range_error("group level out of range: " + std::string(argument));
      ResetCalcFields(std::uint8_t(level));
      break;
    }
    case qvUnknown: RaiseError(Msg::BadQueueCommand, entry);
  }
  return true;
}

void TReportDevice::IncRowIndex() {
  // Both counters are checked before either is raised, so a failure leaves them in step.
  if (RowIndex == INT32_MAX || GroupRowCount == INT32_MAX)
    throw std::overflow_error("integer overflow");
  ++RowIndex;
  ++GroupRowCount;
}

bool TReportDevice::CommandNewPage(const std::string& entry, std::string_view argument,
                                   std::int32_t startPage, std::int32_t endPage) {
  // An end page of 0 means no limit. With 3, the command that would start page 4 stops the run,
  // unless the current page is still blank.
  const bool endReached =
      endPage != 0 && PagesStarted != 0 && PagesStarted >= endPage && PageStatus != psBlank;
  if (endReached || report_.PassState < 0 || SearchFound) {
    // Stopped here: the next call starts the page.
    PrintBefore(entry);
    if (PageStatus == psHeaderPrinted) PageStatus = psFirstFloatPrinted;
    return false;
  }
  if (Queue.empty()) return true;
  // A new page starts when there is none yet or when the body of the current one has been printed
  // on. Otherwise the current page is used, which avoids an empty page when two @NewPage entries
  // meet.
  if (PagesStarted == 0 || PageStatus == psFirstFloatPrinted) {
    ++PagesStarted;
    PageNumber = RestartPageNumbering ? 1 : PageNumber + 1;
    RestartPageNumbering = false;
    UpdatePrintEnabled(startPage);
    // An argument names a paper bin, so "@NewPage:2" changes to bin 2. Without one, or with 0, it
    // is a plain new page.
    const std::int32_t bin = TryQyStrToInt(argument).value_or(0);
    if (bin != 0) ChangePaperBin(bin);
    else NewPage();
    PageStatus = psBlank;
    UpdateEndofPageBlockHeights();
  } else if (RestartPageNumbering) {
    // Nothing printed on this page yet: it becomes the first one.
    PageNumber = 1;
    RestartPageNumbering = false;
  }
  if (PageNumber == 0) PageNumber = 1;
  if (PageStatus == psBlank) {
    if (PageNumber == 1 || FirstPageHeaderNext) {
      FirstPageHeaderNext = false;
      PrintBlock("FirstPageHeader", "PageHeader");
      // Queued after the header and therefore printed before it, so the header lies on top of the
      // background.
      if (report_.WantBackground) PrintBlock("FirstPageBackground", "Background");
    } else {
      PrintBefore("PageHeader");
      if (report_.WantBackground) PrintBefore("Background");
    }
  }
  CheckColHeader(true);
  LastBlock = nullptr;
  return true;
}

void TReportDevice::CommandEndOfPage() {
  // The footer must show the last row on the page, though the data may already be a row ahead. If
  // the prior values are showing, the switch back is already queued and must not be queued twice.
  if (Data && !Data->ShowsPriorValues()) {
    Data->SwitchToPriorValues();
    PrintBefore("@SwitchToCurrentValues");
  }
  if (PageNumber == 1) PrintBlock("FirstPageFooter", "PageFooter");
  else PrintBefore("PageFooter");
  if (SharesFixedBlocks()) PrintBefore("@LoadContext:");
  // The last call runs first: PageSkip, the context change if there is one, the page footer, then
  // the switch to the current values.
  PrintBefore("PageSkip");
}

void TReportDevice::CommandEndOfLastPage() {
  if (InSubReport()) {
    // A sub-report ends with its GroupFooter0 and leaves the page footer to the report that called
    // it.
    if (SharesFixedBlocks()) PrintBefore("@LoadContext:");
    PrintBefore("GroupFooter0");
    LoadingToc = false;
  } else {
    if (PageNumber == 1) PrintBlock("FirstPageFooter", "PageFooter");
    else PrintBefore("PageFooter");
    // Runs before the page footer queued above. GroupFooter0 is queued for a report with groups
    // even if it has no such block; PrintQueue then drops the entry.
    PrintBefore(FindBlock("GroupFooter0") || GroupLevelCount() > 0 ? "GroupFooter0" : "PageSkip");
  }
  GroupRowCount = 0;
}

std::string TReportDevice::GroupKeyValue(int level) const {
  TReportField* key = LoadedReport->GroupKeyFields()[level];
  // A level without a key gives an empty text each time, so a gap between the levels never counts
  // as a change.
  if (!key) return {};
  if (Data && !key->DbFieldName.empty()) return Data->FieldValue(key->DbFieldName).AsText();
  return key->GetAsString();
}

void TReportDevice::SaveGroupKeys() {
  const int levels = GroupLevelCount();
  oldGroupKeys_.resize(std::size_t(levels) + 1);
  for (int level = 1; level <= levels; ++level) oldGroupKeys_[level] = GroupKeyValue(level);
}

bool TReportDevice::GroupKeyChanged(int level) {
  return std::size_t(level) < oldGroupKeys_.size() && GroupKeyValue(level) != oldGroupKeys_[level];
}

void TReportDevice::CommandNext() {
  report_.AbortWhenSwitched();
  const bool open = Data && Data->Active();
  if (open) {
    // The chart point and the group keys must be taken before Next() moves on, as both are read
    // from the current row.
    EnterChartData(0);  // the row just printed
    SaveGroupKeys();
    Data->Next();
    // Nothing is chained at the end: the queue already holds the group footers and @EndOfLastPage
    // from InitPrintOut.
    if (Data->Eof()) {
      EnterChartData(INT32_MAX);  // the last groups end with the data
      return;                     // the group footers and the end follow
    }
  } else {
    // Without rows the detail block may loop until its stop formula holds;
    // a batch report's until the batch stops.
    auto* detail = dynamic_cast<TDetailBlock*>(MainDetailBlock());
    if (!detail || !detail->AutoLoop()) return;
    if (!InSubReport() && report_.BatchActive()) {
      if (report_.PassState == -2) return;
    } else if (detail->StopFormula.empty() || EvaluateBoolean(*detail, detail->StopFormula)) {
      return;
    }
  }
  // The next row is queued first, so that all that a group change puts in front runs before it.
  ChainNextRow();
  const int levels = GroupLevelCount();
  TDocument* d = ReportDocument();
  int changed = 0;
  // Finds the outermost level that changed. A full group counts as a change of the innermost level
  // alone: with a MaxGroupLength of 10, a new group begins after ten rows even if the key stays
  // the same.
  for (int level = 1; level <= levels && !changed; ++level) {
    if (open && GroupKeyChanged(level)) changed = level;
    else if (level == levels && d && d->MaxGroupLength != 0 && GroupRowCount >= d->MaxGroupLength)
      changed = level;
  }
  if (!changed) return;
  // If level 2 of 3 changed, the front finally reads GroupFooter3, GroupFooter2,
  // @SwitchToCurrentValues, @ResetCalc:2, GroupHeader2, @ResetCalc:3, GroupHeader3, Detail, @Next.
  // Each reset precedes its header, so that the header shows the totals of the new group.
  for (int level = levels; level >= changed; --level) {
    PrintBefore(GroupBlockName("GroupHeader", level));
    PrintBefore("@ResetCalc:" + std::to_string(level));
  }
  CheckColHeader(false);
  if (Data && !Data->ShowsPriorValues()) {
    // The dataset already stands on the first row of the new group, while the footers need the
    // last row of the old one.
    Data->SwitchToPriorValues();
    PrintBefore("@SwitchToCurrentValues");
  }
  EnterChartData(changed);  // the groups that end, with their last row's values
  for (int level = changed; level <= levels; ++level)
    PrintBefore(GroupBlockName("GroupFooter", level));
  GroupRowCount = 0;
}

void TReportDevice::CommandColHeader() {
  if (LoadingToc) return;
  auto* colHeader = dynamic_cast<TColHeaderBlock*>(FindBlock("ColHeader"));
  if (!colHeader) return;
  const TReportBlock* base = colHeader->GroupLevel == 255
                                 ? MainDetailBlock()
                                 : FindBlock(GroupBlockName("GroupHeader", colHeader->GroupLevel));
  // A header tied to a group level is dropped when that group has no header block. One tied to the
  // rows can print without a detail block, unless it asks for a visible base.
  if (colHeader->GroupLevel != 255 && !base) return;
  if (!colHeader->ShowOnlyIfBaseBlockVisible || (base && base->GetVisible()))
    PrintBefore("ColHeader");
}

void TReportDevice::ResetCalcFields(std::uint8_t level) {
  if (!LoadedReport) return;
  for (TReportField* field : LoadedReport->CalcFields()) {
    if (field->IsPrecalcField() || field->ResetLevel != level) continue;
    const TCalcMode mode = field->CalcMode();
    // The page sum is left out, so a group change does not clear it. An automatic number restarts
    // only with the whole report, at level 0.
    if ((mode >= cmAverage && mode <= cmCount && mode != cmSumOfPage) || mode == cmConcat ||
        (level == 0 && mode == cmAutoInc))
      field->ResetValue();
  }
  // Raised before the pre-calculated fields are calculated, because PrecalcValue chooses the
  // record of the new group by this counter.
  if (level < ResetCounters.size()) ++ResetCounters[level];
  for (TReportField* field : PrecalcFields())
    if (field->ResetLevel == level) field->Calculate();
}

// Level 0: each chart that takes a point per row; a group level: each chart
// that takes a point when groups of that level or an outer one break;
// INT32_MAX: each chart that takes a point per group, at the end of the data.
void TReportDevice::EnterChartData(int brokenLevel) {
  const TReportBlockList* blocks = LoadedReport ? &LoadedReport->BlockList() : nullptr;
  if (!blocks) return;
  for (int i = 0; i < blocks->BlockCount(); ++i) {
    // Called at every row: the kind tells a chart block without a cross cast.
    if (blocks->Blocks(i).Kind != bkGraphic) continue;
    auto* chart = dynamic_cast<TGraphicBlock*>(&blocks->Blocks(i));
    if (!chart) continue;
    // A chart with IncLevel 2 takes a point when level 1 or 2 breaks, but not when only level 3
    // does.
    const bool due = brokenLevel == 0 ? chart->IncLevel == 0
                                      : chart->IncLevel > 0 && (brokenLevel == INT32_MAX ||
                                                                chart->IncLevel >= brokenLevel);
    if (due) chart->EnterData();
  }
}

// ----- What blocks ask of the run ---------------------------------------------------------

void TReportDevice::CallBlockEvent(TReportBlock& block) {
  TQuillory& r = report_;
  const TBlockEvent* handler = nullptr;
  switch (block.Kind) {
    case bkBackground: handler = &r.OnBackground; break;
    case bkColHeader: handler = &r.OnColHeader; break;
    case bkDetail: handler = &r.OnDetail; break;
    case bkFirstPageBackground: handler = &r.OnFirstPageBackground; break;
    case bkFirstPageFooter: handler = &r.OnFirstPageFooter; break;
    case bkFirstPageHeader: handler = &r.OnFirstPageHeader; break;
    case bkPageFooter: handler = &r.OnPageFooter; break;
    case bkPageHeader: handler = &r.OnPageHeader; break;
    case bkPageSkip: handler = &r.OnPageSkip; break;
    case bkGraphic: handler = &r.OnGraphicBlock; break;
    default: handler = &r.OnUserBlock; break;
  }
  // Most runs set no handler: no need to tell a group block from the others.
  if (!*handler && !r.OnGroupHeader && !r.OnGroupFooter) return;
  if (auto* group = dynamic_cast<TGroupBlock*>(&block)) {
    const TGroupEvent& groupHandler = block.Kind == bkGroupHeader || block.Kind == bkReportHeader
                                          ? r.OnGroupHeader
                                          : r.OnGroupFooter;
    // A group block ends here even without a handler, so it never reaches OnUserBlock, which the
    // switch chose for its kind by default.
    if (!groupHandler) return;
    AssignCanvasProps(block);
    return groupHandler(block, group->GroupLevel);
  }
  if (!*handler) return;
  AssignCanvasProps(block);
  (*handler)(block);
}

// A missing or closed dataset is not at its end, so this is false for reports that print without
// rows.
bool TReportDevice::DataAtEnd() { return Data && Data->Active() && Data->Eof(); }

void TReportDevice::ProcessMessages() { UI().ProcessPendingMessages(); }

}  // namespace qy
