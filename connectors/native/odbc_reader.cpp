#include "connectors/native/odbc_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "connectors/framework/connector_info.h"
#include "connectors/native/value_text.h"
#include "lib/conversions.h"
#include "lib/formats.h"
#include "lib/messages.h"
#include "lib/strings.h"
#include "lib/worklog.h"
#include "platform/nocase.h"

namespace qy {

namespace {

// Room of a bound column: 255 characters of up to four bytes and the NUL.
constexpr SQLLEN kColumnBufferSize = 1024;
// The host's text buffer and the NUL.
constexpr SQLLEN kMemoBufferSize = kHostMemoLimit + 1;

struct TOdbcLibrary {
  std::unique_ptr<TOdbcDriverManager> Manager;
  TConnectionPool Pool;
};

TOdbcLibrary& OdbcLibrary() {
  static TOdbcLibrary library;
  return library;
}

class TOdbcConnection : public TPooledConnection {
 public:
  explicit TOdbcConnection(SQLHDBC hdbc) : Hdbc(hdbc) {}
  ~TOdbcConnection() override {
    const TOdbcDriverManager* manager = OdbcLibrary().Manager.get();
    if (!manager) return;
    manager->Api().SQLDisconnect(Hdbc);
    manager->Api().SQLFreeHandle(SQL_HANDLE_DBC, Hdbc);
  }
  SQLHDBC Hdbc;
};

// A statement handle freed when it goes out of scope.
class TStatement {
 public:
  TStatement(const TOdbcApi& api, SQLHSTMT h) : api_(api), h_(h) {}
  ~TStatement() {
    if (h_) api_.SQLFreeHandle(SQL_HANDLE_STMT, h_);
  }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;
  SQLHSTMT get() const { return h_; }

 private:
  const TOdbcApi& api_;
  SQLHSTMT h_;
};

SQLCHAR* Sqlc(const std::string& s) {
  return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str()));
}

// Column `column` (from 1) of the current catalogue row as text.
bool CatalogText(const TOdbcApi& api, SQLHSTMT h, int column, std::string& out) {
  char text[1024] = {};
  SQLLEN length = 0;
  if (!OdbcOk(api.SQLGetData(h, static_cast<SQLUSMALLINT>(column), SQL_C_CHAR, text, sizeof text,
                             &length)))
    return false;
  out = length == SQL_NULL_DATA ? std::string() : std::string(text);
  return true;
}

// The ODBC function numbers the reader calls.
struct TFunction {
  SQLUSMALLINT Id;
  const char* Name;
};
constexpr TFunction kFunctions[] = {{SQL_API_SQLBINDCOL, "SQLBindCol"},
                                    {SQL_API_SQLCOLUMNS, "SQLColumns"},
                                    {SQL_API_SQLDESCRIBECOL, "SQLDescribeCol"},
                                    {SQL_API_SQLDISCONNECT, "SQLDisconnect"},
                                    {SQL_API_SQLEXECDIRECT, "SQLExecDirect"},
                                    {SQL_API_SQLGETDATA, "SQLGetData"},
                                    {SQL_API_SQLGETINFO, "SQLGetInfo"},
                                    {SQL_API_SQLNUMRESULTCOLS, "SQLNumResultCols"},
                                    {SQL_API_SQLTABLES, "SQLTables"},
                                    {SQL_API_SQLALLOCHANDLE, "SQLAllocHandle"},
                                    {SQL_API_SQLENDTRAN, "SQLEndTran"},
                                    {SQL_API_SQLFETCHSCROLL, "SQLFetchScroll"},
                                    {SQL_API_SQLFREEHANDLE, "SQLFreeHandle"},
                                    {SQL_API_SQLGETDIAGREC, "SQLGetDiagRec"},
                                    {SQL_API_SQLSETCONNECTATTR, "SQLSetConnectAttr"},
                                    {SQL_API_SQLSETSTMTATTR, "SQLSetStmtAttr"}};

}  // namespace

void InitializeOdbcReader(const std::string& driverManager) {
  OdbcLibrary().Manager = std::make_unique<TOdbcDriverManager>(driverManager);
}

void FinalizeOdbcReader() {
  TOdbcLibrary& lib = OdbcLibrary();
  lib.Pool.Clear();
  FreeDataReaders();
  lib.Manager.reset();
}

