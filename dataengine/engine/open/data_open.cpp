// Opening a report's data: the primary dataset runs the engine's statement
// through the connector, the computation passes build the memory table, and
// closing gives every resource back. An error of the opening drops the
// memory table; a stop asked by the user closes the data altogether, so an
// aborted engine holds no open cursor, no result table and no memory table.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/memory/grouped_table.h"
#include "dataengine/engine/memory/memory_table.h"
#include "dataengine/engine/open/data_size.h"
#include "dataengine/engine/open/engine_progress.h"
#include "dataengine/engine/passes/computation_passes.h"
#include "env/db_fields.h"
#include "env/real_dataset.h"
#include "env/sql_insertion.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "platform/nocase.h"

namespace qy {

namespace {

// The wait cursor while the passes run.
class TOpenDataWaitCursor {
 public:
  TOpenDataWaitCursor() { HourGlass(); }
  ~TOpenDataWaitCursor() { RestoreCursor(); }
  TOpenDataWaitCursor(const TOpenDataWaitCursor&) = delete;
  TOpenDataWaitCursor& operator=(const TOpenDataWaitCursor&) = delete;
};

std::vector<std::string> StatementLines(const std::string& sql) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = sql.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(sql.substr(start, end - start));
  lines.push_back(sql.substr(start));
  return lines;
}

}  // namespace

std::int32_t RecordCountCap(double secondsPerRecord) {
  if (secondsPerRecord <= 0) return 100000;
  return std::int32_t(std::min(100000.0, std::nearbyint(120.0 / secondsPerRecord)));
}

TDataSize ClassifyDataSize(double secondsPerRecord, std::int32_t count, std::int32_t& loadSeconds) {
  loadSeconds = 0;
  if (count < 0) return dsTooMuch;
  loadSeconds = std::int32_t(std::nearbyint(secondsPerRecord * count));
  if (loadSeconds < 2) return dsSmall;
  return loadSeconds < 10 ? dsMedium : dsLarge;
}

TRealDataset& TDataEngine::RealPrimary() const {
  if (primaryIsPreExisting_ && preExisting_) return *preExisting_;
  TRealDataset* real = primaryDataset_ ? primaryDataset_->Real() : nullptr;
  if (!real) RaiseError(Msg::InternalError, "TDataEngine.RealPrimary");
  return *real;
}

TRealDataset& TDataEngine::FinalDataset() const {
  if (DataAccessMode == daIndirect && memTable_) return *memTable_;
  return RealPrimary();
}

void TDataEngine::StepProgress(std::int64_t row) {
  if (progress_) progress_->Step(row);
}

// A stop leaves nothing behind: the data closed, and the primary dataset
// freed with its connector reader, whose executor keeps temporary index files
// until the reader goes.
void TDataEngine::CloseOnAbort(const ECorvalenError& error) {
  if (error.Number() != Msg::ProcessAborted) return;
  CloseData(false, false);
  primaryDataset_ = Host.NewPrimaryDataset();
}

void TDataEngine::CheckNotLoading(const std::string& name) const {
  const std::string file = Host.ResolveReportName(name);
  for (const std::string& loading : LoadingChain)
    if (nocase::Equal(loading, file)) RaiseError(Msg::ReportRefersToItself, name);
}

// --- Opening ---------------------------------------------------------------

// A cross-tab or framework report with keys groups its rows itself; only a
// view or merged databases ask for the sort pass then.
bool TDataEngine::SortingAndTruncatingWanted() const {
  const bool groupsItself = KeyCount > 0 && (CrosstabMode() != crNone || HasFrameworkKey());
  return !groupsItself || DataSourceType == dsView || MergesDatabases;
}

void TDataEngine::OpenData(bool wantParams) {
  TEngineProgress progress(*this);
  try {
    OpenPrimaryData(wantParams);
    if (FullDirect) return;
    if (Host.ReportVersion() < "4" && Host.HasReportBuilder() && !GDatasets.empty()) {
      for (const auto& g : GDatasets.front()->GFields) g->Select();
      Host.ClearScripts();
    }
    TOpenDataWaitCursor wait;
    RunComputationPasses(*this, SortingAndTruncatingWanted());
  } catch (const ECorvalenError& error) {
    DropMemTable();
    CloseOnAbort(error);
    if (!Host.RegisterRuntimeScriptError(error)) throw;
  }
}

