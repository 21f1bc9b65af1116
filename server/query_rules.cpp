/*
 * Holds the rules that turn posted text into choices, and choices into the filter and sort text of
 * a query. ReadQueryChoices fills a field's operator and value, and QueryFilterText later writes
 * one condition for each field that has an operator. Nothing is kept between calls, and a value
 * that does not suit its operator raises an error only when the filter is built.
 */
#include "server/query_rules.h"

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/gfield.h"
#include "dataengine/sql_tokens.h"
#include "lib/QyLib.h"
#include "lib/messages.h"

namespace qy::web {

// Each type offers a run of operators from the first one on, so the last one's number plus 1 is
// the count. Reordering TSQLOperator would change what the types offer.
int QueryOperatorCount(TDataType type) {
  switch (type) {
    case dtString: return sqNotLike + 1;
    case dtInteger:
    case dtFloat: return sqNotIn + 1;
    case dtDateTime: return sqNotBetween + 1;
    case dtBoolean: return sqDiff + 1;
    default: return 0;
  }
}

TSQLOperator FindQueryOperator(const std::string& text) {
  for (int op = 0; op < sqNone; ++op)
    if (SameText(std::string(SqlOperatorText(TSQLOperator(op))), text)) return TSQLOperator(op);
  return sqNone;
}

void ReadQueryChoices(TQueryField& field, int index, const TFields& params) {
  const std::string i = std::to_string(index);
  field.Visible = QyStrToBool(FieldValue(params, "Visible" + i), false, false);
  field.Total = QyStrToBool(FieldValue(params, "Total" + i), false, false);
  field.Operator = FindQueryOperator(FieldValue(params, "Operator" + i));
  field.Value = field.Operator == sqNone ? std::string() : FieldValue(params, "Value" + i);
}

int ChosenFieldIndex(const TFields& params, const std::string& name, int fieldCount) {
  const auto index = TryQyStrToInt(FieldValue(params, name));
  // With 5 fields, "4" gives 4, while "5" and "-1" both give -1.
  return index && *index >= 0 && *index < fieldCount ? *index : -1;
}

namespace {

std::vector<std::string> SplitValues(const std::string& text) {
  std::vector<std::string> parts;
  for (std::size_t at = 0;;) {
    const auto semi = text.find(';', at);
    // For "1;5" the first part is "1" and the search goes on at position 2; no further semicolon
    // is found, so the rest, "5", is the last part. Empty text gives one empty part, and "a;"
    // gives "a" and an empty one.
    parts.push_back(text.substr(at, semi == std::string::npos ? semi : semi - at));
    if (semi == std::string::npos) return parts;
    at = semi + 1;
  }
}

std::string ConditionValue(const TQueryField& field, const TDriverCapabilities& caps) {
  const auto constant = [&](const std::string& text) {
    return SqlTypedConstant(text, field.Type, caps);
  };
  switch (field.Operator) {
    case sqIsNull:
    case sqIsNotNull: return {};
    case sqBetween:
    case sqNotBetween: {
      const auto bounds = SplitValues(field.Value);
      // The count must be exact: "1;2;3" is refused just like "1".
      if (bounds.size() != 2) RaiseError(Msg::NeedTwoBounds, field.Caption);
      return constant(bounds[0]) + " AND " + constant(bounds[1]);
    }
    case sqIn:
    case sqNotIn: {
      const auto values = SplitValues(field.Value);
      if (values.size() < 2) RaiseError(Msg::NeedValueList, field.Caption);
      std::string list;
      for (const std::string& value : values) list += (list.empty() ? "" : ", ") + constant(value);
      return "(" + list + ")";
    }
    // The other operators take the whole text as one constant, semicolons included.
    default: return constant(field.Value);
  }
}

}  // namespace

std::string QueryFilterText(const std::vector<TQueryField>& fields,
                            const TDriverCapabilities& caps) {
  std::string filter;
  for (const TQueryField& field : fields) {
    if (field.Operator == sqNone) continue;
    // Each condition has its own parentheses, which keeps the AND inside a BETWEEN apart from the
    // one joining the conditions. An integer field Qty with IN and "2;3" gives (Qty IN (2, 3)),
    // the constants being written by the connector's rules.
    filter += (filter.empty() ? "(" : " AND (") + field.Name + " " +
              std::string(SqlOperatorText(field.Operator)) + " " + ConditionValue(field, caps) +
              ")";
  }
  return filter;
}

// The group comes first so that its rows stay together, and the sort field orders them within it:
// "Region,City". A null pointer leaves out its name and the comma; two nulls give empty text.
std::string QuerySortText(const TQueryField* group, const TQueryField* sort) {
  std::string text = group ? group->Name : std::string();
  if (sort) text += (text.empty() ? "" : ",") + sort->Name;
  return text;
}

}  // namespace qy::web