TDataType SqlTypeToQytype(int sqlType, bool binaryIsImage) {
  ConnectorTrace("SqlTypeToQytype 1: " + std::to_string(sqlType));
  TDataType type = dtUnknown;
  switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_GUID: type = dtString; break;
    case SQL_WLONGVARCHAR:
    case SQL_LONGVARCHAR: type = dtMemo; break;
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT: type = dtInteger; break;
    // A 64-bit integer does not fit the 32-bit integer type; the extended
    // float holds every one exactly.
    case SQL_BIGINT:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE: type = dtFloat; break;
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP: type = dtDateTime; break;
    case SQL_BIT: type = dtBoolean; break;
    case SQL_LONGVARBINARY: type = binaryIsImage ? dtImage : dtUnknown; break;
    default: break;
  }
  ConnectorTrace("SqlTypeToQytype 2: " + std::to_string(type));
  return type;
}

TOdbcReader::TOdbcReader() { UseStoredCapabilities = true; }

TOdbcReader::~TOdbcReader() {
  try {
    Close();
  } catch (...) {
  }
}

const TOdbcApi& TOdbcReader::Api() const {
  const TOdbcDriverManager* manager = OdbcLibrary().Manager.get();
  if (!manager) RaiseError(Msg::DatabaseConnectionFailed, "SqlAllocEnv");
  return manager->Api();
}

void TOdbcReader::RaiseConnectorFailure(int number, const std::string& parameter,
                                        SQLSMALLINT handleType, SQLHANDLE handle) {
  RaiseConnectorError(
      number, parameter,
      Masked(OdbcDiagnostic(Api(), handleType, handle), ValueOf(ConnectionParams, "Password")));
}

std::string TOdbcReader::Masked(const std::string& text, const std::string& password) {
  if (password.empty()) return text;
  return Replace(password, "****", text);
}

// ----- Capabilities and preferences -----

void TOdbcReader::AssignDefaultCapabilities() {
  TDataReader::AssignDefaultCapabilities();
  SetValue(DriverCapabilities, "BooleanFormat", "1;0");
  SetValue(DriverCapabilities, "DateFormat", "yyyy/mm/dd hh:nn:ss");
  SetValue(DriverCapabilities, "DateSeparator", "-");
  SetValue(DriverCapabilities, "DecimalSeparator", ".");
  SetValue(DriverCapabilities, "TimeSeparator", ":");
  const std::string server = GetDriverName();
  if (SameTextAscii(server, "Access")) {
    SetValue(DriverCapabilities, "NameDelimiter", "\"");
    SetValue(DriverCapabilities, "ConstDelimiter", "'");
    SetValue(DriverCapabilities, "JetDateDelimiter", "1");
  } else if (SameTextAscii(server, "Criteria") || SameTextAscii(server, "Oracle")) {
    SetValue(DriverCapabilities, "NameDelimiter", "'");
    SetValue(DriverCapabilities, "ConstDelimiter", "'");
  } else if (SameTextAscii(server, "PostgreSQL") || SameTextAscii(server, "SQLite")) {
    // Double quotes are names there: texts take single quotes.
    SetValue(DriverCapabilities, "ConstDelimiter", "'");
  }
}

void TOdbcReader::LoadDriverCapabilities() {
  // The reader's own formats start from the ODBC defaults, stored values over them.
  BooleanFormat = "1;0";
  DateFormat = "yyyy/mm/dd hh:nn:ss";
  DateSeparator = "-";
  DecimalSeparator = ".";
  TimeSeparator = ":";
  TNativeReader::LoadDriverCapabilities();
  SetValue(DriverCapabilities, "Level", "0");
  SetValue(DriverCapabilities, "CanExtractTables", "0");
  std::int32_t max = 0;
  MaxConnections = TryStrToInt(ValueOf(DriverCapabilities, "MaxConnections"), max) ? max : 0;
  const std::string delimiter = ValueOf(DriverCapabilities, "ConstDelimiter");
  ConstDelimiterChar = delimiter.empty() ? '"' : delimiter[0];
  DecimalComma = ValueOf(DriverCapabilities, "DecimalSeparator") == "," ||
                 ValueOf(DriverCapabilities, "DataDecimalSeparator") == ",";
}

void TOdbcReader::LoadPreferences(const std::string& databaseName, TLines& lines) {
  LoadOdbcPreferences(databaseName, "'TABLE','VIEW'", lines);
}

