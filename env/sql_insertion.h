// Clause positions of a SELECT text and the insertion of a filter condition
// and of an order into it: how a dataset applies the one-shot "_SqlFilter"
// and "_SqlSort" of its report to its SQL.
//
// A filter or an order is SQL text: programs build it from their own names
// and values. A value that comes from a user goes into a condition only as
// an SQL constant (SqlConstant), never as it was typed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qy {

// Entries of the clause positions, in the order the keywords are tried.
enum TSqlClause : std::uint8_t { scFrom, scWhere, scGroup, scHaving, scUnion, scPlan, scOrder };
using TSqlClausePositions = std::array<std::int32_t, 7>;

// The 1-based position of the first letter of the last " FROM ", " WHERE ",
// " GROUP ", " HAVING ", " UNION ", " PLAN " and " ORDER " (letter case
// ignored, line breaks taken as blanks) of the statement's own level: outside
// quoted names and constants (double and single quotes) and outside
// parentheses, so that a subquery's clauses do not count; 0 when absent.
void AnalyseSql(std::string_view sql, TSqlClausePositions& positions);

// Adds `condition` to the statement's WHERE (the existing condition and the
// new one each between parentheses), or adds a WHERE before its GROUP,
// HAVING, UNION, PLAN or ORDER clause, else at its end. An empty condition
// changes nothing.
void InsertConditionIntoSql(const std::string& condition, std::string& sql);

// Replaces the statement's ORDER BY clause (or adds one) with `order`. An
// empty order changes nothing.
void InsertOrderIntoSql(const std::string& order, std::string& sql);

// `value` as an SQL constant: between two `delimiter`s, each delimiter
// inside doubled.
std::string SqlConstant(std::string_view value, char delimiter);

// The text of a constant written by SqlConstant (delimiters off, doubled
// delimiters single); any other text as it stands.
std::string SqlConstantValue(std::string_view text, char delimiter);

}  // namespace qy
