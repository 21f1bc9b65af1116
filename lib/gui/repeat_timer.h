// A one-shot-or-repeating timer behind an interface, so that the controls
// that repeat while held (TRepeatButton, TTimerSpeedButton) run on a fake
// clock in tests and on a QTimer in the programs.
#pragma once

#include <functional>
#include <memory>

namespace qy {

class TRepeatTimer {
 public:
  virtual ~TRepeatTimer() = default;
  // Runs at every expiry of the interval while the timer is active.
  std::function<void()> OnTimer;
  virtual void SetInterval(int ms) = 0;
  virtual int Interval() const = 0;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool Active() const = 0;
};

// Makes the timers of the controls; the default one makes QTimers.
using TRepeatTimerFactory = std::function<std::unique_ptr<TRepeatTimer>()>;
std::unique_ptr<TRepeatTimer> NewQtRepeatTimer();

}  // namespace qy
