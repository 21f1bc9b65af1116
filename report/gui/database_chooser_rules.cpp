/*
 * Keeps the chooser's names and the picked position, and fetches the names from a connector.
 * Positions refer to the sorted order, so a list must be filled from Names().
 */
#include "report/gui/database_chooser_rules.h"

#include <algorithm>

#include "env/real_dataset.h"
#include "lib/strings/collation.h"
#include "platform/nocase.h"

namespace qy {

void TSelectDatabaseRules::SetNames(std::vector<std::string> names) {
  std::stable_sort(names.begin(), names.end(), TTextCollator());
  names_ = std::move(names);
  // The old position could mean another name in the new list.
  selected_ = -1;
}

void TSelectDatabaseRules::Select(int index) {
  selected_ = index >= 0 && index < int(names_.size()) ? index : -1;
}

std::string TSelectDatabaseRules::Result(bool ok) const {
  return ok && selected_ >= 0 ? names_[std::size_t(selected_)] : std::string();
}

std::vector<std::string> ConnectorDatabaseNames(const std::string& connector) {
  TRealDataset dataset;
  dataset.SetConnectorName(connector);
  std::vector<std::string> names;
  dataset.GetDatabaseNames(names);
  return names;
}

}  // namespace qy
