// The total record: the grand total of every totalized field.
#include <vector>

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/memory/memory_table.h"
#include "dataengine/engine/passes/computation_passes.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/value.h"

namespace qy {

namespace {

// Adds an integer value to a total; an overflow stops totalizing the
// GField (its total becomes 0) with warning 1318 instead of ending the run.
void AddIntegerToTotal(TDataRecord& total, int i, std::int32_t value, TGField& g) {
  std::int32_t sum = 0;
  if (!__builtin_add_overflow(total.GetValueAsInteger(i), value, &sum)) {
    total.SetValue(i, TValue::Integer(sum));
    return;
  }
  total.SetValue(i, TValue::Integer(0));
  g.Totalized = false;
  MsgWarning(Msg::TotalTooLarge, g.Description());
}

// In crPercent mode a cross-tab cell holds a percentage of its row's total
// column: turned back into an amount for the grand total.
long double CellAmount(const TMemoryTable& table, const TDataRecord& r, int i, bool percent) {
  const long double value = r.GetValueAsFloat(i);
  if (!percent || table.FieldColumns[std::size_t(i)] < 0) return value;
  return value * r.GetValueAsFloat(table.FieldGFields[std::size_t(i)]->MemFieldIndex) / 100;
}

}  // namespace

void TComputationPasses::ComputeTotals() {
  const bool anyTotalized = AnyFinal([](const TGField& g) { return g.Totalized; });
  if (engine_.TruncateMode == trNone && !(anyTotalized && engine_.DataAccessMode == daIndirect) &&
      CalcGFields(caShare).empty())
    return;
  TMemoryTable& table = Table();
  table.TotalRecord = std::make_unique<TDataRecord>(table.FieldDefs, false);
  TDataRecord& total = *table.TotalRecord;
  const bool percent = engine_.CrosstabMode() == crPercent;
  std::vector<int> fields;
  for (int i = 0; i < table.FieldDefs.Count(); ++i) {
    const TGField* g = table.FieldGFields[std::size_t(i)];
    if (!g || !g->Totalized) continue;
    const TDataType type = table.FieldDefs.GetFieldType(i);
    if (type != dtInteger && type != dtFloat) {
      if (table.RecordCount() > 0) RaiseError(Msg::InternalError, "TDataEngine.ComputeTotals");
      continue;
    }
    total.SetValue(i, TValue::Zero(type));
    fields.push_back(i);
  }
  for (std::int64_t p = 0; p < table.RecordCount(); ++p) {
    Tick(p);
    const TDataRecord& r = *table.GetRecords(p);
    for (const int i : fields) {
      TGField& g = *table.FieldGFields[std::size_t(i)];
      if (!g.Totalized || !r.HasValue(i)) continue;
      if (table.FieldDefs.GetFieldType(i) == dtInteger)
        AddIntegerToTotal(total, i, r.GetValueAsInteger(i), g);
      else
        total.SetValue(i,
                       TValue::Float(total.GetValueAsFloat(i) + CellAmount(table, r, i, percent)));
    }
  }
  if (!percent) return;
  for (const int i : fields) {
    if (table.FieldColumns[std::size_t(i)] < 0) continue;
    const long double rowTotal =
        total.GetValueAsFloat(table.FieldGFields[std::size_t(i)]->MemFieldIndex);
    if (rowTotal != 0) total.SetValue(i, TValue::Float(total.GetValueAsFloat(i) * 100 / rowTotal));
  }
}

}  // namespace qy
