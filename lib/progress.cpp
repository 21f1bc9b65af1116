/*
 * Runs the progress windows of the current run, whose list owns them in opening order. Opening or
 * restoring a window first sends the one on screen to the tray, and the view's events come back
 * through the callbacks set in the constructor. Display, Iconize and Close let pending window
 * messages run, so a click can re-enter this code in the middle of a call. Close takes the window
 * off the list and destroys it, so a caller must not use its pointer afterwards.
 */
#include "lib/progress.h"

#include <algorithm>
#include <vector>

#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "platform/app_info.h"
#include "platform/utf8.h"

namespace qy {

namespace {

// The run's open progress windows in opening order.
std::vector<std::unique_ptr<TProgressMessage>>& ProgressList() {
  return CurrentRun().ProgressMessages;
}

constexpr int kWidthWithCancel = 356;
constexpr int kWidthWithoutCancel = 275;
constexpr int kDoubleClick = 515;

}  // namespace

TProgressMessage::TProgressMessage(std::unique_ptr<ProgressView> view) : view_(std::move(view)) {
  view_->onCancelClicked = [this] { btCancelClick(); };
  view_->onCloseRequested = [this] { FormCloseQuery(); };
  view_->onMinimized = [this] { FormResize(true); };
  view_->onTrayDoubleClick = [this] { NotifyIconMsg(kDoubleClick); };
  FormCreate();
}

TProgressMessage::~TProgressMessage() {
  // Covers a window destroyed without Close, which would have cleared the flag.
  if (inTray_) view_->RemoveTrayIcon();
}

void TProgressMessage::FormCreate() {
  const std::string title = ApplicationTitle();
  view_->SetCaption(title.empty() ? "Lumidesk" : title);
}

std::string TProgressMessage::TrayTip() const {
  std::string tip;
  // A text of 25 characters becomes its first 17 and three dots, so the text part takes at most 20
  // and leaves the counter room within the 63.
  if (utf8::Length(mainText_) <= 20) tip = mainText_ + " " + counterText_;
  else tip = utf8::Left(mainText_, 17) + "... " + counterText_;
  return utf8::Left(tip, 63);
}

void TProgressMessage::Display(const std::string& mainText, const std::string& activity,
                               const std::string& counter) {
  if (!mainText.empty()) mainText_ = utf8::Left(mainText, 255);
  if (!activity.empty()) activityText_ = utf8::Left(activity, 255);
  if (!counter.empty()) counterText_ = utf8::Left(counter, 255);
  view_->SetLabel(mainText_ + "\n" + activityText_ + " " + counterText_);
  if (inTray_) view_->SetTrayIcon(TrayTip());
  UI().ProcessPendingMessages();
}

void TProgressMessage::Iconize() {
  view_->SetTrayIcon(TrayTip());
  inTray_ = true;
  view_->Hide();
  UI().ProcessPendingMessages();
}

void TProgressMessage::CloseNotifyIcon() {
  view_->RemoveTrayIcon();
  inTray_ = false;
}

void TProgressMessage::Restore() {
  TProgressMessage* visible = VisibleProgressMessage();
  if (visible == this) return;
  if (visible) visible->Iconize();
  view_->ShowNormal();
  CloseNotifyIcon();
}

void TProgressMessage::SetCanCancel(bool canCancel) {
  canCancel_ = canCancel;
  view_->SetCanCancel(canCancel, canCancel ? kWidthWithCancel : kWidthWithoutCancel);
}

void TProgressMessage::NotifyIconMsg(int mouseMessage) {
  if (mouseMessage == kDoubleClick) Restore();
}

bool TProgressMessage::FormCloseQuery() {
  Iconize();
  return false;
}

void TProgressMessage::FormResize(bool minimized) {
  if (minimized) Iconize();
}

void TProgressMessage::btCancelClick() {
  if (CancelHandler) {
    // The window waits in the tray while the handler runs. The flag starts true, so a handler that
    // leaves it alone agrees to the close; one that clears it brings the window back.
    Iconize();
    bool cancel = true;
    CancelHandler(cancel);
    if (!cancel) {
      Restore();
      return;
    }
  }
  Close();
}

void TProgressMessage::Close() {
  if (OnClosed) OnClosed();
  CloseNotifyIcon();
  view_->Destroy();
  auto& list = ProgressList();
  const auto it =
      std::find_if(list.begin(), list.end(), [this](const auto& p) { return p.get() == this; });
  // Erasing the entry while it still owned the window would destroy this object in mid-call; moved
  // out here, it lives until the return.
  std::unique_ptr<TProgressMessage> self;
  if (it != list.end()) {
    self = std::move(*it);
    list.erase(it);
  }
  UI().ProcessPendingMessages();
  // `self` destroys this object on return.
}

TProgressMessage* MsgProgressOpen(std::int32_t number, TProgressMessage::TCancelHandler handler) {
  if (CurrentRun().qyMuteMode) return nullptr;
  UI().ResetCursor();
  auto progress = std::make_unique<TProgressMessage>(UI().CreateProgressView());
  // Taken before the move, which leaves the handler in an unspecified state.
  const bool canCancel = static_cast<bool>(handler);
  progress->CancelHandler = std::move(handler);
  progress->SetCanCancel(canCancel);
  progress->View().SetCancelText(MessageText(Msg::AbortButton));
  // The new window is not in the list yet, so the search can only find an older one.
  if (TProgressMessage* visible = VisibleProgressMessage()) visible->Iconize();
  if (Process().qyWantProgressMessages) progress->View().ShowNormal();
  else progress->Iconize();
  if (number != 0) progress->Display(MakeMsg(number, {}, ".", false));
  ProgressList().push_back(std::move(progress));
  return ProgressList().back().get();
}

void MsgProgressCloseAll() {
  // The loop looks at the list afresh in each pass, because Close runs pending messages, which may
  // close or open windows.
  UI().ProcessPendingMessages();
  while (!ProgressList().empty()) ProgressList().back()->Close();
  UI().ProcessPendingMessages();
}

TProgressMessage* FirstProgressMessage() {
  return ProgressList().empty() ? nullptr : ProgressList().front().get();
}

TProgressMessage* VisibleProgressMessage() {
  for (const auto& p : ProgressList())
    if (!p->InTray()) return p.get();
  return nullptr;
}

// Compares addresses only, so it may be asked about a window that is already closed.
bool ProgressMessageIsOpen(const TProgressMessage* p) {
  for (const auto& q : ProgressList())
    if (q.get() == p) return true;
  return false;
}

int ProgressMessageCount() { return static_cast<int>(ProgressList().size()); }

}  // namespace qy
