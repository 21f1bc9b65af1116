// The questions asked before a changed report is left: whether to save it,
// under which name, and whether to protect it again. Every question goes
// through the UI service; the save dialog through the chooser the program
// gives (none: the dialog counts as cancelled). The answers are those of a
// message box: 6 yes (saved, or nothing to save), 7 no, 2 cancel. A save
// that fails answers cancel and leaves the report modified.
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
int SaveChanges(TDeviceReport& holder, bool ask, bool withCancel, bool saveAs,
                const TSaveChangesHooks& hooks = {});

}  // namespace qy
