// Batches: a report whose rows are reports the program queues while the
// batch prints. The program may queue from its own thread; the batch
// report's Detail block takes one entry a row, waiting for the next one
// while the user interface keeps answering.
#include <chrono>

#include "env/data_params.h"
#include "lib/lang_string.h"
#include "lib/messages.h"
#include "lib/progress.h"
#include "lib/run_context.h"
#include "platform/ui_service.h"
#include "report/model/document_host.h"
#include "report/model/list_blocks.h"
#include "report/model/report_field_kinds.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"

namespace qy {

namespace {

constexpr const char* kEndOfBatch = "*End";

// How long a wait for the next entry lets messages pile up.
constexpr std::chrono::milliseconds kBatchMessageInterval{50};

}  // namespace

TBatchReport::TBatchReport() : Parameters(std::make_unique<TDataParams>()) {}
TBatchReport::~TBatchReport() = default;

std::string TBatchReport::PrintCommand() const {
  std::string command = FirstEntry ? "//" : std::string("//").substr(0, Mode);
  command += ReportName;
  if (Copies > 1) command += "*" + std::to_string(Copies);
  return command;
}

void TQuillory::RequireBatch() const {
  if (!batchEntry_) RaiseError(Msg::BatchNotStarted);
}

void TQuillory::BeginBatch(const std::string& title) {
  CloseBatch();
  {
    std::lock_guard lock(batchLock_);
    batchEntry_ = std::make_unique<TBatchReport>();
    batchEntry_->FirstEntry = true;
    batchActive_.store(true, std::memory_order_release);
  }
  defaultReport_ = std::make_unique<TDeviceReport>(*defaultDevice_, *this);
  defaultReport_->Install();
  defaultReport_->InitEmptyReport();
  // Without a default report language the empty report has no language of
  // its own: the title goes under the unnamed one.
  TDocument& document = defaultReport_->Document();
  if (document.Host().Languages().Codes.empty()) document.RegisterReportLanguage("");
  document.Title.SetValueForAllLanguages(title.empty() ? "Batch" : title);
  if (auto* detail = dynamic_cast<TDetailBlock*>(defaultReport_->MainDetailBlock()))
    detail->SetAutoLoop(true);
}

void TQuillory::AddBatch(const std::string& reportName, bool newPage, std::int32_t copies,
                         bool restartNumbering) {
  {
    std::lock_guard lock(batchLock_);
    RequireBatch();
    if (reportName.empty()) RaiseError(Msg::NoValueGiven, "ReportName");
    TBatchReport& entry = *batchEntry_;
    entry.Copies = std::max(1, copies);
    entry.ReportName = reportName;
    entry.Mode = !newPage ? 0 : restartNumbering ? 2 : 1;
    batchEntries_.push_back(std::move(batchEntry_));
    batchEntry_ = std::make_unique<TBatchReport>();
  }
  batchQueued_.notify_all();
}

TDataParam& TQuillory::BatchParamByName(const std::string& name) {
  std::lock_guard lock(batchLock_);
  RequireBatch();
  return batchEntry_->Parameters->ParamByName(name);
}

void TQuillory::SetBatchFilter(const std::string& filter) {
  std::lock_guard lock(batchLock_);
  RequireBatch();
  batchEntry_->Filter = filter;
}

void TQuillory::EndBatch() { AddBatch(kEndOfBatch, false, 0, false); }

bool TQuillory::BatchActive() const { return batchActive_.load(std::memory_order_acquire); }

std::int32_t TQuillory::BatchCount() const {
  std::lock_guard lock(batchLock_);
  return std::int32_t(batchEntries_.size());
}

const TBatchReport* TQuillory::BatchEntry(std::int32_t index) const {
  std::lock_guard lock(batchLock_);
  return index >= 0 && index < std::int32_t(batchEntries_.size()) ? batchEntries_[index].get()
                                                                  : nullptr;
}

void TQuillory::ExecBatch() {
  if (!currentDevice_) return;
  const std::size_t row = std::size_t(std::max(0, currentDevice_->RowIndex));
  std::unique_lock lock(batchLock_);
  if (row >= batchEntries_.size()) {
    // Nothing queued for this row yet: the window lets the user give up.
    lock.unlock();
    TProgressMessage* waiting =
        qy::MsgProgressOpen(Msg::WaitingForBatchReport, [this](bool& cancel) {
          if (cancel) DoOnBatchAbort();
        });
    if (waiting) waiting->SetCanCancel(true);
    lock.lock();
    while (row >= batchEntries_.size() && PassState != -2) {
      lock.unlock();
      UI().ProcessPendingMessages();
      lock.lock();
      batchQueued_.wait_for(lock, kBatchMessageInterval,
                            [&] { return row < batchEntries_.size() || PassState == -2; });
    }
    lock.unlock();
    MsgProgressCloseAll();
    lock.lock();
    if (PassState == -2) return;
  }
  const TBatchReport& entry = *batchEntries_[row];
  if (entry.ReportName == kEndOfBatch) {
    lock.unlock();
    Stop();
    return;
  }
  const std::string command = entry.PrintCommand();
  const std::string filter = entry.Filter;
  lock.unlock();
  currentDevice_->PrintAfter(command);
  if (!filter.empty()) CommonParamByName("_SqlFilter").SetAsString(filter);
  SetBatchRowFields(entry);
}

// The entry's parameters become the fields of the batch report's Detail
// block, which hands them to the entry's report as its query parameters.
void TQuillory::SetBatchRowFields(const TBatchReport& entry) {
  TDeviceReport* report = currentDevice_->LoadedReport;
  TReportBlock* detail = report ? report->MainDetailBlock() : nullptr;
  if (!detail) return;
  detail->Clear();
  const TDataParams& params = *entry.Parameters;
  for (int i = 0; i < params.Count(); ++i) {
    const TDataParam& param = *params.GetParam(i);
    if (param.GetIsNull()) continue;
    TDataType type = param.DataType();
    if (type == dtInteger) type = dtFloat;
    if (type != dtFloat && type != dtDateTime && type != dtBoolean) type = dtString;
    TReportField& field = report->CreateProgField(param.Name(), type, *detail);
    field.SetAsString(param.GetAsString());
    if (auto* date = dynamic_cast<TReportDateTimeField*>(&field))
      date->Value = double(param.GetAsDateTime());
    else if (auto* number = dynamic_cast<TReportNumField*>(&field))
      number->Value = param.GetAsFloat();
    else if (auto* flag = dynamic_cast<TReportBooleanField*>(&field))
      flag->Value = param.GetAsBoolean();
  }
}

// The batch report takes no further row; what is left of its queue is its
// end (the last page's footer), which still prints.
void TQuillory::Stop() {
  {
    std::lock_guard lock(batchLock_);
    PassState = -2;
  }
  batchQueued_.notify_all();
}

void TQuillory::DoOnBatchAbort() {
  if (BatchActive()) EndBatch();
  Stop();
  UI().ProcessPendingMessages();
}

void TQuillory::CloseBatch() {
  std::lock_guard lock(batchLock_);
  while (!batchEntries_.empty()) batchEntries_.pop_back();
  batchEntry_.reset();
  batchActive_.store(false, std::memory_order_release);
}

}  // namespace qy
