// The welcome and help page window: local HTML pages of the program's help,
// in a text browser, whose "CORVALEN:" links are commands of the program
// (switch the user language, hide the welcome page, open help topics).
// At most one such window is open. Interface thread only.
#pragma once

#include <QRect>
#include <QUrl>
#include <QWidget>
#include <optional>
#include <string>

class QTextBrowser;

namespace qy {

// What the window asks of the program around it (the environment and the
// main window); the program hands it one.
class TWelcomeHost {
 public:
  virtual ~TWelcomeHost() = default;
  // The folder of the program's help pages (page P is P.htm there).
  virtual std::string HelpPagesFolder() const = 0;
  // Switches the user language and translates the main window again; may
  // raise.
  virtual void SetUserLanguage(const std::string& code) = 0;
  // Records that the welcome page is no longer shown at start-up, tells the
  // user so and updates the main window's menus.
  virtual void HideWelcomePage() = 0;
  // Opens a help topic: `helpFile` empty for the program's own help, else a
  // help file of the language folder ("VCL_Programming", "Pressvane"); may
  // raise message 4 when there is no such file.
  virtual void ShowHelpTopic(const std::string& helpFile, const std::string& page) = 0;
  // The window closed (the main window unchecks its menu item).
  virtual void WelcomeClosed() {}
};

// A "CORVALEN:" link (scheme in any case): the command, and the argument
// after its first ':'. Nothing for other links.
struct TWelcomeLink {
  std::string command, argument;
};
std::optional<TWelcomeLink> ParseWelcomeLink(const std::string& url);

// Where the window goes beside the main window: at most 600 pixels and 70%
// of its width, 80 design units less high, near its bottom right corner,
// never above or left of the screen's origin.
QRect WelcomeWindowGeometry(const QRect& mainWindow);

class TDlgWebBrowserForm : public QWidget {
 public:
  TDlgWebBrowserForm(TWelcomeHost& host, QWidget* mainWindow);
  ~TDlgWebBrowserForm() override;

  // Shows the page (a name, without ".htm") and keeps its name for reloads.
  void ShowPage(const std::string& page);
  const std::string& Page() const { return page_; }
  QTextBrowser* WebBrowser() const { return browser_; }

  // A link the user followed: true when the window handled it as a command
  // (the browser goes nowhere).
  bool BeforeNavigate(const QUrl& url);

 private:
  void CloseLater();

  TWelcomeHost& host_;
  QTextBrowser* browser_;
  std::string page_;
};

// Closes an open window; with a page, opens a new one on it and brings it up.
void DisplayWebBrowser(const std::string& page, TWelcomeHost& host, QWidget* mainWindow);
void CloseWebBrowser();
TDlgWebBrowserForm* OpenWebBrowser();

}  // namespace qy
