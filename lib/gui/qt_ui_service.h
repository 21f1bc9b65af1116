// The UI service of the suite's GUI programs: Qt message boxes, dialogs, the
// folder and file choosers, progress windows with a notification-area icon, and the
// system clipboard.
#pragma once

#include <QWidget>
#include <memory>

#include "platform/ui_service.h"

class QLabel;
class QPushButton;
class QSystemTrayIcon;
class QTranslator;

namespace qy {

class QtUIService : public UIService {
 public:
  // Qt's own texts take the language already bound, if any.
  QtUIService();
  ~QtUIService() override;
  int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
  bool ConfirmDontAskAgain(DontAskAgainBox& box) override;
  std::optional<std::string> EnterValue(const EnterValueBox& box) override;
  std::optional<std::string> SelectFolder(const std::string& caption,
                                          const std::string& start) override;
  std::optional<std::string> SelectFile(const OpenFileBox& box) override;
  std::vector<std::string> SelectFiles(const OpenFileBox& box) override;
  void ProcessPendingMessages() override;
  std::unique_ptr<ProgressView> CreateProgressView() override;
  std::unique_ptr<UITimer> StartTimer(int intervalMs, std::function<void()> onTick) override;
  void SetScreenCursor(TCursor cursor) override;
  void SetClipboardText(const std::string& text) override;
  std::string ClipboardText() override;
  bool ShowsWindows() const override { return true; }
  // Installs Qt's translations of that language (its standard buttons, the
  // file chooser...) from Qt's translations folder; none for an empty code
  // or a language Qt has no translation of.
  void SetLanguage(const std::string& code) override;

 private:
  std::unique_ptr<QTranslator> qtTexts_;
};

// The progress window: a small form with the application icon, a text and a
// cancel button, that waits in the notification area when not on screen.
class TProgressMessageForm : public QWidget, public ProgressView {
 public:
  TProgressMessageForm();
  ~TProgressMessageForm() override;

  void SetCaption(const std::string& caption) override;
  void SetCancelText(const std::string& text) override;
  void SetCanCancel(bool canCancel, int width) override;
  void SetLabel(const std::string& text) override;
  void ShowNormal() override;
  void Hide() override;
  void SetTrayIcon(const std::string& tip) override;
  void RemoveTrayIcon() override;
  void Destroy() override;

  QLabel* laMsg;
  QLabel* imIcon;
  QPushButton* btCancel;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QSystemTrayIcon* tray_ = nullptr;
  bool closing_ = false;
};

}  // namespace qy
