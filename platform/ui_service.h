// The one seam through which core code reaches the user: message boxes, small
// prompts, the folder chooser, progress windows, the clipboard and "process pending messages".
// Three implementations: Qt (GUI programs), mute (servers, libraries, "Mute":
// never shows anything) and scripted (tests give the answers and read what was
// asked). Core code never talks to a window system directly.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qy {

// Message-box flags and results keep the Windows values: callers store and
// compare them (for instance the button code 6/7/2 of a yes/no/cancel box).
enum : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_BUTTONMASK = 0xF,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
  MB_ICONMASK = 0xF0,
  MB_DEFBUTTON2 = 0x100,  // the second button is the default
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// The answer a box gives when nobody can press a button: its default
// button, the first unless MB_DEFBUTTON2 names the second.
int DefaultButton(unsigned flags);

// Screen cursors that core code shows while it works (the Windows values).
enum TCursor : int { crDefault = 0, crHourGlass = -11, crSQLWait = -17 };

// The "don't ask again" question box.
struct DontAskAgainBox {
  std::string caption;
  std::vector<std::string> lines;
  std::string yesText, noText, checkText;
  bool dontAsk = false;  // in: initial state of the check box; out: its state
};

// The small value prompt.
struct EnterValueBox {
  std::string caption;
  std::string prompt;
  std::string initialValue;  // "a|b|c": a drop-down list; "*": hidden typing
  int width = 0;             // design units
  std::string okText, cancelText;
};

// The file-open choice.
struct OpenFileBox {
  std::string caption;
  // As the texts give it: descriptions and patterns alternating, separated by
  // "|", patterns of one description by ";" ("Workbooks|*.xls;*.xlsx|All files|*.*").
  std::string filter;
  // The file proposed: the chooser opens in its folder with its name filled in.
  std::string fileName;
  // A file to write: any name may be typed; the caller asks before
  // replacing one.
  bool save = false;
};

// One entry of a file filter: its description and its patterns.
struct FileFilterEntry {
  std::string description;
  std::vector<std::string> patterns;
  bool operator==(const FileFilterEntry&) const = default;
};
// The entries of a filter text; a description without patterns gets "*".
std::vector<FileFilterEntry> SplitFileFilter(const std::string& filter);

// One progress window as the screen shows it. The progress rules live in the
// core class that owns the view; the view only shows and reports events.
class ProgressView {
 public:
  virtual ~ProgressView() = default;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual void SetCancelText(const std::string& text) = 0;
  // Shows or hides the cancel button; `width` is the form width in design units.
  virtual void SetCanCancel(bool canCancel, int width) = 0;
  virtual void SetLabel(const std::string& text) = 0;
  virtual void ShowNormal() = 0;
  virtual void Hide() = 0;
  // Adds the notification-area icon, or updates its tip when already there.
  virtual void SetTrayIcon(const std::string& tip) = 0;
  virtual void RemoveTrayIcon() = 0;
  // The window goes for good.
  virtual void Destroy() = 0;

  // Events the view reports to its owner.
  std::function<void()> onCancelClicked;    // the cancel button
  std::function<void()> onCloseRequested;   // the close box
  std::function<void()> onMinimized;        // the minimize box
  std::function<void()> onTrayDoubleClick;  // double click on the tray icon
};

// A repeating timer of the interface thread; it stops when destroyed.
class UITimer {
 public:
  virtual ~UITimer() = default;
};

class UIService {
 public:
  virtual ~UIService() = default;

  // Shows a message box; returns the button pressed (IDOK, IDYES...).
  virtual int MessageBox(const std::string& text, const std::string& caption, unsigned flags) = 0;
  // Returns true for Yes; box.dontAsk gives back the check box's state.
  virtual bool ConfirmDontAskAgain(DontAskAgainBox& box) = 0;
  // Returns the value entered, or nothing when cancelled.
  virtual std::optional<std::string> EnterValue(const EnterValueBox& box) = 0;
  // Lets the user choose a folder, starting in `start`; the folder chosen, or
  // nothing when cancelled.
  virtual std::optional<std::string> SelectFolder(const std::string& caption,
                                                  const std::string& start) = 0;
  // Lets the user choose an existing file (any file with `box.save`); the
  // file chosen, or nothing when cancelled. A service that shows no file chooser answers nothing.
  virtual std::optional<std::string> SelectFile(const OpenFileBox& box);
  // Lets the user choose one or more existing files; none when cancelled.
  // A service without a chooser of several files asks for one.
  virtual std::vector<std::string> SelectFiles(const OpenFileBox& box);
  // Lets the window system handle what is waiting (repaints, clicks).
  virtual void ProcessPendingMessages() = 0;
  // A new progress window, hidden until shown.
  virtual std::unique_ptr<ProgressView> CreateProgressView() = 0;
  // Calls `onTick` on the interface thread every `intervalMs` milliseconds
  // until the timer is destroyed (which the tick itself may do). A service without a message loop
  // has no timers: none, and the caller does its deferred work at once.
  virtual std::unique_ptr<UITimer> StartTimer(int intervalMs, std::function<void()> onTick);
  // The screen cursor: one value for the whole application, shown over
  // every window until set back to crDefault.
  TCursor ScreenCursor() const { return screenCursor_; }
  virtual void SetScreenCursor(TCursor cursor) { screenCursor_ = cursor; }
  // Saves the screen cursor and shows `cursor`; RestoreSavedCursor shows the
  // last saved one again. Calls nest, so a wait inside a wait (a query
  // opened during a long operation) gives back the outer wait's cursor, and
  // the outermost restore the normal one.
  void SaveCursorAndShow(TCursor cursor);
  void RestoreSavedCursor();
  // Back to the normal cursor, forgetting every saved one (before a message
  // box, after an error that skipped the restores).
  void ResetCursor();

  // Whether the service shows real windows (a window system and its message
  // loop): what decides whether a connector loads its configuration form.
  virtual bool ShowsWindows() const { return false; }

  // The language a language library was bound for ("fr"; empty when none
  // is bound): the window system's own texts (standard buttons, the file
  // chooser) follow it. A service without windows has none to change.
  virtual void SetLanguage(const std::string& code) { (void)code; }

  virtual void SetClipboardText(const std::string& text) { clipboard_ = text; }
  virtual std::string ClipboardText() { return clipboard_; }

 private:
  std::string clipboard_;  // in-process clipboard when there is no window system
  TCursor screenCursor_ = crDefault;
  std::vector<TCursor> savedCursors_;
};

// No box ever: every question answers its first button, every prompt, folder
// and file chooser is cancelled; what was asked goes to the logger when one is set.
class MuteUIService : public UIService {
 public:
  explicit MuteUIService(std::function<void(const std::string&)> logger = {});
  int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
  bool ConfirmDontAskAgain(DontAskAgainBox& box) override;
  std::optional<std::string> EnterValue(const EnterValueBox& box) override;
  std::optional<std::string> SelectFolder(const std::string& caption,
                                          const std::string& start) override;
  std::optional<std::string> SelectFile(const OpenFileBox& box) override;
  void ProcessPendingMessages() override {}
  std::unique_ptr<ProgressView> CreateProgressView() override;

 private:
  std::function<void(const std::string&)> logger_;
};

}  // namespace qy
