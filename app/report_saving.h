// File Save, Save as and Protect on the active document window's report
// (a TDesignReport holding the design): Save validates the Design tab's
// design first and writes the report without asking (a new report asks
// its file name), Save as always asks it; Protect protects an unprotected
// report through the protection dialog, or asks the design password of a
// protected one (204 when wrong) and clears its protection (3309).
#pragma once

namespace qy {

class TLiveViewerForm;
class TMainForm;

// True when the report was written.
bool SaveWindowReport(TMainForm& main, TLiveViewerForm& window, bool saveAs);
// Before the window closes: a changed design (retouches made on the page
// included) asks whether to save it, with Yes, No and Cancel. False when
// the user cancelled or the save failed: the window stays open.
bool QuerySaveWindowReport(TMainForm& main, TLiveViewerForm& window);
void ProtectWindowReport(TMainForm& main, TLiveViewerForm& window);
// Data Save view: the report's query saved as a view of its database's
// dictionary (the program's save-view dialog).
void SaveWindowReportView(TMainForm& main, TLiveViewerForm& window);
// Data Save to the data warehouse: 1158 without one; the program's dialog
// names the table (proposed: the report's name without extension) and its
// description (the title on one line); the data replace the table's, and
// 12191 says so. The window's views are deactivated meanwhile.
void SaveWindowReportToWarehouse(TMainForm& main, TLiveViewerForm& window);

}  // namespace qy
