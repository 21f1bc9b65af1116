// The rows of a report's result dataset as the exports read them: the
// record devices write them directly when asked for the dataset rather
// than the printed report. The data engine implements it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "lib/datatypes.h"

namespace qy {

class TDbField;
class TMetaField;

class TResultRows {
 public:
  struct TField {
    std::string Name, Description;
    TDataType Type = dtUnknown;
  };
  virtual ~TResultRows() = default;
  virtual bool IsEmpty() = 0;
  virtual const std::vector<TField>& Fields() = 0;
  virtual void First() = 0;
  virtual bool Eof() = 0;
  virtual void Next() = 0;
  // The value of field `index` of the current row, as text.
  virtual std::string ValueAsText(std::size_t index) = 0;
  // The value of field `index` of the current row into a field of another
  // dataset (a table being written): typed where the rows keep types, else
  // from the text.
  virtual void CopyValueTo(std::size_t index, TDbField& target);
  // The dictionary field field `index` comes from, or none.
  virtual const TMetaField* DictionaryField(std::size_t) { return nullptr; }
};

}  // namespace qy
