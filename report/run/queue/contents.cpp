// The contents report: blocks named by "%" queue entries are copied, as
// they print, into a report script of their own whose invisible Detail
// block chains every entry; calling the sub-report ".TOC" prints it.
#include <algorithm>

#include "lib/messages.h"
#include "lib/strings.h"
#include "platform/nocase.h"
#include "report/model/report_field.h"
#include "report/run/data_context.h"
#include "report/run/quillory.h"

namespace qy {

namespace {

// Writes a block under another name, as a user block or a standard one.
void WriteTocBlockCopy(TScript& script, const TReportBlock& block, const std::string& name,
                       bool user) {
  // Level 1 holds the block's heading, level 2 its properties and fields. SaveToTOC finds blocks
  // by the single tab of the heading, so these levels must stay as they are.
  script.SetLevel(1);
  script.WriteString("", name);
  if (user) script.WriteString("", "User");
  script.WriteParam("Block");
  script.SetLevel(2);
  block.SavePropsToScript(script, nullptr, false, false);
  if (name == "ColHeader") script.WriteInteger("GroupLevel", 0);
  for (int i = 0; i < block.FieldCount(); ++i) {
    // Set again for each field, so that no field depends on the level the one before it left
    // behind.
    script.SetLevel(2);
    block.Fields(i).SaveToScript(script);
  }
  script.SetLevel(1);
}

}  // namespace

// Gives "sub/a.qnd" as "sub_a_qnd". SaveToTOC builds entry names with it and FindSourceFromTOC
// compares against its result, so both must go through this one method.
std::string TReportDevice::ReplaceForbiddenChars(const std::string& name) {
  std::string result = name;
  for (char& c : result)
    if (std::string_view(".;:@\\/+").find(c) != std::string_view::npos) c = '_';
  return result;
}

// Works back from a block or field of the contents report to the one it was copied from, by taking
// apart the entry name SaveToTOC made. Null when the block is not found.
TReportElement* TReportDevice::FindSourceFromTOC(const TReportElement& element) const {
  const auto* field = dynamic_cast<const TReportField*>(&element);
  const std::string& entry = field ? field->Block().Name() : element.Name();
  // "report~block~count"; a name without "~" is one of the main report's
  // own contents blocks.
  std::string reportPart, blockName = entry;
  if (const std::size_t tilde = entry.find('~'); tilde != std::string::npos) {
    reportPart = entry.substr(0, tilde);
    blockName = entry.substr(tilde + 1);
    // For "~Detail~12" the report part is empty and "Detail~12" is cut to "Detail".
    blockName = blockName.substr(0, blockName.find('~'));
  }
  // The first context is the main report's; before any sub-report was loaded there are no contexts
  // and the loaded report is the main one.
  const TDeviceReport* source = contexts_.empty() ? LoadedReport : contexts_.front()->Report;
  if (!reportPart.empty()) {
    const auto it =
        std::find_if(contexts_.begin() + (contexts_.empty() ? 0 : 1), contexts_.end(),
                     [&](const auto& c) { return ReplaceForbiddenChars(c->Name) == reportPart; });
    if (it == contexts_.end()) RaiseError(Msg::InternalError, "FindSourceFromTOC");
    source = (*it)->Report;
  }
  // Undoes the renaming of the standard blocks: "ColHeader" leads back to "TOCColHeader", or to
  // "SummaryColHeader" while the summary is the current context.
  const std::pair<const char*, const char*> own[] = {{"ColHeader", "TOCColHeader"},
                                                     {"PageSkip", "TOCPageSkip"},
                                                     {"GroupHeader0", "TOCHeader0"},
                                                     {"GroupFooter0", "TOCFooter0"}};
  for (const auto& [standard, contents] : own) {
    if (!nocase::Equal(blockName, standard)) continue;
    blockName =
        nocase::Equal(ContextName, ".Summary") ? std::string("Summary") + standard : contents;
    break;
  }
  TReportBlock* block = source ? source->FindBlock(blockName) : nullptr;
  if (!block || !field) return block;
  return block->FindField(field->Name());
}

// Lets SaveToTOC collect again from nothing, with entry numbers starting at 1.
void TReportDevice::ClearTOCReport() {
  TocLines.clear();
  TocCount = 0;
  TocClosed = false;
}

void TReportDevice::CloseTOCReport() {
  // The main report goes back in first: the contexts erased below own their reports, and one of
  // them may be the report now installed.
  RestoreMainDataContext();
  for (const char* name : {".TOC", ".SUMMARY"}) {
    const auto it = std::find_if(contexts_.begin(), contexts_.end(),
                                 [&](const auto& c) { return AsciiUpperCase(c->Name) == name; });
    if (it != contexts_.end()) contexts_.erase(it);
  }
  // From here SaveToTOC adds nothing until ClearTOCReport; the lines already collected stay.
  TocClosed = true;
}

void TReportDevice::SaveToTOC(TReportBlock& block) {
  // Once per run: in the counting pass when there is one, else in the first copy.
  const std::int32_t pass = report_.PassState;
  if (TocClosed || pass != (NumberOfPagesRequired() ? 0 : 1)) return;
  const TDeviceIoMode mode = IoMode;
  IoMode = dvSaveToTOC;
  TMemScript script(smCreate);
  try {
    // The running count keeps entries apart when one block prints many times: "~Detail~1",
    // "~Detail~2", and from a sub-report "sub_a_qnd~Detail~3".
    const std::string entry = ReplaceForbiddenChars(InSubReport() ? ContextName : std::string()) +
                              "~" + block.Name() + "~" + std::to_string(++TocCount);
    const auto lastBlock = std::find_if(
        TocLines.rbegin(), TocLines.rend(),
        [](const std::string& line) { return AsciiUpperCase(line).starts_with("\tBLOCK="); });
    if (lastBlock != TocLines.rend()) {
      // base() of the reverse iterator is the line just after the last block heading, so the link
      // becomes the first property of the previous entry: Detail prints entry 1 after it, entry 1
      // prints entry 2, and so on.
      TocLines.insert(lastBlock.base(), "\t\tPrintAfter=" + entry);
    } else {
      // The first entry also writes the start of the script: the document, the report and the
      // invisible Detail block that heads the chain.
      if (TDocument* document = ReportDocument()) document->SaveToScript(script);
      script.SetLevel(0);
      script.WriteParam("REPORT");
      script.SetLevel(1);
      script.WriteString("Block", "Detail");
      script.SetLevel(2);
      script.WriteDQString("Visible", "0");
      script.WriteString("PrintAfter", entry);
      const std::pair<const char*, const char*> own[] = {{"TocHeader0", "GroupHeader0"},
                                                         {"TocFooter0", "GroupFooter0"},
                                                         {"TocColHeader", "ColHeader"},
                                                         {"TocPageSkip", "PageSkip"}};
      // These copies come before the entry, so that the entry's heading is the last one in the
      // lines when the next call looks for where to link.
      for (const auto& [source, target] : own)
        if (TReportBlock* b = FindBlock(source)) WriteTocBlockCopy(script, *b, target, false);
    }
    WriteTocBlockCopy(script, block, entry, true);
  } catch (...) {
    IoMode = mode;
    throw;
  }
  IoMode = mode;
  TocLines.insert(TocLines.end(), script.Lines.begin(), script.Lines.end());
  block.SavedToTOC = true;
}

}  // namespace qy
