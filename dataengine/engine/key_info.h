// TKeyInfo: one break key. The result's rows are grouped on the keys in
// order; a key is a GField, optionally reduced to a period, to a prefix of
// its text, or to the chapters and paragraphs of a framework.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dataengine/engine/engine_types.h"
#include "lib/datatypes.h"
#include "lib/persistent.h"

namespace qy {

class TDataEngine;
class TGField;

class TKeyInfo : public TQyPersistent {
 public:
  TKeyInfo(TDataEngine& engine, std::uint8_t index) : DataEngine(engine), Index(index) {}

  TCrosstabMode CrosstabMode = crNone;
  TDataEngine& DataEngine;
  std::string FrameworkName;
  std::uint8_t Index;  // the key's place in the engine's array
  TPeriodicity Periodicity = prNone;
  std::uint8_t PrefixLength = 0;
  TGField* PrimaryGField = nullptr;
  std::vector<TGField*> SystemGFields;

  void Clear();
  void ClearSystemGFields();
  void SetPrimaryGField(TGField* field);
  void SetPeriodicity(TPeriodicity value);
  void SetPrefixLength(std::uint8_t value);
  void SetCrosstabMode(TCrosstabMode value);
  void SetFrameworkName(const std::string& value);
  TGField* GetSystemGFields(int index) const;
  TGField* MemGField() const;
  void Validate();
  void UpdateSystemGFieldMapping();
  std::string MakeCalcDef() const;

  // The DATA section lines of the key.
  bool AnalyseScriptParam(TScript& script) override;
  void Validate(TScript& script) override;
  void SaveToScript(TScript& script) const override;

 private:
  void TakeScriptLine(TScript& script);
  void RequireSystemGFields(TScript& script, std::size_t count);
};

}  // namespace qy
