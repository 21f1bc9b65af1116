/*
 * Carries out the preview window's commands on a report and its preview device: going back through
 * linked reports, searching, changing the language, redrawing after a retouch, and running to
 * another channel. Commands that change what pages look like clear the buffer first and then ask
 * for a page, which makes the device draw again. Exports leave the previewed report alone: the
 * device is suspended, a second TQuillory gets the settings through CopyRunSettings and runs, and
 * the device is reactivated.
 */
#include "viewer/preview_commands.h"

#include "env/data_params.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "lib/worklog.h"
#include "report/run/quillory.h"
#include "viewer/preview_device.h"

namespace qy::preview {

namespace {

// Indexed by the channel's value, so the names must follow the order of TOutputChannel and cover
// each value below chNone.
const char* const kRunToChannelNames[] = {
    "Preview", "Printer",           "Text",    "RTF",      "HTML", "Archive",       "BriskPrinter",
    "PDF",     "MS-Word MailMerge", "MS-Word", "MS-Excel", "XML",  "DataWarehouse", "Image"};

std::string RunChannelName(TOutputChannel channel) {
  return channel < chNone ? kRunToChannelNames[channel] : std::string();
}

void LogChannelLine(const std::string& text) {
  if (LogActive() && !CurrentRun().qyMuteMode) LogInfo(text);
}

// The run continues as for the last page: the print queue stops at the
// page break after the first page holding a match.
bool RunToNextMatch(TPreviewDevice& device) {
  // Page 0 stands for the last page, so without a match the run goes on to its end.
  device.SetPreviewPageNumber(0);
  return device.SearchFound;
}

// A copy of the previewed component for a run of its own.
void CopyRunSettings(TQuillory& from, TQuillory& to) {
  // The page range is not copied; VisualExport adds it through its prepare function.
  to.Repository = from.Repository;
  to.ReportDir = from.ReportDir;
  to.SetReportName(from.ReportName());
  to.ConnectorName = from.ConnectorName;
  to.DatabaseName = from.DatabaseName;
  to.ChannelParams = from.ChannelParams;
  to.FileOpener = from.FileOpener;
  to.PdfPrinter = from.PdfPrinter;
  to.MailTransport = from.MailTransport;
  to.PublishMailer = from.PublishMailer;
  to.ChannelDevice = from.ChannelDevice;
  to.PrintDialog = from.PrintDialog;
  to.ExportDialog = from.ExportDialog;
  to.VisualExportDialog = from.VisualExportDialog;
  to.PrinterInstalled = from.PrinterInstalled;
  if (!from.PrinterName().empty()) to.SetPrinterName(from.PrinterName());
  TDataParams& params = from.CommonParams();
  // Parameter values travel as text, matched by name.
  for (int i = 0; i < params.Count(); ++i)
    if (const TDataParam* param = params.GetParam(i))
      to.CommonParams().ParamByName(param->Name()).SetAsString(param->GetAsString());
  if (!from.ReportLanguage().empty()) to.SetReportLanguage(from.ReportLanguage());
}

}  // namespace

// The titles come oldest first and the newest is the report on screen, so it gets no entry. Each
// number is how many reports to close to get there: for A, B, C the items are B 1, A 2 and the
// root 3. Without linked reports only the root is left, with 0.
std::vector<PreviousReportItem> PreviousReportItems(const std::vector<std::string>& linkedTitles,
                                                    const std::string& rootTitle) {
  std::vector<PreviousReportItem> items;
  const int n = int(linkedTitles.size());
  for (int i = n - 2; i >= 0; --i) items.push_back({linkedTitles[std::size_t(i)], n - i - 1});
  items.push_back({rootTitle, n});
  return items;
}

// Follows the newest link of each device in turn, so the result runs from the report opened by the
// root to the one opened last. It ends at a report that has no links or whose device is no
// preview. The pointers are borrowed and go stale once a report is closed.
std::vector<TQuillory*> LinkedReportChain(TPreviewDevice& rootDevice) {
  std::vector<TQuillory*> chain;
  for (TPreviewDevice* device = &rootDevice; device && !device->Links().LinkedReports().empty();) {
    TQuillory* linked = device->Links().LinkedReports().back();
    chain.push_back(linked);
    device = dynamic_cast<TPreviewDevice*>(linked->CurrentDevice());
  }
  return chain;
}

void CloseLinkedReports(TPreviewDevice& rootDevice, int count) {
  for (int i = 0; i < count; ++i) {
    // The chain is built anew on each pass, because the close below takes away its last entry.
    const std::vector<TQuillory*> chain = LinkedReportChain(rootDevice);
    if (chain.empty()) break;
    // A linked report is closed by the device that opened it: the root's for the first link,
    // otherwise that of the report before it in the chain.
    TPreviewDevice* opener =
        chain.size() == 1 ? &rootDevice
                          : dynamic_cast<TPreviewDevice*>(chain[chain.size() - 2]->CurrentDevice());
    if (!opener) break;
    opener->Links().CloseNewestLinkedReport();
  }
  const std::vector<TQuillory*> left = LinkedReportChain(rootDevice);
  // The report now last in the chain comes back on screen, or the root when none is left.
  TPreviewDevice* shown =
      left.empty() ? &rootDevice : dynamic_cast<TPreviewDevice*>(left.back()->CurrentDevice());
  if (shown) shown->ReturnFromHyperlink();
}

bool StartSearch(TPreviewDevice& device, const std::string& value) {
  // The value must be set before any page is drawn, since matches are noticed during drawing.
  // Clearing the buffer makes page 1 count as well instead of being shown from an earlier drawing.
  device.InitSearch(value);
  device.ClearBuffer();
  device.SetPreviewPageNumber(1);
  // Page 1 may already hold the match; only without one does the run go on.
  if (device.SearchFound || RunToNextMatch(device)) return true;
  device.InitSearch("");
  MsgInformation(Msg::SearchValueNotFound);
  return false;
}

bool SearchNext(TPreviewDevice& device) {
  if (!device.Searching()) return false;
  // The buffer is kept, so the search goes on from where the run stands and does not start over.
  if (RunToNextMatch(device)) return true;
  device.InitSearch("");
  MsgInformation(Msg::SearchEnded);
  return false;
}

void EndSearch(TPreviewDevice& device) {
  // The search value is emptied first, so the pages drawn again from page 1 are drawn without it.
  device.InitSearch("");
  device.ClearBuffer();
  device.SetPreviewPageNumber(1);
}

void ChangeReportLanguage(TQuillory& report, TPreviewDevice& device, const std::string& code) {
  // Read before the buffer is cleared, as the user should come back to this page.
  const std::int32_t page = std::max(1, device.GetPreviewPageNumber());
  report.SetReportLanguage(code);
  // Every page drawn is in the former language.
  device.ClearBuffer();
  device.SetPreviewPageNumber(1);
  // With a threshold of 20, page 12 is shown again while page 40 leaves the user on page 1,
  // without a question.
  if (page <= device.Settings().ConfirmThreshold) device.SetPreviewPageNumber(page);
}

void RefreshRetouches(TPreviewDevice& device) {
  // The element being retouched is selected again after the run, at the
  // height it was.
  TReportObject* element = nullptr;
  std::int32_t top = 0;
  if (TRetouchArea* current = device.Areas().CurrentRetouch()) {
    element = current->Element;
    top = current->Top;
  }
  // Buffered pages own their areas, so the current one is let go before the buffer is cleared.
  device.Areas().SetCurrentRetouchArea(nullptr);
  std::int32_t page = std::max(1, device.GetPreviewPageNumber());
  // A far page costs a run from page 1: asked as any far jump back is.
  if (page > device.Settings().ConfirmThreshold && !MsgConfirmation(Msg::PageNoLongerBuffered))
    page = 1;
  // Every buffered page was drawn before the retouch: none may stay.
  device.ClearBuffer();
  // PlanPageJump sets no Confirm when the buffer is empty, which is why the question about a far
  // page is put above.
  device.SetPreviewPageNumber(page);
  if (element) device.Areas().SelectSizeableArea(element, top);
}

void RunToChannel(TQuillory& report, TPreviewDevice& device, TOutputChannel channel,
                  const std::function<void(TQuillory&)>& prepare,
                  std::vector<std::string>* written) {
  LogChannelLine("Run to channel: " + RunChannelName(channel));
  device.Suspend();
  try {
    // A report retouched on its page runs as it is shown, not as its file.
    std::unique_ptr<TMemScript> shown;
    // Declared outside the run, the script outlives it. Without changes on the page it stays null
    // and the report runs from its name.
    if (device.Modified && device.LoadedReport) shown = HeldReportScript(device);
    TQuillory run(nullptr);
    CopyRunSettings(report, run);
    // Called after the settings are copied, so the caller can override them for this run.
    if (prepare) prepare(run);
    run.SetChannel(channel);
    if (shown) run.RunReport(shown.get());
    else run.Run();
    // Filled only after a run that came through; after an exception the caller's list stays as it
    // was.
    if (written) *written = run.ExportedFiles;
    LogChannelLine("Back from channel: " + RunChannelName(channel));
  } catch (const std::exception& e) {
    UnRaiseError(e);
  }
  device.Reactivate();
}

std::vector<std::string> SaveShownData(TQuillory& report, TPreviewDevice& device,
                                       const std::string& file, bool special) {
  return SaveShownData(report, device, file, "", coPrompt, special);
}

// Unlike RunToChannel, a failure reaches the caller: the device is reactivated first and the
// exception is then thrown on.
std::vector<std::string> SaveShownData(TQuillory& report, TPreviewDevice& device,
                                       const std::string& file, const std::string& title,
                                       TConflictOption option, bool special) {
  device.Suspend();
  try {
    TQuillory run(nullptr);
    CopyRunSettings(report, run);
    run.SaveData(file, title, option, special);
    device.Reactivate();
    return run.ExportedFiles;
  } catch (...) {
    device.Reactivate();
    throw;
  }
}

void VisualExport(TQuillory& report, TPreviewDevice& device, bool send) {
  TOutputChannel channel = chNone;
  // False means there is nothing to export; otherwise the call has filled in the channel.
  if (!report.EnterVisualExportParams(send, channel)) return;
  std::vector<std::string> written;
  RunToChannel(
      report, device, channel,
      [&report](TQuillory& run) {
        run.SetStartPage(report.StartPage());
        run.SetEndPage(report.EndPage());
      },
      &written);
  // Empty after a failed run as well as after one that wrote no file; either way there is nothing
  // to send or show.
  if (written.empty()) return;
  // The files were written by the second report, so their names are handed to the previewed one
  // before it sends or displays them.
  report.ExportedFiles = written;
  try {
    if (send) report.SendOrPublishExportedFiles();
    else report.DisplayExportedFile(true);
  } catch (const std::exception& e) {
    UnRaiseError(e);
  }
}

}  // namespace qy::preview
