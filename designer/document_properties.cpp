#include "designer/document_properties.h"

#include "designer/design_commands.h"
#include "designer/layout_commands.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "lib/strings/text_routines.h"
#include "report/model/float_block.h"
#include "report/run/device_report.h"

namespace qy::design {

std::string CaptionPart(const std::string& text) {
  if (!text.empty() && text.front() == ';') {
    const std::size_t end = text.find(';', 1);
    return text.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  }
  return text.substr(0, text.find(';'));
}

TSampleSize LayoutSampleSize(long double w, long double h) {
  if (w <= 0 || h <= 0) return {145, 145};
  if (145 / h >= 145 / w) return {145, RoundHalfEven(145 * h / w)};
  return {RoundHalfEven(145 * w / h), 145};
}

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
  page.Missing = !page.Fixed;
  return page;
}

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

void TDocumentProperties::PaperChange() {
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  TDocument& document = Report().Document();
  document.NewDimensionsPending = true;
  document.ApplyNewDimensions();
  command.Commit(LangStr(Msg::PaperFormatCaption));
  if (Hooks.RefreshPages) Hooks.RefreshPages();
}

void TDocumentProperties::AddGroupLevel() {
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  TDeviceReport& report = Report();
  const int level = ReportGroupLevels(report) + 1;
  std::vector<TReportField*>& keys = report.GroupKeyFields();
  if (int(keys.size()) < level + 1) keys.resize(std::size_t(level) + 1, nullptr);
  for (const char* kind : {"GroupHeader", "GroupFooter"}) {
    const std::string name = kind + std::to_string(level);
    if (report.FindBlock(name)) continue;
    TReportBlock& block = report.CreateStandardBlock(name);
    if (auto* floating = dynamic_cast<TFloatBlock*>(&block)) floating->SetPosMode(bpSlave);
    block.SetHeight(report.Document().CmToUnit(1));
  }
  command.Commit(CaptionPart(LangStr(Msg::AddGroupLevelHint)));
  if (RebuildBands) RebuildBands();
  if (Hooks.RefreshPages) Hooks.RefreshPages();
}

void TDocumentProperties::SetPrinterName(const std::string& name) {
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  Report().Document().Host().Settings().PrinterName = name;
  command.Commit(LangStr(name.empty() ? Msg::CurrentPrinterCaption : Msg::FixedPrinterCaption));
  if (Hooks.RefreshPages) Hooks.RefreshPages();
}

void TDocumentProperties::RenameBlock(TReportBlock& block, const std::string& name) {
  if (block.Name() == name) return;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  CheckNoChars(name, kForbiddenNameChars);
  block.SetName(name);
  command.Commit(LangStr(Msg::BlockNameCaption));
  if (Hooks.RefreshPages) Hooks.RefreshPages();
}

}  // namespace qy::design
