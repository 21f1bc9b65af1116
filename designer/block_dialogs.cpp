// Block creation and import: the candidates, the new block's geometry and
// the copy of another report's blocks.
#include "designer/block_dialogs.h"

#include <algorithm>

#include "lib/msg_names.h"
#include "lib/run_context.h"
#include "report/model/document.h"
#include "report/model/float_block.h"
#include "report/run/device_report.h"
#include "report/run/report_device.h"

namespace qy::design {

namespace {

bool StartsWith(const std::string& text, std::string_view prefix) {
  // A text shorter than the prefix compares unequal, so it needs no length check of its own.
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool HasBlock(const TDeviceReport& report, const std::string& name) {
  return report.FindBlock(name) != nullptr;
}

// The first "<prefix><n>" the report has not got, n from 1.
std::string FirstFreeNumbered(const TDeviceReport& report, const std::string& prefix) {
  // The search has no upper limit and ends because a report holds finitely many blocks. Gaps are
  // filled first: with UserBlock1 and UserBlock3 present the result is UserBlock2.
  for (int n = 1;; ++n)
    if (!HasBlock(report, prefix + std::to_string(n))) return prefix + std::to_string(n);
}

std::vector<std::string> StandardCandidates(const TDeviceReport& report) {
  // The level count comes from the device, not from the block names already in the report, so a
  // level that has no block yet is offered as well.
  const int levels = report.Device().GroupLevelCount();
  std::vector<std::string> names = {"FirstPageHeader", "PageHeader", "GroupHeader0"};
  for (int n = 1; n <= levels; ++n) names.push_back("GroupHeader" + std::to_string(n));
  names.insert(names.end(), {"ColHeader", "Detail"});
  for (int n = levels; n >= 1; --n) names.push_back("GroupFooter" + std::to_string(n));
  names.insert(names.end(), {"PageSkip", "GroupFooter0", "FirstPageFooter", "PageFooter",
                             "FirstPageBackground", "Background"});
  return names;
}

bool IsDetail(const TReportBlock& block) { return block.Kind == bkDetail; }

}  // namespace

std::string BlockDisplayText(const std::string& name) {
  // Any name with this prefix gets the bare kind text; its number is not shown.
  if (StartsWith(name, "Graphic")) return LangStr(Msg::FirstBlockKindName + bkGraphic);
  const TBlockIdentity id = IdentifyBlockName(name);
  // The kind texts are consecutive messages, so the kind code serves as the offset from the first
  // one. The codes and the messages must keep the same order.
  std::string text = LangStr(std::uint16_t(Msg::FirstBlockKindName + id.kindCode));
  // Level 0 is shown without a number, while GroupHeader2 gets " 2" after its kind text.
  if ((id.kind == bkGroupHeader || id.kind == bkGroupFooter) && id.level > 0)
    text += " " + std::to_string(id.level);
  return text;
}

std::vector<TBlockChoice> CreatableBlocks(const TDeviceReport& report) {
  std::vector<std::string> names;
  for (const std::string& name : StandardCandidates(report))
    if (!HasBlock(report, name)) names.push_back(name);
  // These two are added whatever the report holds, so the list has at least two entries.
  names.push_back(FirstFreeNumbered(report, "UserBlock"));
  names.push_back(FirstFreeNumbered(report, "Graphic"));
  // The order is that of the internal names compared character by character, not of the display
  // texts: GroupFooter10 comes before GroupFooter2.
  std::sort(names.begin(), names.end());
  std::vector<TBlockChoice> choices;
  for (const std::string& name : names) choices.push_back({name, BlockDisplayText(name)});
  return choices;
}

TReportBlock& CreateChosenBlock(TDeviceReport& report, const std::string& name) {
  // The name alone decides how the block is made. Names with neither prefix go to
  // CreateStandardBlock, so the caller should pass a name that CreatableBlocks offered.
  const bool graphic = StartsWith(name, "Graphic");
  TReportBlock& block = StartsWith(name, "UserBlock") ? report.CreateBlock(name, bkUser)
                        : graphic                     ? report.CreateBlock(name, bkGraphic)
                                                      : report.CreateStandardBlock(name);
  const TDocument& document = report.Document();
  block.SetHeight(document.CmToUnit(graphic ? 10 : 1));
  block.SetPWidth(document.GetPWidth());
  // The switch goes by the kind the created block reports, not by the name. Kinds that are not
  // listed, such as Detail, user and graphic blocks, keep the placement they were created with.
  switch (block.Kind) {
    case bkGroupHeader:
    case bkGroupFooter:
    case bkReportHeader:
    case bkReportFooter:
    case bkColHeader:
    case bkPageSkip:
      // Only float blocks have a position mode to set here; a block of another class passes
      // through unchanged.
      if (auto* floating = dynamic_cast<TFloatBlock*>(&block)) floating->SetPosMode(bpSlave);
      break;
    case bkBackground: block.SetNest(nsClient); break;
    case bkPageHeader:
    case bkPageFooter:
      block.SetNest(block.Kind == bkPageHeader ? nsLeftTop : nsLeftBottom);
      block.SetWantMaxWidth(true);
      break;
    default: break;
  }
  return block;
}

std::vector<const TReportBlock*> ImportableBlocks(const TDeviceReport& source) {
  std::vector<const TReportBlock*> blocks;
  const TReportBlockList& list = source.BlockList();
  // The pointers returned refer to blocks owned by `source`, so that report must stay loaded until
  // the import is done.
  for (int i = 1; i < list.BlockCount(); ++i)
    if (!list.Blocks(i).BelongsToModel()) blocks.push_back(&list.Blocks(i));
  return blocks;
}

std::vector<std::string> ModelFixedClashes(const TDeviceReport& target,
                                           const std::vector<const TReportBlock*>& checked) {
  std::vector<std::string> names;
  for (const TReportBlock* block : checked) {
    const TReportBlock* namesake = target.FindBlock(block->Name());
    // The question is put to the block of the target report. A checked block whose name the target
    // lacks can never clash.
    if (namesake && target.InheritedFromModel(*namesake)) names.push_back(block->Name());
  }
  return names;
}

std::vector<std::string> OverwrittenBlocks(const TDeviceReport& target,
                                           const std::vector<const TReportBlock*>& checked) {
  std::vector<std::string> names;
  for (const TReportBlock* block : checked)
    if (HasBlock(target, block->Name())) names.push_back(block->Name());
  return names;
}

void ImportChosenBlocks(TDeviceReport& target, const std::vector<const TReportBlock*>& checked) {
  // This function neither looks for clashes nor asks anything. The caller has to go through
  // ModelFixedClashes and OverwrittenBlocks first, because blocks of existing names are replaced
  // here without a word.
  auto detail = std::find_if(checked.begin(), checked.end(),
                             [](const TReportBlock* b) { return IsDetail(*b); });
  if (detail != checked.end()) target.ImportBlock(**detail);
  for (const TReportBlock* block : checked)
    if (!IsDetail(*block)) target.ImportBlock(*block);
}

namespace {

std::string IndentedNames(const std::vector<std::string>& names) {
  std::string text;
  // Each name ends its own line, so the extra line break that both messages add after the list
  // shows as an empty line.
  for (const std::string& name : names) text += "     " + name + "\n";
  return text;
}

}  // namespace

std::string ModelClashMessage(const std::string& modelName, const std::vector<std::string>& names) {
  return LangStr(Msg::ImportModelBlocksHeld) + " " + modelName + "\n\n" + IndentedNames(names) +
         "\n" + LangStr(Msg::ImportModelBlocksRefused);
}

std::string OverwriteQuestion(const std::vector<std::string>& names) {
  return LangStr(Msg::ImportBlocksOverwritten) + "\n\n" + IndentedNames(names) + "\n" +
         LangStr(Msg::ImportConfirm);
}

}  // namespace qy::design
