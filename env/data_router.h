// TDataRouter decides which database a dataset really opens: a report
// designed against one database may run against another (a switch), and a
// dataset may merge the rows of several databases. Routers of data engines
// and report components fall back to the environment's router.
#pragma once

#include <string>
#include <variant>

#include "connectors/framework/line_lists.h"

namespace qy {

class TDataEngine;
class TEnvironment;
class TQuillory;

// The object that creates a router.
using TDataRouterOwner = std::variant<const TEnvironment*, const TDataEngine*, const TQuillory*>;

class TDataRouter {
 public:
  explicit TDataRouter(TDataRouterOwner owner) : Owner(owner) {}

  TDataRouterOwner Owner;  // not owned
  // name=value: the database as the report knows it = "connector:database",
  // ":database", "connector:" or "database". "$" stands for the design
  // database whose name is not known yet.
  TLines Switches;
  // "connector:database" or "database" per merged database.
  TLines MergedDatabases;

  void Assign(const TDataRouter& other);
  // Applies the switch of `database`; results are cut to the maximum lengths.
  void RedirectDatabase(std::string& connector, std::string& database,
                        std::size_t connectorMax = 255, std::size_t databaseMax = 255) const;
  void SetDesignDatabaseName(const std::string& name);
  // A target of ":" stands for no switch; an empty target removes the switch.
  void SwitchDatabase(const std::string& name, const std::string& target);
  // The pieces of the text cut at ";".
  void MergeDatabases(const std::string& text);
};

}  // namespace qy
