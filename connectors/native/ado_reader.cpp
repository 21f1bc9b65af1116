/*
 * Turns a database name or location into an ODBC connection. SetDatabaseName resolves the name to
 * Location and asks the base class for a connection, BuildConnectOptions turns Location and the
 * preferences into ConnectOptions, and OpenConnection adds the login and passes the string from
 * OdbcConnectionString to the driver. ConnectOptions is the shared state: GetDriverName reads the
 * provider from it, and the default capabilities depend on that provider. Location must therefore
 * be set before the preferences are loaded, and the preferences before the capabilities.
 */
#include "connectors/native/ado_reader.h"

#include <algorithm>
#include <fstream>
#include <mutex>

#include "connectors/framework/connector_info.h"
#include "lib/messages.h"
#include "lib/strings.h"
#include "platform/nocase.h"

namespace qy {

namespace {

// The registered databases of the library, shared by its readers.
TRegisteredDatabases& AdoDatabases() {
  static TRegisteredDatabases databases;
  return databases;
}

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// A value of an OLE DB string may be quoted.
std::string Unquoted(const std::string& value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// "a=b;c=d" into name=value lines, names and values trimmed.
TLines SplitOptions(const std::string& text) {
  // Empty parts are skipped, so ";;" or a trailing ";" adds no line. A part without "=" becomes a
  // name with an empty value. The last part needs no ";": its end is the text size, and start then
  // moves one past it, which ends the loop.
  TLines lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    const std::string part = Trimmed(text.substr(start, end - start));
    if (!part.empty()) {
      const auto eq = part.find('=');
      if (eq == std::string::npos) lines.push_back(part + "=");
      else
        lines.push_back(Trimmed(part.substr(0, eq)) + "=" + Unquoted(Trimmed(part.substr(eq + 1))));
    }
    start = end + 1;
  }
  return lines;
}

// A value as an ODBC connection string writes it: braced when it holds a
// separator or a brace, closing braces doubled.
std::string OdbcValue(const std::string& value) {
  // Blanks at either end also call for braces. Example: p;w}d becomes {p;w}}d}.
  if (value.find_first_of(";{}") == std::string::npos && Trimmed(value) == value) return value;
  return "{" + Replace("}", "}}", value) + "}";
}

// A keyword may hold none of the characters that delimit one.
void CheckKeyword(const std::string& name) {
  if (name.empty() || name.find_first_of("=;{}[]()?*!@,") != std::string::npos)
    RaiseError(Msg::BadConfigValue, name);
}

// Provider names end in a version (".1") that the table may leave out.
std::string ProviderEntry(const TLines& providers, const std::string& provider) {
  // The full name is looked up first, so "Microsoft.Jet.OLEDB.4.0" matches its own entry with the
  // version kept. "SQLite3.1" is not found, loses ".1" and matches "SQLite3". Each retry is
  // shorter, so the recursion ends in a match or in the error.
  if (const int i = IndexOfName(providers, provider); i >= 0) return ValueOfLine(providers[i]);
  if (const auto dot = provider.rfind('.');
      dot != std::string::npos &&
      provider.find_first_not_of("0123456789", dot + 1) == std::string::npos)
    return ProviderEntry(providers, provider.substr(0, dot));
  RaiseError(Msg::UnknownDatabase, provider);
}

std::string Utf16ToUtf8(const std::u16string& units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    // Zero units are left out, so the result holds no embedded terminator.
    if (c == 0) continue;
    // A high and a low surrogate join into one code point, and ++i consumes the second unit: D83D
    // DE00 gives 10000 + F400 + 200 = 1F600 (hex). A surrogate without its partner becomes U+FFFD.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    else if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // Example: U+00E9 gives the bytes C3 A9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

const TLines& DefaultProviders() {
  // Provider = ODBC driver (empty: the data source is a DSN) ; keyword of the
  // data source.
  static const TLines providers = {"MSDASQL=;DSN", "SQLite3=SQLite3;Database",
                                   "PostgreSQL=PostgreSQL;Servername",
                                   "Microsoft.Jet.OLEDB.4.0=MDBTools;DBQ"};
  return providers;
}

TLines ReadDataLinkFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string bytes(4096, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The buffer is cut to what was really read; at most the first 4096 bytes of the file are
  // searched.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  std::size_t pos = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE' ? 2 : 0;
  std::u16string units;
  // Low byte first. The casts to unsigned char keep bytes from 0x80 up from being sign-extended
  // into the other half, and an odd last byte is ignored.
  for (; pos + 1 < bytes.size(); pos += 2)
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[pos]) |
                                          (static_cast<unsigned char>(bytes[pos + 1]) << 8)));
  const std::string text = Utf16ToUtf8(units);
  const auto start = text.find("Provider");
  if (start == std::string::npos) return {};
  const auto end = text.find_first_of("\r\n", start);
  return SplitOptions(text.substr(start, end == std::string::npos ? end : end - start));
}

