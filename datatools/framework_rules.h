// The framework editor without a window: the operator lists, how many
// values each operator keeps and shows, the reading of a condition's typed
// values (ApplyToFilter), the blank last row, the recomputation of every
// row's totals and of the remainder over the primary rows, and the choice of
// a new framework's file name. The Qt dialog (datatools/gui) applies them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dataengine/engine/frameworks/framework.h"
#include "datatools/restriction_rules.h"

namespace qy {

class TDbField;
class TRealDataset;

// The operator drop-down in its order, separators included; for a decimal
// field without the six text operators.
std::vector<TOperatorEntry> FrameworkOperators(bool decimalField);
// The fewest values a condition keeps (equal and different keep none on a
// text field).
int FrameworkMinValues(TSQLOperator op, bool textField);
// The rows of the value grid: 0 none, -1 unlimited (four shown).
int FrameworkValueRows(TSQLOperator op);

// Reads typed values for a condition on a field of `type`: empty cells past
// the minimum are dropped; too few values raise 48 in strict mode and are
// padded with blanks otherwise; an integer that does not read raises 8, a
// decimal 27 (thousands separators dropped, "15%" is 0.15, stored in the
// internal number text); texts are kept as typed.
std::vector<std::string> ReadConditionValues(const std::vector<std::string>& cells, TSQLOperator op,
                                             TDataType type, bool strict);
// Stores a panel's choice into `filter` (field -1: the remainder).
void ApplyToFilter(TFrameworkFilter& filter, int field, TSQLOperator op,
                   const std::vector<std::string>& cells, TDataType type, bool strict);

// Appends an empty row when the framework has none or its last is not
// empty; true when one was added.
bool EnsureBlankRow(TFramework& framework);

// The totals of a recomputation: per framework row, per measure; and the
// records no row took, as texts (the key, then each measure).
struct TFrameworkTotals {
  std::vector<std::vector<long double>> rows;
  std::vector<std::vector<std::string>> remainder;
};
// Walks `dataset` once: each record is added to every row that accepts it
// (signs inverted on a ToggleSign row); `fields` holds the key field first,
// then the measures. 216 for a key the framework does not fit; under the
// unicity rule a record taken twice is logged (213).
TFrameworkTotals RecomputeFramework(TFramework& framework, TRealDataset& dataset,
                                    const std::vector<TDbField*>& fields, TDataType keyType,
                                    const std::string& language);

// The answers the save of a new framework asks for.
class TFrameworkSaveAsker {
 public:
  virtual ~TFrameworkSaveAsker() = default;
  // The name typed (empty: cancelled); `proposed` is the previous answer.
  virtual std::string AskName(const std::string& proposed) = 0;
  // 610: replace the existing file?
  virtual bool ConfirmReplace(const std::string& name) = 0;
  // A refused name's error is shown before asking again.
  virtual void ShowError(int number, const std::string& detail) = 0;
};
// The file a new framework is saved to, asking until a name is accepted:
// a name that leaves the report folder is refused (43) and asked again, an
// existing file asks 610. None when cancelled. `name` gets the name taken.
std::optional<std::string> ChooseFrameworkFile(const std::string& reportFolder,
                                               TFrameworkSaveAsker& asker, std::string& name);

}  // namespace qy
