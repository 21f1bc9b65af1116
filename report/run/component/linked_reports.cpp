// Linked reports: reports opened from a hyperlink of a previewed page. They
// form a stack under the main report, which owns them and keeps their list;
// each shares the main report's common parameters (the link's filter and
// subtitle among them).
#include <algorithm>

#include "env/data_params.h"
#include "env/environment.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "lib/worklog.h"
#include "report/model/field_files.h"
#include "report/run/device_report.h"
#include "report/run/files/save_changes.h"
#include "report/run/preview_control.h"
#include "report/run/quillory.h"

namespace qy {

namespace {

// The events a linked report takes from the report its link was in: every
// one but OnSubReport, which belongs to the runs of the report that set it.
void CopyLinkEvents(const TQuillory& from, TQuillory& to) {
  to.OnBackground = from.OnBackground;
  to.OnColHeader = from.OnColHeader;
  to.OnDetail = from.OnDetail;
  to.OnDocumentClick = from.OnDocumentClick;
  to.OnEnd = from.OnEnd;
  to.OnFirstPageBackground = from.OnFirstPageBackground;
  to.OnFirstPageFooter = from.OnFirstPageFooter;
  to.OnFirstPageHeader = from.OnFirstPageHeader;
  to.OnGraphicBlock = from.OnGraphicBlock;
  to.OnGroupFooter = from.OnGroupFooter;
  to.OnGroupHeader = from.OnGroupHeader;
  to.OnHyperlink = from.OnHyperlink;
  to.OnOpen = from.OnOpen;
  to.OnPageFooter = from.OnPageFooter;
  to.OnPageHeader = from.OnPageHeader;
  to.OnPageSkip = from.OnPageSkip;
  to.OnPipeAction = from.OnPipeAction;
  to.OnPipeRetrieve = from.OnPipeRetrieve;
  to.OnStart = from.OnStart;
  to.OnUserBlock = from.OnUserBlock;
}

}  // namespace

TQuillory* TQuillory::CreateLinkedReport(TReportElement* /*field*/, const std::string& fileName,
                                         const std::string& filter, const std::string& subTitle) {
  std::string file = Environment().ExpandPortableFileName(fileName, "", ".qnd");
  if (file.empty()) return nullptr;
  // A confined run opens the reports of its own folders only.
  if (currentDevice_) file = ConfineFieldFile(file, fileName, currentDevice_->FileRules());
  TQuillory* root = RootReport();
  if (!root) root = this;
  std::vector<std::string>& visited = root->VisitedLinks;
  const std::string key = file + "|" + filter;
  visited.insert(std::upper_bound(visited.begin(), visited.end(), key), key);

  TQuillory* linked = root->CreateChildReport(true);
  linked->kind_ = rkLinked;
  linked->Repository = Repository;
  linked->ChannelDevice = ChannelDevice;
  linked->FileOpener = FileOpener;
  linked->SetReportName(file);
  CopyLinkEvents(*this, *linked);
  linked->SetPreviewWindow(PreviewWindow(), true);
  TDataParams& common = linked->CommonParams();
  common.ParamByName("_SqlFilter").SetAsString(filter);
  // Reports of the third version read the subtitle under its older name.
  const bool v3 = !ReportVersion.empty() && ReportVersion.front() == '3';
  common.ParamByName(v3 ? "$InteractiveLinkSubTitle" : "_SubTitle").SetAsString(subTitle);
  root->linkedReports_.push_back(linked);
  return linked;
}

TQuillory* TQuillory::ParentReport() {
  if (kind_ != rkLinked) return nullptr;
  TQuillory* root = RootReport();
  if (!root) return nullptr;
  const auto& list = root->linkedReports_;
  const auto at = std::find(list.begin(), list.end(), this);
  if (at == list.end() || at == list.begin()) return root;
  return *(at - 1);
}

void TQuillory::CloseLinkedReports(std::int32_t count) {
  TQuillory* root = RootReport();
  if (!root) root = this;
  if (root->linkedReports_.empty()) return;
  TQuillory* top = root->linkedReports_.back();
  if (TReportDevice* device = top->currentDevice_; device && device->LoadedReport)
    SaveChanges(*device->LoadedReport, true, false, false);
  for (std::int32_t closed = 0; (count == 0 || closed < count) && top && top != this; ++closed) {
    if (TReportDevice* device = top->currentDevice_; device && device->Opened) {
      try {
        device->CloseDevice(!top->AbortRequested());
      } catch (const std::exception& e) {
        LogError(std::string("CloseLinkedReports: ") + e.what());
      }
    }
    TQuillory* below = top->ParentReport();
    delete top;  // leaves the main report's list
    top = below;
  }
  if (count == 0 || !top) return;
  if (auto* preview = dynamic_cast<TPreviewControl*>(top->currentDevice_))
    preview->ReturnFromHyperlink();
}

void TQuillory::DestroyLinkedReports() {
  if (kind_ != rkMain) return;
  CloseLinkedReports(0);
  while (!linkedReports_.empty()) delete linkedReports_.back();
}

}  // namespace qy
