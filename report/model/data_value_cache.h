// What a report field keeps of its bound data field's value between asks: a
// field asks for it several times a row (to lay its text out, to print it,
// to keep it as the old value), and the rows are read once per row. The
// reader of the rows fills it and alone decides whether it still holds: the
// field only keeps it.
#pragma once

#include <cstdint>
#include <string>

#include "lib/value.h"

namespace qy {

class TDbField;  // a dataset's field (env/db_fields.h): the model only keeps its address

struct TDataValueCache {
  TValue Value;
  // The data field's name the value was read for.
  std::string Name;
  // The rows' field it was read from, bound while those rows' field list is
  // the one it was found in (`Rows`, `FieldList`: the rows' own stamp of
  // their list, never given twice): the address is used only then. None:
  // found again at the next ask.
  TDbField* Source = nullptr;
  const void* Rows = nullptr;
  std::uint64_t FieldList = 0;
  // The source's value stamp when the value was read.
  std::uint64_t Stamp = 0;
};

}  // namespace qy
