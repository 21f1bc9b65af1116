// Field displayers: display procedures that function libraries offer to
// fields whose display mode is custom. A library describes each of its
// displayers as "name;data type"; the document keeps one TDisplayer per
// displayer of every library it includes.
#pragma once

#include <cstdint>
#include <string>

#include "lib/datatypes.h"

namespace qy {

// What a displayer needs of the library that offers it; a failing call
// raises the library's error.
class TFunctionLibrary {
 public:
  virtual ~TFunctionLibrary() = default;
  virtual std::string Name() const = 0;
  virtual std::int32_t DisplayerCount() const = 0;
  virtual std::string DisplayerDef(std::int32_t index) const = 0;
};

class TDisplayer {
 public:
  TDisplayer(TFunctionLibrary& library, std::int32_t index) : library_(library), index_(index) {}

  // Reads the description: no ";" or a type that is no data type (0 to 6)
  // raises 200, the name of a built-in display mode ("Standard", "Barcode")
  // 202.
  void Init();

  TFunctionLibrary& Library() const { return library_; }
  std::int32_t Index() const { return index_; }
  const std::string& Name() const { return name_; }
  TDataType DataType() const { return type_; }

 private:
  TFunctionLibrary& library_;
  std::int32_t index_;
  std::string name_;
  TDataType type_ = dtString;
};

}  // namespace qy
