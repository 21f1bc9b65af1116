// The ODBC driver manager bound at run time: the library is opened with
// dlopen and each entry point looked up by name, so that a connector library
// loads where no driver manager is installed and then only answers that it
// cannot be used. One environment per library.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>

#include "platform/dynlib.h"

namespace qy {

struct TOdbcApi {
#define QY_ODBC_ENTRY(name) decltype(&::name) name = nullptr;
  QY_ODBC_ENTRY(SQLAllocHandle)
  QY_ODBC_ENTRY(SQLBindCol)
  QY_ODBC_ENTRY(SQLColumns)
  QY_ODBC_ENTRY(SQLConnect)
  QY_ODBC_ENTRY(SQLDataSources)
  QY_ODBC_ENTRY(SQLDescribeCol)
  QY_ODBC_ENTRY(SQLDisconnect)
  QY_ODBC_ENTRY(SQLDriverConnect)
  QY_ODBC_ENTRY(SQLEndTran)
  QY_ODBC_ENTRY(SQLExecDirect)
  QY_ODBC_ENTRY(SQLFetchScroll)
  QY_ODBC_ENTRY(SQLFreeHandle)
  QY_ODBC_ENTRY(SQLGetData)
  QY_ODBC_ENTRY(SQLGetDiagRec)
  QY_ODBC_ENTRY(SQLGetFunctions)
  QY_ODBC_ENTRY(SQLGetInfo)
  QY_ODBC_ENTRY(SQLNumResultCols)
  QY_ODBC_ENTRY(SQLSetConnectAttr)
  QY_ODBC_ENTRY(SQLSetEnvAttr)
  QY_ODBC_ENTRY(SQLSetStmtAttr)
  QY_ODBC_ENTRY(SQLTables)
#undef QY_ODBC_ENTRY
};

class TOdbcDriverManager {
 public:
  // Loads the driver manager `libraryName` and allocates the environment;
  // raises 12 when it does not load, 30 when an entry point is missing and
  // 1200 when the environment cannot be made.
  explicit TOdbcDriverManager(const std::string& libraryName);
  ~TOdbcDriverManager();
  TOdbcDriverManager(const TOdbcDriverManager&) = delete;
  TOdbcDriverManager& operator=(const TOdbcDriverManager&) = delete;

  const TOdbcApi& Api() const { return api_; }
  SQLHENV Env() const { return env_; }
  // Major version of the driver manager, at least 1.
  int Version() const { return version_; }

 private:
  DynLib library_;
  TOdbcApi api_;
  SQLHENV env_ = SQL_NULL_HENV;
  int version_ = 3;
};

// The default library name of the driver manager.
inline constexpr const char* kOdbcDriverManager = "libodbc.so.2";

// The diagnostic of a handle: SQL state, ": " and the message, at most 255
// characters; empty when there is none.
std::string OdbcDiagnostic(const TOdbcApi& api, SQLSMALLINT handleType, SQLHANDLE handle);

// True for SQL_SUCCESS and SQL_SUCCESS_WITH_INFO.
inline bool OdbcOk(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

}  // namespace qy
