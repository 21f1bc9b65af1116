/*
 * Carries out the design view's arranging commands on the current selection. They share one path:
 * a pending edit is settled first, a TCommandGuard is taken, the elements are changed, the view is
 * repainted through the hooks and the guard commits under a caption. A refusal at one of the first
 * two steps ends the command before it touches an element. Adjusting to data also opens the rows
 * supplied in Hooks.Rows, measures the fields row by row and closes the rows again. Hooks may be
 * left empty, so each is tested before it is called.
 */
#include "designer/layout_commands.h"

#include <cmath>

#include "designer/block_render.h"
#include "designer/design_commands.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "report/model/custom_builder.h"
#include "report/run/design/design_report.h"
#include "report/run/device_report.h"

namespace qy::design {

std::int32_t RoundHalfEven(long double value) {
  const long double down = std::floor(value), rest = value - down;
  std::int64_t n = std::int64_t(down);
  if (rest > 0.5L || (rest == 0.5L && n % 2 != 0)) ++n;
  return std::int32_t(n);
}

namespace {

// The kind is the one of AdjustSelection; a value other than 0 or 1 adjusts both sizes.
void AdjustElement(TReportElement& element, int kind) {
  if (kind == 0) element.AdjustWidth();
  else if (kind == 1) element.AdjustHeight();
  else element.AdjustBounds();
}

// The rows opened for one command, closed when it ends (an error too).
class TOpenRows {
 public:
  // A source without an Open function counts as open, its rows being readable at once. The source
  // is held by reference and must outlive this object.
  explicit TOpenRows(const TRowSource& rows) : rows_(rows), open_(!rows.Open || rows.Open()) {}
  ~TOpenRows() {
    // Close answers only an Open that was given and succeeded; copying is ruled out so that it
    // cannot run twice.
    if (open_ && rows_.Open && rows_.Close) rows_.Close();
  }
  TOpenRows(const TOpenRows&) = delete;
  TOpenRows& operator=(const TOpenRows&) = delete;
  bool Open() const { return open_; }

