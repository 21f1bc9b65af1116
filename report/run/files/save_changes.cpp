/*
 * Decides whether, where and under which name a changed report is written, then hands the writing
 * to SaveReportFile. SaveChanges leads: the main report comes first, then the sub-reports, then
 * the model, and any answer but yes for the main report ends the sequence there. The questions
 * yield the kAnswer codes, and a refused folder or a failed save is folded into cancel. Names pass
 * through WithReportExtension before they are tested or written, so the file checked is the file
 * saved.
 */
#include "report/run/files/save_changes.h"

#include <filesystem>

#include "env/environment.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "lib/worklog.h"
#include "platform/nocase.h"
#include "report/run/data_context.h"
#include "report/run/files/report_file.h"
#include "report/run/model_report.h"
#include "report/run/quillory.h"

namespace qy {

namespace {

namespace fs = std::filesystem;

std::string DefaultReportExtension() {
  return Process().Env ? Environment().DefaultReportExtension : std::string(".qnd");
}

// Any extension counts, not just the report's own: "Sales" becomes "Sales.qnd" with the fallback
// default, while "Sales.old" stays as it is.
std::string WithReportExtension(const std::string& name) {
  return fs::path(name).has_extension() ? name : name + DefaultReportExtension();
}

// The report takes the file name; a name with a folder gives the folder.
void AssignReportName(TQuillory& report, const std::string& name, bool folderGiven) {
  // "out/Sales" sets the name "Sales.qnd" and the folder "out"; a bare "Sales" leaves ReportDir
  // and FolderGiven untouched.
  const fs::path path(WithReportExtension(name));
  report.SetReportName(path.filename().string());
  if (!path.has_parent_path()) return;
  report.ReportDir = path.parent_path().string();
  report.FolderGiven = folderGiven;
}

// Compares whole path components, ignoring case, once both paths are absolute and normalized.
// "/srv/shared/a.qnd" is in "/srv/Shared", but "/srv/shared2/a.qnd" is not, as a plain text prefix
// would have it. An empty folder contains nothing.
bool IsInFolder(const std::string& file, const std::string& folder) {
  if (folder.empty()) return false;
  const fs::path f = fs::absolute(fs::path(file)).lexically_normal();
  const fs::path d = fs::absolute(fs::path(folder)).lexically_normal();
  auto fi = f.begin();
  for (auto di = d.begin(); di != d.end(); ++di, ++fi) {
    if (di->empty()) continue;  // a closing separator
    if (fi == f.end() || !nocase::Equal(fi->string(), di->string())) return false;
  }
  return true;
}

// Reports are not saved into the shared folders nor into the demonstration
// folder: the error is shown and the answer is cancel.
bool RefusedFolder(const std::string& file) {
  // Without an environment no shared or demonstration folder is known, so nothing is refused.
  if (!Process().Env) return false;
  const TEnvironment& env = Environment();
  if (IsInFolder(file, env.SharedFavoritePath) || IsInFolder(file, env.SharedModelPath)) {
    MsgError(Msg::SharedFolderRefused);
    return true;
  }
  if (IsInFolder(file, env.FavoriteLiveFolderPath("Demo"))) {
    MsgError(Msg::DemoFolderRefused);
    return true;
  }
  return false;
}

// The save dialog until a name is chosen and, for an existing file,
// confirmed; none when cancelled.
std::optional<std::string> ChooseReportFile(const TQuillory& report,
                                            const TSaveChangesHooks& hooks) {
  const std::string filter =
      LangStr(report.ReportVersion < "4" ? Msg::ReportFileFilterV3 : Msg::ReportFileFilterV4);
  // Declining to overwrite brings the dialog back with the report's own name proposed again, not
  // the name just declined.
  for (;;) {
    const std::string caption = LangStr(Msg::SaveReportCaption),
                      proposed = QualifiedReportName(report);
    std::optional<std::string> chosen = hooks.ChooseFileName
                                            ? hooks.ChooseFileName(caption, filter, proposed)
                                            : UI().SelectFile({caption, filter, proposed, true});
    if (!chosen || chosen->empty()) return std::nullopt;
    *chosen = WithReportExtension(*chosen);
    // A refused folder gives an empty string where a cancelled dialog gives none; the caller must
    // test for both, and treats both as cancel.
    if (RefusedFolder(*chosen)) return std::string();
    if (!fs::exists(*chosen) || MsgConfirmation(Msg::OverwriteFile, *chosen)) return chosen;
  }
}

// The question of SaveMainReportChanges: the answer, and its text number.
int AskToSave(const TQuillory& report, bool ask, bool withCancel) {
  int number = 0;
  // Script errors come first and are asked about even when `ask` is false, as are changes to an
  // edited model. When no case applies the number stays 0 and the answer is yes without a
  // question.
  if (report.ScriptErrorCount() > 0) number = Msg::SaveReportWithErrors;
  else if (report.EditingModel) number = Msg::SaveModelChanges;
  else if (ask) number = report.FolderGiven ? Msg::SaveReportChanges : Msg::SaveReportDefinition;
  if (number == 0) return kAnswerYes;
  if (withCancel) {
    const int answer = MsgConfirmOrCancel(number, report.ReportName());
    return answer == IDYES ? kAnswerYes : answer == IDNO ? kAnswerNo : kAnswerCancel;
  }
  // This box has no separate cancel, and a refusal is returned as cancel rather than no, so
  // SaveChanges stops without clearing Modified.
  return MsgConfirmation(number, report.ReportName()) ? kAnswerYes : kAnswerCancel;
}

// Printing stays off while the questions are asked.
class TPrintingOff {
 public:
  explicit TPrintingOff(TReportDevice& device) : device_(device), saved_(device.PrintingAllowed) {
    device_.PrintingAllowed = false;
  }
  // The former value is put back, not true, so printing that was already off stays off.
  ~TPrintingOff() { device_.PrintingAllowed = saved_; }
  TPrintingOff(const TPrintingOff&) = delete;
  TPrintingOff& operator=(const TPrintingOff&) = delete;

