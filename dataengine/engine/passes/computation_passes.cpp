// The order of the computation passes and what they share.
#include "dataengine/engine/passes/computation_passes.h"

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/memory/memory_table.h"
#include "lib/messages.h"

namespace qy {

void RunComputationPasses(TDataEngine& engine, bool sortAndTruncate) {
  if (MakeCalcDef(engine) == engine.LastCalcDef) return;
  TComputationPasses passes(engine);
  try {
    engine.DropMemTable();
    passes.ComputeKeywordFilter();
    passes.ComputeAnalysis();
    passes.ComputeMultiplyingFactor();
    passes.ComputeSmoothing();
    passes.ComputeRounding();
    passes.ComputeCumulativeSums();
    passes.ComputeFormulae();
    passes.ComputeTotals();
    passes.ComputeShares();
    passes.ComputeGrowths();
    if (sortAndTruncate) passes.ComputeSortingAndTruncating();
    passes.ComputeRanks();
  } catch (...) {
    engine.DropMemTable();
    throw;
  }
  // The passes may have settled the settings (the GFields put in key order,
  // a total given up on overflow): the definition after them describes the
  // table they made.
  engine.LastCalcDef = MakeCalcDef(engine);
}

TMemoryTable& TComputationPasses::Table() const {
  engine_.CheckIndirectMode();
  if (!engine_.MemTable()) RaiseError(Msg::InternalError, "TDataEngine.CheckIndirectMode");
  return *engine_.MemTable();
}

bool TComputationPasses::AnyFinal(const std::function<bool(const TGField&)>& test) const {
  for (const TGField* g : engine_.FinalGFields)
    if (test(*g)) return true;
  return false;
}

std::vector<TGField*> TComputationPasses::CalcGFields(TDataCalcMode mode) const {
  std::vector<TGField*> fields;
  for (TGField* g : engine_.FinalGFields)
    if (g->Origin == orCalc && g->CalcMode == mode) fields.push_back(g);
  return fields;
}

void TComputationPasses::Tick(std::int64_t i) { engine_.StepProgress(i); }

}  // namespace qy
