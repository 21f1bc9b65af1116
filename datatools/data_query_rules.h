// The extraction query dialog's rules without a window: the connectors it
// offers, the one it selects for a report, and when "Modifier..." is enabled.
#pragma once

#include <string>
#include <vector>

namespace qy {

// A connector of the environment as the dialog sees it.
struct TQueryConnector {
  std::string name;
  int level = 0;  // negative: not supported
};

// Every connector but "Memory" and those not supported, in order.
std::vector<std::string> QueryConnectorChoices(const std::vector<TQueryConnector>& connectors);
// The report's design connector when offered, else "TextFile" (names
// compared without regard to case); the index in `choices`, -1 for none.
int QueryConnectorIndex(const std::vector<std::string>& choices, const std::string& design);
// Editing the report leads to its SQL only for an SQL source the user has
// not moved to another connector or database.
bool QueryEditEnabled(bool sqlSource, bool changed);

}  // namespace qy
