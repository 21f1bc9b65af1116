// Sorting the memory table on the sort GFields and truncating it to a
// number of records or to a percentage of the last sort GField's total.
#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/memory/memory_table.h"
#include "dataengine/engine/passes/computation_passes.h"
#include "lib/conversions.h"
#include "lib/value.h"

namespace qy {

namespace {
long double LastSortTotal(const TMemoryTable& table, const TGField& last) {
  return table.TotalRecord ? table.TotalRecord->Value(last.MemFieldIndex).AsFloat() : 0;
}
}  // namespace

// Rows that arrive already sorted and need nothing else are left alone.
void TComputationPasses::ComputeSortingAndTruncating() {
  std::string sort;
  engine_.MakeSort(false, sort);
  const bool acts = engine_.DataAccessMode == daIndirect ||
                    (sort != engine_.LastSort && !engine_.IsPrimarySorted()) ||
                    engine_.TruncateMode != trNone || engine_.MergesDatabases;
  if (!acts) return;
  if (engine_.SortCount() == 0) {
    // A grouped table's key order becomes its physical order.
    if (engine_.DataAccessMode == daIndirect && engine_.MemTable()) Table().FreezeOrder();
    return;
  }
  Table();
  if (sort != engine_.LastSort || engine_.MergesDatabases) SortTable();
  Table().FreezeOrder();
  if (engine_.TruncateMode != trNone) Truncate();
}

// The order of records with equal keys is not defined.
void TComputationPasses::SortTable() {
  TStringList names;
  std::vector<bool> descending;
  for (int i = 0; i < engine_.SortCount(); ++i) {
    names.push_back(engine_.GetSortGFields(i)->Name);
    descending.push_back(engine_.GetSortGFields(i)->SortDescending);
  }
  Table().ClearIndexes();
  Table().SetSortIndex(names, descending);
}

void TComputationPasses::Truncate() {
  TMemoryTable& table = Table();
  const TGField& last = *engine_.LastSortGField();
  const long double before = LastSortTotal(table, last);
  const std::int64_t count = table.RecordCount();
  std::int64_t removed = 0;
  if (engine_.TruncateMode == trCount) {
    removed = table.DeleteRecordsFrom(engine_.TruncateCount);
  } else {
    const long double threshold = before * engine_.TruncateCount / 100;
    long double running = 0;
    for (std::int64_t p = 0; p < count; ++p) {
      Tick(p);
      running += table.GetRecords(p)->Value(last.MemFieldIndex).AsFloat();
      if (running > threshold) {
        removed = table.DeleteRecordsFrom(p + 1);
        break;
      }
    }
  }
  long double after = 0;
  if (table.TotalRecord) {
    ComputeTotals();
    after = LastSortTotal(table, last);
  }
  engine_.TruncateResults = {{"0", std::to_string(count)},           {"1", std::to_string(removed)},
                             {"2", std::to_string(count - removed)}, {"3", QyFloatToStr(before)},
                             {"4", QyFloatToStr(before - after)},    {"5", QyFloatToStr(after)}};
}

// The rank is the record's place in the table: equal values get different
// ranks.
void TComputationPasses::ComputeRanks() {
  const std::vector<TGField*> ranks = CalcGFields(caRank);
  if (ranks.empty()) return;
  TMemoryTable& table = Table();
  for (std::int64_t p = 0; p < table.RecordCount(); ++p) {
    Tick(p);
    for (const TGField* g : ranks)
      table.GetRecords(p)->SetValue(g->MemFieldIndex, TValue::Integer(std::int32_t(p + 1)));
  }
}

}  // namespace qy
