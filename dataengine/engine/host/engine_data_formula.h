// The formula of a calculated GField in the formula language: its names are
// the other fields of the engine's final field list, found without regard to
// case; a field may not name itself. Until the engine's result table has a
// current record a field reads as zero, empty or false.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dataengine/engine/engine_services.h"
#include "env/formula/custom_formula.h"

namespace qy {

// A GField as a formula's data object.
class TGFieldDataObject final : public TDataObject {
 public:
  // `current` is the formula's current record: the value is read there.
  TGFieldDataObject(TGField& field, const TDataRecord* const& current)
      : Field(field), current_(current) {}
  TGField& Field;
  TDataType DataType() const override;
  TValue Value() const override;
  bool IsNull() const override { return false; }
  std::string Name() const override;
  std::string NewName() const override;
  std::string Description() const override;

 private:
  const TDataRecord* const& current_;
};

// The formula language over the engine's final fields.
class TGFieldFormula final : public TCustomFormula {
 public:
  explicit TGFieldFormula(TGField& field) : Field(field) {}
  TGField& Field;  // the field the formula computes
  // The memory table's record the operands are read from while the
  // computation passes evaluate the formula; none otherwise.
  const TDataRecord* CurrentRecord = nullptr;
  // The fields the formula names, each once, in the order first named.
  std::vector<TGField*> DataObjects;

  void Evaluate() override;
  long double DataObjectAsFloat(TDataObject& obj) override;
  bool DataObjectIsNull(TDataObject& obj) override;
  TDataObject* FindField(const std::string& name, TDataType& type, std::string& realName) override;
  void DisplayFields(std::uint8_t kind, TFormulaList& list, bool descriptive) override;

 private:
  std::map<const TGField*, std::unique_ptr<TGFieldDataObject>> objects_;
};

class TEngineDataFormula final : public TEngineFormula {
 public:
  explicit TEngineDataFormula(TGField& field) : formula_(field) {}
  std::string GetScript() const override { return formula_.GetScript(); }
  void SetScript(const std::string& script) override { formula_.SetScript(script); }
  std::string Text() const override { return formula_.Text; }
  void SetText(const std::string& text) override { formula_.SetText(text); }
  // Analyses the text when needed; a text that does not analyse refers to
  // nothing.
  bool RefersTo(const TGField& field) const override;
  void UpdateText() override { formula_.UpdateText(); }
  TValue Evaluate(TDataType type, const TDataRecord& record) override;

  TGFieldFormula& Formula() { return formula_; }

 private:
  mutable TGFieldFormula formula_;
};

}  // namespace qy
