#include "viewer/page_navigator.h"

#include "viewer/page_buffer.h"

namespace qy {

TPageJump PlanPageJump(std::int32_t n, const PageBuffer& buffer, std::int32_t pagesDrawn,
                       bool queueEmpty, std::int32_t confirmThreshold) {
  TPageJump jump;
  if (n == 0 && queueEmpty) n = pagesDrawn;  // the last page is drawn already
  jump.Target = n;
  if (const std::int32_t held = buffer.IndexOf(n); held >= 0 && n > 0) {
    jump.Action = TPageJump::jaShowBuffered;
    jump.BufferIndex = held;
    return jump;
  }
  if (n == 1 || buffer.Empty()) {
    jump.Action = TPageJump::jaRestart;
    return jump;
  }
  if (n > 0 && n < pagesDrawn) {
    // Behind the buffer: only the run from page 1 draws it again.
    jump.Action = TPageJump::jaRestart;
    jump.Confirm = n > confirmThreshold;
    return jump;
  }
  jump.Action = TPageJump::jaContinue;
  return jump;
}

bool JumpShowsProgress(std::int32_t target, std::int32_t pagesDrawn) {
  return target == 0 || target > pagesDrawn + 10;
}

}  // namespace qy