 private:
  TReportDevice& device_;
  bool saved_;
};

bool IsContentsContext(const std::string& name) {
  return nocase::Equal(name, ".TOC") || nocase::Equal(name, ".SUMMARY");
}

// Each changed sub-report the device has loaded is offered for saving
// under its own file; the contents reports are built by the run.
void SaveSubReportChanges(TReportDevice& device) {
  // The changed reports are gathered before the first question, so the loop over the contexts is
  // finished when LoadDataContext runs. Index 0 is left out: the main report has its own question
  // in SaveMainReportChanges.
  std::vector<std::pair<std::string, TDeviceReport*>> changed;
  const auto& contexts = device.DataContexts();
  for (std::size_t i = 1; i < contexts.size(); ++i)
    if (!IsContentsContext(contexts[i]->Name) && contexts[i]->Report->BlockList().Changed)
      changed.emplace_back(contexts[i]->Name, contexts[i]->Report);
  for (const auto& [name, report] : changed) {
    if (!MsgConfirmation(Msg::SaveSubReportChanges, name)) continue;
    // The sub-report's context is made current before it is written; SaveChanges returns to the
    // main one after the loop.
    device.LoadDataContext(name, nullptr, false);
    SaveToFile(*report, name);
  }
}

}  // namespace

std::string QualifiedReportName(const TQuillory& report) {
  const std::string name = WithReportExtension(report.ReportName());
  return report.ReportDir.empty() ? name : (fs::path(report.ReportDir) / name).string();
}

bool SaveToFile(TDeviceReport& holder, const std::string& name) {
  TQuillory& report = holder.Device().Report();
  std::string file = name;
  // A holder in a sub-report context is written under the name as given, and the device's report
  // keeps its own name and folder.
  if (!holder.InSubReportContext) {
    AssignReportName(report, name, true);
    file = QualifiedReportName(report);
  }
  // Read before the save, because SaveReportFile may replace ReportVersion with the program's
  // version.
  const bool fromVersion2 = report.ReportVersion < "3";
  if (!SaveReportFile(holder, file)) return false;
  report.FolderGiven = true;
  // For "Sales.qnd" this looks for "Sales.qy2", the backup extension SaveReportFile sets for
  // versions below "3".
  const fs::path kept = fs::path(file).replace_extension(".qy2");
  if (fromVersion2 && fs::exists(kept)) MsgInformation(Msg::KeptAsQy2File, kept.string());
  return true;
}

int SaveMainReportChanges(TDeviceReport& holder, bool ask, bool withCancel, bool saveAs,
                          const TSaveChangesHooks& hooks) {
  TQuillory& report = holder.Device().Report();
  const TDocument& document = holder.Document();
  if (document.ProtectedAtLoad && !document.IsProtected() &&
      MsgConfirmation(Msg::ReprotectReport) && hooks.Protect)
    hooks.Protect();
  const int answer = AskToSave(report, ask, withCancel);
  if (answer != kAnswerYes) return answer;
  // A report built in memory has no file to go back to until a folder is given, so it needs the
  // dialog even when `saveAs` is false.
  if (saveAs || (report.HeldInMemory && !report.FolderGiven)) {
    const std::optional<std::string> chosen = ChooseReportFile(report, hooks);
    if (!chosen || chosen->empty()) return kAnswerCancel;
    AssignReportName(report, *chosen, true);
  }
  const std::string file = QualifiedReportName(report);
  // Tested again because a report that keeps its name never went through ChooseReportFile.
  if (RefusedFolder(file)) return kAnswerCancel;
  return SaveToFile(holder, file) ? kAnswerYes : kAnswerCancel;
}

void SaveModelChanges(TDeviceReport& holder) {
  TModelReport* model = holder.Model();
  if (!model) return;
  TReportBlockList& blocks = model->Report().BlockList();
  const std::string& name = holder.Device().Report().ModelName();
  if (holder.ReportSettings.ModelFixedBlocks && blocks.Changed && Process().Env) {
    MsgMultiReset();
    MsgMultiAdd(LangStr(Msg::SaveModelChanges) + ": " + name + " ?");
    MsgMultiAdd(LangStr(Msg::ModelChangesApplyToAll));
    if (MsgMultiConfirmation())
      SaveToFile(model->Report(),
                 (fs::path(Environment().LocalModelPath()) / WithReportExtension(name)).string());
  }
  // Cleared whether the model was saved, declined or not asked about, so the question returns only
  // after a further change to its blocks.
  blocks.Changed = false;
}

int SaveChanges(TDeviceReport& holder, bool ask, bool withCancel, bool saveAs,
                const TSaveChangesHooks& hooks) {
  TReportDevice& device = holder.Device();
  TPrintingOff printingOff(device);
  if (device.Modified) {
    device.RestoreMainDataContext();
    // Modified can be set while the main blocks are unchanged; the main report is then skipped and
    // only its sub-reports are offered.
    if (holder.BlockList().Changed || device.Report().HeldInMemory) {
      const int answer = SaveMainReportChanges(holder, ask, withCancel, saveAs, hooks);
      // A no drops the changes, so Modified is cleared and the next call does not ask again; a
      // cancel leaves it set.
      if (answer == kAnswerNo) device.Modified = false;
      if (answer != kAnswerYes) return answer;
    }
    SaveSubReportChanges(device);
    device.RestoreMainDataContext();
  }
  if (LogActive()) LogInfo("Save Report: " + device.Report().ReportName());
  SaveModelChanges(holder);
  device.Modified = false;
  return kAnswerYes;
}

}  // namespace qy
