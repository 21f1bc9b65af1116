/*
 * Saves, protects and exports the report shown in a document window. Saving first settles pending
 * edits and retouches, so that they are in the design when SaveMainReportChanges writes it, and
 * clears the modified marks only after a yes answer. Closing a window takes the same path but may
 * ask the user, and its result decides whether the window may go. Protection is handed to the
 * saving code as a hook and can also be called by itself.
 */
#include "app/report_saving.h"

#include <filesystem>

#include "app/live_viewer_form.h"
#include "app/main_form.h"
#include "app/report_protection.h"
#include "env/environment.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "report/model/document.h"
#include "report/run/design/design_report.h"
#include "report/run/files/save_changes.h"
#include "viewer/preview_commands.h"
#include "viewer/preview_device.h"

namespace qy {

namespace {

// Loads the design on first need, so callers can use Design() at once; a report of another class
// raises.
TDesignReport& DesignOf(TLiveViewerForm& window) {
  auto* report = dynamic_cast<TDesignReport*>(&window.CurrentReport());
  if (!report) RaiseError(Msg::InternalError, "TMainForm.File_SaveClick");
  if (!report->HasDesign()) report->LoadDesign();
  return *report;
}

}  // namespace

bool SaveWindowReport(TMainForm& main, TLiveViewerForm& window, bool saveAs) {
  // The design view's pending edit is settled and checked first; a design
  // it refuses is not saved.
  if (window.ActiveTab() == docwin::tabDesign)
    if (TViewerView* design = window.View(docwin::tabDesign); design && !design->Leave())
      return false;
  // Must come before the design is saved, since retouches left on the page become part of it here.
  if (TPreviewForm* preview = window.PreviewForm()) preview->CloseRetouchMode(false);
  TDesignReport& report = DesignOf(window);
  // A report opened from its file is saved there; a new one asks its name.
  std::error_code error;
  if (std::filesystem::is_regular_file(report.QualifiedReportName(), error))
    report.FolderGiven = true;
  TSaveChangesHooks hooks;
  // The references captured here are good for the call below only; the hooks must not outlive this
  // function.
  hooks.Protect = [&main, &window] { ProtectWindowReport(main, window); };
  if (SaveMainReportChanges(report.Design(), false, false, saveAs, hooks) != kAnswerYes)
    return false;
  report.Design().Device().Modified = false;
  // The running device carries a modified mark of its own beside the design's; both are cleared so
  // that neither still reports a change.
  if (TReportDevice* running = report.CurrentDevice()) running->Modified = false;
  main.RemoveRecentFile(report.QualifiedReportName());
  window.FormActivate();
  return true;
}

// True lets the window close. DesignOf is not used here: a report without a loaded design has
// nothing to save, and loading one just to ask would be wasted.
bool QuerySaveWindowReport(TMainForm& main, TLiveViewerForm& window) {
  auto* report = dynamic_cast<TDesignReport*>(&window.CurrentReport());
  if (!report) return true;
  // Retouches still on the page become the design first.
  if (TPreviewForm* preview = window.PreviewForm()) preview->CloseRetouchMode(false);
  // Read only after retouch mode is closed, because that step can itself change the design.
  if (!report->HasDesign() || !report->Design().Device().Modified) return true;
  std::error_code error;
  if (std::filesystem::is_regular_file(report->QualifiedReportName(), error))
    report->FolderGiven = true;
  TSaveChangesHooks hooks;
  hooks.Protect = [&main, &window] { ProtectWindowReport(main, window); };
  switch (SaveMainReportChanges(report->Design(), true, true, false, hooks)) {
    case kAnswerYes:
      report->Design().Device().Modified = false;
      if (TReportDevice* running = report->CurrentDevice()) running->Modified = false;
      return true;
    case kAnswerNo: return true;
    // Any answer but yes or no keeps the window open with its changes still marked.
    default: return false;
  }
}

void ProtectWindowReport(TMainForm& main, TLiveViewerForm& window) {
  TDesignReport& report = DesignOf(window);
  TDocument& document = report.Design().Document();
  if (document.IsProtected()) {
    const std::string typed =
        EnterValue(LangStr(Msg::DesignPasswordTitle), LangStr(Msg::UnprotectReportPrompt), "*", 0);
    // A wrong password raises here, so the tabs and the modified mark stay untouched.
    UnprotectDocument(document, typed);
    window.ActivateTab(docwin::tabDocument);
    window.FreeViewers();
    MsgInformation(Msg::ReportUnprotected);
  } else {
    if (!main.Services().ProtectReport || !main.Services().ProtectReport(document)) return;
  }
  // Reached after protecting and unprotecting alike: the change is in memory only until the report
  // is saved.
  report.Design().Device().Modified = true;
}

void SaveWindowReportView(TMainForm& main, TLiveViewerForm& window) {
  TDesignReport& report = DesignOf(window);
  if (main.Services().SaveView) main.Services().SaveView(report);
}

void SaveWindowReportToWarehouse(TMainForm& main, TLiveViewerForm& window) {
  if (!main.Env().DataWarehouseExists()) RaiseError(Msg::NoDataWarehouse);
  TQuillory& report = window.CurrentReport();
  window.DeactivateViewers();
  // The destructor reactivates the viewers on each way out, including a cancelled name and an
  // exception from the save.
  struct Reactivate {
    TLiveViewerForm& window;
    ~Reactivate() { window.ActivateViewers(); }
  } reactivate{window};
  std::string table = report.ReportName();
  // "orders.abc" gives the table "orders"; a name whose only dot comes first, such as ".orders",
  // is kept whole.
  if (const std::size_t dot = table.find_last_of('.'); dot != std::string::npos && dot > 0)
    table.erase(dot);
  std::string description;
  for (const char c : report.GetTitle()) {
    // The title becomes one line: in "Sales\r\nMay" the CR turns into a space and the LF after it
    // is dropped, giving "Sales May".
    if (c == '\n' && !description.empty() && description.back() == ' ') continue;  // CR LF
    description += c == '\r' || c == '\n' ? ' ' : c;
  }
  if (!main.Services().NameWarehouseTable ||
      !main.Services().NameWarehouseTable(table, description))
    return;
  // A preview's run stays open: a component of its own writes the data.
  if (auto* preview = dynamic_cast<TPreviewDevice*>(report.CurrentDevice()))
    preview::SaveShownData(report, *preview, table + ".DW", description, coOverwrite, false);
  else report.SaveData(table + ".DW", description, coOverwrite, false);
  MsgInformation(Msg::DataSavedToWarehouse);
}

}  // namespace qy
