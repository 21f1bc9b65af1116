#include "lib/gui/repeat_button.h"

#include <QMouseEvent>

#include "lib/messages.h"
#include "lib/strings/lists.h"

namespace qy {
namespace {

constexpr int kFirstRepeatMs = 400;
constexpr int kNextRepeatMs = 100;

}  // namespace

TRepeatButton::TRepeatButton(QWidget* parent, const TRepeatTimerFactory& timers)
    : QToolButton(parent), timer_(timers()) {
  timer_->OnTimer = [this] { DoOnTimer(); };
  // The event loop cannot carry an error further: the click reports it.
  connect(this, &QAbstractButton::clicked, this, [this] {
    try {
      if (OnClick) OnClick(this);
    } catch (const std::exception& e) {
      UnRaiseError(e);
    }
  });
}

void TRepeatButton::SetRepeatable(bool repeatable) {
  repeatable_ = repeatable;
  if (!repeatable) timer_->Stop();
}

void TRepeatButton::mousePressEvent(QMouseEvent* event) {
  QToolButton::mousePressEvent(event);
  if (!repeatable_) return;
  timer_->SetInterval(kFirstRepeatMs);
  timer_->Start();
}

void TRepeatButton::mouseReleaseEvent(QMouseEvent* event) {
  timer_->Stop();
  QToolButton::mouseReleaseEvent(event);
}

void TRepeatButton::DoOnTimer() {
  timer_->Stop();
  if (!repeatable_) return;
  try {
    if (OnClick) OnClick(this);
    timer_->SetInterval(kNextRepeatMs);
    if (isEnabled() && repeatable_) timer_->Start();
  } catch (...) {
    // A failing click ends the repeat silently; the next press arms it again.
  }
}

TQyScrollBar::TQyScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {
  connect(this, &QAbstractSlider::valueChanged, this, [this](int v) { DoOnValueChanged(v); });
  ApplyRanges();
}

void TQyScrollBar::SetFullRange(int v) {
  rules_.SetFullRange(v);
  ApplyRanges();
}

void TQyScrollBar::SetVisibleRange(int v) {
  rules_.SetVisibleRange(v);
  ApplyRanges();
}

void TQyScrollBar::SetPosition(int v) {
  rules_.SetPosition(v);
  setValue(rules_.BasePosition());
}

void TQyScrollBar::SetSmallChange(int v) {
  rules_.SetSmallChange(v);
  setSingleStep(rules_.Bar().SmallChange);
}

// Qt's page is the thumb's share of a range that excludes it, so its maximum
// is the thumb's travel: the scroll bar's maximum minus its page, plus one.
void TQyScrollBar::ApplyRanges() {
  if (!rules_.Visible()) hide();
  else if (isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide)) show();
  const TQyScrollRules::TBar& bar = rules_.Bar();
  const QSignalBlocker quiet(this);
  setRange(0, Sup(0, bar.Maximum - bar.Page + 1));
  setPageStep(bar.Page);
  setSingleStep(bar.SmallChange);
  setValue(rules_.BasePosition());
}

void TQyScrollBar::DoOnValueChanged(int value) {
  if (rules_.SetBasePosition(value)) {
    const QSignalBlocker quiet(this);
    setValue(rules_.BasePosition());
  }
}

}  // namespace qy
