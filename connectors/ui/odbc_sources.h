// The ODBC data sources the driver manager knows (user and system), sorted.
#pragma once

#include <string>
#include <vector>

namespace qy {

// Empty when the driver manager cannot be reached: a listing failure is not an error.
std::vector<std::string> OdbcDataSources();

}  // namespace qy
