// What a report field keeps of its bound data field's value between asks: a
// field asks for it several times a row (to lay its text out, to print it,
// to keep it as the old value), and the rows are read once per row. The
// reader of the rows fills it and alone decides whether it still holds: the
// field only keeps it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "lib/value.h"

namespace qy {

class TDbField;  // a dataset's field (env/db_fields.h): the model only keeps its address

struct TDataValueCache {
  TValue Value;
  // The data field's name the value was read for.
  std::string Name;
  // The rows' field it was read from, with a token that expires when that
  // field goes: the address is used only while the token lives. None: read
  // again at the next ask.
  TDbField* Source = nullptr;
  std::weak_ptr<const void> SourceLife;
  // The source's value stamp when the value was read.
  std::uint64_t Stamp = 0;
};

}  // namespace qy
