// Report joins: this report's grouped rows combined with those of a joined
// report, key by key. Merge adds the joined report's keys and sums; intersect
// keeps the rows whose key the joined report has; exclude keeps the others;
// parallel puts the joined report's values beside this report's, by key or,
// for periods and frameworks, by position.
#include <limits>

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/memory/memory_table.h"
#include "dataengine/engine/passes/computation_passes.h"
#include "lib/messages.h"

namespace qy {

namespace {

// The position in `table`'s search record of the key whose memory GField is
// `field`.
int JoinSearchPosition(const TDataEngine& engine, const TGField* field) {
  for (int k = 0; k < engine.KeyCount; ++k)
    if (engine.Key(k).MemGField() == field) return k;
  RaiseError(Msg::InternalError, "TDataEngine.CopyJoinKey");
}

// The key of `record` (a record of `from`'s memory table) into the search
// record of `to`, each key's value going to its mapped key's place.
void CopyJoinKey(const TDataEngine& from, const TDataRecord& record, const TDataEngine& toEngine,
                 TMemoryTable& to) {
  if (!to.KeyRecord) RaiseError(Msg::InternalError, "TDataEngine.CopyJoinKey");
  TDataRecord& search = *to.KeyRecord;
  for (int k = 0; k < search.Count(); ++k) {
    const TGField* mem = from.Key(k).MemGField();
    search.SetValue(JoinSearchPosition(toEngine, mem->MappedGField),
                    record.Value(mem->MemFieldIndex));
  }
}

// The joined value of table field `i`: the joined record's value at the
// memory position of the field's mapped GField; null without one.
const TValue* JoinedValue(const TMemoryTable& table, int i, const TDataRecord& joined) {
  const TGField* g = table.FieldGFields[std::size_t(i)];
  if (!g || !g->MappedGField || g->MappedGField->MemFieldIndex < 0) return nullptr;
  return &joined.Value(g->MappedGField->MemFieldIndex);
}

bool JoinCopiesType(TDataType type) {
  return type == dtString || type == dtInteger || type == dtFloat || type == dtDateTime ||
         type == dtBoolean;
}

bool IsJoinKeyField(const TGField* g) { return g->KeyStatus != ksNone; }

// The summed value of a field both reports have; integers raise on an
// overflow instead of wrapping.
void AddJoinedValue(TDataRecord& record, int i, const TValue& joined) {
  if (joined.IsNull()) return;
  if (record.Defs().GetFieldType(i) == dtInteger) {
    const std::int64_t sum = std::int64_t(record.GetValueAsInteger(i)) + joined.AsInteger();
    if (sum < std::numeric_limits<std::int32_t>::min() ||
        sum > std::numeric_limits<std::int32_t>::max())
      RaiseError(Msg::InternalError, "TDataEngine.JoinMerge");
    record.SetValue(i, TValue::Integer(std::int32_t(sum)));
  } else {
    record.SetValue(i, TValue::Float(record.GetValueAsFloat(i) + joined.AsFloat()));
  }
}

}  // namespace

// --- Loading and checking ---------------------------------------------------

void TDataEngine::SetJoinedReportName(const std::string& name) {
  if (name == JoinedReportName) return;
  JoinedReportName = name;
  LoadJoinedReport();
}

void TDataEngine::SetReportJoinMode(TReportJoinMode mode) {
  ReportJoinMode = mode;
  CheckJoinValidity();
}

// The host loads the report file into a child component (or finds it
// missing); the engine checks that it can be joined.
void TDataEngine::LoadJoinedReport() {
  const std::string name = JoinedReportName;
  if (name.empty()) return CloseJoinedReport();
  CheckNotLoading(name);
  TDataEngine* joined = Host.LoadJoinedReport(name);
  if (joined && joined == JoinedDataEngine) return;
  CloseJoinedReport();
  if (!joined) RaiseError(Msg::FileNotFound, name);
  JoinedReportName = name;
  JoinedDataEngine = joined;
  try {
    if (joined->KeyCount == 0) RaiseError(Msg::JoinWithoutAnalysisKey, name);
    if (SummaryModesRequested(*joined, {smAvg, smMin, smMax}) || CountRequested(*joined))
      RaiseError(Msg::JoinSummaryNotTotal, name);
    if (joined->CrosstabMode() != crNone) RaiseError(Msg::JoinWithCrossTab, name);
    CheckJoinValidity();
  } catch (...) {
    CloseJoinedReport();
    throw;
  }
}

void TDataEngine::CloseJoinedReport() {
  if (!JoinedDataEngine) return;
  for (TGField* g : FinalGFields) g->SetMappedGField(nullptr);
  for (TGField* g : PrimaryGFields) g->SetMappedGField(nullptr);
  TDataEngine* joined = JoinedDataEngine;
  JoinedDataEngine = nullptr;
  JoinedReportName.clear();
  Host.CloseJoinedReport(*joined);
}

void TDataEngine::CheckJoinValidity() const {
  if (Key(0).Periodicity == prNone) return;
  if (ReportJoinMode == rjIntersect || ReportJoinMode == rjExclude)
    RaiseError(Msg::JoinModeOnPeriods);
  if (ReportJoinMode == rjParallel && KeyCount != 1) RaiseError(Msg::ParallelWithTwoPeriodKeys);
}

void TDataEngine::CheckJoinMapping() const {
  if (!JoinedDataEngine) return;
  const TDataEngine& joined = *JoinedDataEngine;
  if (KeyCount != joined.KeyCount) RaiseError(Msg::JoinKeysDiffer);
  for (int k = 0; k < KeyCount; ++k) {
    const TKeyInfo& mine = Key(k);
    const TKeyInfo& theirs = joined.Key(k);
    if (!mine.PrimaryGField || mine.PrimaryGField->MappedGField != theirs.PrimaryGField)
      RaiseError(Msg::JoinMappingIncorrect,
                 mine.PrimaryGField ? mine.PrimaryGField->Description() : "");
    if (mine.Periodicity != theirs.Periodicity || mine.PrefixLength != theirs.PrefixLength ||
        mine.FrameworkName != theirs.FrameworkName)
      RaiseError(Msg::JoinKeysDiffer);
  }
  for (const TGField* g : FinalGFields) {
    if (g->Origin != orData) continue;
    if (g->Summarized) {
      if (!g->MappedGField) RaiseError(Msg::JoinMappingUndefined, g->Description());
      if (!g->MappedGField->Summarized) RaiseError(Msg::JoinMappingIncorrect, g->Description());
    } else if (!IsJoinKeyField(g) && g->MappedGField && g->MappedGField->Summarized) {
      RaiseError(Msg::JoinMappingIncorrect, g->Description());
    }
  }
  CheckJoinValidity();
}

void TDataEngine::PrepareJoinedReport() {
  if (!JoinedDataEngine) RaiseError(Msg::InternalError, "TDataEngine.ComputeAnalysis");
  CheckJoinMapping();
  JoinedDataEngine->OpenData(false);
  JoinedDataEngine->CheckIndirectMode();
  if (!JoinedDataEngine->MemTable())
    RaiseError(Msg::InternalError, "TDataEngine.PrepareJoinedReport");
}

// --- The joins --------------------------------------------------------------

void TDataEngine::JoinMerge() {
  TMemoryTable& table = *MemTable();
  TMemoryTable& joined = *JoinedDataEngine->MemTable();
  const bool framework = BuiltOnFramework();
  if (!framework) table.SetAnalysisIndex();
  for (std::int64_t j = 0; j < joined.RecordCount(); ++j) {
    const TDataRecord& from = *joined.GetRecords(j);
    bool created = false;
    if (framework) {
      table.SetCurrentRecordID(j);
    } else {
      CopyJoinKey(*JoinedDataEngine, from, *this, table);
      created = table.FindOrCreateRecordOnKey();
    }
    TDataRecord* record = table.GetRecords(table.CurrentPosition());
    if (!record) RaiseError(Msg::InternalError, "TDataEngine.JoinMerge");
    for (int i = 0; i < record->Count(); ++i) {
      const TGField* g = table.FieldGFields[std::size_t(i)];
      const TValue* value = JoinedValue(table, i, from);
      if (!value || IsJoinKeyField(g) || table.FieldColumns[std::size_t(i)] >= 0) continue;
      const TDataType type = table.FieldDefs.GetFieldType(i);
      if (g->Summarized && (type == dtInteger || type == dtFloat))
        AddJoinedValue(*record, i, *value);
      else if (created && JoinCopiesType(type)) record->SetValue(i, *value);
    }
  }
}

void TDataEngine::JoinIntersectOrExclude() {
  if (ReportJoinMode != rjIntersect && ReportJoinMode != rjExclude)
    RaiseError(Msg::InternalError, "TDataEngine.JoinIntersectOrExclude");
  TMemoryTable& table = *MemTable();
  TMemoryTable& joined = *JoinedDataEngine->MemTable();
  joined.SetAnalysisIndex();
  const bool keepFound = ReportJoinMode == rjIntersect;
  // The rows keep their order; the table's own index goes with the deletions.
  table.FreezeOrder();
  table.DeleteRecordsWhere([&](const TDataRecord& record) {
    CopyJoinKey(*this, record, *JoinedDataEngine, joined);
    return joined.KeyExists() != keepFound;
  });
}

void TDataEngine::JoinParallel() {
  TMemoryTable& table = *MemTable();
  TMemoryTable& joined = *JoinedDataEngine->MemTable();
  const TPeriodicity periodicity = Key(0).Periodicity;
  const bool byKey = (periodicity == prDay || periodicity == prNone) && !BuiltOnFramework();
  if (byKey) table.SetAnalysisIndex();
  const std::int32_t firstPeriod =
      table.RecordCount() > 0 && Key(0).MemGField()->MemFieldIndex >= 0
          ? table.GetRecords(0)->GetValueAsInteger(Key(0).MemGField()->MemFieldIndex)
          : 0;
  for (std::int64_t j = 0; j < joined.RecordCount(); ++j) {
    const TDataRecord& from = *joined.GetRecords(j);
    bool created = false;
    if (byKey) {
      CopyJoinKey(*JoinedDataEngine, from, *this, table);
      created = table.FindOrCreateRecordOnKey();
    } else if (j < table.RecordCount()) {
      table.SetCurrentRecordID(j);
    } else {
      if (periodicity == prDay || periodicity == prNone || !table.KeyRecord)
        RaiseError(Msg::InternalError, "TDataEngine.JoinParallel");
      // The periods after this report's last one continue its numbering.
      table.KeyRecord->SetValue(0, TValue::Integer(std::int32_t(firstPeriod + j)));
      created = table.FindOrCreateRecordOnKey();
    }
    TDataRecord* record = table.GetRecords(table.CurrentPosition());
    if (!record) RaiseError(Msg::InternalError, "TDataEngine.JoinParallel");
    for (int i = 0; i < record->Count(); ++i) {
      const TGField* g = table.FieldGFields[std::size_t(i)];
      if (!g) continue;
      if (g->Origin == orCalc && g->CalcMode == caParallel) {
        const TGField* base = g->BaseGField;
        if (!base || !base->MappedGField || base->MappedGField->MemFieldIndex < 0) continue;
        const TValue& value = from.Value(base->MappedGField->MemFieldIndex);
        if (table.FieldDefs.GetFieldType(i) == dtInteger)
          record->SetValue(i, TValue::Integer(value.AsInteger()));
        else record->SetValue(i, TValue::Float(value.AsFloat()));
        continue;
      }
      const TValue* value = JoinedValue(table, i, from);
      if (created && value && !IsJoinKeyField(g) && !g->Summarized &&
          JoinCopiesType(table.FieldDefs.GetFieldType(i)))
        record->SetValue(i, *value);
    }
  }
}

}  // namespace qy
