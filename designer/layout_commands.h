// The design view's commands that arrange what is selected, without a
// window: adjust sizes to the content (data fields over the report's first
// rows), align and equalize fields on the first selected one, nest, move a
// field by a pixel or exchange it with its anchor neighbour, the drawing
// order, and a field made a break criterion. Each records one undo state;
// a selection a command does not apply to leaves everything alone.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "designer/design_selection.h"
#include "designer/edit_cycle.h"

namespace qy {
class TCustomBuilder;
class TDesignReport;
class TDeviceReport;
}  // namespace qy

namespace qy::design {

// Rows of the report's data for adjusting data fields to their values:
// after First and each Next the fields read the current row. Open, when
// given, makes them readable for one command (false: no rows) and Close
// ends that.
struct TRowSource {
  std::function<void()> First;
  std::function<bool()> Eof;
  std::function<void()> Next;
  std::function<bool()> Open;
  std::function<void()> Close;
};

// The held report's rows of `report` (TDesignReport::OpenDesignRows).
TRowSource DesignRows(TDesignReport& report);

// At most this many rows are read to adjust data fields.
inline constexpr int kAdjustRows = 100;

struct TLayoutHooks {
  std::function<void()> RepaintSelection;
  std::function<void()> RefreshBoundsPage;
  std::function<void()> SelectionChanged;
  // The groups page in front, its grid on the level.
  std::function<void(int level)> ShowGroupLevel;
  TRowSource Rows;
};

class TLayoutCommands {
 public:
  // The report is asked for at each command: the view's report may be
  // replaced by a load.
  TLayoutCommands(std::function<TDeviceReport&()> report, TDesignSelection& selection,
                  TEditCycle& cycle)
      : report_(std::move(report)), selection_(selection), cycle_(cycle) {}
  TLayoutCommands(TDeviceReport& report, TDesignSelection& selection, TEditCycle& cycle)
      : TLayoutCommands([&report]() -> TDeviceReport& { return report; }, selection, cycle) {}
  TLayoutHooks Hooks;

  // 0 widths, 1 heights, 2 both.
  void AdjustSelection(int kind);
  // 0 left, 1 horizontal middle, 2 right, 3 top, 4 vertical middle, 5 bottom.
  void AlignSelection(int kind);
  // 0 widths, 1 heights, 2 both.
  void EqualizeSelection(int kind);
  void NestSelection(TNestMode mode);
  // 0 left, 1 up, 2 right, 3 down; past 0 too (the field then lies outside
  // its block).
  void MoveField(int direction);
  void BringSelectionToFront();
  void SendSelectionToBack();
  // Offered for the main Detail block of a report whose builder lays out a
  // list (styles list, invoices, blank).
  bool CanOptimizeFieldWidths(const TCustomBuilder* builder) const;
  // The builder widens or narrows every Detail field to its values (the
  // first rows of the report's data, read through Hooks.Rows).
  void OptimizeFieldWidths(TCustomBuilder& builder);
  // 15336, 15337, 15338 as the field does not fit; 2 when the selection is
  // not one field or every level has its criterion.
  void SetFieldAsGroupCriterion();

 private:
  bool Fields() const { return selection_.Kind() == skField || selection_.Kind() == skFields; }
  void AdjustToRows(int kind);
  void Done(std::int32_t caption);

  TDeviceReport& Report() const { return report_(); }
  std::function<TDeviceReport&()> report_;
  TDesignSelection& selection_;
  TEditCycle& cycle_;
};

// The value rounded to the nearest integer, halves to the even one.
std::int32_t RoundHalfEven(long double value);

}  // namespace qy::design
