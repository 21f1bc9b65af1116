// The computation passes of an opened engine, as TDataEngine::OpenData calls
// them.
//
// OpenData opens the primary dataset (direct mode: the engine's rows are its
// rows, no memory table; LastCalcDef empty after a new opening) and then
// calls RunComputationPasses once, with the wait cursor shown, unless the
// engine is in full direct mode. RunComputationPasses:
//   - makes the calculation definition and returns at once when it equals
//     engine.LastCalcDef;
//   - otherwise drops the memory table (engine.DropMemTable()) and runs, in
//     this order: keyword filter, analysis, multiplying factor, smoothing,
//     rounding, cumulative sums, formulae, totals, shares, growths, sorting
//     and truncating (only when `sortAndTruncate`: OpenData leaves it out
//     for a cross-tab or framework report with keys that reads no view and
//     merges no databases), ranks;
//   - remembers the new definition in engine.LastCalcDef.
// A pass that needs the memory table calls engine.CheckIndirectMode(), which
// makes and fills it (engine.MemTable()); grouping in memory goes through
// engine.CreateMemTable() and TMemoryTable::LoadSummarizedData, which
// already keeps only the primary rows holding the keyword filter's words
// (keyword_filter.h: a filter without any word keeps every record).
// Long loops call engine.StepProgress(row) for each record: it shows the
// count every 100 rows and raises ProcessAborted when the user stops;
// errors simply propagate: OpenData drops the memory table, and on a stop
// closes the data.
#pragma once

namespace qy {

class TDataEngine;

void RunComputationPasses(TDataEngine& engine, bool sortAndTruncate);

}  // namespace qy
