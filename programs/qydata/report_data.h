// The data of a report file as the command line opens them: the DATA
// section loaded into an engine whose host loads joined reports from the
// report's folder, each in an engine of its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/engine_env_host.h"

namespace qy {

class TReportDataHost final : public TEnvEngineHost {
 public:
  // `reportFile`: the report whose DATA section the engine loads.
  TReportDataHost(TEnvironment& env, TRepository& repository, std::string reportFile);
  ~TReportDataHost() override;

  // Loads the DATA section of the report file into a new engine, which
  // starts with `chain` (the reports whose loading led here) and the file.
  TDataEngine& Load(const std::vector<std::string>& chain);
  TDataEngine& Engine() const { return *engine_; }

  std::string Title() const override;
  std::string ResolveReportName(const std::string& name) const override;
  TDataEngine* LoadJoinedReport(const std::string& name) override;

 private:
  TEnvironment& env_;
  TRepository& repository_;
  std::string reportFile_;
  // Joined reports go before the engine that joined them.
  std::vector<std::unique_ptr<TReportDataHost>> joined_;
  std::unique_ptr<TDataEngine> engine_;
};

// The lines of the report file's DATA section, "DATA" first, and the
// report's version.
std::vector<std::string> ReadDataSection(const std::string& reportFile, std::string& version);

}  // namespace qy
