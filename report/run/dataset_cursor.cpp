/*
 * Looks fields up by name in the dataset's current row and keeps an unknown field (no value) apart
 * from a null one.
 */
#include "report/run/dataset_cursor.h"

#include "env/db_fields.h"

namespace qy {

std::optional<TDataType> TDatasetCursor::FieldType(const std::string& name) const {
  const TDbField* field = dataset_.FindField(name);
  return field ? std::optional<TDataType>(field->DataType) : std::nullopt;
}

TValue TDatasetCursor::FieldValue(const std::string& name) const {
  // An unknown name reads as a null string here; FindFieldValue tells the two apart.
  return FindFieldValue(name).value_or(TValue::Null(dtString));
}

std::optional<TValue> TDatasetCursor::FindFieldValue(const std::string& name) const {
  TDbField* field = dataset_.FindField(name);
  if (!field) return std::nullopt;
  return field->IsNull() ? TValue::Null(field->DataType) : field->Value();
}

}  // namespace qy
