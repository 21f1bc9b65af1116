// The computation passes of an opened engine, as TDataEngine::OpenData calls
// them: the memory table filtered on keywords, grouped on the break keys,
// transformed (factor, smoothing, rounding), given its cumulative sums,
// formulas, totals, shares, growths, sort and truncation, and ranks, in that
// fixed order, and only when the calc definition changed since the last run.
//
// OpenData opens the primary dataset (direct mode: the engine's rows are its
// rows, no memory table; LastCalcDef empty after a new opening) and then
// calls RunComputationPasses once, with the wait cursor shown, unless the
// engine is in full direct mode. RunComputationPasses:
//   - makes the calculation definition and returns at once when it equals
//     engine.LastCalcDef;
//   - otherwise drops the memory table (engine.DropMemTable()) and runs the
//     passes in order; sorting and truncating only when `sortAndTruncate`
//     (OpenData leaves it out for a cross-tab or framework report with keys
//     that reads no view and merges no databases);
//   - remembers the definition the passes leave (a GField they put in key
//     order or whose total they gave up changes it) in engine.LastCalcDef.
// A pass that needs the memory table calls engine.CheckIndirectMode(), which
// makes and fills it (engine.MemTable()); grouping in memory goes through
// engine.CreateMemTable() and TMemoryTable::LoadSummarizedData, which keeps
// only the primary rows holding the keyword filter's words.
// Long loops call engine.StepProgress(row) for each record: it shows the
// count every 100 rows and raises ProcessAborted when the user stops. Any
// error drops the memory table (direct mode again) before it passes on, so
// nothing is left open; the passes write no file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dataengine/engine/engine_types.h"

namespace qy {

class TDataEngine;
class TGField;
class TKeyInfo;
class TMemoryTable;

void RunComputationPasses(TDataEngine& engine, bool sortAndTruncate);

// The calc definition: every setting that changes the computed data.
std::string MakeCalcDef(const TDataEngine& engine);
// Some final GField is a Count field.
bool CountRequested(const TDataEngine& engine);
// Some final GField is summarized with one of `modes`.
bool SummaryModesRequested(const TDataEngine& engine, const std::vector<TSummaryMode>& modes);

// Truncation result `n` (0 to 5) of the last run as a number; 0 when none.
long double TruncateResult(const TDataEngine& engine, std::uint8_t n);
// The share field that shows the truncated field's percentage, or none.
TGField* TruncatePercentGField(const TDataEngine& engine);

// Cross-tab queries: the cross-tab key (the last of two or more keys), the
// number of cross-tab values of the memory table and the text of one.
TKeyInfo* CrossTabKeyInfo(const TDataEngine& engine);
std::int64_t CrosstabValueCount(const TDataEngine& engine);
std::string CrosstabValues(const TDataEngine& engine, std::int64_t i);

// The passes of one run, each returning at once when it has nothing to do.
// RunComputationPasses calls them in order; the data viewer may call
// ComputeTotals alone.
class TComputationPasses {
 public:
  explicit TComputationPasses(TDataEngine& engine) : engine_(engine) {}

  void ComputeKeywordFilter();
  void ComputeAnalysis();
  void ComputeMultiplyingFactor();
  void ComputeSmoothing();
  void ComputeRounding();
  void ComputeCumulativeSums();
  void ComputeFormulae();
  void ComputeTotals();
  void ComputeShares();
  void ComputeGrowths();
  void ComputeSortingAndTruncating();
  void ComputeRanks();

 private:
  // The memory table, made and filled first when the engine reads its rows
  // directly.
  TMemoryTable& Table() const;
  bool AnyFinal(const std::function<bool(const TGField&)>& test) const;
  std::vector<TGField*> CalcGFields(TDataCalcMode mode) const;
  // Counts record `i` of the running pass (progress and stop).
  void Tick(std::int64_t i);
  bool GroupsInMemory() const;
  void SortTable();
  void Truncate();

  TDataEngine& engine_;
};

}  // namespace qy
