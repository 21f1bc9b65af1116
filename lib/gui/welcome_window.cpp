/*
 * Shows local help pages in one top-level text browser window and turns its command links into
 * calls on a TWelcomeHost. DisplayWebBrowser closes the open window, builds a new one and loads
 * the page; a click then reaches the anchorClicked handler, which offers it to BeforeNavigate and
 * follows it as a link only when that returns false. The open window is remembered as a property
 * of the application object, set by the constructor and cleared by the destructor or
 * CloseWebBrowser. The host is held by reference and called from the destructor, so it must
 * outlive the window.
 */
#include "lib/gui/welcome_window.h"

#include <QApplication>
#include <QPointer>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "lib/messages.h"
#include "lib/system/screen.h"
#include "platform/app_info.h"
#include "platform/nocase.h"
#include "platform/spawn.h"

namespace qy {

namespace {

constexpr const char* kOpenBrowserProperty = "qyOpenWebBrowser";
constexpr std::string_view kCommandScheme = "CORVALEN:";

void SetOpenBrowser(TDlgWebBrowserForm* form) {
  qApp->setProperty(kOpenBrowserProperty, QVariant::fromValue(static_cast<QObject*>(form)));
}

}  // namespace

// The text after the scheme is cut at 255 characters and split at its first colon:
// "corvalen:VCL:Intro" gives command "VCL" and argument "Intro". A bare scheme gives an empty
// command, which BeforeNavigate swallows without doing anything.
std::optional<TWelcomeLink> ParseWelcomeLink(const std::string& url) {
  if (url.size() < kCommandScheme.size() ||
      !nocase::Equal(url.substr(0, kCommandScheme.size()), kCommandScheme))
    return std::nullopt;
  TWelcomeLink link;
  link.command = url.substr(kCommandScheme.size(), 255);
  const auto colon = link.command.find(':');
  if (colon != std::string::npos) {
    link.argument = link.command.substr(colon + 1);
    link.command.erase(colon);
  }
  return link;
}

// With RealPixels taken as one to one, a main window of 1000 by 800 at (0, 0) gives width 600 (70%
// would be 700), height 720, top 800 - 720 - 30 = 50 and left 1000 - 600 - 10 = 390.
QRect WelcomeWindowGeometry(const QRect& mainWindow) {
  const int width = std::min(600, mainWindow.width() * 70 / 100);
  const int height = mainWindow.height() - RealPixels(80);
  const int top = std::max(0, mainWindow.y() + mainWindow.height() - height - RealPixels(30));
  const int left = std::max(0, mainWindow.x() + mainWindow.width() - width - RealPixels(10));
  return QRect(left, top, width, height);
}

// The window stays above its main window, as a window of that window: not
// above every window, so that the dialogs the main window opens (a report's
// prompt) come above it.
TDlgWebBrowserForm::TDlgWebBrowserForm(TWelcomeHost& host, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Window | (mainWindow ? Qt::WindowFlags() : Qt::WindowStaysOnTopHint) |
                              Qt::WindowCloseButtonHint),
      host_(host) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromStdString(ApplicationTitle()));
  browser_ = new QTextBrowser(this);
  // Otherwise the browser would load a clicked link by itself, even one that BeforeNavigate takes
  // as a command.
  browser_->setOpenLinks(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    if (BeforeNavigate(url)) return;
    if (url.isRelative() || url.isLocalFile())
      browser_->setSource(browser_->source().resolved(url));
    else
      OpenDocument(
          url.toString().toStdString());  // web and mail links go to the desktop's programs
  });
  if (mainWindow) setGeometry(WelcomeWindowGeometry(mainWindow->frameGeometry()));
  SetOpenBrowser(this);
}

TDlgWebBrowserForm::~TDlgWebBrowserForm() {
  if (OpenWebBrowser() == this) SetOpenBrowser(nullptr);
  host_.WelcomeClosed();
}

void TDlgWebBrowserForm::ShowPage(const std::string& page) {
  // Following a relative link does not change page_, so a language switch returns to the page last
  // shown through this method.
  page_ = page;
  const std::string file = host_.HelpPagesFolder() + "/" + page + ".htm";
  browser_->setSource(QUrl::fromLocalFile(QString::fromStdString(file)));
}

// The window goes once the command has run; the link's handler is still on
// the stack.
void TDlgWebBrowserForm::CloseLater() {
  // With this window as its context, the timer is dropped if the window is deleted first.
  QTimer::singleShot(0, this, &QWidget::close);
  hide();
}

bool TDlgWebBrowserForm::BeforeNavigate(const QUrl& url) {
  const std::optional<TWelcomeLink> link = ParseWelcomeLink(url.toString().toStdString());
  if (!link) return false;
  // Errors end here: an event handler of Qt is no place for an exception.
  try {
    const std::string& command = link->command;
    if (nocase::Equal(command, "en") || nocase::Equal(command, "fr")) {
      try {
        host_.SetUserLanguage(command);
      } catch (const std::exception& e) {
        UnRaiseError(e);
      }
      // Reached after a failed switch too. ShowPage asks the host for the folder again, so the
      // same page name can now lead to another language's folder.
      ShowPage(page_);
      return true;
    }
    const std::string page = link->argument.empty() ? "Home" : link->argument;
    if (nocase::Equal(command, "DontDisplayAgain")) {
      host_.HideWelcomePage();
      CloseLater();
    } else if (nocase::Equal(command, "Help")) {
      CloseLater();
      host_.ShowHelpTopic("", page);
    } else if (nocase::Equal(command, "VCL") || nocase::Equal(command, "ActiveX") ||
               nocase::Equal(command, "DLL")) {
      CloseLater();
      host_.ShowHelpTopic(command + "_Programming", page);
    } else if (nocase::Equal(command, "PV")) {
      CloseLater();
      host_.ShowHelpTopic("Pressvane", page);
    }
  } catch (const std::exception& e) {
    UnRaiseError(e);
  }
  return true;
}

TDlgWebBrowserForm* OpenWebBrowser() {
  if (!qApp) return nullptr;
  return dynamic_cast<TDlgWebBrowserForm*>(qApp->property(kOpenBrowserProperty).value<QObject*>());
}

void CloseWebBrowser() {
  TDlgWebBrowserForm* form = OpenWebBrowser();
  if (!form) return;
  // Cleared before closing, so OpenWebBrowser no longer finds a window that is going away. Closing
  // may only schedule the deletion; deleting through the guard makes the window gone on return, or
  // does nothing if it went already.
  SetOpenBrowser(nullptr);
  const QPointer<TDlgWebBrowserForm> guard(form);
  form->close();
  delete guard.data();
}

void DisplayWebBrowser(const std::string& page, TWelcomeHost& host, QWidget* mainWindow) {
  CloseWebBrowser();
  if (page.empty()) return;
  auto* form = new TDlgWebBrowserForm(host, mainWindow);
  form->ShowPage(page);
  form->show();
  form->raise();
  form->activateWindow();
}

}  // namespace qy
