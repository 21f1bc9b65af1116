/*
 * Lets the record exports read an environment dataset through the row interface, with column
 * descriptions, values and dictionary fields found by the same zero-based index.
 */
#include "report/run/devices/dataset_result_rows.h"

#include "dataengine/engine/engine_services.h"
#include "dataengine/engine/gfield.h"
#include "env/db_fields.h"

namespace qy {

// An inactive dataset counts as empty; testing an active one moves it to its first row.
bool TDatasetResultRows::IsEmpty() {
  if (!dataset_.GetActive()) return true;
  dataset_.First();
  return dataset_.GetEOF();
}

const std::vector<TResultRows::TField>& TDatasetResultRows::Fields() {
  // Built at the first call and kept, so the column list stays stable for the export.
  if (fields_.empty())
    for (int i = 0; i < dataset_.GetFieldCount(); ++i) {
      const TDbField& f = dataset_.GetFields(i);
      fields_.push_back({f.Name, f.Description(), f.DataType});
    }
  return fields_;
}

std::string TDatasetResultRows::ValueAsText(std::size_t index) {
  return dataset_.GetFields(int(index)).GetAsString();
}

void TDatasetResultRows::CopyValueTo(std::size_t index, TDbField& target) {
  dataset_.GetFields(int(index)).CopyToField(target, false);
}

const TMetaField* TDatasetResultRows::DictionaryField(std::size_t index) {
  const TGField* engineField = dataset_.GetFields(int(index)).EngineField;
  return engineField && engineField->MetaField ? engineField->MetaField->DictionaryField()
                                               : nullptr;
}

// The fallback for row sources without a typed copy: the value passes through its text.
void TResultRows::CopyValueTo(std::size_t index, TDbField& target) {
  target.SetAsString(ValueAsText(index));
}

}  // namespace qy
