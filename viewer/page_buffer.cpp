/*
 * Reads the preview preference and keeps the last drawn pages in two parallel vectors, one of page
 * records and one of pictures. Every change to one vector is made to the other at the same index,
 * and the oldest entry sits at the front. Add and SetCapacity drop from the front until the count
 * fits.
 */
#include "viewer/page_buffer.h"

#include <algorithm>
#include <optional>

#include "env/environment.h"
#include "lib/conversions.h"
#include "lib/process_state.h"
#include "lib/strings.h"
#include "platform/text.h"
#include "viewer/active_area.h"

namespace qy {
namespace {

// A number of the preference, or none when it does not read as one.
std::optional<std::int32_t> PreviewNumber(const std::string& part) {
  return TryQyStrToInt(Trim(part));
}

}  // namespace

TPreviewSettings TPreviewSettings::Parse(const std::string& value) {
  TPreviewSettings settings;
  const std::size_t comma = value.find(',');
  // "10,20" gives 10 and 20; "10" alone keeps the default threshold of 20; "0,x" gives 1 and 0.
  settings.BufferSize =
      std::max<std::int32_t>(1, PreviewNumber(value.substr(0, comma)).value_or(1));
  if (comma != std::string::npos)
    settings.ConfirmThreshold = PreviewNumber(value.substr(comma + 1)).value_or(0);
  return settings;
}

// The preference as the user stored it: the environment refuses a value
// that does not read when it loads the preferences, and keeps it as given.
TPreviewSettings TPreviewSettings::FromEnvironment() {
  if (!Process().Env) return {};
  const std::string value = ValueOf(Environment().UserPrefs, "Preview");
  // Parse would turn an empty text into a buffer of 1, so an unset preference takes the defaults
  // here.
  return value.empty() ? TPreviewSettings{} : Parse(value);
}

// Defined here because destroying the areas needs the complete TActiveArea, which the header only
// declares.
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
  // A page drawn again moves to the newest end: with 4, 5, 6 held, adding 5 leaves 4, 6, 5.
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
  // Capacity is at least 1, so the new page survives the trimming. The reference is good only
  // until the buffer changes again.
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
