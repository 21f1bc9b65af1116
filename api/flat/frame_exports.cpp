// The exports of the library's frame (components, errors, lists), the run,
// the look-ups that hand out object handles, and the events.
#include <cstdlib>
#include <string>

#include "api/flat/dll_quillory.h"
#include "api/flat/flat_library.h"
#include "api/flat/quillcore.h"
#include "env/data_params.h"
#include "lib/messages.h"
#include "lib/worklog.h"
#include "report/model/report_block.h"
#include "report/run/device_report.h"

using namespace qy;
using namespace qy::flat;

namespace {

// Frees a component: now, or once the operation under way is over.
void FreeComponent(TDllQuillory& c) {
  const std::int32_t id = c.Id();
  // The handle is retired before the object goes, so a later call with it fails the handle check
  // even when the release itself is put off. The id was read first because c may no longer exist
  // after Free.
  Handles().Retire(id);
  RemoveLiveComponent(id);
  LogInfo("Flat library: component " + std::to_string(id) + " freed");
  c.Free();
}

}  // namespace

// ----- Frame -----------------------------------------------------------------

std::int32_t QyCreate() {
  // Answers the new handle. Handles are positive, so the -1 that Guard answers on failure cannot
  // be mistaken for one.
  return Guard([] {
    EnsureEnvironment();
    auto c = std::make_unique<TDllQuillory>();
    const std::int32_t id = Handles().Add(THandleKind::Component, c.get());
    c->SetId(id);
    c->Repository = Repository();
    AddLiveComponent(id);
    // From here no smart pointer owns the component: it lives until QyFree or the release at
    // unload.
    c.release();
    // The release runs at unload (or exit) before the statics that exist by
    // now are destroyed: the handler registered last runs first, and the
    // others find nothing left.
    std::atexit(FreeAllComponents);
    return id;
  });
}

// Freeing the same handle twice answers -1 the second time: the first call retired it, so
// Component raises 1120.
std::int32_t QyFree(QyHandle component) {
  return Guard([&] {
    FreeComponent(Component(component));
    return 0;
  });
}

// Meant to be called twice: for the text "abc" a null buffer answers 4, then a call with a buffer
// copies the text, empties it and answers 0. Guard is not used because it would overwrite the very
// text being read.
std::int32_t QyGetErrorMsg(QyBuffer buffer) {
  try {
    // Asking for the size leaves the text for the call that reads it.
    if (!buffer) return HandBack(PeekLastError(), nullptr);
    return HandBack(TakeLastError(), buffer);
  } catch (...) {
    return 0;
  }
}

std::int32_t QyConfigure(std::int32_t option, std::int32_t) {
  return Guard([&] {
    // An unknown option sets the error text directly and leaves the number format as it was. The
    // second argument is ignored.
    if (option != 0) {
      SetLastError(MessageText(Msg::BadFunctionCall) + ": QyConfigure");
      return -1;
    }
    InternalNumberFormat = true;
    return 0;
  });
}

// Counts the items of a list separated by CR or CR LF; a null or empty list has none. One line end
// at the close of the list adds no item: "a\r\nb\r\n" is cut to "a\r\nb", whose single CR gives 2.
// A lone LF inside the text separates nothing.
std::int32_t QyItemCount(QyText list) {
  if (!list || !*list) return 0;
  std::string_view text(list);
  if (text.back() == '\n') text.remove_suffix(1);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  std::int32_t count = 1;
  for (char ch : text) count += ch == '\r';
  return count;
}

// Hands back the item at a position counted from 0. In "a\r\nb" the CR at 1 ends item 0, start
// moves past the LF to 3, and the end of the text closes item 1, "b".
std::int32_t QyItems(QyText list, std::int32_t index, QyBuffer buffer) {
  return Guard([&] {
    const std::string_view text = list ? std::string_view(list) : std::string_view();
    std::int32_t item = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
      // The loop runs one step past the last character so that the end of the text closes the last
      // item as a CR would.
      if (i < text.size() && text[i] != '\r') continue;
      if (item == index) return HandBack(std::string(text.substr(start, i - start)), buffer);
      ++item;
      start = i + 1;
      if (start < text.size() && text[start] == '\n') ++start;
      if (start > text.size()) break;
    }
    // An index outside the list, negative ones included, gives an empty text and no error.
    return HandBack({}, buffer);
  });
}

