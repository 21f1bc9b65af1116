/*
 * Filters the environment's connectors into a list of names and then looks up the position to
 * select, so an index fits only the list it was searched in.
 */
#include "datatools/data_query_rules.h"

#include "lib/strings/characters.h"

namespace qy {

std::vector<std::string> QueryConnectorChoices(const std::vector<TQueryConnector>& connectors) {
  std::vector<std::string> choices;
  for (const TQueryConnector& connector : connectors)
    if (!SameTextAscii(connector.name, "Memory") && connector.level >= 0)
      choices.push_back(connector.name);
  return choices;
}

int QueryConnectorIndex(const std::vector<std::string>& choices, const std::string& design) {
  // The design name is tried on the whole list before the fallback, and an empty one is skipped.
  for (const std::string& wanted : {design, std::string("TextFile")})
    for (std::size_t i = 0; i < choices.size(); ++i)
      if (!wanted.empty() && SameTextAscii(choices[i], wanted)) return int(i);
  return -1;
}

bool QueryEditEnabled(bool sqlSource, bool changed) { return sqlSource && !changed; }

}  // namespace qy
