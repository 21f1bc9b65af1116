// TDataEngine: the data engine of one report. It holds the report's data
// description (source datasets, GFields, break keys, sort, truncation,
// report join, data source), keeps its GField lists in order, reads and
// writes the DATA section of the report script and writes the SELECT
// statement of the report for its connector's capabilities.
//
// Ownership: the engine owns its datasets (which own their data GFields),
// its calc and system GFields (the non-data list), its keys, local joins and
// primary dataset. GFields are freed only by DeleteMarkedGFields, Clear and
// the destructor. The engine keeps no state outside itself: two engines on
// two threads share nothing.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dataengine/engine/data_pipe.h"
#include "dataengine/engine/engine_services.h"
#include "dataengine/engine/engine_types.h"
#include "dataengine/engine/gdataset.h"
#include "dataengine/engine/gfield.h"
#include "dataengine/engine/key_info.h"
#include "dataengine/engine/local_join.h"
#include "lib/persistent.h"

namespace qy {

class TEngineProgress;
class THypercube;
class TMemoryTable;
class TRealDataset;
// Called every 100 rows of a load; setting the flag stops it.
using TLoadProgress = std::function<void(std::int64_t row, bool& stop)>;

// The position that means "append" in the Add family.
inline constexpr int kAppend = INT_MAX;

// How the connector writes SQL, read from its capability list.
struct TDriverCapabilities {
  char NameDelimiter = '"';
  // 0 while the capabilities have not been read.
  char ConstDelimiter = 0;
  char DateDelimiter = '"';
  std::string BooleanFormat = "TRUE;FALSE";
  std::string DateFormat = "dd/mm/yyyy";
  char DateSeparator = '/';
  char DecimalSeparator = '.';
  // Joins as JOIN clauses in FROM (else inner joins in WHERE).
  bool InnerJoinSyntax = true;
};
// The capabilities a connector's capability lines give.
TDriverCapabilities ReadCapabilities(const std::vector<std::string>& list);

// The primary dataset is the engine's own, or lent by another engine
// (LendDatasets): a lent one is not freed with the borrower's pointer.
struct TPrimaryDatasetDeleter {
  bool Owned = true;
  TPrimaryDatasetDeleter() = default;
  TPrimaryDatasetDeleter(std::default_delete<TEnginePrimaryDataset>) {
  }  // NOLINT: from Host.NewPrimaryDataset
  void operator()(TEnginePrimaryDataset* dataset) const {
    if (Owned) delete dataset;
  }
};

class TFramework;
class TFrameworkPopupViews;
// Frees the engine's framework where its class is known.
struct TFrameworkDeleter {
  void operator()(TFramework* framework) const;
};
// Frees the engine's memory table where its class is known (memory/), so
// the engine's own files need not include it.
struct TMemoryTableDeleter {
  TMemoryTableDeleter() = default;
  TMemoryTableDeleter(std::default_delete<TMemoryTable>) {}  // NOLINT: from std::make_unique
  void operator()(TMemoryTable* table) const;
};

class TDataEngine : public TQyPersistent {
 public:
  explicit TDataEngine(TEngineHost& host);
  ~TDataEngine() override;
  TDataEngine(const TDataEngine&) = delete;
  TDataEngine& operator=(const TDataEngine&) = delete;

  TEngineHost& Host;

  // --- Data description ---
  std::vector<std::string> AssemblyReports;
  TDataAccessMode DataAccessMode = daNone;
  std::string LastCalcDef;
  TDataSourceType DataSourceType = dsNone;
  bool DatasetsValidated = false;
  TEngineDatabase* Database = nullptr;
  std::vector<std::string> SqlLines;
  bool FullDirect = false;
  bool DirectAllowed = false;
  bool MergesDatabases = false;  // the data router merges databases
  std::vector<std::unique_ptr<TGDataset>> GDatasets;
  bool QualifiedNames = false;
  std::uint8_t KeyCount = 0;
  std::string JoinedReportName;
  TDataEngine* JoinedDataEngine = nullptr;
  std::string KeywordFilter;
  bool Loading = false;
  std::vector<std::unique_ptr<TLocalJoin>> LocalJoins;
  std::vector<TGField*> MarkedGFields;
  std::vector<std::unique_ptr<TGField>> NonDataGFields;
  std::vector<TGField*> FinalGFields;
  std::vector<TGField*> PrimaryGFields;
  std::vector<TGField*> PrimarySortGFields;
  std::vector<TGField*> SortGFields;
  bool SkipDataSection = false;
  TReportJoinMode ReportJoinMode = rjNone;
  std::string DesignConnectorName;
  std::string DesignDatabaseName;
  std::string SourceReportName;
  TDriverCapabilities Capabilities;
  std::int32_t TruncateCount = 0;
  bool TruncateFooter = false;
  TTruncateMode TruncateMode = trNone;
  std::array<std::unique_ptr<TKeyInfo>, kKeyCapacity> Keys;

