/*
 * Applies what the user does on a report's property pages (titles, model, paper, groups, blocks,
 * charts, borders) to the live report and records it for undo. Choices made in one step mostly go
 * through Change, which takes a command on the shared edit cycle, runs the change, commits it
 * under a caption and refreshes the pages. Typed values are set at once and left to a deferred
 * commit, so the report follows the typing. Paper choices take two steps: a setter stores the new
 * dimension, then PaperChange applies and commits it. Changes of the model or of the group levels
 * call RebuildBands as well. The free functions do the arithmetic and checks on plain values.
 */
#include "designer/document_properties.h"

#include <algorithm>
#include <filesystem>

#include "designer/design_commands.h"
#include "designer/layout_commands.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "lib/strings/text_routines.h"
#include "report/model/custom_builder.h"
#include "report/model/float_block.h"
#include "report/model/graphic_block.h"
#include "report/model/list_blocks.h"
#include "report/model/model_device.h"
#include "report/model/report_border.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"
#include "report/run/report_device.h"

namespace qy::design {

// Takes the first part of a text whose parts are separated by semicolons. "Unit;Choose a unit"
// gives "Unit". With a leading semicolon the part after it is taken, so ";Unit;Choose" finds the
// second semicolon at 5 and gives the 4 characters "Unit". A text with no semicolon comes back
// whole, and an empty one stays empty.
std::string CaptionPart(const std::string& text) {
  if (!text.empty() && text.front() == ';') {
    const std::size_t end = text.find(';', 1);
    return text.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  }
  return text.substr(0, text.find(';'));
}

// Fits a page of w by h into a square of 145, keeping its proportions: the longer side becomes 145
// and the other is scaled and rounded. 297 by 210 gives 145 by 103 (145 * 210 / 297 is 102.5 and a
// bit). A side of zero or less gives the full square, which also keeps the divisions below from
// dividing by zero.
TSampleSize LayoutSampleSize(long double w, long double h) {
  if (w <= 0 || h <= 0) return {145, 145};
  if (145 / h >= 145 / w) return {145, RoundHalfEven(145 * h / w)};
  return {RoundHalfEven(145 * w / h), 145};
}

// An exact name ends the search, while a prefix match lets it go on, so an exact name later in the
// list wins. With "Lab" against "Lab 2", "Lab", "Lab 3" the index goes 0, then 1, and stops.
// Without an exact name the last prefix match stays.
TPrinterPage PrinterPageOf(const std::string& reportPrinter,
                           const std::vector<std::string>& installed, int defaultIndex) {
  TPrinterPage page;
  page.ListIndex = defaultIndex;
  if (reportPrinter.empty()) return page;
  // The run takes a printer by its name or a prefix of it.
  for (std::size_t i = 0; i < installed.size(); ++i) {
    if (installed[i].compare(0, reportPrinter.size(), reportPrinter) == 0) {
      page.Fixed = true;
      page.ListIndex = int(i);
      if (installed[i] == reportPrinter) break;
    }
  }
  // Reached with a printer name given: when nothing installed matches it, the page reports it
  // missing and the list stays on the default index.
  page.Missing = !page.Fixed;
  return page;
}

// The common path of a choice recorded as one undo state. When the command can't be taken, the
// change isn't run at all. If the change throws, neither the commit nor the refresh is reached, so
// a caller that must restore its controls has to refresh the pages itself, as SetBlockFlag does.
void TDocumentProperties::Change(const std::string& caption, const std::function<void()>& change) {
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  change();
  command.Commit(caption);
  if (Hooks.RefreshPages) Hooks.RefreshPages();
}

// ----- General page -------------------------------------------------------------

void TDocumentProperties::SetTitle(bool subtitle, const std::string& text) {
  TDocument& document = Report().Document();
  Change(LangStr(subtitle ? Msg::ReportSubTitleCaption : Msg::ReportTitleCaption), [&] {
    TLangString& title = subtitle ? document.SubTitle : document.Title;
    // A report that declares no language keeps a title for every language.
    title.SetTranslation(title.Manager()->CurrentLanguage, text);
  });
}

void TDocumentProperties::SetReportLanguage(const std::string& code) {
  Change(LangStr(Msg::ReportLanguageCaption),
         [&] { Report().Device().Report().SetReportLanguage(code); });
}

// Unloads the model, runs `between` while none is loaded, then loads the same model again, so that
// settings changed in `between` are in force when its blocks come in. It takes no command: the
// callers run it inside Change, which makes the whole reload one undo state.
void TDocumentProperties::ReloadModel(const std::function<void()>& between) {
  TDeviceReport& report = Report();
  // Copied before the unload, so the second load doesn't depend on what the settings hold by then.
  const std::string model = report.Settings().ModelName;
  // The floating blocks keep the model blocks they follow across the reload.
  std::vector<std::pair<TReportBlock*, std::string>> kept;
  TReportBlockList& list = report.BlockList();
  for (int i = 0; i < list.BlockCount(); ++i)
    if (auto* block = dynamic_cast<TFloatBlock*>(&list.Blocks(i)))
      kept.emplace_back(block, block->ModelName());
  report.LoadModel("");
  between();
  report.LoadModel(model);
  for (const auto& [block, name] : kept)
    if (report.FindBlock(block->Name()) == block) block->SetModelName(name);
}

// The name is stored after the load, so a load that throws leaves the old name in the settings and
// nothing is committed.
void TDocumentProperties::SetModelName(const std::string& name) {
  Change(LangStr(Msg::ModelNameCaption), [&] {
    Report().LoadModel(name);
    Report().Settings().ModelName = name;
  });
  if (RebuildBands) RebuildBands();
}

void TDocumentProperties::SetRetouchRight(TRetouchRight right) {
  Change(CaptionPart(LangStr(Msg::RetouchRightCaption)),
         [&] { Report().Document().Retouches = right; });
}

// Side 0 is the left margin, any other value the top one. The command begun here is ended at once
// only when the conversion or the setter throws; otherwise the deferred commit takes over.
void TDocumentProperties::TypeFieldMargin(int side, long double units) {
  if (!cycle_.BeginCommand()) return;
  try {
    TDocument& document = Report().Document();
    if (side == 0) document.SetPDefaultFieldLeftMargin(document.Device()->XToPx(units));
    else document.SetPDefaultFieldTopMargin(document.Device()->YToPy(units));
  } catch (...) {
    cycle_.EndCommand();
    throw;
  }
  const std::string caption =
      LangStr(side == 0 ? Msg::DefaultFieldLeftMarginCaption : Msg::DefaultFieldTopMarginCaption);
  // The margin is already set, so the deferred commit is given an empty action and has only the
  // caption to record. The hook, when present, replaces the cycle's own deferral.
  if (Hooks.Defer) Hooks.Defer(kQuickDelayMs, caption);
  else cycle_.DeferCommit([] {}, caption);
}

// The caption table is indexed by the flag, so its order must stay that of TFlag; a new flag needs
// both an entry in the table and a case in the switch. Two of the flags live in the document and
// three in the report's settings.
void TDocumentProperties::SetFlag(TFlag flag, bool on) {
  static constexpr std::uint16_t kCaptions[] = {
      Msg::RepeatGroupHeadersCaption, Msg::PagesInPreviewCaption, Msg::ShareModelCaption,
      Msg::ShareFixedBlocksCaption, Msg::CheckMarginsCaption};
  Change(LangStr(kCaptions[flag]), [&] {
    TDocument& document = Report().Document();
    TDocumentSettings& settings = Report().Settings();
    switch (flag) {
      case dfRepeatGroupHeaders: document.RepeatGroupHeaders = on; break;
      case dfPagesInPreview: settings.NumberOfPagesInPreview = on; break;
      case dfShareModel: settings.ShareModel = on; break;
      case dfShareFixedBlocks: settings.ShareFixedBlocks = on; break;
      case dfCheckMargins: document.CheckMargins = on; break;
    }
  });
}

// Setting the flag to the value it already has does nothing, which avoids a needless reload and
// undo state. Turning it on reloads the model with the flag already set; turning it off leaves the
// model loaded. The question is asked inside the command, so the answer's effect and the flag
// share one undo state.
void TDocumentProperties::SetInheritModelFixedBlocks(bool on) {
  TDeviceReport& report = Report();
  if (report.Settings().ModelFixedBlocks == on) return;
  Change(LangStr(Msg::InheritModelBlocksCaption), [&] {
    if (on) {
      ReloadModel([&] { report.Settings().ModelFixedBlocks = true; });
      return;
    }
    // The blocks stay in the report as its own unless the user lets them go.
    if (!MsgConfirmation(Msg::KeepInheritedBlocksQuestion)) report.DeleteInheritedFixedBlocks();
    report.Settings().ModelFixedBlocks = false;
  });
  if (RebuildBands) RebuildBands();
}

// Replaces the whole list of fixed blocks that are not inherited and turns inheritance on as well.
// Both are done between the unload and the reload, so the model comes back under the new list.
void TDocumentProperties::SetNonInheritedBlocks(const std::vector<std::string>& names) {
  TDeviceReport& report = Report();
  Change(LangStr(Msg::InheritableBlocksCaption), [&] {
    ReloadModel([&] {
      report.NonInheritedFixedBlocks() = names;
      report.Settings().ModelFixedBlocks = true;
    });
  });
  if (RebuildBands) RebuildBands();
}

// Tells whether a choice holds what its mode needs before ApplyBlockPosition touches the block.
// The optional parts are tested for being given, not for their value: a start label answered with
// "no" is complete. A block that doesn't float can pass with bpXY, or with bpNested and a nest;
// the other modes are refused for it.
bool BlockPositionComplete(const TBlockPosChoice& choice, bool floating, bool detail) {
  switch (choice.Mode) {
    case bpLabel: return floating && choice.Upstream && (!detail || choice.StartLabelSelected);
    case bpXY: return !floating || choice.MoveStream.has_value();
    case bpNested: return choice.Nest.has_value();
    case bpStandard:
    case bpSlave: return floating && choice.Upstream.has_value();
  }
  return false;
}

// The list shows solid first, then the gradients, then the other brush styles. With 4 gradients,
// entry 2 is a solid brush with gradient mode 2, and entry 6 is style 6 - 4 = 2 without a
// gradient. A negative index, as of a list with nothing selected, counts as 0.
TBrushEntry BrushOfEntry(int index, int gradients) {
  if (index > gradients) return {page::TBrushStyle(index - gradients), grNone};
  return {page::TBrushStyle::bsSolid, TColorGradientMode(std::max(0, index))};
}

// The way back from BrushOfEntry: with 4 gradients, style 2 gives entry 6. For a solid brush the
// gradient mode is the entry, capped so that a mode beyond the list shows as its last gradient and
// not as a brush style.
int EntryOfBrush(page::TBrushStyle style, TColorGradientMode gradient, int gradients) {
  if (style != page::TBrushStyle::bsSolid) return int(style) + gradients;
  return std::min(int(gradient), gradients);
}

// True when the unit was changed. The same unit, a command that can't be taken and a No to the
// question all give false and leave the document as it was, so the caller can put its control
// back.
bool TDocumentProperties::ChangeUnit(TLengthUnit unit) {
  TDocument& document = Report().Document();
  if (document.LengthUnit() == unit) return false;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return false;
  if (!MsgConfirmation(Msg::ConfirmUnitChange)) return false;
  document.SetLengthUnit(unit);
  command.Commit(CaptionPart(LangStr(Msg::UnitCaption)));
  if (Hooks.RefreshPages) Hooks.RefreshPages();
  return true;
}

// Stores the new paper without committing. The guard sits in its own block because PaperChange
// takes a command itself and does nothing if it can't get one, so this one must be closed first.
// Custom paper starts from the present width and height.
void TDocumentProperties::ChoosePaperSize(std::int32_t code) {
  TDocument& document = Report().Document();
  {
    TCommandGuard command(cycle_);
    if (!command.Taken()) return;
    if (code == kCustomPaper)
      document.AssignNewPaperSize(code, document.PPaperWidth(), document.PPaperHeight());
    else document.SetNewPaperSize(code);
  }
  PaperChange();
}

// Accepts a typed size when the paper in use or the one being chosen is custom; for a standard
// paper it is ignored. The dimension not typed is taken from the new size, not the current one, so
// typing a width and then a height keeps both. This sets the new size only; PaperChange is what
// applies it.
void TDocumentProperties::TypePaper(bool width, long double units) {
  TDocument& document = Report().Document();
  if (document.NewPaperSize() != kCustomPaper && document.PaperSize() != kCustomPaper) return;
  if (!cycle_.BeginCommand()) return;
  try {
    const std::int32_t w = width ? document.Device()->XToPx(units) : document.GetNewPWidth();
    const std::int32_t h = width ? document.GetNewPHeight() : document.Device()->YToPy(units);
    document.AssignNewPaperSize(kCustomPaper, w, h);
  } catch (...) {
    cycle_.EndCommand();
    throw;
  }
  const std::string caption = LangStr(width ? Msg::PaperWidthCaption : Msg::PaperHeightCaption);
  if (Hooks.Defer) Hooks.Defer(kQuickDelayMs, caption);
  else cycle_.DeferCommit([] {}, caption);
}

void TDocumentProperties::TypePaperWidth(long double units) { TypePaper(true, units); }
void TDocumentProperties::TypePaperHeight(long double units) { TypePaper(false, units); }

// Second half of the paper choices: applies the new size, orientation or slice count stored before
// and commits it. The setters' guards close without a commit, so the caption recorded here stands
// for both halves.
void TDocumentProperties::PaperChange() {
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  TDocument& document = Report().Document();
  document.NewDimensionsPending = true;
  document.ApplyNewDimensions();
  command.Commit(LangStr(Msg::PaperFormatCaption));
  if (Hooks.RefreshPages) Hooks.RefreshPages();
}

void TDocumentProperties::ChooseOrientation(TPaperOrientation orientation) {
  {
    TCommandGuard command(cycle_);
    if (!command.Taken()) return;
    Report().Document().SetNewOrientation(orientation);
  }
  PaperChange();
}

// A count below 1 is ignored, as is any count when the builder's style doesn't allow slices.
void TDocumentProperties::ChooseSliceCount(std::int32_t count) {
  if (count < 1 || !SlicesAllowed()) return;
  {
    TCommandGuard command(cycle_);
    if (!command.Taken()) return;
    Report().Document().SetNewSliceCount(count);
  }
  PaperChange();
}

// A report without a builder may have slices; one with a builder needs the list or the blank
// style.
bool TDocumentProperties::SlicesAllowed() const {
  const TCustomBuilder* builder = Report().Builder();
  return !builder || builder->Style == dsList || builder->Style == dsBlank;
}

// Sides 0 to 3 run left, top, right, bottom, in the caption table as well as in the table of
// margins below, so the two must keep the same order. Left and right use the device's horizontal
// scale, top and bottom its vertical one, and a negative margin becomes 0.
void TDocumentProperties::SetMargin(int side, long double units) {
  static constexpr std::uint16_t kCaptions[] = {
      Msg::PageLeftMarginCaption, Msg::PageTopMarginCaption, Msg::PageRightMarginCaption,
      Msg::PageBottomMarginCaption};
  Change(LangStr(kCaptions[side & 3]), [&] {
    TDocument& document = Report().Document();
    const bool across = side == 0 || side == 2;
    const std::int32_t pixels =
        std::max(0, across ? document.Device()->XToPx(units) : document.Device()->YToPy(units));
    std::int32_t* margins[] = {&document.PLeftMargin, &document.PTopMargin, &document.PRightMargin,
                               &document.PBottomMargin};
    *margins[side & 3] = pixels;
  });
}

// ----- Groups page --------------------------------------------------------------

void TDocumentProperties::ExchangeLevels(int level) {
  TDeviceReport& report = Report();
  std::vector<TReportField*>& keys = report.GroupKeyFields();
  // Both positions must exist before the swap: exchanging levels 2 and 3 needs 4 entries, since
  // entry 0 counts too. Entries added here are null and stand for a level without a key field;
  // those left at the end are dropped again below, down to one entry.
  if (int(keys.size()) < level + 2) keys.resize(std::size_t(level) + 2, nullptr);
  std::swap(keys[std::size_t(level)], keys[std::size_t(level) + 1]);
  for (int l : {level, level + 1})
    if (TReportField* key = keys[std::size_t(l)]) key->GroupLevel = std::uint8_t(l);
  while (keys.size() > 1 && !keys.back()) keys.pop_back();
  // The blocks change names through a third one, names being unique.
  for (const char* kind : {"GroupHeader", "GroupFooter"}) {
    const std::string upper = kind + std::to_string(level);
    const std::string lower = kind + std::to_string(level + 1);
    TReportBlock* a = report.FindBlock(upper);
    TReportBlock* b = report.FindBlock(lower);
    // For level 1, GroupHeader1 first steps aside as "GroupHeader1_", then GroupHeader2 becomes
    // GroupHeader1, then the first takes the name GroupHeader2. Either block may be missing; the
    // other still moves to its new level.
    if (a) a->SetName(upper + "_");
    if (b) {
      b->SetName(upper);
      b->GroupLevel = std::uint8_t(level);
    }
    if (a) {
      a->SetName(lower);
      a->GroupLevel = std::uint8_t(level + 1);
    }
  }
}

// Moves the level down to the last place by exchanges and removes it there, so the remaining
// levels stay numbered without a gap. Of 3 levels, deleting 1 exchanges 1 with 2, then 2 with 3,
// then drops level 3. Level 0 isn't a group that can be deleted and is refused.
void TDocumentProperties::DeleteGroupLevel(int level) {
  TDeviceReport& report = Report();
  const int levels = ReportGroupLevels(report);
  if (level < 1 || level > levels) return;
  Change(CaptionPart(LangStr(Msg::DeleteGroupLevelHint)), [&] {
    for (int l = level; l < levels; ++l) ExchangeLevels(l);
    // The exchanges may have trimmed null keys from the end, so the size is tested again before
    // the last key is read. The field itself stays in the report, put back to level 0; just its
    // place among the keys goes. A header or footer that doesn't exist is skipped.
    std::vector<TReportField*>& keys = report.GroupKeyFields();
    if (int(keys.size()) > levels && keys[std::size_t(levels)])
      keys[std::size_t(levels)]->SetGroupLevel(0);
    if (int(keys.size()) > levels) keys.resize(std::size_t(levels));
    for (const char* kind : {"GroupHeader", "GroupFooter"})
      if (TReportBlock* block = report.FindBlock(kind + std::to_string(levels)))
        report.DeleteBlock(*block);
  });
  if (RebuildBands) RebuildBands();
}

// A step of -1 moves the level up, 1 moves it down. Both the level and its neighbour must lie
// between 1 and the number of levels. As an exchange works on a level and the next one, the
// smaller of the two is passed: moving level 3 up exchanges 2 and 3.
void TDocumentProperties::MoveGroupLevel(int level, int step) {
  const int levels = ReportGroupLevels(Report());
  const int other = level + step;
  if (level < 1 || other < 1 || level > levels || other > levels || (step != 1 && step != -1))
    return;
  Change(CaptionPart(LangStr(step < 0 ? Msg::GroupLevelUpHint : Msg::GroupLevelDownHint)),
         [&] { ExchangeLevels(std::min(level, other)); });
  if (RebuildBands) RebuildBands();
}

void TDocumentProperties::LimitGroupLines(bool on) {
  // Checking alone changes nothing until a number is given.
  if (on) return;
  Change(LangStr(Msg::LimitGroupLinesCaption), [&] { Report().Document().MaxGroupLength = 0; });
}

// Clamped before it is narrowed to 16 bits: 70000 becomes 65535, where a plain cast would wrap it
// to 4464. A 0 is the same value that LimitGroupLines stores for no limit.
void TDocumentProperties::SetMaxGroupLines(int lines) {
  Change(LangStr(Msg::MaxGroupLinesCaption),
         [&] { Report().Document().MaxGroupLength = std::uint16_t(std::clamp(lines, 0, 65535)); });
}

// Adds the level after the last one, with a header and a footer. It commits by itself and not
// through Change, so that the bands are rebuilt before the pages are refreshed.
void TDocumentProperties::AddGroupLevel() {
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  TDeviceReport& report = Report();
  const int level = ReportGroupLevels(report) + 1;
  std::vector<TReportField*>& keys = report.GroupKeyFields();
  // With 2 levels the new one is 3, and the keys need 4 entries for index 3 to exist. The entry
  // stays null until a field becomes the key.
  if (int(keys.size()) < level + 1) keys.resize(std::size_t(level) + 1, nullptr);
  for (const char* kind : {"GroupHeader", "GroupFooter"}) {
    const std::string name = kind + std::to_string(level);
    // A block of that name already in the report is kept as it is, position and height included.
    if (report.FindBlock(name)) continue;
    TReportBlock& block = report.CreateStandardBlock(name);
    if (auto* floating = dynamic_cast<TFloatBlock*>(&block)) floating->SetPosMode(bpSlave);
    // One centimetre, converted to the document's own unit.
    block.SetHeight(report.Document().CmToUnit(1));
  }
  command.Commit(CaptionPart(LangStr(Msg::AddGroupLevelHint)));
  if (RebuildBands) RebuildBands();
  if (Hooks.RefreshPages) Hooks.RefreshPages();
}

// An empty name stands for the current printer, a given one fixes the report to that printer; the
// undo caption follows the same distinction.
void TDocumentProperties::SetPrinterName(const std::string& name) {
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  Report().Document().Host().Settings().PrinterName = name;
  command.Commit(LangStr(name.empty() ? Msg::CurrentPrinterCaption : Msg::FixedPrinterCaption));
  if (Hooks.RefreshPages) Hooks.RefreshPages();
}

void TDocumentProperties::SetBriskStatus(TBriskPrinterStatus status) {
  Change(LangStr(Msg::BriskStatusCaption),
         [&] { Report().Document().SetBriskPrinterStatus(status); });
}

void TDocumentProperties::SetColorMode(TColorMode mode) {
  Change(LangStr(Msg::ColorModeCaption), [&] { Report().Document().SetColorMode(mode); });
}

void TDocumentProperties::SetPaperBin(int index) {
  // The bin's own caption is the colour mode's text number, as the undo
  // list has always shown it.
  Change(LangStr(Msg::ColorModeCaption), [&] {
    TDocument& document = Report().Document();
    // A negative index, as of a list with nothing selected, becomes bin 0. Bin 0 also resets the
    // first page's bin, so that no separate first page bin outlives the choice it went with.
    document.Bin = std::max(0, index);
    if (document.Bin == 0) document.FirstPageBin = 0;
  });
}

void TDocumentProperties::SetFirstPageBin(int index) {
  Change(LangStr(Msg::FirstPageBinCaption),
         [&] { Report().Document().FirstPageBin = std::max(0, index); });
}

void TDocumentProperties::SetDuplex(int index) {
  Change(LangStr(Msg::KeepCurrentOptionCaption),
         [&] { Report().Document().Duplex = std::clamp(index, 0, 3); });
}

// ----- Block bounds and box pages ----------------------------------------------

void TDocumentProperties::Typed(int delayMs, const std::string& caption,
                                const std::function<void()>& change) {
  if (!cycle_.BeginCommand()) return;
  try {
    change();
  } catch (...) {
    cycle_.EndCommand();
    throw;
  }
  if (Hooks.RepaintSelection) Hooks.RepaintSelection();
  if (Hooks.Defer) Hooks.Defer(delayMs, caption);
  else cycle_.DeferCommit([] {}, caption);
}

void TDocumentProperties::ApplyBlockPosition(TReportBlock& block, const TBlockPosChoice& choice) {
  auto* floating = dynamic_cast<TFloatBlock*>(&block);
  auto* detail = dynamic_cast<TDetailBlock*>(&block);
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  // An incomplete choice leaves the block untouched: the cycle is told that the position is still
  // pending and nothing is committed. The user may pick the mode first and the nest or upstream
  // block afterwards, and the later call with both goes through.
  if (!BlockPositionComplete(choice, floating != nullptr, detail != nullptr)) {
    cycle_.SetPendingOperation(Msg::PendingBlockPosMode);
    return;
  }
  try {
    // The mode is set before the nest, the upstream block and the label that go with it. A block
    // that doesn't float has just the mode and the nest; the other parts of the choice are ignored
    // for it.
    if (floating) {
      floating->SetPosMode(choice.Mode);
      if (choice.Mode == bpNested && choice.Nest) floating->SetNest(*choice.Nest);
      if (choice.Upstream) floating->SetUpstream(*choice.Upstream);
      if (choice.MoveStream) floating->MovesCurrent = *choice.MoveStream;
      if (detail && choice.Mode == bpLabel && choice.StartLabelSelected)
        detail->SetStartLabel(*choice.StartLabelSelected ? 1 : 0);
    } else {
      block.PosMode = choice.Mode;
      if (choice.Mode == bpNested && choice.Nest) block.SetNest(*choice.Nest);
    }
  } catch (...) {
    // A setter may refuse after earlier ones have gone through. The pages are refreshed so that
    // they show what the block holds now, and the error goes on without a commit.
    if (Hooks.RefreshPages) Hooks.RefreshPages();
    throw;
  }
  if (Hooks.RepaintSelection) Hooks.RepaintSelection();
  command.Commit(CaptionPart(LangStr(Msg::BlockPosModeCaption)));
  if (Hooks.RefreshPages) Hooks.RefreshPages();
}

// A negative size becomes 0. Width and height are recorded under the same caption.
void TDocumentProperties::TypeBlockSize(TReportBlock& block, bool height, long double units) {
  Typed(kTypedDelayMs, LangStr(Msg::BlockWidthCaption), [&] {
    if (height) block.SetHeight(std::max(0.0L, units));
    else block.SetWidth(std::max(0.0L, units));
  });
}

void TDocumentProperties::SetBlockFlag(TReportBlock& block, TBlockFlag flag, bool on) {
  static constexpr std::uint16_t kCaptions[] = {
      Msg::BlockWantMaxWidthCaption, Msg::BlockCompactableCaption, Msg::BlockFitFieldsCaption};
  auto* floating = dynamic_cast<TFloatBlock*>(&block);
  // Blocks that don't float have the full width flag alone. This test is also what lets the two
  // other branches below use `floating` without checking it again.
  if (flag != bfWantMaxWidth && !floating) return;
  // Change refreshes the pages only after a commit, so a setter that throws leaves the refresh to
  // be done here.
  try {
    Change(LangStr(kCaptions[flag]), [&] {
      if (flag == bfWantMaxWidth) block.SetWantMaxWidth(on);
      else if (flag == bfCompactable) floating->SetCompactable(on);
      else floating->SetFitFieldsToBlock(on);
    });
  } catch (...) {
    // The box shows the block's flag again.
    if (Hooks.RefreshPages) Hooks.RefreshPages();
    throw;
  }
}

void TDocumentProperties::TypeBlockSpacing(TReportBlock& block, int side, long double units) {
  auto* floating = dynamic_cast<TFloatBlock*>(&block);
  if (!floating || side < 0 || side > 3) return;
  Typed(kTypedDelayMs, LangStr(Msg::BlockSpacingCaption), [&] {
    // A spacing typed is the block's own: it no longer follows the model.
    const TModelDevice& device = *block.Device();
    // The page counts the sides from 0, SetPSpacing from 1. Odd sides are vertical: side 1 goes to
    // SetPSpacing as 2, converted with the vertical scale.
    floating->SetPSpacing(side + 1, side % 2 ? device.YToPy(units) : device.XToPx(units));
  });
}

void TDocumentProperties::SetBlockVisible(TReportBlock& block, bool visible) {
  Change(LangStr(visible ? Msg::BlockVisibleCaption : Msg::BlockInvisibleCaption),
         [&] { block.SetVisible(visible); });
}

namespace {

// The captions of the block box page's continuity and gradient margins.
constexpr std::uint16_t kContinuityCaption = 15487;
constexpr std::uint16_t kGradientTopMarginCaption = 15490;
constexpr std::uint16_t kGradientBottomMarginCaption = 15491;

}  // namespace

void TDocumentProperties::SetBlockModelName(TReportBlock& block, const std::string& name,
                                            const std::string& caption) {
  Change(caption, [&] { block.SetModelName(name); });
  // The block and its fields have the model's look now: the pages show it.
  if (Hooks.RefreshPages) Hooks.RefreshPages();
}

// Commits the caption without changing anything in the report itself, so the choice still shows in
// the undo list.
void TDocumentProperties::ChooseStaticBlockModel(const std::string& caption) {
  TCommandGuard command(cycle_);
  if (command.Taken()) command.Commit(caption);
}

void TDocumentProperties::SetGrantsContinuity(TReportBlock& block, bool on) {
  if (block.GrantsContinuity == on) return;
  Change(LangStr(kContinuityCaption), [&] { block.GrantsContinuity = on; });
}

// Kept in the document's unit, without a conversion to pixels, and held between 0 and 10000.
void TDocumentProperties::TypeGradientMargin(TReportBlock& block, bool bottom, long double units) {
  Typed(kTypedDelayMs, LangStr(bottom ? kGradientBottomMarginCaption : kGradientTopMarginCaption),
        [&] {
          const long double margin = std::clamp(units, 0.0L, 10000.0L);
          (bottom ? block.ColorGradientBottomMargin : block.ColorGradientTopMargin) = margin;
        });
}

// ----- Block general page ----------------------------------------------------

void TDocumentProperties::TypeBlockDescription(TReportBlock& block, const std::string& text) {
  Typed(kTypedDelayMs, LangStr(Msg::BlockDescriptionCaption), [&] {
    auto* user = dynamic_cast<TUserBlock*>(&block);
    // Other blocks refuse; a report that declares no language keeps the
    // description under the empty language, as its title.
    if (!user) block.SetDescription(text);
    else user->Description.SetTranslation(user->Description.Manager()->CurrentLanguage, text);
  });
}

// Points into the block itself, so what is written through it changes the block, and it is good
// for as long as the block lives. Null when the block has no such formula: a stop needs a detail
// block, an action a group block. Any value not tested before falls through to the action.
std::string* TDocumentProperties::BlockFormula(TReportBlock& block, TBlockFormula which) {
  if (which == bkfPrintBefore) return &block.PrintBeforeFormula;
  if (which == bkfPrintAfter) return &block.PrintAfterFormula;
  if (which == bkfVisible) return &block.VisibleFormula;
  if (which == bkfStop) {
    auto* detail = dynamic_cast<TDetailBlock*>(&block);
    return detail ? &detail->StopFormula : nullptr;
  }
  auto* group = dynamic_cast<TGroupBlock*>(&block);
  return group ? &group->ActionFormula : nullptr;
}

// A formula the block doesn't have, or one already empty, records no undo state.
void TDocumentProperties::ClearBlockFormula(TReportBlock& block, TBlockFormula which,
                                            const std::string& caption) {
  std::string* formula = BlockFormula(block, which);
  if (!formula || formula->empty()) return;
  Change(caption, [formula] { formula->clear(); });
}

// The chosen block's name replaces the whole formula, whatever sequence was there before.
void TDocumentProperties::ChoosePrintBlock(TReportBlock& block, bool after,
                                           const std::string& name) {
  Change(LangStr(Msg::PrintBlockChoiceCaption),
         [&] { (after ? block.PrintAfterFormula : block.PrintBeforeFormula) = name; });
}

void TDocumentProperties::EditBlockFormula(
    TReportBlock& block, TBlockFormula which, const std::string& caption,
    const std::function<bool(std::string& formula, int type)>& edit) {
  std::string* formula = BlockFormula(block, which);
  if (!formula || !edit) return;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  // The editor works on a copy, so a cancelled or unchanged edit leaves the formula alone and
  // commits nothing. The command is held while the editor is open.
  std::string text = *formula;
  // The action is a statement to run (6), the stop and the visibility
  // conditions (4), a sequence a text (0).
  const int type = which == bkfAction ? 6 : which == bkfStop || which == bkfVisible ? 4 : 0;
  if (!edit(text, type) || text == *formula) return;
  *formula = text;
  command.Commit(caption);
  if (Hooks.RefreshPages) Hooks.RefreshPages();
}

void TDocumentProperties::SetPageFeed(TReportBlock& block, TPageFeedMode mode) {
  auto* floating = dynamic_cast<TFloatBlock*>(&block);
  if (!floating || floating->PageFeedMode() == mode) return;
  Change(LangStr(Msg::PageFeedCaption), [&] { floating->SetPageFeedMode(mode); });
}

void TDocumentProperties::SetPageFeedReset(TReportBlock& block, bool on) {
  auto* floating = dynamic_cast<TFloatBlock*>(&block);
  if (!floating) return;
  Change(LangStr(Msg::PageFeedResetCaption), [&] { floating->PageFeedReset = on; });
}

// Negative values are allowed, down to -10000 units; the limit is applied before the conversion to
// pixels.
void TDocumentProperties::TypeFreeSpaceAfter(TReportBlock& block, long double units) {
  auto* floating = dynamic_cast<TFloatBlock*>(&block);
  if (!floating) return;
  Typed(kTypedDelayMs, LangStr(Msg::FreeSpaceAfterCaption), [&] {
    floating->SetPFreeSpaceAfter(block.Device()->YToPy(std::clamp(units, -10000.0L, 10000.0L)));
  });
}

// While a name is being typed most of its states name no file; those are ignored and the old image
// stays. The path is expanded just for the test and the name is stored as typed, so it stays
// portable. The error code makes a failing lookup count as no file and not throw. An empty name is
// ignored too, so this can't clear the image.
void TDocumentProperties::TypeBlockImage(TReportBlock& block, const std::string& name) {
  const std::string file = Report().Device().ExpandPortableFileName(name, "");
  std::error_code error;
  if (name.empty() || !std::filesystem::is_regular_file(file, error)) return;
  Typed(kTypedDelayMs, LangStr(Msg::BlockImageCaption), [&] { block.ImageName = name; });
}

void TDocumentProperties::SetImageDisplayMode(TReportBlock& block, TImageDisplayMode mode) {
  if (block.ImageDisplayMode == mode) return;
  Change(LangStr(Msg::ImageDisplayModeCaption), [&] { block.ImageDisplayMode = mode; });
}

void TDocumentProperties::SetChartType(TReportBlock& block, TGraphicType type,
                                       const std::string& caption) {
  auto* chart = dynamic_cast<TGraphicBlock*>(&block);
  if (!chart || chart->GraphicType == type) return;
  Change(CaptionPart(caption), [&] { chart->GraphicType = type; });
}

void TDocumentProperties::SetChartLevel(TReportBlock& block, bool increment, int level) {
  auto* chart = dynamic_cast<TGraphicBlock*>(&block);
  if (!chart) return;
  // Refers to the chosen level in the chart itself; Change runs its action before it returns, so
  // the assignment there writes straight into the block.
  std::int32_t& kept = increment ? chart->IncLevel : chart->StartLevel;
  if (kept == level) return;
  Change(LangStr(increment ? Msg::ChartIncBlockCaption : Msg::ChartStartBlockCaption),
         [&] { kept = level; });
}

void TDocumentProperties::SetChartXField(TReportBlock& block, const std::string& field) {
  auto* chart = dynamic_cast<TGraphicBlock*>(&block);
  if (!chart) return;
  // An empty name, a name the block doesn't have and an element that isn't a field all give a null
  // X field, which clears it. The comparison then avoids an undo state when nothing changes. The
  // chart checks its fields once the new one is in place.
  TReportElement* found = field.empty() ? nullptr : block.FindField(field);
  TReportField* x = found ? found->AsField() : nullptr;
  if (x == chart->XField()) return;
  Change(LangStr(Msg::ChartXFieldCaption), [&] {
    chart->SetXField(x);
    chart->CheckFields();
  });
}

void TDocumentProperties::SetChartSettings(TReportBlock& block, const TChartSettings& settings) {
  auto* chart = dynamic_cast<TGraphicBlock*>(&block);
  // The stored parameters are read back into settings and compared in that form, so storing the
  // same settings again records nothing.
  if (!chart || ReadChartSettings(chart->ChartParams) == settings) return;
  Change(LangStr(Msg::ChartOptionsCaption),
         [&] { WriteChartSettings(settings, chart->ChartParams); });
}

void TDocumentProperties::SetPageFeedBin(TReportBlock& block, int bin) {
  auto* floating = dynamic_cast<TFloatBlock*>(&block);
  if (!floating || floating->PaperBin == bin) return;
  Change(LangStr(Msg::PageFeedBinCaption), [&] { floating->PaperBin = bin; });
}

// The level is clamped before it is narrowed to 8 bits: 256 becomes 255 and doesn't wrap to 0.
void TDocumentProperties::SetColHeaderLevel(TReportBlock& block, int level,
                                            const std::string& caption) {
  auto* header = dynamic_cast<TColHeaderBlock*>(&block);
  if (!header || header->GroupLevel == level) return;
  Change(CaptionPart(caption),
         [&] { header->SetGroupLevel(std::uint8_t(std::clamp(level, 0, 255))); });
}

void TDocumentProperties::SetColHeaderOnlyIfBaseVisible(TReportBlock& block, bool on,
                                                        const std::string& caption) {
  auto* header = dynamic_cast<TColHeaderBlock*>(&block);
  if (!header) return;
  Change(CaptionPart(caption), [&] { header->ShowOnlyIfBaseBlockVisible = on; });
}

// Turning the loop on is refused while the report has data; turning it off is allowed either way.
void TDocumentProperties::SetDetailAutoLoop(TReportBlock& block, bool on,
                                            const std::string& caption) {
  auto* detail = dynamic_cast<TDetailBlock*>(&block);
  // A report with data never loops on its detail block.
  if (!detail || detail->AutoLoop() == on || (on && detail->Host().HasData())) return;
  Change(CaptionPart(caption), [&] { detail->SetAutoLoop(on); });
}

void TDocumentProperties::SetPageSkipAfterDetailOrUser(TReportBlock& block, bool on,
                                                       const std::string& caption) {
  auto* skip = dynamic_cast<TPageSkipBlock*>(&block);
  if (!skip || skip->ShowOnlyAfterDetailOrUser() == on) return;
  Change(CaptionPart(caption), [&] { skip->SetShowOnlyAfterDetailOrUser(on); });
}

// Chooses the page on which a block says when it is printed. A chart counts as a chart whatever
// its name. Column headers, page skips and a detail block without data have pages of their own and
// get no text. The others get the standard page: "GroupHeader2" takes the text of its kind and
// level 2, while a group block of level 0 takes the text 2 numbers later.
TBlockOccurrence BlockOccurrence(const std::string& name, bool chart, bool hasData) {
  const TBlockIdentity id = IdentifyBlockName(name);
  const int kind = chart ? int(bkGraphic) : id.kind;
  TBlockOccurrence occurrence;
  if (kind == bkColHeader) occurrence.Page = opColHeader;
  else if (kind == bkPageSkip) occurrence.Page = opPageSkip;
  else if (kind == bkDetail && !hasData) occurrence.Page = opDetailWithNoData;
  if (occurrence.Page != opStandard) return occurrence;
  // The texts follow the kinds; a group block of level 0 opens or closes
  // the report, whose texts come two places further.
  occurrence.Text = Msg::OccurrenceTextFirst + kind;
  if (kind == bkGroupFooter || kind == bkGroupHeader) {
    if (id.level == 0) occurrence.Text += 2;
    occurrence.Level = id.level;
  }
  return occurrence;
}

// Makes one change on each selected element within a single command, so undo takes them back
// together. An empty selection records nothing. The repaint comes after the last element and
// before the commit.
void TDocumentProperties::EachElement(const TElements& elements, const std::string& caption,
                                      const std::function<void(TReportElement&)>& change) {
  if (elements.empty()) return;
  Change(caption, [&] {
    for (TReportElement* e : elements) change(*e);
    if (Hooks.RepaintSelection) Hooks.RepaintSelection();
  });
}

void TDocumentProperties::SetPenStyle(const TElements& elements, page::TPenStyle style) {
  EachElement(elements, LangStr(Msg::PenStyleCaption), [style](TReportElement& e) {
    e.Pen.Style = style;
    e.ExcludeModelDrivenProperty(mdPen);
  });
}

void TDocumentProperties::SetPenColor(const TElements& elements, TColor color) {
  EachElement(elements, LangStr(Msg::PenColorCaption), [color](TReportElement& e) {
    e.Pen.Color = color;
    // A clear pen draws nothing, so choosing a colour also makes it solid; otherwise the new
    // colour wouldn't show.
    if (e.Pen.Style == page::TPenStyle::psClear) e.Pen.Style = page::TPenStyle::psSolid;
    e.ExcludeModelDrivenProperty(mdPen);
  });
}

void TDocumentProperties::SetBordersEqual(const TElements& elements, bool on,
                                          const std::array<int, 4>& sides) {
  if (elements.empty()) return;
  // The first element sets the pattern for the whole selection. Its radius and largest width are
  // copied before the loop, because the loop overwrites that same border first. Widths of 1, 3, 0
  // and 2 give 3 on all sides. Turning equality off sets the four given widths and a radius of 0.
  const TReportBorder& first = elements.front()->Border();
  const long double radius = first.GetRadius();
  int largest = 0;
  for (int side = 1; side <= 4; ++side) largest = std::max(largest, int(first.GetWidths(side)));
  EachElement(elements, LangStr(Msg::EqualBordersCaption), [&](TReportElement& e) {
    if (on) e.Border().SetValues(largest, largest, largest, largest, radius);
    else e.Border().SetValues(sides[0], sides[1], sides[2], sides[3], 0);
    e.ExcludeModelDrivenProperty(mdBorder);
  });
}

// The side goes to SetWidths as it is, numbered from 1 to 4 as in SetBordersEqual. A negative
// width becomes 0.
void TDocumentProperties::TypeBorderWidth(const TElements& elements, int side, int width,
                                          const std::string& hint) {
  if (elements.empty()) return;
  Typed(kTypedDelayMs, hint, [&] {
    for (TReportElement* e : elements) {
      e->Border().SetWidths(side, std::max(0, width));
      e->ExcludeModelDrivenProperty(mdBorder);
    }
  });
}

void TDocumentProperties::TypeBorderRadius(const TElements& elements, long double radius,
                                           const std::string& hint) {
  if (elements.empty()) return;
  Typed(kTypedDelayMs, hint, [&] {
    for (TReportElement* e : elements) {
      e->Border().SetRadius(std::max(0.0L, radius));
      e->ExcludeModelDrivenProperty(mdBorder);
    }
  });
}

void TDocumentProperties::ApplyBorderTemplate(const TElements& elements, int index) {
  // The template is built for one centimetre in the document's unit, so its measures fit the
  // report's unit. The hints are numbered in the order of the templates: index 3 has the first
  // hint's number plus 3.
  const TBorderTemplate t = BorderTemplate(index, Report().Document().CmToUnit(1));
  EachElement(elements, LangStr(std::uint16_t(Msg::BorderTemplateFirstHint + index)),
              [&t](TReportElement& e) {
                e.Border().SetValues(t.Widths[0], t.Widths[1], t.Widths[2], t.Widths[3], t.Radius);
                e.ExcludeModelDrivenProperty(mdBorder);
              });
}

// Style and gradient are set together, so choosing a pattern removes an earlier gradient and
// choosing a gradient returns the style to solid.
void TDocumentProperties::SetBrushEntry(const TElements& elements, int index, int gradients) {
  const TBrushEntry entry = BrushOfEntry(index, gradients);
  EachElement(elements, LangStr(Msg::BrushStyleCaption), [&entry](TReportElement& e) {
    e.Brush.Style = entry.Style;
    e.SetColorGradientMode(entry.Gradient);
    e.ExcludeModelDrivenProperty(mdBrush);
  });
}

void TDocumentProperties::SetBrushColor(const TElements& elements, TColor color) {
  EachElement(elements, LangStr(Msg::BrushColorCaption), [color](TReportElement& e) {
    e.Brush.Color = color;
    e.ExcludeModelDrivenProperty(mdBrush);
  });
}

void TDocumentProperties::RenameBlock(TReportBlock& block, const std::string& name) {
  if (block.Name() == name) return;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  // Checked before the name is set, so a refusal leaves the block its old name and commits
  // nothing.
  CheckNoChars(name, kForbiddenNameChars);
  block.SetName(name);
  command.Commit(LangStr(Msg::BlockNameCaption));
  if (Hooks.RefreshPages) Hooks.RefreshPages();
}

}  // namespace qy::design
