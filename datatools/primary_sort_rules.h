// The primary sort without a window: the order in which a view's or a free
// query's rows already arrive, read from its ORDER BY, and the criteria the
// primary sort dialog's rows give.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "dataengine/engine/data_engine.h"

namespace qy {

// The columns of the query's last ORDER BY (outside quotes), each with its
// descending flag, without table qualifiers or name delimiters; none when
// the query states no order.
std::vector<std::pair<std::string, bool>> QueryOrder(const std::vector<std::string>& sqlLines);

// Whether the engine knows in which order its source's rows arrive, with
// the criteria in `entries`: a view or query whose ORDER BY names primary
// columns only, read by the SQL builder's parser (a query the builder
// cannot model has its last ORDER BY read as text); tables (the engine
// sorts them itself) with no criteria. A source report, or a query without
// an order, is not known.
bool FindPrimarySort(TDataEngine& engine, std::vector<TDataEngine::TSortEntry>& entries);

// One row of the dialog: the field chosen (none for "[Néant]") and whether
// "Croissant" is checked.
struct TSortRow {
  TGField* field = nullptr;
  bool ascending = true;
};
// The criteria of the rows in order, a row without a field skipped.
std::vector<TDataEngine::TSortEntry> CriteriaFromRows(const std::vector<TSortRow>& rows);

}  // namespace qy