void TOdbcReader::LoadOdbcPreferences(const std::string& databaseName,
                                      const std::string& tableTypes, TLines& lines) {
  lines =
      StoredPreferences(databaseName, {"DropDefaultExtensions=1", "DropTableOwner=1",
                                       "BinaryFieldType=IMAGE", "TableListFilter=" + tableTypes});
  DefaultExtension = ValueOf(lines, "FileExtension");
  std::int32_t flag = 0;
  DropDefaultExtensions = TryStrToInt(ValueOf(lines, "DropDefaultExtensions"), flag) && flag != 0;
  DropTableOwner = TryStrToInt(ValueOf(lines, "DropTableOwner"), flag) && flag != 0;
}

bool TOdbcReader::BinaryIsImage() const {
  return SameTextAscii(ValueOf(DatabasePreferences, "BinaryFieldType"), "IMAGE");
}

std::string TOdbcReader::FloatConstant(const std::string& value) {
  if (!DecimalComma) return value;
  std::string out = value;
  if (const auto dot = out.find('.'); dot != std::string::npos) out[dot] = ',';
  return out;
}

// The database engine's name ("PostgreSQL", "SQLite", "ACCESS"): the server
// name item gives a host, socket folder or file path instead.
std::string TOdbcReader::GetDriverName() {
  if (!Hdbc) return {};
  char name[256] = {};
  SQLSMALLINT length = 0;
  if (!OdbcOk(Api().SQLGetInfo(Hdbc, SQL_DBMS_NAME, name, sizeof name, &length))) return {};
  return name;
}

// ----- Connecting -----

void TOdbcReader::SetDatabaseName(const std::string& name) {
  if (name.empty()) return;
  Close();
  DatabaseName = name;
  const bool readWrite = ValueOf(ConnectionParams, "ReadWrite") == "1";
  try {
    SelectConnection(readWrite);
  } catch (...) {
    // No connection of an earlier database stays in use.
    connection_ = nullptr;
    Hdbc = SQL_NULL_HDBC;
    throw;
  }
  LoadDriverCapabilities();
}

void TOdbcReader::SelectConnection(bool readWrite) {
  connection_ = nullptr;
  Hdbc = SQL_NULL_HDBC;
  LoadDatabasePreferences();
  if (const std::string handle = ValueOf(ConnectionParams, "Handle"); !handle.empty()) {
    // A connection the host made and keeps: borrowed, never pooled or freed.
    Hdbc = reinterpret_cast<SQLHDBC>(static_cast<std::uintptr_t>(std::stoull(handle)));
    return;
  }
  PruneConnections();
  Login([&](const std::string& user, const std::string& password, bool quiet) {
    return Connect(user, password, readWrite, quiet);
  });
}

void TOdbcReader::PruneConnections() {
  if (MaxConnections == 0) return;
  const std::string server = ValueOf(DriverCapabilities, "DriverName");
  TConnectionPool& pool = OdbcLibrary().Pool;
  const auto sameServer = [&](const TPooledConnection& c) {
    return nocase::Equal(c.DriverName, server);
  };
  if (MaxConnections > 0 && pool.Count(sameServer) < MaxConnections) return;
  std::vector<const TPooledConnection*> inUse;
  std::lock_guard lock(Library().ReaderListMutex);
  for (TDataReader* r : Library().ReaderList)
    if (auto* o = dynamic_cast<TOdbcReader*>(r); o && o != this && o->connection_)
      inUse.push_back(o->connection_);
  pool.RemoveIf([&](const TPooledConnection& c) {
    return sameServer(c) && std::find(inUse.begin(), inUse.end(), &c) == inUse.end();
  });
}

bool TOdbcReader::OpenConnection(SQLHDBC hdbc, const std::string& user, const std::string& password,
                                 std::string& diagnostic) {
  const SQLRETURN r = Api().SQLConnect(hdbc, Sqlc(DatabaseName), SQL_NTS, Sqlc(user), SQL_NTS,
                                       Sqlc(password), SQL_NTS);
  if (OdbcOk(r)) return true;
  diagnostic = OdbcDiagnostic(Api(), SQL_HANDLE_DBC, hdbc);
  return false;
}

