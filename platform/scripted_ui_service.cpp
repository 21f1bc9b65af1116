/*
 * Plays the user in tests: each question is recorded first, then answered from the front of its
 * queue, or with a fixed reply when that queue is empty. Progress views write into states kept by
 * the service, which the message box reads to note whether a window was on screen.
 */
#include "platform/scripted_ui_service.h"

namespace qy {

int ScriptedUIService::MessageBox(const std::string& text, const std::string& caption,
                                  unsigned flags) {
  asked.push_back({"MessageBox", text, caption, flags});
  // Added for message boxes only, so its positions match the "MessageBox" entries of asked, not
  // all entries.
  progressVisibleDuringBox.push_back(AnyProgressVisible());
  if (buttons.empty()) return DefaultButton(flags);
  const int b = buttons.front();
  buttons.pop_front();
  return b;
}

bool ScriptedUIService::ConfirmDontAskAgain(DontAskAgainBox& box) {
  std::string text;
  for (const auto& l : box.lines) text += (text.empty() ? "" : "\n") + l;
  asked.push_back({"DontAskAgain", text, box.caption, 0});
  // The default answer is yes, with box.dontAsk left as the caller set it.
  if (dontAskAnswers.empty()) return true;
  const auto [yes, dontAsk] = dontAskAnswers.front();
  dontAskAnswers.pop_front();
  box.dontAsk = dontAsk;
  return yes;
}

std::optional<std::string> ScriptedUIService::EnterValue(const EnterValueBox& box) {
  asked.push_back({"EnterValue", box.prompt, box.caption, 0});
  if (values.empty()) return std::nullopt;
  auto v = values.front();
  values.pop_front();
  return v;
}

std::optional<std::string> ScriptedUIService::SelectFolder(const std::string& caption,
                                                           const std::string& start) {
  asked.push_back({"SelectFolder", start, caption, 0});
  if (folders.empty()) return std::nullopt;
  auto f = folders.front();
  folders.pop_front();
  return f;
}

std::optional<std::string> ScriptedUIService::SelectFile(const OpenFileBox& box) {
  asked.push_back({"SelectFile", box.fileName, box.caption, 0});
  fileBoxes.push_back(box);
  if (files.empty()) return std::nullopt;
  auto f = files.front();
  files.pop_front();
  return f;
}

std::vector<std::string> ScriptedUIService::SelectFiles(const OpenFileBox& box) {
  std::vector<std::string> chosen;
  // Going through SelectFile records the question once, under the kind "SelectFile".
  const std::optional<std::string> answer = SelectFile(box);
  if (!answer) return chosen;
  std::size_t start = 0;
  for (std::size_t end; (end = answer->find('\n', start)) != std::string::npos; start = end + 1)
    chosen.push_back(answer->substr(start, end - start));
  // The piece after the last newline: "a\nb" gives "a" and "b", and an empty answer gives one
  // empty name.
  chosen.push_back(answer->substr(start));
  return chosen;
}

std::unique_ptr<ProgressView> ScriptedUIService::CreateProgressView() {
  progress.emplace_back();
  // A deque keeps its elements in place when it grows at the end, so pointers held by earlier
  // views stay valid.
  return std::make_unique<ScriptedProgressView>(&progress.back());
}

bool ScriptedUIService::AnyProgressVisible() const {
  for (const auto& p : progress)
    if (p.visible && !p.destroyed) return true;
  return false;
}

}  // namespace qy