  TEnginePrimaryDataset& PrimaryDataset() const { return *primaryDataset_; }

  // --- Structure ---
  // Returns the engine to an empty description.
  void Clear(bool keepDatabase, bool keepSources, bool newPrimaryDataset, bool keepPipe);
  void SetDataSourceType(TDataSourceType type);

  TGField* AddDataGField(const TEngineMetaField* metaField, TGDataset& dataset);
  TGField* AddFormulaGField(const TEngineMetaField* metaField, int position, TDataType type);
  TGField* AddCumulativeSumGField(TGField* base, int position);
  TGField* AddShareGField(TGField* base, int position);
  TGField* AddGrowthGField(TGField* base, int position);
  TGField* AddRankGField(int position);
  TGField* AddCountGField(int position);
  TGField* AddParallelGField(const std::string& name, TDataType type);
  TGField* AddSystemGField(const TEngineMetaField* metaField, int position);
  TGDataset* AddGDataset(TEngineMetaDataset* metaDataset, const TEngineMetaDataset* master);
  // Takes a dataset off the list and frees it with its GFields.
  void RemoveGDataset(TGDataset* dataset);
  // Frees the window of every dataset (the wizard closes).
  void ClearVisualObjects();
  void AddParallelGFields(TGField& field);
  void DeleteMarkedGFields();
  void CheckGFieldOrder();
  void UpdateKeyCount();
  bool UpdateFieldNames();
  void UpdateParallelGFields();
  // For each key column and join column of the report that the dictionary
  // explains with nothing, offers the report's first string column of the
  // same table that is no key (TEngineHost::ProposeExplanatoryField).
  void ProposePossibleExplanatoryFields();

  // --- Sorts ---
  // Entries: a direction text ("D" descending) and the GField.
  struct TSortEntry {
    std::string Direction;
    TGField* Field = nullptr;
  };
  void AssignPrimarySortGFields(const std::vector<TSortEntry>& entries);
  void ClearPrimarySort();
  void ClearSort();
  void SetSortGFields(int index, TGField* field);
  // Puts a GField read from a "Sort" or "PrimarySort" line at the place the
  // line gives among the GFields placed so far; places no line filled
  // leave no empty entry.
  void PlaceSortGField(TGField* field, int place, bool primary);
  TGField* GetSortGFields(int index) const;
  TGField* GetPrimarySortGFields(int index) const;
  int SortCount() const { return int(SortGFields.size()); }
  TGField* LastSortGField() const { return SortGFields.empty() ? nullptr : SortGFields.back(); }
  bool IsPrimarySorted() const;
  bool GetTruncateFooterRequested() const;

