// The rows a report prints: what the print queue needs of the data engine's
// result dataset. Rows are read in order; the fields show either the current
// row's values or, while footers print, the values of the row before it.
#pragma once

#include <optional>
#include <string>

#include "lib/datatypes.h"
#include "lib/value.h"
#include "report/model/data_value_cache.h"

namespace qy {

class TReportCursor {
 public:
  virtual ~TReportCursor() = default;
  // The data is open.
  virtual bool Active() const = 0;
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool Eof() const = 0;
  virtual bool ShowsPriorValues() const = 0;
  virtual void SwitchToPriorValues() = 0;
  virtual void SwitchToCurrentValues() = 0;
  // The type of a data field (names compared without regard to case), none
  // when the data has no such field.
  virtual std::optional<TDataType> FieldType(const std::string& name) const = 0;
  // The field's value in the values shown (null past the end).
  virtual TValue FieldValue(const std::string& name) const = 0;
  // The field's value, none when the data has no such field: one look-up
  // where a caller would ask FieldType then FieldValue (each printed field,
  // on every row).
  virtual std::optional<TValue> FindFieldValue(const std::string& name) const {
    if (!FieldType(name)) return std::nullopt;
    return FieldValue(name);
  }
  // The same for a report field that keeps its value in `cache`: the value
  // there, read again only when the rows show another value (nullptr when
  // the data has no such field). It stays good until the next ask.
  virtual const TValue* FindFieldValue(const std::string& name, TDataValueCache& cache) const {
    std::optional<TValue> value = FindFieldValue(name);
    cache.Source = nullptr;
    if (!value) return nullptr;
    cache.Value = std::move(*value);
    return &cache.Value;
  }
};

}  // namespace qy
