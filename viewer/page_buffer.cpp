#include "viewer/page_buffer.h"

#include <algorithm>

#include "env/environment.h"
#include "lib/process_state.h"
#include "viewer/active_area.h"

namespace qy {
TPreviewSettings TPreviewSettings::FromEnvironment() {
  TPreviewSettings settings;
  if (!Process().Env) return settings;
  settings.BufferSize = std::max<std::int32_t>(1, Environment().PreviewBufferPages);
  settings.ConfirmThreshold = Environment().PreviewConfirmPage;
  return settings;
}

TBufferPage::TBufferPage() = default;
TBufferPage::~TBufferPage() = default;
TBufferPage::TBufferPage(TBufferPage&&) noexcept = default;
TBufferPage& TBufferPage::operator=(TBufferPage&&) noexcept = default;

PageBuffer::PageBuffer(std::int32_t capacity) : capacity_(std::max<std::int32_t>(1, capacity)) {}

void PageBuffer::SetCapacity(std::int32_t capacity) {
  capacity_ = std::max<std::int32_t>(1, capacity);
  while (Count() > capacity_) DropOldest();
}

TBufferPage& PageBuffer::Add(std::int32_t number, const TDocument* document) {
  if (const std::int32_t held = IndexOf(number); held >= 0) {
    pages_.erase(pages_.begin() + held);
    metafiles_.erase(metafiles_.begin() + held);
  }
  TBufferPage page;
  page.Number = number;
  page.Document = document;
  pages_.push_back(std::move(page));
  metafiles_.emplace_back();
  while (Count() > capacity_) DropOldest();
  return pages_.back();
}

void PageBuffer::DropOldest() {
  pages_.erase(pages_.begin());
  metafiles_.erase(metafiles_.begin());
}

void PageBuffer::Clear() {
  pages_.clear();
  metafiles_.clear();
}

std::int32_t PageBuffer::IndexOf(std::int32_t number) const {
  for (std::size_t i = 0; i < pages_.size(); ++i)
    if (pages_[i].Number == number) return std::int32_t(i);
  return -1;
}

std::vector<std::int32_t> PageBuffer::Numbers() const {
  std::vector<std::int32_t> numbers;
  for (const TBufferPage& page : pages_) numbers.push_back(page.Number);
  return numbers;
}

}  // namespace qy