std::string OdbcConnectionString(const TLines& options, const TLines& providers) {
  const std::string entry = ProviderEntry(providers, ValueOf(options, "Provider"));
  // The entry "SQLite3;Database" gives driver SQLite3 and keyword Database. With the data source
  // /tmp/a.db and the user bob, the result is "Driver=SQLite3;Database=/tmp/a.db;UID=bob;". An
  // entry without ";" uses the keyword Database.
  const std::string driver = Trimmed(entry.substr(0, entry.find(';')));
  const std::string keyword = entry.find(';') == std::string::npos
                                  ? "Database"
                                  : Trimmed(entry.substr(entry.find(';') + 1));
  std::string text = driver.empty() ? std::string() : "Driver=" + OdbcValue(driver) + ";";
  const std::string source = ValueOf(options, "Data Source");
  if (!source.empty()) text += (driver.empty() ? "DSN" : keyword) + "=" + OdbcValue(source) + ";";
  // These parts are either used above already or not passed on to the ODBC driver.
  static const TLines kDropped = {"Provider",
                                  "Data Source",
                                  "Integrated Security",
                                  "Persist Security Info",
                                  "Mode",
                                  "Extended Properties",
                                  "Prompt"};
  static const TLines kRenamed = {"User ID=UID", "Password=PWD", "Initial Catalog=Database"};
  for (const auto& line : options) {
    std::string name = NameOfLine(line);
    const bool dropped = std::any_of(kDropped.begin(), kDropped.end(),
                                     [&](const std::string& d) { return nocase::Equal(d, name); });
    if (dropped || line.find('=') == std::string::npos) continue;
    if (const std::string renamed = ValueOf(kRenamed, name); !renamed.empty()) name = renamed;
    // Names go out without braces, so one holding a delimiter would split the string in the wrong
    // place. The check runs after renaming, on the name that is written.
    CheckKeyword(name);
    text += name + "=" + OdbcValue(ValueOfLine(line)) + ";";
  }
  return text;
}

void InitializeAdoReader() {
  AdoDatabases();
  InitializeOdbcReader();
}

TAdoReader::TAdoReader() = default;

void TAdoReader::AssignDefaultCapabilities() {
  // The base defaults come first so that the values set below replace them.
  TDataReader::AssignDefaultCapabilities();
  const std::string provider = AsciiUpperCase(GetDriverName());
  if (provider.rfind("MICROSOFT.JET.", 0) == 0) {
    SetValue(DriverCapabilities, "NameDelimiter", "[");
    SetValue(DriverCapabilities, "JetDateDelimiter", "1");
    SetValue(DriverCapabilities, "ConstDelimiter", "\"");
  } else if (provider == "MSDASQL") {
    SetValue(DriverCapabilities, "NameDelimiter", "\"");
    SetValue(DriverCapabilities, "ConstDelimiter", "\"");
    SetValue(DriverCapabilities, "DateSeparator", "-");
    SetValue(DriverCapabilities, "DateFormat", "yyyy/mm/dd");
  }
  SetValue(DriverCapabilities, "Level", "1");
}

void TAdoReader::LoadDriverCapabilities() {
  TNativeReader::LoadDriverCapabilities();
  const std::string delimiter = ValueOf(DriverCapabilities, "ConstDelimiter");
  // This needs the capabilities loaded by the base call. Only the first character counts, and an
  // empty setting means a double quote.
  ConstDelimiterChar = delimiter.empty() ? '"' : delimiter[0];
  DecimalComma = false;
}

void TAdoReader::ReadRegisteredDatabases() { AdoDatabases().Read(DatabasesKey()); }

void TAdoReader::GetDatabaseNames(TLines& lines) {
  lines = AdoDatabases().NamesReading(DatabasesKey());
}

