// Data contexts and sub-reports: one run prints the main report and the
// sub-reports its blocks call, each with its own blocks, document, rows and
// counters, swapped in and out of the device as the queue moves between
// them.
#include <algorithm>
#include <filesystem>

#include "env/dictionary/repository.h"
#include "lib/messages.h"
#include "lib/script.h"
#include "lib/worklog.h"
#include "platform/nocase.h"
#include "report/model/field_files.h"
#include "report/model/fixed_blocks.h"
#include "report/model/report_field_kinds.h"
#include "report/run/data/report_data.h"
#include "report/run/data_context.h"
#include "report/run/files/report_file.h"
#include "report/run/queue/dataset_cursor.h"
#include "report/run/quillory.h"

namespace qy {

namespace {

// These two names stand for no file: their report is loaded from TocLines.
bool IsContentsName(const std::string& name) {
  return nocase::Equal(name, ".TOC") || nocase::Equal(name, ".SUMMARY");
}

std::string WithForwardSlashes(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

}  // namespace

// The name must match exactly, letter case included.
TDeviceDataContext* TReportDevice::FindDataContext(const std::string& name) const {
  for (const auto& context : contexts_)
    if (context->Name == name) return context.get();
  return nullptr;
}

// Stores the running report's state under ContextName. The first call is made from the main
// report, which is why contexts_.front() is the main report wherever this code uses it.
void TReportDevice::SaveDataContext() {
  TDeviceDataContext* context = FindDataContext(ContextName);
  if (!context) {
    contexts_.push_back(std::make_unique<TDeviceDataContext>());
    context = contexts_.back().get();
    context->Name = ContextName;
    context->Report = LoadedReport;
  }
  context->Data = Data;
  context->Status = ContextStatus;
  context->ScriptVersion = report_.ReportVersion;
  if (!SharesFixedBlocks()) {
    context->FooterHeights[0] = FooterHeights[0];
    context->FooterHeights[1] = FooterHeights[1];
  }
  context->PageSkipBlock = PageSkipBlock;
  context->RowIndex = RowIndex;
  context->GroupRowCount = GroupRowCount;
  context->ResetCounters = ResetCounters;
  context->Active = false;
}

// The counterpart of SaveDataContext: state that is kept per report has to be copied in both, or
// it leaks from one report into the next.
void TReportDevice::InstallDataContext(TDeviceDataContext& context) {
  context.Report->Install();
  ContextName = context.Name;
  Data = context.Data;
  ContextStatus = context.Status;
  report_.ReportVersion = context.ScriptVersion;
  if (context.Status == dcMainReport || !SharesFixedBlocks()) {
    FooterHeights[0] = context.FooterHeights[0];
    FooterHeights[1] = context.FooterHeights[1];
  }
  PageSkipBlock = context.PageSkipBlock;
  RowIndex = context.RowIndex;
  GroupRowCount = context.GroupRowCount;
  ResetCounters = context.ResetCounters;
  context.Active = true;
}

// Switches the device to another report: an empty name means the main report, the current name
// changes nothing, a known name is installed again and any other is loaded. Without a block it is
// a plain return, and the rows go on where they stood.
void TReportDevice::LoadDataContext(const std::string& requested, TReportBlock* block,
                                    bool newDocument) {
  std::string name = requested;
  if (name.empty()) {
    if (contexts_.empty()) return;
    name = contexts_.front()->Name;
  }
  if (name == ContextName) return;
  // Read while the calling report's row is still the current one.
  const auto params = SubReportParams(block);
  SaveDataContext();
  MainReport = contexts_.front()->Report;
  TDeviceDataContext* known = FindDataContext(name);
  if (!known) return LoadNewDataContext(name, params, newDocument);
  InstallDataContext(*known);
  if (!block) return;
  // Called again: the rows are read again with the calling block's values.
  if (LoadedReport->HasData()) {
    // The device and the context both point at the cursor OwnedData holds, so both pointers are
    // cleared before it is freed.
    Data = nullptr;  // until the rows are open again
    known->Data = nullptr;
    known->OwnedData.reset();
    if (auto* data = dynamic_cast<TReportData*>(LoadedReport->Data)) data->Engine().ResetData();
  }
  if (report_.OnSubReport) report_.OnSubReport(ContextName, false);
  OpenSubReportData(*known, params);
  if (Data && Data->Active()) Data->First();
}

void TReportDevice::LoadNewDataContext(const std::string& name,
                                       const std::vector<std::pair<std::string, TValue>>& params,
                                       bool newDocument) {
  // SaveDataContext has just run, so the caller's context exists. The list holds pointers, so this
  // reference stays good when the list grows.
  TDeviceDataContext& caller = *FindDataContext(ContextName);
  auto context = std::make_unique<TDeviceDataContext>();
  context->Name = name;
  context->Status = newDocument ? dcSubReportInOwnDocument : dcSubReportInMainDocument;
  context->OwnedReport = std::make_unique<TDeviceReport>(*this, report_);  // installs itself
  context->Report = context->OwnedReport.get();
  TDeviceReport& sub = *context->Report;
  sub.InSubReportContext = true;
  // Its own data engine, over the environment the main report reads.
  // The component's common parameters (a batch entry's filter among them)
  // reach it as they reach the main report.
  if (report_.Repository) {
    auto data = std::make_unique<TReportData>(*this, report_.Repository->Env, *report_.Repository);
    data->SetCommonParams(&report_.CommonParams());
    sub.AdoptData(std::move(data));
  }
  // The device takes the new name and status before loading, so the callback and the load already
  // run as the sub-report; Data is null until its rows open.
  ContextName = name;
  ContextStatus = context->Status;
  Data = nullptr;
  try {
    report_.CheckLocalConnector(report_.SubReportConnectorName);
    if (report_.OnSubReport) report_.OnSubReport(ContextName, true);
    if (IsContentsName(name)) {
      TMemScript script(smRead);
      script.Version = report_.ReportVersion;
      script.Lines = TocLines;
      script.SetBof();
      const TDeviceIoMode mode = IoMode;
      IoMode = dvLoad;
      try {
        // The collected lines are read like a report file, with IoMode at dvLoad and put back on
        // success and on failure.
        script.Load(&sub, true);
      } catch (...) {
        IoMode = mode;
        throw;
      }
      IoMode = mode;
      LoadingToc = true;
    } else {
      LoadReportFile(sub, name);
    }
    // Done after the load, so that the caller's page setup replaces the one the sub-report's own
    // script brought.
    if (!newDocument) sub.Document().AssignPageSetup(caller.Report->Document());
    OpenSubReportData(*context, params);
  } catch (...) {
    // The caller is installed before the unfinished context is freed on leaving. That context
    // never joined contexts_, so the next call loads the report afresh.
    InstallDataContext(caller);  // the calling report goes on
    throw;
  }
  context->ScriptVersion = report_.ReportVersion;
  context->Active = true;
  contexts_.push_back(std::move(context));
  Opened = true;
}

// Turns the fields of the calling block into parameters named after them, with the values of the
// caller's current row.
std::vector<std::pair<std::string, TValue>> TReportDevice::SubReportParams(
    const TReportBlock* block) const {
  std::vector<std::pair<std::string, TValue>> params;
  if (!block) return params;
  for (int i = 0; i < block->FieldCount(); ++i) {
    const auto* field = dynamic_cast<const TReportField*>(&block->Fields(i));
    if (!field) continue;
    const std::string text = field->GetAsString();
    // An empty field hands over no parameter at all, not an empty text or a zero.
    if (text.empty()) continue;
    switch (field->GetDataType()) {
      case dtString: params.emplace_back(field->Name(), TValue::Text(text)); break;
      case dtInteger:
      // Integers travel as floats too: 42 arrives as the float 42.
      case dtFloat: params.emplace_back(field->Name(), TValue::Float(field->GetAsFloat())); break;
      case dtDateTime:
        params.emplace_back(field->Name(), TValue::DateTime(double(field->GetAsFloat())));
        break;
      case dtBoolean:
        params.emplace_back(
            field->Name(),
            TValue::Boolean(static_cast<const TReportBooleanField*>(field)->GetAsBoolean()));
        break;
      default: break;  // memos and images are no query parameters
    }
  }
  return params;
}

void TReportDevice::OpenSubReportData(TDeviceDataContext& context,
                                      const std::vector<std::pair<std::string, TValue>>& params) {
  TDeviceReport& sub = *context.Report;
  if (!sub.Data) return;
  // Parameters are assigned before the data opens, since the query reads them then.
  for (const auto& [name, value] : params) sub.Data->AssignParameter(name, value);
  auto* data = dynamic_cast<TReportData*>(sub.Data);
  if (!data || !data->HasData()) return;
  TDataEngine& engine = data->Engine();
  engine.OpenData(false);
  // The final rows may be another dataset at every opening (the memory table).
  context.OwnedData = std::make_unique<TDatasetCursor>(engine.FinalDataset());
  // The context owns the cursor; the device only borrows it, and SaveDataContext and
  // InstallDataContext pass the bare pointer on.
  context.Data = Data = context.OwnedData.get();
}

void TReportDevice::RestoreMainDataContext() {
  if (!InSubReport()) return;
  const bool allowed = PrintingAllowed;
  // Printing is off only during the switch, and the earlier setting returns even when the switch
  // throws.
  PrintingAllowed = false;
  try {
    LoadDataContext({}, nullptr, false);
  } catch (...) {
    PrintingAllowed = allowed;
    throw;
  }
  PrintingAllowed = allowed;
}

void TReportDevice::ClearDataContexts(bool resetName) {
  // The main report is installed while the sub-reports still exist, as clearing the list destroys
  // the reports it owns.
  if (!contexts_.empty() && contexts_.front()->Report != LoadedReport)
    InstallDataContext(*contexts_.front());
  contexts_.clear();
  MainReport = nullptr;
  if (resetName) ContextName = report_.QualifiedReportName();
}

std::string TReportDevice::SubReportFileName(const std::string& name) const {
  std::filesystem::path path(WithForwardSlashes(name));
  // With the report folder "r/a", "..\b" becomes "r/b.qnd". If no folder is set, that of the
  // current report is used.
  if (!path.has_extension()) path += ".qnd";
  if (path.is_relative()) {
    std::filesystem::path folder(WithForwardSlashes(report_.ReportDir));
    if (folder.empty()) folder = std::filesystem::path(ContextName).parent_path();
    path = folder / path;
  }
  return path.lexically_normal().string();
}

// True for the main report, the current sub-report and those whose end is still waiting in the
// queue; calling one of them again would be a recursion.
bool TReportDevice::SubReportRunning(const std::string& fileName) const {
  std::error_code ec;
  const auto same = [&](const std::string& other) {
    if (other.empty()) return false;
    if (IsContentsName(fileName)) return nocase::Equal(fileName, other);
    // Compares the files themselves, so two spellings of one path match; with the error code a
    // missing file counts as different instead of throwing.
    return std::filesystem::equivalent(fileName, other, ec);
  };
  if (same(contexts_.empty() ? ContextName : contexts_.front()->Name)) return true;
  if (InSubReport() && same(ContextName)) return true;
  for (const TQueueEntry& entry : Queue)
    if (same(entry.EndsSubReport)) return true;
  return false;
}

void TReportDevice::ReportSubReportError(const std::exception& e) {
  const auto* numbered = dynamic_cast<const ECorvalenError*>(&e);
  // This text is also what repeats are recognised by, so it carries the number and the full
  // message.
  const std::string text =
      numbered ? std::to_string(numbered->Number()) + ": " + e.what() : e.what();
  // A report calling itself through its sub-reports is refused again on every
  // row that makes the call: each such refusal is told once a run.
  if (numbered && numbered->Number() == Msg::RecursiveSubReport &&
      std::find(RunWarnings.begin(), RunWarnings.end(), text) != RunWarnings.end())
    return;
  LogError(text);
  RunWarnings.push_back(text);
  UnRaiseError(e);
}

// Reads the call's prefix, checks the target, then loads it and starts its printout. Errors
// derived from std::exception end here as a report, so a failed sub-report does not stop the
// caller.
void TReportDevice::InsertSubReport(const std::string& requested, TReportBlock* block) {
  try {
    if (dynamic_cast<TFixedBlock*>(block)) RaiseError(Msg::SubReportFromFixedBlock, block->Name());
    std::string name = requested;
    const bool newDocument = !name.empty() && name.front() == '+';
    if (newDocument) name.erase(0, 1);
    const std::size_t slashes = std::min(name.find_first_not_of('/'), name.size());
    name.erase(0, slashes);
    // "a" gives skNone, "/a" skSimple, "//a" skReset, and "///a" skSimple with the first page
    // header asked for below; four or more slashes give skReset.
    TSkipMode skip = slashes == 0 ? skNone : (slashes == 1 || slashes == 3) ? skSimple : skReset;
    if (newDocument) {
      // A document of its own cannot go on in the same place, so "+a" is treated as "+/a".
      if (skip == skNone) skip = skSimple;
      // The main report's settings decide, even when a sub-report makes the call.
      const TDeviceReport* main = contexts_.empty() ? LoadedReport : contexts_.front()->Report;
      if (main && main->ReportSettings.ShareFixedBlocks)
        RaiseError(Msg::SectionChangeSharedFixedBlocks);
      if (main && !main->ReportSettings.ShareModel) RaiseError(Msg::SectionChangeUnsharedModel);
    }
    if (IsContentsName(name)) {
      if (TocLines.empty()) return;  // nothing saved for the contents yet
      if (SubReportRunning(name)) RaiseError(Msg::RecursiveSubReport, name);
    } else {
      // A confined run takes its sub-reports from its report's folders only.
      name = ConfineFieldFile(SubReportFileName(name), requested, FileRules());
      if (!std::filesystem::is_regular_file(name)) RaiseError(Msg::FileNotFound, name);
      if (SubReportRunning(name)) RaiseError(Msg::RecursiveSubReport, name);
    }
    if (slashes == 3) FirstPageHeaderNext = true;
    const std::string caller = ContextName;
    try {
      LoadDataContext(name, block, newDocument);
      InitPrintOut(caller, skip);
    } catch (...) {
      // If loading failed, the caller is already back and this returns at once; it does its work
      // when InitPrintOut threw.
      LoadDataContext(caller, nullptr, false);
      throw;
    }
  } catch (const std::exception& e) {
    ReportSubReportError(e);
  }
}

}  // namespace qy
