// TMemoryTable: the data engine's in-memory result table. It is filled by a
// plain copy of the primary rows, by grouping them on the break keys
// (grouped_loading.cpp), or record by record by a caller; every later pass
// reads it through the dataset interface instead of the primary dataset.
//
// Each record remembers the primary row it was copied from (-1 for a
// grouped or added record), so a picture is fetched from the right row even
// after the table was sorted, filtered or truncated.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dataengine/engine/temp_meta_field.h"
#include "env/real_table.h"
#include "lib/records.h"

namespace qy {

class TDataEngine;
class TFramework;
class TGField;
class THypercube;

// Frees the cube where its class is known (cube/), which reads this table.
struct THypercubeDeleter {
  THypercubeDeleter() = default;
  THypercubeDeleter(std::default_delete<THypercube>) {}  // NOLINT: from std::make_unique
  void operator()(THypercube* cube) const;
};

enum TLoadingStatus : std::uint8_t {
  lsClosed,
  lsOpen,
  lsPreLoaded,
  lsLoading,
  lsStopped,
  lsLoaded
};

// Called every 100 primary rows; setting the flag stops the loading.
using TLoadProgress = std::function<void(std::int64_t row, bool& stop)>;

class TMemoryTable : public TCustomMemoryTable {
 public:
  // `primary` is the dataset whose rows the table copies or groups.
  TMemoryTable(TDataEngine& engine, TRealDataset& primary);
  ~TMemoryTable() override;

  TQyFieldDefs FieldDefs;
  TLoadingStatus Status = lsClosed;
  std::unique_ptr<TDataRecord> TotalRecord;
  // The cross-tab values, sorted; present only in a cross-tab table.
  std::unique_ptr<TDataIndex> CrossTabIndex;
  std::unique_ptr<TDataRecord> CrossTabKeyRecord;
  // Per table field: its GField, and its cross-tab column (-1: none).
  std::vector<TGField*> FieldGFields;
  std::vector<std::int32_t> FieldColumns;
  // Per table field: the column it shows: its GField's, or for a cross-tab
  // column a copy named after the column's value (owned by the table).
  std::vector<const TEngineMetaField*> FieldMetaFields;

  TDataEngine& GetDataEngine() const { return engine_; }
  TRealDataset& Primary() const { return primary_; }
  bool IsCrossTab() const { return CrossTabIndex != nullptr; }

  // Adds a table field shown for `gfield`, in cross-tab column `column`.
  void AddTableField(const std::string& name, TDataType type, TGField* gfield, std::int32_t column);

  // Plain copy of the primary rows; `limit` 0 copies them all.
  void LoadData(std::int64_t limit, const TLoadProgress& progress = {});

  std::int64_t RecordCount() const;
  // Room for `count` records before a full load.
  void Reserve(std::int64_t count) { rows_.reserve(std::size_t(count)); }
  TDataRecord* GetRecords(std::int64_t position) const;
  std::int64_t CurrentPosition() const { return position_; }
  void SetCurrentRecordID(std::int64_t position);
  void SetCurrentDataPosition(std::int64_t id);
  void SetSingleFilter(int fieldNo, const std::string& value);
  void Reverse();
  bool Reversed() const;
  void FreezeOrder();
  void InsertRecord(std::int64_t position);
  std::int64_t DeleteRecordsFrom(std::int64_t position);
  // Deletes, in one sweep, every record `doomed` accepts; the others keep
  // their order. Returns the number deleted.
  std::int64_t DeleteRecordsWhere(const std::function<bool(const TDataRecord&)>& doomed);
  // Activates an index on the fields `names`, each descending when its
  // `descending` entry is set; texts compare with letter case.
  void SetSortIndex(const TStringList& names, const std::vector<bool>& descending);
  // The primary row the record of that identifier was copied from, -1 when none.
  std::int64_t PrimaryRowOf(std::int64_t id) const { return rows_.at(std::size_t(id)).PrimaryRow; }

  // --- Grouped loading (grouped_loading.cpp) ---
  void ComputeCrossTabValues();
  void ComputeCrossTabKeyRecord();
  void SetAnalysisIndex();
  void LoadSummarizedData();
  // The bytes of primary rows the pass over the cross-tab values keeps for
  // the grouping, at most (beyond, the grouping reads the rows again); and
  // whether the last grouped loading read the kept rows.
  static constexpr std::size_t kKeptRowsLimit = std::size_t(24) << 20;
  bool LoadedFromKeptRows() const { return loadedFromKeptRows_; }
  // Grouped loading on the rows of `framework` (the first key's), with its
  // descriptions in `language`; the framework stays the caller's.
  void LoadDataWithFramework(TFramework& framework, const std::string& language);
  // The same on the engine's framework, loaded first, in its current
  // language; its error log is shown at the end.
  void LoadDataWithFramework();
  bool FindOrCreateRecordOnKey();
  void CumulatePrimaryRecord(bool subtract);
  void InitializeRecordForMinMax();
  void IncCounter(std::int64_t id, std::int32_t column);
  std::int64_t CounterValue(std::int64_t id, std::int32_t column) const;
  void ComputeCountAndAverage();
  void ClearCounters();
  // Percent mode: each cross-tab cell becomes its share of its GField's
  // total column (a total of 0 leaves the row's cells as they are).
  void ComputeCrossTabPercent();
  // Gives every table field the column it shows (FieldMetaFields).
  void SetFieldMetaFields(const std::string& totalTerm);
  // Empties the Min and Max fields of the cells that received no row.
  void EmptyUnreachedSeeds();

