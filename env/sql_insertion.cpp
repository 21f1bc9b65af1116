/*
 * Finds where the clauses of a SELECT begin and splices a condition or an order into its text.
 * AnalyseSql scans the text and fills an array of 1-based positions; both Insert functions scan
 * the text they receive afresh, so positions never outlive a change. SqlConstant and
 * SqlConstantValue are a pair that adds and removes delimiters.
 */
#include "env/sql_insertion.h"

#include <algorithm>

#include "lib/strings.h"

namespace qy {

namespace {

// Same order as TSqlClause: a keyword's index here is its index in the positions.
constexpr std::array<std::string_view, 7> kClauseKeywords = {
    " FROM ", " WHERE ", " GROUP ", " HAVING ", " UNION ", " PLAN ", " ORDER "};

// The 0-based end (exclusive) of the part of `sql` a new condition closes:
// the first clause after `anchor` that follows the condition part.
std::size_t ConditionEnd(const std::string& sql, const TSqlClausePositions& at,
                         std::int32_t anchor) {
  std::int32_t end = 0;
  for (TSqlClause c : {scGroup, scHaving, scUnion, scPlan, scOrder})
    if (at[c] > anchor && (end == 0 || at[c] < end)) end = at[c];
  // The keyword's first letter is at `end` (1-based): the part keeps the blank before it.
  return end == 0 ? sql.size() : static_cast<std::size_t>(end - 1);
}

}  // namespace

void AnalyseSql(std::string_view sql, TSqlClausePositions& positions) {
  positions.fill(0);
  char quote = 0;
  int depth = 0;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (quote) {
      if (c == quote) quote = 0;  // a doubled quote closes and opens again
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) --depth;
    // A match starts at a blank or line break, so a keyword that opens the text is not found.
    if (depth > 0 || (c != ' ' && c != '\r' && c != '\n')) continue;
    for (std::size_t k = 0; k < kClauseKeywords.size(); ++k) {
      const std::string_view kw = kClauseKeywords[k];
      // Line breaks count as the keyword's blanks.
      const char after = i + kw.size() - 1 < sql.size() ? sql[i + kw.size() - 1] : '\0';
      if (after != ' ' && after != '\r' && after != '\n') continue;
      if (!SameTextAscii(sql.substr(i + 1, kw.size() - 2), kw.substr(1, kw.size() - 2))) continue;
      // In "SELECT A FROM T" the blank is at i = 8, so FROM gets 10. A later match overwrites an
      // earlier one.
      positions[k] = static_cast<std::int32_t>(i + 2);
      break;
    }
  }
}

void InsertConditionIntoSql(const std::string& condition, std::string& sql) {
  if (condition.empty()) return;
  TSqlClausePositions at;
  AnalyseSql(sql, at);
  if (const std::int32_t w = at[scWhere]; w > 0) {
    const std::size_t start = static_cast<std::size_t>(w - 1) + 6;  // after "WHERE "
    const std::size_t end = std::max(ConditionEnd(sql, at, w), start);
    // The parentheses keep an OR together: "A=1 OR B=2" with "C=3" gives "(A=1 OR B=2) AND (C=3)
    // ".
    sql = sql.substr(0, start) + "(" + sql.substr(start, end - start) + ") AND (" + condition +
          ") " + sql.substr(end);
  } else {
    const std::size_t end = ConditionEnd(sql, at, at[scFrom]);
    // The line break also serves as the blank that a following clause needs to be found again.
    sql = sql.substr(0, end) + " WHERE " + condition + "\r\n" + sql.substr(end);
  }
}

void InsertOrderIntoSql(const std::string& order, std::string& sql) {
  if (order.empty()) return;
  TSqlClausePositions at;
  AnalyseSql(sql, at);
  if (at[scOrder] > 0) sql.resize(static_cast<std::size_t>(at[scOrder] - 1));
  sql += "\r\nORDER BY " + order + "  ";
}

std::string SqlConstant(std::string_view value, char delimiter) {
  const std::string d(1, delimiter);
  return d + Replace(d, d + d, value) + d;
}

std::string SqlConstantValue(std::string_view text, char delimiter) {
  // A lone delimiter is both first and last character; the size test keeps it from passing as a
  // constant.
  if (text.size() < 2 || text.front() != delimiter || text.back() != delimiter)
    return std::string(text);
  const std::string d(1, delimiter);
  return Replace(d + d, d, text.substr(1, text.size() - 2));
}

}  // namespace qy