void TDataEngine::OpenPrimaryData(bool wantParams) {
  if (DataSourceType == dsAssembly || DataSourceType == dsNone) return;
  if (FullDirect && preExisting_) {
    // Only rows given by the program are read as they are.
    if (DataSourceType != dsExternal) RaiseError(Msg::InternalError, "TDataEngine.OpenPrimaryData");
    AssignPreExistingAsPrimary();
    if (!preExisting_->GetActive()) preExisting_->Open();
    DataAccessMode = daDirect;
    return;
  }
  if (FullDirect) {
    // The report's own statement, unchanged; no pass runs on it.
    DropMemTable();
    TRealDataset& primary = RealPrimary();
    primary.Close();
    PrimaryDataset().Login();
    primary.SetSQL(Host.CurrentSql());
    primary.SetDescription(Host.Title());
    primary.Open();
    DataAccessMode = daDirect;
    return;
  }
  if (!MainMetaDataset()) RaiseError(Msg::CantExtractData, "");
  CheckJoinMapping();
  if (DataSourceType != dsTables) {
    // Views, free queries, source reports and the program's rows bring rows
    // of their own.
    if (!OpenSourceRows(wantParams)) {
      UseSourceRowsAsPrimary();
      ResetReportFrameworkPopupView();
      return;
    }
  } else if (wantParams) {
    // Every parameter of the report is asked again when the statement runs
    // (on the engine's own dataset: a lent one is forgotten by the closing).
    CloseData(false, true);
    RealPrimary().GetParams().AskAllParams = true;
  }
  // Over a copy in the memory connector, the statement runs there.
  std::string connector, database;
  if (preExisting_ && preExisting_->IsMemoryTempTable()) {
    connector = "Memory";
    database = Host.TempDatabaseName();
  }
  if (!RealPrimary().GetConnector() ||
      (!connector.empty() && (!nocase::Equal(RealPrimary().GetConnectorName(), connector) ||
                              !nocase::Equal(RealPrimary().GetDatabaseName(), database)))) {
    RealPrimary().Close();
    PrimaryDataset().LoginTo(connector, database);
    ReadDriverCapabilities();
  }
  std::string body, filter, sort;
  MakeSqlBody(body);
  MakeFilter(filter);
  MakeSort(true, sort);
  if (!wantParams && RealPrimary().GetActive() && body == LastSqlBody && filter == LastFilter &&
      sort == LastSort) {
    ResetReportFrameworkPopupView();
    return;
  }
  if (RealPrimary().GetActive()) AssignNewPrimaryDataset();
  DataAccessMode = daDirect;
  PrimaryDataset().LoginTo(connector, database);
  ReadDriverCapabilities();
  std::string sql = body;
  InsertConditionIntoSql(filter, sql);
  InsertOrderIntoSql(sort, sql);
  if (DataSourceType != dsView && DataSourceType != dsSql) SqlLines = StatementLines(sql);
  TRealDataset& primary = RealPrimary();
  primary.SetSqlText(sql);
  primary.SetDescription(Host.Title());
  primary.Open();
  primary.GetParams().AskAllParams = false;
  const int linked = std::min(primary.GetFieldCount(), PrimaryGFieldCount());
  for (int i = 0; i < linked; ++i) primary.GetFields(i).EngineField = GetPrimaryGFields(i);
  LastSqlBody = body;
  LastFilter = filter;
  LastSort = sort;
  ResetReportFrameworkPopupView();
}

// --- Closing ---------------------------------------------------------------

void TDataEngine::CloseData(bool keepSources, bool keepPipe) {
  if (!keepPipe) pipe_->Drop();
  if (!primaryDataset_) return;
  // The memory table reads the primary rows: it goes first.
  DropMemTable();
  if (!primaryIsPreExisting_) {
    // A lent dataset stays open for its lender, which may still show its
    // rows: the borrower forgets it and runs its own.
    if (!primaryDataset_.get_deleter().Owned) primaryDataset_ = Host.NewPrimaryDataset();
    else if (TRealDataset* real = primaryDataset_->Real()) real->Close();
  } else if (!keepSources && ownedPreExisting_) {
    ownedPreExisting_->Close();
  }
  if (!keepSources) DropPreExistingDataset();
  LastCalcDef.clear();
  DataAccessMode = daNone;
  DataSize = dsUnknown;
}

