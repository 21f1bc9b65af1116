// The exports of program-fed data pipes: the component's pipe operations,
// and the conversion of the values a calling program passes by pointer.
#include <cstring>
#include <string>

#include "api/flat/dll_quillory.h"
#include "api/flat/flat_library.h"
#include "api/flat/quillcore.h"
#include "env/environment.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/value.h"

using namespace qy;
using namespace qy::flat;

namespace {

// A number given as text: the internal format first, then the user's.
long double PipeNumber(const char* text) {
  const std::string s = Text(text);
  if (auto v = TryQyStrToFloat(s)) return *v;
  if (!InternalNumberFormat && Process().Env) return NewStrToFloat(s, Process().Env->UserFormat);
  return NewStrToFloat(s, InternalFormat());
}

// The value `data` points to, read as the field's type says.
TValue PipeValue(TDataType type, const void* data) {
  if (!data) return TValue::Null(type);
  const char* text = static_cast<const char*>(data);
  std::int32_t number = 0;
  switch (type) {
    case dtString:
    case dtMemo: return TValue::Text(Text(text), type);
    case dtInteger:
    case dtImage: std::memcpy(&number, data, sizeof number); return TValue::Integer(number);
    case dtFloat: return TValue::Float(PipeNumber(text));
    case dtDateTime: return TValue::DateTime(TDateTime(PipeNumber(text)));
    case dtBoolean: return TValue::Boolean(*static_cast<const unsigned char*>(data) != 0);
    default: RaiseError(Msg::FieldNumberNotFound);
  }
}

}  // namespace

std::int32_t QyPipeInit(QyHandle component, std::int32_t mode) {
  return Guard([&] {
    Component(component).PipeInit(mode == 1 ? piPull : piPush);
    return 0;
  });
}

std::int32_t QyPipeDefine(QyHandle component, QyText name, std::int32_t type) {
  return Guard([&] {
    Component(component).PipeDefine(ShortText(name), static_cast<TDataType>(type));
    return 0;
  });
}

std::int32_t QyPipeOpen(QyHandle component) {
  return Guard([&] {
    Component(component).PipeOpen();
    return 0;
  });
}

std::int32_t QyPipeAppend(QyHandle component) {
  return Guard([&] {
    Component(component).PipeAppend();
    return 0;
  });
}

std::int32_t QyPipeAssign(QyHandle component, std::int32_t index, const void* value) {
  return Guard([&] {
    TDllQuillory& c = Component(component);
    c.PipeAssign(index, PipeValue(c.PipeFieldType(index), value));
    return 0;
  });
}
