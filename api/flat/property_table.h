// The numbered properties: one table of text properties (1 to 57) and one
// of numeric properties (101 to 288). A row names the number, the property,
// the kind of object that answers it, its value form, and how it is read and
// written. A handle's kinds are tried from the most specific (a component:
// component, then its page, then object; a float block: float block, block,
// element, object...); the first kind with a row for the number answers.
#pragma once

#include <cstdint>
#include <string>

namespace qy::flat {

// Kinds of object a row belongs to.
enum TPropKind : std::uint16_t {
  pkComponent = 1,
  pkPage = 2,
  pkFloatBlock = 4,
  pkBlock = 8,
  pkField = 16,
  pkElement = 32,
  pkObject = 64,
  pkDbField = 128,
  pkParam = 256
};
// How a numeric value travels.
enum class TForm : std::uint8_t { Integer, Boolean, Ordinal, Mm, Px, Rgb, Handle };

std::string GetTextProperty(std::int32_t handle, std::int32_t number);
void SetTextProperty(std::int32_t handle, std::int32_t number, const std::string& text);
std::int32_t GetNumProperty(std::int32_t handle, std::int32_t number);
void SetNumProperty(std::int32_t handle, std::int32_t number, std::int32_t value);

// The rows, for the tests and the control that share the numbering: each
// call gives one (number, name, kinds, writable) until it returns false.
struct TPropertyInfo {
  std::int32_t number;
  const char* name;
  std::uint16_t kinds;
  bool readable, writable;
  TForm form;
};
bool TextPropertyAt(std::size_t index, TPropertyInfo& info);
bool NumPropertyAt(std::size_t index, TPropertyInfo& info);

}  // namespace qy::flat
