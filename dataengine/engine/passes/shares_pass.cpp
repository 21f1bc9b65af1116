// Shares: each record's base value as a percentage of the base's grand
// total over the whole table.
#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/memory/memory_table.h"
#include "dataengine/engine/passes/computation_passes.h"
#include "dataengine/engine/passes/pass_support.h"
#include "lib/messages.h"
#include "lib/value.h"

namespace qy {

// The percentage is computed in extended precision and then rounded into an
// integer share, so a base value of any size gives its share (a product
// base × 100 taken in 32 bits would overflow from 21,474,837 on).
void TComputationPasses::ComputeShares() {
  const std::vector<TGField*> shares = CalcGFields(caShare);
  if (shares.empty()) return;
  TMemoryTable& table = Table();
  for (const TGField* s : shares)
    if (!s->BaseGField || (s->DataType() != dtInteger && s->DataType() != dtFloat))
      RaiseError(Msg::InternalError, "TDataEngine.ComputeShares");
  if (!table.TotalRecord) table.TotalRecord = std::make_unique<TDataRecord>(table.FieldDefs, false);
  const TDataRecord& total = *table.TotalRecord;
  for (std::int64_t p = 0; p < table.RecordCount(); ++p) {
    Tick(p);
    TDataRecord& r = *table.GetRecords(p);
    for (const TGField* s : shares) {
      const int base = s->BaseGField->MemFieldIndex;
      const long double grandTotal = total.Value(base).AsFloat();
      const long double share = grandTotal == 0 ? 0 : r.Value(base).AsFloat() * 100 / grandTotal;
      if (s->DataType() == dtInteger)
        r.SetValue(s->MemFieldIndex,
                   TValue::Integer(RoundIntoInteger(share, "TDataEngine.ComputeShares")));
      else r.SetValue(s->MemFieldIndex, TValue::Float(share));
    }
  }
  for (const TGField* s : shares)
    table.TotalRecord->SetValue(
        s->MemFieldIndex, s->DataType() == dtInteger ? TValue::Integer(100) : TValue::Float(100));
}

}  // namespace qy