  // --- Counts and finders ---
  int FinalGFieldCount() const { return int(FinalGFields.size()); }
  TGField* GetFinalGFields(int i) const { return FinalGFields.at(std::size_t(i)); }
  int PrimaryGFieldCount() const { return int(PrimaryGFields.size()); }
  TGField* GetPrimaryGFields(int i) const { return PrimaryGFields.at(std::size_t(i)); }
  int NonDataGFieldCount() const { return int(NonDataGFields.size()); }
  TGField* GetNonDataGFields(int i) const { return NonDataGFields.at(std::size_t(i)).get(); }
  int GDatasetCount() const { return int(GDatasets.size()); }
  TGDataset* GetGDatasets(int i) const { return GDatasets.at(std::size_t(i)).get(); }
  TKeyInfo& Key(int i) const { return *Keys.at(std::size_t(i)); }
  int SelectedGDatasetCount() const;
  int FilteredGFieldCount() const;
  bool IsFiltered() const { return FilteredGFieldCount() > 0; }
  int SummarizableGFieldCount() const;
  int SummarizedGFieldCount() const;
  int TotalizedGFieldCount() const;
  bool SummaryModeRequested(TSummaryMode mode) const;
  // A used key is built on a framework.
  bool HasFrameworkKey() const;
  // The cross-tab mode of the last of two or more used keys; crNone else.
  TCrosstabMode CrosstabMode() const;
  TGDataset* FindGDataset(const std::string& name) const;
  TGDataset* FindGDatasetByMetaDataset(const TEngineMetaDataset* metaDataset,
                                       bool selectedOnly) const;
  TGField* FindGField(const std::string& name) const;
  TGField* GFieldByName(const std::string& name) const;
  TGField* FindGFieldFromDbmsName(const std::string& datasetName,
                                  const std::string& columnName) const;
  const TEngineMetaDataset* MainMetaDataset() const;
  std::string GetDesignConnectorName() const;
  std::string GetDesignDatabaseName() const;

  // --- SQL ---
  void ReadDriverCapabilities();
  void MakeSqlQuery(std::string& sql);
  void MakeSqlBody(std::string& body);
  void MakeFilter(std::string& filter) const;
  void MakeSort(bool dataFieldsOnly, std::string& sort) const;
  std::string MakeSqlName(const std::string& name) const;
  void UpdateTableAliases();

  // --- DATA section ---
  void BeginLoad(TScript& script) override;
  bool AnalyseScriptParam(TScript& script) override;
  void Validate(TScript& script) override;
  TQyPersistent* InitChild(TScript& script) override;
  void EndLoad(TScript& script, bool& discard) override;
  void SaveToScript(TScript& script) const override;
  void ValidateDatasets();
  TLocalJoin* CreateJoinFromScriptVersion40(const std::string& dataset, const std::string& master);
  bool EnterDesignDatabase();

  // --- Framework (engine_frameworks.cpp) ---
  // The first key names a framework.
  bool BuiltOnFramework() const;
  // The framework file of `name` in the report folder; empty for "?".
  std::string FrameworkFileName(const std::string& name) const;
  // Makes and loads the engine's framework; a plan that cannot be read
  // clears the first key's framework name and is raised again.
  void LoadFramework();
  void FreeFramework();
  TFramework* Framework() const { return framework_.get(); }
  // Drops the report's "_FrameworkPopup" view and, while the first key names
  // a framework, makes it again over `database`'s views (`views`: the
  // report document's side, framework_popup.h).
  void ResetFrameworkPopupView(TEngineDatabase& database, TFrameworkPopupViews& views);
  // The same on the report's side (TEngineHost::FrameworkPopupViews) once
  // the primary data is open; nothing without a report or a database.
  void ResetReportFrameworkPopupView();

 private:
  // Lines of an object whose creation failed while load errors are
  // recorded: taken and dropped until a line of another object comes.
  class TSkippedObject : public TQyPersistent {
   public:
    bool AnalyseScriptParam(TScript& script) override;
  };

  TGField* NewCalcGField(const TEngineMetaField* metaField, std::unique_ptr<TTempMetaField> temp,
                         TDataCalcMode mode, const std::string& name, int position, bool afterKeys);
  std::unique_ptr<TTempMetaField> TempCopy(const std::string& systemName) const;
  void FreeGField(TGField* field);
  void ForgetReferences(const TGField* field);
  bool TakeEngineLine(TScript& script);
  TQyPersistent* MakeChild(TScript& script);
  TGField* FieldChild(TScript& script);
  TKeyInfo* KeyChild(TScript& script);
  void ValidateDesignDatabase(TScript& script);
  void WriteEngineLines(TScript& script) const;
  bool AcceptsFullDirectMode() const;

