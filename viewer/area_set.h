// The rules of a previewed page's areas, without a window: which area an
// element gets while the page is drawn, which area the mouse is over (the
// one made last wins), where a click goes, the retouch selection mirrored
// on the areas, the current retouch area and its document area, and the
// moves the retouch panel asks for.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "viewer/active_area.h"

namespace qy {

class PageBuffer;
struct TBufferPage;

// Which area the device makes for an element it draws (whole border) or
// for a text line; what it knows at that moment.
struct TAreaCreation {
  bool RetouchMode = false;
  bool InspectionMode = false;
  bool CanCreateRetouchArea = false;  // the device's CanCreateRetouchAreaFor
  bool IsBlock = false, IsField = false;
  bool SearchHit = false;       // a search is active and the field matched it
  bool HasHyperlink = false;    // a hyperlink whose condition holds
  bool ImageOrBarcode = false;  // shows a picture or a non-standard display
  bool WantHyperlinks = true;   // the component's
};
enum TAreaKind : std::uint8_t { akNone, akRetouch, akInspection, akSearchHit, akFieldImage };
TAreaKind AreaForBorder(const TAreaCreation& c);
// A text line becomes a link area (and is not drawn into the page).
bool LineIsLink(bool printEnabled, bool wantHyperlinks, bool retouchMode, bool drawnAlone,
                const std::string& text, bool interactive);

// Hit test over one page's areas, last to first; document areas never hit.
TActiveArea* AreaAt(const std::vector<std::unique_ptr<TActiveArea>>& areas, std::int32_t x,
                    std::int32_t y);
template <class T>
T* AreaOfKindAt(const std::vector<std::unique_ptr<TActiveArea>>& areas, std::int32_t x,
                std::int32_t y) {
  for (auto it = areas.rbegin(); it != areas.rend(); ++it)
    if (auto* a = dynamic_cast<T*>(it->get());
        a && !dynamic_cast<TDocumentArea*>(a) && a->Contains(x, y))
      return a;
  return nullptr;
}

// What a left click did.
enum TClickResult : std::uint8_t {
  crFollowedLink,        // a link area ran: nothing else happens
  crRanRetouch,          // retouch mode: an area ran
  crCancelledSelection,  // retouch mode, no area: selection cancelled
  crInspected,           // the current inspection area ran; the tool goes on
  crNothing,             // the click goes on to the zoom or hand tool
};

// One preview window's areas over the device's buffer.
class AreaSet {
 public:
  AreaSet(PageBuffer& buffer, TAreaServices& services) : buffer_(buffer), services_(services) {}

  // The page shown (buffer index; -1 none) and its areas.
  void SetCurrentPage(std::int32_t index) { current_ = index; }
  std::int32_t CurrentPage() const { return current_; }
  const std::vector<std::unique_ptr<TActiveArea>>* Areas() const;

  // ----- Clicks (x, y: page pixels)
  // Retouch mode: the topmost retouch area runs, else the selection is
  // cancelled. Otherwise the topmost link runs; else, unless the component
  // handles document clicks, the current inspection area.
  TClickResult LeftClick(bool retouchMode, bool componentHandlesClicks, TShiftState shift,
                         std::int32_t x, std::int32_t y);

  // ----- Inspection
  TInspectionArea* CurrentInspection() const { return inspection_; }
  // The topmost edit area under the mouse becomes current (the label's
  // text is its LabelCaption); none: the current one is hidden.
  TInspectionArea* SearchInspection(std::int32_t x, std::int32_t y);
  void HideInspection() { inspection_ = nullptr; }

  // ----- Retouch selection
  TRetouchArea* CurrentRetouch() const { return retouch_; }
  // The previous current's grips go; a document area made by the window is
  // removed from the newest page and freed.
  void SetCurrentRetouchArea(TRetouchArea* area);
  // Every retouch area of every buffered page selected exactly when its
  // element is in the panel's selection; `area` current when selected.
  void UpdateSelection(TRetouchArea* area);
  void CancelRetouchAreaSelection();
  // The selected retouch areas of the page shown (their frames are drawn).
  std::vector<TRetouchArea*> SelectedAreas() const;
  // Among the retouch areas of `element` on the page shown, the first whose
  // top is at least `top` (else the last found) runs as a click; false when none.
  bool SelectSizeableArea(TReportObject* element, std::int32_t top);
  // Makes (once) and selects the document area of `document` (printable
  // part); the grips show only at retouch level 3.
  TDocumentArea* ShowDocumentArea(TDocument& document);
  TDocumentArea* DocumentArea() const { return documentArea_; }
  // The panel changed sizes: every retouch area of the element on the page shown.
  void MoveRetouchAreas(const TReportObject* element, std::int32_t dx, std::int32_t dy,
                        std::int32_t dWidth, std::int32_t dHeight);

  // ----- Links
  // Every link area of the page shown: visited when its key is in `visited`.
  void UpdateActiveFieldStatus(const std::vector<std::string>& visited);
  std::vector<TFieldArea*> LinkAreas() const;

  // The buffer was cleared: current areas are gone.
  void Forget();

 private:
  PageBuffer& buffer_;
  TAreaServices& services_;
  std::int32_t current_ = -1;
  TInspectionArea* inspection_ = nullptr;
  TRetouchArea* retouch_ = nullptr;
  TDocumentArea* documentArea_ = nullptr;
};

}  // namespace qy
