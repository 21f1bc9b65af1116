/*
 * Turns the 32-bit handles a calling program holds back into live C++ objects, and keeps the state
 * the whole process shares: the last error text, the list of live components, the environment and
 * its repository. EnsureEnvironment has to run before Repository has anything to return. A handle
 * goes through the registry to an entry, from there to the owning component, and for report
 * objects through a serial check that refuses those of an earlier report. ObjectOf and Component
 * raise an error on a bad handle, while Resolve answers with an empty result.
 */
#include "api/flat/flat_library.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <vector>

#include "api/flat/dll_quillory.h"
#include "env/data_params.h"
#include "env/db_fields.h"
#include "env/dictionary/QyRepository.h"
#include "env/environment.h"
#include "env/formula/environment_functions.h"
#include "env/startup.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "lib/system/facts.h"
#include "lib/worklog.h"
#include "platform/app_info.h"
#include "platform/nocase.h"
#include "report/model/float_block.h"
#include "report/model/graphic_block.h"
#include "report/model/report_field.h"
#include "report/run/device_report.h"

namespace qy::flat {

namespace {

constexpr std::size_t kShortText = 255;

// Cuts to at most the given number of bytes without splitting a UTF-8 character. With a limit of
// 255 and a two-byte character at offsets 254 and 255, the byte at 255 is a continuation byte, so
// the cut moves back to 254 and the whole character goes.
std::string CutAtCharacter(std::string text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t n = bytes;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  text.resize(n);
  return text;
}

// The mutex guards lastError and live. env and repository are set under the separate lock inside
// EnsureEnvironment.
struct TLibraryState {
  std::mutex mutex;
  std::string lastError;
  std::vector<std::int32_t> live;  // creation order
  std::unique_ptr<TProgramEnvironment> env;
  std::unique_ptr<TRepository> repository;
};

TLibraryState& State() {
  static TLibraryState* state = new TLibraryState;  // lives until the unload's release
  return *state;
}

// The library file itself: its folder is the suite's bin/.
std::string LibraryFileName() {
  // Looking up the address of this very function finds the shared object that contains it,
  // whichever program loaded it.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&LibraryFileName), &info) && info.dli_fname)
    return info.dli_fname;
  return {};
}

// The user's preferences, with the page setup a new report starts from when
// the user saved none (reports built from an empty one need it).
void LoadPreferences(TEnvironment& env) {
  env.LoadUserPrefs(ModuleName());
  const std::pair<const char*, const char*> defaults[] = {{"DefaultUnit", "Cm"},
                                                          {"DefaultPaperSize", "A4,Portrait"},
                                                          {"DefaultMargins", "1.5,1.0,1.5,1.0"},
                                                          {"DefaultFieldMargins", "0.10,0.03"},
                                                          {"DefaultFont", "Arial,10,Black"}};
  for (const auto& [name, value] : defaults) {
    const std::string prefix = std::string(name) + "=";
    // A line counts as given only with something after the equals sign: "DefaultUnit=" has 12
    // characters, so the line needs at least 13. The name matches in any letter case.
    const bool given =
        std::any_of(env.UserPrefs.begin(), env.UserPrefs.end(), [&](const std::string& l) {
          return l.size() > prefix.size() && nocase::StartsWith(l, prefix);
        });
    if (!given) env.UserPrefs.push_back(prefix + value);
  }
}

}  // namespace

std::atomic<bool> InternalNumberFormat{false};
// Milliseconds a polled event may wait; at 0 or below the wait has no time limit.
std::atomic<std::int32_t> EventTimeOut{5000};

// Never deleted, so a component destroyed late can still retire its handles here.
THandleRegistry& Handles() {
  static THandleRegistry* registry = new THandleRegistry;
  return *registry;
}

void SetLastError(const std::string& text) {
  TLibraryState& s = State();
  std::lock_guard lock(s.mutex);
  s.lastError = CutAtCharacter(text, kShortText);
}

// Reads and clears under one lock, so an error is handed out once; PeekLastError leaves it in
// place.
std::string TakeLastError() {
  TLibraryState& s = State();
  std::lock_guard lock(s.mutex);
  return std::exchange(s.lastError, {});
}

// Call it only from within a catch block: the bare throw rethrows the exception being handled, and
// without one the process terminates. The outer catch covers a failure while the text itself is
// copied.
std::string CurrentFailureText() noexcept {
  try {
    try {
      throw;
    } catch (const std::exception& e) {
      return CutAtCharacter(e.what(), kShortText);
    } catch (...) {
      return "Unknown failure";
    }
  } catch (...) {
    return {};
  }
}

std::string PeekLastError() {
  TLibraryState& s = State();
  std::lock_guard lock(s.mutex);
  return s.lastError;
}

// The program file the environment starts from: the library's own file, or
// for a library linked into a Qt plugin (<suite>/plugins/<kind>/), the same
// name in the suite's bin folder, where the suite's settings and texts are.
static std::string HostedProgramFile(const std::string& file) {
  // For S/plugins/kind/lib.so two steps up give S/plugins, and the result is S/bin/lib.so,
  // provided S/bin is a directory. The error code keeps a failed directory check from throwing.
  const std::filesystem::path path(file);
  const std::filesystem::path plugins = path.parent_path().parent_path();
  std::error_code ec;
  if (plugins.filename() == "plugins" &&
      std::filesystem::is_directory(plugins.parent_path() / "bin", ec))
    return (plugins.parent_path() / "bin" / path.filename()).string();
  return file;
}

void EnsureEnvironment() {
  static std::mutex starting;
  // Held for the whole start, so a second thread waits here instead of building another
  // environment.
  std::lock_guard lock(starting);
  TLibraryState& s = State();
  if (s.env) return;
  // A library hosted by another program: the suite folder is the library's,
  // the host's command line is not ours, and no box is ever shown.
  const std::string file = LibraryFileName();
  if (file.size() > 3 && file.ends_with(".so")) SetProgramFileName(HostedProgramFile(file));
  // The library has no title of its own: what it shows (the mail program's
  // window, a progress caption) names the suite, not the library's file.
  SetApplicationTitle("Lumidesk");
  SetProgramArguments({});
  DefaultRunContext().qyMuteMode = true;
  s.env = std::make_unique<TProgramEnvironment>(true);
  LoadPreferences(**s.env);
  LoadEnvironmentFunctions(**s.env);
  s.repository = std::make_unique<TRepository>(**s.env);
  s.repository->Open();
}

TRepository* Repository() { return State().repository.get(); }

void AddLiveComponent(std::int32_t id) {
  TLibraryState& s = State();
  std::lock_guard lock(s.mutex);
  s.live.push_back(id);
}

void RemoveLiveComponent(std::int32_t id) {
  TLibraryState& s = State();
  std::lock_guard lock(s.mutex);
  std::erase(s.live, id);
}

// Frees the newest first: with 3, 7 and 9 live the order is 9, 7, 3. The lock is released before
// each free because RemoveLiveComponent takes the same mutex, which is not recursive.
void FreeAllComponents() noexcept {
  TLibraryState& s = State();
  for (;;) {
    std::int32_t id;
    {
      std::lock_guard lock(s.mutex);
      if (s.live.empty()) break;
      id = s.live.back();
    }
    THandleEntry entry;
    if (Handles().Find(id, entry)) {
      auto* c = static_cast<TDllQuillory*>(entry.object);
      // An exception leaving this noexcept function would end the process, so a failed log entry
      // is dropped.
      try {
        LogInfo("Flat library: component " + std::to_string(id) + " freed at unload");
      } catch (...) {
      }
      // Retired first, so the handle no longer resolves while Free runs; Free may leave the
      // deletion to the end of an operation under way.
      Handles().Retire(id);
      c->Free();
    }
    // Done even when the handle was not found, otherwise the loop would meet the same id forever.
    RemoveLiveComponent(id);
  }
  // The environment stays: at exit the connector libraries it holds may
  // have been finalized already, and the process ends anyway.
}

TDllQuillory& Component(std::int32_t handle) {
  THandleEntry entry;
  if (!Handles().Find(handle, entry) || entry.kind != THandleKind::Component)
    RaiseError(Msg::InvalidObjectHandle);
  return *static_cast<TDllQuillory*>(entry.object);
}

std::string ClassNameOf(const TReportObject& object) {
  const char* mangled = typeid(object).name();
  int status = 0;
  char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string text = status == 0 && name ? name : mangled;
  // The demangler allocates with malloc, hence free; a null pointer is fine here.
  std::free(name);
  if (text.rfind("qy::", 0) == 0) text.erase(0, 4);
  return text;
}

TResolved Resolve(std::int32_t handle) {
  TResolved r;
  THandleEntry entry;
  if (!Handles().Find(handle, entry)) return r;
  if (entry.kind == THandleKind::Component) {
    r.kind = entry.kind;
    r.component = static_cast<TDllQuillory*>(entry.object);
    return r;
  }
  THandleEntry owner;
  if (!Handles().Find(entry.owner, owner) || owner.kind != THandleKind::Component) return r;
  r.component = static_cast<TDllQuillory*>(owner.object);
  if (entry.kind == THandleKind::ReportObject) {
    // A handle made at serial 4 stops resolving once ReportChanged moves the component to 5, so
    // its pointer into the former report is not used.
    if (entry.serial != r.component->ReportSerial()) return TResolved{};
    r.object = static_cast<TReportObject*>(entry.object);
  } else if (entry.kind == THandleKind::Param) {
    // Parameters and database fields carry no serial to compare; their handles do not expire with
    // a change of report.
    r.param = static_cast<TDataParam*>(entry.object);
  } else if (entry.kind == THandleKind::DbField) {
    r.dbField = static_cast<TDbField*>(entry.object);
  } else {
    return TResolved{};
  }
  // Set last, so a result that names a kind also has its pointer filled in.
  r.kind = entry.kind;
  return r;
}

TReportObject& ReportObjectOf(std::int32_t handle) {
  const TResolved r = Resolve(handle);
  if (r.object) return *r.object;
  // A live handle of another kind is an object of an unexpected class.
  if (r.kind == THandleKind::Component) RaiseError(Msg::UnexpectedHandleClass, "TDllQuillory");
  if (r.kind == THandleKind::Param) RaiseError(Msg::UnexpectedHandleClass, "TDataParam");
  if (r.kind == THandleKind::DbField) RaiseError(Msg::UnexpectedHandleClass, "TDbField");
  RaiseError(Msg::InvalidObjectHandle);
}

template <typename T>
T& ObjectOf(std::int32_t handle) {
  TReportObject& object = ReportObjectOf(handle);
  if (auto* t = dynamic_cast<T*>(&object)) return *t;
  RaiseError(Msg::UnexpectedHandleClass, ClassNameOf(object));
}
// The template body is in this source file, so other files can link only against the types
// instantiated here; a new type needs its own line.
template TReportObject& ObjectOf<TReportObject>(std::int32_t);
template TReportElement& ObjectOf<TReportElement>(std::int32_t);
template TReportBlock& ObjectOf<TReportBlock>(std::int32_t);
template TFloatBlock& ObjectOf<TFloatBlock>(std::int32_t);
template TReportField& ObjectOf<TReportField>(std::int32_t);
template TGraphicBlock& ObjectOf<TGraphicBlock>(std::int32_t);

std::int32_t HandleOf(TDllQuillory& owner, TReportObject* object) {
  if (!object) return 0;
  return Handles().Add(THandleKind::ReportObject, object, owner.Id(), owner.ReportSerial());
}

std::int32_t HandleOf(TDllQuillory& owner, TDataParam* param) {
  if (!param) return 0;
  return Handles().Add(THandleKind::Param, param, owner.Id());
}

std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

std::string ShortText(const char* text) { return CutAtCharacter(Text(text), kShortText); }

// Two-step protocol: a null buffer asks for the size, terminator included, so "abc" answers 4.
// With a buffer the text is copied and 0 returned; the caller must provide at least that size, as
// no length is checked.
std::int32_t HandBack(const std::string& text, char* buffer) {
  if (!buffer) return std::int32_t(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return 0;
}

}  // namespace qy::flat
