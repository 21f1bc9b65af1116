/*
 * Shows numbered messages, gathered lines and value prompts through the UI service. Single
 * messages are composed by MakeMsg and pass through CustomMsg; multi-line ones collect in the
 * run's MsgMultiLines and are shown by ShowMulti, which then empties them. Both paths meet in
 * ShowAroundProgress. CustomMsg raises in a muted run, so the numbered functions test qyMuteMode
 * first and return a fixed answer, or log, instead.
 */
#include "lib/msgbox.h"

#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/progress.h"
#include "lib/run_context.h"
#include "lib/worklog.h"
#include "platform/app_info.h"
#include "platform/ui_service.h"
#include "platform/utf8.h"

namespace qy {

namespace {

// A box hides the progress window on screen for its duration.
int ShowAroundProgress(const std::string& text, const std::string& caption, unsigned flags) {
  TProgressMessage* visible = VisibleProgressMessage();
  if (visible) visible->Iconize();
  const int result = UI().MessageBox(text, caption, flags);
  // The progress window may be closed while the box is up, so the pointer is checked against the
  // open windows before it is used again.
  if (visible && ProgressMessageIsOpen(visible)) visible->Restore();
  return result;
}

// The line break goes in front of a line once there is text before it: "a" and "b" give "a\nb",
// with no break at the end.
std::string MultiText() {
  std::string text;
  if (CurrentRun().MsgMultiLines)
    for (const auto& line : *CurrentRun().MsgMultiLines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

// Clearing the lines after the box lets the next MsgMultiAdd start afresh. This path bypasses
// CustomMsg and its mute test, so callers test qyMuteMode themselves.
int ShowMulti(unsigned flags) {
  const int result =
      ShowAroundProgress(MultiText(), ApplicationTitle() + std::string(24, ' '), flags);
  CurrentRun().MsgMultiLines.reset();
  return result;
}

}  // namespace

int CustomMsg(const std::string& text, unsigned flags) {
  // RaiseAndLogError does not return, so a muted run never reaches the box.
  if (CurrentRun().qyMuteMode) RaiseAndLogError(Msg::InternalError, "CustomMsg");
  return ShowAroundProgress(text, utf8::Left(ApplicationTitle(), 255), flags);
}

// The function shares its name with the scope of the message constants. Lookup before "::" ignores
// functions, so Msg::InternalError and the like still resolve.
void Msg(std::int32_t number) { MsgInformation(number, {}); }

void MsgInformation(std::int32_t number, const std::string& detail) {
  if (CurrentRun().qyMuteMode) return;
  CustomMsg(MakeMsg(number, detail, ".", false), MB_OK | MB_ICONINFORMATION);
}

// A muted run logs the error and carries on; nothing is thrown, unlike with CustomMsg.
void MsgError(std::int32_t number, const std::string& detail) {
  if (CurrentRun().qyMuteMode) {
    LogInfo("Error: " + MakeMsg(number, detail, ".", true), true);
    return;
  }
  CustomMsg(MakeMsg(number, detail, ".", Process().qyDisplayErrorIDs), MB_OK | MB_ICONERROR);
}

// A muted run counts as OK, so the caller proceeds as if the warning had been accepted.
bool MsgWarning(std::int32_t number, const std::string& detail, bool okAndCancel) {
  if (CurrentRun().qyMuteMode) return true;
  return CustomMsg(MakeMsg(number, detail, ".", false),
                   (okAndCancel ? MB_OKCANCEL : MB_OK) | MB_ICONWARNING) == IDOK;
}

bool MsgConfirmation(std::int32_t number, const std::string& detail) {
  if (CurrentRun().qyMuteMode) return true;
  return CustomMsg(MakeMsg(number, detail, " ?", false), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool MsgConfirmationDefaultNo(std::int32_t number, const std::string& detail) {
  if (CurrentRun().qyMuteMode) return false;
  return CustomMsg(MakeMsg(number, detail, " ?", false),
                   MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// Returns the raw button, so callers compare with IDYES, IDNO and IDCANCEL instead of testing for
// true.
int MsgConfirmOrCancel(std::int32_t number, const std::string& detail) {
  if (CurrentRun().qyMuteMode) return IDYES;
  return CustomMsg(MakeMsg(number, detail, " ?", false), MB_YESNOCANCEL | MB_ICONQUESTION);
}

void MsgMultiReset() { CurrentRun().MsgMultiLines.emplace(); }

void MsgMultiAdd(const std::string& line) {
  if (!CurrentRun().MsgMultiLines) CurrentRun().MsgMultiLines.emplace();
  CurrentRun().MsgMultiLines->push_back(line);
}

void MsgMultiInfo() {
  if (CurrentRun().qyMuteMode) return;
  ShowMulti(MB_OK | MB_ICONINFORMATION);
}

bool MsgMultiWarning(bool okAndCancel) {
  if (CurrentRun().qyMuteMode) return true;
  return ShowMulti((okAndCancel ? MB_OKCANCEL : MB_OK) | MB_ICONWARNING) == IDOK;
}

bool MsgMultiConfirmation() {
  if (CurrentRun().qyMuteMode) return true;
  return ShowMulti(MB_YESNO | MB_ICONQUESTION) == IDYES;
}

int MsgMultiConfirmOrCancel() {
  if (CurrentRun().qyMuteMode) return IDYES;
  return ShowMulti(MB_YESNOCANCEL | MB_ICONQUESTION);
}

// `dontAsk` works both ways: it sets the initial state of the check box and receives the final
// one, whichever button was pressed.
bool MsgMultiConfirmationAndDontAskAgain(bool& dontAsk) {
  DontAskAgainBox box;
  box.caption = ApplicationTitle();
  if (CurrentRun().MsgMultiLines) box.lines = *CurrentRun().MsgMultiLines;
  box.yesText = MessageText(Msg::YesButton);
  box.noText = MessageText(Msg::NoButton);
  box.checkText = MessageText(Msg::DontAskAgain);
  box.dontAsk = dontAsk;
  const bool yes = UI().ConfirmDontAskAgain(box);
  dontAsk = box.dontAsk;
  return yes;
}

std::string EnterValue(const std::string& caption, const std::string& prompt,
                       const std::string& initialValue, std::int32_t width) {
  EnterValueBox box{caption,
                    prompt,
                    initialValue,
                    width,
                    MessageText(Msg::OkButton),
                    MessageText(Msg::CancelButton)};
  const auto value = UI().EnterValue(box);
  // A cancelled prompt and an empty entry both come back as an empty string, so the caller cannot
  // tell them apart.
  return value ? utf8::Left(*value, 255) : std::string();
}

}  // namespace qy
