// Free queries: the report's own query becomes a temporary dictionary view
// whose rows are the pre-existing dataset, and a view chosen in the query
// editor replaces the engine's description altogether.
#include "dataengine/engine/data_engine.h"
#include "env/data_params.h"
#include "env/real_dataset.h"
#include "lib/messages.h"

namespace qy {

TEngineMetaDataset* TDataEngine::UpdateTempMetaViewFromDesignSql(bool raiseErrors) {
  // The component's query when it gives one, else the report's.
  std::vector<std::string> lines = Host.CurrentSql();
  if (lines.empty()) lines = SqlLines;
  if (designSqlView_ && preExisting_ && preExisting_ == designSqlRows_ &&
      designSqlView_->SqlLines() == lines)
    return designSqlView_;
  DropPreExistingDataset();
  designSqlView_ = nullptr;
  try {
    TEngineMetaDataset* view = Host.DesignSqlView(lines);
    if (view) {
      if (std::unique_ptr<TRealDataset> rows = Host.OpenViewDataset(*view)) {
        rows->GetParams().AskAllParams = false;
        TRealDataset* dataset = rows.get();
        ChangePreExistingDataset(dataset, std::move(rows));
        designSqlRows_ = dataset;
      }
    }
    designSqlView_ = view;
  } catch (const ECorvalenError&) {
    if (raiseErrors) throw;
  }
  return designSqlView_;
}

void TDataEngine::ChangeSqlQuery(TEngineMetaDataset& view) {
  std::unique_ptr<TRealDataset> rows = Host.OpenViewDataset(view);
  if (!rows) RaiseError(Msg::CantExtractData, view.Name());
  rows->GetParams().AskAllParams = false;
  Clear(true, true, true, false);
  SetDataSourceType(dsSql);
  TRealDataset* dataset = rows.get();
  ChangePreExistingDataset(dataset, std::move(rows));
  designSqlView_ = &view;
  designSqlRows_ = dataset;
  SqlLines = view.SqlLines();
  TGDataset* source = AddGDataset(&view, nullptr);
  source->Select();
  source->SelectFields(2);
  AssignPrimarySortGFields({});
  DatasetsValidated = true;
}

}  // namespace qy
