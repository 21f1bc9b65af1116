// The computation passes of the data engine: after the primary data is open,
// the engine's memory table is filtered on keywords, grouped on the break
// keys, transformed (factor, smoothing, rounding), given its cumulative sums,
// formulas, totals, shares, growths, sort and truncation, and ranks, in that
// fixed order, and only when the calc definition changed since the last run.
//
// RunComputationPasses is the one entry of the opening of the data. Besides
// the engine it takes a TComputationContext: what the opening owns and the
// engine structure does not hold. The open primary dataset (the rows the
// memory table copies or groups); the slot of the engine's memory table (the
// passes drop and rebuild it; empty while the engine reads its rows
// directly); the sort text of the last opening and the truncation results,
// both kept by the engine between runs; and two services built elsewhere:
// the framework of a key (read from its file in the report's folder) and
// the report join (merge, intersection, exclusion or parallel columns).
//
// Progress and abort go through the run in force (CurrentRun()): a progress
// window whose cancel button stops the run at the next hundred records with
// message 21. Whatever stops the passes (an abort, an error), the memory
// table is dropped and the engine is back in direct mode, so nothing is left
// open; the passes write no file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dataengine/engine/engine_types.h"
#include "dataengine/engine/memory_table.h"

namespace qy {

class TDataEngine;
class TFramework;
class TGField;
class TKeyInfo;
class TPassProgress;

// The truncation results of the last run, by name "0" to "5": records
// before, removed and left; grand total of the last sort GField before, the
// part removed and after (QyFloatToStr texts).
using TTruncateResults = std::map<std::string, std::string>;

struct TComputationContext {
  TRealDataset& Primary;
  std::unique_ptr<TMemoryTable>& MemTable;
  // The sort text of the last opening; emptied when the table is regrouped.
  std::string& LastSort;
  TTruncateResults& TruncateResults;
  // The framework of a key's FrameworkName, owned by the caller; none when
  // it cannot be had (the analysis then refuses the key).
  std::function<TFramework*(const TKeyInfo& key)> Framework;
  // The language of the framework's descriptions.
  std::string FrameworkLanguage;
  // The primary data come from a temporary memory table (the engine's
  // source was copied there), so the engine's SQL did not group them.
  bool OverSelected = false;
  // Performs the report join of the engine's ReportJoinMode on the memory
  // table; none when the engine cannot join reports.
  std::function<void(TDataEngine& engine, TMemoryTable& table)> JoinReport;
};

// Runs the passes when the engine's calc definition differs from its
// LastCalcDef, and then remembers it; true when they ran. On any error the
// memory table is dropped (direct mode) and the error passes on.
bool RunComputationPasses(TDataEngine& engine, TComputationContext& context);

// The calc definition: every setting that changes the computed data.
std::string MakeCalcDef(const TDataEngine& engine);
// Some final GField is a Count field.
bool CountRequested(const TDataEngine& engine);
// Some final GField is summarized with one of `modes`.
bool SummaryModesRequested(const TDataEngine& engine, const std::vector<TSummaryMode>& modes);

// The keywords of a keyword filter, in upper case: words and double-quoted
// phrases, a leading "+" dropped.
std::vector<std::string> SplitKeywords(const std::string& filter);

// Truncation result `n` (0 to 5) as a number; 0 when there is none.
long double TruncateResult(const TTruncateResults& results, std::uint8_t n);
// The share field that shows the truncated field's percentage, or none.
TGField* TruncatePercentGField(const TDataEngine& engine);

// Cross-tab queries: the cross-tab key (the last of two or more keys), the
// number of cross-tab values of the memory table and the text of one.
TKeyInfo* CrossTabKeyInfo(const TDataEngine& engine);
std::int64_t CrosstabValueCount(const TDataEngine& engine, const TMemoryTable& table);
std::string CrosstabValues(const TDataEngine& engine, const TMemoryTable& table, std::int64_t i);

// The passes of one run, each returning at once when it has nothing to do.
// RunComputationPasses calls them in order; the data viewer may call
// ComputeTotals alone.
class TComputationPasses {
 public:
  TComputationPasses(TDataEngine& engine, TComputationContext& context, TPassProgress* progress = nullptr);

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

  // In direct mode: builds the memory table and copies every primary row.
  void CheckIndirectMode();
  // Frees the memory table; the engine reads its primary rows again.
  void DropMemTable();

 private:
  TMemoryTable& Table() const { return *context_.MemTable; }
  bool AnyFinal(const std::function<bool(const TGField&)>& test) const;
  std::vector<TGField*> CalcGFields(TDataCalcMode mode) const;
  // Reports record `i` of the running pass every hundred records.
  void Tick(std::int64_t i);
  bool GroupsInMemory() const;
  void SortTable(const std::string& sort);
  void Truncate();

  TDataEngine& engine_;
  TComputationContext& context_;
  TPassProgress* progress_;
};

}  // namespace qy
