/*
 * Converts between the caller's units and scroll-bar units, which are factor_ times finer. The
 * range setters end in UpdateRanges, which derives the factor, the end position and the bar's
 * numbers; the position is held in bar units and divided by factor_, with rounding, when read.
 */
#include "lib/gui/scroll_rules.h"

#include <cmath>
#include <stdexcept>

#include "lib/strings/lists.h"

namespace qy {
namespace {

// Rounds to the nearest integer, halves to the even neighbour.
int RoundScroll(long double x) { return static_cast<int>(std::nearbyint(x)); }

int CheckedScrollStep(long double v) {
  if (v < 1 || v > 32767) throw std::out_of_range("Range check error");
  return static_cast<int>(v);
}

}  // namespace

TQyScrollRules::TQyScrollRules() {
  bar_.SmallChange = factor_;
  SetVisibleRange(1);
}

void TQyScrollRules::SetFullRange(int v) {
  fullRange_ = Sup(1, v);
  UpdateRanges();
}

void TQyScrollRules::SetVisibleRange(int v) {
  visibleRange_ = Sup(1, v);
  UpdateRanges();
}

int TQyScrollRules::GetPosition() const {
  return RoundScroll(static_cast<long double>(basePosition_) / factor_);
}

bool TQyScrollRules::SetBasePosition(int position) {
  basePosition_ = position;
  if (basePosition_ <= endPosition_) return false;
  basePosition_ = endPosition_;
  return true;
}

int TQyScrollRules::GetSmallChange() const {
  return RoundScroll(static_cast<long double>(bar_.SmallChange) / factor_);
}

void TQyScrollRules::SetSmallChange(int v) {
  bar_.SmallChange = CheckedScrollStep(static_cast<long double>(v) * factor_);
}

// With a full range of 100 and a visible range of 1, factor_ is 100, endPosition_ 9900, Maximum
// 9999 and Page 100, so Maximum - Page + 1 equals the end position.
void TQyScrollRules::UpdateRanges() {
  // True when the content is longer than the part shown; endPosition_ is then at least factor_, so
  // the division by it below never meets zero.
  const bool fits = fullRange_ > visibleRange_;
  if (HideWhenFullyVisible) visible_ = fits;
  if (!fits) return;
  factor_ = Sup(1, Inf(100, RoundScroll(32767.0L / visibleRange_)));
  endPosition_ = Sup(0, fullRange_ - visibleRange_) * factor_;
  bar_.LargeChange =
      CheckedScrollStep(Sup(bar_.SmallChange, (visibleRange_ - GetSmallChange()) * factor_));
  const long double r = static_cast<long double>(factor_) * (endPosition_ - 1) / endPosition_;
  bar_.Maximum = RoundScroll(fullRange_ * r);
  bar_.Page = Inf(bar_.Maximum, RoundScroll(visibleRange_ * r));
}

}  // namespace qy
