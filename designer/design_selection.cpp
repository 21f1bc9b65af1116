/*
 * Keeps the designer's selection and turns finished mouse and key actions into changes of the
 * elements' pixel geometry. Every edit of the element list ends in Changed(), which derives kind,
 * block and anchor field again from the first element, so those three hold no state of their own.
 * The Apply functions read that derived state: they move or size the elements, then let the block
 * of a field selection grow where heights or positions may have changed. The page functions at the
 * end work on names alone, with the result of VisiblePages serving as the shown list of FrontPage.
 */
#include "designer/design_selection.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "designer/band_layout.h"

namespace qy::design {

// ----- Selection ----------------------------------------------------------------

TReportElement* TDesignSelection::Shown() const {
  if (kind_ == skBlock) return block_;
  return anchor_;
}

bool TDesignSelection::IsSelected(const TReportElement& element) const {
  return std::find(elements_.begin(), elements_.end(), &element) != elements_.end();
}

void TDesignSelection::Clear() {
  elements_.clear();
  Changed();
}

void TDesignSelection::Select(TReportElement& element) {
  // A block is selected alone; fields join fields only.
  if (!element.AsField() || kind_ == skBlock) elements_.clear();
  // An element already selected keeps its place in the list, so selecting it again does not change
  // which field is the anchor.
  if (!IsSelected(element)) elements_.push_back(&element);
  Changed();
}

// Taking out the first field makes the next one in the list the anchor. An element that is not
// selected leaves the list as it was.
void TDesignSelection::Deselect(const TReportElement& element) {
  std::erase(elements_, &element);
  Changed();
}

// Null entries and repeats are dropped and the order is kept, so the first entry that remains
// decides the kind of the selection.
void TDesignSelection::SelectList(const std::vector<TReportElement*>& list) {
  elements_.clear();
  for (TReportElement* element : list)
    if (element && !IsSelected(*element)) elements_.push_back(element);
  Changed();
}

void TDesignSelection::Toggle(TReportField& field) {
  // kind_ stays skBlock until Changed() runs inside Select; Select then clears the list a second
  // time, which does no harm because it is empty by now.
  if (kind_ == skDocument || kind_ == skBlock) elements_.clear();
  if (IsSelected(field)) Deselect(field);
  else Select(field);
}

// The three values are reset first, so an empty list ends as the document. With fields A and B the
// kind is skFields and A the anchor; after A is deselected it is skField with B as the anchor.
void TDesignSelection::Changed() {
  block_ = nullptr;
  anchor_ = nullptr;
  kind_ = skDocument;
  if (elements_.empty()) return;
  TReportElement* first = elements_.front();
  if (TReportField* field = first->AsField()) {
    anchor_ = field;
    block_ = &field->Block();
    kind_ = elements_.size() == 1 ? skField : skFields;
  } else {
    // The cast is unchecked: it relies on an element that is not a field being a block.
    block_ = static_cast<TReportBlock*>(first);
    kind_ = skBlock;
  }
}

// ----- Handles ------------------------------------------------------------------

THandlePlaces HandlePlaces(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                           bool slave) {
  // lround takes halves away from zero: with x = 10 and w = 5 the half is 3, so the middle handles
  // sit at x = 13.
  const std::int32_t halfW = std::int32_t(std::lround(w / 2.0));
  const std::int32_t halfH = std::int32_t(std::lround(h / 2.0));
  THandlePlaces places;
  places[1] = page::TPoint{x + halfW, y};
  places[5] = page::TPoint{x + halfW, y + h};
  // The other six entries stay empty optionals, so callers must test an entry before they use it.
  if (slave) return places;
  places[0] = page::TPoint{x, y};
  places[2] = page::TPoint{x + w, y};
  places[3] = page::TPoint{x + w, y + halfH};
  places[4] = page::TPoint{x + w, y + h};
  places[6] = page::TPoint{x, y + h};
  places[7] = page::TPoint{x, y + halfH};
  return places;
}

THandlePlaces HandlePlaces(const TReportElement& element) {
  const TReportField* field = element.AsField();
  return HandlePlaces(element.CanvasPX(), element.CanvasPY(), element.GetPWidth(),
                      element.GetPHeight(), field && field->PosMode == pmSlave);
}

page::TPoint HandleOrigin(page::TPoint point, long double zoom) {
  // The zoom applies to the point alone. The panel's margins are added afterwards in screen
  // pixels, and the 2 puts the point on the middle pixel of a 5 pixel handle.
  return {Zoomed(point.X, zoom) + kBandLeft - 2, Zoomed(point.Y, zoom) + kTitleHeight - 2};
}

// A corner satisfies two of these four tests, for example 0 moves left and top, while 1 and 5 move
// one horizontal edge and 3 and 7 one vertical edge. A number outside 0 to 7 moves nothing.
bool HandleMovesLeft(int handle) { return handle == 0 || handle == 6 || handle == 7; }
bool HandleMovesRight(int handle) { return handle >= 2 && handle <= 4; }
bool HandleMovesTop(int handle) { return handle >= 0 && handle <= 2; }
bool HandleMovesBottom(int handle) { return handle >= 4 && handle <= 6; }

// ----- Rubber band ----------------------------------------------------------------

page::TRect BandRect(page::TPoint start, std::int32_t dx, std::int32_t dy) {
  // Dragging from (50, 40) by (-20, 10) gives left 30, top 40, right 50, bottom 50, so the corners
  // come out ordered whatever the direction of the drag.
  const std::int32_t x2 = start.X + dx, y2 = start.Y + dy;
  return {std::min(start.X, x2), std::min(start.Y, y2), std::max(start.X, x2),
          std::max(start.Y, y2)};
}

bool FieldInBand(std::int32_t canvasX, std::int32_t y, std::int32_t width, std::int32_t height,
                 const page::TRect& band) {
  // Touching edges do not count: a field starting at 100 misses a band ending at 100. A band
  // without any width still meets a field when it lies strictly inside it.
  return canvasX < band.Right && band.Left < canvasX + width && y < band.Bottom - kTitleHeight &&
         band.Top - kTitleHeight < y + height;
}

std::int32_t UnzoomedOffset(std::int32_t cursor, std::int32_t start, long double zoom) {
  // Division comes before rounding: 15 screen pixels at zoom 2 give 7.5 and so 8, and -15 gives
  // -8. The zoom must not be zero.
  return std::int32_t(std::llround((cursor - start) / zoom));
}

// ----- Anchoring by contact ----------------------------------------------------------

void TAnchorTracker::Step(TReportField* overlapped, TAnchorSide side) {
  if (!overlapped) {
    armed_ = true;
    target_ = nullptr;
    return;
  }
  // Staying on the same target keeps the side of the first contact, even if the side of least
  // overlap changes later. Sliding straight from one field onto another switches the target
  // without a gap between them.
  if (armed_ && (!target_ || target_ != overlapped)) {
    // A new target once the current one is no longer the one overlapped.
    target_ = overlapped;
    side_ = side;
  }
}

// ----- Changes at the end of a mouse action ------------------------------------------

namespace {

// The block keeps room for every field it holds.
void GrowBlockToFields(TReportBlock& block) {
  std::int32_t needed = 0;
  for (int i = 0; i < block.FieldCount(); ++i) {
    const TReportElement& f = block.Fields(i);
    needed = std::max(needed, f.PY() + f.GetPHeight());
  }
  // The block grows and never shrinks here: fields ending at 30 and 48 raise a block of height 40
  // to 48, while one of height 60 stays.
  if (block.GetPHeight() < needed) block.SetPHeight(needed);
}

void AnchorDropped(TReportField& moved, TReportField& target, TAnchorSide side) {
  TReportField* chained = target.AnchoredFields[side];
  // If the moved field already holds a field on that side, the chained one is left alone, and the
  // moved field is anchored to the target all the same.
  if (chained && chained != &moved && !moved.AnchoredFields[side]) {
    // The moved field takes the place of the one anchored there, which now
    // hangs on the moved field with its own length and alignment.
    const std::int32_t length = chained->AnchorLength;
    // Length and alignment are read before SetAnchor is called on the chained field, because that
    // call sets its anchor anew.
    const TAnchorAlignment alignment = chained->AnchorAlignment;
    TModelDevice& device = *moved.Device();
    const bool vertical = side == asTop || side == asBottom;
    chained->SetAnchor(&moved, side, alignment,
                       vertical ? device.PYToY(length) : device.PXToX(length));
  }
  moved.SetAnchor(&target, side);
}

}  // namespace

void ApplyMove(const TDesignSelection& selection, std::int32_t dx, std::int32_t dy,
               TReportField* target, TAnchorSide side) {
  // A mouse action without movement changes nothing, not even the anchoring, although a target may
  // be given.
  if (dx == 0 && dy == 0) return;
  for (TReportElement* element : selection.Elements()) {
    // Each element stops at zero by itself: PX 5 moved by -8 becomes 0, while a neighbour at 20
    // goes to 12, so the distance between them can shrink.
    element->PX = std::max(0, element->PX + dx);
    element->SetPY(std::max(0, element->PY() + dy));
  }
  // Only the anchor field is tied to the target. This follows the loop, so its position is already
  // the new one.
  if (target && selection.AnchorField()) AnchorDropped(*selection.AnchorField(), *target, side);
  if (selection.AnchorField()) GrowBlockToFields(*selection.SelectedBlock());
}

void ApplySize(const TDesignSelection& selection, int handle, std::int32_t dx, std::int32_t dy) {
  TReportElement* element = selection.Shown();
  if (!element) return;
  if (HandleMovesLeft(handle)) {
    // Position and width change by opposite amounts to hold the right edge: PX 100 and width 50
    // dragged by 10 become 110 and 40, both ending at 150. The top handles do the same with the
    // bottom edge.
    element->PX += dx;
    element->SetPWidth(element->GetPWidth() - dx);
  }
  if (HandleMovesRight(handle)) element->SetPWidth(element->GetPWidth() + dx);
  const bool heightChanges = HandleMovesTop(handle) || HandleMovesBottom(handle);
  if (HandleMovesTop(handle)) {
    element->SetPY(element->PY() + dy);
    element->SetPHeight(element->GetPHeight() - dy);
  }
  if (HandleMovesBottom(handle)) element->SetPHeight(element->GetPHeight() + dy);
  if (!heightChanges) return;
  if (selection.Kind() == skBlock) selection.SelectedBlock()->CheckFieldPos();
  // The minimum height is enforced before the block grows, so that a height raised here is counted
  // in the room the block needs.
  element->CheckMinimumHeight();
  if (selection.AnchorField()) GrowBlockToFields(*selection.SelectedBlock());
}

void ApplyKeyStep(const TDesignSelection& selection, std::int32_t sx, std::int32_t sy,
                  bool resize) {
  for (TReportElement* element : selection.Elements()) {
    if (resize) {
      // Each axis is asked for separately: an element that may only change vertically takes sy and
      // ignores sx.
      if (element->CanResizeHorizontally()) element->SetPWidth(element->GetPWidth() + sx);
      if (element->CanResizeVertically()) element->SetPHeight(element->GetPHeight() + sy);
    } else {
      if (element->CanMoveHorizontally()) element->PX += sx;
      if (element->CanMoveVertically()) element->SetPY(element->PY() + sy);
    }
  }
}

// ----- Property pages --------------------------------------------------------------

std::vector<std::string> VisiblePages(TSelectionKind kind, bool translationMode,
                                      bool graphicBlock) {
  std::vector<std::string> pages;
  const bool edit = !translationMode;
  // The order of the calls to add is the order of the pages. One field of a graphic block outside
  // translation mode gets tabFieldGeneral and tabFieldInside; several fields in translation mode
  // get no page at all.
  const auto add = [&](bool shown, std::initializer_list<const char*> names) {
    if (shown) pages.insert(pages.end(), names.begin(), names.end());
  };
  const bool fields = kind == skField || kind == skFields;
  add(kind == skBlock, {"tabBlockGeneral"});
  add(kind == skBlock && edit, {"tabBlockBounds", "tabBlockBox", "tabBlockInside"});
  add(kind == skField, {"tabFieldGeneral"});
  add(fields && edit && !graphicBlock, {"tabFieldBounds", "tabFieldBox"});
  add(fields && edit, {"tabFieldInside"});
  add(kind == skField && edit && !graphicBlock, {"tabFieldHyperlink"});
  add(kind == skDocument, {"tabDocGeneral", "tabDocGroups", "tabDocResources"});
  add(kind == skDocument && edit, {"tabDocLayout", "tabDocPrinter"});
  return pages;
}

std::string FrontPage(TSelectionKind kind, const std::string& front,
                      const std::vector<std::string>& shown) {
  const auto isShown = [&](const std::string& page) {
    return std::find(shown.begin(), shown.end(), page) != shown.end();
  };
  if (isShown(front)) return front;
  std::string wanted = "tabDocGeneral";
  if (kind != skDocument) {
    const bool block = kind == skBlock;
    const std::string from = block ? "tabField" : "tabBlock", to = block ? "tabBlock" : "tabField";
    wanted = to + "General";
    // A front page from the other family is carried over by its ending: tabFieldBox becomes
    // tabBlockBox when a block is selected. tabFieldHyperlink has no block counterpart and so
    // falls back to tabBlockGeneral.
    if (front.rfind(from, 0) == 0) {
      const std::string place = front.substr(from.size());
      if (place == "General" || place == "Bounds" || place == "Box" || place == "Inside")
        if (isShown(to + place)) wanted = to + place;
    }
  }
  // Several fields have no general page, so the first shown page is taken for them. With an empty
  // list the wanted name is returned although it is not shown.
  if (isShown(wanted) || shown.empty()) return wanted;
  return shown.front();
}

}  // namespace qy::design
