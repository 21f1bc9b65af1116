// The C interface of the flat library (Quillcore41s.so, Quillcore41c.so):
// every export takes and returns 32-bit values (handles, integers, pointers
// to NUL-ended UTF-8 texts and to callbacks). Status exports return 0, or -1
// with the failure's text kept for QyGetErrorMsg. The library's own files
// include this header so that each definition is checked against it; a
// calling program declares its own prototypes.
#pragma once

#include <cstdint>

#define QY_FLAT_EXPORT extern "C" __attribute__((visibility("default")))

using QyHandle = std::int32_t;
using QyText = const char*;
using QyBuffer = char*;
// An event callback; its arguments after the component handle depend on the event.
using QyCallback = void (*)();

// Frame and life cycle.
QY_FLAT_EXPORT std::int32_t QyCreate();
QY_FLAT_EXPORT std::int32_t QyFree(QyHandle component);
QY_FLAT_EXPORT std::int32_t QyGetErrorMsg(QyBuffer buffer);
QY_FLAT_EXPORT std::int32_t QyConfigure(std::int32_t option, std::int32_t value);
QY_FLAT_EXPORT std::int32_t QyItemCount(QyText list);
QY_FLAT_EXPORT std::int32_t QyItems(QyText list, std::int32_t index, QyBuffer buffer);
QY_FLAT_EXPORT std::int32_t QyInitEmptyReport(QyHandle component);
QY_FLAT_EXPORT std::int32_t QyRegisterLibrary(QyHandle component, QyText library);

// Running.
QY_FLAT_EXPORT std::int32_t QyRun(QyHandle component, QyText reportName);

// Report structure, parameters and data (the look-ups the properties need).
QY_FLAT_EXPORT std::int32_t QyBlockByName(QyHandle component, QyText name);
QY_FLAT_EXPORT std::int32_t QyFindBlock(QyHandle component, QyText name);
QY_FLAT_EXPORT std::int32_t QyFieldByName(QyHandle block, QyText name);
QY_FLAT_EXPORT std::int32_t QyFindField(QyHandle block, QyText name);
QY_FLAT_EXPORT std::int32_t QyParamByName(QyHandle component, QyText name);
QY_FLAT_EXPORT std::int32_t QyFindParam(QyHandle component, QyText name);

// Property access by number.
QY_FLAT_EXPORT std::int32_t QyGetStr(QyHandle handle, std::int32_t number, QyBuffer buffer);
QY_FLAT_EXPORT std::int32_t QySetStr(QyHandle handle, std::int32_t number, QyText text);
QY_FLAT_EXPORT std::int32_t QyGetNum(QyHandle handle, std::int32_t number);
QY_FLAT_EXPORT std::int32_t QySetNum(QyHandle handle, std::int32_t number, std::int32_t value);
QY_FLAT_EXPORT std::int32_t QyGetText(QyHandle field, QyBuffer buffer);
QY_FLAT_EXPORT std::int32_t QySetText(QyHandle field, QyText text);
QY_FLAT_EXPORT std::int32_t QyAssignText(QyHandle field, QyText text);
QY_FLAT_EXPORT std::int32_t QyRealFormat(QyHandle component, QyText format, QyBuffer buffer);

// Events.
QY_FLAT_EXPORT std::int32_t QyTrapEvent(QyHandle component, QyText event, QyCallback callback);
QY_FLAT_EXPORT std::int32_t QySetEventMessages(QyHandle component, std::int32_t descriptor,
                                               std::int32_t base);
QY_FLAT_EXPORT std::int32_t QySetTimeOut(std::int32_t milliseconds);
QY_FLAT_EXPORT std::int32_t QyCheckEvent(QyHandle component);
QY_FLAT_EXPORT std::int32_t QyGetEventBlock(QyHandle component);
QY_FLAT_EXPORT std::int32_t QyEventDone(QyHandle component);

// Publishing and mailing (mail leaves through the mail program, mailpost).
QY_FLAT_EXPORT std::int32_t QyPublish(QyHandle component, QyText reportName);
QY_FLAT_EXPORT std::int32_t QySend(QyHandle component, QyText reportName, QyText recipients,
                                   QyText text, QyText format, std::int32_t zip);
QY_FLAT_EXPORT std::int32_t QyEditReport(QyHandle component, QyText editor);
QY_FLAT_EXPORT std::int32_t QyConvertFromQy2(QyHandle component);
