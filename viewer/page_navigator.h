// What showing page n of a preview takes: the page is in the buffer, or the
// run starts again from page 1 (after a question when the page lies far
// behind), or the current run goes on to it. A pure rule: the preview
// device carries the plan out.
#pragma once

#include <cstdint>

namespace qy {

class PageBuffer;

struct TPageJump {
  enum TAction : std::uint8_t {
    jaShowBuffered,  // the page is held: it becomes current
    jaRestart,       // the run starts again from page 1
    jaContinue,      // the current run goes on
  };
  TAction Action = jaContinue;
  std::int32_t Target = 0;        // the page asked for (0: the last page)
  std::int32_t BufferIndex = -1;  // jaShowBuffered: the entry
  bool Confirm = false;           // jaRestart: ask first (1363); "No" changes nothing
};

// n: the page asked for (0: the last); pagesDrawn: pages drawn so far by the
// current run; queueEmpty: the run has nothing left to draw.
TPageJump PlanPageJump(std::int32_t n, const PageBuffer& buffer, std::int32_t pagesDrawn,
                       bool queueEmpty, std::int32_t confirmThreshold);

// Whether the search for the target shows the progress window with its
// abort button (1373): the last page, or more than 10 pages beyond those drawn.
bool JumpShowsProgress(std::int32_t target, std::int32_t pagesDrawn);

}  // namespace qy
