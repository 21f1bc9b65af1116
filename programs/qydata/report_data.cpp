/*
 * Cuts the DATA section out of a report file and loads it into a data engine made for it. A report
 * joined to that one gets a host and an engine of its own, kept by the host that was asked for it,
 * so reports nest as deep as their joins go. Load comes before any joined report: the chain of
 * files handed down is read from the engine it makes.
 */
#include "report_data.h"

#include <filesystem>

#include "lib/file_script.h"
#include "lib/messages.h"
#include "platform/nocase.h"

namespace qy {

namespace fs = std::filesystem;

std::vector<std::string> ReadDataSection(const std::string& reportFile, std::string& version) {
  TFileScript file(reportFile, smRead);
  file.Open();
  version = file.Version;
  std::vector<std::string> section;
  while (!file.Eof()) {
    file.ReadRecord();
    // An empty line at the end of the file is not a line of the section; a last line with text is
    // still taken.
    if (file.Eof() && file.Line.empty()) break;
    const bool topLevel = file.Line.empty() || file.Line[0] != '\t';
    // The first line without a leading tab ends the section, an empty one included: after "DATA"
    // and its tabbed lines, "PAGE" stops the reading.
    if (!section.empty() && topLevel) break;
    if (section.empty() && !nocase::Equal(file.Line, "DATA")) continue;
    section.push_back(file.Line);
  }
  if (section.empty()) RaiseError(Msg::CantExtractData, reportFile);
  return section;
}

TReportDataHost::TReportDataHost(TEnvironment& env, TRepository& repository, std::string reportFile)
    : TEnvEngineHost(env, repository), env_(env), repository_(repository), reportFile_(std::move(reportFile)) {}

TReportDataHost::~TReportDataHost() {
  // The engine's datasets go back before those of the reports it joined.
  engine_.reset();
  joined_.clear();
}

TDataEngine& TReportDataHost::Load(const std::vector<std::string>& chain) {
  TMemScript script(smRead);
  script.Lines = ReadDataSection(reportFile_, script.Version);
  Version = script.Version;
  script.SetStart(1);
  engine_ = std::make_unique<TDataEngine>(*this);
  SetEngine(engine_.get());
  engine_->LoadingChain = chain;
  // The file joins the chain before the script is read, because loading may ask for joined
  // reports, which receive this chain. The path has the canonical form that ResolveReportName
  // gives.
  engine_->LoadingChain.push_back(fs::weakly_canonical(fs::absolute(reportFile_)).string());
  engine_->LoadFromScript(script);
  return *engine_;
}

std::string TReportDataHost::Title() const { return fs::path(reportFile_).stem().string(); }

// A name is read from the report's folder.
std::string TReportDataHost::ResolveReportName(const std::string& name) const {
  // An absolute name replaces the folder on its left.
  const fs::path path = fs::path(reportFile_).parent_path() / name;
  return fs::weakly_canonical(fs::absolute(path)).string();
}

// Gives null when the file does not exist. The new host is kept only once its loading has
// succeeded; an exception from Load destroys it on the way out.
TDataEngine* TReportDataHost::LoadJoinedReport(const std::string& name) {
  const std::string file = ResolveReportName(name);
  if (!fs::exists(file)) return nullptr;
  auto host = std::make_unique<TReportDataHost>(env_, repository_, file);
  TDataEngine& engine = host->Load(engine_->LoadingChain);
  joined_.push_back(std::move(host));
  return &engine;
}

}  // namespace qy
