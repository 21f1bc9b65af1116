// A report's query stored as a view of its database in the dictionary: the
// names a view may take, and the view made from the engine's query.
#pragma once

#include <string>
#include <vector>

namespace qy {

class TDataEngine;
class TMetaDatabase;
class TMetaView;

// At most this many characters name a view.
inline constexpr std::size_t kViewNameLimit = 255;

// Raises 13838 for an empty name, 14160 beyond the limit, 43 for a name
// holding "=", a double quote or a control character (the dictionary file
// holds one "name=value" a line).
void CheckViewName(const std::string& name);

// The SQL lines of the engine's rows: its free query, its view's query, or
// the statement it builds over the dictionary tables.
std::vector<std::string> EngineQueryLines(TDataEngine& engine);

// The view `name` made (an existing one of that name, in any case,
// replaced) with the description and the engine's query; its columns
// take their models from the dictionary columns behind the report's (tables)
// or by default. Nothing changes when the name is refused. `modelsAssigned`
// is false when some column got no model.
TMetaView* SaveEngineQueryAsView(TDataEngine& engine, TMetaDatabase& database,
                                 const std::string& name, const std::string& description,
                                 bool& modelsAssigned);

}  // namespace qy
