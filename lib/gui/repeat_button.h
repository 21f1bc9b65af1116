// TRepeatButton: a tool button that keeps clicking while it is held down
// (first after 400 ms, then every 100 ms); TQyScrollBar: a scroll bar that
// works in the caller's units (TQyScrollRules).
#pragma once

#include <QScrollBar>
#include <QToolButton>
#include <memory>

#include "lib/gui/controls.h"
#include "lib/gui/repeat_timer.h"
#include "lib/gui/scroll_rules.h"

namespace qy {

class TRepeatButton : public QToolButton {
 public:
  explicit TRepeatButton(QWidget* parent = nullptr,
                         const TRepeatTimerFactory& timers = NewQtRepeatTimer);

  // The click handler: run on release, as any button's, and at every repeat.
  // Errors raised by a repeated click are swallowed and stop the repeat.
  TNotifyEvent OnClick;

  bool Repeatable() const { return repeatable_; }
  void SetRepeatable(bool repeatable);
  const TRepeatTimer& Timer() const { return *timer_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void DoOnTimer();

  std::unique_ptr<TRepeatTimer> timer_;
  bool repeatable_ = true;
};

class TQyScrollBar : public QScrollBar {
 public:
  explicit TQyScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

  int FullRange() const { return rules_.FullRange(); }
  void SetFullRange(int v);
  int VisibleRange() const { return rules_.VisibleRange(); }
  void SetVisibleRange(int v);
  bool HideWhenFullyVisible() const { return rules_.HideWhenFullyVisible; }
  void SetHideWhenFullyVisible(bool hide) { rules_.HideWhenFullyVisible = hide; }

  // In caller units.
  int Position() const { return rules_.GetPosition(); }
  void SetPosition(int v);
  int SmallChange() const { return rules_.GetSmallChange(); }
  void SetSmallChange(int v);
  bool AtFullStroke() const { return rules_.AtFullStroke(); }
  const TQyScrollRules& Rules() const { return rules_; }

 private:
  void ApplyRanges();
  void DoOnValueChanged(int value);

  TQyScrollRules rules_;
};

}  // namespace qy
