// The calc definition and the two requests that gate counting and averaging.
#include <algorithm>

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/passes/computation_passes.h"

namespace qy {

namespace {
// A text part whose own ";" cannot be taken for a separator.
std::string CountedText(const std::string& text) {
  return std::to_string(text.size()) + ":" + text;
}
}  // namespace

// Besides the settings of the keys and GFields, the direction of every sort
// GField and the text of every formula are part of it: either changes the
// computed table.
std::string MakeCalcDef(const TDataEngine& engine) {
  std::string def = CountedText(engine.KeywordFilter);
  def += ";" + std::to_string(int(engine.KeyCount));
  for (int k = 0; k < engine.KeyCount; ++k) def += ";" + engine.Key(k).MakeCalcDef();
  def += ";" + std::to_string(engine.SortCount());
  for (int i = 0; i < engine.SortCount(); ++i) {
    const TGField* g = engine.GetSortGFields(i);
    def += ";" + g->SqlDbmsName() + (g->SortDescending ? " D" : "");
  }
  def += ";" + std::to_string(int(engine.TruncateMode)) + std::to_string(engine.TruncateCount);
  def += ";" + std::to_string(int(engine.ReportJoinMode)) + CountedText(engine.JoinedReportName);
  for (const TGField* g : engine.FinalGFields) {
    def += ";" + g->MakeCalcDef();
    if (g->Origin == orCalc && g->CalcMode == caFormula && g->Formula)
      def += ";" + CountedText(g->Formula->GetScript());
  }
  return def;
}

bool CountRequested(const TDataEngine& engine) {
  return std::any_of(engine.FinalGFields.begin(), engine.FinalGFields.end(), [](const TGField* g) {
    return g->Origin == orCalc && g->CalcMode == caCount;
  });
}

bool SummaryModesRequested(const TDataEngine& engine, const std::vector<TSummaryMode>& modes) {
  return std::any_of(engine.FinalGFields.begin(), engine.FinalGFields.end(), [&](const TGField* g) {
    return g->Summarized && std::find(modes.begin(), modes.end(), g->SummaryMode) != modes.end();
  });
}

}  // namespace qy
