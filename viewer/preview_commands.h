// The preview's commands that run the report again: searching a value
// through the pages, the previous-report menus of linked reports, switching
// the report language, the re-run after retouches and a run to another
// output channel. They work on the preview device shown; the window
// (viewer/gui) asks the questions' answers and redisplays.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "report/run/output_channel.h"

namespace qy {

class TPreviewDevice;
class TQuillory;
enum TConflictOption : std::uint8_t;

namespace preview {

// One item of a previous-report menu: the report's title and the number
// of linked reports to close to get back to it.
struct PreviousReportItem {
  std::string Caption;
  int Tag = 0;
};
// `linkedTitles`: the linked reports' titles, oldest first (the newest is
// the one shown); the items list the earlier reports newest first, the
// root report last.
std::vector<PreviousReportItem> PreviousReportItems(const std::vector<std::string>& linkedTitles,
                                                    const std::string& rootTitle);

// The linked reports reached from the root report's preview, oldest first:
// each was opened from a page of the one before.
std::vector<TQuillory*> LinkedReportChain(TPreviewDevice& rootDevice);
// Back to an earlier report: the `count` newest linked reports close,
// newest first, and the report then shown resumes in the window.
void CloseLinkedReports(TPreviewDevice& rootDevice, int count);

// The search: true when a page with a match is shown (its matched fields
// framed). Not found: the search ends and message 1386 is shown.
bool StartSearch(TPreviewDevice& device, const std::string& value);
// The next page with a match; none: the search ends and message 1387 is
// shown.
bool SearchNext(TPreviewDevice& device);
// The search button raised: the search ends and page 1 shows again.
void EndSearch(TPreviewDevice& device);

// The report language changes: the pages are drawn again from page 1;
// the page shown before comes back when it lies within the confirmation
// threshold, else page 1 stays.
void ChangeReportLanguage(TQuillory& report, TPreviewDevice& device, const std::string& code);

// After a retouch: the pages are drawn again and the page shown before
// comes back (asking first beyond the confirmation threshold; page 1 when
// refused), so no page drawn before the retouch stays in the buffer.
void RefreshRetouches(TPreviewDevice& device);

// Runs the report once to `channel` with a component of its own set up as
// the previewed one (report, folder, language, parameters; a report
// retouched on its page as it is shown), between the
// preview's Suspend and Reactivate; the working log gets "Run to channel: "
// and "Back from channel: " lines. `prepare` may set up the copy further
// (the printer, the file opener). Errors of the run are reported, and the
// preview shows page 1 again in every case.
// `written` receives the files the run wrote.
void RunToChannel(TQuillory& report, TPreviewDevice& device, TOutputChannel channel,
                  const std::function<void(TQuillory&)>& prepare = {},
                  std::vector<std::string>* written = nullptr);

// The previewed report's data saved to `file` (TQuillory::SaveData, the
// conflict option "Prompt"; `special`: the report's own export) by a
// component of its own set up as the previewed one, between the preview's
// Suspend and Reactivate, since the previewed run is still open. The files
// written; errors are raised.
std::vector<std::string> SaveShownData(TQuillory& report, TPreviewDevice& device,
                                       const std::string& file, bool special);
// The same with a title (a data warehouse table's description) and a
// conflict option of the caller's.
std::vector<std::string> SaveShownData(TQuillory& report, TPreviewDevice& device,
                                       const std::string& file, const std::string& title,
                                       TConflictOption option, bool special);

// The preview's export to a file (`send` false) or by mail: the format and
// pages asked in the report's visual export dialog (nothing on Cancel), the
// report run to that channel, then the file shown (asking first) or the
// files mailed.
void VisualExport(TQuillory& report, TPreviewDevice& device, bool send);

}  // namespace preview
}  // namespace qy
