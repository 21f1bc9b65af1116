// Opens a report from the main window: to its preview in a document window
// of the MDI frame, or (a command-line "Format") straight to that output.
// Each report component lives until its run has ended and the program ends.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <string>

#include "app/main_rules.h"

namespace qy {

class TMainForm;
class TQuillory;
class TRepository;

class TReportOpener {
 public:
  TReportOpener(TMainForm& main, TRepository* repository);
  ~TReportOpener();
  // Errors are shown (through the UI service), never raised.
  void OpenReport(const std::string& file, const mainwin::Lines& params, const std::string& format);
  // Reports whose run has not ended (a preview ends once its window is closed).
  int RunningCount() const;
  // Called once the first page of a preview is painted (the benchmark's end).
  std::function<void()> OnFirstPagePainted;

 private:
  TMainForm& main_;
  TRepository* repository_;
  std::list<std::unique_ptr<TQuillory>> reports_;
};

}  // namespace qy
