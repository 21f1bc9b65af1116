// The engine's framework: the row plan of its first break key, loaded from
// the report folder's ".fwk" file or kept in memory ("?"), and what the plan
// asks of the engine (its file, its languages, its key type, its error log).
#include <algorithm>

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/frameworks/framework.h"
#include "dataengine/engine/frameworks/framework_popup.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "platform/atomic_file.h"
#include "platform/fd.h"
#include "platform/nocase.h"

namespace qy {

void TFrameworkDeleter::operator()(TFramework* framework) const { delete framework; }

bool TDataEngine::BuiltOnFramework() const { return KeyCount > 0 && !Key(0).FrameworkName.empty(); }

std::string TDataEngine::FrameworkFileName(const std::string& name) const {
  return qy::FrameworkFileName(Host.ReportFolder(), name);
}

void TDataEngine::LoadFramework() {
  if (!BuiltOnFramework()) return;
  framework_.reset(new TFramework(this));
  try {
    const std::string file = framework_->FileName();
    if (!file.empty()) {
      framework_->LoadFromFile(file);
    } else {
      framework_->Languages = Host.ReportLanguages();
      framework_->CurrentLanguage = Host.ReportLanguage();
    }
  } catch (...) {
    // A plan that cannot be read is no longer the key's.
    Key(0).FrameworkName.clear();
    FreeFramework();
    throw;
  }
}

void TDataEngine::FreeFramework() { framework_.reset(); }

void TDataEngine::ResetFrameworkPopupView(TEngineDatabase& database, TFrameworkPopupViews& views) {
  views.DeleteDocumentView(kFrameworkPopupViewName);
  if (BuiltOnFramework()) views.CreateFrameworkPopupView(kFrameworkPopupViewName, database);
}

// The view reads no database of its own: the engine's stands for the
// repository's temporary one.
void TDataEngine::ResetReportFrameworkPopupView() {
  TFrameworkPopupViews* views = Host.FrameworkPopupViews();
  if (views && Database) ResetFrameworkPopupView(*Database, *views);
}

// --- What the plan asks of its engine ---

std::string TFramework::FileName() const {
  if (!Engine || Engine->KeyCount == 0) return {};
  return Engine->FrameworkFileName(Engine->Key(0).FrameworkName);
}

void TFramework::ChooseLanguage() {
  const std::string report = Engine ? Engine->Host.ReportLanguage() : std::string();
  const auto own = std::find_if(Languages.begin(), Languages.end(), [&](const std::string& code) {
    return nocase::Equal(code, report);
  });
  if (own != Languages.end()) CurrentLanguage = *own;
  else CurrentLanguage = Languages.empty() ? std::string() : Languages.front();
}

void TFramework::CheckKeyType() const {
  if (!Engine || Engine->KeyCount == 0 || !Engine->Key(0).PrimaryGField || KeyType == dtUnknown)
    return;
  if (!DataTypesCompatible(KeyType, Engine->Key(0).PrimaryGField->DataType()))
    RaiseError(Msg::FrameworkIncompatibleWithKey, "");
}

namespace {
constexpr std::size_t kErrorLogShown = 20;
}  // namespace

void TFramework::DisplayErrorLog() {
  if (ErrorLog.empty()) return;
  const std::string name =
      Engine && Engine->KeyCount > 0 ? Engine->Key(0).FrameworkName : std::string();
  const std::string title = MessageText(Msg::FrameworkErrors) + " \"" + name + "\".";
  MsgMultiReset();
  MsgMultiAdd(title);
  MsgMultiAdd("");
  for (std::size_t i = 0; i < std::min(ErrorLog.size(), kErrorLogShown); ++i)
    MsgMultiAdd("     " + ErrorLog[i]);
  if (ErrorLog.size() > kErrorLogShown) MsgMultiAdd("...");
  MsgMultiAdd("");
  MsgMultiAdd(MessageText(Msg::SaveErrorListPrompt));
  // A program without windows shows nothing and saves nothing.
  if (!MsgMultiWarning(true) || CurrentRun().qyMuteMode || !Engine) return;
  const auto file = Engine->Host.ChooseSaveFile(
      MessageText(Msg::SaveErrorLogTitle), Engine->Host.ReportFolder(),
      MessageText(Msg::ErrorLogFileName), MessageText(Msg::TextFilesFilter), ".txt");
  if (!file) return;
  ErrorLog.insert(ErrorLog.begin(), {title, ""});
  std::string text;
  for (const std::string& line : ErrorLog) text += line + "\n";
  ReplacementFile out(*file);
  if (out.Fd() < 0 || !WriteAll(out.Fd(), text) || !out.Place())
    RaiseError(Msg::CantCreateFile, *file);
}

}  // namespace qy
