// Reports whose rows arrive as a dataset of their own: a dictionary view,
// a free query (a temporary view over the report's statement) and a source
// report (the final dataset of another report). That dataset is the
// pre-existing dataset. When the report reads it whole, it is the primary
// dataset itself; when the report keeps fewer fields or filters it, its rows
// are copied into a temporary table of the memory connector and the
// engine's statement runs over that table.
#include <algorithm>

#include "dataengine/engine/data_engine.h"
#include "env/db_fields.h"
#include "env/real_dataset.h"
#include "env/real_table.h"
#include "lib/messages.h"
#include "platform/nocase.h"

namespace qy {

namespace {

// The description of the memory connector's copy: the copied dataset's
// columns under the copy's table name, so that the engine's statement
// reads the copy.
class TMemoryCopyDescription final : public TEngineMetaDataset {
 public:
  TMemoryCopyDescription(TEngineMetaDataset& copied, std::string tableName)
      : copied_(copied), tableName_(std::move(tableName)) {}
  std::string Name() const override { return copied_.Name(); }
  std::string RealName() const override { return tableName_; }
  std::string Description() const override { return copied_.Description(); }
  bool IsView() const override { return false; }
  int ColumnCount() const override { return copied_.ColumnCount(); }
  const TEngineMetaField* Column(int index) const override { return copied_.Column(index); }
  std::vector<std::string> SqlLines() const override { return copied_.SqlLines(); }

 private:
  TEngineMetaDataset& copied_;
  std::string tableName_;
};

}  // namespace

std::unique_ptr<TRealDataset> TEngineHost::OpenViewDataset(const TEngineMetaDataset&) {
  return nullptr;
}

void TDataEngine::ChangePreExistingDataset(TRealDataset* dataset,
                                           std::unique_ptr<TRealDataset> owned) {
  if (dataset != preExisting_) DropPreExistingDataset();
  preExisting_ = dataset;
  if (owned) ownedPreExisting_ = std::move(owned);
}

// The memory table and the primary dataset may read the rows: both go
// first. A dataset the engine does not own (a source report's) is only
// forgotten.
void TDataEngine::DropPreExistingDataset() {
  if (!preExisting_) return;
  if (primaryIsPreExisting_) {
    DropMemTable();
    primaryIsPreExisting_ = false;
    primaryDataset_ = Host.NewPrimaryDataset();
    DataAccessMode = daDirect;
    LastCalcDef.clear();
    LastSqlBody.clear();
  }
  if (copiedDescription_ && !GDatasets.empty()) GDatasets.front()->MetaDataset = copiedDescription_;
  copiedDescription_ = nullptr;
  tempCopyDescription_.reset();
  preExisting_ = nullptr;
  ownedPreExisting_.reset();
  externalDescribed_ = nullptr;
  designSqlRows_ = nullptr;
}

void TDataEngine::AssignPreExistingAsPrimary() {
  if (primaryIsPreExisting_) return;
  CloseData(true, true);
  primaryDataset_ = Host.NewPrimaryDataset();  // the engine's own, unused meanwhile
  primaryIsPreExisting_ = true;
  DataAccessMode = daDirect;
  LastCalcDef.clear();
}

void TDataEngine::TransferPreExistingDatasetToTempTable() {
  if (!preExisting_ || GDatasets.size() != 1)
    RaiseError(Msg::InternalError, "TDataEngine.CopyPreExistingDatasetToTempTable");
  TRealDataset& source = *preExisting_;
  // Pulled rows open when first read.
  if (!source.GetActive()) source.Open();
  auto table = std::make_unique<TRealTable>();
  table->SetConnectorName("Memory");
  table->SetDatabaseName(Host.TempDatabaseName());
  TQyFieldDefs defs;
  source.GetFieldDefs(defs);
  const std::string name = table->CreateTable("", defs, 0);
  table->Open();
  std::int64_t row = 0;
  for (source.First(); !source.GetEOF(); source.Next()) {
    StepProgress(row++);
    table->AppendRecord();
    for (int i = 0; i < source.GetFieldCount(); ++i)
      source.GetFields(i).CopyToField(table->GetFields(i), false);
    table->PostIfModified();
  }
  source.First();
  TEngineMetaDataset& copied = *GDatasets.front()->MetaDataset;
  DropPreExistingDataset();
  TRealTable* copy = table.get();
  ChangePreExistingDataset(copy, std::move(table));
  tempCopyDescription_ = std::make_unique<TMemoryCopyDescription>(copied, name);
  copiedDescription_ = &copied;
  GDatasets.front()->MetaDataset = tempCopyDescription_.get();
}

// --- Opening ---------------------------------------------------------------

bool TDataEngine::SourceQueryNeeded() const {
  if (!preExisting_) return true;
  const int primary = PrimaryGFieldCount();
  return (primary > 0 && primary < preExisting_->GetFieldCount()) || FilteredGFieldCount() > 0;
}

// The pre-existing dataset made ready; true when the engine's statement
// must run over it (then it is a copy in the memory connector).
bool TDataEngine::OpenSourceRows(bool wantParams) {
  const bool query = DataSourceType == dsView || DataSourceType == dsSql;
  TRealDataset* own = PrimaryDataset().Real();
  if (wantParams) {
    // The query or the source report runs again, every parameter asked.
    if (own) own->GetParams().AskAllParams = true;
    CloseData(true, true);
    DropPreExistingDataset();
    if (!query) GDatasets.front()->MetaDataset->ReloadHeldDataset();
  }
  const TEngineMetaDataset& main = *MainMetaDataset();
  if (query) SqlLines = main.SqlLines();
  if (!preExisting_) {
    if (query) {
      std::unique_ptr<TRealDataset> rows = Host.OpenViewDataset(main);
      if (!rows) RaiseError(Msg::CantExtractData, main.Name());
      rows->GetParams().AskAllParams = false;
      TRealDataset* dataset = rows.get();
      ChangePreExistingDataset(dataset, std::move(rows));
    } else if (TRealDataset* held = main.HeldDataset()) {
      ChangePreExistingDataset(held, nullptr);
    } else {
      RaiseError(Msg::CantExtractData, main.Name());
    }
  }
  if (!SourceQueryNeeded()) return false;
  if (!preExisting_->IsMemoryTempTable()) {
    if (primaryIsPreExisting_) AssignNewPrimaryDataset();
    TransferPreExistingDatasetToTempTable();
  }
  if (primaryIsPreExisting_) AssignNewPrimaryDataset();
  return true;
}

// The report reads the pre-existing rows whole and unfiltered: they are the
// primary rows, in the order of the first source dataset's GFields.
void TDataEngine::UseSourceRowsAsPrimary() {
  AssignPreExistingAsPrimary();
  const TGDataset& first = *GDatasets.front();
  if (PrimaryGFieldCount() == first.GFieldCount()) {
    PrimaryGFields.clear();
    for (const auto& g : first.GFields) PrimaryGFields.push_back(g.get());
  }
  if (!preExisting_->GetActive()) preExisting_->Open();
  DataAccessMode = daDirect;
}

}  // namespace qy
