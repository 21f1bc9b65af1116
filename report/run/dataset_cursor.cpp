#include "report/run/dataset_cursor.h"

#include "env/db_fields.h"

namespace qy {

std::optional<TDataType> TDatasetCursor::FieldType(const std::string& name) const {
  const TDbField* field = dataset_.FindField(name);
  return field ? std::optional<TDataType>(field->DataType) : std::nullopt;
}

TValue TDatasetCursor::FieldValue(const std::string& name) const {
  TDbField* field = dataset_.FindField(name);
  if (!field) return TValue::Null(dtString);
  return field->IsNull() ? TValue::Null(field->DataType) : field->Value();
}

}  // namespace qy