void TDataEngine::ResetData() {
  CloseData(true, true);
  // A view's query, and the rows of a full direct source, are read anew for
  // the next run: a view's rows (or their copy) are dropped, to be made again
  // by a new run of its query when the data open.
  const TEngineMetaDataset* source = copiedDescription_ ? copiedDescription_ : MainMetaDataset();
  if (preExisting_ && source && source->IsView() && DataSourceType != dsExternal) {
    DropPreExistingDataset();
  } else if (preExisting_ && FullDirect) {
    preExisting_->Close();
    preExisting_->Open();
  }
  // The engine's copy of the program's rows would serve the last run's rows
  // again: the next opening copies the rows the program gives now.
  TRealDataset* piped = pipe_->Dataset();
  if (DataSourceType == dsExternal && piped && preExisting_ && preExisting_ != piped &&
      preExisting_->IsMemoryTempTable())
    DropPreExistingDataset();
  pipe_->Reset();
}

void TDataEngine::AssignNewPrimaryDataset() {
  CloseData(true, true);
  primaryDataset_ = Host.NewPrimaryDataset();
  primaryIsPreExisting_ = false;
  DataAccessMode = daDirect;
  LastCalcDef.clear();
}

void TDataEngine::DropMemTable() {
  memTable_.reset();
  if (DataAccessMode == daIndirect) DataAccessMode = daDirect;
}

// --- The memory table ------------------------------------------------------

void TDataEngine::CreateMemTable() {
  memTable_.reset();
  memTable_ = CreateGroupedMemTable(*this, RealPrimary());
}

void TDataEngine::CheckIndirectMode() {
  if (DataAccessMode != daDirect) return;
  TEngineProgress progress(*this);
  try {
    CreateMemTable();
    memTable_->LoadData(0, [this](std::int64_t row, bool&) { StepProgress(row); });
  } catch (const ECorvalenError& error) {
    DropMemTable();
    CloseOnAbort(error);
    throw;
  }
}

void TDataEngine::EstimateDataSize() {
  if (DataSize != dsUnknown) return;
  TOpenDataWaitCursor wait;
  TRealDataset& primary = RealPrimary();
  const auto start = std::chrono::steady_clock::now();
  double elapsed = 0;
  std::int64_t read = 0;
  for (primary.First(); !primary.GetEOF() && (read == 0 || elapsed < 0.2); ++read) {
    for (int i = 0; i < primary.GetFieldCount(); ++i)
      if (primary.GetFields(i).DataType == dtMemo) primary.GetFields(i).ReadValue();
    primary.Next();
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const bool sampledAll = primary.GetEOF();
  primary.First();
  if (sampledAll) {
    DataSize = dsSmall;
    return;
  }
  const double perRecord = elapsed / double(read);
  EstimatedRecordCount = primary.GetRecordCount(RecordCountCap(perRecord));
  DataSize = ClassifyDataSize(perRecord, EstimatedRecordCount, EstimatedLoadTime);
}

void TDataEngine::LoadMemTable(std::int64_t maxRecords, const TLoadProgress& progress) {
  if (DataAccessMode == daDirect) {
    TRealDataset& primary = RealPrimary();
    if (!memTable_) {
      auto table = std::make_unique<TMemoryTable>(*this, primary);
      for (TGField* g : FinalGFields) table->AddTableField(g->Name, g->DataType(), g, -1);
      table->Open();
      memTable_ = std::move(table);
    }
    const bool loading = memTable_->Status == lsLoading || memTable_->Status == lsLoaded;
    if (DataSize == dsLarge && !loading && maxRecords == 0 && progress) {
      MsgMultiReset();
      MsgMultiAdd(MessageText(Msg::LoadDataInMemory));
      MsgMultiAdd(MessageText(Msg::EstimatedLoadTime) + " " + std::to_string(EstimatedLoadTime) +
                  " " + MessageText(Msg::LoadTimeSeconds));
      if (!MsgMultiConfirmation()) return;
    }
    if (maxRecords == 0 && EstimatedRecordCount > 0) memTable_->Reserve(EstimatedRecordCount);
    TEngineProgress counting(*this);
    try {
      memTable_->LoadData(maxRecords, [&](std::int64_t row, bool& stop) {
        if (progress) progress(row, stop);
        StepProgress(row);
      });
    } catch (const ECorvalenError& error) {
      DropMemTable();
      CloseOnAbort(error);
      throw;
    }
  }
  if (memTable_ && memTable_->Status == lsLoaded)
    EstimatedRecordCount = std::int32_t(memTable_->RecordCount());
}

}  // namespace qy
