// Opens a report from the main window: to its preview in a document window
// of the MDI frame, or (a command-line "Format") straight to that output.
// Failures are logged with their number and shown (unless "Mute"); a failed
// batch run sets the main window's exit status; a failed opening closes
// only the document window it made.
// Each report component lives until its run has ended and the program ends.
#pragma once

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "app/main_rules.h"
#include "lib/script.h"

namespace qy {

class TMainForm;
class TArchiveReader;
class TQuillory;
class TRepository;

class TReportOpener {
 public:
  TReportOpener(TMainForm& main, TRepository* repository);
  ~TReportOpener();
  // Errors are shown (through the UI service), never raised.
  // `mainConnection` ("connector:database") replaces the report's own
  // database; `otherConnections` (";"-separated) are merged with it.
  void OpenReport(const std::string& file, const mainwin::Lines& params, const std::string& format,
                  const std::string& mainConnection = {}, const std::string& otherConnections = {});
  // Reports whose run has not ended (a preview ends once its window is closed).
  int RunningCount() const;
  // Called once the first page of a preview is painted (the benchmark's end).
  std::function<void()> OnFirstPagePainted;

 private:
  TMainForm& main_;
  TRepository* repository_;
  void Forget(TQuillory* report);
  void ShowArchive(TArchiveReader& archive, TQuillory* component);

  std::list<std::unique_ptr<TQuillory>> reports_;
  // The script errors of each report, listed instead of raised.
  std::map<TQuillory*, TScriptErrorList> errors_;
};

}  // namespace qy
