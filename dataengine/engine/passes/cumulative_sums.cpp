// Cumulative sums: each record adds its base value to the sum of the
// records before it, over the whole table in its order.
#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/memory/memory_table.h"
#include "dataengine/engine/passes/computation_passes.h"
#include "dataengine/engine/passes/pass_support.h"
#include "lib/messages.h"
#include "lib/value.h"

namespace qy {

void TComputationPasses::ComputeCumulativeSums() {
  const std::vector<TGField*> sums = CalcGFields(caCumulativeSum);
  if (sums.empty()) return;
  TMemoryTable& table = Table();
  // A sum of another type is tolerated only on an empty table, where the loop below writes
  // nothing.
  for (const TGField* c : sums)
    if (!c->BaseGField ||
        (c->DataType() != dtInteger && c->DataType() != dtFloat && table.RecordCount() > 0))
      RaiseError(Msg::InternalError, "TDataEngine.ComputeCumulativeSums");
  // One record back is enough, since its field already holds the sum of all records before: base
  // values 5, 3 and 4 give 5, 8 and 12.
  const TDataRecord* previous = nullptr;
  for (std::int64_t p = 0; p < table.RecordCount(); ++p) {
    Tick(p);
    TDataRecord& r = *table.GetRecords(p);
    for (const TGField* c : sums) {
      const TValue& base = r.Value(c->BaseGField->MemFieldIndex);
      if (c->DataType() == dtInteger) {
        std::int32_t sum = base.AsInteger();
        // An integer sum that leaves the 32-bit range raises an error and ends the run; it never
        // wraps.
        if (previous)
          sum = CheckedIntegerSum(sum, previous->Value(c->MemFieldIndex).AsInteger(),
                                  "TDataEngine.ComputeCumulativeSums");
        r.SetValue(c->MemFieldIndex, TValue::Integer(sum));
      } else {
        long double sum = base.AsFloat();
        if (previous) sum += previous->Value(c->MemFieldIndex).AsFloat();
        r.SetValue(c->MemFieldIndex, TValue::Float(sum));
      }
    }
    // Moved on only once every sum field of this record is written, because the next record reads
    // them.
    previous = &r;
  }
}

}  // namespace qy