  // --- The dataset interface ---
  bool GetActive() override { return Status != lsClosed; }
  bool GetBOF() override { return position_ < 0; }
  bool GetEOF() override { return position_ >= RecordCount(); }
  void ReadSmallFields() override;
  void Close() override;
  void First() override;
  std::int32_t DataRowIndex() const override { return std::int32_t(position_); }
  void GetFieldDefs(TQyFieldDefs& defs) override { defs.Assign(FieldDefs); }
  void Last() override;
  void Next() override;
  void Open() override;
  void Prior() override;
  void AppendRecord() override;
  void CancelFilter() override;
  void ClearIndexes() override;
  std::string CreateTable(const std::string& name, const TQyFieldDefs& defs,
                          std::uint8_t keyCount) override;
  void DeleteRecord() override;
  void DeleteTable() override;
  void Empty() override;
  void Filter(const TStringList& names, const TStringList& conditions) override;
  std::int32_t GetRecordID() override { return std::int32_t(position_); }
  bool GotoKey() override;
  void GotoRecordID(std::int32_t id) override;
  bool KeyExists() override;
  void PostRecord() override;
  void SelectTable(const std::string& name) override;
  void SetIndex(const TStringList& names, std::uint8_t flag, bool descending) override;
  void SetSingleIndex(const std::string& name, std::uint8_t flag, bool descending) override;
  const TDataRecord* CurrentRecord() override;
  void ReadImage(std::uint16_t fieldNo) override;
  // A plain copy's picture field: its GField's primary field, read on the
  // record's primary row. Grouped and cross-tab fields hold none.
  std::uint32_t ReadPicture(std::uint16_t fieldNo) override;

 private:
  struct TRow {
    std::unique_ptr<TDataRecord> Record;
    std::int64_t PrimaryRow = -1;
    // Rows cumulated, per cross-tab column (one entry without cross-tab).
    std::vector<std::int64_t> Counters;
  };

  void CheckNoIndex(const char* operation) const;
  TDataRecord& NewRecord(std::int64_t position);
  void Renumber(std::size_t from);
  void CopyPrimaryRow(TDataRecord& record);
  void MovePrimaryTo(std::int64_t row);
  std::int32_t CurrentColumn();
  // The cross-tab values in column order when they are all integers (the
  // column of a row is then found among plain numbers), else empty.
  void ListIntegerColumns();
  // A field the grouped loading adds primary rows into: the table field,
  // its GField, the primary field it reads and its cross-tab column (-1 all).
  // `Direct` says how a sum is added without the general conversions: 0 not
  // (CumulateValue), 1 a float sum of a float or integer field, 2 an integer
  // sum of an integer field; `Source` is then the primary field.
  struct TCumulated {
    int Field;
    const TGField* GField;
    int PrimaryIndex;
    std::int32_t Column;
    std::uint8_t Direct = 0;
    const TDbField* Source = nullptr;
  };
  std::vector<TCumulated> CumulatedFields() const;
  // Adds the primary row into `record`; without cross-tab, its count goes to
  // `counts` (by identifier) when given, else to the record's counters.
  void CumulateInto(TDataRecord& record, std::int32_t column, const std::vector<TCumulated>& fields,
                    std::vector<std::int64_t>* counts = nullptr);
  bool IsKeyField(int field) const;
  // `indexed` false leaves the new record out of the analysis index (the
  // grouped loading adds the records of exact keys in one sort at the end).
  void AppendKeyedRecord(std::int32_t firstKeyValue, bool replaceFirst, bool indexed = true);
  // Adds the records from `from` on to the active index, sorted once.
  void IndexRecordsFrom(std::size_t from);
  bool IndexIntegerKeysInOrder(std::size_t from);
  void InitializeMinMax(TDataRecord& record);
  void WriteKeyRecord();
  // The primary fields the grouped loading reads: the keys' and those of
  // the data fields it may add up or copy.
  std::vector<int> GroupingPrimaryFields() const;

  TDataEngine& engine_;
  TRealDataset& primary_;
  std::vector<TRow> rows_;
  std::int64_t position_ = -1;
  std::unique_ptr<TDataIndex> activeIndex_;
  std::unique_ptr<TDataIndex> savedIndex_;
  // The number of primary rows read so far by the running load.
  TQyFieldDefs crossTabDefs_;
  std::vector<std::int32_t> integerColumns_;
  // The primary rows were all kept by the pass over the cross-tab values:
  // the grouped loading reads them from there (TRealDataset::NextKeptRow).
  bool replayKeptRows_ = false;
  std::int64_t keptRows_ = 0;
  bool loadedFromKeptRows_ = false;
  std::vector<std::unique_ptr<TTempMetaField>> columnMetaFields_;

 public:
  // The cube view over these records (TDataEngine::GetHypercube). It refers
  // to them by identifier and shares their values, so it goes with them:
  // declared last, it is freed first.
  std::unique_ptr<THypercube, THypercubeDeleter> Hypercube;
};

}  // namespace qy
