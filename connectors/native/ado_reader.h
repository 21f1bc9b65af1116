// TAdoReader: the reader of the ADO connector library. It stands in for the
// OLE DB providers of the original platform: a database is a data-link file
// (".udl"), an ODBC data source, or a provider with its data source and
// options; the connection-string parts are turned into an ODBC connection
// string (providers mapped to ODBC drivers by a configurable table) and opened
// with SQLDriverConnect on the ODBC core.
#pragma once

#include <string>

#include "connectors/native/odbc_reader.h"

namespace qy {

// The connection string of a data-link file: UTF-16LE text (a byte-order mark
// skipped), from its first "Provider" to the end of that line, cut at ";".
TLines ReadDataLinkFile(const std::string& path);

// The ODBC connection string for the ADO connection parts: the provider
// mapped through `providers` (name=value lines "Provider=Driver;Keyword"),
// the other parts translated or passed through, every value braced where it
// holds a separator. Raises 1203 for a provider the table does not know.
std::string OdbcConnectionString(const TLines& options, const TLines& providers);

// The providers the table holds when the configuration gives none.
const TLines& DefaultProviders();

// Starts the ODBC core and the list of registered databases.
void InitializeAdoReader();

class TAdoReader : public TOdbcReader {
 public:
  TAdoReader();

  // Name=value parts of the connection string.
  TLines ConnectOptions;
  std::string Location;

  void AssignDefaultCapabilities() override;
  void SetDatabaseName(const std::string& name) override;
  std::string GetDatabaseLocation() override { return Location; }
  void SetDatabaseLocation(const std::string& location) override { Location = location; }
  std::string GetDriverName() override { return ValueOf(ConnectOptions, "Provider"); }
  void GetDatabaseNames(TLines& lines) override;
  void ReadRegisteredDatabases() override;
  void LoadPreferences(const std::string& databaseName, TLines& lines) override;
  void LoadDriverCapabilities() override;
  bool IsFileBased() override { return true; }

 protected:
  std::string PoolLocation() override { return Location; }
  std::string TableTypes() override;
  bool OpenConnection(SQLHDBC hdbc, const std::string& user, const std::string& password,
                      std::string& diagnostic) override;

 private:
  void BuildConnectOptions(const TLines& preferences);
};

}  // namespace qy
