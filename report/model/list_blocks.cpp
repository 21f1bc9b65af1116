#include "report/model/list_blocks.h"

#include "lib/run_context.h"
#include "platform/nocase.h"
#include "report/model/document.h"

namespace qy {

namespace {

bool ListKeyIs(const TScript& script, const char* word) { return nocase::Equal(script.ParamName, word); }

}  // namespace

// ----- Detail ---------------------------------------------------------------------

void TDetailBlock::SetAutoLoop(bool on) { autoLoop_ = on && !Host().HasData(); }

void TDetailBlock::SetStartLabel(std::int32_t n) {
  if (n == 0 || (n > 0 && PosMode == bpLabel && !Upstream())) startLabel_ = n;
}

void TDetailBlock::MoveToStartLabel() {
  if (PosMode != bpLabel || Upstream()) return;
  for (std::int32_t i = 1; i < startLabel_; ++i) AdvanceOverLabel();
}

void TDetailBlock::Print() {
  TBlockPrinter& p = Printer();
  if (p.DataAtEnd() && !p.DrawingForDesigner()) {
    SetPrintStatus(psOk);
    return;
  }
  // A label sheet already used up to StartLabel: the first label goes there.
  if (PrintCount == 0 && p.GetPrintStatus() == psChained && !p.DrawingForDesigner()) MoveToStartLabel();
  TFloatBlock::Print();
  p.ProcessMessages();
}

void TDetailBlock::ExecEvent() {
  TFloatBlock::ExecEvent();
  Printer().CalculateRunningFields();
}

void TDetailBlock::InitPrintOut(bool first) {
  TFloatBlock::InitPrintOut(first);
  PX = Document().PLeftMargin + LeftSpacing;
}

bool TDetailBlock::ReadStatement(TScript& script) {
  if (ListKeyIs(script, "Stop")) StopFormula = script.SegmentAsString(0);
  else if (ListKeyIs(script, "AutoLoop")) autoLoop_ = script.SegmentAsInteger(0) != 0;
  else if (ListKeyIs(script, "StartLabel")) startLabel_ = script.SegmentAsInteger(0);
  else return TFloatBlock::ReadStatement(script);
  return true;
}

void TDetailBlock::SavePropsToScript(TScript& script, const TReportObject* defaultModel,
                                     bool saveWidth, bool saveHeight) const {
  TFloatBlock::SavePropsToScript(script, defaultModel, saveWidth, saveHeight);
  if (autoLoop_) script.WriteInteger("AutoLoop", 1);
  if (startLabel_ > 0 && PosMode == bpLabel && !Upstream()) script.WriteInteger("StartLabel", startLabel_);
  if (!StopFormula.empty()) script.WriteDQString("Stop", StopFormula);
}

// ----- Column header ----------------------------------------------------------------

bool TColHeaderBlock::ReadStatement(TScript& script) {
  if (ListKeyIs(script, "GroupLevel")) SetGroupLevel(std::uint8_t(script.SegmentAsInteger(0)));
  else if (ListKeyIs(script, "ShowOnlyIfBaseBlockVisible")) ShowOnlyIfBaseBlockVisible = script.SegmentAsBoolean(0);
  else return TFloatBlock::ReadStatement(script);
  return true;
}

void TColHeaderBlock::SavePropsToScript(TScript& script, const TReportObject* defaultModel,
                                        bool saveWidth, bool saveHeight) const {
  TFloatBlock::SavePropsToScript(script, defaultModel, saveWidth, saveHeight);
  if (GroupLevel != 255) script.WriteInteger("GroupLevel", GroupLevel);
  if (!ShowOnlyIfBaseBlockVisible) script.WriteBoolean("ShowOnlyIfBaseBlockVisible", false);
}

// ----- Page skip ----------------------------------------------------------------------

void TPageSkipBlock::SetShowOnlyAfterDetail(bool on) {
  afterDetail_ = on;
  if (on) afterDetailOrUser_ = true;
}

void TPageSkipBlock::SetShowOnlyAfterDetailOrUser(bool on) {
  afterDetailOrUser_ = on;
  if (!on) afterDetail_ = false;
}

void TPageSkipBlock::Print() {
  if (const TReportBlock* last = Printer().LastBlock) {
    const bool detail = last->Kind == bkDetail;
    const bool user = last->Kind == bkUser || last->Kind == bkGraphic;
    if ((afterDetail_ && !detail) || (afterDetailOrUser_ && !detail && !user)) Cancel();
  }
  TFloatBlock::Print();
}

bool TPageSkipBlock::ReadStatement(TScript& script) {
  if (ListKeyIs(script, "ShowOnlyAfterDetail")) SetShowOnlyAfterDetail(script.SegmentAsBoolean(0));
  else if (ListKeyIs(script, "ShowOnlyAfterDetailOrUser")) SetShowOnlyAfterDetailOrUser(script.SegmentAsBoolean(0));
  else return TFloatBlock::ReadStatement(script);
  return true;
}

void TPageSkipBlock::SavePropsToScript(TScript& script, const TReportObject* defaultModel,
                                       bool saveWidth, bool saveHeight) const {
  TFloatBlock::SavePropsToScript(script, defaultModel, saveWidth, saveHeight);
  if (afterDetail_) script.WriteBoolean("ShowOnlyAfterDetail", true);
  if (!afterDetailOrUser_) script.WriteBoolean("ShowOnlyAfterDetailOrUser", false);
}

// ----- Groups ---------------------------------------------------------------------------

TGroupBlock::TGroupBlock(const std::string& name, TBlockHost& host, TBlockKind kind, std::uint8_t level)
    : TFloatBlock(name, host, kind) {
  GroupLevel = level;
}

void TGroupBlock::ExecActionFormula() {
  TBlockPrinter& p = Printer();
  if (p.GetPrintStatus() < psEventDone && !ActionFormula.empty()) p.ExecFormula(*this, ActionFormula);
}

std::string TGroupBlock::GetDescription() const {
  if (GroupLevel == 0) return TFloatBlock::GetDescription();
  return TFloatBlock::GetDescription() + " " + std::to_string(GroupLevel);
}

void TGroupBlock::Print() {
  ExecActionFormula();
  TFloatBlock::Print();
}

bool TGroupBlock::ReadStatement(TScript& script) {
  if (!ListKeyIs(script, "Action") && !ListKeyIs(script, "Define")) return TFloatBlock::ReadStatement(script);
  ActionFormula = script.SegmentAsString(0);
  return true;
}

void TGroupBlock::SavePropsToScript(TScript& script, const TReportObject* defaultModel,
                                    bool saveWidth, bool saveHeight) const {
  TFloatBlock::SavePropsToScript(script, defaultModel, saveWidth, saveHeight);
  if (!ActionFormula.empty()) script.WriteDQString("Action", ActionFormula);
}

void TGroupHeaderBlock::Print() {
  TGroupBlock::Print();
  Repeated = false;
}

}  // namespace qy
