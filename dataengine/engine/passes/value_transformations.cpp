// The transformations of field values: multiplying factor, smoothing and
// rounding. An empty value stays empty.
#include <vector>

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/memory/memory_table.h"
#include "dataengine/engine/passes/computation_passes.h"
#include "dataengine/engine/passes/pass_support.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/value.h"

namespace qy {

namespace {

// The table fields whose GField has transformation `t`.
std::vector<int> TransformedFields(const TMemoryTable& table, TFieldTransformation t) {
  std::vector<int> fields;
  for (int i = 0; i < table.FieldDefs.Count(); ++i)
    if (const TGField* g = table.FieldGFields[std::size_t(i)]; g && g->Has(t)) fields.push_back(i);
  return fields;
}

// Stores `x` into a number field: rounded, halves to even, in an integer
// field; as it is in a float field; any other type is message 2 (`detail`).
void StoreNumber(TDataRecord& r, int i, long double x, const char* detail) {
  switch (r.Defs().GetFieldType(i)) {
    case dtInteger: r.SetValue(i, TValue::Integer(RoundIntoInteger(x, detail))); break;
    case dtFloat: r.SetValue(i, TValue::Float(x)); break;
    default: RaiseError(Msg::InternalError, detail);
  }
}

long double NumberOf(const TDataRecord& r, int i) { return r.Value(i).AsFloat(); }

// A transformation applies to integer and float fields only.
void CheckNumberFields(const TMemoryTable& table, const std::vector<int>& fields,
                       const char* detail) {
  if (table.RecordCount() == 0) return;
  for (const int i : fields)
    if (table.FieldDefs.GetFieldType(i) != dtInteger && table.FieldDefs.GetFieldType(i) != dtFloat)
      RaiseError(Msg::InternalError, detail);
}

}  // namespace

void TComputationPasses::ComputeMultiplyingFactor() {
  if (!AnyFinal([](const TGField& g) { return g.Has(tfMultiply); })) return;
  TMemoryTable& table = Table();
  const std::vector<int> fields = TransformedFields(table, tfMultiply);
  CheckNumberFields(table, fields, "TDataEngine.ComputeMultiplyingFactor");
  for (std::int64_t p = 0; p < table.RecordCount(); ++p) {
    Tick(p);
    TDataRecord& r = *table.GetRecords(p);
    for (const int i : fields) {
      if (!r.HasValue(i)) continue;
      const long double factor = table.FieldGFields[std::size_t(i)]->MultiplyFactor;
      StoreNumber(r, i, NumberOf(r, i) * factor, "TDataEngine.ComputeMultiplyingFactor");
    }
  }
}

// A three-record moving average over the whole table in its order, each
// average taken on unsmoothed values: the first and last records weigh
// themselves twice.
void TComputationPasses::ComputeSmoothing() {
  if (!AnyFinal([](const TGField& g) { return g.Has(tfSmooth); })) return;
  TMemoryTable& table = Table();
  const std::int64_t n = table.RecordCount();
  const std::vector<int> fields = TransformedFields(table, tfSmooth);
  CheckNumberFields(table, fields, "TDataEngine.ComputeSmoothing");
  if (n < 2) return;
  // The unsmoothed value of each field in the previous record.
  std::vector<long double> previous(fields.size());
  for (std::int64_t p = 0; p < n; ++p) {
    Tick(p);
    TDataRecord& r = *table.GetRecords(p);
    const TDataRecord* next = p + 1 < n ? table.GetRecords(p + 1) : nullptr;
    for (std::size_t k = 0; k < fields.size(); ++k) {
      const int i = fields[k];
      const long double x = NumberOf(r, i);
      long double average;
      if (p == 0) average = (2 * x + NumberOf(*next, i)) / 3;
      else if (!next) average = (previous[k] + 2 * x) / 3;
      else average = (previous[k] + x + NumberOf(*next, i)) / 3;
      previous[k] = x;
      StoreNumber(r, i, average, "TDataEngine.ComputeSmoothing");
    }
  }
}

void TComputationPasses::ComputeRounding() {
  if (!AnyFinal([](const TGField& g) { return g.Has(tfRound); })) return;
  TMemoryTable& table = Table();
  const std::vector<int> fields = TransformedFields(table, tfRound);
  CheckNumberFields(table, fields, "TDataEngine.ComputeRounding");
  for (std::int64_t p = 0; p < table.RecordCount(); ++p) {
    Tick(p);
    TDataRecord& r = *table.GetRecords(p);
    for (const int i : fields) {
      if (!r.HasValue(i)) continue;
      const long double rounded =
          QyRound(NumberOf(r, i), table.FieldGFields[std::size_t(i)]->RoundDigits);
      StoreNumber(r, i, rounded, "TDataEngine.ComputeRounding");
    }
  }
}

}  // namespace qy
