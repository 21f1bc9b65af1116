// Report files (".qnd") loaded into and saved from the report a device
// holds. A protected report asks its run password (or its design password)
// through the UI service, three times at most. A save never loses the
// previous file: the new one is written beside it and put in place in one
// step, the previous one kept as the backup ".~qn".
#pragma once

#include <string>

#include "report/model/qy2_reader.h"
#include "report/run/device_report.h"

namespace qy {

// Reads the file with the device in `mode` (back to dvNone afterwards). A
// file that is not a report script raises 1024, unless `qy2` is given and
// the file converts as a second-generation report (whose query it
// describes), or, when the report can read archives, opens it as a paged
// archive (a damaged archive raises 1206; a file that is no archive either
// raises the report's error). An empty password answer raises 21, three
// wrong ones 204. The report's version becomes the file's. A report
// without a Detail block whose data are read directly raises 3, unless the
// mode reads its document alone (dvLoadDocument, dvLoadDocumentAndData).
void LoadReportFile(TDeviceReport& holder, const std::string& path, TDeviceIoMode mode = dvLoad,
                    TQy2DataSource* qy2 = nullptr);

// The current report script of a second-generation file, or none when the
// file is not one; a failed conversion raises its error, or 1177.
std::unique_ptr<TMemScript> ConvertQy2File(const std::string& path, TQy2DataSource& data,
                                           std::string& version);

// Writes the report in the syntax of its version (below "4" the version-3
// syntax "3.03b"), scrambled like the file it was read from. A failure is
// shown and leaves the previous file as it was and the report modified:
// the result is false then, and a caller asking to save changes answers
// cancel.
bool SaveReportFile(TDeviceReport& holder, const std::string& path);

}  // namespace qy
