// The parameter entry properties without widgets: the kinds a parameter may
// take, the property lines the dialog writes, the value list's rows and
// their renumbering, the calendar default, and what OK hands back.
#pragma once

#include <string>
#include <vector>

#include "env/data_params.h"
#include "lib/datatypes.h"
#include "lib/strings.h"

namespace qy {

class TMetaParameter;

namespace paramprops {

// The kinds the parameter's data type allows, in kind order.
std::vector<TParamEntryKind> AllowedKinds(const TMetaParameter& parameter);

// Sets `name`=`value`, replacing the first line of that name (ignoring case)
// or appending one.
void SetProp(TStringList& props, const std::string& name, const std::string& value);

struct TValueRow {
  std::string Value;
  std::string Description;
  bool operator==(const TValueRow&) const = default;
};
// The listed values: "Count" rows of "Value" n and "Description" n.
std::vector<TValueRow> LoadValueRows(const TStringList& props);
// Numbers the rows with a value from 1 and sets "Count"; lines of higher
// numbers left from before stay (they are ignored).
void StoreValueRows(TStringList& props, const std::vector<TValueRow>& rows);

// The calendar's default: "0" for today, else the date in the internal format.
std::string CalendarDefault(double date, double today);

// What OK copies into the parameter: the list less its connection lines.
TStringList WithoutConnectionLines(const TStringList& props);

}  // namespace paramprops
}  // namespace qy
