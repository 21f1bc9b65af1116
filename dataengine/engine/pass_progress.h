// The progress of the computation passes in the run in force: a progress
// window (none in mute mode) that names the record being computed, and its
// cancel button, which stops the passes at the next report with message 21.
#pragma once

#include <cstdint>

namespace qy {

class TProgressMessage;

class TPassProgress {
 public:
  TPassProgress();
  ~TPassProgress();
  TPassProgress(const TPassProgress&) = delete;
  TPassProgress& operator=(const TPassProgress&) = delete;

  // Called at the start of a pass and every hundred records: lets the
  // screen follow and raises message 21 once the user asked to stop.
  void Report(std::int64_t record);

 private:
  TProgressMessage* window_ = nullptr;
  bool stop_ = false;
};

}  // namespace qy
