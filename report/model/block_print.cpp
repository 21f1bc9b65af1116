// The printing side of every block: the print decision with the block's
// event, placement by nest mode, and the common print of border, picture
// and fields.
#include <cmath>

#include "lib/messages.h"
#include "report/model/document.h"
#include "report/model/report_block.h"
#include "report/model/report_field.h"

namespace qy {

namespace {

// Halves of pixels round to the nearest integer, ties to even.
std::int32_t HalfOf(std::int32_t twice) { return std::int32_t(std::nearbyint(twice / 2.0)); }

// The nest modes whose x is computed from the right margin in SetPrintBounds().
bool RightNest(TNestMode n) {
  return n == nsRightTop || n == nsRightBottom || n == nsRightMiddle || n == nsRight;
}

}  // namespace

void TReportBlock::NoPrinter() { RaiseError(Msg::InternalError, "TReportBlock.Printer"); }

// Keeps the printer's status equal to the block's; without a run engine just the block's own is
// set.
void TReportBlock::SetPrintStatus(TBlockPrintStatus status) {
  PrintStatus = status;
  if (TBlockPrinter* printer = host_.Printer()) printer->SetPrintStatus(status);
}

// Stretches the block to the right margin: page width 800, margin 20 and PX 30 give 750. A
// right-nested block first moves to the left margin, since its old x was derived from its old
// width.
void TReportBlock::UpdateForMaxWidth() {
  if (!WantMaxWidth()) return;
  const TDocument& d = Document();
  if (PosMode == bpNested && RightNest(Nest())) PX = d.PLeftMargin;
  SetPWidth(d.GetPWidth() - d.PRightMargin - PX);
}

void TReportBlock::InitPrintOut(bool first) {
  if (first) PrintCount = 0;
}

void TReportBlock::CallEvent() { Printer().CallBlockEvent(*this); }

// Print sizes restart from the design sizes before the event, so what the event sets holds for
// this printing. InEvent is cleared on an exception too, and Cancelled is used up here so that it
// does not cancel the next printing.
void TReportBlock::ExecEvent() {
  ResumeIndex = 0;
  for (const auto& field : fields_) {
    field->PrintWidth = field->GetPWidth();
    field->PrintHeight = field->GetPHeight();
  }
  InEvent = true;
  try {
    CallEvent();
  } catch (...) {
    InEvent = false;
    throw;
  }
  InEvent = false;
  if (Cancelled) {
    Cancelled = false;
    SetPrintStatus(psCanceled);
  } else {
    SetPrintStatus(psEventDone);
  }
}

// Returns true when the block is to be drawn. The event runs first because it may cancel, hide or
// move the block, and a status at or past psEventDone keeps it from running twice. A hidden block,
// or one placed above the page, counts as printed with height 0.
bool TReportBlock::PreparePrint() {
  // Cleared before the event, so an axis marked as moved during it keeps its position in
  // SetPrintBounds().
  MovedX = MovedY = false;
  TBlockPrinter& p = Printer();
  const bool design = p.DrawingForDesigner();
  bool prints = true;
  if (!design) {
    if (p.GetPrintStatus() < psEventDone) ExecEvent();
    prints = p.PrintingQueueHead() && p.GetPrintStatus() != psCanceled;
  }
  if (prints && !design && !GetVisible()) {
    SetPrintStatus(psOk);
    PrintHeight = 0;
    return false;
  }
  if (!prints) return false;
  SetPrintBounds(!MovedX, !MovedY, !(Device()->GetDesignOptions() & DesignBit(dsLook)));
  if (PY() < 0) {
    SetPrintStatus(psOk);
    PrintHeight = 0;
    return false;
  }
  return true;
}

void TReportBlock::SetPrintBounds(bool placeX, bool placeY, bool placeFields) {
  const TDocument& d = Document();
  const std::int32_t L = d.PLeftMargin, R = d.PRightMargin, T = d.PTopMargin, B = d.PBottomMargin;
  const std::int32_t W = d.GetPWidth(), H = d.GetPHeight();
  if (PosMode == bpNested) {
    const std::int32_t left = L + PSpacing(1), top = T + PSpacing(2);
    // With W 800, right margin 20, width 300 and no spacing, x is 480.
    const std::int32_t right = W - R - GetPWidth() - PSpacing(3);
    const std::int32_t bottom = H - B - GetPHeight() - PSpacing(4);
    // With left margin 40 as well, the middle is (800 + 40 - 300 - 20) / 2 = 260. A block too wide
    // for the margins starts at the left margin instead.
    const std::int32_t middleX = std::max(L, HalfOf(W + L - GetPWidth() - R));
    const std::int32_t middleY = std::max(T, HalfOf(H + T - GetPHeight() - B));
    // Modes that name one axis, such as nsLeft or nsTop, leave the other at its present value.
    std::int32_t x = PX, y = PY();
    switch (Nest()) {
      case nsLeftTop:
        x = left;
        y = top;
        break;
      case nsRightTop:
        x = right;
        y = top;
        break;
      case nsRightBottom:
        x = right;
        y = bottom;
        break;
      case nsLeftBottom:
        x = left;
        y = bottom;
        break;
      case nsLeftMiddle:
        x = left;
        y = middleY;
        break;
      case nsMiddleTop:
        x = middleX;
        y = top;
        break;
      case nsRightMiddle:
        x = right;
        y = middleY;
        break;
      case nsMiddleBottom:
        x = middleX;
        y = bottom;
        break;
      case nsLeft: x = left; break;
      case nsHorzMiddle: x = middleX; break;
      case nsRight: x = right; break;
      case nsCenter:
        x = middleX;
        y = middleY;
        break;
      case nsTop: y = top; break;
      case nsVertMiddle: y = middleY; break;
      case nsBottom: y = bottom; break;
      // Fills the area between the margins without spacing, and below is placed even if the event
      // moved the block.
      case nsClient:
        x = L;
        y = T;
        SetPWidth(W - L - R);
        SetPHeight(H - T - B);
        break;
    }
    if (placeX || Nest() == nsClient) PX = x;
    if (placeY || Nest() == nsClient) SetPY(y);
  }
  UpdateForMaxWidth();
  // Cuts at the paper edge, not the margin: PX 700 and width 200 on 800 leave 100.
  if (PX + GetPWidth() > W) SetPWidth(W - PX);
  PrintWidth = GetPWidth();
  PrintHeight = Compactable ? 0 : GetPHeight();
  // The fields place themselves (a compactable block grows with them).
  if (!GetCanvas() && !Device()->IsCharDevice()) return;
  // A resumed block places just the fields from ResumeIndex on, and stops at the first that
  // reports false.
  for (int i = ResumeIndex; i < FieldCount(); ++i)
    if (TReportField* field = fields_[std::size_t(i)]->AsField())
      if (!field->SetPrintBounds(placeFields)) break;
}

// A field that fails may succeed once another has its position. Three failures allow three more
// passes, enough for a chain of three, and the fixed count ends the loop even if some cannot be
// placed.
void TReportBlock::CheckFieldPos() {
  int unplaced = 0;
  for (const auto& element : fields_)
    if (auto* field = dynamic_cast<TReportField*>(element.get()); field && !field->CheckPos())
      ++unplaced;
  for (int pass = 0; pass < unplaced; ++pass)
    for (const auto& element : fields_)
      if (auto* field = dynamic_cast<TReportField*>(element.get())) field->CheckPos();
}

// Returns false when a field suspends the print.
bool TReportBlock::PrintFields() {
  if (Kind == bkGraphic) return true;  // a chart block's fields feed its chart
  TBlockPrinter& p = Printer();
  const int mode = p.CrosstabMode();
  if (mode == 0) {
    for (int i = ResumeIndex; i < FieldCount(); ++i) {
      fields_[std::size_t(i)]->Print();
      if (p.GetPrintStatus() == psSuspended) {
        // The same field is taken up again after the break: if the third suspends, the next round
        // starts at index 2.
        ResumeIndex = i;
        return false;
      }
    }
    return true;
  }
  if (mode <= 3) PrintCrosstabFields(mode);
  return p.GetPrintStatus() != psSuspended;
}

// With collective fields A and B and two columns, mode 2 prints A0 B0 A1 B1, the other modes A0 A1
// B0 B1. In the designer no field counts as collective, so each prints once.
void TReportBlock::PrintCrosstabFields(int mode) {
  const bool design = Printer().DrawingForDesigner();
  const std::int32_t columns = Printer().CrosstabValueCount();
  const auto collective = [&](std::size_t i) {
    auto* field = dynamic_cast<TReportField*>(fields_[i].get());
    return field && !design && field->GetIsCollective() ? field : nullptr;
  };
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (!collective(i)) {
      fields_[i]->Print();
      continue;
    }
    // Interleaved: the run of collective fields repeats as one group.
    std::size_t end = i + 1;
    if (mode == 2)
      while (end < fields_.size() && collective(end)) ++end;
    for (std::int32_t column = 0; column < columns; ++column)
      for (std::size_t k = i; k < end; ++k) collective(k)->PrintCollective(column);
    // The loop's own increment then moves past the group.
    i = end - 1;
  }
}

