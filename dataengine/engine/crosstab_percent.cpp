// Cross-tab cells as percentages of their row's total.
#include "dataengine/engine/gfield.h"
#include "dataengine/engine/memory_table.h"
#include "lib/value.h"

namespace qy {

void TMemoryTable::ComputeCrossTabPercent() {
  for (std::int64_t p = 0; p < RecordCount(); ++p) {
    TDataRecord& r = *GetRecords(p);
    for (int i = 0; i < FieldDefs.Count(); ++i) {
      const TGField* g = FieldGFields[std::size_t(i)];
      if (!g || FieldColumns[std::size_t(i)] < 0 || FieldDefs.GetFieldType(i) != dtFloat || !r.HasValue(i)) continue;
      // The total is read from the field's own column and is not rewritten here. A cell of 30 in a
      // row totalling 120 becomes 25; a zero total leaves the cell as it was.
      const long double total = r.GetValueAsFloat(g->MemFieldIndex);
      if (total != 0) r.SetValue(i, TValue::Float(r.GetValueAsFloat(i) * 100 / total));
    }
  }
}

}  // namespace qy