  std::unique_ptr<TEnginePrimaryDataset, TPrimaryDatasetDeleter> primaryDataset_;
  // The places read for the sort lists while a section loads.
  std::vector<std::pair<const TGField*, int>> sortPlaces_, primarySortPlaces_;
  TSkippedObject skipped_;
  std::unique_ptr<TFramework, TFrameworkDeleter> framework_;

 public:
  // --- Opening data (data_open.cpp) ---
  TDataSize DataSize = dsUnknown;
  std::int32_t EstimatedLoadTime = 0;     // whole seconds
  std::int32_t EstimatedRecordCount = 0;  // negative: more than the cap
  // The statement's parts at the last opening: an unchanged description
  // reuses the open primary dataset.
  std::string LastSqlBody, LastFilter, LastSort;
  // The truncation results of the last computation, by name "0" to "5":
  // records before, removed and left; grand total of the last sort GField
  // before, the part removed and after (QyFloatToStr texts).
  std::map<std::string, std::string> TruncateResults;
  // The report files whose loading led to this engine's, outermost first;
  // a joined or source report already in it is refused.
  std::vector<std::string> LoadingChain;

  void OpenData(bool wantParams);
  void OpenPrimaryData(bool wantParams);
  void CloseData(bool keepSources, bool keepPipe);
  void ResetData();
  void AssignNewPrimaryDataset();
  void DropMemTable();
  // The grouped memory table over the primary rows, empty; daIndirect.
  void CreateMemTable();
  // In direct mode: the memory table made and filled with every primary row.
  void CheckIndirectMode();
  void EstimateDataSize();
  // The data viewer's load of the final rows into memory; `maxRecords` 0
  // loads them all.
  void LoadMemTable(std::int64_t maxRecords, const TLoadProgress& progress);
  TMemoryTable* MemTable() const { return memTable_.get(); }
  // The memory table in indirect mode, else the primary dataset.
  TRealDataset& FinalDataset() const;
  // Counts row `row` of a long loop of the opening: every 100 rows the
  // progress window shows the count and the user may stop; a stop raises
  // ProcessAborted (the caller's opening then closes the data).
  void StepProgress(std::int64_t row);
  // Raises ReportRefersToItself when the report `name` is being loaded
  // already in the chain that led to this engine.
  void CheckNotLoading(const std::string& name) const;

  // --- Data pipes fed by the calling program (data_pipe.cpp) ---
  void PipeInit(bool pull);
  void PipeDefine(const std::string& name, TDataType type);
  void PipeOpen();
  void PipeAppend();
  void PipeAssign(int fieldIndex, const TValue& value);
  void PipeCheckPushedData();
  TDataPipe& Pipe() const { return *pipe_; }
  // The pipe of `other`, its fields, state and rows, moves to this engine
  // (which then reads the program's rows); `other` takes this one's.
  void TakePipe(TDataEngine& other);

  // --- Report joins (report_join.cpp) ---
  // The joined report loaded by the host, checked, or closed for an empty
  // name; nothing when the name is unchanged.
  void SetJoinedReportName(const std::string& name);
  void SetReportJoinMode(TReportJoinMode mode);
  void LoadJoinedReport();
  void CloseJoinedReport();
  void CheckJoinMapping() const;
  void CheckJoinValidity() const;
  // The joined report's memory table made, for the join of the analysis.
  void PrepareJoinedReport();
  void JoinMerge();
  void JoinIntersectOrExclude();
  void JoinParallel();

  // --- Lent datasets (lent_datasets.cpp) ---
  // The designer edits this report in a second engine, the borrower, which
  // reads this engine's open primary dataset instead of reading the data
  // again. Given: the borrower keeps the dataset (the edit was accepted);
  // taken back: the borrower forgets it (the edit was cancelled). A
  // borrower that closes its data forgets a lent primary dataset instead of
  // closing it: the lender may still show its rows.
  void LendDatasets(TDataEngine& borrower);
  void GiveLentDatasets(TDataEngine& borrower);
  void TakeBackLentDatasets(TDataEngine& borrower);

