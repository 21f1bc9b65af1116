// The field-definition text: five CR LF-ended lines per field (name, type
// number, size, data field number, way), the form in which field lists cross
// the connector interface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qy {

struct TFieldDefLine {
  std::string Name;
  std::uint8_t DataType = 7;
  std::uint16_t Size = 0;
  std::uint16_t DataFieldNo = 0;
  std::int8_t Way = 0;
};

class TFieldDefList {
 public:
  // Raises 34 when the name (ignoring case) is already defined; a size of 0
  // takes the type's default size.
  void AddFieldDef(std::string_view name, std::uint8_t type, std::uint16_t size);
  int Count() const { return static_cast<int>(defs_.size()); }
  const TFieldDefLine& Def(int i) const { return defs_.at(i); }
  void Clear() { defs_.clear(); }

  std::string GetText() const;
  // Replaces the definitions by those of a text; a rest of fewer than five
  // lines is ignored and an unreadable number reads as 0.
  void SetText(std::string_view text);

 private:
  std::vector<TFieldDefLine> defs_;
};

// Default size of a value of a type (4 integer, 10 float, 8 date-time, 1 boolean).
std::uint16_t DefaultSizeOfType(std::uint8_t type);
// "String", "Integer", ... "None" by type number.
const char* DataTypeName(std::uint8_t type);

}  // namespace qy
