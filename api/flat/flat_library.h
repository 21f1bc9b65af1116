// The flat library's process-wide state (live components, last error text,
// number format, event time-out, the environment the first component
// starts) and what every export shares: the guard that catches every
// failure into the last error text, the handle checks, texts handed back.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "api/flat/handles.h"

namespace qy {
class TRepository;
class TDataParam;
class TReportObject;
class TDbField;
}  // namespace qy

namespace qy::flat {

class TDllQuillory;

// The registry of every handle of the process.
THandleRegistry& Handles();

// The last error text: set by any failed export, emptied by QyGetErrorMsg.
void SetLastError(const std::string& text);
std::string TakeLastError();
std::string PeekLastError();
// The failure being handled, as its text (cut to 255 bytes at a character
// boundary).
std::string CurrentFailureText() noexcept;

// Numbers exchanged as text use the internal format ("." decimal, no
// thousands separator) once option 0 of QyConfigure set it.
extern std::atomic<bool> InternalNumberFormat;
// The wait of a polled event, in milliseconds (0: for ever).
extern std::atomic<std::int32_t> EventTimeOut;

// Runs `body`; any failure becomes the last error text and `failed`.
template <typename F>
std::int32_t Guard(F&& body, std::int32_t failed = -1) noexcept {
  try {
    return body();
  } catch (...) {
    SetLastError(CurrentFailureText());
    return failed;
  }
}

// Runs `body` and answers 0, or -1 with the failure's text.
template <typename F>
std::int32_t Status(F&& body) noexcept {
  return Guard([&] {
    body();
    return 0;
  });
}

// Starts the environment and the dictionary once, for the whole process.
void EnsureEnvironment();
// The dictionary every component reads its data through.
TRepository* Repository();
// The live components in creation order, and their release at unload.
void AddLiveComponent(std::int32_t id);
void RemoveLiveComponent(std::int32_t id);
void FreeAllComponents() noexcept;

// The component of a handle: 0 or any other value raises 1120.
TDllQuillory& Component(std::int32_t handle);
// The object of a handle, checked against a class: 0 or an unknown value
// raises 1120, an object of another class 1046 with its class name.
template <typename T>
T& ObjectOf(std::int32_t handle);
// The report object of a handle, of whatever class (1120 otherwise).
TReportObject& ReportObjectOf(std::int32_t handle);
// What a handle designates, for the property look-up; false when nothing.
struct TResolved {
  THandleKind kind = THandleKind::None;
  TDllQuillory* component = nullptr;
  TReportObject* object = nullptr;
  TDataParam* param = nullptr;
  TDbField* dbField = nullptr;
};
TResolved Resolve(std::int32_t handle);
// The handle of an object of a component's loaded report.
std::int32_t HandleOf(TDllQuillory& owner, TReportObject* object);
std::int32_t HandleOf(TDllQuillory& owner, TDataParam* param);
// The class name shown with message 1046.
std::string ClassNameOf(const TReportObject& object);

// A text given by the caller (a null pointer is empty); short texts are cut
// to 255 bytes at a character boundary.
std::string Text(const char* text);
std::string ShortText(const char* text);
// Copies a text with its NUL into the caller's buffer. A null buffer
// writes nothing: the result is then the size the text needs, NUL
// included; otherwise 0.
std::int32_t HandBack(const std::string& text, char* buffer);

}  // namespace qy::flat
