/*
 * Finds the state of the run in force on the calling thread. A thread-local pointer names the
 * context; TRunScope sets it and puts the previous one back, and CurrentRun falls back to the
 * shared default. The free functions go through CurrentRun on each call, so their result depends
 * on the thread and its open scopes.
 */
#include "lib/run_context.h"

#include "lib/language.h"
#include "lib/process_state.h"
#include "lib/progress.h"

namespace qy {

namespace {

// The context a TRunScope opened on this thread; none: the default context.
thread_local TRunContext* currentContext = nullptr;

}  // namespace

TRunContext::TRunContext(std::unique_ptr<UIService> ui)
    : Language(LanguageTexts(Process().Language)) {
  SetUIService(std::move(ui));
}

// The progress windows go before the UI service that made their views.
TRunContext::~TRunContext() { ProgressMessages.clear(); }

void TRunContext::SetUIService(std::unique_ptr<UIService> service) {
  ui_ = service ? std::move(service) : std::make_unique<MuteUIService>();
}

TRunContext& DefaultRunContext() {
  static TRunContext context;
  return context;
}

TRunContext& CurrentRun() { return currentContext ? *currentContext : DefaultRunContext(); }

// Only a pointer is kept, so the context must outlive the scope, and nested scopes must end in
// reverse order.
TRunScope::TRunScope(TRunContext& context) : previous_(currentContext) {
  currentContext = &context;
}

TRunScope::~TRunScope() { currentContext = previous_; }

UIService& UI() { return CurrentRun().UI(); }

void SetUIService(std::unique_ptr<UIService> service) {
  CurrentRun().SetUIService(std::move(service));
}

void HourGlass() {
  UI().SaveCursorAndShow(crHourGlass);
  UI().ProcessPendingMessages();
}

void RestoreCursor() { UI().RestoreSavedCursor(); }

std::string LangStr(std::uint16_t number) {
  const auto& texts = CurrentRun().Language;
  // Calling an empty std::function would throw.
  return texts.Short ? texts.Short(number) : std::string();
}

std::string GetLangLongString(std::uint16_t number) {
  const auto& texts = CurrentRun().Language;
  return texts.Long ? texts.Long(number) : std::string();
}

bool LangTextsBound() { return static_cast<bool>(CurrentRun().Language); }

}  // namespace qy
