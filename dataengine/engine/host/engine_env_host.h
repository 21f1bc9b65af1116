// The engine's host in a program that has an environment and a repository
// but no report component: the dictionary's databases and model columns,
// real datasets, formulas in the formula language. One host serves one
// engine (its datasets log in with that engine's design database).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dataengine/engine/host/engine_dictionary.h"
#include "dataengine/engine/host/engine_real_dataset.h"
#include "env/data_router.h"

namespace qy {

class TFormulaReport;

class TEnvironment;
class TRepository;

class TMetaView;

class TEnvEngineHost : public TEngineHost {
 public:
  TEnvEngineHost(TEnvironment& env, TRepository& repository);
  ~TEnvEngineHost() override;

  // The report's version text the engine writes and reads with.
  std::string Version = "4.1";
  // The link of the engine's datasets; its Engine is set by SetEngine.
  TEngineDataLink Link;
  // The engine's own switches and merged databases; a database it does not
  // switch goes by the environment's router.
  TDataRouter Router{static_cast<const TDataEngine*>(nullptr)};

  void SetEngine(TDataEngine* engine) { Link.Engine = engine; }

  std::string ReportVersion() const override { return Version; }
  void DesignDatabaseKnown(const std::string& name) override { Router.SetDesignDatabaseName(name); }
  std::unique_ptr<TEnginePrimaryDataset> NewPrimaryDataset() override;
  void AdoptPrimaryDataset(TEnginePrimaryDataset& dataset, TEngineHost& lender) override;
  std::unique_ptr<TEngineFormula> NewFormula(TGField& field) override;
  // The report whose parameters the data formulas read (":name", StrParam);
  // none outside a report run.
  virtual TFormulaReport* FormulaReport() { return nullptr; }
  std::unique_ptr<TRealDataset> OpenViewDataset(const TEngineMetaDataset& view) override;
  // A temporary view of the design database over the report's statement.
  TEngineMetaDataset* DesignSqlView(const std::vector<std::string>& sqlLines) override;

  TEngineDatabase* LoadDatabase(const std::string& name, const std::string& connector) override;
  std::string TempDatabaseName() const override;
  const TEngineMetaField* SystemMetafield(const std::string& name) override;
  const TEngineMetaField* PeriodModel(TPeriodicity periodicity) override;
  std::string GlossaryText(const std::string& name) override;
  // By the environment's feed mode: asked (1336-1339, a box that turns the
  // question off turns the feeding off), accepted, or refused.
  void ProposeExplanatoryField(const TEngineMetaField& field, const TEngineMetaField& explanatory,
                               const std::string& chosenDescription) override;

 private:
  const TEngineMetaField* Model(const TMetaField& field);

  TRepository& repository_;
  std::map<const TMetaDatabase*, std::unique_ptr<TDictEngineDatabase>> databases_;
  std::map<const TMetaField*, std::unique_ptr<TDictEngineField>> models_;
  // The temporary views of free queries, deleted with the host.
  std::vector<TMetaView*> sqlViews_;
};

}  // namespace qy
