// The filter a request gives a report: a condition on fields and constants
// that goes into the report's SQL as it is, so it is cut into tokens by the
// SELECT parser and refused unless every token belongs to a condition.
#pragma once

#include <string>

namespace qy::web {

// `filter` with each "|" made a double quote (the constants' delimiter);
// a filter that is no plain condition (a statement separator, a comment, a
// sub-query, a union, an unclosed quote or bracket) raises 1272.
std::string CheckedSqlFilter(const std::string& filter);

}  // namespace qy::web
