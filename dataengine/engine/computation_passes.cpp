// The order of the computation passes and what they share: the memory
// table's making and dropping, and the progress of the run.
#include "dataengine/engine/computation_passes.h"

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/grouped_table.h"
#include "dataengine/engine/pass_progress.h"
#include "lib/run_context.h"

namespace qy {

namespace {

bool BuiltOnFramework(const TDataEngine& engine) {
  return engine.KeyCount > 0 && !engine.Key(0).FrameworkName.empty();
}

// A cross-tab or framework table keeps its key order, unless the data come
// from a view or from several databases.
bool SortsAfterComputing(const TDataEngine& engine) {
  if (engine.KeyCount == 0) return true;
  if (engine.CrosstabMode() == crNone && !BuiltOnFramework(engine)) return true;
  return engine.DataSourceType == dsView || engine.MergesDatabases;
}

// Shows the hourglass while the passes run.
class TWaitCursor {
 public:
  TWaitCursor() { HourGlass(); }
  ~TWaitCursor() { RestoreCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace

bool RunComputationPasses(TDataEngine& engine, TComputationContext& context) {
  const std::string calcDef = MakeCalcDef(engine);
  if (calcDef == engine.LastCalcDef) return false;
  TWaitCursor cursor;
  TPassProgress progress;
  TComputationPasses passes(engine, context, &progress);
  try {
    passes.DropMemTable();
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
    if (SortsAfterComputing(engine)) passes.ComputeSortingAndTruncating();
    passes.ComputeRanks();
  } catch (...) {
    passes.DropMemTable();
    throw;
  }
  // The passes may have settled the settings (the GFields put in key order,
  // a total given up on overflow): the definition after them describes the
  // table they made.
  engine.LastCalcDef = MakeCalcDef(engine);
  return true;
}

TComputationPasses::TComputationPasses(TDataEngine& engine, TComputationContext& context, TPassProgress* progress)
    : engine_(engine), context_(context), progress_(progress) {}

void TComputationPasses::CheckIndirectMode() {
  if (engine_.DataAccessMode != daDirect && context_.MemTable) return;
  context_.MemTable = CreateGroupedMemTable(engine_, context_.Primary);
  Table().LoadData(0, [this](std::int64_t row, bool&) { Tick(row); });
}

void TComputationPasses::DropMemTable() {
  context_.MemTable.reset();
  engine_.DataAccessMode = daDirect;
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

void TComputationPasses::Tick(std::int64_t i) {
  if (progress_ && i % 100 == 0) progress_->Report(i);
}

}  // namespace qy
