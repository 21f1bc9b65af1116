/*
 * Answers the engine's questions about databases, tables, columns and joins by reading the
 * dictionary object each adapter refers to. Plain values pass straight through, while a pointer to
 * another dictionary object goes through the database adapter's Adapt overloads, which look it up
 * in that database's maps. Navigation from column to dataset to join therefore stays within one
 * set of adapters, and comparing two adapter pointers compares the dictionary objects behind them.
 * AssignParameter goes the other way and writes a dictionary parameter into an engine dataset.
 */
#include "dataengine/engine/host/engine_dictionary.h"

#include "dataengine/engine/host/engine_real_dataset.h"
#include "env/dictionary/QyRepository.h"
#include "env/real_dataset.h"

namespace qy {

// ----- Columns -----

std::string TDictEngineField::Name() const { return field_.Name; }
TDataType TDictEngineField::DataType() const { return field_.DataType; }
std::string TDictEngineField::Description() const { return field_.GetDescription(); }
std::string TDictEngineField::Format() const { return field_.Format; }
bool TDictEngineField::Analyzable() const { return field_.Analyzable; }
bool TDictEngineField::Totalizable() const { return field_.Totalizable; }

// A model column has no database adapter to resolve through, so it reports no dataset, and
// likewise no explanatory field.
const TEngineMetaDataset* TDictEngineField::Dataset() const {
  return database_ ? database_->Adapt(field_.Dataset()) : nullptr;
}

const TEngineMetaField* TDictEngineField::ExplanatoryField() const {
  return database_ ? database_->Adapt(field_.ExplanatoryField) : nullptr;
}

// ----- Tables and views -----

std::string TDictEngineDataset::Name() const { return dataset_.Name; }
std::string TDictEngineDataset::RealName() const { return dataset_.RealName(); }
std::string TDictEngineDataset::Description() const { return dataset_.GetDescription(); }
bool TDictEngineDataset::IsView() const {
  return dynamic_cast<const TMetaView*>(&dataset_) != nullptr;
}
void TDictEngineDataset::Synchronize() { dataset_.Synchronize(); }
int TDictEngineDataset::ColumnCount() const { return dataset_.FieldCount(); }

// Only a view has SQL lines; a table yields an empty list.
std::vector<std::string> TDictEngineDataset::SqlLines() const {
  const auto* view = dynamic_cast<const TMetaView*>(&dataset_);
  return view ? view->Sql : std::vector<std::string>();
}

const TEngineMetaField* TDictEngineDataset::Column(int index) const {
  return database_.Adapt(dataset_.GetFields(index));
}

// ----- Joins -----

std::string TDictEngineJoin::Name() const { return join_.Name; }
const TEngineMetaDataset* TDictEngineJoin::Table1() const { return database_.Adapt(join_.Table1); }
const TEngineMetaDataset* TDictEngineJoin::Table2() const { return database_.Adapt(join_.Table2); }
TJoinKind TDictEngineJoin::Kind() const { return join_.Kind; }

std::vector<TEngineJoinItem> TDictEngineJoin::Items() const {
  std::vector<TEngineJoinItem> items;
  // An item lacking either column is dropped, so the result can be shorter than the join's own
  // list: of three items, one without Field2 leaves two.
  for (const auto& item : join_.Items)
    if (item->Field1 && item->Field2)
      items.push_back(
          {database_.Adapt(item->Field1), item->Operator, database_.Adapt(item->Field2)});
  return items;
}

// ----- The database -----

std::string TDictEngineDatabase::Name() const { return database_.Name; }
std::string TDictEngineDatabase::ConnectorName() const { return database_.GetConnectorName(); }

// An unknown name comes back as null, because Adapt passes null through.
TEngineMetaDataset* TDictEngineDatabase::FindDataset(const std::string& name) {
  return Adapt(database_.FindDataset(name));
}

TEngineMetaDataset* TDictEngineDatabase::FindTable(const std::string& name) {
  return Adapt(database_.FindTable(name));
}

bool TDictEngineDatabase::IsHiddenColumn(const std::string& table,
                                         const std::string& column) const {
  const TMetaDataset* dataset = database_.FindDataset(table);
  // A table the dictionary does not know counts as having no hidden columns.
  return dataset && dataset->Fields->IsHidden(column);
}

int TDictEngineDatabase::JoinCount() const { return database_.JoinCount(); }
const TEngineMetaJoin* TDictEngineDatabase::Join(int index) const {
  return Adapt(database_.GetJoins(index));
}

bool TDictEngineDatabase::AssignParameter(const std::string& name, TDataType type,
                                          TEnginePrimaryDataset& dataset) {
  const TMetaParameter* parameter = database_.FindParameter(name);
  // The types must be identical, with no conversion: an dtInteger parameter requested as dtFloat
  // returns false, and the dataset is left untouched.
  if (!parameter || parameter->DataType != type) return false;
  dataset.DeclareParam(name, type, parameter->GetDescription());
  // A real dataset's parameter also takes the entry control the dictionary
  // describes.
  if (auto* real = dynamic_cast<TRealEnginePrimaryDataset*>(&dataset))
    real->Dataset().ParamByName(name).Props = parameter->EntryProps;
  return true;
}

TDictEngineDataset* TDictEngineDatabase::Adapt(TMetaDataset* dataset) const {
  if (!dataset) return nullptr;
  // The lookup inserts an empty slot for a new key, and the reference lets the next line fill it
  // in place. The adapter lives on the heap, so its address holds as the map grows.
  auto& adapter = datasets_[dataset];
  if (!adapter) adapter = std::make_unique<TDictEngineDataset>(*dataset, *this);
  return adapter.get();
}

TDictEngineField* TDictEngineDatabase::Adapt(const TMetaField* field) const {
  if (!field) return nullptr;
  auto& adapter = fields_[field];
  // Passing this database lets the column later resolve its dataset and explanatory field through
  // the same maps.
  if (!adapter) adapter = std::make_unique<TDictEngineField>(*field, this);
  return adapter.get();
}

TDictEngineJoin* TDictEngineDatabase::Adapt(const TMetaJoin* join) const {
  if (!join) return nullptr;
  auto& adapter = joins_[join];
  if (!adapter) adapter = std::make_unique<TDictEngineJoin>(*join, *this);
  return adapter.get();
}

}  // namespace qy
