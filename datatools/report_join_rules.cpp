/*
 * Links the columns of a report to those of a joined report, makes the first report's keys and
 * summaries follow the second's, and handles the cutting of a sorted result. The link is
 * MappedGField, which is read from both sides: from a joined field to the current one and back.
 * AutoMap sets links by column name, and ApplyMapping then rebuilds the keys from them;
 * CheckJoinOk does the same after insisting that each joined key is mapped. TJoinSnapshot records
 * the engine's join state so that Restore can undo these changes. The truncation functions read
 * the engine into a TTruncateState and write one back.
 */
#include "datatools/report_join_rules.h"

#include <algorithm>

#include "dataengine/engine/gfield.h"
#include "dataengine/engine/key_info.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/strings/collation.h"
#include "lib/value.h"

namespace qy {

namespace {

bool KeyRole(const TGField& g) { return g.KeyStatus != ksNone; }

// The current field mapped to the joined field `theirs`, or none.
TGField* MappedTo(const TGField* theirs) { return theirs ? theirs->MappedGField : nullptr; }

// Sets the current report's key `k` after the joined report's key `k`.
void SetKeyFromJoined(TDataEngine& engine, int k) {
  // A key whose column has no counterpart is skipped, leaving key `k` as it was; CheckJoinOk tests
  // for this before calling.
  const TKeyInfo& theirs = engine.JoinedDataEngine->Key(k);
  TGField* field = MappedTo(theirs.PrimaryGField);
  if (!field) return;
  TKeyInfo& mine = engine.Key(k);
  mine.SetPrimaryGField(field);
  mine.SetPeriodicity(theirs.Periodicity);
  mine.SetPrefixLength(theirs.PrefixLength);
  mine.SetFrameworkName(theirs.FrameworkName);
}

// Works from the last key down, so the remaining keys keep their index. The loop ends only because
// Clear lowers KeyCount.
void ClearKeys(TDataEngine& engine) {
  while (engine.KeyCount > 0) engine.Key(engine.KeyCount - 1).Clear();
}

}  // namespace

// Each column is replaced by its primary one and listed once, so a key shown through several
// columns gives a single row. Calculated columns without a key role are left out.
std::vector<TGField*> MappingRows(TDataEngine& joined) {
  std::vector<TGField*> rows;
  for (TGField* g : joined.FinalGFields) {
    if (g->Origin != orData && !KeyRole(*g)) continue;
    TGField* data = g->PrimaryGField();
    if (data && std::find(rows.begin(), rows.end(), data) == rows.end()) rows.push_back(data);
  }
  return rows;
}

std::vector<TGField*> MappingCandidates(TDataEngine& engine, const TGField& row) {
  std::vector<TGField*> list;
  for (TGField* g : engine.FinalGFields) {
    if (g->Origin != orData && !KeyRole(*g)) continue;
    TGField* data = g->PrimaryGField();
    if (!data || data->DataType() != row.DataType()) continue;
    // A column already mapped to this very row stays in the list, so the present choice can still
    // be shown; one mapped to another row is not offered twice.
    if (data->MappedGField && data->MappedGField != &row) continue;
    if (std::find(list.begin(), list.end(), data) == list.end()) list.push_back(data);
  }
  std::stable_sort(list.begin(), list.end(),
                   [collator = TTextCollator()](const TGField* a, const TGField* b) {
                     return collator(a->Description(), b->Description());
                   });
  return list;
}

void AutoMap(TDataEngine& engine) {
  if (!engine.JoinedDataEngine) return;
  for (TGField* row : MappingRows(*engine.JoinedDataEngine)) {
    TGField* mine = engine.FindGFieldFromDbmsName("", row->ColumnName);
    // A match that is not selected in the current report is left unmapped.
    if (mine && mine->Selected) mine->SetMappedGField(row);
  }
  ApplyMapping(engine);
}

void ApplyMapping(TDataEngine& engine) {
  if (!engine.JoinedDataEngine) return;
  // Keys are rebuilt before the other columns are visited, because the loop below skips whatever
  // has a key role by then. An unmapped column loses its summary, but its Totalized flag is not
  // touched.
  ClearKeys(engine);
  for (int k = 0; k < engine.JoinedDataEngine->KeyCount; ++k) SetKeyFromJoined(engine, k);
  for (TGField* g : engine.FinalGFields) {
    if (KeyRole(*g)) continue;
    if (g->MappedGField) {
      g->SetSummarized(g->MappedGField->Summarized);
      g->Totalized = g->MappedGField->Totalized;
    } else {
      g->SetSummarized(false);
    }
  }
}

TJoinModes JoinModes(TDataEngine& engine) {
  TJoinModes m;
  m.enabled = engine.JoinedDataEngine != nullptr;
  if (!m.enabled) return m;
  m.intersectExclude =
      !engine.BuiltOnFramework() && (engine.KeyCount == 0 || engine.Key(0).Periodicity == prNone);
  // This query also corrects the engine: no mode becomes merge, and so does intersect or exclude
  // when a framework or a periodic first key rules them out.
  if (engine.ReportJoinMode == rjNone) engine.ReportJoinMode = rjMerge;
  if (!m.intersectExclude &&
      (engine.ReportJoinMode == rjIntersect || engine.ReportJoinMode == rjExclude))
    engine.ReportJoinMode = rjMerge;
  m.mode = engine.ReportJoinMode;
  return m;
}

void CheckJoinOk(TDataEngine& engine) {
  if (!engine.JoinedDataEngine) return;
  TDataEngine& joined = *engine.JoinedDataEngine;
  // The first unmapped key raises an error, so ApplyMapping below finds a counterpart for each key
  // and leaves no gap when it rebuilds them.
  for (int k = 0; k < joined.KeyCount; ++k) {
    const TGField* theirs = joined.Key(k).PrimaryGField;
    if (!MappedTo(theirs))
      RaiseError(Msg::JoinKeyNotMapped, theirs ? const_cast<TGField*>(theirs)->Description() : "");
    SetKeyFromJoined(engine, k);
  }
  ApplyMapping(engine);
  engine.CheckJoinMapping();
  engine.UpdateParallelGFields();
  engine.CheckGFieldOrder();
}

// ----- Snapshot ---------------------------------------------------------------------

TJoinSnapshot::TJoinSnapshot(TDataEngine& engine)
    : engine_(engine), name_(engine.JoinedReportName), mode_(engine.ReportJoinMode) {
  for (int k = 0; k < engine.KeyCount; ++k) {
    const TKeyInfo& key = engine.Key(k);
    keys_.push_back({key.PrimaryGField, key.Periodicity, key.PrefixLength, key.FrameworkName,
                     key.CrosstabMode});
  }
  // The mapped field is kept by name, since closing the joined report would invalidate a pointer
  // into it. The current report's own fields are kept as pointers and must outlive the snapshot.
  for (TGField* g : engine.FinalGFields)
    if (g->Origin != orSystem)
      fields_.push_back({g, g->MappedGField ? g->MappedGField->Name : std::string(), g->Summarized,
                         g->Totalized});
}

void TJoinSnapshot::Restore() {
  // The joined report is reopened only when its name changed or its engine is gone. It has to come
  // first, because the mappings below are looked up in that engine.
  if (engine_.JoinedReportName != name_ || (!name_.empty() && !engine_.JoinedDataEngine)) {
    engine_.CloseJoinedReport();
    engine_.JoinedReportName.clear();
    if (!name_.empty()) {
      try {
        engine_.SetJoinedReportName(name_);
      } catch (const ECorvalenError&) {
        // The report the dialog opened on could not be read again: it stays
        // named so that the next run reports it.
        engine_.JoinedReportName = name_;
      }
    }
  }
  engine_.ReportJoinMode = mode_;
  for (TGField* g : engine_.FinalGFields) g->SetMappedGField(nullptr);
  ClearKeys(engine_);
  for (std::size_t k = 0; k < keys_.size(); ++k) {
    TKeyInfo& key = engine_.Key(int(k));
    key.SetPrimaryGField(keys_[k].field);
    key.SetPeriodicity(keys_[k].periodicity);
    key.SetPrefixLength(keys_[k].prefix);
    key.SetFrameworkName(keys_[k].framework);
    key.SetCrosstabMode(keys_[k].crosstab);
  }
  // Comes after the keys, so the saved flags replace anything the key setters did to them. A name
  // no longer found in the joined report leaves the field unmapped.
  for (const TFieldState& s : fields_) {
    s.field->Summarized = s.summarized;
    s.field->Totalized = s.totalized;
    if (!s.mapped.empty() && engine_.JoinedDataEngine)
      if (TGField* theirs = engine_.JoinedDataEngine->FindGField(s.mapped))
        s.field->SetMappedGField(theirs);
  }
}

// ----- Truncation -------------------------------------------------------------------

namespace {

TGField* RankColumn(const TDataEngine& engine) {
  for (TGField* g : engine.FinalGFields)
    if (g->Origin == orCalc && g->CalcMode == caRank) return g;
  return nullptr;
}

// Finds a share only while a truncate mode is set, and only one based on the last sort column.
TGField* ShareColumn(const TDataEngine& engine) {
  const TGField* sort = engine.LastSortGField();
  if (!sort || engine.TruncateMode == trNone) return nullptr;
  for (TGField* g : engine.FinalGFields)
    if (g->Origin == orCalc && g->CalcMode == caShare && g->BaseGField == sort) return g;
  return nullptr;
}

}  // namespace

TTruncateState TruncateState(const TDataEngine& engine) {
  TTruncateState s;
  const bool one = engine.SortCount() == 1;
  s.countEnabled = one;
  // Testing `one` first keeps LastSortGField from being used when there is no sort.
  s.percentEnabled = one && engine.LastSortGField()->GetTotalizable();
  s.mode = engine.TruncateMode;
  // The engine holds a single count, so both limits start from it; 0 keeps the defaults of
  // TTruncateState.
  if (engine.TruncateCount != 0) s.countLimit = s.percentLimit = engine.TruncateCount;
  if (engine.TruncateMode != trNone) {
    s.footer = engine.TruncateFooter;
    s.rank = s.rankGreyed = RankColumn(engine) != nullptr;
    s.share = s.shareGreyed = ShareColumn(engine) != nullptr;
  }
  return s;
}

bool PercentNeedsQuestion(const TDataEngine& engine) {
  const TGField* sort = engine.LastSortGField();
  return sort && sort->KeyStatus != ksNone;
}

void ApplyTruncate(TDataEngine& engine, const TTruncateState& state) {
  // Must be set before ShareColumn is called below, which finds nothing while the mode is trNone
  // and would let a second share be added.
  engine.TruncateMode = state.mode;
  if (state.mode == trNone) return;
  TGField* sort = engine.LastSortGField();
  if (state.mode == trCount) {
    engine.TruncateCount = state.countLimit;
  } else {
    engine.TruncateCount = state.percentLimit;
    engine.TruncateFooter = state.footer;
    if (sort) sort->Totalized = true;
  }
  // New columns go to the end, share before rank: with 5 columns they land at 5 and 6. Without a
  // sort column there is no base, so no share is added.
  if (state.share && !ShareColumn(engine) && sort)
    engine.AddShareGField(sort, engine.FinalGFieldCount());
  if (state.rank && !RankColumn(engine)) engine.AddRankGField(engine.FinalGFieldCount());
}

}  // namespace qy
