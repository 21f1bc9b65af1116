#include "report/run/queue/dataset_cursor.h"

#include <string_view>

#include "env/db_fields.h"

namespace qy {

std::optional<TDataType> TDatasetCursor::FieldType(const std::string& name) const {
  const TDbField* field = dataset_.FindField(name);
  return field ? std::optional<TDataType>(field->DataType) : std::nullopt;
}

TValue TDatasetCursor::FieldValue(const std::string& name) const {
  return FindFieldValue(name).value_or(TValue::Null(dtString));
}

std::optional<TValue> TDatasetCursor::FindFieldValue(const std::string& name) const {
  TDbField* field = dataset_.FindField(name);
  if (!field) return std::nullopt;
  // Null when the field is; a memo or picture is read first.
  return field->Value();
}

const TValue* TDatasetCursor::FindFieldValue(const std::string& name,
                                             TDataValueCache& cache) const {
  // The field read last time, while it lives, belongs to these rows, has
  // that name and the same value stamp: the value kept.
  const TDbField* field = cache.Source;
  if (field && cache.Stamp != 0 && !cache.SourceLife.expired() && field->Dataset == &dataset_ &&
      field->ValueStamp() == cache.Stamp && std::string_view(cache.Name) == std::string_view(name))
    return &cache.Value;
  return ReadFieldValue(name, cache);
}

const TValue* TDatasetCursor::ReadFieldValue(const std::string& name,
                                             TDataValueCache& cache) const {
  // The field read last time, while it lives, belongs to these rows and
  // has that name; else the field found by name.
  TDbField* field = cache.Source;
  const bool known = field && !cache.SourceLife.expired() && field->Dataset == &dataset_ &&
                     std::string_view(cache.Name) == std::string_view(name);
  if (!known) {
    cache.Source = nullptr;
    field = dataset_.FindField(name);
    if (!field) return nullptr;
    cache.Source = field;
    cache.SourceLife = field->Lifetime();
    cache.Name = name;
  }
  field->CopyValueTo(cache.Value);
  cache.Stamp = field->ValueStamp();
  return &cache.Value;
}

}  // namespace qy
