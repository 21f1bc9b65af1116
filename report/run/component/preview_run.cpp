// The component's side of an interactive preview: a preview shown in a
// window of the program ends its run once that window is gone (a timer of
// the interface thread watches for it), a preview drawn into the program's
// box ends when the program closes it, and the program moves through the
// previewed pages.
#include "lib/messages.h"
#include "lib/run_context.h"
#include "report/run/device_report.h"
#include "report/run/preview_control.h"
#include "report/run/quillory.h"

namespace qy {
namespace {

constexpr int kFinishTimerInterval = 50;  // milliseconds

TPreviewControl* PreviewOf(TReportDevice* device) { return dynamic_cast<TPreviewControl*>(device); }

}  // namespace

void TQuillory::SetFinishTimer() {
  if (finishTimer_) RaiseError(Msg::InternalError, "TQuillory.SetFinishTimer");
  finishTimer_ = UI().StartTimer(kFinishTimerInterval, [this] { DoOnFinishTimer(); });
  // A program without a message loop has no timer: the run ends now.
  if (!finishTimer_) FinishRun();
}

void TQuillory::DoOnFinishTimer() {
  TPreviewControl* preview = PreviewOf(currentDevice_);
  if (!preview || preview->HasPreviewWindow()) return;
  finishTimer_.reset();
  FinishRun();
}

void TQuillory::ClosePreview() {
  TPreviewControl* preview = PreviewOf(currentDevice_);
  if (!running_ || !preview || currentDevice_ != runDevice_.get()) return;
  if (!preview->BoxMode()) {
    preview->ClosePreviewWindow();
    return;
  }
  CloseReportData();
  GivePipeBack();
  if (WantClose()) Close();
  runDevice_->CloseDevice(!AbortRequested());
  runReport_.reset();
  FreeRunDevice();
  running_ = false;
}

std::int32_t TQuillory::GetPreviewPageNumber() const {
  const TPreviewControl* preview = PreviewOf(currentDevice_);
  return preview ? preview->PreviewPage() : 0;
}

const std::vector<page::PageDisplayList>* TQuillory::GetPreviewMetaFile() const {
  const TPreviewControl* preview = PreviewOf(currentDevice_);
  return preview ? &preview->MetaFiles() : nullptr;
}

const page::PageDisplayList* TQuillory::PreviewedPage() const {
  const TPreviewControl* preview = PreviewOf(currentDevice_);
  return preview ? preview->PreviewedPage() : nullptr;
}

void TQuillory::SetPreviewPageNumber(std::int32_t page) {
  TPreviewControl* preview = PreviewOf(currentDevice_);
  if (!preview || !running_) return;
  preview->SetPreviewPage(page);
  if (!preview->BoxMode()) preview->RefreshPreviewWindow();
}

void TQuillory::SetPreviewWindow(std::uintptr_t window, bool showTools) {
  if (running_) RaiseError(Msg::ReportAlreadyRunning, ReportName());
  previewWindow_ = window;
  ownWindowPreview_ = window == 0;
  if (!showTools) previewTools_.fill(false);
}

}  // namespace qy
