// The analysis: grouping the rows in memory on the break keys, and the
// report join.
#include "dataengine/engine/computation_passes.h"
#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/grouped_table.h"
#include "dataengine/engine/pass_support.h"
#include "lib/messages.h"

namespace qy {

namespace {

bool KeyNeedsMemory(const TKeyInfo& key) {
  return key.PrimaryGField &&
         (key.Periodicity != prNone || key.PrefixLength > 0 || !key.FrameworkName.empty() || key.CrosstabMode != crNone);
}

}  // namespace

// The engine's SQL groups the rows of its own tables on plain keys; any
// other source, or a key the SQL cannot express, is grouped here.
bool TComputationPasses::GroupsInMemory() const {
  if (engine_.KeyCount == 0) return false;
  if (engine_.DataSourceType != dsTables && !context_.OverSelected) return true;
  if (CountRequested(engine_)) return true;
  for (int k = 0; k < engine_.KeyCount; ++k)
    if (KeyNeedsMemory(engine_.Key(k))) return true;
  return false;
}

void TComputationPasses::ComputeAnalysis() {
  if (GroupsInMemory()) {
    Tick(0);
    DropMemTable();
    // Each primary row read passes the keyword filter and reports progress.
    std::function<bool()> keywords = PrimaryKeywordTest(engine_, context_.Primary);
    std::int64_t row = 0;
    context_.MemTable = CreateGroupedMemTable(engine_, context_.Primary, [this, keywords, row]() mutable {
      Tick(++row);
      return !keywords || keywords();
    });
    context_.LastSort.clear();
    if (!engine_.Key(0).FrameworkName.empty()) {
      if (engine_.KeyCount == 2 && engine_.Key(1).CrosstabMode == crNone) RaiseError(Msg::InconsistentAnalysisSettings, "");
      TFramework* framework = context_.Framework ? context_.Framework(engine_.Key(0)) : nullptr;
      if (!framework) RaiseError(Msg::InternalError, "TDataEngine.ComputeAnalysis");
      Table().LoadDataWithFramework(*framework, context_.FrameworkLanguage);
    } else {
      Table().LoadSummarizedData();
    }
    if (engine_.CrosstabMode() == crPercent) Table().ComputeCrossTabPercent();
    Table().AcceptPrimaryRow = nullptr;
  }
  if (engine_.JoinedReportName.empty()) return;
  CheckIndirectMode();
  for (int k = 0; k < engine_.KeyCount; ++k) engine_.Key(k).UpdateSystemGFieldMapping();
  if (!context_.JoinReport) RaiseError(Msg::InternalError, "TDataEngine.ComputeAnalysis");
  context_.JoinReport(engine_, Table());
}

}  // namespace qy
