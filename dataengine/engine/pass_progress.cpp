/*
 * Links a progress window to the passes: its cancel callback only sets a flag, which the next
 * Report turns into an error.
 */
#include "dataengine/engine/pass_progress.h"

#include <string>

#include "lib/messages.h"
#include "lib/progress.h"
#include "lib/run_context.h"

namespace qy {

TPassProgress::TPassProgress() {
  window_ = MsgProgressOpen(Msg::ComputingData, [this](bool& cancel) { stop_ = cancel; });
  if (window_) window_->OnClosed = [this] { window_ = nullptr; };
}

TPassProgress::~TPassProgress() {
  if (window_ && ProgressMessageIsOpen(window_)) {
    // Cleared before Close, so that closing cannot call back into an object being destroyed.
    window_->OnClosed = nullptr;
    window_->Close();
  }
}

void TPassProgress::Report(std::int64_t record) {
  if (window_) window_->Display({}, {}, std::to_string(record));
  UI().ProcessPendingMessages();
  if (stop_) RaiseError(Msg::ProcessAborted, "");
}

}  // namespace qy
