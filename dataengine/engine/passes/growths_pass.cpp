// Growths: each record's base value against the previous record's, in
// percent, over the whole table in its order.
#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/memory/memory_table.h"
#include "dataengine/engine/passes/computation_passes.h"
#include "dataengine/engine/passes/pass_support.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/value.h"

namespace qy {

// The first record's growth is not written; a previous value of 0 gives 0.
void TComputationPasses::ComputeGrowths() {
  const std::vector<TGField*> growths = CalcGFields(caGrowth);
  if (growths.empty()) return;
  TMemoryTable& table = Table();
  for (const TGField* g : growths)
    if (!g->BaseGField || (g->DataType() != dtInteger && g->DataType() != dtFloat))
      RaiseError(Msg::InternalError, "TDataEngine.ComputeGrowths");
  for (std::int64_t p = 1; p < table.RecordCount(); ++p) {
    Tick(p);
    const TDataRecord& previous = *table.GetRecords(p - 1);
    TDataRecord& r = *table.GetRecords(p);
    for (const TGField* g : growths) {
      const int base = g->BaseGField->MemFieldIndex;
      const long double before = previous.Value(base).AsFloat();
      const long double growth = before == 0 ? 0 : (r.Value(base).AsFloat() / before - 1) * 100;
      if (g->DataType() == dtInteger)
        r.SetValue(g->MemFieldIndex,
                   TValue::Integer(RoundIntoInteger(growth, "TDataEngine.ComputeGrowths")));
      else r.SetValue(g->MemFieldIndex, TValue::Float(QyRound(growth, 2)));
    }
  }
}

}  // namespace qy
