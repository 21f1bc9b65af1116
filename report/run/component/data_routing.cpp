// Which database a report's data opens: the component's connector and
// database (a sub-report's own while one runs), the design ones otherwise,
// routed by the engine's data router; the query likewise.
#include <algorithm>
#include <mutex>

#include "dataengine/engine/data_engine.h"
#include "env/data_connector.h"
#include "env/dictionary/QyRepository.h"
#include "env/dictionary/meta_table.h"
#include "env/environment.h"
#include "env/real_dataset.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "platform/nocase.h"
#include "report/run/data/report_data.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"

namespace qy {
namespace {

// Gives null at the first missing link, so callers can fall back to the component's own router or
// to empty results.
TReportData* RoutedReportData(const TReportDevice* device) {
  TDeviceReport* report = device ? device->LoadedReport : nullptr;
  return report ? dynamic_cast<TReportData*>(report->Data) : nullptr;
}

bool ListedConnector(const std::string& name) {
  // With no environment set up, no connector counts as listed.
  return Process().Env && Process().Env->Connectors.Find(name) != nullptr;
}

}  // namespace

void TQuillory::SwitchDatabase(const std::string& oldName, const std::string& newName,
                               bool global) {
  // A global switch changes the process's router and leaves the component's own alone.
  if (global) {
    if (Process().Env) Process().Env->DataRouter.SwitchDatabase(oldName, newName);
    return;
  }
  // Both routers are changed: the component's for later use, and the loaded report's because
  // GetCurrentConnectionProps prefers that one while a report is loaded.
  DataRouter.SwitchDatabase(oldName, newName);
  if (TReportData* data = RoutedReportData(currentDevice_))
    data->Router().SwitchDatabase(oldName, newName);
}

namespace {

// Drops `database`'s own lines whose key (after the database's prefix) is
// one of `keys`; all of them when `keys` is empty.
void DropDatabaseLines(std::vector<std::string>& lines, const std::string& database,
                       const std::vector<std::string>& keys) {
  const std::string own = database + "_";
  std::erase_if(lines, [&](const std::string& line) {
    if (!nocase::StartsWith(line, own)) return false;
    if (keys.empty()) return true;
    // For Bench_User=ann the prefix is 6 characters and the equals sign is at 10, so the key is
    // the 4 characters of User. A line without an equals sign is taken to its end.
    const std::string key = line.substr(own.size(), line.find('=') - own.size());
    return std::any_of(keys.begin(), keys.end(),
                       [&](const std::string& k) { return nocase::Equal(k, key); });
  });
}

}  // namespace

// This forgets the lines of all databases, where SetConnection replaces those of one.
void TQuillory::UseConnection(const std::string& database, std::uint64_t handle) {
  ConnectionLines.clear();
  SetConnection(database, handle);
}

void TQuillory::SetConnection(const std::string& database, std::uint64_t handle) {
  if (database.empty()) RaiseError(Msg::DatabaseNotDefined, database);
  // All of the database's lines go, so no user or password stays beside the handle that takes
  // their place.
  DropDatabaseLines(ConnectionLines, database, {});
  ConnectionLines.push_back(database + "_Handle=" + std::to_string(handle));
}

void TQuillory::SetLoginParams(const std::string& database, const std::string& user,
                               const std::string& password) {
  if (database.empty()) RaiseError(Msg::DatabaseNotDefined, database);
  // The handle is dropped too, since a connection already open would stand beside the new user and
  // password. The database's other settings are kept.
  DropDatabaseLines(ConnectionLines, database, {"User", "Password", "Handle"});
  ConnectionLines.push_back(database + "_User=" + user);
  ConnectionLines.push_back(database + "_Password=" + password);
}

void TQuillory::Login(const std::string& database, const std::string& user,
                      const std::string& password) {
  // The login is stored before it is tried: the lines fetched below come from ConnectionLines, and
  // they stay there for later runs even if the login fails.
  SetLoginParams(database, user, password);
  std::string connector, current;
  std::vector<std::string> unused;
  // Just the connector is wanted from this call; the database to log in to is the caller's.
  GetCurrentConnectionProps(connector, current, unused);
  if (connector.empty()) connector = GetDesignConnectorName();
  if (connector.empty()) RaiseError(Msg::DatabaseLoginFailed, database);
  // A dataset of its own carries the login, so the rows of a loaded report are not disturbed.
  TRealDataset dataset;
  GetDatabaseConnectionParams(database, dataset.MainCursor().ConnectionProps);
  dataset.DoLogin(connector, database, &DataRouter);
}

void TQuillory::DefineView(const std::string& name, const std::string& description,
                           const std::string& sql) {
  if (name.empty()) RaiseError(Msg::NoValueGiven, "ViewName");
  std::string connector, database;
  std::vector<std::string> unused;
  GetCurrentConnectionProps(connector, database, unused);
  if (connector.empty()) connector = GetDesignConnectorName();
  if (database.empty() || !Repository) RaiseError(Msg::UnknownDatabase, database);
  // Held to the end of the function, so the lookup, the change and its undoing happen under one
  // lock.
  std::lock_guard dictionary(Repository->Lock());
  TMetaDatabase* meta = Repository->LoadDatabase(database, connector, &DataRouter);
  if (!meta) RaiseError(Msg::UnknownDatabase, database);
  TStringList lines;
  // A carriage return with a line feed counts as one break: in a\r\nb the first line ends at 1 and
  // the next starts at 3. Blank lines inside the text are kept, but a break at the very end adds
  // no empty line.
  for (std::size_t at = 0; at < sql.size();) {
    const std::size_t end = std::min(sql.find_first_of("\r\n", at), sql.size());
    lines.push_back(sql.substr(at, end - at));
    at = end + (sql.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  TMetaView* view = meta->FindView(name);
  const bool created = !view;
  if (created) view = new TMetaView(name, meta->Views);  // the dictionary owns it
  // Old values are copied before anything is set, since an existing view is changed in place.
  const std::string oldDescription = view->GetDescription();
  const TStringList oldSql = view->Sql;
  try {
    view->SetDescription(description);
    view->SetSql(lines);
    view->Open();  // its fields, as its query gives them: a faulty query fails here
  } catch (...) {
    // A refused definition leaves the dictionary as it was.
    if (created) {
      // The view leaves the list before it is freed, or the dictionary would keep a dangling
      // pointer.
      std::erase(meta->Views->Children, view);
      delete view;
    } else {
      view->SetDescription(oldDescription);
      view->SetSql(oldSql);
    }
    throw;
  }
}

void TQuillory::MergeDatabases(const std::string& text) {
  DataRouter.MergeDatabases(text);
  // The loaded report has its own router, so the merged routes must be handed to it as well.
  if (TReportData* data = RoutedReportData(currentDevice_)) data->AdoptRouter(DataRouter);
}

void TQuillory::GetCurrentConnectionProps(std::string& connector, std::string& database,
                                          std::vector<std::string>& lines) const {
  TReportData* data = RoutedReportData(currentDevice_);
  // With no report loaded there are no design names to fall back on, and the component's router
  // does the routing.
  ConnectionPropsOf(data ? &data->Engine() : nullptr, data ? &data->Router() : &DataRouter,
                    connector, database, lines);
}

void TQuillory::ConnectionPropsOf(const TDataEngine* engine, const TDataRouter* router,
                                  std::string& connector, std::string& database,
                                  std::vector<std::string>& lines) const {
  const bool sub = currentDevice_ && currentDevice_->InSubReport();
  connector = ConnectorName;
  database = DatabaseName;
  if (sub) {
    // Outside a batch, an empty sub-report name leaves the component's in force. During a batch
    // even an empty one replaces it, so the entry's report falls back to its own design connector
    // instead.
    if (!SubReportConnectorName.empty() || BatchActive()) connector = SubReportConnectorName;
    if (!SubReportDatabaseName.empty() || BatchActive()) database = SubReportDatabaseName;
  }
  // A name that is not among the environment's connectors counts as empty, which lets the design
  // connector below take over.
  if (!connector.empty() && !ListedConnector(connector)) connector.clear();
  if (connector.empty() && engine) connector = engine->GetDesignConnectorName();
  if (database.empty() && engine) database = engine->GetDesignDatabaseName();
  // Routing comes after all the fallbacks so that it sees the final names, and before the lines
  // are fetched, since these are looked up by the database name it leaves.
  if (router) router->RedirectDatabase(connector, database);
  GetDatabaseConnectionParams(database, lines);
}

std::vector<std::string> TQuillory::CurrentSql() const {
  TReportData* data = RoutedReportData(currentDevice_);
  return CurrentSqlOf(data ? &data->Engine() : nullptr);
}

std::vector<std::string> TQuillory::CurrentSqlOf(const TDataEngine* engine) const {
  const bool sub = currentDevice_ && currentDevice_->InSubReport();
  // A sub-report with no query of its own falls back to its engine's, not to the component's Sql,
  // which belongs to the main report.
  const std::vector<std::string>& own = sub ? SubReportSql : Sql;
  if (!own.empty()) return own;
  return engine ? engine->SqlLines : std::vector<std::string>();
}

std::vector<std::string> TQuillory::GetDesignSql() const {
  TReportData* data = RoutedReportData(currentDevice_);
  // The component's own query is ignored here, which is the difference from CurrentSql.
  return data ? data->Engine().SqlLines : std::vector<std::string>();
}

void TQuillory::CheckLocalConnector(const std::string& name) {
  // An empty name is accepted and changes nothing.
  if (name.empty()) return;
  if (ListedConnector(name)) {
    // Rows already read keep their connector; the run logs in afresh.
    if (TReportData* data = RoutedReportData(currentDevice_)) {
      TRealDataset& rows = data->Engine().FinalDataset();
      if (!rows.GetActive()) rows.SetConnectorName(name);
    }
    return;
  }
  // A name that is not listed can only be a sibling component, so without an owner there is
  // nowhere to search.
  if (!Owner()) RaiseError(Msg::ConnectorNotSupported, "ConnectorName");
  for (TComponent* component : Owner()->Components()) {
    auto* local = dynamic_cast<TLocalConnectorComponent*>(component);
    // The name must match exactly, letter case included, and the first match is the one attached.
    if (local && component->Name == name) return local->AttachReport(*this);
  }
  // Reached when the owner holds no local connector of that name.
  RaiseError(Msg::BadPropertyValue, "ConnectorName");
}

}  // namespace qy