bool TOdbcReader::Connect(const std::string& givenUser, const std::string& password, bool readWrite,
                          bool quiet) {
  // "!" without password: no login. Without a user the data source's own
  // login applies (the driver's settings), as no login form is at hand here.
  const std::string user = IsNoLogin(givenUser, password) ? std::string() : givenUser;
  const std::string location = PoolLocation();
  const std::string key = ConnectionKey(location, user, password) + (readWrite ? "\nrw" : "\nro");
  TConnectionPool& pool = OdbcLibrary().Pool;
  if (auto* pooled = pool.Find(key)) {
    connection_ = pooled;
    Hdbc = static_cast<TOdbcConnection*>(pooled)->Hdbc;
    return true;
  }
  const TOdbcApi& api = Api();
  const SQLHENV env = OdbcLibrary().Manager->Env();
  SQLHDBC hdbc = SQL_NULL_HDBC;
  try {
    if (!OdbcOk(api.SQLAllocHandle(SQL_HANDLE_DBC, env, &hdbc)))
      RaiseConnectorFailure(Msg::DatabaseConnectionFailed, location, SQL_HANDLE_ENV, env);
    std::string diagnostic;
    const bool opened = SetConnectionOptions(hdbc, readWrite, diagnostic) &&
                        OpenConnection(hdbc, user, password, diagnostic);
    if (!opened) {
      // Never connected: the handle is freed without a disconnect.
      api.SQLFreeHandle(SQL_HANDLE_DBC, hdbc);
      hdbc = SQL_NULL_HDBC;
      RaiseConnectorError(Msg::DatabaseConnectionFailed, location, Masked(diagnostic, password));
    }
    auto owned = std::make_unique<TOdbcConnection>(hdbc);
    Hdbc = hdbc;
    // The version is read on the connection that was made, never on a freed one.
    char version[32] = {};
    SQLSMALLINT length = 0;
    if (OdbcOk(api.SQLGetInfo(hdbc, SQL_ODBC_VER, version, sizeof version, &length)))
      odbcVersion_ = std::max(1, std::atoi(version));
    CheckFunctions();
    owned->Key = key;
    owned->Location = location;
    owned->DriverName = GetDriverName();
    connection_ = pool.Add(std::move(owned));
    return true;
  } catch (...) {
    Hdbc = SQL_NULL_HDBC;
    connection_ = nullptr;
    if (quiet) return false;
    throw;
  }
}

bool TOdbcReader::SetConnectionOptions(SQLHDBC hdbc, bool readWrite, std::string& diagnostic) {
  const TOdbcApi& api = Api();
  // The driver manager's cursor library only where the driver needs it.
  const bool ok =
      OdbcOk(api.SQLSetConnectAttr(hdbc, SQL_ATTR_ODBC_CURSORS,
                                   reinterpret_cast<SQLPOINTER>(SQL_CUR_USE_IF_NEEDED),
                                   SQL_IS_UINTEGER)) &&
      OdbcOk(api.SQLSetConnectAttr(
          hdbc, SQL_ATTR_ACCESS_MODE,
          reinterpret_cast<SQLPOINTER>(readWrite ? SQL_MODE_READ_WRITE : SQL_MODE_READ_ONLY),
          SQL_IS_UINTEGER));
  if (!ok) diagnostic = "SQLSetConnectAttr: " + OdbcDiagnostic(api, SQL_HANDLE_DBC, hdbc);
  return ok;
}

void TOdbcReader::CheckFunctions() {
  SQLUSMALLINT exists[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE] = {};
  if (!OdbcOk(Api().SQLGetFunctions(Hdbc, SQL_API_ODBC3_ALL_FUNCTIONS, exists)))
    RaiseAndLogError(Msg::DatabaseConnectionLost, "SQLGetFunctions");
  for (const TFunction& f : kFunctions)
    if (!SQL_FUNC_EXISTS(exists, f.Id)) RaiseAndLogError(Msg::NotSupportedByDatabase, f.Name);
}

void TOdbcReader::CheckConnected() {
  if (!Hdbc) RaiseError(Msg::DatabaseNotDefined, DatabaseName);
}

// ----- Statements -----

SQLHSTMT TOdbcReader::AllocStatement(int failure) {
  CheckConnected();
  SQLHSTMT h = SQL_NULL_HSTMT;
  if (!OdbcOk(Api().SQLAllocHandle(SQL_HANDLE_STMT, Hdbc, &h)))
    RaiseConnectorFailure(failure, "SQLAllocHandle", SQL_HANDLE_DBC, Hdbc);
  return h;
}

