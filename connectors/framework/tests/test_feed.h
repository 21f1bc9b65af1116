// A small connector used by the tests of both sides of the interface. Its
// database "Shop" holds one table "Sales"; other names are unknown. The SQL
// it understands is "SELECT * FROM Sales" with an optional
// "WHERE Qty > :Name" (one parameter). "SELECT * FROM <other>" fails with
// message 74 and a server text; "THROW" throws a foreign exception from inside
// the reader. ExecSql keeps a set of probe tables for the automatic
// configuration.
#pragma once

#include <functional>
#include <set>
#include <string>

namespace qy::testfeed {

// Tables made by CREATE TABLE and not dropped yet.
std::set<std::string>& Tables();
// Decides whether a statement "runs"; the default accepts what a plain
// database would.
std::function<bool(const std::string&)>& StatementFilter();
bool DefaultStatementFilter(const std::string& statement);

}  // namespace qy::testfeed