  // --- Rows of their own: views, free queries, source reports
  //     (data_open_sources.cpp) ---
  // The dataset that holds the report's rows before the engine's statement
  // applies; none for dictionary tables.
  TRealDataset* PreExistingDataset() const { return preExisting_; }
  bool PrimaryIsPreExisting() const { return primaryIsPreExisting_ && preExisting_; }
  // `owned` is `dataset` when the engine frees it, else none.
  void ChangePreExistingDataset(TRealDataset* dataset, std::unique_ptr<TRealDataset> owned);
  void DropPreExistingDataset();
  // The pre-existing dataset becomes the primary dataset.
  void AssignPreExistingAsPrimary();
  // Copies the pre-existing rows into a temporary table of the memory
  // connector, which becomes the pre-existing dataset.
  void TransferPreExistingDatasetToTempTable();

  // --- Rows given by the calling program, free queries
  //     (data_open_external.cpp, data_open_queries.cpp) ---
  // The temporary description of the external rows (the pre-existing
  // dataset of a dsExternal engine): one column per field, described by the
  // report title. Made once per dataset; the engine keeps it.
  TEngineMetaDataset* CreateTempMetaTableFromExternalDataSource();
  // An opened pipe whose dataset is not the engine's source yet becomes it;
  // the report component calls it before the report's data section loads.
  void AttachPipeDataset();
  // The temporary view over the report's current query, its rows run and
  // kept as the pre-existing dataset; nothing is run again while the query
  // is unchanged. Errors of the query are raised when `raiseErrors`, else
  // the view is none.
  TEngineMetaDataset* UpdateTempMetaViewFromDesignSql(bool raiseErrors);
  // The engine becomes a free query over `view` (a dictionary view): its
  // rows run first, so that a failing query leaves the engine as it was.
  void ChangeSqlQuery(TEngineMetaDataset& view);

 private:
  friend class TEngineProgress;
  // Steps of the opening for the sources above; true when the engine's
  // statement must run over their rows.
  bool OpenSourceRows(bool wantParams);
  bool SourceQueryNeeded() const;
  void UseSourceRowsAsPrimary();
  TRealDataset& RealPrimary() const;
  bool SortingAndTruncatingWanted() const;
  void CloseOnAbort(const ECorvalenError& error);

 public:
  // --- Cube view (hypercube_engine.cpp) ---
  // The viewer's cube page applies: a report builder, two keys or more, no
  // joined report, no cross-tab and no framework on the first key.
  bool CanShowCube() const;
  // The viewer's chart page applies: a report builder, no cross-tab and a
  // totalizable final GField.
  bool CanShowChart() const;
  // The cube over the memory table, made on first use; none while the
  // final dataset is closed or the cube does not apply. It lives as long
  // as the memory table it indexes.
  THypercube* GetHypercube();

 private:
  TEngineProgress* progress_ = nullptr;
  // Its dataset may be the one the memory table reads: freed after it.
  std::unique_ptr<TDataPipe> pipe_ = std::make_unique<TDataPipe>(*this);

  // The pre-existing dataset, owned or a source report's; the primary rows
  // when primaryIsPreExisting_. The description of its copy in the memory
  // connector stands in for the first source dataset's while it lives.
  TRealDataset* preExisting_ = nullptr;
  std::unique_ptr<TRealDataset> ownedPreExisting_;
  bool primaryIsPreExisting_ = false;
  std::unique_ptr<TEngineMetaDataset> tempCopyDescription_;
  TEngineMetaDataset* copiedDescription_ = nullptr;
  // The descriptions of external rows, kept with the engine: the datasets
  // and GFields of a loaded report point to them. The last one describes
  // `externalDescribed_` while it is the pre-existing dataset.
  std::vector<std::unique_ptr<TEngineMetaDataset>> externalDescriptions_;
  const TRealDataset* externalDescribed_ = nullptr;
  // The temporary view over the report's query and its rows, while they are
  // the pre-existing dataset.
  TEngineMetaDataset* designSqlView_ = nullptr;
  const TRealDataset* designSqlRows_ = nullptr;
  // Declared after the primary dataset, whose rows it reads: freed first.
  std::unique_ptr<TMemoryTable, TMemoryTableDeleter> memTable_;
};

// The reserved words that MakeSqlName always quotes (compared without case).
bool IsSqlReservedWord(const std::string& word);

}  // namespace qy