bool TOdbcReader::ExecSql(const std::string& statement) {
  ConnectorTraceNew("ExecSql");
  ConnectorTrace(statement);
  const TOdbcApi& api = Api();
  TStatement h(api, AllocStatement(Msg::DatabaseConnectionLost));
  const bool ok = api.SQLExecDirect(h.get(), Sqlc(statement), SQL_NTS) == SQL_SUCCESS;
  if (!OdbcOk(api.SQLEndTran(SQL_HANDLE_DBC, Hdbc, SQL_COMMIT)))
    RaiseConnectorFailure(Msg::DatabaseConnectionLost, "SQLEndTran", SQL_HANDLE_DBC, Hdbc);
  ConnectorTrace(ok ? "Succès" : "Echec");
  return ok;
}

void TOdbcReader::Open() {
  if (Sql.empty()) RaiseError(Msg::QueryNotDefined);
  const TOdbcApi& api = Api();
  if (Hstmt) Close();
  Hstmt = AllocStatement(Msg::DatabaseConnectionLost);
  if (!OdbcOk(api.SQLSetStmtAttr(Hstmt, SQL_ATTR_CURSOR_TYPE,
                                 reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0)))
    RaiseConnectorFailure(Msg::InternalError, "SQLSetStmtAttr", SQL_HANDLE_STMT, Hstmt);
  const SQLRETURN r = api.SQLExecDirect(Hstmt, Sqlc(Sql), static_cast<SQLINTEGER>(Sql.size()));
  // Information (a server's notice) is no failure.
  if (!OdbcOk(r) && r != SQL_NO_DATA)
    RaiseConnectorFailure(Msg::BadQuery, "", SQL_HANDLE_STMT, Hstmt);
  SQLSMALLINT count = 0;
  if (!OdbcOk(api.SQLNumResultCols(Hstmt, &count)))
    RaiseConnectorFailure(Msg::InternalError, "SQLNumResultCols", SQL_HANDLE_STMT, Hstmt);
  fieldDefs_.Clear();
  columns_.clear();
  CheckColumnCount(count);
  columns_.resize(static_cast<std::size_t>(count));
  const bool images = BinaryIsImage();
  for (SQLUSMALLINT c = 1; c <= count; ++c) {
    SQLCHAR name[256] = {};
    SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    if (!OdbcOk(api.SQLDescribeCol(Hstmt, c, name, sizeof name, &nameLength, &sqlType, &size,
                                   &digits, &nullable)))
      RaiseConnectorFailure(Msg::InternalError, "SQLDescribeCol ", SQL_HANDLE_STMT, Hstmt);
    const TDataType type = SqlTypeToQytype(sqlType, images);
    AddResultField(reinterpret_cast<char*>(name), type);
    TColumn& column = columns_[c - 1];
    if (type == dtMemo || type == dtImage) continue;
    column.Buffer.assign(kColumnBufferSize, '\0');
    if (!OdbcOk(api.SQLBindCol(Hstmt, c, SQL_C_CHAR, column.Buffer.data(), kColumnBufferSize,
                               &column.Length)))
      RaiseConnectorFailure(Msg::DatabaseConnectionLost, "SQLBindCol", SQL_HANDLE_STMT, Hstmt);
  }
  active_ = true;
  bof_ = true;
  eof_ = count == 0;
  if (count > 0) First();
}

void TOdbcReader::Fetch(SQLSMALLINT direction) {
  for (TColumn& c : columns_) {
    std::fill(c.Buffer.begin(), c.Buffer.end(), '\0');
    c.Length = 0;
    c.Memo.reset();
  }
  const SQLRETURN r = Api().SQLFetchScroll(Hstmt, direction, 0);
  if (r == SQL_NO_DATA) {
    eof_ = true;
    return;
  }
  // Success with information is a value cut to its buffer: refused.
  if (r != SQL_SUCCESS) RaiseConnectorFailure(Msg::DataAccessError, "", SQL_HANDLE_STMT, Hstmt);
  if (direction == SQL_FETCH_FIRST) bof_ = eof_ = false;
}

