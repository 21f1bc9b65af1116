/*
 * Finds the HTML page for a help request and hands it to the desktop's opener. The ShowHelp
 * methods build a target with TopicPath and pass it to Open, which does nothing until InitHelp has
 * found an opener; FreeHelp turns it off again. A page that fails to open is logged and not
 * reported to the caller.
 */
#include "lib/help.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "lib/files.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/worklog.h"
#include "platform/paths.h"
#include "platform/spawn.h"

namespace qy {

namespace {

// Whether `program` is an executable file of a folder of PATH.
bool ProgramInPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  std::size_t start = 0;
  // The comparison includes the end so that the last folder, which has no colon after it, is tried
  // too. Empty entries are skipped: "/usr/bin::/bin" tries two folders.
  while (start <= folders.size()) {
    const std::size_t colon = std::min(folders.find(':', start), folders.size());
    const std::string folder = folders.substr(start, colon - start);
    if (!folder.empty() && ::access(paths::Join(folder, program).c_str(), X_OK) == 0) return true;
    start = colon + 1;
  }
  return false;
}

// A file: link to a page, with the characters a link cannot hold escaped.
std::string FileLink(const std::string& path, const std::string& fragment) {
  static const char hex[] = "0123456789ABCDEF";
  std::string link = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      link += static_cast<char>(c);
    } else {
      link += '%';
      link += hex[c >> 4];
      link += hex[c & 15];
    }
  }
  return fragment.empty() ? link : link + "#" + fragment;
}

}  // namespace

void THelp::InitHelp() {
  if (active_) return;
  active_ = static_cast<bool>(Opener) || ProgramInPath("xdg-open");
  if (!active_) MsgError(Msg::HelpViewerNotInstalled);
}

std::string THelp::TopicPath(const std::string& file, const std::string& page) const {
  std::string name = page.empty() ? "Home" : page;
  // The name counts as having no extension when removing one changes nothing: "Index" becomes
  // "Index.htm", while "a.html" stays.
  if (paths::WithoutExtension(name) == name) name += ".htm";
  return paths::Join(file.empty() ? HelpFile : file, name);
}

void THelp::Open(const std::string& target) const {
  if (!active_) return;
  const bool opened = Opener ? Opener(target) : OpenDocument(target);
  if (!opened) LogError("Help: " + target + " could not be opened");
}

void THelp::ShowHelpContents() { Open(TopicPath({}, {})); }

void THelp::ShowHelpContext(int context) {
  const std::string page = TopicPath({}, std::to_string(context));
  Open(FileExists(page) ? page : TopicPath({}, {}));
}

void THelp::ShowHelpIndex(const std::string& keyword) {
  // A plain path cannot carry a fragment, so this page goes out as a link, with the keyword as the
  // place to jump to.
  Open(FileLink(TopicPath({}, "Index"), keyword));
}

void THelp::ShowHelpTopic(const std::string& file, const std::string& page) {
  Open(TopicPath(file, page));
}

}  // namespace qy
