// What the database chooser offers and answers, without a window: the
// connector's databases in sorted order, OK allowed once one is picked, and
// the name handed back when the form closes.
#pragma once

#include <string>
#include <vector>

namespace qy {

class TSelectDatabaseRules {
 public:
  // The names as the list shows them, sorted without regard to case.
  void SetNames(std::vector<std::string> names);
  const std::vector<std::string>& Names() const { return names_; }
  // -1 (or any index outside the list): nothing picked.
  void Select(int index);
  int Selected() const { return selected_; }
  bool OkEnabled() const { return selected_ >= 0; }
  // Closing with OK gives the picked name, or none without one; closing
  // otherwise gives none.
  std::string Result(bool ok) const;

 private:
  std::vector<std::string> names_;
  int selected_ = -1;
};

// The databases a connector knows, through a dataset of that connector.
std::vector<std::string> ConnectorDatabaseNames(const std::string& connector);

}  // namespace qy