std::int32_t QyInitEmptyReport(QyHandle component) {
  return Guard([&] {
    Component(component).InitEmptyReport();
    return 0;
  });
}

std::int32_t QyRegisterLibrary(QyHandle component, QyText library) {
  return Guard([&] {
    Component(component).LoadedReport().RegisterLibrary(ShortText(library));
    return 0;
  });
}

// ----- Running ---------------------------------------------------------------

std::int32_t QyRun(QyHandle component, QyText reportName) {
  return Guard([&] {
    TDllQuillory& c = Component(component);
    const std::string name = ShortText(reportName);
    // A null or empty name keeps the report name the component already has.
    if (!name.empty()) c.SetReportName(name);
    RunOperation(c, [&] { c.Run(); });
    return 0;
  });
}

// ----- Structure, parameters, data --------------------------------------------

std::int32_t QyBlockByName(QyHandle component, QyText name) {
  return Guard([&] {
    TDllQuillory& c = Component(component);
    return HandleOf(c, &c.LoadedReport().BlockByName(ShortText(name)));
  });
}

std::int32_t QyFindBlock(QyHandle component, QyText name) {
  return Guard([&] {
    TDllQuillory& c = Component(component);
    return HandleOf(c, c.LoadedReport().FindBlock(ShortText(name)));
  });
}

std::int32_t QyFieldByName(QyHandle block, QyText name) {
  return Guard([&] {
    // ObjectOf must come first: it raises for a wrong handle, so the component pointer from
    // Resolve is followed only for a live block. That component also becomes the owner of the
    // field's handle.
    TReportBlock& b = ObjectOf<TReportBlock>(block);
    return HandleOf(*Resolve(block).component, &b.FieldByName(ShortText(name)));
  });
}

std::int32_t QyFindField(QyHandle block, QyText name) {
  return Guard([&] {
    TReportBlock& b = ObjectOf<TReportBlock>(block);
    return HandleOf(*Resolve(block).component, b.FindField(ShortText(name)));
  });
}

std::int32_t QyParamByName(QyHandle component, QyText name) {
  return Guard([&] {
    TDllQuillory& c = Component(component);
    return HandleOf(c, &c.CommonParams().ParamByName(ShortText(name)));
  });
}

std::int32_t QyFindParam(QyHandle component, QyText name) { return QyParamByName(component, name); }

// ----- Events ------------------------------------------------------------------

std::int32_t QyTrapEvent(QyHandle component, QyText event, QyCallback callback) {
  return Guard([&] {
    TDllQuillory& c = Component(component);
    const std::string name = ShortText(event);
    const int number = EventNumber(name);
    // Number 0 stands for a name that is no event, and is refused before the component is changed.
    if (number == 0) RaiseError(Msg::BadEventAssignment, name);
    // A null callback is no error: it selects Trap in place of SetCallback.
    if (callback) {
      c.SetCallback(number, callback);
    } else {
      c.Trap(number);
    }
    return 0;
  });
}

std::int32_t QySetEventMessages(QyHandle component, std::int32_t descriptor, std::int32_t base) {
  return Guard([&] {
    Component(component).SetEventMessages(descriptor, base);
    return 0;
  });
}

std::int32_t QySetTimeOut(std::int32_t milliseconds) {
  // A negative wait is refused before the store, so the previous one stays in force. The value
  // holds for every component of the process.
  if (milliseconds < 0) {
    SetLastError(MessageText(Msg::BadPropertyValue));
    return -1;
  }
  EventTimeOut = milliseconds;
  return 0;
}

// Looks the handle up directly instead of through Component, so a wrong or retired one answers 0
// and leaves the last error text alone. The kind is tested before the cast because the registry
// keeps untyped pointers.
std::int32_t QyCheckEvent(QyHandle component) {
  THandleEntry entry;
  if (!Handles().Find(component, entry) || entry.kind != THandleKind::Component) return 0;
  return static_cast<TDllQuillory*>(entry.object)->PendingEvent();
}

std::int32_t QyGetEventBlock(QyHandle component) {
  return Guard([&] { return Component(component).EventData(); });
}

std::int32_t QyEventDone(QyHandle component) {
  // Handle 0 is accepted and does nothing; any other wrong handle answers -1.
  if (component == 0) return 0;
  return Guard([&] {
    Component(component).EventDone();
    return 0;
  });
}
