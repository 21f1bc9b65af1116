// The environment's datasets under the engine: the link through which a
// real dataset reaches its data engine (the engine's parameters, its final
// dataset, its connection), and the engine's primary dataset as a real
// dataset that logs in with the engine's design database.
#pragma once

#include <memory>
#include <string>

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/engine_services.h"
#include "env/data_engine_link.h"
#include "env/data_params.h"

namespace qy {

class TDataRouter;
class TRealDataset;

// What a real dataset of the engine asks of it. The engine's parameter list
// lives here; the report component's common parameters, when there is a
// component, are given by its owner.
class TEngineDataLink final : public TDataEngineLink {
 public:
  // The engine whose design database the datasets use; none before it exists.
  TDataEngine* Engine = nullptr;
  TDataParams* Common = nullptr;        // not owned
  const TDataRouter* Router = nullptr;  // the engine's, which falls back to the environment's
  TRealDataset* Primary = nullptr;      // the primary dataset, set by it

  TDataParams& EngineParams() override { return params_; }
  TDataParams* CommonParams() override { return Common; }
  // The memory table once the computation built it, else the primary dataset.
  TRealDataset* FinalDataset() override;
  void GetCurrentConnectionProps(std::string& connector, std::string& database,
                                 TLines& props) override;
  void GetDatabaseConnectionParams(const std::string& database, TLines& props) override;
  // The engine's design connector and database, or empty names without engine.
  void DesignDatabase(std::string& connector, std::string& database) const;
  std::string DesignConnectorName() override {
    return Engine ? Engine->GetDesignConnectorName() : std::string();
  }
  std::string DesignDatabaseName() override {
    return Engine ? Engine->GetDesignDatabaseName() : std::string();
  }

 private:
  TDataParams params_{this};
};

// The engine's primary dataset: a real dataset that runs the engine's SQL.
class TRealEnginePrimaryDataset final : public TEnginePrimaryDataset {
 public:
  explicit TRealEnginePrimaryDataset(TEngineDataLink& link);
  ~TRealEnginePrimaryDataset() override;

  void Login() override;
  void LoginTo(const std::string& connector, const std::string& database) override;
  TRealDataset* Real() override { return dataset_.get(); }
  TCapabilityList Capabilities() override;
  bool HasParam(const std::string& name) const override;
  void DeclareParam(const std::string& name, TDataType type,
                    const std::string& description) override;

  TRealDataset& Dataset() const { return *dataset_; }
  // The dataset now belongs to the engine of `link` (given by a lender).
  void Relink(TEngineDataLink& link);

 private:
  TEngineDataLink* link_;
  std::unique_ptr<TRealDataset> dataset_;
};

}  // namespace qy
