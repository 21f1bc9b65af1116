/*
 * Loads the reports that another report names and keeps them for the engine that uses them. A name
 * is resolved against the report's folder, the file's DATA section is cut out and read into an
 * engine of its own, and the result stays in a list until the host frees it. Joined reports are
 * handed back as engines, source reports as datasets that refer to such engines. A chain of
 * canonical file paths is passed down with each load, so a loaded engine knows which reports led
 * to it.
 */
#include "dataengine/engine/host/report_engine_host.h"

#include <filesystem>

#include "dataengine/engine/host/source_report_dataset.h"
#include "lib/file_script.h"
#include "lib/messages.h"
#include "platform/nocase.h"

namespace qy {

namespace fs = std::filesystem;

namespace {

std::string CanonicalReportFile(const std::string& file) {
  // Loading chains hold paths in this form, so two spellings of one file give the same entry; the
  // file itself need not exist.
  return fs::weakly_canonical(fs::absolute(file)).string();
}

}  // namespace

std::vector<std::string> ReadDataSection(const std::string& reportFile, std::string& version) {
  TFileScript file(reportFile, smRead);
  file.Open();
  version = file.Version;
  std::vector<std::string> section;
  bool anySection = false;
  while (!file.Eof()) {
    file.ReadRecord();
    // A last line that holds text is still handled when the end of the file is already reported.
    if (file.Eof() && file.Line.empty()) break;
    const bool topLevel = file.Line.empty() || file.Line[0] != '\t';
    anySection = anySection || (topLevel && !file.Line.empty() && file.Line[0] != ' ');
    // The section runs over the lines indented by a tab; the next line without one, even an empty
    // line, ends it.
    if (!section.empty() && topLevel) break;
    if (section.empty() && !nocase::Equal(file.Line, "DATA")) continue;
    section.push_back(file.Line);
  }
  // Nothing past the header is no report at all, as the report's loader says.
  if (!anySection) RaiseError(Msg::FileCorrupted, reportFile);
  if (section.empty()) RaiseError(Msg::CantExtractData, reportFile);
  return section;
}

// ----- TReportEngineHost -----

TReportEngineHost::TReportEngineHost(TEnvironment& env, TRepository& repository)
    : TEnvEngineHost(env, repository), env_(env), repository_(repository) {}

TReportEngineHost::~TReportEngineHost() { FreeReferencedReports(); }

void TReportEngineHost::FreeReferencedReports() {
  // The source datasets hold references to the engines in referenced_, so they go first.
  sources_.clear();
  referenced_.clear();
}

std::string TReportEngineHost::Title() const { return fs::path(ReportFile()).stem().string(); }

std::string TReportEngineHost::ReportFolder() const {
  return fs::path(ReportFile()).parent_path().string();
}

// A name is read from the report's folder.
std::string TReportEngineHost::ResolveReportName(const std::string& name) const {
  return CanonicalReportFile((fs::path(ReportFolder()) / name).string());
}

std::vector<std::string> TReportEngineHost::LoadingChain() const {
  std::vector<std::string> chain =
      Link.Engine ? Link.Engine->LoadingChain : std::vector<std::string>();
  if (chain.empty() && !ReportFile().empty()) chain.push_back(CanonicalReportFile(ReportFile()));
  return chain;
}

TReportFileData& TReportEngineHost::LoadReferencedReport(const std::string& file) {
  auto data = std::make_unique<TReportFileData>(env_, repository_, file);
  // The report enters the list only after its load succeeded; a failed one is freed as the
  // exception leaves.
  data->Load(LoadingChain());
  referenced_.push_back(std::move(data));
  return *referenced_.back();
}

TDataEngine* TReportEngineHost::LoadJoinedReport(const std::string& name) {
  const std::string file = ResolveReportName(name);
  if (!fs::exists(file)) return nullptr;
  return &LoadReferencedReport(file).Engine();
}

// The source report's data are opened now: its final dataset is what this
// report reads.
TEngineMetaDataset* TReportEngineHost::LoadSourceReport(const std::string& name) {
  const std::string file = ResolveReportName(name);
  if (!fs::exists(file)) return nullptr;
  TReportFileData& source = LoadReferencedReport(file);
  TDataEngine& engine = source.Engine();
  if (engine.DataSourceType == dsAssembly || engine.DataSourceType == dsNone)
    RaiseError(Msg::NotASourceReport, name);
  if (engine.KeyCount > 0 && engine.CrosstabMode() != crNone)
    RaiseError(Msg::CrossTabSourceReport, name);
  engine.OpenData(false);
  sources_.push_back(std::make_unique<TSourceReportDataset>(engine, source.Title()));
  return sources_.back().get();
}

// ----- TReportFileData -----

TReportFileData::TReportFileData(TEnvironment& env, TRepository& repository, std::string reportFile)
    : TReportEngineHost(env, repository), reportFile_(std::move(reportFile)) {}

// The engine's datasets go back before those of the reports it refers to.
TReportFileData::~TReportFileData() {
  engine_.reset();
  SetEngine(nullptr);
  FreeReferencedReports();
}

TDataEngine& TReportFileData::Load(const std::vector<std::string>& chain) {
  TMemScript script(smRead);
  script.Lines = ReadDataSection(reportFile_, script.Version);
  Version = script.Version;
  script.SetStart(1);
  engine_ = std::make_unique<TDataEngine>(*this);
  SetEngine(engine_.get());
  // The chain must stand before the script is read, because a report loaded meanwhile takes its
  // own chain from this engine: if A names B and B names C, the engine of C holds A, B, C.
  engine_->LoadingChain = chain;
  engine_->LoadingChain.push_back(CanonicalReportFile(reportFile_));
  engine_->LoadFromScript(script);
  return *engine_;
}

}  // namespace qy
