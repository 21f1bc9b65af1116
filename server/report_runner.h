// Report runs of the web server: the parameters a report asks for (to build
// its form) and one run of a report to one file. Each call makes its own
// component and run context, so runs on several worker threads share only
// the repository, which locks its own loads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "report/run/output_channel.h"
#include "server/web_text.h"

namespace qy {
class TQuillory;
class TRepository;
}  // namespace qy

namespace qy::web {

struct TReportParam {
  std::string Name, Caption, Value;
  int Kind = 0;                       // the parameter's entry kind
  bool Date = false, Number = false;  // values that must read as a date, a number
  // Listed values and their descriptions (radio buttons and select boxes).
  std::vector<std::pair<std::string, std::string>> Choices;
};

struct TRunOrder {
  std::string ReportFile;  // full path, already confined to its folder
  TOutputChannel Channel = chHTML;
  std::vector<std::string> ChannelParams;  // "FileName=" included
  TFields Params;                          // report parameter name -> value as typed
  std::string Title;                       // document title, empty: the report's
  std::string Filter, SubTitle;            // "_SqlFilter" and "_SubTitle", when given
  std::string Keywords;                    // the data engine's keyword filter
  std::string UserId;
  // "Connector/Database" or "Database" for the report and its sub-reports.
  std::string Database;
  std::string View;  // a view of the dictionary database whose SQL the run uses
  std::int32_t StartPage = 0, EndPage = 0;  // 0: from the first, to the last
  std::string Model, Language;
  // A report built in memory instead of the file (called within the run's
  // scope): the component, its report loaded.
  std::function<std::unique_ptr<TQuillory>(TRepository&)> MakeComponent;
  // Turned on by another thread to stop the run at its next row (error 21).
  const std::atomic<bool>* AbortSwitch = nullptr;
};

struct TRunOutcome {
  std::vector<std::string> Files;
  std::string Title;
  std::int32_t Pages = 0;
};

// The report's own parameters, in their order.
std::vector<TReportParam> ReportParameters(TRepository& repository, const std::string& reportFile);
TRunOutcome RunReportFile(TRepository& repository, const TRunOrder& order);

}  // namespace qy::web
