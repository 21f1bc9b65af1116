/*
 * Picks the parameters a form must show, in list order, and builds the SQL of a list control line
 * by line from a parameter's properties. It keeps no state, and the pointers it returns are the
 * ones GetParam gives.
 */
#include "env/gui/param_entry_rules.h"

#include "lib/strings/text_routines.h"
#include "platform/nocase.h"

namespace qy {

std::vector<TDataParam*> ParamsToEnter(const TDataParams& params) {
  std::vector<TDataParam*> asked;
  for (int i = 0; i < params.Count(); ++i) {
    TDataParam* p = params.GetParam(i);
    if (p->GlobalParam() || p->Status == dpTemp) continue;
    if (params.WantNullParamsOnly && !p->GetIsNull()) continue;
    asked.push_back(p);
  }
  return asked;
}

std::vector<TDataParam*> ParamsWithoutType(const TDataParams& params) {
  std::vector<TDataParam*> untyped;
  for (int i = 0; i < params.Count(); ++i)
    if (params.GetParam(i)->DataType() == dtUnknown) untyped.push_back(params.GetParam(i));
  return untyped;
}

bool MustAskValues(const TDataParams& params) {
  // An empty list is not asked about, even with AskAllParams set.
  if (params.AskAllParams && params.Count() > 0) return true;
  for (int i = 0; i < params.Count(); ++i)
    if (params.GetParam(i)->GetIsNull()) return true;
  return false;
}

std::vector<std::string> TableListSql(const TDataParam& param, const std::string& nameDelimiter) {
  const std::string delimiter = nameDelimiter.empty() ? "\"" : nameDelimiter.substr(0, 1);
  const std::string descriptionField = param.StrProp("DescriptionField", "");
  std::vector<std::string> sql = {
      "SELECT " + ProtectedString(param.StrProp("ValueField", ""), delimiter, false)};
  // The comma opens the second line, so the first reads the same with or without a description
  // column.
  if (!descriptionField.empty())
    sql.push_back(", " + ProtectedString(descriptionField, delimiter, false));
  sql.push_back("FROM " + param.StrProp("Table", ""));
  return sql;
}

std::vector<std::string> PropertySql(const TDataParam& param) {
  std::vector<std::string> sql;
  // Each line is cut at its first "=" only, so a statement such as SELECT Code FROM clients WHERE
  // Town = "Lyon" keeps its own equals sign. A line without "=" is passed over.
  for (const std::string& line : param.Props) {
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos && nocase::Equal(line.substr(0, eq), "SQL"))
      sql.push_back(UnProtectedString(line.substr(eq + 1)));
  }
  return sql;
}

}  // namespace qy
