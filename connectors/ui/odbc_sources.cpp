/*
 * Walks the driver manager's list of data sources on a short-lived environment handle and returns
 * their names in order, without repeats.
 */
#include "connectors/ui/odbc_sources.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>

namespace qy {

std::vector<std::string> OdbcDataSources() {
  std::vector<std::string> names;
  SQLHENV env = SQL_NULL_HENV;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return names;
  // The version has to be set before SQLDataSources is called; otherwise the driver manager
  // answers with a function sequence error.
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  for (;;) {
    SQLCHAR name[SQL_MAX_DSN_LENGTH + 1] = {};
    SQLCHAR description[256] = {};
    SQLSMALLINT nameLength = 0, descriptionLength = 0;
    if (!SQL_SUCCEEDED(SQLDataSources(env, direction, name, sizeof name, &nameLength, description,
                                      sizeof description, &descriptionLength)))
      break;
    names.emplace_back(reinterpret_cast<char*>(name));
    direction = SQL_FETCH_NEXT;
  }
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  std::sort(names.begin(), names.end());
  // unique drops neighbouring duplicates only, so it relies on the sort just before it.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace qy
