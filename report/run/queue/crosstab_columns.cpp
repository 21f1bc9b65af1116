// Crosstab columns: the report's data engine lays a collective field out as
// one data field per key value ("Amount:North", "Amount:South"...); the main
// detail block prints such a field once per column, each print reading the
// data field of its column.
#include "dataengine/engine/memory/memory_table.h"
#include "dataengine/engine/passes/computation_passes.h"
#include "report/model/report_field.h"
#include "report/run/data/report_data.h"
#include "report/run/device_report.h"

namespace qy {

namespace {

const TDataEngine* ReportEngine(const TDeviceReport* report) {
  const auto* data = report ? dynamic_cast<const TReportData*>(report->Data) : nullptr;
  return data ? &data->Engine() : nullptr;
}

}  // namespace

int TReportDevice::CrosstabMode() const {
  // Asked twice a row by the main detail block: no cross cast.
  return LoadedReport && LoadedReport->Data ? LoadedReport->Data->CrosstabKind() : 0;
}

std::int32_t TReportDevice::CrosstabValueCount() const {
  const TDataEngine* engine = ReportEngine(LoadedReport);
  return engine && engine->MemTable() ? std::int32_t(qy::CrosstabValueCount(*engine)) : 0;
}

std::string TReportDevice::CrosstabValue(std::int32_t column) const {
  const TDataEngine* engine = ReportEngine(LoadedReport);
  return engine && engine->MemTable() ? CrosstabValues(*engine, column) : std::string();
}

bool TReportDevice::IsCrosstabColumn(const TReportField& field) const {
  const std::string& name = field.DbFieldName;
  if (name.empty() || name.back() != ':' || &field.Block() != MainDetailBlock() ||
      CrosstabMode() == 0 || CrosstabValueCount() == 0 || !Data)
    return false;
  return Data->FieldType(name + CrosstabValue(0)).has_value();
}

std::string TReportDevice::DataFieldName(const TReportField& field) const {
  if (CrosstabColumn < 0 || !IsCrosstabColumn(field)) return field.DbFieldName;
  return field.DbFieldName + CrosstabValue(CrosstabColumn);
}

const std::vector<TValue>* TReportDevice::CrosstabTotals() const {
  const TDataEngine* engine = ReportEngine(LoadedReport);
  const TMemoryTable* table = engine ? engine->MemTable() : nullptr;
  if (!table || !table->TotalRecord) return nullptr;
  const TDataRecord& totals = *table->TotalRecord;
  crosstabTotals_.clear();
  crosstabTotals_.reserve(std::size_t(totals.Count()));
  for (int i = 0; i < totals.Count(); ++i) crosstabTotals_.push_back(totals.Value(i));
  return &crosstabTotals_;
}

// The place of the field's first column ("name:" + first key value) among
// the totals record's fields.
std::int32_t TReportDevice::DataFieldIndex(const TReportField& field) const {
  const TDataEngine* engine = ReportEngine(LoadedReport);
  const TMemoryTable* table = engine ? engine->MemTable() : nullptr;
  if (!table || !table->TotalRecord || CrosstabValueCount() == 0) return -1;
  return table->TotalRecord->Defs().FieldNoByName(field.DbFieldName + CrosstabValue(0));
}

}  // namespace qy
