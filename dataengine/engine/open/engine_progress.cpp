/*
 * Shows a row count while an engine loads and stops the load on request. Nested loads share the
 * first guard, which registers itself in the engine's progress_ and alone clears it and closes the
 * window.
 */
#include "dataengine/engine/open/engine_progress.h"

#include <string>

#include "dataengine/engine/data_engine.h"
#include "lib/messages.h"
#include "lib/progress.h"

namespace qy {

TEngineProgress::TEngineProgress(TDataEngine& engine) : engine_(engine) {
  if (engine_.progress_) return;
  engine_.progress_ = this;
  owner_ = true;
}

TEngineProgress::~TEngineProgress() {
  if (!owner_) return;
  engine_.progress_ = nullptr;
  if (window_ && ProgressMessageIsOpen(window_)) {
    window_->OnClosed = nullptr;
    window_->Close();
  }
}

void TEngineProgress::Step(std::int64_t row) {
  if (row % 100 != 0 || row == 0) return;
  if (!opened_) {
    opened_ = true;
    // The stop button closes the window; the loop stops at its next count.
    window_ =
        MsgProgressOpen(Msg::LoadingData, [this](bool& cancel) { stopped_ = stopped_ || cancel; });
    if (window_) window_->OnClosed = [this] { window_ = nullptr; };
  }
  // Display runs before the test because the user may press stop while it runs; the load then ends
  // at this row.
  if (window_) window_->Display({}, {}, std::to_string(row));
  if (stopped_) RaiseError(Msg::ProcessAborted, "");
}

}  // namespace qy
