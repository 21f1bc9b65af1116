#include "dataengine/engine/host/engine_real_dataset.h"

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/memory/memory_table.h"
#include "env/data_router.h"
#include "env/real_dataset.h"

namespace qy {

// ----- The link -----

void TEngineDataLink::DesignDatabase(std::string& connector, std::string& database) const {
  connector = Engine ? Engine->GetDesignConnectorName() : std::string();
  database = Engine ? Engine->GetDesignDatabaseName() : std::string();
}

void TEngineDataLink::GetCurrentConnectionProps(std::string& connector, std::string& database,
                                                TLines& props) {
  if (Engine && Engine->Host.CurrentConnection(connector, database, props)) return;
  DesignDatabase(connector, database);
  if (Router) Router->RedirectDatabase(connector, database);
  GetDatabaseConnectionParams(database, props);
}

TRealDataset* TEngineDataLink::FinalDataset() {
  if (Engine && Engine->DataAccessMode == daIndirect && Engine->MemTable())
    return Engine->MemTable();
  if (Engine && Engine->PrimaryIsPreExisting()) return Engine->PreExistingDataset();
  return Primary;
}

// Without a report component there are no connection parameters of its own:
// the connector's registration of the database holds them.
void TEngineDataLink::GetDatabaseConnectionParams(const std::string& database, TLines& props) {
  if (Engine && Engine->Host.DatabaseConnectionLines(database, props)) return;
  props.clear();
}

// ----- The primary dataset -----

TRealEnginePrimaryDataset::TRealEnginePrimaryDataset(TEngineDataLink& link)
    : link_(&link), dataset_(std::make_unique<TRealDataset>(&link)) {
  link_->Primary = dataset_.get();
}

// The engine makes its next primary dataset before it frees this one: the
// link keeps the newer.
TRealEnginePrimaryDataset::~TRealEnginePrimaryDataset() {
  if (link_->Primary == dataset_.get()) link_->Primary = nullptr;
}

void TRealEnginePrimaryDataset::Relink(TEngineDataLink& link) {
  if (link_->Primary == dataset_.get()) link_->Primary = nullptr;
  link_ = &link;
  link.Primary = dataset_.get();
  dataset_->SetDataEngine(&link);
}

// No names: the link gives the report's current connection (the
// component's, else the design database), routed by the engine's router.
void TRealEnginePrimaryDataset::Login() { dataset_->DoLogin({}, {}, link_->Router); }

TCapabilityList TRealEnginePrimaryDataset::Capabilities() {
  return dataset_->MainCursor().DriverCapabilities;
}

void TRealEnginePrimaryDataset::LoginTo(const std::string& connector, const std::string& database) {
  if (connector.empty() && database.empty()) return Login();
  dataset_->DoLogin(connector, database, link_->Router);
}

bool TRealEnginePrimaryDataset::HasParam(const std::string& name) const {
  return dataset_->FindParam(name) != nullptr;
}

void TRealEnginePrimaryDataset::DeclareParam(const std::string& name, TDataType type,
                                             const std::string& description) {
  // A parameter the report already describes keeps its description: a
  // filter naming it gives only the parameter's name.
  const bool described =
      dataset_->FindParam(name) && !dataset_->FindParam(name)->GetDescription().empty();
  TDataParam& param = dataset_->ParamByName(name);
  param.SetDataType(type);
  if (!described) param.SetDescription(description);
}

}  // namespace qy
