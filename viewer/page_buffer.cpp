#include "viewer/page_buffer.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "platform/text.h"
#include "viewer/active_area.h"

namespace qy {
namespace {

// The integer a part of the preference reads as, or none.
std::optional<std::int32_t> PreviewNumber(const std::string& part) {
  const std::string text = Trim(part);
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

}  // namespace

TPreviewSettings TPreviewSettings::Parse(const std::string* value) {
  TPreviewSettings settings;
  if (!value) return settings;
  const std::size_t comma = value->find(',');
  const auto first = PreviewNumber(value->substr(0, comma));
  settings.BufferSize = std::max<std::int32_t>(1, first.value_or(1));
  if (comma != std::string::npos) settings.ConfirmThreshold = PreviewNumber(value->substr(comma + 1)).value_or(0);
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
