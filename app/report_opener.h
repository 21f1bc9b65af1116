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
#include <vector>

#include "app/main_rules.h"
#include "lib/script.h"

class QMdiSubWindow;

namespace qy {

class TMainForm;
class TArchiveReader;
class TDesignReport;
class TLiveViewerForm;
class TPreviewForm;
class TQuillory;
class TRepository;

// The lines of a caller's private connection file ("ConnectionParamsFile="
// on the command line), which is deleted once read: connection lines never
// travel on a command line.
std::vector<std::string> TakeConnectionParamsFile(const std::string& file);

class TReportOpener {
 public:
  TReportOpener(TMainForm& main, TRepository* repository);
  ~TReportOpener();
  // Errors are shown (through the UI service), never raised.
  // `mainConnection` ("connector:database") replaces the report's own
  // database; `otherConnections` (";"-separated) are merged with it.
  void OpenReport(const std::string& file, const mainwin::Lines& params, const std::string& format,
                  const std::string& mainConnection = {}, const std::string& otherConnections = {});
  // Shows a report made in memory (a new report of the wizard) in a
  // document window: its held design runs to the preview. Errors are shown;
  // true when the window shows.
  bool ShowNewReport(std::unique_ptr<TDesignReport> report);
  // After a confirmed wizard edit: the window's report, as edited, is built
  // (`buildBody`: its body made again by the builder) and run again in a
  // new document window, which replaces the window. When the run fails,
  // the window stays as it was: its preview's rows, which the new run only
  // borrowed, and their parameter values are its own still. A report bound
  // to another database keeps its body.
  void ShowAgain(TLiveViewerForm& window, bool buildBody = true);
  // Reports whose run has not ended (a preview ends once its window is closed).
  int RunningCount() const;
  // Connection lines every report opened here gets ("database_name=value";
  // "__QyConnect_..." for every database).
  std::vector<std::string> ConnectionLines;
  // Called on each component opened for its preview (not for a batch run):
  // the program installs its print and export dialogs there.
  std::function<void(TQuillory&)> SetUpComponent;
  // Called once the first page of a preview is painted (the benchmark's end).
  std::function<void()> OnFirstPagePainted;

 private:
  TMainForm& main_;
  TRepository* repository_;
  void Forget(TQuillory* report);
  // What puts a report's preview form in a new document window.
  std::function<void(TQuillory&, TPreviewForm&)> DocumentWindowPlacer(
      const std::function<void(QMdiSubWindow*)>& made);
  void ShowArchive(TArchiveReader& archive, TQuillory* component);

  std::list<std::unique_ptr<TQuillory>> reports_;
  // The script errors of each report, listed instead of raised.
  std::map<TQuillory*, TScriptErrorList> errors_;
};

}  // namespace qy
