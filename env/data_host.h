// What the data access layer reads of its environment: the suite folder, the
// configuration stores, the main parameters it needs, the user's language
// library and the environment's connectors, router and global parameters.
// The environment object fills it at start-up.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qy {

class TDataConnector;
class TDataRouter;
class TGlobalParam;

// The environment's connectors, sorted by name (compared ignoring case); the
// list owns them.
class TConnectors {
 public:
  TConnectors();
  ~TConnectors();
  TConnectors(const TConnectors&) = delete;
  TConnectors& operator=(const TConnectors&) = delete;

  // Creates and lists a connector (an existing one of that name is returned).
  TDataConnector& Add(const std::string& name);
  // nullptr when absent.
  TDataConnector* Find(const std::string& name) const;
  int Count() const { return static_cast<int>(items_.size()); }
  TDataConnector& Item(int i) const { return *items_.at(i); }
  // Drops a connector from the list without freeing it.
  void Remove(const TDataConnector* connector);
  void Clear();

 private:
  std::vector<TDataConnector*> items_;
};

struct TDataHost {
  std::string SuitePath;  // the suite folder (its "bin" holds the connectors)
  std::string TraceData;         // main parameter "TraceData"
  std::string ConnectionParams;  // main parameter "ConnectionParams"
  std::string UserLanguageLibName;
  std::string WebsiteRootPath;
  TConnectors Connectors;
  TDataRouter* Router = nullptr;  // the environment's router
  std::vector<TGlobalParam*> GlobalParams;
};

TDataHost& DataHost();

// The object held by the environment's list for that name; 1270 when absent.
TDataConnector& ConnectorByName(const std::string& name);

}  // namespace qy