 private:
  const TRowSource& rows_;
  bool open_;
};

// Tells whether the content of a field changes with the row. Memo and image fields are left out,
// whatever their source.
bool FollowsData(const TReportField& field) {
  const TDataType type = field.GetDataType();
  return (field.SourceKind() == srData || field.SourceKind() == srCalc) && type != dtMemo &&
         type != dtImage;
}

}  // namespace

// The functions are given in the order of TRowSource's members: First, Eof, Next, Open, Close.
// Several share one signature, so a swap would still compile. They refer to the report, which must
// outlive the returned source.
TRowSource DesignRows(TDesignReport& report) {
  return {[&report] { report.First(); }, [&report] { return report.GetEOF(); },
          [&report] { report.Next(); }, [&report] { return report.OpenDesignRows(); },
          [&report] { report.CloseDesignRows(); }};
}

void TLayoutCommands::Done(std::int32_t caption) {
  if (Hooks.RepaintSelection) Hooks.RepaintSelection();
  cycle_.CommitChange(LangStr(std::uint16_t(caption)));
}

void TLayoutCommands::AdjustToRows(int kind) {
  std::vector<TReportField*> fields;
  for (TReportElement* e : selection_.Elements()) {
    TReportField* f = e->AsField();
    if (!f) continue;
    // A constant has the same content on every row, so it is adjusted at once and needs no data;
    // the others wait for the rows to be opened.
    if (f->SourceKind() == srConst) AdjustElement(*f, kind);
    else if (FollowsData(*f)) fields.push_back(f);
  }
  const TRowSource& rows = Hooks.Rows;
  if (fields.empty() || !rows.Eof) return;  // no data to adjust to: left as they are
  const TOpenRows open(rows);
  if (!open.Open()) return;
  if (rows.First) rows.First();
  // Data without a row would leave the fields shrunk to nothing.
  if (rows.Eof()) return;
  // The sizes to be found restart from 0, so the old ones do not count: kind 0 clears the width, 1
  // the height and 2 both. This must stay behind the test for an empty source.
  for (TReportField* f : fields) {
    if (kind != 1) f->SetPWidth(0);
    if (kind != 0) f->SetPHeight(0);
  }
  for (int row = 0; row < kAdjustRows && !rows.Eof(); ++row) {
    for (TReportField* f : fields) {
      f->ResetEvaluated();  // a formula reads each row
      AdjustElement(*f, kind);
    }
    if (rows.Next) rows.Next();
  }
  // Back to the first row, so that the view does not go on showing the last row measured.
  if (rows.First) rows.First();
  if (Hooks.RefreshBoundsPage) Hooks.RefreshBoundsPage();
}

void TLayoutCommands::AdjustSelection(int kind) {
  if (!cycle_.SettlePendingEdit(true, true)) return;
  if (selection_.Kind() == skDocument) return;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  // Kept to the end of the command, since the adjusting calls below measure text for the report's
  // device.
  TMeasuringCanvas measuring(Report().Device());
  if (selection_.Kind() == skBlock) {
    AdjustElement(*selection_.SelectedBlock(), kind);
    if (Hooks.RefreshBoundsPage) Hooks.RefreshBoundsPage();
  } else {
    AdjustToRows(kind);
  }
  if (Hooks.RepaintSelection) Hooks.RepaintSelection();
  command.Commit(LangStr(Msg::AdjustCaption));
}

bool TLayoutCommands::CanOptimizeFieldWidths(const TCustomBuilder* builder) const {
  if (!builder || selection_.Kind() != skBlock) return false;
  // Compared by identity: another block of the report does not qualify, even if it is a Detail
  // block too.
  if (selection_.SelectedBlock() != Report().MainDetailBlock()) return false;
  return builder->Style == dsList || builder->Style == dsInvoices || builder->Style == dsBlank;
}

void TLayoutCommands::OptimizeFieldWidths(TCustomBuilder& builder) {
  if (!cycle_.SettlePendingEdit(true, true) || !CanOptimizeFieldWidths(&builder)) return;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  {
    // The result of Open is not tested here, unlike in AdjustToRows: the builder runs in either
    // case.
    const TOpenRows open(Hooks.Rows);  // without rows the fields take their start widths
    builder.ResizeBody(true, false);
  }
  if (Hooks.RepaintSelection) Hooks.RepaintSelection();
  command.Commit(LangStr(Msg::OptimizeFieldWidthsCaption));
}

void TLayoutCommands::AlignSelection(int kind) {
  if (!cycle_.SettlePendingEdit(true, true) || !Fields()) return;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  // The anchor field is the fixed reference: the loop skips it, so its place and size hold while
  // the others move.
  const TReportField& r = *selection_.AnchorField();
  const std::int32_t rw = r.GetPWidth(), rh = r.GetPHeight();
  for (TReportElement* e : selection_.Elements()) {
    if (e == &r) continue;
    const std::int32_t w = e->GetPWidth(), h = e->GetPHeight();
    switch (kind) {
      case 0: e->PX = r.PX; break;
      // Centres on the reference. With its PX at 10 and its width 101, a field 50 wide is off by
      // 25.5, rounded to 26, and lands at 36. A wider field gives a negative offset and starts
      // further left.
      case 1: e->PX = r.PX + RoundHalfEven((rw - w) / 2.0L); break;
      case 2: e->PX = r.PX + rw - w; break;
      case 3: e->SetPY(r.PY()); break;
      case 4: e->SetPY(r.PY() + RoundHalfEven((rh - h) / 2.0L)); break;
      case 5: e->SetPY(r.PY() + rh - h); break;
      default: break;
    }
  }
  if (Hooks.RepaintSelection) Hooks.RepaintSelection();
  command.Commit(LangStr(Msg::AlignCaption));
}

void TLayoutCommands::EqualizeSelection(int kind) {
  if (!cycle_.SettlePendingEdit(true, true) || !Fields()) return;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  const TReportField& first = *selection_.AnchorField();
  for (TReportElement* e : selection_.Elements()) {
    if (e == &first) continue;
    // Written as exclusions so that kind 2 passes both tests: 0 skips the height, 1 skips the
    // width.
    if (kind != 1) e->SetPWidth(first.GetPWidth());
    if (kind != 0) e->SetPHeight(first.GetPHeight());
  }
  if (Hooks.RepaintSelection) Hooks.RepaintSelection();
  command.Commit(LangStr(Msg::EqualizeCaption));
}

void TLayoutCommands::NestSelection(TNestMode mode) {
  if (!cycle_.SettlePendingEdit(true, true) || selection_.Kind() == skDocument) return;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  // Works for a block as well as for fields, since only the document selection is turned away
  // above.
  for (TReportElement* e : selection_.Elements()) e->SetNest(mode);
  if (Hooks.RepaintSelection) Hooks.RepaintSelection();
  command.Commit(LangStr(Msg::NestCaption));
  if (Hooks.RefreshBoundsPage) Hooks.RefreshBoundsPage();
}

void TLayoutCommands::MoveField(int direction) {
  // The direction is checked before anything else because it becomes a TAnchorSide and an index
  // into the step tables.
  if (selection_.Kind() != skField || direction < 0 || direction > 3) return;
  if (!cycle_.SettlePendingEdit(true, true)) return;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  TReportField& field = *selection_.AnchorField();
  const auto side = TAnchorSide(direction);
  bool changed = false;
  TReportField* neighbour = field.AnchorNeighbor(side, false);
  // An anchored pair changes places instead of moving by a pixel. The exchange is always asked of
  // the field that is anchored, here the selected one, below its neighbour. A neighbour without
  // such a tie to the field does not stop the pixel step.
  if (neighbour && field.PosMode == pmAnchored && field.AnchorBase == neighbour) {
    changed = field.ExchangeWithAnchorBaseField();
  } else if (neighbour && neighbour->PosMode == pmAnchored && neighbour->AnchorBase == &field) {
    changed = neighbour->ExchangeWithAnchorBaseField();
  } else if (direction % 2 == 0 ? field.CanMoveHorizontally() : field.CanMoveVertically()) {
    // Not held at 0: a field moved out of its block is shown as such.
    static const std::int32_t kStepX[] = {-1, 0, 1, 0}, kStepY[] = {0, -1, 0, 1};
    // Direction 0 takes 1 from PX and 3 adds 1 to PY; in each direction one of the two steps is 0.
    field.PX += kStepX[direction];
    field.SetPY(field.PY() + kStepY[direction]);
    changed = true;
  }
  // A field that may not move, or an exchange that was refused, returns before the commit.
  if (!changed) return;
  if (Hooks.RepaintSelection) Hooks.RepaintSelection();
  command.Commit(LangStr(Msg::NestCaption));
  if (Hooks.RefreshBoundsPage) Hooks.RefreshBoundsPage();
}

void TLayoutCommands::BringSelectionToFront() {
  if (!cycle_.SettlePendingEdit(true, true) || !Fields()) return;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  // Goes from first to last, the opposite way to SendSelectionToBack, so that the fields keep
  // their order among themselves.
  for (TReportElement* e : selection_.Elements()) e->AsField()->BringToFront();
  if (Hooks.RepaintSelection) Hooks.RepaintSelection();
  command.Commit(LangStr(Msg::BringToFrontCaption));
}

void TLayoutCommands::SendSelectionToBack() {
  if (!cycle_.SettlePendingEdit(true, true) || !Fields()) return;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  // From the last to the first, so that the selection keeps its order behind.
  const std::vector<TReportElement*>& elements = selection_.Elements();
  for (auto it = elements.rbegin(); it != elements.rend(); ++it) (*it)->AsField()->SendToBack();
  if (Hooks.RepaintSelection) Hooks.RepaintSelection();
  command.Commit(LangStr(Msg::SendToBackCaption));
}

void TLayoutCommands::SetFieldAsGroupCriterion() {
  if (!cycle_.SettlePendingEdit(true, true)) return;
  const std::vector<TReportField*>& keys = Report().GroupKeyFields();
  const auto taken = [&](int level) {
    // The list is indexed by the level itself and may be shorter than the number of levels; a
    // level past its end counts as free.
    return level < int(keys.size()) && keys[std::size_t(level)] != nullptr;
  };
  const int levels = ReportGroupLevels(Report());
  int freeLevel = 0;
  // Finds the lowest free level, counted from 1. With three levels and only level 1 taken it stops
  // at 2; 0 is left when all are taken, which the test below turns into an error.
  for (int level = 1; level <= levels && !freeLevel; ++level)
    if (!taken(level)) freeLevel = level;
  TReportField* field = selection_.Kind() == skField ? selection_.AnchorField() : nullptr;
  if (!field || field->GetDataType() == dtMemo || field->GetDataType() == dtImage || !freeLevel)
    RaiseError(Msg::InternalError, "TDesignViewerForm.SetFieldAsGroupCriterion");
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  // Levels 1 to 254 mark a field that is already a criterion; 0 and 255 let it through.
  if (field->GroupLevel > 0 && field->GroupLevel != 255)
    RaiseError(Msg::AlreadyBreakCriterion, field->Name());
  int headerLevel = 0;
  const bool fromData = field->SourceKind() == srData;
  int level = freeLevel;
  // In a group header the level comes from the block, not from the search above, and a formula is
  // accepted beside a data field. Elsewhere only a data field will do, and it gets the lowest free
  // level.
  if (BlockKindOfName(field->Block().Name(), &headerLevel) == bkGroupHeader) {
    if (!fromData && !(field->SourceKind() == srCalc && field->CalcMode() == cmFormula))
      RaiseError(Msg::UnfitBreakCriterion, field->Name());
    level = headerLevel;
    if (taken(level)) RaiseError(Msg::LevelCriterionTaken, std::to_string(level));
  } else if (!fromData) {
    RaiseError(Msg::UnfitBreakCriterion, field->Name());
  }
  field->SetGroupLevel(std::uint8_t(level));
  command.Commit(LangStr(Msg::BreakCriterionCaption));
  // Cleared only after the commit, as the field is taken from the selection; the hooks then show
  // the empty selection and the new level.
  selection_.Clear();
  if (Hooks.SelectionChanged) Hooks.SelectionChanged();
  if (Hooks.ShowGroupLevel) Hooks.ShowGroupLevel(level);
}

}  // namespace qy::design