void TAdoReader::LoadPreferences(const std::string& databaseName, TLines& lines) {
  LoadOdbcPreferences(databaseName, "Tables, Views", lines);
  // Preferences may be asked for another database; ConnectOptions must keep describing the current
  // one.
  if (nocase::Equal(databaseName, DatabaseName)) BuildConnectOptions(lines);
}

void TAdoReader::BuildConnectOptions(const TLines& preferences) {
  const std::string provider = ValueOf(preferences, "Provider");
  const auto dot = Location.rfind('.');
  // A data-link file, recognised by its extension in any case, wins over a configured provider.
  // Otherwise a location without a provider is taken as an ODBC data source name: "Shop" gives
  // Provider=MSDASQL and Data Source=Shop.
  if (dot != std::string::npos && AsciiUpperCase(Location.substr(dot)) == ".UDL") {
    ConnectOptions = ReadDataLinkFile(Location);
  } else if (!Location.empty() && provider.empty()) {
    ConnectOptions = {"Provider=MSDASQL", "Data Source=" + Location};
  } else {
    ConnectOptions = {"Provider=" + provider, "Data Source=" + Location};
    for (const auto& line : SplitOptions(ValueOf(preferences, "ConnectOptions")))
      ConnectOptions.push_back(line);
  }
}

std::string TAdoReader::TableTypes() {
  // An empty filter means tables alone. A filter that names neither kind yields '-', a placeholder
  // type, rather than an empty list.
  const std::string filter = AsciiUpperCase(ValueOf(DatabasePreferences, "TableListFilter"));
  const bool views = filter.find("VIEW") != std::string::npos;
  const bool tables = filter.empty() || filter.find("TABLE") != std::string::npos;
  if (tables && views) return "'TABLE','VIEW'";
  if (views) return "'VIEW'";
  return tables ? "'TABLE'" : "'-'";
}

void TAdoReader::SetDatabaseName(const std::string& name) {
  if (name.empty()) return;
  if (Connection() && nocase::Equal(name, DatabaseName)) {
    // Same database, same connection: its settings are read again all the same.
    LoadDatabasePreferences();
    LoadDriverCapabilities();
    return;
  }
  Close();
  DatabaseName = name;
  try {
    // A name with a slash or backslash is itself the location; other names are looked up among the
    // registered databases.
    if (name.find_first_of("\\/") != std::string::npos) {
      Location = name;
    } else {
      Location = AdoDatabases().LocationOf(DatabasesKey(), name);
    }
    SelectConnection(ValueOf(ConnectionParams, "ReadWrite") == "1");
  } catch (...) {
    // A reader whose login failed uses no connection, not even an earlier one.
    Hdbc = SQL_NULL_HDBC;
    // With the name cleared, a later call with the same name cannot pass for the database already
    // open. The caller still gets the original exception.
    DatabaseName.clear();
    throw;
  }
  LoadDriverCapabilities();
}

bool TAdoReader::OpenConnection(SQLHDBC hdbc, const std::string& user, const std::string& password,
                                std::string& diagnostic) {
  // The login goes into a copy, so ConnectOptions never receives the user's password. Without a
  // user, the login in the options stands.
  TLines options = ConnectOptions;
  if (!user.empty()) {
    SetValue(options, "User ID", user);
    SetValue(options, "Password", password);
    if (!password.empty()) SetValue(options, "Integrated Security", "");
  }
  const std::string optionPassword = ValueOf(options, "Password");
  // Configured providers are laid over a copy of the built-in table, so they can replace an entry
  // or add one.
  TLines providers = DefaultProviders();
  for (const auto& [name, value] : ConfigValues(ConnectorKey() + "\\Providers"))
    SetValue(providers, name, value);
  const std::string text = OdbcConnectionString(options, providers);
  SQLCHAR out[1024] = {};
  SQLSMALLINT outLength = 0;
  // NOPROMPT keeps the driver from opening a dialog: missing details make the call fail instead.
  const SQLRETURN r = Api().SQLDriverConnect(
      hdbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS, out,
      sizeof out, &outLength, SQL_DRIVER_NOPROMPT);
  if (OdbcOk(r)) return true;
  // Driver messages may repeat parts of the connection string, so both the password from the
  // options and the one passed in are masked.
  diagnostic =
      Masked(Masked(OdbcDiagnostic(Api(), SQL_HANDLE_DBC, hdbc), optionPassword), password);
  return false;
}

}  // namespace qy