void TOdbcReader::First() {
  TDataReader::First();
  if (columns_.empty()) return;
  Fetch(SQL_FETCH_FIRST);
}

void TOdbcReader::Next() {
  TDataReader::Next();
  if (eof_) return;
  Fetch(SQL_FETCH_NEXT);
}

void TOdbcReader::Last() { RaiseError(Msg::NotSupportedByDatabase, "Last"); }
void TOdbcReader::Prior() { RaiseError(Msg::NotSupportedByDatabase, "Prior"); }

bool TOdbcReader::GetBof() {
  TDataReader::GetBof();
  return bof_;
}

bool TOdbcReader::GetEof() {
  TDataReader::GetEof();
  return eof_;
}

void TOdbcReader::Close() {
  TNativeReader::Close();
  if (Hstmt) {
    if (const TOdbcDriverManager* m = OdbcLibrary().Manager.get())
      m->Api().SQLFreeHandle(SQL_HANDLE_STMT, Hstmt);
    Hstmt = SQL_NULL_HSTMT;
  }
}

// ----- Values -----

std::optional<std::string> TOdbcReader::ColumnText(int field) {
  CheckField(field);
  const TColumn& c = columns_[static_cast<std::size_t>(field)];
  if (c.Buffer.empty()) return GetMemoField(field);
  if (c.Length == SQL_NULL_DATA || c.Length < 0) return std::nullopt;
  return std::string(c.Buffer.data(), std::min<std::size_t>(static_cast<std::size_t>(c.Length),
                                                            c.Buffer.size() - 1));
}

bool TOdbcReader::ReadNativeBooleanField(int field) {
  const auto text = ColumnText(field);
  return text && TextToBoolean(*text);
}

double TOdbcReader::ReadNativeDateTimeField(int field) {
  const auto text = ColumnText(field);
  return text ? IsoTextToDateTime(*text).value_or(0) : 0;
}

long double TOdbcReader::ReadNativeFloatField(int field) {
  const auto text = ColumnText(field);
  if (!text) return NullFloat();
  std::string t = *text;
  if (DecimalComma) std::replace(t.begin(), t.end(), ',', '.');
  long double f = 0;
  return TryStrToFloat(t, f, InternalFormat()) ? f : NullFloat();
}

std::int32_t TOdbcReader::ReadNativeIntegerField(int field) {
  const auto text = ColumnText(field);
  if (!text) return INT_MIN;
  std::int32_t i = 0;
  return TryStrToInt(*text, i) ? i : INT_MIN;
}

std::string TOdbcReader::ReadNativeStringField(int field, int maximum) {
  const auto text = ColumnText(field);
  return text ? CutUtf8(*text, static_cast<std::size_t>(std::max(0, maximum)) * 4) : std::string();
}

std::string TOdbcReader::GetMemoField(int field) {
  CheckActive("");
  TColumn& c = columns_.at(static_cast<std::size_t>(field));
  if (c.Memo) return *c.Memo;
  std::vector<char> buffer(kMemoBufferSize, '\0');
  SQLLEN length = 0;
  const SQLRETURN r = Api().SQLGetData(Hstmt, static_cast<SQLUSMALLINT>(field + 1), SQL_C_CHAR,
                                       buffer.data(), kMemoBufferSize, &length);
  // Success with information is a text longer than the buffer: refused with
  // the driver's diagnostic rather than cut.
  if (r == SQL_NO_DATA || (r == SQL_SUCCESS && length <= 0)) c.Memo = std::string();
  else if (r == SQL_SUCCESS) c.Memo = std::string(buffer.data(), static_cast<std::size_t>(length));
  else RaiseConnectorFailure(Msg::DataAccessError, "", SQL_HANDLE_STMT, Hstmt);
  return *c.Memo;
}

// ----- Catalogue -----

std::string TOdbcReader::GetDatabaseLocation() {
  if (!Hdbc) return {};
  const TOdbcApi& api = Api();
  TStatement h(api, AllocStatement(Msg::DatabaseConnectionFailed));
  if (!OdbcOk(api.SQLTables(h.get(), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0)))
    RaiseConnectorFailure(Msg::DatabaseConnectionFailed, "SQLTables", SQL_HANDLE_STMT, h.get());
  std::string catalog;
  if (OdbcOk(api.SQLFetchScroll(h.get(), SQL_FETCH_NEXT, 0))) CatalogText(api, h.get(), 1, catalog);
  return catalog;
}

