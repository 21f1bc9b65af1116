// The UI service for tests: answers come from a queue the test fills, and
// every question asked is recorded. An empty queue answers like the mute
// service, so a test never blocks on a dialog.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui_service.h"

namespace qy {

// State of a progress window as a scripted view holds it.
struct ScriptedProgressState {
  std::string caption, cancelText, label, trayTip;
  bool canCancel = false;
  int width = 0;
  bool visible = false;
  bool inTray = false;
  bool destroyed = false;
};

class ScriptedProgressView : public ProgressView {
 public:
  explicit ScriptedProgressView(ScriptedProgressState* state) : state_(state) {}
  void SetCaption(const std::string& c) override { state_->caption = c; }
  void SetCancelText(const std::string& t) override { state_->cancelText = t; }
  void SetCanCancel(bool can, int width) override {
    state_->canCancel = can;
    state_->width = width;
  }
  void SetLabel(const std::string& t) override { state_->label = t; }
  void ShowNormal() override { state_->visible = true; }
  void Hide() override { state_->visible = false; }
  void SetTrayIcon(const std::string& tip) override {
    state_->inTray = true;
    state_->trayTip = tip;
  }
  void RemoveTrayIcon() override { state_->inTray = false; }
  void Destroy() override {
    state_->destroyed = true;
    state_->visible = false;
  }

 private:
  ScriptedProgressState* state_;
};

class ScriptedUIService : public UIService {
 public:
  struct Asked {
    std::string kind;  // "MessageBox", "DontAskAgain", "EnterValue", "SelectFolder", "SelectFile"
    std::string
        text;  // for "SelectFolder": the folder it starts in; "SelectFile": the file proposed
    std::string caption;
    unsigned flags = 0;
  };

  // Answers, used in order.
  std::deque<int> buttons;
  std::deque<std::optional<std::string>> values;
  std::deque<std::optional<std::string>> folders;    // nothing: cancelled
  std::deque<std::optional<std::string>> files;      // nothing: cancelled
  std::deque<std::pair<bool, bool>> dontAskAnswers;  // (yes, dontAsk)

  std::vector<Asked> asked;
  std::vector<OpenFileBox> fileBoxes;  // every file chooser asked, as it was asked
  int pendingProcessed = 0;
  // Views created so far, in order; owned here so tests can read them after
  // the windows are gone.
  std::deque<ScriptedProgressState> progress;
  // The progress window on screen when the last box was shown ("" = none).
  std::vector<bool> progressVisibleDuringBox;

  int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
  bool ConfirmDontAskAgain(DontAskAgainBox& box) override;
  std::optional<std::string> EnterValue(const EnterValueBox& box) override;
  std::optional<std::string> SelectFolder(const std::string& caption,
                                          const std::string& start) override;
  std::optional<std::string> SelectFile(const OpenFileBox& box) override;
  // The next queued answer of `files`, its lines the files chosen together.
  std::vector<std::string> SelectFiles(const OpenFileBox& box) override;
  void ProcessPendingMessages() override { ++pendingProcessed; }
  std::unique_ptr<ProgressView> CreateProgressView() override;

  bool AnyProgressVisible() const;
};

}  // namespace qy
