#include "connectors/native/odbc_api.h"

#include <dlfcn.h>

#include "connectors/framework/line_lists.h"
#include "lib/messages.h"

namespace qy {

TOdbcDriverManager::TOdbcDriverManager(const std::string& libraryName) {
  if (!library_.Load(libraryName)) RaiseAndLogError(Msg::CantLoad, libraryName);
  // The driver manager keeps process-wide state (its configuration cache,
  // its drivers) that does not survive being unloaded: it stays loaded.
  dlopen(libraryName.c_str(), RTLD_NOW | RTLD_NODELETE);
  auto bind = [&](auto& entry, const char* name) {
    entry = library_.Function<std::remove_reference_t<decltype(entry)>>(name);
    if (!entry) RaiseAndLogError(Msg::LibraryFunctionNotFound, name);
  };
#define QY_ODBC_BIND(name) bind(api_.name, #name);
  QY_ODBC_BIND(SQLAllocHandle)
  QY_ODBC_BIND(SQLBindCol)
  QY_ODBC_BIND(SQLColumns)
  QY_ODBC_BIND(SQLConnect)
  QY_ODBC_BIND(SQLDataSources)
  QY_ODBC_BIND(SQLDescribeCol)
  QY_ODBC_BIND(SQLDisconnect)
  QY_ODBC_BIND(SQLDriverConnect)
  QY_ODBC_BIND(SQLEndTran)
  QY_ODBC_BIND(SQLExecDirect)
  QY_ODBC_BIND(SQLFetchScroll)
  QY_ODBC_BIND(SQLFreeHandle)
  QY_ODBC_BIND(SQLGetData)
  QY_ODBC_BIND(SQLGetDiagRec)
  QY_ODBC_BIND(SQLGetFunctions)
  QY_ODBC_BIND(SQLGetInfo)
  QY_ODBC_BIND(SQLNumResultCols)
  QY_ODBC_BIND(SQLSetConnectAttr)
  QY_ODBC_BIND(SQLSetEnvAttr)
  QY_ODBC_BIND(SQLSetStmtAttr)
  QY_ODBC_BIND(SQLTables)
#undef QY_ODBC_BIND
  if (!OdbcOk(api_.SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)))
    RaiseAndLogError(Msg::DatabaseConnectionFailed, "SqlAllocEnv");
  // Version-3 behaviour: the date and time types come as 91, 92 and 93; the
  // type mapping takes the version-2 codes as well.
  if (!OdbcOk(api_.SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION,
                                 reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))) {
    api_.SQLFreeHandle(SQL_HANDLE_ENV, env_);
    env_ = SQL_NULL_HENV;
    RaiseAndLogError(Msg::DatabaseConnectionFailed, "SQLSetEnvAttr");
  }
}

TOdbcDriverManager::~TOdbcDriverManager() {
  if (env_ != SQL_NULL_HENV) api_.SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

std::string OdbcDiagnostic(const TOdbcApi& api, SQLSMALLINT handleType, SQLHANDLE handle) {
  if (!handle || !api.SQLGetDiagRec) return {};
  SQLCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLCHAR message[1024] = {};
  SQLSMALLINT length = 0;
  const SQLRETURN r =
      api.SQLGetDiagRec(handleType, handle, 1, state, &native, message, sizeof message, &length);
  if (!OdbcOk(r)) return {};
  return CutUtf8(
      std::string(reinterpret_cast<char*>(state)) + ": " + reinterpret_cast<char*>(message), 255);
}

}  // namespace qy
