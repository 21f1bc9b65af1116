/*
 * Decides which area a drawn element gets and routes clicks, selection and moves to the areas of
 * the page shown. The buffer's pages own the areas; this code holds only raw pointers to the
 * current inspection, retouch and document areas, so Forget must follow when the pages drop them.
 * Lookups on the page shown start from Areas(), which is null without a valid page, and hit tests
 * run from the newest area back. The retouch panel holds the real selection, and the areas'
 * Selected flags are copied from it.
 */
#include "viewer/area_set.h"

#include <algorithm>

#include "report/model/document.h"
#include "viewer/page_buffer.h"
#include "viewer/retouch_panel.h"

namespace qy {

TAreaKind AreaForBorder(const TAreaCreation& c) {
  // The order of the tests sets the priority. Retouch mode settles the matter alone, so a search
  // hit gets no area there, and in inspection mode a block that is also a search hit becomes
  // akInspection.
  if (c.RetouchMode) return c.CanCreateRetouchArea ? akRetouch : akNone;
  if (c.InspectionMode && c.IsBlock) return akInspection;
  if (c.IsField && c.SearchHit) return akSearchHit;
  if (c.IsField && c.HasHyperlink && c.ImageOrBarcode && c.WantHyperlinks) return akFieldImage;
  return akNone;
}

bool LineIsLink(bool printEnabled, bool wantHyperlinks, bool retouchMode, bool drawnAlone,
                const std::string& text, bool interactive) {
  return printEnabled && wantHyperlinks && !retouchMode && !drawnAlone && !text.empty() &&
         interactive;
}

TActiveArea* AreaAt(const std::vector<std::unique_ptr<TActiveArea>>& areas, std::int32_t x,
                    std::int32_t y) {
  return AreaOfKindAt<TActiveArea>(areas, x, y);
}

const std::vector<std::unique_ptr<TActiveArea>>* AreaSet::Areas() const {
  // The index is checked at each call because the buffer's page count can change after
  // SetCurrentPage.
  if (current_ < 0 || current_ >= buffer_.Count()) return nullptr;
  return &buffer_.Page(current_).Areas;
}

TClickResult AreaSet::LeftClick(bool retouchMode, bool componentHandlesClicks, TShiftState shift,
                                std::int32_t x, std::int32_t y) {
  const auto* areas = Areas();
  if (retouchMode) {
    if (auto* area = areas ? AreaOfKindAt<TRetouchArea>(*areas, x, y) : nullptr) {
      area->Run(services_, mbLeft, shift, x, y);
      return crRanRetouch;
    }
    CancelRetouchAreaSelection();
    if (services_.Retouch) services_.Retouch->LeaveInsertion();
    return crCancelledSelection;
  }
  if (auto* link = areas ? AreaOfKindAt<TFieldArea>(*areas, x, y) : nullptr) {
    link->Run(services_, mbLeft, shift, x, y);
    return crFollowedLink;
  }
  // No hit test is made here: the area that runs is the one SearchInspection found last, wherever
  // x and y are.
  if (!componentHandlesClicks && inspection_) {
    inspection_->Run(services_, mbLeft, shift, x, y);
    return crInspected;
  }
  return crNothing;
}

TInspectionArea* AreaSet::SearchInspection(std::int32_t x, std::int32_t y) {
  const auto* areas = Areas();
  inspection_ = areas ? AreaOfKindAt<TInspectionArea>(*areas, x, y) : nullptr;
  return inspection_;
}

void AreaSet::SetCurrentRetouchArea(TRetouchArea* area) {
  // The erase frees the area, so documentArea_ is cleared only after the lambda has compared with
  // it, and retouch_ is replaced right below.
  if (retouch_ && retouch_ == documentArea_ && area != documentArea_) {
    // The window's own document area leaves the newest page with it.
    if (TBufferPage* page = buffer_.Newest())
      std::erase_if(page->Areas, [this](const std::unique_ptr<TActiveArea>& a) {
        return a.get() == documentArea_;
      });
    documentArea_ = nullptr;
  }
  retouch_ = area;
}

void AreaSet::UpdateSelection(TRetouchArea* area) {
  TRetouchPanel* panel = services_.Retouch;
  // All buffered pages are walked, since an element can have areas on several. Without a panel
  // every retouch area ends up unselected.
  for (std::int32_t p = 0; p < buffer_.Count(); ++p)
    for (const auto& a : buffer_.Page(p).Areas)
      if (auto* retouch = dynamic_cast<TRetouchArea*>(a.get()))
        retouch->Selected = panel && retouch->Element && panel->IsSelected(*retouch->Element);
  if (area && area->Selected) SetCurrentRetouchArea(area);
}

void AreaSet::CancelRetouchAreaSelection() {
  TRetouchPanel* panel = services_.Retouch;
  if (!panel) return;
  // The panel is cleared first because UpdateSelection copies its state; the other way round the
  // areas would stay selected.
  panel->ClearSelection();
  UpdateSelection(nullptr);
  panel->DisplaySelection();
}

std::vector<TRetouchArea*> AreaSet::SelectedAreas() const {
  std::vector<TRetouchArea*> selected;
  if (const auto* areas = Areas())
    for (const auto& a : *areas)
      if (auto* retouch = dynamic_cast<TRetouchArea*>(a.get()); retouch && retouch->Selected)
        selected.push_back(retouch);
  return selected;
}

bool AreaSet::SelectSizeableArea(TReportObject* element, std::int32_t top) {
  if (!element) return false;
  if (auto* document = dynamic_cast<TDocument*>(element)) {
    ShowDocumentArea(*document);
    return false;
  }
  TRetouchArea* found = nullptr;
  if (const auto* areas = Areas())
    for (const auto& a : *areas) {
      auto* retouch = dynamic_cast<TRetouchArea*>(a.get());
      if (!retouch || dynamic_cast<TDocumentArea*>(retouch) || retouch->Element != element)
        continue;
      // Kept before the test so that the last match remains as fallback. With tops 100, 300 and
      // 500 in list order, a top of 200 picks 300 and a top of 600 picks 500.
      found = retouch;
      if (retouch->Top >= top) break;
    }
  if (!found) return false;
  found->Run(services_, mbLeft, 0, 0, 0);
  return true;
}

TDocumentArea* AreaSet::ShowDocumentArea(TDocument& document) {
  if (documentArea_) return documentArea_;
  TBufferPage* page = buffer_.Newest();
  if (!page) return nullptr;
  if (services_.Retouch) services_.Retouch->ClearSelection();
  auto area = std::make_unique<TDocumentArea>();
  area->Element = &document;
  area->SetRect({document.PLeftMargin, document.PTopMargin,
                 document.GetPWidth() - document.PRightMargin,
                 document.GetPHeight() - document.PBottomMargin});
  area->Selected = true;
  // The plain pointer is taken before the move, which leaves `area` empty.
  TDocumentArea* made = area.get();
  page->Areas.push_back(std::move(area));
  SetCurrentRetouchArea(made);
  documentArea_ = made;
  return made;
}

void AreaSet::MoveRetouchAreas(const TReportObject* element, std::int32_t dx, std::int32_t dy,
                               std::int32_t dWidth, std::int32_t dHeight) {
  if (const auto* areas = Areas())
    for (const auto& a : *areas)
      if (auto* retouch = dynamic_cast<TRetouchArea*>(a.get());
          retouch && retouch->Element == element) {
        retouch->Left += dx;
        // The right edge takes both the shift and the growth: with dx 5 and dWidth 10, an area
        // from 100 to 200 becomes 105 to 215.
        retouch->Right += dx + dWidth;
        retouch->Top += dy;
        retouch->Bottom += dy + dHeight;
      }
}

void AreaSet::UpdateActiveFieldStatus(const std::vector<std::string>& visited) {
  // A link whose key is no longer in the list goes back to faNormal.
  for (TFieldArea* link : LinkAreas())
    link->Status = std::find(visited.begin(), visited.end(), link->VisitedKey()) != visited.end()
                       ? faVisited
                       : faNormal;
}

std::vector<TFieldArea*> AreaSet::LinkAreas() const {
  std::vector<TFieldArea*> links;
  if (const auto* areas = Areas())
    for (const auto& a : *areas)
      if (auto* link = dynamic_cast<TFieldArea*>(a.get())) links.push_back(link);
  return links;
}

void AreaSet::Forget() {
  inspection_ = nullptr;
  retouch_ = nullptr;
  documentArea_ = nullptr;
  current_ = -1;
}

}  // namespace qy
