// What the report blocks and fields ask of the computed data: truncation
// results and cross-tab values.
#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/memory/memory_table.h"
#include "dataengine/engine/passes/computation_passes.h"
#include "lib/conversions.h"

namespace qy {

// Truncate stores its results as text under the keys "0" to "5", so n = 1 finds the number of
// records removed.
long double TruncateResult(const TDataEngine& engine, std::uint8_t n) {
  const auto it = engine.TruncateResults.find(std::to_string(int(n)));
  return it == engine.TruncateResults.end() ? 0 : QyStrToFloat(it->second, false);
}

TGField* TruncatePercentGField(const TDataEngine& engine) {
  const TGField* last = engine.LastSortGField();
  // A share is a percentage of its base's grand total, hence the need for a totalized last sort
  // field; of several matching shares, the first in FinalGFields order is returned.
  if (engine.TruncateMode == trNone || !last || !last->Totalized) return nullptr;
  for (TGField* g : engine.FinalGFields)
    if (g->Origin == orCalc && g->CalcMode == caShare && g->BaseGField == last) return g;
  return nullptr;
}

TKeyInfo* CrossTabKeyInfo(const TDataEngine& engine) {
  return engine.KeyCount < 2 ? nullptr : &engine.Key(engine.KeyCount - 1);
}

// The memory table must exist.
std::int64_t CrosstabValueCount(const TDataEngine& engine) {
  const TMemoryTable* table = engine.MemTable();
  if (engine.CrosstabMode() == crNone || !table || !table->CrossTabIndex) return 0;
  return table->CrossTabIndex->Count();
}

std::string CrosstabValues(const TDataEngine& engine, std::int64_t i) {
  // This test also guards the dereferences below: a count above zero means that both the memory
  // table and its cross-tab index exist.
  if (i < 0 || i >= CrosstabValueCount(engine)) return {};
  const TMemoryTable& table = *engine.MemTable();
  return table.CrossTabIndex->KeysAtPos(i)->GetValueAsString(0, table.Formats);
}

}  // namespace qy
