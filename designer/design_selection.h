// The design view's selection and its mouse actions, without a window: the
// selected document, block or fields of one block; the eight sizing
// handles; the hit test and the rubber band; moves with anchoring by
// contact and sizing by handle. The view turns mouse and key events into
// these calls and paints what they leave.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "output/page/canvas.h"
#include "report/model/report_field.h"

namespace qy::design {

// 0 document, 1 one block, 2 one field, 3 several fields.
enum TSelectionKind : std::uint8_t { skDocument, skBlock, skField, skFields };

class TDesignSelection {
 public:
  TSelectionKind Kind() const { return kind_; }
  const std::vector<TReportElement*>& Elements() const { return elements_; }
  TReportBlock* SelectedBlock() const { return block_; }
  TReportField* AnchorField() const { return anchor_; }
  // What the property pages show: the block or the anchor field; none for
  // the document.
  TReportElement* Shown() const;
  bool IsSelected(const TReportElement& element) const;
  bool Empty() const { return elements_.empty(); }

  void Clear();
  // Appends (when not yet there) and derives the kind again; a block
  // replaces the selection, and a field replaces a selected block.
  void Select(TReportElement& element);
  void Deselect(const TReportElement& element);
  void SelectList(const std::vector<TReportElement*>& list);
  // Shift or Ctrl on a field: a document or block selection is dropped
  // first, then the field leaves or joins the selection.
  void Toggle(TReportField& field);

 private:
  void Changed();

  std::vector<TReportElement*> elements_;
  TSelectionKind kind_ = skDocument;
  TReportBlock* block_ = nullptr;
  TReportField* anchor_ = nullptr;
};

// The eight handles, clockwise from the top-left corner; a field in slave
// position mode has only the top and bottom middle ones (1 and 5).
using THandlePlaces = std::array<std::optional<page::TPoint>, 8>;
THandlePlaces HandlePlaces(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                           bool slave);
THandlePlaces HandlePlaces(const TReportElement& element);
// Top-left corner of a 5 x 5 handle on the band panel, centred on the point.
page::TPoint HandleOrigin(page::TPoint point, long double zoom);

// Which of a field's edges a handle drags.
bool HandleMovesLeft(int handle);
bool HandleMovesRight(int handle);
bool HandleMovesTop(int handle);
bool HandleMovesBottom(int handle);

// The topmost field of the block under the point of the surface (drawing
// coordinates: the title strip already taken off), among the fields that
// `listed` accepts (fields hidden from the tree are not hit).
template <typename Listed>
TReportField* HitField(TReportBlock& block, std::int32_t x, std::int32_t y, Listed listed) {
  for (int i = block.FieldCount() - 1; i >= 0; --i) {
    TReportField* field = block.Fields(i).AsField();
    if (field && listed(*field) && field->IsMouseInField(x, y, DesignBit(dsPosition))) return field;
  }
  return nullptr;
}

// The rubber band from the start point moved by the offset, normalised.
page::TRect BandRect(page::TPoint start, std::int32_t dx, std::int32_t dy);
// Whether the field's design rectangle meets the band, drawn 18 pixels above
// the field's coordinates (strict on every side).
bool FieldInBand(std::int32_t canvasX, std::int32_t y, std::int32_t width, std::int32_t height,
                 const page::TRect& band);

// The offset of the mouse in unzoomed design pixels.
std::int32_t UnzoomedOffset(std::int32_t cursor, std::int32_t start, long double zoom);

// Anchoring by contact while a field is dragged. A field that starts the
// drag overlapping another does not anchor to it until it has been clear of
// every field once.
class TAnchorTracker {
 public:
  void Reset() {
    armed_ = false;
    target_ = nullptr;
  }
  // One drag step: the field the moved one overlaps (none when clear) and
  // the side of least overlap.
  void Step(TReportField* overlapped, TAnchorSide side);
  bool Armed() const { return armed_; }
  TReportField* Target() const { return target_; }
  TAnchorSide Side() const { return side_; }

 private:
  bool armed_ = false;
  TReportField* target_ = nullptr;
  TAnchorSide side_ = asLeft;
};

// The end of a move: every selected element by the offset (never left of or
// above its block's origin); a field dropped on a target is anchored to it,
// taking its place in a chain already on that side; with fields moved the
// block grows to what they need.
void ApplyMove(const TDesignSelection& selection, std::int32_t dx, std::int32_t dy,
               TReportField* target, TAnchorSide side);
// The end of a resize by a handle, on the shown element.
void ApplySize(const TDesignSelection& selection, int handle, std::int32_t dx, std::int32_t dy);
// An arrow key with Shift (resize) or Ctrl (move) on every selected element.
void ApplyKeyStep(const TDesignSelection& selection, std::int32_t sx, std::int32_t sy, bool resize);

// The property pages shown for a selection, in the panel's order.
std::vector<std::string> VisiblePages(TSelectionKind kind, bool translationMode, bool graphicBlock);

// The page in front after the pages for a new selection are shown: the one
// in front when it stays; else the document's general page, or the page of
// the same place (general, bounds, box, inside) for a block after a field
// and the other way round, else the general page (the first shown one).
std::string FrontPage(TSelectionKind kind, const std::string& front,
                      const std::vector<std::string>& shown);

}  // namespace qy::design
