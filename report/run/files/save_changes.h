// The questions asked before a changed report is left: whether to save it,
// under which name, and whether to protect it again. Every question goes
// through the UI service; the save dialog through the chooser the program
// gives, else the UI service's file choice (the mute service cancels it). The answers are those of
// a message box: 6 yes (saved, or nothing to save), 7 no, 2 cancel. A save that fails answers
// cancel and leaves the report modified.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "report/run/device_report.h"

namespace qy {

inline constexpr int kAnswerYes = 6, kAnswerNo = 7, kAnswerCancel = 2;

struct TSaveChangesHooks {
  // The save dialog: caption, filter ("description|*.ext") and proposed
  // file; the file chosen, or none when cancelled.
  std::function<std::optional<std::string>(const std::string& caption, const std::string& filter,
                                           const std::string& proposed)>
      ChooseFileName;
  // The main window's protect command, offered when a report protected at
  // load is no longer.
  std::function<void()> Protect;
};

// The report's full file name: its folder, its name, and the default
// report extension when the name has none.
std::string QualifiedReportName(const TQuillory& report);

// Writes the report under `name`, which becomes its name (with its folder),
// as the saving of report files does; a version-2 report kept as ".qy2" is
// reported. False when the save failed (shown, the report still modified).
bool SaveToFile(TDeviceReport& holder, const std::string& name);

int SaveMainReportChanges(TDeviceReport& holder, bool ask, bool withCancel, bool saveAs,
                          const TSaveChangesHooks& hooks = {});
// The report's changes (when its blocks changed or it was built in
// memory), then those of each sub-report it loaded, then the model's.
int SaveChanges(TDeviceReport& holder, bool ask, bool withCancel, bool saveAs,
                const TSaveChangesHooks& hooks = {});
// When the report takes its fixed blocks from a model whose blocks
// changed, offers to save the model in the local model folder; the model
// counts as unchanged afterwards.
void SaveModelChanges(TDeviceReport& holder);

}  // namespace qy
