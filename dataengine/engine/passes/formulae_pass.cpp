// Formula fields: evaluated record by record, left to right, so that a
// formula reads the formula fields to its left already computed.
#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/memory/memory_table.h"
#include "dataengine/engine/passes/computation_passes.h"
#include "lib/messages.h"
#include "platform/utf8.h"

namespace qy {

// The characters a text formula field keeps.
constexpr std::size_t kFormulaTextChars = 255;

TValue TEngineFormula::Evaluate(TDataType, const TDataRecord&) {
  RaiseError(Msg::InternalError, "TDataEngine.ComputeFormulae");
}

void TComputationPasses::ComputeFormulae() {
  if (CalcGFields(caFormula).empty()) return;
  TMemoryTable& table = Table();
  std::vector<int> fields;
  for (int i = 0; i < table.FieldDefs.Count(); ++i) {
    const TGField* g = table.FieldGFields[std::size_t(i)];
    if (!g || g->Origin != orCalc || g->CalcMode != caFormula) continue;
    const TDataType type = table.FieldDefs.GetFieldType(i);
    if (type == dtMemo || type == dtImage || !g->Formula)
      RaiseError(Msg::InternalError, "TDataEngine.ComputeFormulae");
    fields.push_back(i);
  }
  for (std::int64_t p = 0; p < table.RecordCount(); ++p) {
    Tick(p);
    table.SetCurrentRecordID(p);
    TDataRecord& r = *table.GetRecords(p);
    for (const int i : fields) {
      const TDataType type = table.FieldDefs.GetFieldType(i);
      TValue value = table.FieldGFields[std::size_t(i)]->Formula->Evaluate(type, r);
      // A text field holds a short text, as the connectors give theirs: a
      // longer result is cut on a character boundary.
      if (type == dtString && !value.IsNull())
        value = TValue::Text(utf8::Left(value.AsText(), kFormulaTextChars));
      r.SetValue(i, value);
    }
  }
}

}  // namespace qy
