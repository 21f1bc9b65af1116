// The program's help: a folder of HTML pages in the language folder, opened
// in the desktop's browser. The GUI programs show the same pages in their own
// help window.
#pragma once

#include <functional>
#include <string>

namespace qy {

class THelp {
 public:
  // Opens one page (a file path, or a file: link with a fragment); the
  // desktop's opener (xdg-open, started without a shell) unless a test sets
  // another.
  std::function<bool(const std::string&)> Opener;
  // The application's help: the folder of its pages.
  std::string HelpFile;

  // Help becomes available when a page opener exists; otherwise message 1341
  // is shown once and every help routine does nothing.
  void InitHelp();
  bool HelpActive() const { return active_; }
  void FreeHelp() { active_ = false; }
  // The browser's windows are not the program's: there is nothing to close.
  void CloseHelpWindows() {}

  void ShowHelpContents();
  // The page of a help context ("<context>.htm"), else the home page.
  void ShowHelpContext(int context);
  void ShowHelpIndex(const std::string& keyword);
  // `file`: a help folder, empty for the application's; `page`: empty for
  // "Home"; ".htm" is added to a page without an extension.
  void ShowHelpTopic(const std::string& file, const std::string& page);
  // The path ShowHelpTopic opens.
  std::string TopicPath(const std::string& file, const std::string& page) const;

 private:
  void Open(const std::string& target) const;
  bool active_ = false;
};

}  // namespace qy
