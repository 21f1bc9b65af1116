// Lending an engine's open data to a second engine that edits the same
// report: its primary dataset and its pre-existing dataset (a view's, a
// query's or a source report's rows). Only one engine owns each at any
// time: while they are lent the lender does; once given, the borrower does.
#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/memory/memory_table.h"

namespace qy {

void TDataEngine::LendDatasets(TDataEngine& borrower) {
  // The borrower's memory table reads its own datasets: it goes first.
  borrower.DropMemTable();
  borrower.DropPreExistingDataset();
  borrower.preExisting_ = preExisting_;
  borrower.primaryIsPreExisting_ = primaryIsPreExisting_;
  TPrimaryDatasetDeleter lent;
  lent.Owned = false;
  borrower.primaryDataset_ = decltype(primaryDataset_)(primaryDataset_.get(), lent);
  borrower.DataAccessMode = DataAccessMode == daNone ? daNone : daDirect;
  borrower.DataSize = DataSize;
  borrower.LastFilter = LastFilter;
  borrower.LastSort = LastSort;
  borrower.LastSqlBody = LastSqlBody;
  borrower.QualifiedNames = QualifiedNames;
  borrower.JoinedReportName = JoinedReportName;
  borrower.JoinedDataEngine = JoinedDataEngine;
  borrower.SourceReportName = SourceReportName;
  borrower.EstimatedRecordCount = EstimatedRecordCount;
  borrower.Capabilities = Capabilities;
}

void TDataEngine::GiveLentDatasets(TDataEngine& borrower) {
  const bool lentPrimary = borrower.primaryDataset_.get() == primaryDataset_.get() &&
                           !borrower.primaryDataset_.get_deleter().Owned &&
                           primaryDataset_.get_deleter().Owned;
  if (lentPrimary) {
    // This engine's memory table read the dataset it gives away.
    DropMemTable();
    DataAccessMode = daNone;
    LastCalcDef.clear();
    TEnginePrimaryDataset* given = primaryDataset_.release();
    primaryDataset_ = Host.NewPrimaryDataset();
    borrower.primaryDataset_.get_deleter().Owned = true;
    borrower.Host.AdoptPrimaryDataset(*given, Host);
  }
  if (preExisting_ && borrower.preExisting_ == preExisting_) {
    if (primaryIsPreExisting_) {
      DropMemTable();
      DataAccessMode = daNone;
      LastCalcDef.clear();
    }
    if (ownedPreExisting_.get() == preExisting_)
      borrower.ownedPreExisting_ = std::move(ownedPreExisting_);
    preExisting_ = nullptr;
    primaryIsPreExisting_ = false;
  }
  if (borrower.JoinedDataEngine && borrower.JoinedDataEngine == JoinedDataEngine) {
    JoinedDataEngine = nullptr;
    JoinedReportName.clear();
  }
}

void TDataEngine::TakeBackLentDatasets(TDataEngine& borrower) {
  if (preExisting_ && borrower.preExisting_ == preExisting_ && !borrower.ownedPreExisting_) {
    borrower.DropMemTable();
    borrower.preExisting_ = nullptr;
    borrower.primaryIsPreExisting_ = false;
    borrower.DataAccessMode = daNone;
    borrower.LastCalcDef.clear();
  }
  if (!borrower.primaryDataset_.get_deleter().Owned) {
    borrower.DropMemTable();
    borrower.primaryDataset_ = borrower.Host.NewPrimaryDataset();
    borrower.DataAccessMode = daNone;
    borrower.LastCalcDef.clear();
  }
  if (borrower.JoinedDataEngine == JoinedDataEngine) borrower.JoinedDataEngine = nullptr;
}

}  // namespace qy
