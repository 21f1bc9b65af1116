/*
 * Moves through ready pages in memory; page_ stays 0 until a page is shown, and ShowPage turns
 * numbers out of range into the last page.
 */
#include "viewer/gui/preview_source.h"

#include <algorithm>

namespace qy {

void MemoryPreviewSource::ShowPage(std::int32_t n) {
  if (pages_.empty()) return;
  page_ = n <= 0 || n > PageCount() ? PageCount() : n;
  shown.push_back(page_);
}

const page::PageDisplayList* MemoryPreviewSource::CurrentPage() const {
  return page_ >= 1 && page_ <= PageCount() ? &pages_[std::size_t(page_ - 1)] : nullptr;
}

void MemoryPreviewSource::SetScale(double scale) { scale_ = std::clamp(scale, 0.1, 3.0); }

}  // namespace qy
