// What the preview's areas ask of the windows beside it: the retouch panel
// (selection, sizes, moves, margins, field insertion) and the design view
// that opens a block the user inspects. The GUI implements both; the areas
// only call them.
#pragma once

#include <cstdint>
#include <vector>

namespace qy {

class TReportObject;
class TReportElement;

class TRetouchPanel {
 public:
  virtual ~TRetouchPanel() = default;
  // A retouch run starts: every field of every block of the report, for
  // the panel's lists.
  virtual void TakeReportFields(const std::vector<TReportElement*>& fields) = 0;
  // ----- Selection
  virtual void ClearSelection() = 0;
  // Adds the element (with the contents-pass element it was drawn as) to
  // the selection, or removes it when it is there.
  virtual void ToggleSelection(TReportObject& element, TReportElement* tocElement) = 0;
  virtual bool IsSelected(const TReportObject& element) const = 0;
  virtual void DisplaySelection() = 0;
  virtual void PopupMenu(std::int32_t screenX, std::int32_t screenY) = 0;
  // ----- Field insertion: the kind waited for, -1 when none.
  virtual std::int32_t InsertionKind() const = 0;
  virtual void LeaveInsertion() = 0;
  // A new field in `block` at (x, y) from the block's top-left corner.
  virtual void InsertField(TReportObject& block, std::int32_t x, std::int32_t y) = 0;
  // ----- Sizes (pixels), then applied together
  virtual void SetSelectionWidth(std::int32_t width) = 0;
  virtual void SetSelectionHeight(std::int32_t height) = 0;
  virtual void ApplyChanges() = 0;
  // ----- Moves: the kind chosen from the direction (1..5, 0: none), then
  // the move done; false when nothing moved (the press is a click).
  virtual bool CanMoveSelection() const = 0;
  virtual std::int32_t StartMove(std::int32_t dx, std::int32_t dy) = 0;
  virtual bool EndMove(std::int32_t dx, std::int32_t dy) = 0;
  // ----- Page margins (pixels) of a document-area drag
  virtual void SetMarginEdits(std::int32_t left, std::int32_t top, std::int32_t right,
                              std::int32_t bottom) = 0;
  virtual void RecalcBlockLayout() = 0;
  virtual void ApplyDocumentChange() = 0;
};

// Opens the document window's design view with the block selected.
class TDesignElementHook {
 public:
  virtual ~TDesignElementHook() = default;
  virtual void DesignElement(TReportObject& element) = 0;
};

}  // namespace qy
