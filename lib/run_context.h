// The run context: the state of one run (a program's session, one report run
// of the web server or the flat library). Core code reaches it through
// CurrentRun(), the context in force on the calling thread: the one a
// TRunScope opened there, else the program's default context, so that a
// program that never opens one keeps a single context of its own.
//
// Two runs on two threads each open their own context: they share no UI
// service, progress window, message list, abort flag or open configuration
// key, and may differ in their mute switch and language.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/config.h"
#include "platform/ui_service.h"

namespace qy {

class TProgressMessage;

// Text lookups of a language: numbered short texts (up to 255 characters)
// and long ones (up to 1023). Empty while no language is bound.
struct TLanguageTexts {
  std::function<std::string(std::uint16_t)> Short;
  std::function<std::string(std::uint16_t)> Long;
  explicit operator bool() const { return static_cast<bool>(Short); }
};

class TRunContext {
 public:
  // A new context starts with the mute switch off, the texts of the
  // process's bound language (none when none is bound) and the UI service
  // given, else a mute one.
  explicit TRunContext(std::unique_ptr<UIService> ui = nullptr);
  ~TRunContext();
  TRunContext(const TRunContext&) = delete;
  TRunContext& operator=(const TRunContext&) = delete;

  // No message box may ever be shown ("Mute", and every run of a server).
  bool qyMuteMode = false;
  // The texts of the run's language.
  TLanguageTexts Language;

  UIService& UI() { return *ui_; }
  // Installs a UI service (the previous one is destroyed); nullptr: mute.
  void SetUIService(std::unique_ptr<UIService> service);

  // Open progress windows in opening order.
  std::vector<std::unique_ptr<TProgressMessage>> ProgressMessages;
  // Lines gathered for the next multi-line box; none until MsgMultiReset.
  std::optional<std::vector<std::string>> MsgMultiLines;

  // File copies: the progress callback (the percentage copied), the total it
  // reports on (set before a copy) and the bytes copied so far.
  std::function<void(std::int32_t)> CopyCallBack;
  std::int64_t BytesToCopy = 0;
  std::int64_t BytesCopied = 0;
  // Set (from any thread) to end the copy or the file search under way.
  std::atomic<bool> StopCopy{false};
  std::atomic<bool> qyAbortGetFileNames{false};

  // The configuration key OpenConfig opened, until CloseConfig.
  std::optional<TConfigKey> ConfigKey;

 private:
  std::unique_ptr<UIService> ui_;
};

// The context in force on this thread.
TRunContext& CurrentRun();
// The program's default context (threads that opened none use it).
TRunContext& DefaultRunContext();

// Makes `context` the one in force on this thread until the scope ends; the
// context in force before comes back then. Scopes nest.
class TRunScope {
 public:
  explicit TRunScope(TRunContext& context);
  ~TRunScope();
  TRunScope(const TRunScope&) = delete;
  TRunScope& operator=(const TRunScope&) = delete;

 private:
  TRunContext* previous_;
};

// The UI service of the run in force; the mute one until the program (or
// the run) installs another.
UIService& UI();
// Installs a service in the run in force (the previous one is destroyed);
// nullptr restores mute.
void SetUIService(std::unique_ptr<UIService> service);
// Shows the hourglass over the whole application while core code works,
// saving the cursor it replaces, and lets the screen show it.
void HourGlass();
// Shows the cursor that HourGlass (or SaveCursorAndShow) replaced.
void RestoreCursor();

// The texts of the run's language: the text of `number`, empty when none is
// bound or the number has none.
std::string LangStr(std::uint16_t number);
std::string GetLangLongString(std::uint16_t number);
// Whether the run has a language bound.
bool LangTextsBound();

}  // namespace qy