// Extends the previous block's border down to this block's top, but not if that block stands level
// or lower, as after a page break.
void TReportBlock::PrintContinuityWith(TReportBlock* previous) {
  if (!previous || previous->PY() >= PY()) return;
  TBlockPrinter& p = Printer();
  const std::int32_t left = previous->CanvasPX(), top = previous->CanvasPY();
  const std::int32_t right = left + previous->GetPWidth() - 1, bottom = CanvasPY();
  p.PrintBorder(*previous, left, top, right, bottom);
  for (const auto& field : previous->fields_) {
    // Just fields that reach the previous block's bottom edge are extended; others would gain
    // lines in the gap.
    if (field->PY() + field->GetPHeight() != previous->GetPHeight()) continue;
    p.PrintBorder(*field, field->CanvasPX(), field->CanvasPY(),
                  field->CanvasPX() + field->GetPWidth() - 1, bottom);
  }
}

void TReportBlock::Print() {
  TBlockPrinter& p = Printer();
  // Otherwise PrintFields() would read the old suspension as a new one after its first field.
  if (p.GetPrintStatus() == psSuspended) SetPrintStatus(psEventDone);
  if (GrantsContinuity) PrintContinuityWith(p.LastBlock);
  if (Image()) ComputeImageRect(false);
  p.PrintBorder(*this, 0, 0, 0, 0);
  PrintBackgroundImage();
  // On a suspension the status stays psSuspended, which marks the block as unfinished for its next
  // Print().
  if (!PrintFields()) {
    // A field goes on on the next page: the block prints again after the break.
    if (Document().RepeatGroupHeaders) p.RepeatGroupHeaders();
    p.PrintBefore("@NewPage");
    p.PrintBefore("@EndOfPage");
  } else {
    SetPrintStatus(psOk);
  }
  // Set at the end because PrintContinuityWith() above needs the block printed before this one.
  p.LastBlock = this;
  p.ExportElement(*this);
  // Counts passes: a block split over two pages adds two.
  ++PrintCount;
}

}  // namespace qy
