// The cycle every change of the design view goes through: settle a pending
// two-step edit, take the command token, change the model, commit (mark the
// changed objects and the report modified, repaint, record an undo state
// named after the command). The token and the events flag are taken by
// guards, so an exception anywhere gives them back. No window: the view
// gives the cycle what it needs as callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qy::design {

class TEditCycle {
 public:
  // What a commit asks of the view: mark and repaint by selection, record
  // the undo state under its description, refresh the commands.
  std::function<void()> MarkChanged;
  std::function<void(const std::string&)> SaveUndo;
  std::function<void()> UpdateActions;
  // What settling asks of the view: refill the pages, update the cursor.
  std::function<void()> RefreshPages;

  bool EventsEnabled() const { return eventsEnabled_; }
  void EnableEvents() { eventsEnabled_ = true; }
  void DisableEvents() { eventsEnabled_ = false; }
  bool TokenFree() const { return token_; }

  // False while events are off or another command holds the token.
  bool BeginCommand();
  void EndCommand() { token_ = true; }

  // 0 for none, else the text number of the unfinished two-step edit.
  std::int32_t PendingOperation() const { return pending_; }
  void SetPendingOperation(std::int32_t text) { pending_ = text; }
  // Asks (or warns) about the pending edit; false when the user keeps it.
  bool SettlePendingEdit(bool ask, bool refreshPages);

  // Ends a command that changed the model; an empty caption records no
  // undo state but still marks the report modified. "&" is removed.
  void CommitChange(const std::string& caption);
  bool DesignModified() const { return designModified_; }
  // An undo or a redo changed the report without a commit.
  void MarkDesignModified() { designModified_ = true; }

  // A typed value waiting for its delay: the view's timer fires it (or a
  // mouse action ends first) through FireDeferred.
  void DeferCommit(std::function<void()> apply, const std::string& caption);
  bool DeferredWaiting() const { return bool(deferredApply_); }
  // Applies the deferred value and commits it; false when the token is
  // taken (the timer then simply tries again later).
  bool FireDeferred();

 private:
  bool eventsEnabled_ = true;
  bool token_ = true;
  std::int32_t pending_ = 0;
  bool designModified_ = false;
  std::function<void()> deferredApply_;
  std::string deferredCaption_;
};

// Takes the token for one command; gives it back on every way out unless the
// command committed (CommitChange gives it back itself).
class TCommandGuard {
 public:
  explicit TCommandGuard(TEditCycle& cycle) : cycle_(cycle), taken_(cycle.BeginCommand()) {}
  ~TCommandGuard() {
    if (taken_) cycle_.EndCommand();
  }
  TCommandGuard(const TCommandGuard&) = delete;
  TCommandGuard& operator=(const TCommandGuard&) = delete;
  bool Taken() const { return taken_; }
  // Commits and releases the guard's hold.
  void Commit(const std::string& caption) {
    taken_ = false;
    cycle_.CommitChange(caption);
  }

 private:
  TEditCycle& cycle_;
  bool taken_;
};

// Switches the view's events off for a rebuild and puts the flag back as it
// was, also when the rebuild raises.
class TEventsLatch {
 public:
  explicit TEventsLatch(TEditCycle& cycle) : cycle_(cycle), was_(cycle.EventsEnabled()) {
    cycle_.DisableEvents();
  }
  ~TEventsLatch() {
    if (was_) cycle_.EnableEvents();
  }
  TEventsLatch(const TEventsLatch&) = delete;
  TEventsLatch& operator=(const TEventsLatch&) = delete;

 private:
  TEditCycle& cycle_;
  bool was_;
};

// The undo description of a caption: every "&" removed.
std::string UndoDescription(const std::string& caption);

}  // namespace qy::design
