/*
 * Puts a QTimer behind TRepeatTimer: the timeout is wired once in the constructor and looks up
 * OnTimer at each expiry, so a handler set later is used and an empty one skipped.
 */
#include "lib/gui/repeat_timer.h"

#include <QTimer>

namespace qy {
namespace {

class QtRepeatTimer : public TRepeatTimer {
 public:
  QtRepeatTimer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (OnTimer) OnTimer();
    });
  }
  void SetInterval(int ms) override { timer_.setInterval(ms); }
  int Interval() const override { return timer_.interval(); }
  void Start() override { timer_.start(); }
  void Stop() override { timer_.stop(); }
  bool Active() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};

}  // namespace

std::unique_ptr<TRepeatTimer> NewQtRepeatTimer() { return std::make_unique<QtRepeatTimer>(); }

}  // namespace qy
