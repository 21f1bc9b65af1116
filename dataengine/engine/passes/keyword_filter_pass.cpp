// The keyword filter pass: only the records whose texts hold every keyword
// stay.
#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/memory/keyword_filter.h"
#include "dataengine/engine/memory/memory_table.h"
#include "dataengine/engine/passes/computation_passes.h"
#include "lib/strings/text_routines.h"

namespace qy {

// A filter holding no keyword (only blanks and "+") keeps every record.
void TComputationPasses::ComputeKeywordFilter() {
  const std::vector<std::string> keywords = SplitKeywords(engine_.KeywordFilter);
  if (keywords.empty()) return;
  TMemoryTable& table = Table();
  // The records to delete are found first, so that a stop leaves the table
  // whole; they then go in one sweep.
  std::vector<bool> doomed(std::size_t(table.RecordCount()));
  std::vector<std::string> texts;
  for (std::int64_t p = 0; p < table.RecordCount(); ++p) {
    Tick(p);
    const TDataRecord& r = *table.GetRecords(p);
    texts.clear();
    for (int f = 0; f < r.Count(); ++f) {
      const TDataType type = r.Defs().GetFieldType(f);
      if ((type == dtString || type == dtMemo) && r.HasValue(f))
        texts.push_back(QyUppercase(r.GetValueAsLongString(f)));
    }
    doomed[std::size_t(p)] = !TextsHoldKeywords(keywords, texts);
  }
  table.DeleteRecordsWhere([&](const TDataRecord& r) { return doomed[std::size_t(r.RecNo)]; });
}

}  // namespace qy
