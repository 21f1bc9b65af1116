// What the datasets and parameter lists of this folder need of the data
// engine they belong to and of the report component that owns that engine.
// The data engine implements it; a dataset or a list without engine has none.
#pragma once

#include <string>

#include "platform/text.h"

namespace qy {

class TDataParams;
class TRealDataset;

class TDataEngineLink {
 public:
  virtual ~TDataEngineLink() = default;

  // The engine's parameter list: its datasets use it instead of their own.
  virtual TDataParams& EngineParams() = 0;
  // The parameters of the report component that owns the engine (where the
  // one-shot "_SqlFilter" and "_SqlSort" live); nullptr when there is none.
  virtual TDataParams* CommonParams() = 0;
  // The engine's result table in its memory-table mode, else its primary
  // dataset; nullptr when it has neither.
  virtual TRealDataset* FinalDataset() = 0;
  // The report's current connector and database after routing; `props`
  // receives that database's connection parameters.
  virtual void GetCurrentConnectionProps(std::string& connector, std::string& database,
                                         TLines& props) = 0;
  // The report component's connection parameters of one database.
  virtual void GetDatabaseConnectionParams(const std::string& database, TLines& props) = 0;
  // The connector and database the engine is designed on: the parameter
  // lists of its entry form fill from them when a parameter names none.
  // Empty when it has none.
  virtual std::string DesignConnectorName() { return {}; }
  virtual std::string DesignDatabaseName() { return {}; }
};

}  // namespace qy
