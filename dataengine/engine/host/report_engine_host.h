// The engine's host for a report file, in every program that runs one (the
// report component's data, the qydata probe): the report's title and
// folder, and the reports it names. A joined or source report is read from
// the report's folder, its DATA section loaded into an engine of its own
// (a TReportFileData) that lives as long as this host; a source report's
// data are opened at once, its final dataset described for this engine.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/host/engine_env_host.h"

namespace qy {

class TReportFileData;
class TSourceReportDataset;

class TReportEngineHost : public TEnvEngineHost {
 public:
  TReportEngineHost(TEnvironment& env, TRepository& repository);
  ~TReportEngineHost() override;

  // The report file the engine belongs to; empty for a report not saved.
  virtual std::string ReportFile() const = 0;

  std::string Title() const override;
  std::string ReportFolder() const override;
  std::string ResolveReportName(const std::string& name) const override;
  TDataEngine* LoadJoinedReport(const std::string& name) override;
  TEngineMetaDataset* LoadSourceReport(const std::string& name) override;

  // Frees the joined and source reports; the engine that uses them goes first.
  void FreeReferencedReports();

 private:
  // The reports loaded so far: the engine's chain, with this report.
  std::vector<std::string> LoadingChain() const;
  TReportFileData& LoadReferencedReport(const std::string& file);

  TEnvironment& env_;
  TRepository& repository_;
  std::vector<std::unique_ptr<TSourceReportDataset>> sources_;
  std::vector<std::unique_ptr<TReportFileData>> referenced_;
};

// The data of a report file alone: its DATA section in an engine of its own.
class TReportFileData final : public TReportEngineHost {
 public:
  TReportFileData(TEnvironment& env, TRepository& repository, std::string reportFile);
  ~TReportFileData() override;

  // Loads the DATA section into a new engine, which starts with `chain`
  // (the reports whose loading led here) and the file.
  TDataEngine& Load(const std::vector<std::string>& chain);
  TDataEngine& Engine() const { return *engine_; }
  std::string ReportFile() const override { return reportFile_; }

 private:
  std::string reportFile_;
  std::unique_ptr<TDataEngine> engine_;
};

// The lines of the report file's DATA section, "DATA" first, and the
// report's version; message 160 for a file without one.
std::vector<std::string> ReadDataSection(const std::string& reportFile, std::string& version);

}  // namespace qy
