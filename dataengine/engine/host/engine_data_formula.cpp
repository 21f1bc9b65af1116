#include "dataengine/engine/host/engine_data_formula.h"

#include <algorithm>

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/gfield.h"
#include "lib/messages.h"
#include "lib/records.h"
#include "platform/nocase.h"

namespace qy {

namespace {
// Text, integer, number, date-time and boolean fields; memos and pictures
// cannot be named.
bool IsFormulaDataType(TDataType type) { return type <= dtBoolean; }
bool IsFormulaNumberType(TDataType type) {
  return type == dtInteger || type == dtFloat || type == dtDateTime;
}
}  // namespace

// ----- A GField as a data object -----

TDataType TGFieldDataObject::DataType() const { return Field.DataType(); }
// The values come from the engine's memory table once it has a current
// record; before, and for an empty value, a field reads as its type's zero.
TValue TGFieldDataObject::Value() const {
  if (!current_ || Field.MemFieldIndex < 0 || !current_->HasValue(Field.MemFieldIndex))
    return TValue::Zero(DataType());
  return current_->Value(Field.MemFieldIndex).CastTo(DataType());
}
std::string TGFieldDataObject::Name() const { return Field.Name; }
std::string TGFieldDataObject::NewName() const { return Field.NewName; }
std::string TGFieldDataObject::Description() const { return Field.Description(); }

// ----- The formula language over the final fields -----

void TGFieldFormula::Evaluate() {
  if (!Analysed()) DataObjects.clear();
  TCustomFormula::Evaluate();
}

// A field computed by a formula answers its own formula's value, or, while
// the passes run, the value already computed in the current record.
long double TGFieldFormula::DataObjectAsFloat(TDataObject& obj) {
  if (auto* object = dynamic_cast<TGFieldDataObject*>(&obj); object && !CurrentRecord) {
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

TDataObject* TGFieldFormula::FindField(const std::string& name, TDataType& type,
                                       std::string& realName) {
  const TDataEngine& engine = Field.DataEngine;
  for (int i = 0; i < engine.FinalGFieldCount(); ++i) {
    TGField* g = engine.GetFinalGFields(i);
    if (!nocase::Equal(g->Name, name)) continue;
    if (!IsFormulaDataType(g->DataType())) return nullptr;
    if (g == &Field) RaiseError(Msg::FormulaUsesOwnField, g->Name);
    if (std::find(DataObjects.begin(), DataObjects.end(), g) == DataObjects.end())
      DataObjects.push_back(g);
    auto& object = objects_[g];
    if (!object) object = std::make_unique<TGFieldDataObject>(*g, CurrentRecord);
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

TValue TEngineDataFormula::Evaluate(TDataType type, const TDataRecord& record) {
  struct TCurrentRecord {
    TGFieldFormula& formula;
    ~TCurrentRecord() { formula.CurrentRecord = nullptr; }
  } current{formula_};
  formula_.CurrentRecord = &record;
  switch (type) {
    case dtString: return TValue::Text(formula_.AsString());
    case dtInteger: return TValue::Integer(formula_.AsInteger());
    case dtFloat: return TValue::Float(formula_.AsFloat());
    case dtDateTime: return TValue::DateTime(formula_.AsDateTime());
    case dtBoolean: return TValue::Boolean(formula_.AsBoolean());
    default: RaiseError(Msg::InternalError, "TDataEngine.ComputeFormulae");
  }
}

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
