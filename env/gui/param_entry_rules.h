// The rules of the parameter entry form that need no window: which
// parameters the form asks for, and the statement that fills a list from a
// table's columns.
#pragma once

#include <string>
#include <vector>

#include "env/data_params.h"

namespace qy {

// The parameters the value form asks for: not linked to a global parameter,
// not temporary, and (when the list wants null ones only) without a value.
std::vector<TDataParam*> ParamsToEnter(const TDataParams& params);
// The parameters of type "None", whose type is asked first.
std::vector<TDataParam*> ParamsWithoutType(const TDataParams& params);
// Whether the value form must be shown at all.
bool MustAskValues(const TDataParams& params);

// The statement of a list filled from the property "Table": the value column
// ("ValueField"), the description column when "DescriptionField" is given,
// each quoted with `nameDelimiter` (its first character; the double quote
// when empty) when it is more than letters, digits and "_".
std::vector<std::string> TableListSql(const TDataParam& param, const std::string& nameDelimiter);
// The lines of every "SQL" property, in order, unquoted.
std::vector<std::string> PropertySql(const TDataParam& param);

}  // namespace qy
