// The run's small controls: the events around the device, the run's
// progress window, and the report's rows for programs that read them.
#include "dataengine/engine/data_engine.h"
#include "env/real_dataset.h"
#include "lib/progress.h"
#include "lib/run_context.h"
#include "report/model/list_blocks.h"
#include "report/run/data/report_data.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"

namespace qy {
namespace {

// Printing is refused while the handler runs (1007), allowed again after,
// whatever the handler does.
void FireWithPrintingForbidden(TReportDevice* device, const TReportEvent& event) {
  if (!event) return;
  struct TPrintingAllowedAgain {
    TReportDevice* device;
    ~TPrintingAllowedAgain() {
      if (device) device->PrintingAllowed = true;
    }
  } allowAgain{device};
  if (device) device->PrintingAllowed = false;
  event();
}

}  // namespace

void TQuillory::ExecOnStart() { FireWithPrintingForbidden(currentDevice_, OnStart); }
void TQuillory::ExecOnEnd() { FireWithPrintingForbidden(currentDevice_, OnEnd); }

void TQuillory::MsgProgressOpen(std::int32_t number) {
  MsgProgressClose();
  progressMessage_ = qy::MsgProgressOpen(number);
  if (!progressMessage_) return;
  // The window closed by the user or the progress list: forgotten here.
  progressMessage_->OnClosed = [this] {
    UI().ProcessPendingMessages();
    progressMessage_ = nullptr;
  };
}

void TQuillory::MsgProgressDisplay(const std::string& mainText, const std::string& activity,
                                   const std::string& counter) {
  if (progressMessage_) progressMessage_->Display(mainText, activity, counter);
}

void TQuillory::MsgProgressClose() {
  if (progressMessage_) progressMessage_->Close();
  progressMessage_ = nullptr;
}

TDataEngine* TQuillory::ReportEngine() const {
  TDeviceReport* report = currentDevice_ ? currentDevice_->LoadedReport : nullptr;
  auto* data = report ? dynamic_cast<TReportData*>(report->Data) : nullptr;
  return data ? &data->Engine() : nullptr;
}

namespace {

// The final rows of a report with data, else none.
TRealDataset* ReportRows(const TQuillory& report) {
  TDataEngine* engine = report.ReportEngine();
  TDeviceReport* held = report.CurrentDevice()->LoadedReport;
  if (!engine || !held || !held->HasData()) return nullptr;
  return &engine->FinalDataset();
}

}  // namespace

bool TQuillory::GetActive() {
  TRealDataset* rows = ReportRows(*this);
  return rows && rows->GetActive();
}

void TQuillory::First() {
  if (TRealDataset* rows = ReportRows(*this)) rows->First();
}

void TQuillory::Next() {
  if (TRealDataset* rows = ReportRows(*this)) rows->Next();
}

bool TQuillory::GetEOF() {
  if (TRealDataset* rows = ReportRows(*this)) return rows->GetEOF();
  // Without data the Detail block loops by itself until its formula says so.
  TDeviceReport* held = currentDevice_ ? currentDevice_->LoadedReport : nullptr;
  auto* detail = held ? dynamic_cast<TDetailBlock*>(held->MainDetailBlock()) : nullptr;
  if (!detail || !detail->AutoLoop()) return true;
  if (detail->StopFormula.empty()) return false;
  return currentDevice_->EvaluateBoolean(*detail, detail->StopFormula);
}

}  // namespace qy
