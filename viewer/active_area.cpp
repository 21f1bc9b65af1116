/*
 * Turns clicks and drags on a page's areas into calls on the helpers in TAreaServices, testing
 * that each helper is there first. A retouch drag lives in Grip, the start point and the offsets:
 * BeginGripDrag or BeginMove sets them, DragTo renews the offsets and DragFrame gives the frame so
 * far. EndDrag or FinishMove then clears Grip and hands the result to the retouch panel.
 * TDocumentArea shares the grip handling but writes the new margins into the document itself.
 */
#include "viewer/active_area.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "report/model/document.h"
#include "report/model/report_block.h"
#include "report/model/report_field.h"
#include "viewer/link_follower.h"
#include "viewer/preview_device.h"
#include "viewer/retouch_panel.h"

namespace qy {
namespace {

// Keeps a drag past the opposite edge from giving a zero or negative size.
constexpr std::int32_t kMinRetouchSize = 5;
constexpr std::int32_t kMoveThreshold = 2;  // pixels the mouse travels before a move starts
constexpr std::int32_t kPopupDrop = 16;     // the pop-up menu opens this much lower

}  // namespace

// ----- Inspection

void TInspectionArea::Run(TAreaServices& services, TMouseButton, TShiftState, std::int32_t,
                          std::int32_t) {
  if (services.Designer && Element) services.Designer->DesignElement(*Element);
}

// With Name "/a/b.rep", block name "Total" and description "Sum" this gives "[b.rep] Total : Sum".
// A description equal to the name is left out.
std::string TInspectionArea::LabelCaption() const {
  std::string caption;
  if (!Name.empty()) caption = "[" + std::filesystem::path(Name).filename().string() + "] ";
  if (const auto* block = dynamic_cast<const TReportElement*>(Element)) {
    caption += block->Name();
    const std::string shown = block->GetDescription();
    if (!shown.empty() && shown != block->Name()) caption += " : " + shown;
  }
  return caption;
}

// ----- Grips

TGripEdges GripEdges(std::int32_t grip) {
  // Even grips are corners and set two edges, odd ones are middles and set one. The negative
  // values kMoveGrip and kNoGrip set none.
  TGripEdges e;
  e.Left = grip == 0 || grip == 6 || grip == 7;
  e.Right = grip == 2 || grip == 3 || grip == 4;
  e.Top = grip == 0 || grip == 1 || grip == 2;
  e.Bottom = grip == 4 || grip == 5 || grip == 6;
  return e;
}

std::array<page::TPoint, 8> GripCentres(const page::TRect& r) {
  // Halves round away from zero: Left 10 and Right 15 give 13. The order of the points below must
  // match the numbering in GripEdges.
  const std::int32_t midX = std::int32_t(std::lround((r.Left + r.Right) / 2.0));
  const std::int32_t midY = std::int32_t(std::lround((r.Top + r.Bottom) / 2.0));
  return {{{r.Left, r.Top},
           {midX, r.Top},
           {r.Right, r.Top},
           {r.Right, midY},
           {r.Right, r.Bottom},
           {midX, r.Bottom},
           {r.Left, r.Bottom},
           {r.Left, midY}}};
}

bool GripShown(std::int32_t grip, bool width, bool height) {
  if (grip % 2 == 0) return width && height;  // corners
  if (grip == 3 || grip == 7) return width;
  return height;
}

std::int32_t GripCursorKind(std::int32_t grip) {
  if (grip % 2 == 0) return 0;
  return grip == 1 || grip == 5 ? 1 : 2;
}

// ----- Retouch areas

TGripLook TRetouchArea::GripLook() const {
  if (dynamic_cast<const TReportBlock*>(Element)) return {7, RGB(255, 0, 0)};
  return {5, RGB(0, 0, 0)};
}

page::TRect TRetouchArea::DragFrame(const page::TRect& r) const {
  page::TRect frame = r;
  if (Grip == kMoveGrip) {
    // Kinds 1 and 3 follow the mouse only sideways, 2 and 4 only up and down, and 5 both ways.
    // With MoveKind 0 the frame stays where it is.
    const bool horizontal = MoveKind == 1 || MoveKind == 3 || MoveKind == 5;
    const bool vertical = MoveKind == 2 || MoveKind == 4 || MoveKind == 5;
    const std::int32_t dx = horizontal ? DragOffsetX : 0, dy = vertical ? DragOffsetY : 0;
    return {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
  }
  if (Grip < 0) return frame;
  // Grip 4 with offsets (10, -3) turns 0, 0, 100, 50 into 0, 0, 110, 47.
  const TGripEdges edges = GripEdges(Grip);
  if (edges.Left) frame.Left += DragOffsetX;
  if (edges.Right) frame.Right += DragOffsetX;
  if (edges.Top) frame.Top += DragOffsetY;
  if (edges.Bottom) frame.Bottom += DragOffsetY;
  return frame;
}

void TRetouchArea::BeginGripDrag(std::int32_t grip, std::int32_t screenX, std::int32_t screenY) {
  Grip = grip;
  DragStartX = screenX;
  DragStartY = screenY;
  // Offsets left from an earlier drag would otherwise shift the frame before the first DragTo.
  DragOffsetX = DragOffsetY = 0;
}

void TRetouchArea::DragTo(std::int32_t screenX, std::int32_t screenY) {
  // Measured from the start point, not added up, so repeated or skipped mouse events cause no
  // drift.
  DragOffsetX = screenX - DragStartX;
  DragOffsetY = screenY - DragStartY;
}

void TRetouchArea::EndDrag(TAreaServices& services) {
  // Taken before Grip is reset, since the sizes below depend on which edges were dragged.
  const TGripEdges edges = GripEdges(Grip);
  Grip = kNoGrip;
  // Grip is already cleared, so a handler that runs here finds no drag in progress.
  UI().ProcessPendingMessages();
  TRetouchPanel* panel = services.Retouch;
  if (!panel || !Element) return;
  const std::int32_t width = Element->GetPWidth(), height = Element->GetPHeight();
  // The left and top edges grow the element when dragged towards negative offsets: width 100 and
  // offset -20 give 120, while offset 98 gives 2, raised to 5.
  if (edges.Left) panel->SetSelectionWidth(std::max(kMinRetouchSize, width - DragOffsetX));
  if (edges.Right) panel->SetSelectionWidth(std::max(kMinRetouchSize, width + DragOffsetX));
  if (edges.Top) panel->SetSelectionHeight(std::max(kMinRetouchSize, height - DragOffsetY));
  if (edges.Bottom) panel->SetSelectionHeight(std::max(kMinRetouchSize, height + DragOffsetY));
  panel->ApplyChanges();
}

bool TRetouchArea::BeginMove(TAreaServices& services, std::int32_t downX, std::int32_t downY,
                             std::int32_t x, std::int32_t y) {
  // Called again during a move it answers true without restarting it; during a grip drag it
  // answers false.
  if (Grip != kNoGrip) return Grip == kMoveGrip;
  if (!services.Retouch || !services.Retouch->CanMoveSelection()) return false;
  const std::int32_t dx = x - downX, dy = y - downY;
  // Travel of 2 pixels in both directions is still a click; 3 in either one starts the move.
  if (std::abs(dx) <= kMoveThreshold && std::abs(dy) <= kMoveThreshold) return false;
  Grip = kMoveGrip;
  // DragTo subtracts this point from its own coordinates, so both must be in the same pixels.
  DragStartX = downX;
  DragStartY = downY;
  DragOffsetX = dx;
  DragOffsetY = dy;
  MoveKind = services.Retouch->StartMove(dx, dy);
  return true;
}

void TRetouchArea::FinishMove(TAreaServices& services) {
  const bool moving = Grip == kMoveGrip;
  Grip = kNoGrip;
  const bool moved =
      moving && services.Retouch && services.Retouch->EndMove(DragOffsetX, DragOffsetY);
  MoveKind = 0;
  // Without a completed move the press counts as a plain left click with no keys held.
  if (!moved) Run(services, mbLeft, 0, 0, 0);
}

void TRetouchArea::Run(TAreaServices& services, TMouseButton button, TShiftState shift,
                       std::int32_t x, std::int32_t y) {
  TRetouchPanel* panel = services.Retouch;
  if (!panel || !Element) return;
  if (services.Device && !services.Device->CanRetouch(*Element)) {
    MsgError(Msg::RetouchFixedBlocksForbidden);
    return;
  }
  auto* element = dynamic_cast<TReportElement*>(Element);
  TReportField* field = element ? element->AsField() : nullptr;
  // A double click on a field selects the fields of its whole block, leaving out those the device
  // cannot retouch. On an element that is no field it is handled like a single click.
  if ((shift & ssDouble) && field) {
    panel->ClearSelection();
    if (!TocElement) {
      TReportBlock& block = field->Block();
      for (int i = 0; i < block.FieldCount(); ++i)
        if (TReportField* other = block.Fields(i).AsField();
            other && (!services.Device || services.Device->CanRetouch(*other)))
          panel->ToggleSelection(*other, nullptr);
    }
  } else if (button == mbRight) {
    panel->PopupMenu(x, y + kPopupDrop);
    return;
  } else if (panel->InsertionKind() != -1) {
    // A new field goes into the block, even when the click hit a field inside it. Its position
    // counts from the block's corner: a click at x 130 in a block starting at 100 gives 30.
    TReportObject& block = field ? static_cast<TReportObject&>(field->Block()) : *Element;
    const auto* blockElement = dynamic_cast<const TReportElement*>(&block);
    const std::int32_t left = blockElement ? blockElement->CanvasPX() : Left;
    const std::int32_t top = blockElement ? blockElement->CanvasPY() : Top;
    panel->InsertField(block, x - left, y - top);
    return;
  } else {
    // Without Shift or Ctrl the click replaces the selection; with either, the element is toggled
    // within it.
    if (!(shift & (ssShift | ssCtrl))) panel->ClearSelection();
    panel->ToggleSelection(*Element, TocElement);
  }
  // Asked of the panel, since the toggle may just as well have removed the element.
  Selected = panel->IsSelected(*Element);
  if (services.UpdateSelection) services.UpdateSelection(Selected ? this : nullptr);
  panel->DisplaySelection();
}

// ----- The document area

TGripLook TDocumentArea::GripLook() const { return {7, RGB(0, 0, 255)}; }

TDocumentArea::TMargins TDocumentArea::DraggedMargins(const TMargins& m) const {
  const TGripEdges edges = GripEdges(Grip);
  TMargins out = m;
  // Offsets move the edge, so they add to the left and top margins and subtract from the others:
  // right margin 50 dragged by 20 becomes 30, and by 70 becomes -20, raised to 0.
  if (edges.Left) out.Left = m.Left + DragOffsetX;
  if (edges.Right) out.Right = m.Right - DragOffsetX;
  if (edges.Top) out.Top = m.Top + DragOffsetY;
  if (edges.Bottom) out.Bottom = m.Bottom - DragOffsetY;
  out.Left = std::max(0, out.Left);
  out.Right = std::max(0, out.Right);
  out.Top = std::max(0, out.Top);
  out.Bottom = std::max(0, out.Bottom);
  return out;
}

void TDocumentArea::EndDrag(TAreaServices& services) {
  auto* document = dynamic_cast<TDocument*>(Element);
  if (document) {
    // Grip must still be set here, because DraggedMargins finds the dragged edges through it; it
    // is cleared only afterwards.
    const TMargins m = DraggedMargins({document->PLeftMargin, document->PTopMargin,
                                       document->PRightMargin, document->PBottomMargin});
    document->PLeftMargin = m.Left;
    document->PTopMargin = m.Top;
    document->PRightMargin = m.Right;
    document->PBottomMargin = m.Bottom;
    // The area follows its new margins: on a page 800 wide, margins 50 and 30 give a rectangle
    // from 50 to 770.
    SetRect({m.Left, m.Top, document->GetPWidth() - m.Right, document->GetPHeight() - m.Bottom});
  }
  Grip = kNoGrip;
  if (!services.Retouch) return;
  // The margins are stored by now, even when there is no panel to lay the blocks out again.
  services.Retouch->RecalcBlockLayout();
  services.Retouch->ApplyDocumentChange();
}

// ----- Links

TReportField* TFieldArea::Field() const {
  // A null Element passes through the cast as null, so the answer is null for it as for anything
  // that is no field.
  auto* element = dynamic_cast<TReportElement*>(Element);
  return element ? element->AsField() : nullptr;
}

void TFieldArea::Run(TAreaServices& services, TMouseButton, TShiftState, std::int32_t,
                     std::int32_t) {
  if (services.Links) services.Links->Follow(*this);
}

}  // namespace qy
