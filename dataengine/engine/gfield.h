// TGField: one engine field. A data GField stands for one column of a source
// dataset; a calc GField is computed by the engine; a system GField carries
// the transformed value of a break key. Every GField carries the settings
// that the SQL generation and the computation passes read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dataengine/engine/engine_services.h"
#include "dataengine/engine/engine_types.h"
#include "dataengine/engine/temp_meta_field.h"
#include "lib/persistent.h"

namespace qy {

class TGDataset;
class TKeyInfo;
struct TDriverCapabilities;

// `value` as an SQL constant of `type` the way the connector writes one:
// strings between its delimiters (each delimiter inside doubled), numbers
// with its decimal separator, dates in its date format between its date
// delimiters, booleans in its boolean format; empty for other types. A value
// that does not read as its type raises error 8 (integer), 27 (number) or 26
// (date).
std::string SqlTypedConstant(const std::string& value, TDataType type,
                             const TDriverCapabilities& caps);

// A filter value: its text, and in parameter mode the number of the default
// parameter name given to it (0 when none).
struct TFilterValue {
  std::string Text;
  int ParamNumber = 0;
};

class TGField : public TQyPersistent {
 public:
  // With a dataset, the GField belongs to it and is appended to its list;
  // with only the engine, it goes to the engine's non-data list. The engine
  // makes GFields (TDataEngine::Add...).
  TGField(const TEngineMetaField* metaField, TDataEngine& engine, TGDataset* dataset);
  ~TGField() override;
  TGField(const TGField&) = delete;
  TGField& operator=(const TGField&) = delete;

  TGField* BaseGField = nullptr;  // "Master" in the script
  TDataCalcMode CalcMode = caFormula;
  TDataEngine& DataEngine;
  TGDataset* GDataset = nullptr;
  std::string ColumnName;
  std::vector<TGField*> Dependents;
  long double MultiplyFactor = 1.0L;
  bool FilterFixed = true;
  TSQLOperator FilterOperator = sqNone;
  std::vector<TFilterValue> FilterValues;
  bool Selected = false;
  std::unique_ptr<TEngineFormula> Formula;
  TKeyStatus KeyStatus = ksNone;
  TGField* MappedGField = nullptr;
  std::int32_t MemFieldIndex = -1;
  const TEngineMetaField* MetaField = nullptr;
  std::string Name;
  std::string NewName;
  TFieldOrigin Origin = orData;
  std::int8_t RoundDigits = 0;
  bool PrimarySelected = false;
  bool PrimarySortDescending = false;
  bool SortDescending = false;
  bool Summarized = false;
  TSummaryMode SummaryMode = smSum;
  bool Totalized = false;
  TFieldTransformations Transformations = 0;
  bool Visible = true;
  // The field's part in a generated report's chart: 0 none, 1 its label,
  // 2 a charted value; ChartValue: the user asked to chart it.
  std::uint8_t ChartRole = 0;
  bool ChartValue = false;

  // A temporary column owned by this GField becomes its meta field.
  void OwnMetaField(std::unique_ptr<TTempMetaField> field);
  // The meta field when it is a temporary column of this GField, else none.
  TTempMetaField* TempMetaField() const { return ownedMeta_.get(); }

  TDataType DataType() const;
  std::string Description() const;
  bool GetAnalyzable() const;
  bool GetTotalizable() const;
  void SetAnalyzable(bool on);
  void SetTotalizable(bool on);
  bool Has(TFieldTransformation t) const { return (Transformations & TransformationBit(t)) != 0; }

  int GetFinalIndex() const;
  int GetPrimaryIndex() const;
  int SortIndex() const;
  int PrimarySortIndex() const;
  bool IsSortField() const { return SortIndex() >= 0; }
  int DbFieldIndex() const;
  TKeyInfo* KeyInfo() const;
  TGField* PrimaryGField();
  bool Collective() const;
  std::string CollectiveFieldFormat() const;
  bool Sortable() const;
  bool Summarizable() const;

  void Select() { SelectAndSetIndex(-1); }
  void SelectAndSetIndex(int position);
  void Unselect(bool deleteNow);
  void CheckBeforeUnselection();
  void UpdateDependentGFields();
  void MarkForDeletion();
  void SetSummarized(bool on);
  void SetBaseGField(TGField* base);
  void SetMappedGField(TGField* other);
  void SetFilterFixed(bool fixed);
  void AssignDefaultParameterName(int valueIndex);
  void AssignNewName(const std::string& name);
  std::string DefaultCalcFieldName() const;
  std::string SqlDbmsName() const;
  std::string SqlExeName() const;
  std::string SqlFormatValue(const std::string& value) const;
  std::string MakeCalcDef() const;
  // The GField's calculation described for the designer.
  std::string CalcText() const;

  // The DATA section lines of the GField.
  bool AnalyseScriptParam(TScript& script) override;
  void SaveToScript(TScript& script) const override;

 private:
  void TakeScriptLine(TScript& script);
  void ReadStatus(TScript& script);
  void PlaceInSortList(TScript& script, bool primary);
  std::string ParameterValue(const std::string& value) const;

  std::unique_ptr<TTempMetaField> ownedMeta_;
};

}  // namespace qy
