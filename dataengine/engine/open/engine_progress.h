// The progress window of an engine's opening: the outermost load of the
// opening opens it once a hundred rows were read, shows the row count every
// hundred rows and lets the user stop; nested loads count in the same one.
#pragma once

#include <cstdint>

namespace qy {

class TDataEngine;
class TProgressMessage;

class TEngineProgress {
 public:
  explicit TEngineProgress(TDataEngine& engine);
  ~TEngineProgress();
  TEngineProgress(const TEngineProgress&) = delete;
  TEngineProgress& operator=(const TEngineProgress&) = delete;

  // Row `row` of a loop: every 100 rows shows the count, lets the window
  // system run, and raises ProcessAborted once the user asked to stop.
  void Step(std::int64_t row);

 private:
  TDataEngine& engine_;
  bool owner_ = false;   // this guard holds the engine's progress
  bool opened_ = false;  // the window was asked for (none while mute)
  bool stopped_ = false;
  TProgressMessage* window_ = nullptr;
};

}  // namespace qy
