// The working log (a user-facing journal of each run) and the trace (a
// developer journal that also records raised errors).
#pragma once

#include <string>

namespace qy {

// The file names (qyWorkingLogFileName, qyTraceFileName) are process state.

// Opens the working log `name`, or the program's name + "Log.txt".
void OpenWorkingLog(const std::string& name = {});
bool LogActive();
// Adds an entry, waiting at most 10 seconds for other writers; a stamped
// entry is preceded by two empty lines and "***** " + date and time + TAB.
void LogInfo(const std::string& text, bool stamped = false);
void LogError(const std::string& text);

// Opens the trace "Trace.txt" in the program's folder.
void OpenTrace(bool reset, bool announce);
// Appends one line; falls back to Trace1.txt ... Trace10.txt.
void Trace(const std::string& text);
// Two empty lines, then a stamped line.
void TraceNew(const std::string& text);

}  // namespace qy
