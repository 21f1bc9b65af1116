/*
 * Works on a parameter's entry settings as "name=value" lines, so a dialog can edit a copy of the
 * list. Value rows are read from numbered lines and written back renumbered, and the connection
 * lines are filtered out at the end.
 */
#include "datatools/param_props_rules.h"

#include <cmath>

#include "env/dictionary/meta_parameter.h"
#include "lib/conversions.h"
#include "lib/strings/characters.h"
#include "lib/strings/text_routines.h"
#include "platform/text.h"

namespace qy::paramprops {

std::vector<TParamEntryKind> AllowedKinds(const TMetaParameter& parameter) {
  std::vector<TParamEntryKind> kinds;
  // Relies on the kinds from peEdit to peSqlCombo having consecutive numbers.
  for (int k = peEdit; k <= peSqlCombo; ++k)
    if (parameter.EntryKindAllowed(parameter.DataType, static_cast<TParamEntryKind>(k)))
      kinds.push_back(static_cast<TParamEntryKind>(k));
  return kinds;
}

void SetProp(TStringList& props, const std::string& name, const std::string& value) {
  const int at = IndexOfName(props, name);
  if (at >= 0) props[static_cast<std::size_t>(at)] = name + "=" + value;
  else props.push_back(name + "=" + value);
}

std::vector<TValueRow> LoadValueRows(const TStringList& props) {
  std::vector<TValueRow> rows;
  // Text that is not a number counts as 0, and a count of 0 or less gives no rows.
  const int count = std::atoi(ValueOf(props, "Count").c_str());
  for (int n = 1; n <= count; ++n)
    rows.push_back({ValueOf(props, "Value" + std::to_string(n)),
                    ValueOf(props, "Description" + std::to_string(n))});
  return rows;
}

void StoreValueRows(TStringList& props, const std::vector<TValueRow>& rows) {
  int n = 0;
  for (const TValueRow& row : rows) {
    // A skipped row uses up no number: values "a", "", "c" become Value1=a, Value2=c and Count=2.
    if (row.Value.empty()) continue;
    ++n;
    SetProp(props, "Value" + std::to_string(n), row.Value);
    SetProp(props, "Description" + std::to_string(n), row.Description);
  }
  SetProp(props, "Count", std::to_string(n));
}

std::string CalendarDefault(double date, double today) {
  // Compares whole days, so 45000.25 and 45000.75 are the same date.
  if (std::floor(date) == std::floor(today)) return "0";
  return QyDateToStr(date);
}

TStringList WithoutConnectionLines(const TStringList& props) {
  TStringList kept;
  for (const std::string& line : props) {
    // A line without "=" is taken whole as the name.
    const std::string name = line.substr(0, line.find('='));
    if (SameTextAscii(name, "Connector") || SameTextAscii(name, "Database") ||
        SameTextAscii(name, "Table") || SameTextAscii(name, "Sql"))
      continue;
    kept.push_back(line);
  }
  return kept;
}

}  // namespace qy::paramprops
