// Building the engine's grouped memory table: one record per distinct key
// combination into which the primary rows are cumulated, spread over one
// column per cross-tab value when the last key is a cross-tab key.
#pragma once

#include <memory>

#include "dataengine/engine/memory/memory_table.h"

namespace qy {

// Puts the engine in its memory-table mode and makes its grouped table over
// `primary` (an open dataset running the engine's statement), opened and
// empty; LoadSummarizedData then fills it.
std::unique_ptr<TMemoryTable> CreateGroupedMemTable(TDataEngine& engine, TRealDataset& primary);

}  // namespace qy
