// The wizard's selection page without a window: how the table windows are
// arranged, how a field's filter is described, selecting and unselecting
// fields (one or a whole table), the tool buttons, a restriction handed back
// by the editor, validation and the page's log and training lines.
#pragma once

#include <string>
#include <vector>

#include "dataengine/engine/data_engine.h"
#include "datatools/restriction_rules.h"

namespace qy {

// Where each table window goes in the scroll box, first window first.
struct TTableArrangement {
  struct TPlace {
    int left = 0;
    int top = 0;
  };
  std::vector<TPlace> places;
  int height = 0;  // every window's height
  int verticalRange = 0;
  int horizontalRange = 0;
};
// Side by side, 10 pixels apart, when the box is wide enough for all of them
// (`clientWidth`; 0: unknown), else in cascade, each 70 pixels right of and
// 42 above the one before.
TTableArrangement ArrangeTables(int count, int clientHeight, int clientWidth = 0);

// The text of one filter value: ":" + the name for a parameter, the value
// between double quotes for a fixed string, as is otherwise.
std::string FilterValueText(const std::string& value, bool param, bool isString);
// The operator's text followed by the values; "" without a filter.
std::string FilterDescription(const TGField& field);

// The cross-tab mode once `summarizable` summarizable fields are left.
TCrosstabMode CrosstabAfterUnselect(TCrosstabMode mode, int summarizable);

// Selects a field after the last selected field of its dataset; with keys,
// a summarizable field is summarized and totalled.
void SelectWizardField(TGField& field);
// Checks (13245-13249), unselects and adjusts the cross-tab mode.
void UnselectWizardField(TGField& field);
// Unselects every field of the dataset that is neither a key, a sort field
// (unless primary-sorted), derived from another field, nor used by another.
void UnselectDatasetFields(TGDataset& dataset);
// After any unselection: a cross-tab keeps a mode its summarizable fields allow.
void AdjustCrosstab(TDataEngine& engine);

struct TSelectButtons {
  bool select = false;
  bool unselect = false;
  bool selectAll = false;
  bool unselectAll = false;
};
TSelectButtons SelectButtons(const TGDataset* dataset, const TGField* field);

// The restriction editor hands back a field's filter; `kind` other than the
// two value kinds raises 2.
void ApplyRestriction(TGField& field, int kind, TSQLOperator op,
                      const std::vector<std::string>& values);

// Raises 13250 when no field is selected.
void CheckSelection(const TDataEngine& engine);
// The working-log lines after the heading: "name, Selected[, Filter: ...]".
std::vector<std::string> SelectionLogLines(const TDataEngine& engine);
void SelectionTrainingLines(const TDataEngine& engine, std::vector<std::string>& lines);

}  // namespace qy
