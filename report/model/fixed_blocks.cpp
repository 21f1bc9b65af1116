/*
 * Gives blocks that do not flow their place on the page and prints them there. The background and
 * header constructors and the footer's Validate derive that place from the document's margins, so
 * the margins must be set beforehand. Printing also leaves the shared printer position ready for
 * the float blocks that follow.
 */
#include "report/model/fixed_blocks.h"

#include "lib/messages.h"
#include "report/model/document.h"

namespace qy {

TFixedBlock::TFixedBlock(const std::string& name, TBlockHost& host, TBlockKind kind)
    : TReportBlock(name, host, kind) {
  PosMode = bpXY;
}

void TFixedBlock::SetPosMode(TBlockPosMode mode) {
  if (mode != bpXY && mode != bpNested) RaiseError(Msg::FixedBlockPosMode);
  PosMode = mode;
}

void TFixedBlock::SetCompactable(bool) { RaiseError(Msg::BadPropertyAssignment, "Compactable"); }

void TFixedBlock::Print() {
  if (PreparePrint()) TReportBlock::Print();
  // Float blocks step back by this height when a label joins a row, so a fixed block must not
  // leave its own there.
  Printer().LastBlockHeight = 0;
}

void TFixedBlock::SavePropsToScript(TScript& script, const TReportObject* defaultModel,
                                    bool saveWidth, bool saveHeight) const {
  TReportBlock::SavePropsToScript(script, defaultModel, saveWidth, saveHeight);
  if (PosMode == bpNested) {
    script.WriteString("Nest", NestWords()[Nest()]);
  } else {
    script.WriteInLengthUnits("X", GetX());
    script.WriteInLengthUnits("Y", GetY());
  }
}

TBackgroundBlock::TBackgroundBlock(const std::string& name, TBlockHost& host, TBlockKind kind)
    : TFixedBlock(name, host, kind) {
  const TDocument& d = Document();
  SetPY(d.PTopMargin);
  // A page 1000 high with margins of 50 and 70 gives 880.
  SetPHeight(d.GetPHeight() - PY() - d.PBottomMargin);
}

TPageHeaderBlock::TPageHeaderBlock(const std::string& name, TBlockHost& host, TBlockKind kind)
    : TFixedBlock(name, host, kind) {
  SetPY(Document().PTopMargin);
}

void TPageHeaderBlock::Print() {
  TFixedBlock::Print();
  TBlockPrinter& p = Printer();
  if (GetVisible()) {
    // PrintHeight, not the designed height, decides where float blocks start.
    p.CurrentY = PY() + PrintHeight;
    p.PageStatus = psHeaderPrinted;
  } else {
    p.CurrentY = PY();
  }
  p.LastFloatBlock = this;
}

void TPageFooterBlock::Validate(TScript& script) {
  TFixedBlock::Validate(script);
  const TDocument& d = Document();
  SetPY(d.GetPHeight() - d.PBottomMargin - GetPHeight());
}

}  // namespace qy
