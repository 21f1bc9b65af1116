/*
 * Holds the behaviour shared by UI services and the mute service, which answers without showing
 * anything. The mute service reports each question to its logger, if it has one, then returns a
 * fixed answer: the default button, yes, or nothing for a cancelled choice. The base class
 * supplies fallbacks for timers and file choosers, and keeps a stack of saved cursors so that
 * nested waits unwind in order.
 */
#include "platform/ui_service.h"

namespace qy {

int DefaultButton(unsigned flags) {
  const bool second = flags & MB_DEFBUTTON2;
  // Only the button bits are compared, since icon and default-button flags share the same number.
  // MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 is 0x124: the mask leaves 4 and the answer is IDNO.
  switch (flags & MB_BUTTONMASK) {
    case MB_YESNO:
    case MB_YESNOCANCEL: return second ? IDNO : IDYES;
    case MB_OKCANCEL: return second ? IDCANCEL : IDOK;
    default: return IDOK;
  }
}

namespace {
// A progress view that exists only in memory.
class NullProgressView : public ProgressView {
 public:
  void SetCaption(const std::string&) override {}
  void SetCancelText(const std::string&) override {}
  void SetCanCancel(bool, int) override {}
  void SetLabel(const std::string&) override {}
  void ShowNormal() override {}
  void Hide() override {}
  void SetTrayIcon(const std::string&) override {}
  void RemoveTrayIcon() override {}
  void Destroy() override {}
};
}  // namespace

// The callback is dropped without being called, so the caller has to test for null and do the work
// itself.
std::unique_ptr<UITimer> UIService::StartTimer(int, std::function<void()>) { return nullptr; }

MuteUIService::MuteUIService(std::function<void(const std::string&)> logger)
    : logger_(std::move(logger)) {}

int MuteUIService::MessageBox(const std::string& text, const std::string&, unsigned flags) {
  // Calling an empty std::function throws, hence the test before each use of the logger.
  if (logger_) logger_("Message box not shown: " + text);
  return DefaultButton(flags);
}

// The box is left untouched, so dontAsk keeps the state the caller gave it.
bool MuteUIService::ConfirmDontAskAgain(DontAskAgainBox& box) {
  if (logger_) {
    std::string text;
    for (const auto& l : box.lines) text += (text.empty() ? "" : "\r\n") + l;
    logger_("Question not shown: " + text);
  }
  return true;
}

std::optional<std::string> MuteUIService::EnterValue(const EnterValueBox& box) {
  if (logger_) logger_("Prompt not shown: " + box.prompt);
  return std::nullopt;
}

std::optional<std::string> MuteUIService::SelectFolder(const std::string& caption,
                                                       const std::string&) {
  if (logger_) logger_("Folder selection not shown: " + caption);
  return std::nullopt;
}

std::optional<std::string> MuteUIService::SelectFile(const OpenFileBox& box) {
  if (logger_) logger_("File selection not shown: " + box.caption);
  return std::nullopt;
}

std::optional<std::string> UIService::SelectFile(const OpenFileBox&) { return std::nullopt; }

std::vector<std::string> UIService::SelectFiles(const OpenFileBox& box) {
  std::vector<std::string> files;
  // SelectFile is virtual: a service that overrides only the single choice gets its answer here as
  // a list of one.
  if (std::optional<std::string> file = SelectFile(box)) files.push_back(*file);
  return files;
}

std::vector<FileFilterEntry> SplitFileFilter(const std::string& filter) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t bar; (bar = filter.find('|', start)) != std::string::npos; start = bar + 1)
    parts.push_back(filter.substr(start, bar - start));
  // The text after the last bar is added even when empty, so `parts` has at least one element.
  parts.push_back(filter.substr(start));
  std::vector<FileFilterEntry> entries;
  for (std::size_t i = 0; i < parts.size(); i += 2) {
    // A closing bar leaves an empty last part with no partner: "Analyses|*.wdd|" splits into three
    // parts but gives one entry. An empty description that has patterns is kept.
    if (parts[i].empty() && (i + 1 >= parts.size() || parts[i + 1].empty())) continue;
    FileFilterEntry e{parts[i], {}};
    const std::string patterns = i + 1 < parts.size() ? parts[i + 1] : std::string();
    std::size_t from = 0;
    for (std::size_t semi; from <= patterns.size(); from = semi + 1) {
      semi = patterns.find(';', from);
      // For the last pattern `semi` becomes the size, so `from` ends one past it and the loop
      // stops.
      if (semi == std::string::npos) semi = patterns.size();
      std::string pattern = patterns.substr(from, semi - from);
      while (!pattern.empty() && pattern.front() == ' ') pattern.erase(0, 1);
      while (!pattern.empty() && pattern.back() == ' ') pattern.pop_back();
      if (!pattern.empty()) e.patterns.push_back(pattern);
    }
    if (e.patterns.empty()) e.patterns.push_back("*");
    entries.push_back(std::move(e));
  }
  return entries;
}

std::unique_ptr<ProgressView> MuteUIService::CreateProgressView() {
  return std::make_unique<NullProgressView>();
}

void UIService::SaveCursorAndShow(TCursor cursor) {
  // The current cursor must be saved before SetScreenCursor replaces it. An override of
  // SetScreenCursor has to keep screenCursor_ up to date, or the value saved here is stale.
  savedCursors_.push_back(screenCursor_);
  SetScreenCursor(cursor);
}

void UIService::RestoreSavedCursor() {
  // A restore without a matching save shows the normal cursor instead of reading an empty stack.
  if (savedCursors_.empty()) {
    SetScreenCursor(crDefault);
    return;
  }
  // Copied before pop_back destroys the element. After crHourGlass and then crSQLWait are shown,
  // the first restore gives crHourGlass and the second crDefault.
  const TCursor cursor = savedCursors_.back();
  savedCursors_.pop_back();
  SetScreenCursor(cursor);
}

void UIService::ResetCursor() {
  // Restores still to come from abandoned waits then find the stack empty and keep the normal
  // cursor.
  savedCursors_.clear();
  SetScreenCursor(crDefault);
}

}  // namespace qy