void TOdbcReader::GetDatabaseNames(TLines& lines) {
  lines.clear();
  const TOdbcApi& api = Api();
  const SQLHENV env = OdbcLibrary().Manager->Env();
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  for (;;) {
    SQLCHAR name[SQL_MAX_DSN_LENGTH + 1] = {};
    SQLCHAR description[256] = {};
    SQLSMALLINT nameLength = 0, descriptionLength = 0;
    if (api.SQLDataSources(env, direction, name, sizeof name, &nameLength, description,
                           sizeof description, &descriptionLength) != SQL_SUCCESS)
      break;
    lines.emplace_back(reinterpret_cast<char*>(name));
    direction = SQL_FETCH_NEXT;
  }
}

void TOdbcReader::GetTableNames(TLines& lines) {
  TDataReader::GetTableNames(lines);
  const TOdbcApi& api = Api();
  TStatement h(api, AllocStatement(Msg::DatabaseConnectionFailed));
  const std::string filter = TableTypes();
  if (!OdbcOk(api.SQLTables(h.get(), nullptr, 0, nullptr, 0, nullptr, 0,
                            filter.empty() ? nullptr : Sqlc(filter), SQL_NTS)))
    RaiseConnectorFailure(Msg::DatabaseConnectionFailed, "SQLTables", SQL_HANDLE_STMT, h.get());
  TLines entries;
  while (OdbcOk(api.SQLFetchScroll(h.get(), SQL_FETCH_NEXT, 0))) {
    std::string owner, table;
    if (!CatalogText(api, h.get(), 2, owner) || !CatalogText(api, h.get(), 3, table)) continue;
    entries.push_back(ShortTableName(owner.empty() ? table : owner + "." + table));
  }
  std::stable_sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
    return AsciiUpperCase(a) < AsciiUpperCase(b);
  });
  lines.clear();
  for (const auto& e : entries)
    if (lines.empty() || !nocase::Equal(lines.back(), e)) lines.push_back(e);
}

void TOdbcReader::SelectInfoTable(const std::string& tableName) {
  ConnectorTraceNew("TOdbcReader.SelectInfoTable");
  const TOdbcApi& api = Api();
  TStatement h(api, AllocStatement(Msg::DatabaseConnectionFailed));
  // An owner written before the name ("owner.table") narrows the search.
  std::string owner, table = tableName;
  if (const auto dot = tableName.find('.'); dot != std::string::npos) {
    owner = tableName.substr(0, dot);
    table = tableName.substr(dot + 1);
  }
  if (!OdbcOk(api.SQLColumns(h.get(), nullptr, 0, owner.empty() ? nullptr : Sqlc(owner),
                             owner.empty() ? 0 : SQL_NTS, Sqlc(table), SQL_NTS, nullptr, 0)))
    RaiseConnectorFailure(Msg::BadTableName, tableName, SQL_HANDLE_STMT, h.get());
  infoFieldDefs_.Clear();
  const bool images = BinaryIsImage();
  while (OdbcOk(api.SQLFetchScroll(h.get(), SQL_FETCH_NEXT, 0))) {
    std::string name;
    SQLINTEGER sqlType = 0, length = 0;
    SQLLEN indicator = 0, lengthIndicator = 0;
    if (!CatalogText(api, h.get(), 4, name) ||
        !OdbcOk(api.SQLGetData(h.get(), 5, SQL_C_SLONG, &sqlType, 0, &indicator)) ||
        // The column size (7) counts characters; the buffer length (8) bytes.
        !OdbcOk(api.SQLGetData(h.get(), 7, SQL_C_SLONG, &length, 0, &lengthIndicator)))
      RaiseConnectorFailure(Msg::BadTableName, tableName, SQL_HANDLE_STMT, h.get());
    ConnectorTrace("SQLFetch 2: " + name);
    if (infoFieldDefs_.FieldNoByName(name) >= 0) continue;
    const TDataType type = SqlTypeToQytype(sqlType, images);
    const int size = type == dtString && lengthIndicator != SQL_NULL_DATA
                         ? std::clamp<int>(length, 0, 65535)
                         : 0;
    infoFieldDefs_.AddFieldDef(name, type, static_cast<std::uint16_t>(size));
  }
}

}  // namespace qy
