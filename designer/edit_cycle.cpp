/*
 * Runs the command cycle that design view edits pass through. One boolean token admits a single
 * command at a time: BeginCommand takes it, and CommitChange, DeferCommit or EndCommand give it
 * back. A change can also be parked, and FireDeferred later takes the token again, applies it and
 * commits.
 */
#include "designer/edit_cycle.h"

#include <algorithm>

#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"

namespace qy::design {

std::string UndoDescription(const std::string& caption) {
  std::string text = caption;
  std::erase(text, '&');
  return text;
}

bool TEditCycle::BeginCommand() {
  if (!eventsEnabled_ || !token_) return false;
  token_ = false;
  return true;
}

bool TEditCycle::SettlePendingEdit(bool ask, bool refreshPages) {
  if (pending_ == 0) return true;
  const std::string text =
      LangStr(std::uint16_t(pending_)) + "\n" +
      LangStr(std::uint16_t(ask ? Msg::AbandonOperation : Msg::OperationAbandoned));
  if (ask) {
    if (CustomMsg(text, MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
  } else {
    CustomMsg(text, MB_OK | MB_ICONWARNING);
  }
  // Cleared before the pages refill, so the callback already sees no pending edit.
  pending_ = 0;
  if (refreshPages && RefreshPages) RefreshPages();
  return true;
}

void TEditCycle::CommitChange(const std::string& caption) {
  pending_ = 0;
  // The token comes back whatever the marking or the recording raise.
  struct Release {
    TEditCycle& cycle;
    ~Release() { cycle.EndCommand(); }
  } release{*this};
  if (MarkChanged) MarkChanged();
  const std::string description = UndoDescription(caption);
  if (!description.empty() && SaveUndo) SaveUndo(description);
  designModified_ = true;
  if (UpdateActions) UpdateActions();
}

// A newer deferral replaces a waiting one without running it.
void TEditCycle::DeferCommit(std::function<void()> apply, const std::string& caption) {
  deferredApply_ = std::move(apply);
  deferredCaption_ = caption;
  EndCommand();
}

bool TEditCycle::FireDeferred() {
  if (!deferredApply_) return true;
  TCommandGuard command(*this);
  if (!command.Taken()) return false;
  // Moved out before the call, so an apply that raises is not fired again.
  const auto apply = std::move(deferredApply_);
  deferredApply_ = nullptr;
  apply();
  command.Commit(deferredCaption_);
  return true;
}

}  // namespace qy::design
