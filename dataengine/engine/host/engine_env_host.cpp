#include "dataengine/engine/host/engine_env_host.h"

#include "dataengine/engine/host/engine_data_formula.h"
#include "env/dictionary/QyRepository.h"
#include "env/dictionary/meta_field.h"
#include "env/environment.h"
#include "env/real_dataset.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"

namespace qy {

// The engine's datasets route through the engine's router, which falls back
// to the environment's.
TEnvEngineHost::TEnvEngineHost(TEnvironment&, TRepository& repository) : repository_(repository) {
  Link.Router = &Router;
}

std::unique_ptr<TEnginePrimaryDataset> TEnvEngineHost::NewPrimaryDataset() {
  return std::make_unique<TRealEnginePrimaryDataset>(Link);
}

// The parameters the user gave for the lent dataset go with it: this
// engine's list takes them all, the lender's is left empty.
void TEnvEngineHost::AdoptPrimaryDataset(TEnginePrimaryDataset& dataset, TEngineHost& lender) {
  auto* real = dynamic_cast<TRealEnginePrimaryDataset*>(&dataset);
  if (!real) return;
  auto* from = dynamic_cast<TEnvEngineHost*>(&lender);
  const bool otherHost = from && from != this;
  if (otherHost) Link.EngineParams().Clear();
  // The dataset's new engine takes over the parameters of its former one.
  real->Relink(Link);
  if (otherHost) from->Link.EngineParams().Clear();
}

// The repository outlives the host: its views of free queries are taken
// out of the design database, so that no later report sees them.
TEnvEngineHost::~TEnvEngineHost() {
  for (auto it = sqlViews_.rbegin(); it != sqlViews_.rend(); ++it) {
    try {
      (*it)->Delete();
    } catch (const ECorvalenError&) {
      // A view the dictionary refuses to drop stays until it closes.
    }
  }
}

std::unique_ptr<TRealDataset> TEnvEngineHost::OpenViewDataset(const TEngineMetaDataset& view) {
  const auto* adapter = dynamic_cast<const TDictEngineDataset*>(&view);
  auto* meta = adapter ? dynamic_cast<TMetaView*>(&adapter->MetaDataset()) : nullptr;
  if (!meta || !meta->Database) RaiseError(Msg::InternalError, "TMetaView.InitRealDataset");
  auto dataset = std::make_unique<TRealDataset>(&Link);
  dataset->DoLogin(meta->Database->GetConnectorName(), meta->Database->Name, Link.Router);
  std::string sql;
  for (const std::string& line : meta->Sql) sql += line + "\r\n";
  dataset->SetSqlText(sql);
  dataset->Open();
  return dataset;
}

TEngineMetaDataset* TEnvEngineHost::DesignSqlView(const std::vector<std::string>& sqlLines) {
  auto* database =
      Link.Engine ? dynamic_cast<TDictEngineDatabase*>(Link.Engine->Database) : nullptr;
  if (!database || sqlLines.empty()) return nullptr;
  auto* view = new TMetaView("", database->MetaDatabase().Views);
  sqlViews_.push_back(view);
  view->SetSql(sqlLines);
  view->Open();  // its columns are the query's
  return database->Adapt(view);
}

std::unique_ptr<TEngineFormula> TEnvEngineHost::NewFormula(TGField& field) {
  auto formula = std::make_unique<TEngineDataFormula>(field);
  formula->Formula().Report = FormulaReport();
  return formula;
}

TEngineDatabase* TEnvEngineHost::LoadDatabase(const std::string& name,
                                              const std::string& connector) {
  TMetaDatabase* database = repository_.LoadDatabase(name, connector, nullptr);
  if (!database) RaiseError(Msg::UnknownDatabase, name);
  // The dictionary keeps the description of a database its connector does
  // not know, but none of its tables can open: the run stops on the
  // database, not on the first table it looks for there.
  if (database->SyncFailed && database->SyncError == Msg::UnknownDatabase)
    RaiseError(Msg::UnknownDatabase, name + " (" + database->GetConnectorName() + ")");
  auto& adapter = databases_[database];
  if (!adapter) adapter = std::make_unique<TDictEngineDatabase>(*database);
  return adapter.get();
}

std::string TEnvEngineHost::TempDatabaseName() const {
  return repository_.TempDatabase ? repository_.TempDatabase->Name : std::string();
}

const TEngineMetaField* TEnvEngineHost::SystemMetafield(const std::string& name) {
  return Model(repository_.SystemMetafield(name));
}

const TEngineMetaField* TEnvEngineHost::PeriodModel(TPeriodicity periodicity) {
  return Model(repository_.PeriodModel(periodicity));
}

// A term the glossary lacks reads as its name.
std::string TEnvEngineHost::GlossaryText(const std::string& name) {
  try {
    return repository_.GlossaryLangString(name).GetValue();
  } catch (const ECorvalenError&) {
    return name;
  }
}

const TEngineMetaField* TEnvEngineHost::Model(const TMetaField& field) {
  auto& adapter = models_[&field];
  if (!adapter) adapter = std::make_unique<TDictEngineField>(field, nullptr);
  return adapter.get();
}

void TEnvEngineHost::ProposeExplanatoryField(const TEngineMetaField& field,
                                             const TEngineMetaField& explanatory,
                                             const std::string& chosenDescription) {
  TEnvironment& env = repository_.Env;
  // The adapters see the dictionary's columns as constant; the columns
  // themselves are the repository's, which the dictionary feeding changes.
  auto* described = const_cast<TMetaField*>(field.DictionaryField());
  auto* explaining = const_cast<TMetaField*>(explanatory.DictionaryField());
  if (!described || !explaining || env.RepositoryFeedMode == rfNone) return;
  if (env.RepositoryFeedMode == rfProposed) {
    MsgMultiReset();
    MsgMultiAdd(LangStr(Msg::ExplanatoryChosen) + " \"" + chosenDescription + "\"");
    MsgMultiAdd(LangStr(Msg::ExplanatoryColumnOf) + " \"" + field.Description() + "\".");
    MsgMultiAdd("");
    MsgMultiAdd(LangStr(Msg::RememberInDictionary));
    MsgMultiAdd(LangStr(Msg::RememberedForNewReports));
    bool dontAsk = false;
    const bool yes = MsgMultiConfirmationAndDontAskAgain(dontAsk);
    if (dontAsk) env.SetRepositoryFeedMode(rfNone);
    if (!yes) return;
  }
  described->SetExplanatoryField(explaining);
}

}  // namespace qy
