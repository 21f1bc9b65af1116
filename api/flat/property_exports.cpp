// The exports of the numbered properties and of field texts and formats.
#include "api/flat/dll_quillory.h"
#include "api/flat/flat_library.h"
#include "api/flat/property_table.h"
#include "api/flat/quillcore.h"
#include "report/model/document.h"
#include "report/model/report_field.h"
#include "report/run/device_report.h"

using namespace qy;
using namespace qy::flat;

std::int32_t QyGetStr(QyHandle handle, std::int32_t number, QyBuffer buffer) {
  return Guard([&] { return HandBack(GetTextProperty(handle, number), buffer); });
}

std::int32_t QySetStr(QyHandle handle, std::int32_t number, QyText text) {
  return Guard([&] {
    SetTextProperty(handle, number, Text(text));
    return 0;
  });
}

std::int32_t QyGetNum(QyHandle handle, std::int32_t number) {
  return Guard([&] { return GetNumProperty(handle, number); });
}

std::int32_t QySetNum(QyHandle handle, std::int32_t number, std::int32_t value) {
  return Guard([&] {
    SetNumProperty(handle, number, value);
    return 0;
  });
}

std::int32_t QyGetText(QyHandle field, QyBuffer buffer) {
  return Guard([&] { return HandBack(ObjectOf<TReportField>(field).GetAsString(), buffer); });
}

std::int32_t QySetText(QyHandle field, QyText text) {
  return Guard([&] {
    ObjectOf<TReportField>(field).SetAsString(Text(text));
    return 0;
  });
}

std::int32_t QyAssignText(QyHandle field, QyText text) { return QySetText(field, text); }

std::int32_t QyRealFormat(QyHandle component, QyText format, QyBuffer buffer) {
  return Guard([&] {
    TDllQuillory& c = Component(component);
    return HandBack(c.LoadedReport().Document().RealFormat(ShortText(format)), buffer);
  });
}
