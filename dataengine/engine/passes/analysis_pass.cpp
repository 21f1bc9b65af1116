// The analysis: grouping the rows in memory on the break keys, and the
// report join.
#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/memory/memory_table.h"
#include "dataengine/engine/passes/computation_passes.h"
#include "lib/messages.h"

namespace qy {

namespace {

bool KeyNeedsMemory(const TKeyInfo& key) {
  return key.PrimaryGField && (key.Periodicity != prNone || key.PrefixLength > 0 ||
                               !key.FrameworkName.empty() || key.CrosstabMode != crNone);
}

}  // namespace

// The engine's SQL groups the rows of its own tables on plain keys; any
// other source, or a key the SQL cannot express, is grouped here.
bool TComputationPasses::GroupsInMemory() const {
  if (engine_.KeyCount == 0) return false;
  if (engine_.DataSourceType != dsTables) return true;
  if (CountRequested(engine_)) return true;
  for (int k = 0; k < engine_.KeyCount; ++k)
    if (KeyNeedsMemory(engine_.Key(k))) return true;
  return false;
}

// The grouped loading reads the primary rows again: it keeps only those that
// hold the keyword filter's words, so a grouped report is filtered too.
void TComputationPasses::ComputeAnalysis() {
  if (GroupsInMemory()) {
    engine_.DropMemTable();
    engine_.CreateMemTable();
    // The table follows the key order now, not the statement's.
    engine_.LastSort.clear();
    TMemoryTable& table = *engine_.MemTable();
    if (engine_.BuiltOnFramework()) {
      if (engine_.KeyCount == 2 && engine_.Key(1).CrosstabMode == crNone)
        RaiseError(Msg::InconsistentAnalysisSettings, "");
      table.LoadDataWithFramework();
    } else {
      table.LoadSummarizedData();
    }
    if (engine_.CrosstabMode() == crPercent) table.ComputeCrossTabPercent();
  }
  if (engine_.JoinedReportName.empty() || engine_.ReportJoinMode == rjNone) return;
  engine_.PrepareJoinedReport();
  Table();
  for (int k = 0; k < engine_.KeyCount; ++k) engine_.Key(k).UpdateSystemGFieldMapping();
  switch (engine_.ReportJoinMode) {
    case rjMerge: engine_.JoinMerge(); break;
    case rjIntersect:
    case rjExclude: engine_.JoinIntersectOrExclude(); break;
    default: engine_.JoinParallel(); break;
  }
}

}  // namespace qy
