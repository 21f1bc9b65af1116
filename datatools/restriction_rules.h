// The restriction editor and the value pick list without a window: the
// operators offered per column type, the layout each operator gives the
// panel, the keeping of the values (defaults, compaction), and the statement
// and value list of the pick list. The Qt panel (datatools/gui) applies them.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "dataengine/sql_types.h"
#include "lib/datatypes.h"

namespace qy {

class TMetaField;

// 0: the values are constants; 1: they are names of parameters.
enum TRestrictionKind : std::uint8_t { rkFixed = 0, rkParam = 1 };

// An entry of the operator list: an operator, or a separator (which carries
// the no-filter code and no text).
struct TOperatorEntry {
  TSQLOperator code = sqNone;
  bool separator = false;
  bool operator==(const TOperatorEntry&) const = default;
};

// Whether `op` is offered for a column of type `type`.
bool OperatorOffered(TSQLOperator op, TDataType type);
// The operator list, in display order, for a column of type `type`; a local
// view offers only the no-filter entry and "=".
std::vector<TOperatorEntry> RestrictionOperators(TDataType type, bool localView);
// The text number of an operator's name (670 + code; 688 for no filter).
int OperatorTextNumber(TSQLOperator op);

enum TValuePage : std::uint8_t { vpGrid, vpDate, vpBoolean, vpParams };

// What the panel shows for an operator.
struct TRestrictionLayout {
  int ensured = 1;  // values EnsureValueCount keeps
  int count = 1;    // 0, 1, 2 or 4: decides the layout
  bool valueVisible = true;
  bool paramEnabled = true;
  bool showValuesVisible = false;
  bool labelVisible = false;  // laValues
  bool plural = false;        // captions and hints in the plural
  bool pageVisible = true;
  TValuePage page = vpGrid;
  bool secondEditVisible = false;  // eDateValue1 / cbParam1
  int firstEditTop = 8;
  int gridHeight = 0;
  bool gridScrollBar = false;
  int filterHeight = 40;
  int panelHeight = 80;
};

struct TRestrictionInputs {
  TSQLOperator op = sqNone;
  TRestrictionKind kind = rkFixed;
  TDataType type = dtString;
  bool canPick = false;
  bool localView = false;
  TDataType linkType = dtUnknown;
  int valueCount = 0;  // values held before the layout ensures its count
};

// The layout of the panel; `rowHeight` is the grid's row height.
TRestrictionLayout LayoutRestriction(const TRestrictionInputs& in, int rowHeight = 20);
// Both value kinds are offered, unless a local view's link parameter already
// has a type other than the column's.
bool KindsEnabled(const TRestrictionInputs& in);

// The values of one restriction being edited and their defaults.
struct TRestrictionValues {
  std::vector<std::string> values;
  std::vector<std::string> chosenNames;          // parameter names picked by the user
  std::array<std::string, 2> defaultParamNames;  // default name of each position
  std::string today;                             // today in the user's short date format
};

// Empty values removed, then empty values appended up to `n`.
void CompactValues(std::vector<std::string>& values, int n);
// Defaults added until `n` values exist (by kind and type), then compacted;
// with parameters, a value differing from the user's chosen name of its
// position becomes the position's default name.
void EnsureValueCount(TRestrictionValues& v, int n, TRestrictionKind kind, TDataType type);
// The operator after an operator is chosen, and its kind: operators whose
// values are only constants force fixed values.
TRestrictionKind KindAfterChoosing(TSQLOperator op, TRestrictionKind kind);

// ----- Value pick list -----

// The name delimiter from the connector's "NameDelimiter" (first
// character; a double quote when empty).
std::string PickDelimiter(const std::string& capability);
// "SupportsDistinct": anything but "0" lets the connector drop duplicates.
bool PickDistinct(const std::string& capability);
// The two lines of the pick statement.
std::vector<std::string> PickStatement(const std::string& field, const std::string& table,
                                       const std::string& delimiter, bool distinct);

// The values read for the list. When the connector cannot drop duplicates
// they are kept sorted and a value equal to one held (without regard to
// case) is ignored.
class TPickValues {
 public:
  explicit TPickValues(bool emulateDistinct) : emulate_(emulateDistinct) {}
  // An empty text is skipped.
  void Add(const std::string& text);
  const std::vector<std::string>& Values() const { return values_; }

 private:
  bool emulate_;
  std::vector<std::string> values_;
  std::vector<std::string> keys_;  // the values in upper case, for the search
};

// The parameter names the editor's combos offer for a column: "Link" alone
// in a local view; else the parameters of the field's dictionary database
// whose type is the column's, by name (none without a dictionary field).
std::vector<std::string> RestrictionParamList(const TMetaField* field, TDataType type,
                                              bool localView);

// Reads the distinct values of a dictionary field through its database's
// connector. Errors of the connector reach the caller.
std::vector<std::string> LoadPickValues(const TMetaField& field);

// The dialog's top-left corner under its anchor (left less the anchor's
// width, not below 0; above the anchor when it would pass the screen).
struct TPickPlace {
  int left = 0;
  int top = 0;
};
TPickPlace PlacePickDialog(int anchorX, int anchorY, int anchorWidth, int anchorHeight,
                           int dialogHeight, int screenHeight);

// The captions of the boolean page's two choices (true, then false) from
// their items text (";;Vrai;Faux": caption and hint empty, then the
// items); a missing item gives an empty caption.
struct TBooleanCaptions {
  std::string yes;
  std::string no;
};
TBooleanCaptions BooleanItemCaptions(const std::string& items);

}  // namespace qy
