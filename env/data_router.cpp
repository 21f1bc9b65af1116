/*
 * Keeps name-to-target switches and rewrites a connector and database pair by them, trying the
 * router's own list before the environment's and holding the design database under "$" until its
 * name is known.
 */
#include "env/data_router.h"

#include "env/environment.h"
#include "lib/process_state.h"
#include "lib/strings.h"

namespace qy {

void TDataRouter::Assign(const TDataRouter& other) {
  Switches = other.Switches;
  MergedDatabases = other.MergedDatabases;
}

void TDataRouter::RedirectDatabase(std::string& connector, std::string& database,
                                   std::size_t connectorMax, std::size_t databaseMax) const {
  std::string v = ValueOf(Switches, database);
  const TDataRouter* environment = Process().Env ? &Process().Env->DataRouter : nullptr;
  // A switch that leads back to the same pair counts as none, so the environment's may still
  // apply.
  if ((v.empty() || v == connector + ":" + database) && environment && environment != this)
    v = ValueOf(environment->Switches, database);
  if (v.empty()) return;
  const auto colon = v.find(':');
  if (colon == std::string::npos) {
    database = CutUtf8(v, databaseMax);
    return;
  }
  if (colon > 0) connector = CutUtf8(v.substr(0, colon), connectorMax);
  // With "a:b" both change, with "a:" only the connector, with ":b" only the database.
  if (colon + 1 < v.size()) database = CutUtf8(v.substr(colon + 1), databaseMax);
}

void TDataRouter::SetDesignDatabaseName(const std::string& name) {
  const std::string design = ValueOf(Switches, "$");
  if (design.empty()) return;
  SetValue(Switches, name, design);
  SetValue(Switches, "$", "");
}

void TDataRouter::SwitchDatabase(const std::string& name, const std::string& target) {
  SetValue(Switches, name, target == ":" ? std::string() : target);
}

void TDataRouter::MergeDatabases(const std::string& text) {
  SegmentStringToList(text, ";", MergedDatabases);
}

}  // namespace qy
