// Progress windows of long operations. Several may be open; only one is on
// screen, the others wait as icons in the notification area (the tray). The
// rules live here; the window itself is a ProgressView of the UI service.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui_service.h"

namespace qy {

class TProgressMessage {
 public:
  // Called with the flag true when the user asks to stop; clearing the flag
  // keeps the window open.
  using TCancelHandler = std::function<void(bool& cancel)>;

  explicit TProgressMessage(std::unique_ptr<ProgressView> view);
  ~TProgressMessage();
  TProgressMessage(const TProgressMessage&) = delete;
  TProgressMessage& operator=(const TProgressMessage&) = delete;

  // Each non-empty argument replaces the stored text.
  void Display(const std::string& mainText, const std::string& activity = {},
               const std::string& counter = {});
  // Closes the window for good; the object is destroyed (after OnClosed).
  void Close();
  void Iconize();
  void Restore();
  void CloseNotifyIcon();
  void SetCanCancel(bool canCancel);
  // A mouse message from the tray icon; a double click (515) restores.
  void NotifyIconMsg(int mouseMessage);

  // Form events.
  bool FormCloseQuery();  // refuses and goes to the tray
  void FormResize(bool minimized);
  void btCancelClick();

  std::function<void()> OnClosed;
  TCancelHandler CancelHandler;

  bool InTray() const { return inTray_; }
  bool CanCancel() const { return canCancel_; }
  const std::string& MainText() const { return mainText_; }
  const std::string& ActivityText() const { return activityText_; }
  const std::string& CounterText() const { return counterText_; }
  // The tip of the tray icon for the current texts.
  std::string TrayTip() const;
  ProgressView& View() { return *view_; }

 private:
  void FormCreate();

  std::unique_ptr<ProgressView> view_;
  bool canCancel_ = false;
  bool inTray_ = false;
  std::string mainText_, activityText_, counterText_;
};

// Opens a progress window showing message `number` (0: no text yet); none
// under qyMuteMode. The window belongs to the progress list.
TProgressMessage* MsgProgressOpen(std::int32_t number,
                                  TProgressMessage::TCancelHandler handler = {});
void MsgProgressCloseAll();
TProgressMessage* FirstProgressMessage();
// The first open progress window that is not in the tray, or none.
TProgressMessage* VisibleProgressMessage();
bool ProgressMessageIsOpen(const TProgressMessage* p);
int ProgressMessageCount();

}  // namespace qy
