#include "dataengine/engine/engine_data_formula.h"

#include <algorithm>

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/gfield.h"
#include "lib/messages.h"
#include "platform/nocase.h"

namespace qy {

namespace {
// Text, integer, number, date-time and boolean fields; memos and pictures
// cannot be named.
bool IsFormulaDataType(TDataType type) { return type <= dtBoolean; }
bool IsFormulaNumberType(TDataType type) { return type == dtInteger || type == dtFloat || type == dtDateTime; }
}  // namespace

// ----- A GField as a data object -----

TDataType TGFieldDataObject::DataType() const { return Field.DataType(); }
// The values come from the engine's result table once it has a current
// record; before, a field reads as its type's zero.
TValue TGFieldDataObject::Value() const { return TValue::Zero(DataType()); }
std::string TGFieldDataObject::Name() const { return Field.Name; }
std::string TGFieldDataObject::NewName() const { return Field.NewName; }
std::string TGFieldDataObject::Description() const { return Field.Description(); }

// ----- The formula language over the final fields -----

void TGFieldFormula::Evaluate() {
  if (!Analysed()) DataObjects.clear();
  TCustomFormula::Evaluate();
}

// A field computed by a formula answers its own formula's value.
long double TGFieldFormula::DataObjectAsFloat(TDataObject& obj) {
  if (auto* object = dynamic_cast<TGFieldDataObject*>(&obj)) {
    if (auto* formula = dynamic_cast<TEngineDataFormula*>(object->Field.Formula.get())) {
      if (!IsFormulaNumberType(obj.DataType())) RaiseError(Msg::FormulaTypeMismatch, obj.Name());
      return formula->Formula().AsFloat();
    }
  }
  return TCustomFormula::DataObjectAsFloat(obj);
}

bool TGFieldFormula::DataObjectIsNull(TDataObject& obj) {
  return dynamic_cast<TGFieldDataObject*>(&obj) ? false : TCustomFormula::DataObjectIsNull(obj);
}

TDataObject* TGFieldFormula::FindField(const std::string& name, TDataType& type, std::string& realName) {
  const TDataEngine& engine = Field.DataEngine;
  for (int i = 0; i < engine.FinalGFieldCount(); ++i) {
    TGField* g = engine.GetFinalGFields(i);
    if (!nocase::Equal(g->Name, name)) continue;
    if (!IsFormulaDataType(g->DataType())) return nullptr;
    if (g == &Field) RaiseError(Msg::FormulaUsesOwnField, g->Name);
    if (std::find(DataObjects.begin(), DataObjects.end(), g) == DataObjects.end()) DataObjects.push_back(g);
    auto& object = objects_[g];
    if (!object) object = std::make_unique<TGFieldDataObject>(*g);
    type = g->DataType();
    realName = g->Name;
    return object.get();
  }
  return nullptr;
}

void TGFieldFormula::DisplayFields(std::uint8_t, TFormulaList& list, bool descriptive) {
  const TDataEngine& engine = Field.DataEngine;
  for (int i = 0; i < engine.FinalGFieldCount(); ++i) {
    const TGField* g = engine.GetFinalGFields(i);
    if (g == &Field || !IsFormulaDataType(g->DataType())) continue;
    list.push_back({descriptive ? g->Description() : g->Name, g->Name});
  }
}

// ----- The engine's formula -----

bool TEngineDataFormula::RefersTo(const TGField& field) const {
  if (!formula_.Analysed()) {
    formula_.DataObjects.clear();
    try {
      formula_.Analyse();
    } catch (const ECorvalenError&) {
      return false;
    }
  }
  const auto& objects = formula_.DataObjects;
  return std::find(objects.begin(), objects.end(), &field) != objects.end();
}

}  // namespace qy
