// The rules of the ad-hoc query pages, apart from pages and runs: the
// operators a field's type offers, the choices a field page posts, the
// filter and sort they make.
#pragma once

#include <string>
#include <vector>

#include "dataengine/sql_types.h"
#include "lib/datatypes.h"
#include "server/web_text.h"

namespace qy {
struct TDriverCapabilities;
}

namespace qy::web {

// How many operators of the operator table (TSQLOperator from sqEqual on)
// a field of `type` offers: strings all 18, numbers up to NOT IN, dates up
// to NOT BETWEEN, booleans "=" and "<>", other types none.
int QueryOperatorCount(TDataType type);
// The operator whose SQL text is `text` (any case); sqNone when none is.
TSQLOperator FindQueryOperator(const std::string& text);

// One field of the view with the choices the field page posted for it.
struct TQueryField {
  std::string Name, Caption;  // the field's name and display name
  TDataType Type = dtString;
  bool Visible = false, Total = false;
  TSQLOperator Operator = sqNone;
  std::string Value;  // read only with an operator
};

// The choices of field `index` (numbered from 0 in view order) in the
// context's fields: "Visible"+i and "Total"+i as booleans, "Operator"+i
// and, with an operator, "Value"+i.
void ReadQueryChoices(TQueryField& field, int index, const TFields& params);
// The field numbered by the choice `name` ("Group" or "Sort"): -1 when it
// is not a number or names no field.
int ChosenFieldIndex(const TFields& params, const std::string& name, int fieldCount);

// The conditions of the fields with an operator, "(" name operator value
// ")" joined by " AND ". Values are constants of the field's type as the
// connector writes them; BETWEEN needs two ";"-separated bounds (error
// 1043), IN at least two values (error 1282).
std::string QueryFilterText(const std::vector<TQueryField>& fields,
                            const TDriverCapabilities& caps);
// The group field's name, then the sort field's, separated by ",".
std::string QuerySortText(const TQueryField* group, const TQueryField* sort);

}  // namespace qy::web
